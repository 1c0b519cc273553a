// velmora.exe under Wine: its window (caption, client size, border, place, controls, version
// resource), a screenshot of it, the single-instance guard and the close.

#include <gtest/gtest.h>

#include <cstdio>

#include "ClientFixture.h"

#include <shellapi.h>

using namespace velmora::wintest;
using namespace std::chrono_literals;

namespace {

using WindowTest = ClientFixture;

TEST_F(WindowTest, ShowsTheWindowWithCaptionClientSizeAndFixedBorder) {
  ASSERT_TRUE(startClient()) << client_->output();
  std::printf("start-up to the window: %lld ms\n", static_cast<long long>(startUp_.count()));
  // Records startUp_ as a gtest property as well, so the value appears in the XML report.
  RecordProperty("startup_ms", static_cast<int>(startUp_.count()));

  RECT client{};
  ASSERT_TRUE(GetClientRect(window_, &client));
  // 278 by 387 is the client size at the default 96 DPI, and the 150% test expects these values
  // scaled.
  EXPECT_EQ(client.right - client.left, 278);
  EXPECT_EQ(client.bottom - client.top, 387);

  const LONG style = GetWindowLongW(window_, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME) << "the border must be fixed";

  // Centred on the desktop's work area.
  RECT window{}, work{};
  GetWindowRect(window_, &window);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The centres are compared with 2 pixels of slack to allow for integer halving.
  EXPECT_NEAR((window.left + window.right) / 2, (work.left + work.right) / 2, 2);
  EXPECT_NEAR((window.top + window.bottom) / 2, (work.top + work.bottom) / 2, 2);

  // The controls at their defaults, and the credentials restored.
  for (const wchar_t* text : {L"Connect", L"Check for Updates", L"Hide", L"Idle", L"Status:", L"UDP", L"H+TCP3",
                              L"Kill Switch", L"alice", L"1194", L"127.0.0.9", L"58643"}) {
    SCOPED_TRACE(utf8(text));
    // SCOPED_TRACE names the text in the failure of whichever lookup misses.
    EXPECT_NE(control(text), nullptr);
  }

  // A moment for the first paint, then the picture.
  Sleep(800);
  const std::wstring shot = buildPath(VELMORA_WIN_SHOT_DIR "/velmora-window.png");
  EXPECT_TRUE(saveWindowImage(window_, shot));
  std::printf("screenshot: %s\n", utf8(shot).c_str());

  ASSERT_TRUE(closeClient());
  // An exit code of 0 differs from the 1 that Child::terminate gives a killed process.
  EXPECT_EQ(client_->exitCode(), 0u);
}

TEST_F(WindowTest, HideSendsTheWindowAwayAndATrayClickBringsItBack) {
  ASSERT_TRUE(startClient()) << client_->output();
  click(control(L"Hide"));
  // Either hidden or minimised counts as sent away.
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(window_) == FALSE || IsIconic(window_) != FALSE; }, 10s));
  EXPECT_TRUE(client_->running());
  // What the shell sends the icon's window for a left click.
  const HWND tray = findAnyTopWindow(client_->pid(), L"VelmoraTrayFacility");
  ASSERT_NE(tray, nullptr);
  // A button-down and then a button-up, posted in this order as a click would arrive. Posting
  // means the test doesn't wait for the client to handle them.
  PostMessageW(tray, 0x444, 1, WM_LBUTTONDOWN);
  PostMessageW(tray, 0x444, 1, WM_LBUTTONUP);
  EXPECT_TRUE(waitUntil([&] { return IsWindowVisible(window_) != FALSE && IsIconic(window_) == FALSE; }, 10s));
  EXPECT_NE(control(L"Idle"), nullptr);
}

// The desktop's scale as the display settings set it (HKCU\Control Panel\Desktop, LogPixels),
// put back at the end.
class DesktopDpi {
 public:
  explicit DesktopDpi(DWORD dpi) {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    DWORD size = sizeof old_;
    // had_ records whether LogPixels existed, so the destructor either restores the old value or
    // deletes the value it added.
    had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_), &size) == ERROR_SUCCESS;
    RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  }
  ~DesktopDpi() {
    if (had_)
      RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_), sizeof old_);
    else
      RegDeleteValueW(key_, L"LogPixels");
    RegCloseKey(key_);
  }
  DesktopDpi(const DesktopDpi&) = delete;
  DesktopDpi& operator=(const DesktopDpi&) = delete;

 private:
  HKEY key_ = nullptr;
  DWORD old_ = 96;
  bool had_ = false;
};

