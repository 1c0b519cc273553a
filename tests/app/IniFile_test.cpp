/*
 * Exercises IniFile on a POSIX file system, with a temporary directory per test. Reads of a
 * missing file, a directory or a special file give the caller's default. A write reads the file,
 * changes one key and puts a new file with mode 0600 in the old one's place: the inode changes, a
 * symbolic link to a regular file is replaced rather than followed, and no temporary file remains
 * after success or refusal. A refused write raises EIniFileException with "Unable to write to" and
 * the path, backslashes shown as slashes. Forked children check that special files never block and
 * that two writers at once lose no keys.
 */
#include "app/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "support/BoundedChild.h"
#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"

namespace velmora {
namespace {

using namespace std::string_literals;
using test::fileBytes;
using test::writeBytes;

class IniFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }
  // Counts every entry in the test directory, to show that a write left no temporary file beside
  // the target.
  std::size_t entryCount() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                  std::filesystem::directory_iterator()));
  }
  test::TempDir dir;
};

TEST_F(IniFileTest, WritesCreateTheFileWithMode0600AndKeyOrder) {
  const IniFile ini(path("config.ini"));
  ini.writeString("Configurations", "Username", "bob");
  ini.writeInteger("Configurations", "Server Location", -1);
  ini.writeBool("Configurations", "Protocol1", true);
  ini.writeBool("Configurations", "Protocol2", false);
  EXPECT_EQ(fileBytes(path("config.ini")),
            "[Configurations]\r\nUsername=bob\r\nServer Location=-1\r\nProtocol1=1\r\nProtocol2=0\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path("config.ini").c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits, so only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  EXPECT_EQ(entryCount(), 1U) << "no temporary file is left behind";
}

TEST_F(IniFileTest, BackslashesInThePathAreSeparators) {
  std::filesystem::create_directory(path("sub"));
  // The Windows-style path names sub/config.ini, and reads and writes both resolve it that way.
  const IniFile ini(dir.path() + "\\sub\\config.ini");
  ini.writeString("S", "K", "v");
  EXPECT_EQ(fileBytes(path("sub/config.ini")), "[S]\r\nK=v\r\n");
  EXPECT_EQ(ini.readString("S", "K", "d"), "v");
}

TEST_F(IniFileTest, ReadsGiveDefaultsForMissingOrUnreadableFiles) {
  const IniFile missing(path("none.ini"));
  EXPECT_EQ(missing.readString("S", "K", "dflt"), "dflt");
  EXPECT_EQ(missing.readInteger("S", "K", 7), 7);
  EXPECT_TRUE(missing.readBool("S", "K", true));

  // A directory named like the file is read as a missing file, not as an error.
  std::filesystem::create_directory(path("dir.ini"));
  const IniFile directory(path("dir.ini"));
  EXPECT_EQ(directory.readString("S", "K", "dflt"), "dflt");
  EXPECT_EQ(directory.readInteger("S", "K", -1), -1);
}

TEST_F(IniFileTest, IntegerAndBooleanReads) {
  writeBytes(path("c.ini"), "[S]\r\nN=12\r\nH=0x1F\r\nBad=twelve\r\nEmpty=\r\nB0=0\r\nB2=2\r\nBx=yes\r\n");
  const IniFile ini(path("c.ini"));
  EXPECT_EQ(ini.readInteger("S", "N", -1), 12);
  EXPECT_EQ(ini.readInteger("S", "H", -1), 31);
  // A value that is not a whole number gives the default rather than a partial parse.
  EXPECT_EQ(ini.readInteger("S", "Bad", -1), -1);
  EXPECT_EQ(ini.readInteger("S", "Empty", 4), 4);
  EXPECT_EQ(ini.readInteger("S", "Missing", 5), 5);
  EXPECT_FALSE(ini.readBool("S", "B0", true));
  // Any nonzero number reads as true; "yes" is no number, so readBool returns whichever default it
  // was given.
  EXPECT_TRUE(ini.readBool("S", "B2", false));
  EXPECT_TRUE(ini.readBool("S", "Bx", true)) << "no number gives the default";
  EXPECT_FALSE(ini.readBool("S", "Bx", false));
  EXPECT_EQ(ini.readString("S", "Empty", "d"), "");
}

TEST_F(IniFileTest, RefusedWritesRaiseUnableToWriteAndLeaveNothingBehind) {
  writeBytes(path("plain-file"), "x");
  // A directory of the path is a regular file: refused for every user, root included.
  const IniFile underFile(path("plain-file") + "\\config.ini");
  try {
    underFile.writeString("S", "K", "v");
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path("plain-file") + "/config.ini");
  }

  // The file's name is taken by a directory: the replacement cannot land.
  std::filesystem::create_directory(path("taken.ini"));
  const IniFile taken(path("taken.ini"));
  EXPECT_THROW(taken.writeString("S", "K", "v"), EIniFileException);
  // The directory still has no entries, so nothing was written inside it, and the two entries
  // counted are plain-file and taken.ini.
  EXPECT_TRUE(std::filesystem::is_empty(path("taken.ini")));
  EXPECT_EQ(entryCount(), 2U) << "no temporary file is left behind";
}

