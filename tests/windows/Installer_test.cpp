// velmora-setup-1.0.20.exe under Wine: a silent install into Program Files with its Start-menu
// shortcut and uninstall entry, the client started the way the shortcut starts it (each user's
// own working directory), and a silent uninstall that leaves nothing behind.

#include <gtest/gtest.h>

#include <string>

#include "ClientFixture.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

using namespace velmora::wintest;
using namespace std::chrono_literals;

namespace {

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora";

std::wstring folder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::wstring registryText(const wchar_t* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return {};
  wchar_t buffer[1024] = {};
  DWORD bytes = sizeof buffer - sizeof(wchar_t);
  DWORD type = 0;
  const bool ok = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) == ERROR_SUCCESS &&
                  type == REG_SZ;
  RegCloseKey(key);
  return ok ? buffer : L"";
}

bool uninstallKeyExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

struct Shortcut {
  std::wstring target;
  std::wstring startIn;
};

Shortcut readShortcut(const std::wstring& path) {
  Shortcut shortcut;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return shortcut;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
      wchar_t text[MAX_PATH] = {};
      if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, 0))) shortcut.target = text;
      wchar_t dir[MAX_PATH] = {};
      if (SUCCEEDED(link->GetWorkingDirectory(dir, MAX_PATH))) shortcut.startIn = dir;
    }
    file->Release();
  }
  link->Release();
  return shortcut;
}

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    installDir_ = folder(CSIDL_PROGRAM_FILES) + L"\\Velmora";
    userDir_ = folder(CSIDL_LOCAL_APPDATA) + L"\\Velmora";
    shortcutPath_ = folder(CSIDL_COMMON_PROGRAMS) + L"\\Velmora.lnk";
    removeTree(userDir_);
  }
  void TearDown() override {
    endProcesses(L"velmora.exe");
    CoUninitialize();
  }

  // Starts what the shortcut names, in its start-in folder, and waits for the client's window.
  HWND startFromShortcut(const Shortcut& shortcut) {
    Child start(shortcut.target, L"", shortcut.startIn, {}, true);
    EXPECT_TRUE(start.waitForExit(30s));
    EXPECT_EQ(start.exitCode(), 0u) << start.output();
    HWND window = nullptr;
    waitUntil(
        [&] {
          window = findTopWindow(0, L"TForm1", L"Velmora -  Version 1.0.20");
          return window != nullptr;
        },
        30s);
    return window;
  }
  static bool closeWindow(HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return waitUntil([] { return !processRuns(L"velmora.exe"); }, 15s);
  }

  std::wstring installDir_;
  std::wstring userDir_;
  std::wstring shortcutPath_;
};

TEST_F(InstallerTest, InstallsSilentlyStartsFromTheShortcutAndUninstallsWithoutTrace) {
  const std::wstring setup = buildPath(VELMORA_SETUP);
  ASSERT_TRUE(exists(setup)) << utf8(setup);
  Child install(setup, L"/S", L"");
  ASSERT_TRUE(install.waitForExit(120s));
  ASSERT_EQ(install.exitCode(), 0u);

  for (const wchar_t* file : {L"velmora.exe", L"velmora-start.exe", L"uninstall.exe", L"AppProfile\\openvpn.exe",
                              L"AppProfile\\driver\\tapinstall.exe", L"AppProfile\\cert"}) {
    SCOPED_TRACE(utf8(file));
    EXPECT_TRUE(exists(installDir_ + L"\\" + file));
  }
  EXPECT_EQ(registryText(L"DisplayName"), L"Velmora");
  EXPECT_EQ(registryText(L"DisplayVersion"), L"1.0.20");
  EXPECT_EQ(registryText(L"UninstallString"), L"\"" + installDir_ + L"\\uninstall.exe\"");

  ASSERT_TRUE(exists(shortcutPath_));
  const Shortcut shortcut = readShortcut(shortcutPath_);
  EXPECT_EQ(lstrcmpiW(shortcut.target.c_str(), (installDir_ + L"\\velmora-start.exe").c_str()), 0) << utf8(shortcut.target);

  // First start of a user: the working directory is made, with the layout the client expects,
  // and the client comes up without an error box.
  HWND window = startFromShortcut(shortcut);
  ASSERT_NE(window, nullptr);
  for (const wchar_t* file : {L"velmora.exe", L"AppProfile\\openvpn.exe", L"AppProfile\\driver\\tapinstall.exe",
                              L"AppProfile\\cert", L"AppProfile\\account.dat"}) {
    SCOPED_TRACE(utf8(file));
    EXPECT_TRUE(exists(userDir_ + L"\\" + file));
  }
  EXPECT_EQ(findTopWindow(0, L"#32770", L""), nullptr) << utf8(boxText(findTopWindow(0, L"#32770", L"")));
  ASSERT_TRUE(closeWindow(window));

  // The client reads the user's credentials beside its program and config.ini from its current
  // directory: both are the user's directory.
  writeFile(userDir_ + L"\\AppProfile\\account.dat", "bob\r\nhunter2\r\n");
  writeFile(userDir_ + L"\\config.ini", "[Configurations]\r\nServer Location=1\r\n");
  window = startFromShortcut(shortcut);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(findChild(window, L"", L"bob"), nullptr);
  EXPECT_NE(findChild(window, L"", L"Netherlands - Amsterdam"), nullptr);

  // Uninstalling while the client runs is refused ("_?=" runs the uninstaller in place, so that
  // its answer is its exit code).
  Child refused(installDir_ + L"\\uninstall.exe", L"/S _?=" + installDir_, L"");
  ASSERT_TRUE(refused.waitForExit(60s));
  EXPECT_NE(refused.exitCode(), 0u);
  EXPECT_TRUE(exists(installDir_ + L"\\velmora.exe"));
  EXPECT_TRUE(exists(userDir_ + L"\\AppProfile\\account.dat"));
  ASSERT_TRUE(closeWindow(window));

  // The uninstaller copies itself away and returns at once: wait for its work to show.
  Child uninstall(installDir_ + L"\\uninstall.exe", L"/S", L"");
  ASSERT_TRUE(uninstall.waitForExit(60s));
  EXPECT_TRUE(waitUntil([&] { return !exists(installDir_) && !uninstallKeyExists(); }, 60s));
  EXPECT_FALSE(exists(installDir_));
  EXPECT_FALSE(exists(shortcutPath_));
  EXPECT_FALSE(uninstallKeyExists());
  EXPECT_FALSE(exists(userDir_)) << "the user's folder holds the password";
}

}  // namespace
