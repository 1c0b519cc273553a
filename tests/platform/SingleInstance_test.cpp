/*
 * Checks the POSIX single-instance lock. acquireSingleInstance takes a lock file named after the
 * given name in a directory, and reports Acquired, HeldByAnother or Failed together with a path
 * and a reason. Other processes are simulated with fork, and a child hands its state back as its
 * exit code. When no directory is given, the tests steer the choice through XDG_RUNTIME_DIR with
 * ScopedRuntimeDir. A runtime directory that others may enter is expected to be passed over for a
 * private one such as privateLockDirectory returns.
 */
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/ProcessCensus.h"

namespace velmora {
namespace {

// Runs the guard in a child process and returns what it got.
InstanceLockState stateInAnotherProcess(const std::string& name, const std::string& dir) {
  const pid_t pid = fork();
  // The child exits with the state's number so the parent can read it back; _exit skips atexit
  // handlers and does not flush stdio buffers copied from the parent.
  if (pid == 0) _exit(static_cast<int>(acquireSingleInstance(name, dir).state));
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal yields 99, which then fails the comparison with any expected state.
  return static_cast<InstanceLockState>(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
}

// Sets or unsets XDG_RUNTIME_DIR for the test's scope.
class ScopedRuntimeDir {
 public:
  explicit ScopedRuntimeDir(const std::optional<std::string>& value) {
    // The old value is kept so the destructor can restore it, or unset the variable if it was
    // absent before.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    if (value) setenv("XDG_RUNTIME_DIR", value->c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  }
  ~ScopedRuntimeDir() {
    if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  std::optional<std::string> saved_;
};

// Appending the pid keeps names apart between test runs on the same machine.
std::string uniqueName(const char* stem) { return stem + std::to_string(::getpid()); }

TEST(SingleInstance, SecondHolderIsRefusedWhileTheFirstLives) {
  test::TempDir dir;
  // The child's lock ends with the child, so probing in a child first still leaves the name free
  // for this process.
  EXPECT_EQ(stateInAnotherProcess("Fp_sffzamjcfbxov_bh", dir.path()), InstanceLockState::Acquired)
      << "free before anyone holds it";
  ASSERT_EQ(acquireSingleInstance("Fp_sffzamjcfbxov_bh", dir.path()).state, InstanceLockState::Acquired);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/Fp_sffzamjcfbxov_bh.lock"));
  EXPECT_EQ(stateInAnotherProcess("Fp_sffzamjcfbxov_bh", dir.path()), InstanceLockState::HeldByAnother);
  // Even the process that already holds the lock is refused a second time.
  EXPECT_EQ(acquireSingleInstance("Fp_sffzamjcfbxov_bh", dir.path()).state, InstanceLockState::HeldByAnother);
  // Locks are per name, so a different name in the same directory is free.
  EXPECT_EQ(stateInAnotherProcess("other-name", dir.path()), InstanceLockState::Acquired);
}

TEST(SingleInstance, LockIsNotInheritedByStartedPrograms) {
  test::TempDir dir;
  ASSERT_EQ(acquireSingleInstance("cloexec-check", dir.path()).state, InstanceLockState::Acquired);
  bool found = false;
  // Finds the lock's descriptor by the target of each /proc/self/fd link; FD_CLOEXEC keeps that
  // descriptor from passing into programs started with exec.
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

TEST(SingleInstance, UsesAPrivateRuntimeDirectoryOnly) {
  test::TempDir dir;
  {
    ScopedRuntimeDir runtime(dir.path());
    const InstanceLock lock = acquireSingleInstance("runtime-dir-check");
    EXPECT_EQ(lock.state, InstanceLockState::Acquired);
    EXPECT_EQ(lock.path, dir.path() + "/runtime-dir-check.lock");
  }
  // A runtime directory that others may enter (or one inherited from another user) is passed over.
  test::TempDir open;
  // Open to every user, write included, so the runtime directory must not be used for the lock.
  std::filesystem::permissions(open.path(), std::filesystem::perms::all);
  ScopedRuntimeDir runtime(open.path());
  const InstanceLock elsewhere = privateLockDirectory();
  ASSERT_EQ(elsewhere.state, InstanceLockState::Acquired) << elsewhere.reason;
  EXPECT_NE(elsewhere.path, open.path());
  struct stat st {};
  // lstat rather than stat, so a link to a directory would fail S_ISDIR. The directory must belong
  // to the effective user and have no group or other permission bits.
  ASSERT_EQ(::lstat(elsewhere.path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 077, 0U);
}

TEST(SingleInstance, FilesPlantedInTheSharedTemporaryDirectoryNoLongerStopTheStart) {
  // Without a runtime directory (as under sudo) the lock once was a fixed name in /tmp, which any
  // user could take first: as a link, or as a file of their own holding a lock.
  ScopedRuntimeDir runtime(std::nullopt);
  const std::string name = uniqueName("velmora-planted-");
  // The name a lock in /tmp would have for this uid; a dangling link is planted there before the
  // call and removed right after it.
  const std::string planted = "/tmp/" + name + "-" + std::to_string(::getuid()) + ".lock";
  std::filesystem::remove(planted);
  std::filesystem::create_symlink("/nonexistent/target", planted);
  const InstanceLock lock = acquireSingleInstance(name);
  std::filesystem::remove(planted);
  EXPECT_EQ(lock.state, InstanceLockState::Acquired) << lock.path << ": " << lock.reason;
  // rfind at position 0 tests whether the path starts with /tmp/, which it must not.
  EXPECT_NE(lock.path.rfind("/tmp/", 0), 0U) << lock.path;
  if (lock.state == InstanceLockState::Acquired) std::filesystem::remove(lock.path);
}

TEST(SingleInstance, ErrorsAreErrorsNotARunningInstance) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() + "/open");
  std::filesystem::permissions(dir.path() + "/open", std::filesystem::perms::all);
  std::filesystem::create_directory(dir.path() + "/private", dir.path());
  std::filesystem::permissions(dir.path() + "/private", std::filesystem::perms::owner_all);
  std::filesystem::create_symlink(dir.path() + "/private", dir.path() + "/link-to-private");
  // A dangling link here and a FIFO below stand where lock files named planted and fifo would go,
  // inside an otherwise private directory.
  std::filesystem::create_symlink("/nonexistent", dir.path() + "/private/planted.lock");
  ASSERT_EQ(::mkfifo((dir.path() + "/private/fifo.lock").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string directory;
    std::string mutex;
  };
  const Case cases[] = {
      {"missing directory", dir.path() + "/missing", "x"},
      {"directory others may enter", dir.path() + "/open", "x"},
      {"directory reached through a link", dir.path() + "/link-to-private", "x"},
      {"lock planted as a link", dir.path() + "/private", "planted"},
      {"lock planted as a FIFO", dir.path() + "/private", "fifo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InstanceLock lock = acquireSingleInstance(c.mutex, c.directory);
    EXPECT_EQ(lock.state, InstanceLockState::Failed);
    // Every Failed state must carry a reason, so a failure is never mistaken for a running
    // instance.
    EXPECT_FALSE(lock.reason.empty());
  }
  // Only root can chown to another uid, so the ownership case runs only then.
  if (::geteuid() == 0) {
    std::filesystem::create_directory(dir.path() + "/nobodys");
    std::filesystem::permissions(dir.path() + "/nobodys", std::filesystem::perms::owner_all);
    ASSERT_EQ(::chown((dir.path() + "/nobodys").c_str(), 65534, 65534), 0);
    const InstanceLock lock = acquireSingleInstance("x", dir.path() + "/nobodys");
    EXPECT_EQ(lock.state, InstanceLockState::Failed);
    EXPECT_EQ(lock.reason, "the directory belongs to another user");
  }
}

}  // namespace
}  // namespace velmora
