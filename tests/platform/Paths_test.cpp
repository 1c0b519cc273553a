/*
 * Checks how the program finds its own directory and the current directory, and how it forms
 * native paths. executableDirectory is compared with /proc/self/exe. A helper program is started
 * by popen directly, through a symlink, by a relative path and through /proc/self/root. The first
 * line it prints must be the directory it was started from, with a trailing slash.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"

namespace velmora {
namespace {

TEST(Paths, ExecutableDirectoryHasItsTrailingSeparator) {
  const std::string dir = executableDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir, std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
}

// What the helper program prints for its own directory when started by the given path.
std::string directoryWhenStartedAs(const std::string& path, const std::string& cwd) {
  // cd runs first, so a relative program path resolves against cwd; both paths are single-quoted
  // for the shell.
  const std::string command = "cd '" + cwd + "' && '" + path + "'";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return "popen failed";
  char line[4096] = {};
  // Only the first output line is kept, without its newline; no output gives an empty string.
  const bool read = std::fgets(line, sizeof line, out) != nullptr;
  pclose(out);
  std::string text = read ? line : "";
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(Paths, ALinkToTheProgramStandsForItsOwnDirectory) {
  test::TempDir dir;
  const std::filesystem::path real = std::filesystem::canonical(PRINT_EXECUTABLE_DIRECTORY);
  const std::filesystem::path link = std::filesystem::path(dir.path()) / "velmora";
  std::filesystem::create_symlink(real, link);
  EXPECT_EQ(directoryWhenStartedAs(real.string(), "/"), real.parent_path().string() + "/") << "started directly";
  // Through the link, the link's own directory counts, not the directory of the real file.
  EXPECT_EQ(directoryWhenStartedAs(link.string(), "/"), dir.path() + "/") << "started through a link";
  EXPECT_EQ(directoryWhenStartedAs("./velmora", dir.path()), dir.path() + "/") << "a relative start, made absolute";
}

TEST(Paths, AStartThroughProcSelfExeGivesTheProgramsRealDirectory) {
  // A program that starts itself again through /proc/self/exe must not take /proc/self/ for its home.
  const std::filesystem::path real = std::filesystem::canonical(PRINT_EXECUTABLE_DIRECTORY);
  // /proc/self/root followed by the real path names the same file, and the result must still be
  // the real parent directory.
  EXPECT_EQ(directoryWhenStartedAs("/proc/self/root" + real.string(), "/"), real.parent_path().string() + "/");
}

TEST(Paths, CurrentDirectoryIsTakenAtEachCall) {
  test::TempDir dir;
  {
    test::ScopedCurrentDirectory cwd(dir.path());
    // The result is compared with the canonical form of the directory, not with the string that
    // was given.
    EXPECT_EQ(currentDirectory(), std::filesystem::canonical(dir.path()).string());
  }
  test::ScopedCurrentDirectory root("/");
  EXPECT_EQ(currentDirectory(), "/");
}

TEST(Paths, NativePathTurnsBackslashesIntoSeparators) {
  // Only backslashes change, so the existing slash before a backslash leaves a doubled separator.
  EXPECT_EQ(nativePath("/opt/v/\\AppProfile\\account.dat"), "/opt/v//AppProfile/account.dat");
  EXPECT_EQ(nativePath("AppProfile\\cert\\ca.crt"), "AppProfile/cert/ca.crt");
  EXPECT_EQ(nativePath("plain name"), "plain name");
  EXPECT_EQ(nativePath(""), "");
}

}  // namespace
}  // namespace velmora