TEST_F(IniFileTest, ReplacementIsAtomicAndKeepsEveryOtherByte) {
  // Mixed line ends, a comment and blanks around the key and value, so the test shows which bytes
  // are rewritten.
  const std::string before = "; my notes\r\n[Other]\nX = 1\n\n[Configurations]\r\nUsername = old \r\nKeep=me\r\n";
  writeBytes(path("config.ini"), before);
  chmod(path("config.ini").c_str(), 0644);
  struct stat st1 {};
  ASSERT_EQ(stat(path("config.ini").c_str(), &st1), 0);

  // The names match without regard to case; only the matched line is rebuilt, keeping the file's
  // spelling Username, dropping its blanks and keeping its CRLF.
  IniFile(path("config.ini")).writeString("configurations", "USERNAME", "new");
  EXPECT_EQ(fileBytes(path("config.ini")),
            "; my notes\r\n[Other]\nX = 1\n\n[Configurations]\r\nUsername=new\r\nKeep=me\r\n");
  struct stat st2 {};
  ASSERT_EQ(stat(path("config.ini").c_str(), &st2), 0);
  EXPECT_NE(st1.st_ino, st2.st_ino) << "the file is replaced by a new one, never rewritten in place";
  // The new file does not inherit the old 0644 mode; it gets 0600 like a freshly created one.
  EXPECT_EQ(st2.st_mode & 07777, 0600U);
}

TEST_F(IniFileTest, SymbolicLinkIsReplacedNeverWrittenThrough) {
  // Someone else's file behind a link named like ours keeps its bytes.
  writeBytes(path("real.ini"), "[S]\r\nK=1\r\n");
  std::filesystem::create_symlink("real.ini", path("link.ini"));
  IniFile(path("link.ini")).writeString("S", "K", "2");
  EXPECT_FALSE(std::filesystem::is_symlink(path("link.ini")));
  EXPECT_EQ(fileBytes(path("link.ini")), "[S]\r\nK=2\r\n");
  EXPECT_EQ(fileBytes(path("real.ini")), "[S]\r\nK=1\r\n");
}

