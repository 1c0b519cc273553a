// The Windows AppProfile programs against a stand-in OpenVPN for Windows: how openvpn.exe finds
// the installed OpenVPN, that it passes the command line, handles and exit code through, that
// it never leaves OpenVPN behind, and what tapinstall.exe asks of OpenVPN's adapter tool.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "WinTestSupport.h"

using namespace velmora::wintest;
using namespace std::chrono_literals;

namespace {

std::wstring buildPath(const char* unixPath) {
  std::wstring path = L"Z:" + wide(unixPath);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

const std::wstring kLauncher = buildPath(VELMORA_WIN_APP_DIR "/AppProfile/openvpn.exe");
const std::wstring kTapInstall = buildPath(VELMORA_WIN_APP_DIR "/AppProfile/driver/tapinstall.exe");
const std::wstring kStandIn = buildPath(VELMORA_STAND_IN);

// HKLM\SOFTWARE\OpenVPN as this test sets it; the key is removed again at the end.
class OpenVpnKey {
 public:
  explicit OpenVpnKey(const std::map<std::wstring, std::wstring>& values) {
    remove();
    if (values.empty()) return;
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OpenVPN", 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                    &key, nullptr);
    for (const auto& [name, value] : values)
      RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  ~OpenVpnKey() { remove(); }
  OpenVpnKey(const OpenVpnKey&) = delete;
  OpenVpnKey& operator=(const OpenVpnKey&) = delete;

 private:
  static void remove() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OpenVPN", KEY_WOW64_64KEY, 0); }
};

class AppProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(exists(kLauncher)) << utf8(kLauncher);
    ASSERT_TRUE(exists(kStandIn)) << utf8(kStandIn);
    // An installed OpenVPN: <folder>\bin\openvpn.exe and its adapter tool beside it.
    makeDirectories(installed_ / L"OpenVPN\\bin");
    copyFile(kStandIn, installed_ / L"OpenVPN\\bin\\openvpn.exe");
    copyFile(kStandIn, installed_ / L"OpenVPN\\bin\\tapctl.exe");
  }
  // A stand-in left running would keep the test's output open and hang the run.
  void TearDown() override {
    endProcesses(L"openvpn.exe");
    endProcesses(L"tapctl.exe");
  }
  // Program Files as the launcher sees it: nothing there unless a case says so.
  std::map<std::wstring, std::wstring> programFiles(const std::wstring& folder) const {
    return {{L"ProgramW6432", folder}, {L"ProgramFiles", folder}};
  }

  TempDir installed_;
  TempDir empty_;
};

TEST_F(AppProfileTest, FindsOpenVpnAndPassesCommandLineOutputAndExitCode) {
  struct Case {
    const char* name;
    std::map<std::wstring, std::wstring> key;
    bool inDefaultFolder;
  };
  const std::wstring exe = installed_ / L"OpenVPN\\bin\\openvpn.exe";
  const Case cases[] = {
      {"registry exe_path", {{L"exe_path", exe}}, false},
      {"registry path (installation folder)", {{L"path", installed_ / L"OpenVPN\\"}}, false},
      {"exe_path naming a missing file falls back to path", {{L"exe_path", L"C:\\nowhere\\openvpn.exe"}, {L"path", installed_ / L"OpenVPN"}}, false},
      {"default folder, no registry key", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenVpnKey key(c.key);
    TempDir work;
    Child launcher(kLauncher, L"--config \"my profile.ovpn\" --exit 7", work.path(),
                   programFiles(c.inDefaultFolder ? installed_.path() : empty_.path()));
    ASSERT_TRUE(launcher.started());
    ASSERT_TRUE(launcher.waitForExit(60s));
    EXPECT_EQ(launcher.exitCode(), 7u);
    const std::string out = launcher.output();
    EXPECT_NE(out.find("STAND-IN ARGS --config \"my profile.ovpn\" --exit 7"), std::string::npos) << out;
    EXPECT_NE(out.find("STAND-IN CWD " + utf8(work.path())), std::string::npos) << out;
    EXPECT_NE(out.find("STAND-IN STDERR"), std::string::npos) << out;
  }
}

TEST_F(AppProfileTest, NoOpenVpnInstalledGivesAClearLineAndFailure) {
  OpenVpnKey key({});
  Child launcher(kLauncher, L"--config x.ovpn", empty_.path(), programFiles(empty_.path()));
  ASSERT_TRUE(launcher.waitForExit(60s));
  EXPECT_EQ(launcher.exitCode(), 2u);
  const std::string out = launcher.output();
  EXPECT_NE(out.find("OpenVPN for Windows is not installed. Install OpenVPN 2.6"), std::string::npos) << out;
  EXPECT_EQ(out.find("STAND-IN"), std::string::npos) << out;
}

TEST_F(AppProfileTest, EndingTheLauncherEndsOpenVpn) {
  const std::wstring record = installed_ / L"record.txt";
  OpenVpnKey key({{L"exe_path", installed_ / L"OpenVPN\\bin\\openvpn.exe"}});
  Child launcher(kLauncher, L"--sleep 0", empty_.path(),
                 {{L"VELMORA_STANDIN_RECORD", record}, {L"ProgramW6432", empty_.path()}});
  ASSERT_TRUE(waitUntil([&] { return readFile(record).find("--sleep 0") != std::string::npos; }, 20s));
  ASSERT_TRUE(launcher.running());
  // The client ends programs by name; here only the launcher is ended, as a crash would.
  launcher.terminate();
  ASSERT_TRUE(launcher.waitForExit(10s));
  EXPECT_TRUE(waitUntil([] { return !processRuns(L"openvpn.exe"); }, 10s)) << "OpenVPN outlived its launcher";
}

TEST_F(AppProfileTest, TapInstallAsksOpenVpnsAdapterToolForTheTapAdapter) {
  OpenVpnKey key({{L"exe_path", installed_ / L"OpenVPN\\bin\\openvpn.exe"}});
  // The client's own call (through the shell, from its working directory).
  Child tap(kTapInstall, L"install \"AppProfile\\driver\\tapinstall.exe\" tap0901", empty_.path(),
            programFiles(empty_.path()));
  ASSERT_TRUE(tap.waitForExit(60s));
  EXPECT_EQ(tap.exitCode(), 0u);
  const std::string out = tap.output();
  EXPECT_NE(out.find("STAND-IN ARGS create --hwid root\\tap0901"), std::string::npos) << out;
}

TEST_F(AppProfileTest, TapInstallWithoutOpenVpnFails) {
  OpenVpnKey key({});
  Child tap(kTapInstall, L"install \"AppProfile\\driver\\tapinstall.exe\" tap0901", empty_.path(),
            programFiles(empty_.path()));
  ASSERT_TRUE(tap.waitForExit(60s));
  EXPECT_EQ(tap.exitCode(), 2u);
  EXPECT_NE(tap.output().find("not installed"), std::string::npos) << tap.output();
}

}  // namespace
