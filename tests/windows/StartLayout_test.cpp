// The per-user working directory that velmora-start.exe keeps: made with the layout the client
// expects, brought up to date with the installation, the user's own files never overwritten.

#include <gtest/gtest.h>

#include "WinTestSupport.h"
#include "winview/StartLayout.h"

using namespace velmora::wintest;

namespace {

// Builds a small installation in install_ before each test. work_ is a second temporary directory
// that serves as the per-user working directory.
class StartLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    makeDirectories(install_ / L"AppProfile\\driver");
    makeDirectories(install_ / L"AppProfile\\cert");
    writeFile(install_ / L"velmora.exe", "client v1");
    writeFile(install_ / L"AppProfile\\openvpn.exe", "launcher");
    writeFile(install_ / L"AppProfile\\driver\\tapinstall.exe", "tap");
    writeFile(install_ / L"AppProfile\\cert\\ca.crt", "ca");
  }
  // Expects success, putting the error text in the failure message, and returns the result so that
  // callers can ASSERT on it and stop.
  bool refresh() {
    std::wstring error;
    const bool ok = velmora::refreshWorkingDirectory(install_.path(), work_.path(), &error);
    EXPECT_TRUE(ok) << utf8(error);
    return ok;
  }

  TempDir install_;
  TempDir work_;
};

TEST_F(StartLayoutTest, FirstStartMakesTheLayoutWithEmptyCredentials) {
  // Removing work_ means refresh() finds no working directory at all, which is the first-start
  // case.
  removeTree(work_.path());
  ASSERT_TRUE(refresh());
  EXPECT_EQ(readFile(work_ / L"velmora.exe"), "client v1");
  EXPECT_EQ(readFile(work_ / L"AppProfile\\openvpn.exe"), "launcher");
  EXPECT_EQ(readFile(work_ / L"AppProfile\\driver\\tapinstall.exe"), "tap");
  EXPECT_EQ(readFile(work_ / L"AppProfile\\cert\\ca.crt"), "ca");
  ASSERT_TRUE(exists(work_ / L"AppProfile\\account.dat"));
  // The credentials file is created even though the installation ships none, and it is empty.
  EXPECT_EQ(readFile(work_ / L"AppProfile\\account.dat"), "");
}

TEST_F(StartLayoutTest, UpdatesProgramsAndKeepsTheUsersFiles) {
  ASSERT_TRUE(refresh());
  writeFile(work_ / L"AppProfile\\account.dat", "bob\r\nhunter2\r\n");
  writeFile(work_ / L"config.ini", "[Configurations]\r\nServer Location=3\r\n");
  // An update of the installation; a stray credentials file there must not reach the user.
  writeFile(install_ / L"velmora.exe", "client v2, longer");
  writeFile(install_ / L"AppProfile\\account.dat", "someone\r\nelse\r\n");
  writeFile(install_ / L"config.ini", "[Configurations]\r\n");
  ASSERT_TRUE(refresh());
  EXPECT_EQ(readFile(work_ / L"velmora.exe"), "client v2, longer");
  // The user's credentials and config.ini survive, although the installation now carries its own
  // copies of both.
  EXPECT_EQ(readFile(work_ / L"AppProfile\\account.dat"), "bob\r\nhunter2\r\n");
  EXPECT_EQ(readFile(work_ / L"config.ini"), "[Configurations]\r\nServer Location=3\r\n");
}

TEST_F(StartLayoutTest, AnIncompleteInstallationIsReported) {
  // With the client program gone the call fails, and the error names the missing file.
  DeleteFileW((install_ / L"velmora.exe").c_str());
  std::wstring error;
  EXPECT_FALSE(velmora::refreshWorkingDirectory(install_.path(), work_.path(), &error));
  EXPECT_NE(error.find(L"velmora.exe is missing"), std::wstring::npos) << utf8(error);
}

}  // namespace
