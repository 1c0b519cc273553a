/*
 * Checks how the client saves and restores its settings. A test sets the form's controls with
 * apply, calls saveSettings, and compares config.ini and AppProfile/account.dat byte for byte. It
 * then builds a fresh form with FormCreate from the same directory and reads the controls back
 * with read. SettingsTest runs each test in a temporary directory that it makes the current one,
 * because the tests expect the file paths to follow it. Restore cases write both files by hand
 * first. Error cases turn a path into a directory or a regular file, then check the thrown
 * exception and what is left on disk.
 */
#include "app/SettingsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/FormCreate.h"
#include "app/InOutError.h"
#include "app/IniFile.h"
#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"
#include "support/FormHarness.h"

namespace velmora {
namespace {

using namespace std::string_literals;
using test::fileBytes;
using test::writeBytes;

// The controls that the settings cover, as a test sets and reads them.
struct Choices {
  // These defaults are what a fresh form is expected to show: the form defaults case saves them
  // unchanged, and a restore without config.ini keeps them for everything except the credentials.
  std::string user = "Username";
  std::string password = "Password";
  // -1 means no location is selected; the restore cases also expect it for an out-of-range or
  // non-numeric Server Location.
  int location = -1;
  int protocol = 0;  // udp, tcp, htcp, stcp; -1: none checked
  int mode = 0;      // mode1..mode3; -1: none checked
  bool killSwitch = false;

  // The defaulted comparison lets a single EXPECT_EQ compare all six controls and print the whole
  // struct on a mismatch.
  bool operator==(const Choices&) const = default;
};

// Sets every button of each radio group, not just the chosen one, so stale checks are cleared; an
// index of -1 or out of range leaves the group with none checked.
void apply(TForm1& form, const Choices& c) {
  form.txt_user.setText(c.user);
  form.txt_pass.setText(c.password);
  form.host.setItemIndex(c.location);
  TRadioButton* protocols[] = {&form.udp, &form.tcp, &form.htcp, &form.stcp};
  TRadioButton* modes[] = {&form.mode1, &form.mode2, &form.mode3};
  for (int i = 0; i < 4; ++i) protocols[i]->setChecked(i == c.protocol);
  for (int i = 0; i < 3; ++i) modes[i]->setChecked(i == c.mode);
  form.killswitch.setSliderOn(c.killSwitch);
}

// Gives the position of the only checked button, -1 if none is checked, or -2 if several are. For
// example, {unchecked, checked, unchecked} gives 1.
int checkedIndex(std::initializer_list<const TRadioButton*> group) {
  int index = 0;
  int found = -1;
  for (const TRadioButton* b : group) {
    if (b->Checked()) found = found == -1 ? index : -2;  // -2: more than one (never expected)
    ++index;
  }
  return found;
}

// Reads the controls in the field order of Choices, so read(form) == c after apply(form, c)
// whenever c's indexes are in range.
Choices read(const TForm1& form) {
  return {form.txt_user.Text(),
          form.txt_pass.Text(),
          form.host.ItemIndex(),
          checkedIndex({&form.udp, &form.tcp, &form.htcp, &form.stcp}),
          checkedIndex({&form.mode1, &form.mode2, &form.mode3}),
          form.killswitch.SliderOn()};
}

// Builds the config.ini bytes saveSettings is expected to write: the section header, then the keys
// in a fixed order, each line ended by CRLF. protocols and modes hold one digit per button, so
// "0100" gives Protocol1=0, Protocol2=1, Protocol3=0, Protocol4=0.
std::string configText(const std::string& user, const std::string& passwordBase64, const std::string& location,
                       const char* protocols, const char* modes, const char* killSwitch) {
  std::string s = "[Configurations]\r\nUsername=" + user + "\r\nPassword=" + passwordBase64 +
                  "\r\nServer Location=" + location + "\r\n";
  for (int i = 0; i < 4; ++i) s += "Protocol" + std::to_string(i + 1) + "=" + protocols[i] + "\r\n";
  for (int i = 0; i < 3; ++i) s += "nxmode" + std::to_string(i + 1) + "=" + modes[i] + "\r\n";
  // Both kill switch keys get the same value. The restore cases expect whichever key is read later
  // to decide the slider: ON=1 with OFF=0 starts off, and ON=0 with OFF=1 ends on.
  s += "KillSwitchON="s + killSwitch + "\r\nKillSwitchOFF=" + killSwitch + "\r\n";
  return s;
}

// A client directory: the current directory for the test's scope, with an AppProfile directory.
class SettingsTest : public ::testing::Test {
 protected:
  // AppProfile is created up front because saveSettings writes account.dat into it; the tests that
  // remove it expect an error instead.
  SettingsTest() : cwd(dir.path()) { std::filesystem::create_directory(dir.path() + "/AppProfile"); }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }
  // A fresh window created from this directory, as at the next start.
  void restart(test::FormHarness& next) const { FormCreate(next.form, dir.path() + "/"); }