TEST_F(IniFileTest, SpecialFilesGiveDefaultsAndRefuseWritesWithoutBlocking) {
  // A FIFO would block an open for reading, and a link to /dev/zero would give endless bytes.
  ASSERT_EQ(::mkfifo(path("fifo.ini").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", path("zero.ini"));
  for (const char* name : {"fifo.ini", "zero.ini"}) {
    SCOPED_TRACE(name);
    const std::string file = path(name);
    // The check runs in a child so that a blocked read or a runaway read becomes an exit status
    // instead of stopping the test run.
    const int outcome = test::runInBoundedChild([&] {
      const IniFile ini(file);
      if (ini.readString("Configurations", "Username", "default") != "default") return 1;
      try {
        ini.writeString("Configurations", "Username", "x");
      } catch (const EIniFileException& e) {
        return std::string(e.what()) == "Unable to write to " + file ? 0 : 2;
      }
      return 3;
    });
    EXPECT_EQ(outcome, 0) << "1: not the default; 2, 3: not refused; above 128: blocked or out of memory";
  }
  EXPECT_TRUE(std::filesystem::is_fifo(path("fifo.ini")));
  // Unlike the link to a regular file, a link to a device is refused and stays a link.
  EXPECT_TRUE(std::filesystem::is_symlink(path("zero.ini")));
}

TEST_F(IniFileTest, TwoWritersNeverLoseEachOthersKeys) {
  // Two processes writing keys of their own to one file at the same time, each a read, a change
  // and a replacement.
  constexpr int kKeys = 120;
  const std::string file = path("shared.ini");
  pid_t writers[2] = {};
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    // The child leaves with _exit, so the forked copy of the test program never runs exit handlers
    // or flushes inherited buffers; the alarm ends a stuck child, which then fails the WIFEXITED
    // check.
    if (writers[w] == 0) {
      ::alarm(60);
      int code = 0;
      try {
        const IniFile ini(file);
        for (int k = 0; k < kKeys; ++k) ini.writeString("Configurations", "w" + std::to_string(w) + "k" + std::to_string(k), "v");
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
  }
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const IniFile ini(file);
  int missing = 0;
  // Every key from both writers must read back as "v"; a replacement built from an older read
  // would drop the other writer's keys.
  for (int w = 0; w < 2; ++w)
    for (int k = 0; k < kKeys; ++k)
      if (ini.readString("Configurations", "w" + std::to_string(w) + "k" + std::to_string(k), "") != "v") ++missing;
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(entryCount(), 1U) << "no temporary file left behind";
}

TEST_F(IniFileTest, HostileFilesNeverCrashAndKeepTheirBytes) {
  // A fixed seed makes the binary case the same on every run.
  std::mt19937 random(7);
  std::string binary(1 << 20, '\0');
  for (char& c : binary) c = static_cast<char>(random() & 0xFF);
  const std::string megabyteLine(1 << 20, 'k');

  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"binary", binary},
      {"1 MB line without a line end", megabyteLine},
      {"1 MB line then the section", megabyteLine + "\r\n[Configurations]\r\nUsername=x\r\n"},
      {"huge: 16 MB of short lines", [] {
         std::string s;
         for (int i = 0; i < (1 << 20); ++i) s += "k" + std::to_string(i % 10) + "=v\r\n";
         return s;
       }()},
      {"keys outside the section and duplicates",
       "Username=outside\r\n[Configurations]\r\nUsername=first\r\nUsername=second\r\n[Configurations]\r\n"
       "Username=third\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path("c.ini"), c.content);
    const IniFile ini(path("c.ini"));
    const std::string before = ini.readString("Configurations", "Username", "<none>");
    ini.writeString("Configurations", "Password", "cA==");
    const std::string after = fileBytes(path("c.ini"));
    EXPECT_EQ(ini.readString("Configurations", "Password", ""), "cA==");
    EXPECT_EQ(ini.readString("Configurations", "Username", "<none>"), before);
    // Everything but the inserted line is the old content.
    const std::string inserted = "Password=cA==\r\n";
    const auto at = after.find(inserted);
    ASSERT_NE(at, std::string::npos);
    std::string rest = after;
    rest.erase(at, inserted.size());
    // A longer rest means something was appended, such as a new section after content that had
    // none; the old content must still be its unchanged prefix.
    if (rest.size() > c.content.size()) {
      // A new section (and a line end for an unterminated last line) may have been added at the end.
      EXPECT_EQ(rest.substr(0, c.content.size()), c.content);
    } else {
      EXPECT_EQ(rest, c.content);
    }
  }
}

}  // namespace
}  // namespace velmora
