/*
 * Checks the file helpers against a real temporary directory: whole-file reads that report errno,
 * atomic replacement, the parent directory check and a locked read-modify-write. Several paths use
 * backslashes and must still reach the right file. Reads of FIFOs and devices run in a bounded
 * child, so a read that blocks fails its case instead of hanging the run. Symlink cases prove that
 * replacement swaps the link itself for a new file rather than writing into the link's target.
 */
#include "platform/FileAccess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/BoundedChild.h"
#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"

namespace velmora {
namespace {

using namespace std::string_literals;

TEST(FileAccess, ReadsWholeFilesAndReportsErrno) {
  test::TempDir dir;
  // The bytes hold a NUL and CR LF, so the read must return binary data unchanged; the s suffix
  // keeps the NUL inside the string.
  const std::string bytes = "a\0b\r\nc"s;
  test::writeBytes(dir.path() + "/f", bytes);
  // The backslash form of the path must reach the same file.
  const FileReadResult ok = readWholeFile(dir.path() + "\\f");
  EXPECT_TRUE(ok.opened);
  EXPECT_EQ(ok.error, 0);
  EXPECT_EQ(ok.data, bytes);

  const FileReadResult missing = readWholeFile(dir.path() + "/none");
  EXPECT_FALSE(missing.opened);
  EXPECT_EQ(missing.error, ENOENT);

  // A directory opens, but reading it reports EISDIR.
  const FileReadResult directory = readWholeFile(dir.path());
  EXPECT_TRUE(directory.opened);
  EXPECT_EQ(directory.error, EISDIR);

  // Treating a regular file as a directory gives ENOTDIR.
  EXPECT_EQ(readWholeFile(dir.path() + "/f/x").error, ENOTDIR);
}

TEST(FileAccess, AtomicReplacementErrorsLeaveNothingBehind) {
  test::TempDir dir;
  test::writeBytes(dir.path() + "/file", "x");
  std::filesystem::create_directory(dir.path() + "/taken");
  EXPECT_EQ(replaceFileAtomically(dir.path() + "/missing/f", "data"), ENOENT);
  EXPECT_EQ(replaceFileAtomically(dir.path() + "/file/f", "data"), ENOTDIR);
  EXPECT_EQ(replaceFileAtomically(dir.path() + "/taken", "data"), EISDIR);
  // Only file and taken remain, so the failed replacements left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);

  EXPECT_EQ(replaceFileAtomically(dir.path() + "\\new", "content"), 0);
  EXPECT_EQ(test::fileBytes(dir.path() + "/new"), "content");
  struct stat st {};
  ASSERT_EQ(stat((dir.path() + "/new").c_str(), &st), 0);
  // The new file is created with mode 0600 and no other permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0600U);
}

TEST(FileAccess, ParentDirectoryExists) {
  test::TempDir dir;
  test::writeBytes(dir.path() + "/file", "x");
  EXPECT_TRUE(parentDirectoryExists(dir.path() + "\\anything"));
  EXPECT_FALSE(parentDirectoryExists(dir.path() + "/nodir/anything"));
  EXPECT_FALSE(parentDirectoryExists(dir.path() + "/file/anything"));
}

TEST(FileAccess, OnlyRegularFilesAreReadAndNothingBlocks) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  test::writeBytes(dir.path() + "/regular", "[S]\r\n");
  struct Case {
    const char* name;
    std::string target;  // what the name in the directory links to; empty: the fifo itself
    int error;
    const char* data;
  };
  // Every non-regular target, whether reached directly or through a link, must be refused with
  // EACCES and no data; only the link to a regular file reads normally.
  const Case cases[] = {
      {"FIFO without a writer", "", EACCES, ""},
      {"link to a FIFO", dir.path() + "/fifo", EACCES, ""},
      {"link to an endless device", "/dev/zero", EACCES, ""},
      {"link to an empty device", "/dev/null", EACCES, ""},
      {"link to a regular file", dir.path() + "/regular", 0, "[S]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.path() + "/fifo";
    if (!c.target.empty()) {
      path = dir.path() + "/config.ini";
      std::filesystem::remove(path);
      std::filesystem::create_symlink(c.target, path);
    }
    // In a child: a read that blocks or never ends fails the case instead of hanging the test.
    const int outcome = test::runInBoundedChild([&] {
      const FileReadResult r = readWholeFile(path);
      return r.opened && r.error == c.error && r.data == c.data ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0) << "1: wrong result; above 128: blocked or ran out of memory";
  }
}

TEST(FileAccess, ReadsStopAtTheCap) {
  test::TempDir dir;
  const std::string path = dir.path() + "/big";
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // The file is one byte past the cap, so the read must report EFBIG yet still return exactly
    // kMaxFileReadBytes bytes.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxFileReadBytes + 1)), 0);  // sparse: no disk used
    ::close(fd);
  }
  const FileReadResult r = readWholeFile(path);
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.error, EFBIG);
  EXPECT_EQ(r.data.size(), kMaxFileReadBytes);
}

TEST(FileAccess, ReplacementReplacesALinkAndNeverWritesThroughIt) {
  test::TempDir dir;
  test::TempDir elsewhere;
  const std::string target = elsewhere.path() + "/owned-by-someone";
  test::writeBytes(target, "precious");
  struct Case {
    const char* name;
    std::string linkTo;
  };
  // In both cases the link must be replaced by a regular file of mode 0600, the existing target
  // must keep its bytes and the dangling target must never be created.
  const Case cases[] = {
      {"link to an existing file", target},
      {"dangling link", elsewhere.path() + "/not-yet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/account.dat";
    std::filesystem::remove(path);
    std::filesystem::create_symlink(c.linkTo, path);
    EXPECT_EQ(replaceFileAtomically(dir.path() + "\\account.dat", "user\r\npass\r\n"), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(test::fileBytes(path), "user\r\npass\r\n");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
  }
  EXPECT_EQ(test::fileBytes(target), "precious");
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() + "/not-yet"));
}

// The callback receives the current state of the file, ENOENT on the first call; returning nullopt
// leaves the file unchanged, and a missing parent directory gives ENOENT.
TEST(FileAccess, LockedUpdateSeesTheFileAndMayLeaveItAlone) {
  test::TempDir dir;
  const std::string path = dir.path() + "/c.ini";
  EXPECT_EQ(updateFileLocked(path,
                             [](const FileReadResult& file) -> std::optional<std::string> {
                               EXPECT_FALSE(file.opened);
                               EXPECT_EQ(file.error, ENOENT);
                               return "first";
                             }),
            0);
  EXPECT_EQ(updateFileLocked(path, [](const FileReadResult& file) -> std::optional<std::string> {
              EXPECT_EQ(file.data, "first");
              return std::nullopt;
            }),
            0);
  EXPECT_EQ(test::fileBytes(path), "first");
  EXPECT_EQ(updateFileLocked(dir.path() + "/missing/c.ini", [](const FileReadResult&) { return "x"; }), ENOENT);
  // The lock is given back when the update throws.
  EXPECT_THROW(updateFileLocked(path, [](const FileReadResult&) -> std::optional<std::string> { throw 1; }), int);
  // Success here shows that the throwing update gave back its lock.
  EXPECT_EQ(updateFileLocked(path, [](const FileReadResult&) { return "second"; }), 0);
  EXPECT_EQ(test::fileBytes(path), "second");
}

}  // namespace
}  // namespace velmora