  // dir must stay declared before cwd. Members are built in declaration order and cwd's
  // initializer reads dir.path(); they are destroyed in reverse, so the old directory is restored
  // before dir goes away.
  test::TempDir dir;
  test::ScopedCurrentDirectory cwd;
  // This is the form the tests fill and save; restart uses a separate harness so the restored form
  // starts from its own defaults.
  test::FormHarness t;
};

// Each case is a full cycle: save, check exact bytes and permissions, restart, check no box
// appeared, and compare every control.
TEST_F(SettingsTest, SavedFilesHoldExactBytesAndRestoreTheChoices) {
  struct Case {
    const char* name;
    Choices choices;
    std::string config;
    std::string account;
  };
  // config.ini is expected to hold the password in base64, while account.dat holds user and
  // password as plain text, each line ended by CRLF.
  const Case cases[] = {
      {"form defaults", Choices{},
       configText("Username", "UGFzc3dvcmQ=", "-1", "1000", "100", "0"), "Username\r\nPassword\r\n"},
      {"TCP, Las Vegas, mode 3, kill switch on", Choices{"alice", "s3cret pass", 4, 1, 2, true},
       configText("alice", "czNjcmV0IHBhc3M=", "4", "0100", "001", "1"), "alice\r\ns3cret pass\r\n"},
      {"empty credentials", Choices{"", "", 0, 0, 0, false},
       configText("", "", "0", "1000", "100", "0"), "\r\n\r\n"},
      {"S+TCP3, Random Server, mode 2, high bytes", Choices{"j\xf6rg", "p\xe4\xdf\xff", 9, 3, 1, false},
       configText("j\xf6rg", "cOTf/w==", "9", "0001", "010", "0"), "j\xf6rg\r\np\xe4\xdf\xff\r\n"},
      {"H+TCP3, Netflix", Choices{"bob", "x", 6, 2, 0, true},
       configText("bob", "eA==", "6", "0010", "100", "1"), "bob\r\nx\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's config.ini is removed so the save writes a fresh file instead of editing
    // the old one in place.
    std::filesystem::remove(path("config.ini"));
    apply(t.form, c.choices);
    saveSettings(t.form);
    EXPECT_EQ(fileBytes(path("config.ini")), c.config);
    EXPECT_EQ(fileBytes(path("AppProfile/account.dat")), c.account);
    for (const char* file : {"config.ini", "AppProfile/account.dat"}) {
      struct stat st {};
      ASSERT_EQ(stat(path(file).c_str(), &st), 0);
      // The 07777 mask keeps the setuid, setgid and sticky bits too, so the file must have owner
      // read and write and nothing else.
      EXPECT_EQ(st.st_mode & 07777, 0600U) << file;
    }

    // A new harness plus FormCreate model the client's next start.
    test::FormHarness next;
    restart(next);
    EXPECT_TRUE(next.dialogs.boxes.empty());
    EXPECT_EQ(read(next.form), c.choices);
  }
}

TEST_F(SettingsTest, SaveRewritesValuesInPlaceAndLeavesOtherLines) {
  writeBytes(path("config.ini"),
             "; written by hand\r\n[Configurations]\r\nserver location = 2\r\nExtra=keep\r\n\r\n[Other]\r\nA=1\r\n");
  apply(t.form, Choices{"u", "p", 3, 0, 0, false});
  saveSettings(t.form);
  // The hand-written file is edited, not replaced. The comment line, the unknown key Extra and the
  // other section stay. The key spelled with other case and blanks keeps its spelling, loses the
  // blanks and gets the new value. Missing keys are appended after the section's last key, before
  // its blank line.
  EXPECT_EQ(fileBytes(path("config.ini")),
            "; written by hand\r\n[Configurations]\r\nserver location=3\r\nExtra=keep\r\nUsername=u\r\n"
            "Password=cA==\r\nProtocol1=1\r\nProtocol2=0\r\nProtocol3=0\r\nProtocol4=0\r\nnxmode1=1\r\n"
            "nxmode2=0\r\nnxmode3=0\r\nKillSwitchON=0\r\nKillSwitchOFF=0\r\n\r\n[Other]\r\nA=1\r\n");
}

// Each case leaves config.ini absent or writes it, always writes account.dat, and restores into a
// fresh form; no box and no shell request may result.
TEST_F(SettingsTest, RestoreEdgeCases) {
  struct Case {
    const char* name;
    std::string config;
    std::string account;
    Choices expected;
  };
  // account.dat holds the user on its first line and the password on its second.
  const std::string account = "acct\r\npw\r\n";
  // Rules these cases pin down. A Username key overrides account.dat, but a Password key in
  // config.ini is ignored. In each radio group the last key set to 1 wins. An out-of-range or
  // non-numeric Server Location leaves -1, while 0x5 is read as hex. Key and section names ignore
  // case. Blanks and enclosing double quotes are dropped from values. LF lines work like CRLF.
  const Case cases[] = {
      {"no config.ini: credentials only", "", account, Choices{"acct", "pw"}},
      {"kill switch ON=1 OFF=0 starts off", "[Configurations]\r\nKillSwitchON=1\r\nKillSwitchOFF=0\r\n", account,
       Choices{"acct", "pw", -1, 0, 0, false}},
      {"kill switch only ON=1 stays on", "[Configurations]\r\nKillSwitchON=1\r\n", account,
       Choices{"acct", "pw", -1, 0, 0, true}},
      {"kill switch ON=0 OFF=1 ends on", "[Configurations]\r\nKillSwitchON=0\r\nKillSwitchOFF=1\r\n", account,
       Choices{"acct", "pw", -1, 0, 0, true}},
      {"all protocols 0: none checked",
       "[Configurations]\r\nProtocol1=0\r\nProtocol2=0\r\nProtocol3=0\r\nProtocol4=0\r\n", account,
       Choices{"acct", "pw", -1, -1, 0, false}},
      {"several protocols 1: the last wins", "[Configurations]\r\nProtocol2=1\r\nProtocol4=1\r\n", account,
       Choices{"acct", "pw", -1, 3, 0, false}},
      {"all modes 0", "[Configurations]\r\nnxmode1=0\r\n", account, Choices{"acct", "pw", -1, 0, -1, false}},
      {"location 12: none selected", "[Configurations]\r\nServer Location=12\r\n", account, Choices{"acct", "pw"}},
      {"location not a number: default", "[Configurations]\r\nServer Location=Paris\r\n", account,
       Choices{"acct", "pw"}},
      {"location in hex", "[Configurations]\r\nServer Location=0x5\r\n", account, Choices{"acct", "pw", 5}},
      {"empty Username empties the field", "[Configurations]\r\nUsername=\r\n", account, Choices{"", "pw"}},
      {"Username beats the credentials file", "[Configurations]\r\nUsername=cfg\r\n", account, Choices{"cfg", "pw"}},
      {"Password in config.ini is never read", "[Configurations]\r\nPassword=eA==\r\n", account,
       Choices{"acct", "pw"}},
      {"letter case, blanks, quotes and LF lines",
       "[configurations]\nUSERNAME = \" spaced \"\nserver location = 7 \nPROTOCOL2=1\n", account,
       Choices{" spaced ", "pw", 7, 1, 0, false}},
      {"wrong section is ignored", "[Settings]\r\nUsername=x\r\n", account, Choices{"acct", "pw"}},
      {"one-line credentials file", "", "onlyname", Choices{"onlyname", ""}},
      {"credentials with LF lines and a third line", "", "a\nb\nc\n", Choices{"a", "b"}},
      {"empty credentials file", "", "", Choices{"", ""}},
      {"binary credentials", "", "\0x\r\n\xff\0"s, Choices{"\0x"s, "\xff\0"s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path("config.ini"));
    // With an empty config text, config.ini stays absent, as the first cases need.
    if (!c.config.empty()) writeBytes(path("config.ini"), c.config);
    // account.dat is written even when empty. In the binary case, zero bytes inside a line are
    // expected to survive, and only CR/LF split the lines.
    writeBytes(path("AppProfile/account.dat"), c.account);
    test::FormHarness next;
    restart(next);
    EXPECT_TRUE(next.dialogs.boxes.empty());
    EXPECT_EQ(read(next.form), c.expected);
    EXPECT_TRUE(next.shell.requests.empty()) << "a restore never runs a network command";
  }
}

// A 1 MiB line in account.dat must come back whole, while the same text as a config.ini value must
// be cut to its first 2047 characters.
TEST_F(SettingsTest, LongCredentialLinesAndLongSettingsTexts) {
  const std::string longName(1 << 20, 'n');
  writeBytes(path("AppProfile/account.dat"), longName + "\r\n" + longName + "\r\n");
  test::FormHarness next;
  restart(next);
  EXPECT_EQ(next.form.txt_user.Text(), longName) << "a credentials line may be of any length";
  EXPECT_EQ(next.form.txt_pass.Text(), longName);

  writeBytes(path("config.ini"), "[Configurations]\r\nUsername=" + longName + "\r\n");
  test::FormHarness again;
  restart(again);
  EXPECT_EQ(again.form.txt_user.Text(), std::string(2047, 'n')) << "a settings text is cut to 2047";
}

// With AppProfile gone, the account.dat write fails only after every config.ini key has been
// written, so config.ini holds the defaults even though an error was thrown.
TEST_F(SettingsTest, MissingAppProfileIsInvalidFilenameAfterAllKeys) {
  std::filesystem::remove(path("AppProfile"));
  try {
    saveSettings(t.form);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 3);
    EXPECT_EQ(std::string(e.what()), "Invalid filename");
  }
  EXPECT_EQ(fileBytes(path("config.ini")), configText("Username", "UGFzc3dvcmQ=", "-1", "1000", "100", "0"));

  // Run through runHandler, the same error is expected not to escape but to show as one message
  // box with a stop icon, its text ended by a period.
  t.form.runHandler([this] { saveSettings(t.form); });
  ASSERT_EQ(t.dialogs.boxes.size(), 1U);
  EXPECT_EQ(t.dialogs.boxes[0].text, "Invalid filename.");
  EXPECT_EQ(t.dialogs.boxes[0].caption, "Velmora");
  EXPECT_EQ(t.dialogs.boxes[0].flags, MB_ICONSTOP | MB_OK);
}

// prepare blocks the account.dat path in a different way for each case, and each must end in
// EInOutError with the given code.
TEST_F(SettingsTest, AccountFileWriteErrors) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    int code;
  };
  const Case cases[] = {
      {"AppProfile is a regular file",
       [](const std::string& d) {
         std::filesystem::remove(d + "/AppProfile");
         writeBytes(d + "/AppProfile", "x");
       },
       3},
      {"account.dat is a directory",
       [](const std::string& d) { std::filesystem::create_directories(d + "/AppProfile/account.dat"); }, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all followed by create gives every case a fresh, empty AppProfile, undoing whatever
    // the previous case's prepare made.
    std::filesystem::remove_all(path("AppProfile"));
    std::filesystem::create_directory(path("AppProfile"));
    c.prepare(dir.path());
    try {
      saveSettings(t.form);
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, c.code);
    }
  }
}

