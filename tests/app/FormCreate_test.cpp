/*
 * Runs FormCreate against a form harness with two temporary directories, one standing for the
 * executable's directory and one made current, and checks which fields come from each. Credentials
 * come from AppProfile/account.dat beside the executable, and settings come from config.ini in the
 * current directory. The fixture's config.ini differs from every default, so a settings step that
 * was skipped shows up. When the credentials cannot be read, the harness records one stop box and
 * the checked controls keep their defaults, while earlier steps, such as the shape colour and the
 * policy lists, have already run.
 */
#include "app/FormCreate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/PolicyLists.h"
#include "platform/Paths.h"
#include "support/ProcessCensus.h"
#include "support/ScopedCurrentDirectory.h"
#include "support/FormHarness.h"

namespace velmora {
namespace {

using test::writeBytes;

// The executable's directory and the current directory are separate, as when the client is
// started from elsewhere; config.ini in the current directory always asks for other choices.
class FormCreateTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so work's directory exists before cwd makes it
  // current, and the harness t is built last, after the directory change.
  FormCreateTest() : cwd(work.path()) {
    // Each key here differs from the form's default: Server Location=2 selects host index 2,
    // Protocol2 checks tcp, nxmode3 checks mode3 and KillSwitchON turns the slider on.
    writeBytes(work.path() + "/config.ini",
               "[Configurations]\r\nUsername=fromconfig\r\nServer Location=2\r\nProtocol2=1\r\nnxmode3=1\r\n"
               "KillSwitchON=1\r\nKillSwitchOFF=1\r\n");
  }
  // The trailing separator matches the way executableDirectory() is joined to "AppProfile" with no
  // separator in the last test.
  std::string exeDir() const { return exe.path() + "/"; }

  // The form as it is when no settings were applied: no host selected (-1), UDP and mode1 checked,
  // slider off; only the two text fields differ between callers.
  void expectFormDefaults(const std::string& user, const std::string& password) {
    const TForm1& f = t.form;
    EXPECT_EQ(f.txt_user.Text(), user);
    EXPECT_EQ(f.txt_pass.Text(), password);
    EXPECT_EQ(f.host.ItemIndex(), -1);
    EXPECT_TRUE(f.udp.Checked());
    EXPECT_FALSE(f.tcp.Checked());
    EXPECT_TRUE(f.mode1.Checked());
    EXPECT_FALSE(f.mode3.Checked());
    EXPECT_FALSE(f.killswitch.SliderOn());
  }