TEST_F(WindowTest, ScalesWithTheDesktopAt150Percent) {
  // This program reads the other window's real pixels, not ones scaled for an unaware program.
  SetProcessDPIAware();
  DesktopDpi dpi(144);
  ASSERT_TRUE(startClient()) << client_->output();
  RECT client{};
  ASSERT_TRUE(GetClientRect(window_, &client));
  // 144 / 96 = 1.5, so the client should be MulDiv(278, 144, 96) = 417 wide and MulDiv(387, 144,
  // 96) = 580.5 high, which MulDiv rounds to 581. GetClientRect gives left and top as 0, so right
  // and bottom are the size.
  EXPECT_EQ(client.right, MulDiv(278, 144, 96));
  EXPECT_EQ(client.bottom, MulDiv(387, 144, 96));
  Sleep(800);
  EXPECT_TRUE(saveWindowImage(window_, buildPath(VELMORA_WIN_SHOT_DIR "/velmora-window-150.png")));
}

TEST_F(WindowTest, CarriesTheVersionAndTheIcon) {
  const std::wstring exe = dir_ / L"velmora.exe";
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string data(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG takes the low word first, so MAKELONG(0, 1) puts 1 in the high word and 0 in the low
  // word.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 20));  // .20.0
  wchar_t* text = nullptr;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", reinterpret_cast<void**>(&text),
                             &length));
  EXPECT_STREQ(text, L"1.0.20");
  // With index -1 and no output arrays, ExtractIconExW returns the number of icons in the file.
  EXPECT_GE(ExtractIconExW(exe.c_str(), -1, nullptr, nullptr, 0), 1u);
}

TEST_F(WindowTest, SecondStartSaysAlreadyRunningAndLeavesTheFirstAlone) {
  ASSERT_TRUE(startClient()) << client_->output();
  const HWND first = window_;
  // The second instance runs from the same directory as the first, with the user's own rights that
  // are not elevated.
  Child second(dir_ / L"velmora.exe", L"", dir_.path(), {}, true);
  ASSERT_TRUE(second.started());
  HWND box = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        // #32770 is the dialog class that message boxes use, and the search is limited to the
        // second process.
        box = findTopWindow(second.pid(), L"#32770", L"Velmora");
        return box != nullptr;
      },
      20s));
  EXPECT_NE(boxText(box).find(L"Velmora is already running."), std::wstring::npos) << utf8(boxText(box));
  // An empty caption matches any visible TForm1 window of the second process.
  EXPECT_EQ(findTopWindow(second.pid(), L"TForm1", L""), nullptr) << "no second window";
  pressOk(box);
  ASSERT_TRUE(second.waitForExit(15s));
  // After the second instance exits, the first window handle is still valid and its process is
  // still running.
  EXPECT_TRUE(IsWindow(first));
  EXPECT_TRUE(client_->running());
}

TEST_F(WindowTest, MissingCredentialsFileIsReportedBeforeTheWindow) {
  DeleteFileW((dir_ / L"AppProfile\\account.dat").c_str());
  // Started directly as a Child with the user's rights, so the error box can be awaited before any
  // main window exists.
  client_ = std::make_unique<Child>(dir_ / L"velmora.exe", L"", dir_.path(), std::map<std::wstring, std::wstring>{},
                                    true);
  HWND box = waitForBox(L"Velmora", 20s);
  ASSERT_NE(box, nullptr) << client_->output();
  EXPECT_NE(boxText(box).find(L"File not found."), std::wstring::npos) << utf8(boxText(box));
  pressOk(box);
  ASSERT_TRUE(waitUntil(
      [&] {
        // The caption, with its two spaces, must match exactly, because findTopWindow compares
        // text exactly.
        window_ = findTopWindow(client_->pid(), L"TForm1", L"Velmora -  Version 1.0.20");
        return window_ != nullptr;
      },
      20s));
  // The main window still appears after the error is acknowledged, and it has a Username field.
  EXPECT_NE(control(L"Username"), nullptr);
}

}  // namespace
