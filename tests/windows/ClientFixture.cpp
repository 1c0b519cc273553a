/*
 * Prepares a private client directory for each test and drives velmora.exe there. SetUp copies the
 * client, creates the AppProfile folders, places openvpn.exe and writes account.dat. A test then
 * writes config.ini, calls startClient to find the main window, and works with control, waitForBox
 * and closeClient. TearDown closes the client if it runs, then ends any leftover processes by
 * name.
 */
#include "ClientFixture.h"

namespace velmora::wintest {

using namespace std::chrono_literals;

// Prefixes drive Z: and turns slashes into backslashes, so "/a/b" becomes "Z:\a\b".
std::wstring buildPath(const char* unixPath) {
  std::wstring path = L"Z:" + wide(unixPath);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

void ClientFixture::SetUp() {
  const std::wstring client = buildPath(VELMORA_WIN_APP_DIR "/velmora.exe");
  ASSERT_TRUE(exists(client)) << utf8(client);
  copyFile(client, dir_ / L"velmora.exe");
  makeDirectories(dir_ / L"AppProfile\\cert");
  makeDirectories(dir_ / L"AppProfile\\driver");
  copyFile(buildPath(VELMORA_STAND_IN), dir_ / L"AppProfile\\openvpn.exe");
  writeFile(dir_ / L"AppProfile\\account.dat", "alice\r\nsecret\r\n");
}

void ClientFixture::TearDown() {
  // A running client is first closed through its window, then anything left is ended by name.
  if (client_ && client_->running()) closeClient();
  client_.reset();
  // Nothing of a test may stay behind: it would hold the run's output open.
  endProcesses(L"velmora.exe");
  endProcesses(L"openvpn.exe");
}

void ClientFixture::writeConfig(int serverLocation) {
  writeFile(dir_ / L"config.ini", "[Configurations]\r\nUsername=alice\r\nServer Location=" +
                                      std::to_string(serverLocation) + "\r\nProtocol1=1\r\n");
}

bool ClientFixture::startClient(const std::map<std::wstring, std::wstring>& environment) {
  const auto start = std::chrono::steady_clock::now();
  // startUp_ is measured from before the launch until the window is found, or until the 30 s limit
  // passes.
  client_ = std::make_unique<Child>(dir_ / L"velmora.exe", L"", dir_.path(), environment, true);
  if (!client_->started()) return false;
  const DWORD pid = client_->pid();
  const bool shown = waitUntil(
      [&] {
        // window_ stays null if no window ever matched.
        window_ = findTopWindow(pid, L"TForm1", L"Velmora -  Version 1.0.20");
        return window_ != nullptr;
      },
      30s);
  startUp_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return shown;
}

HWND ClientFixture::waitForBox(const std::wstring& caption, std::chrono::milliseconds timeout) const {
  HWND box = nullptr;
  waitUntil(
      [&] {
        // "#32770" is the Windows dialog class; null is returned when the timeout passes first.
        box = findTopWindow(client_->pid(), L"#32770", caption);
        return box != nullptr;
      },
      timeout);
  return box;
}

bool ClientFixture::closeClient() {
  // Without a known window no close is posted, and the wait simply runs up to 15 s.
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
  return client_->waitForExit(15s);
}

}  // namespace velmora::wintest