  test::TempDir exe;
  test::TempDir work;
  test::ScopedCurrentDirectory cwd;
  test::FormHarness t;
};

// The user name comes from config.ini although account.dat's first line is acct, while the
// password stays the second line of account.dat.
TEST_F(FormCreateTest, ReadsCredentialsBesideTheExecutableAndSettingsFromTheCurrentDirectory) {
  std::filesystem::create_directory(exe.path() + "/AppProfile");
  writeBytes(exe.path() + "/AppProfile/account.dat", "acct\r\nsecret\r\n");
  FormCreate(t.form, exeDir());
  EXPECT_TRUE(t.dialogs.boxes.empty());
  EXPECT_EQ(t.form.shape1.BrushColor(), clBlue);
  EXPECT_EQ(t.form.txt_user.Text(), "fromconfig");
  EXPECT_EQ(t.form.txt_pass.Text(), "secret");
  EXPECT_EQ(t.form.host.ItemIndex(), 2);
  EXPECT_TRUE(t.form.tcp.Checked());
  EXPECT_FALSE(t.form.udp.Checked());
  EXPECT_TRUE(t.form.mode3.Checked());
  EXPECT_TRUE(t.form.killswitch.SliderOn());
  EXPECT_TRUE(t.shell.requests.empty()) << "restoring the kill switch runs no network command";
}

TEST_F(FormCreateTest, CredentialFailuresShowTheBoxAndSkipTheSettings) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    const char* box;
  };
  // Each box is the EInOutError text for the failing step plus a full stop. A missing AppProfile,
  // or one that is a plain file, gives code 3; a missing account.dat gives 2; a directory named
  // account.dat gives 5.
  const Case cases[] = {
      {"no AppProfile directory", [](const std::string&) {}, "Invalid filename."},
      {"no account.dat", [](const std::string& d) { std::filesystem::create_directory(d + "/AppProfile"); },
       "File not found."},
      {"account.dat is a directory",
       [](const std::string& d) { std::filesystem::create_directories(d + "/AppProfile/account.dat"); },
       "File access denied."},
      {"AppProfile is a file", [](const std::string& d) { writeBytes(d + "/AppProfile", "x"); },
       "Invalid filename."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir exeDir;
    c.prepare(exeDir.path());
    // A new harness per case keeps the expected box count at one; the fixture's current directory,
    // with its config.ini, stays in force for every case.
    test::FormHarness fresh;
    FormCreate(fresh.form, exeDir.path() + "/");
    ASSERT_EQ(fresh.dialogs.boxes.size(), 1U);
    EXPECT_EQ(fresh.dialogs.boxes[0].text, c.box);
    EXPECT_EQ(fresh.dialogs.boxes[0].caption, "Velmora");
    EXPECT_EQ(fresh.dialogs.boxes[0].flags, MB_ICONSTOP | MB_OK);
    // Steps before the credentials are done; config.ini is not read although it exists.
    EXPECT_EQ(fresh.form.shape1.BrushColor(), clBlue);
    // The policy lists already exist although the credentials failed, so they are set up before
    // the credentials are read.
    ASSERT_TRUE(fresh.form.policy_words_strict);
    EXPECT_EQ(fresh.form.txt_user.Text(), "Username");
    EXPECT_EQ(fresh.form.txt_pass.Text(), "Password");
    EXPECT_EQ(fresh.form.host.ItemIndex(), -1);
    EXPECT_TRUE(fresh.form.udp.Checked());
    EXPECT_TRUE(fresh.form.mode1.Checked());
    EXPECT_FALSE(fresh.form.killswitch.SliderOn());
  }
}

// With no second line the password is empty, and with config.ini removed every other control keeps
// its default.
TEST_F(FormCreateTest, OneLineCredentialsFile) {
  std::filesystem::create_directory(exe.path() + "/AppProfile");
  writeBytes(exe.path() + "/AppProfile/account.dat", "onlyname\r\n");
  std::filesystem::remove(work.path() + "/config.ini");
  FormCreate(t.form, exeDir());
  EXPECT_TRUE(t.dialogs.boxes.empty());
  expectFormDefaults("onlyname", "");
}

TEST_F(FormCreateTest, SetsUpThePolicyListsWithThePeerToPeerWordsOnly) {
  FormCreate(t.form, exeDir());
  ASSERT_TRUE(t.form.window_titles && t.form.policy_words_strict && t.form.policy_words_basic);
  EXPECT_TRUE(t.form.window_titles->empty());
  // Only the strict list is filled; the window titles and the basic list start empty.
  EXPECT_EQ(t.form.policy_words_strict->lines(),
            (std::vector<std::string>{"torrent", "torrenting", "seed", "seeding", "leeching"}));
  EXPECT_TRUE(t.form.policy_words_basic->empty());
}

TEST_F(FormCreateTest, WithoutArgumentsReadsBesideTheRunningExecutable) {
  // The test program's own directory has no AppProfile, so the box names the missing directory.
  ASSERT_FALSE(std::filesystem::exists(executableDirectory() + "AppProfile"));
  // With no directory argument FormCreate looks beside the running test program, so it fails the
  // same way as the no-AppProfile case.
  FormCreate(t.form);
  ASSERT_EQ(t.dialogs.boxes.size(), 1U);
  EXPECT_EQ(t.dialogs.boxes[0].text, "Invalid filename.");
  expectFormDefaults("Username", "Password");
}

}  // namespace
}  // namespace velmora
