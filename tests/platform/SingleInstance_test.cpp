#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/ProcessCensus.h"

namespace velmora {
namespace {

// Runs the guard in a child process and returns what it got.
bool acquiredByAnotherProcess(const std::string& name, const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) _exit(acquireSingleInstance(name, dir) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SingleInstance, SecondHolderIsRefusedWhileTheFirstLives) {
  test::TempDir dir;
  EXPECT_TRUE(acquiredByAnotherProcess("Fp_sffzamjcfbxov_bh", dir.path())) << "free before anyone holds it";
  ASSERT_TRUE(acquireSingleInstance("Fp_sffzamjcfbxov_bh", dir.path()));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/Fp_sffzamjcfbxov_bh.lock"));
  EXPECT_FALSE(acquiredByAnotherProcess("Fp_sffzamjcfbxov_bh", dir.path()));
  EXPECT_FALSE(acquireSingleInstance("Fp_sffzamjcfbxov_bh", dir.path()));
  EXPECT_TRUE(acquiredByAnotherProcess("other-name", dir.path()));
}

TEST(SingleInstance, LockIsNotInheritedByStartedPrograms) {
  test::TempDir dir;
  ASSERT_TRUE(acquireSingleInstance("cloexec-check", dir.path()));
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (ec || target.filename() != "cloexec-check.lock") continue;
    found = true;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  EXPECT_TRUE(found);
}

TEST(SingleInstance, UsesTheRuntimeDirectoryAndFailsClosed) {
  test::TempDir dir;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_TRUE(acquireSingleInstance("runtime-dir-check"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/runtime-dir-check.lock"));
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  // A lock that cannot be created counts as a running instance.
  EXPECT_FALSE(acquireSingleInstance("x", dir.path() + "/missing-dir"));
}

}  // namespace
}  // namespace velmora
