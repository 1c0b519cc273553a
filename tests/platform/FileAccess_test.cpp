#include "platform/FileAccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"

namespace velmora {
namespace {

using namespace std::string_literals;

TEST(FileAccess, ReadsWholeFilesAndReportsErrno) {
  test::TempDir dir;
  const std::string bytes = "a\0b\r\nc"s;
  test::writeBytes(dir.path() + "/f", bytes);
  const FileReadResult ok = readWholeFile(dir.path() + "\\f");
  EXPECT_TRUE(ok.opened);
  EXPECT_EQ(ok.error, 0);
  EXPECT_EQ(ok.data, bytes);

  const FileReadResult missing = readWholeFile(dir.path() + "/none");
  EXPECT_FALSE(missing.opened);
  EXPECT_EQ(missing.error, ENOENT);

  const FileReadResult directory = readWholeFile(dir.path());
  EXPECT_TRUE(directory.opened);
  EXPECT_EQ(directory.error, EISDIR);

  EXPECT_EQ(readWholeFile(dir.path() + "/f/x").error, ENOTDIR);
}

TEST(FileAccess, AtomicReplacementErrorsLeaveNothingBehind) {
  test::TempDir dir;
  test::writeBytes(dir.path() + "/file", "x");
  std::filesystem::create_directory(dir.path() + "/taken");
  EXPECT_EQ(replaceFileAtomically(dir.path() + "/missing/f", "data"), ENOENT);
  EXPECT_EQ(replaceFileAtomically(dir.path() + "/file/f", "data"), ENOTDIR);
  EXPECT_EQ(replaceFileAtomically(dir.path() + "/taken", "data"), EISDIR);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);

  EXPECT_EQ(replaceFileAtomically(dir.path() + "\\new", "content"), 0);
  EXPECT_EQ(test::fileBytes(dir.path() + "/new"), "content");
  struct stat st {};
  ASSERT_EQ(stat((dir.path() + "/new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600U);
}

TEST(FileAccess, ParentDirectoryExists) {
  test::TempDir dir;
  test::writeBytes(dir.path() + "/file", "x");
  EXPECT_TRUE(parentDirectoryExists(dir.path() + "\\anything"));
  EXPECT_FALSE(parentDirectoryExists(dir.path() + "/nodir/anything"));
  EXPECT_FALSE(parentDirectoryExists(dir.path() + "/file/anything"));
}

}  // namespace
}  // namespace velmora
