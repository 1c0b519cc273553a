// The settings file through Windows' own profile functions: the store's integer rules on top,
// the file in the current directory (not the Windows directory) for a bare name.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/IniFile.h"
#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"

namespace velmora {
namespace {

TEST(IniFileWin32, ReadsAndWritesThroughTheProfileFunctions) {
  test::TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  // A bare name resolves against the current directory set just above, so the file must land in
  // dir.
  const IniFile ini("config.ini");
  EXPECT_EQ(ini.readString("Settings", "host", "none"), "none");
  ini.writeString("Settings", "host", "fr-par.vpn.velmora.test");
  ini.writeInteger("Settings", "udp", 1194);
  ini.writeBool("Settings", "killswitch", true);
  ASSERT_TRUE(std::filesystem::exists(dir.path() + "\\config.ini")) << "written elsewhere than the current directory";
  const std::string text = test::fileBytes(dir.path() + "\\config.ini");
  EXPECT_NE(text.find("[Settings]\r\nhost=fr-par.vpn.velmora.test\r\nudp=1194\r\nkillswitch=1\r\n"), std::string::npos)
      << text;
  // Section and key names match whatever their letter case.
  EXPECT_EQ(ini.readString("SETTINGS", "Host", "none"), "fr-par.vpn.velmora.test");
  EXPECT_EQ(ini.readInteger("Settings", "udp", 0), 1194);
  EXPECT_TRUE(ini.readBool("Settings", "killswitch", false));
  EXPECT_EQ(ini.readString("Settings", "missing", "dflt"), "dflt");
  // An existing empty value is a value, not the default.
  ini.writeString("Settings", "empty", "");
  EXPECT_EQ(ini.readString("Settings", "empty", "dflt"), "");
  // Each CR and LF of the value is written as a blank, so "me\r\n" reads back as "me" plus two
  // spaces, and no [Other] section is created.
  ini.writeString("Settings", "user", "me\r\n[Other]\r\nx=1");
  EXPECT_EQ(ini.readString("Settings", "user", ""), "me  [Other]  x=1");
  EXPECT_EQ(ini.readString("Other", "x", "none"), "none");
}

TEST(IniFileWin32, IntegerRulesStayTheStoresOwn) {
  test::TempDir dir;
  test::writeBytes(dir.path() + "\\s.ini", "[S]\r\nhex=0x1F\r\nword=abc\r\nempty=\r\nneg=-7\r\nquoted=\"12\"\r\n");
  const IniFile ini(dir.path() + "\\s.ini");
  struct Case {
    const char* key;
    int expected;
  };
  // The store's rules apply to the raw string: 0x1F gives 31, the quotes around "12" are removed
  // before parsing, and a word, an empty value or a missing key gives the default 5.
  for (const Case& c : {Case{"hex", 31}, Case{"word", 5}, Case{"empty", 5}, Case{"neg", -7}, Case{"quoted", 12},
                        Case{"none", 5}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.readInteger("S", c.key, 5), c.expected);
  }
}

TEST(IniFileWin32, ARefusedWriteRaisesUnableToWrite) {
  test::TempDir dir;
  // missing-dir does not exist, so the profile write is refused and the error names the path as
  // given.
  const IniFile ini(dir.path() + "\\missing-dir\\config.ini");
  try {
    ini.writeString("S", "k", "v");
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.path() + "\\missing-dir\\config.ini");
  }
}

}  // namespace
}  // namespace velmora