// Symlinks named config.ini and account.dat point at files outside the client directory. The save
// must replace the links with regular 0600 files and leave the files they pointed to unchanged.
TEST_F(SettingsTest, LinksPlantedInTheWorkingDirectoryNeverRedirectTheSave) {
  // Another user's links named like the client's files, pointing at files they want overwritten.
  test::TempDir victim;
  writeBytes(victim.path() + "/settings-target", "keep me\n");
  writeBytes(victim.path() + "/password-target", "keep me too\n");
  std::filesystem::create_symlink(victim.path() + "/settings-target", path("config.ini"));
  std::filesystem::create_symlink(victim.path() + "/password-target", path("AppProfile/account.dat"));
  apply(t.form, Choices{"user", "secret"});
  saveSettings(t.form);
  EXPECT_EQ(fileBytes(victim.path() + "/settings-target"), "keep me\n");
  EXPECT_EQ(fileBytes(victim.path() + "/password-target"), "keep me too\n");
  for (const char* name : {"config.ini", "AppProfile/account.dat"}) {
    SCOPED_TRACE(name);
    struct stat st {};
    // lstat, not stat, so the check sees the directory entry itself rather than whatever a link
    // points to.
    ASSERT_EQ(::lstat(path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600U);
  }
  EXPECT_EQ(fileBytes(path("AppProfile/account.dat")), "user\r\nsecret\r\n");
}

// A directory named config.ini makes the settings write fail. The thrown EIniFileException must
// end the save before account.dat is touched, so its old contents stay, and nothing may be written
// into that directory.
TEST_F(SettingsTest, RefusedSettingsWriteEndsTheSaveBeforeTheCredentials) {
  std::filesystem::create_directory(path("config.ini"));
  writeBytes(path("AppProfile/account.dat"), "old\r\nold\r\n");
  apply(t.form, Choices{"new", "new"});
  try {
    saveSettings(t.form);
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.path() + "/config.ini");
  }
  EXPECT_EQ(fileBytes(path("AppProfile/account.dat")), "old\r\nold\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(path("config.ini")));
}

// Paths are built from the current directory with backslash separators and worked out again at
// each call, so changing directory changes the result.
TEST_F(SettingsTest, PathsFollowTheCurrentDirectory) {
  EXPECT_EQ(settingsFilePath(), dir.path() + "\\config.ini");
  EXPECT_EQ(accountFileWritePath(), dir.path() + "\\AppProfile\\account.dat");
  test::TempDir other;
  // elsewhere changes back to the previous directory when the test ends.
  test::ScopedCurrentDirectory elsewhere(other.path());
  EXPECT_EQ(settingsFilePath(), other.path() + "\\config.ini");
}

}  // namespace
}  // namespace velmora
