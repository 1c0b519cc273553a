// velmora.exe driven like a user under Wine, with the stand-in as AppProfile\openvpn.exe:
// Connect, the "Velmora" box answered, "Connected", Disconnect ending OpenVPN; and the usage
// policy monitor against a window titled with a peer-to-peer word.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ClientFixture.h"

using namespace velmora::wintest;
using namespace std::chrono_literals;

namespace {

// A location index handed to writeConfig. With 0 the client comes up showing "France - Paris", and
// after connecting the test looks for "Server Location=0" in config.ini.
constexpr int kFrance = 0;
// With index 2 the client shows "Germany - Nuremberg", the location for which the policy test
// expects the client to exit.
constexpr int kGermany = 2;

class ScenarioTest : public ClientFixture {
 protected:
  // True when control() returns a window for this text. Inside waitUntil it polls until the status
  // label changes.
  bool statusIs(const wchar_t* text) const { return control(text) != nullptr; }
};

TEST_F(ScenarioTest, ConnectShowsTheBoxAndConnectedAndDisconnectEndsOpenVpn) {
  writeConfig(kFrance);
  // The extra variable is added to the client's environment. If the start fails, the client's
  // captured stdout and stderr are printed.
  ASSERT_TRUE(startClient({{L"VELMORA_STANDIN_COMPLETE", L"1"}})) << client_->output();
  ASSERT_NE(control(L"France - Paris"), nullptr) << "the location restored from config.ini";

  click(control(L"Connect"));
  HWND box = waitForBox(L"Velmora", 20s);
  ASSERT_NE(box, nullptr) << client_->output();
  EXPECT_NE(boxText(box).find(L"Your connection is now Secured"), std::wstring::npos) << utf8(boxText(box));
  EXPECT_TRUE(processRuns(L"openvpn.exe"));
  pressOk(box);
  EXPECT_TRUE(waitUntil([&] { return statusIs(L"Connected"); }, 10s));
  ASSERT_NE(control(L"Disconnect"), nullptr);
  // Gives the window half a second to repaint, because saveWindowImage copies whatever the screen
  // shows at that moment.
  Sleep(500);
  saveWindowImage(window_, buildPath(VELMORA_WIN_SHOT_DIR "/velmora-window-connected.png"));
  // The session was saved by the click.
  EXPECT_NE(readFile(dir_ / L"config.ini").find("Server Location=0"), std::string::npos);

  click(control(L"Disconnect"));
  // Polls the process list every 50 ms, for up to 15 s, until no openvpn.exe remains.
  EXPECT_TRUE(waitUntil([] { return !processRuns(L"openvpn.exe"); }, 15s)) << "OpenVPN still runs";
  EXPECT_TRUE(waitUntil([&] { return statusIs(L"Not Connected") && control(L"Connect") != nullptr; }, 10s));
  // Disconnecting ends OpenVPN but leaves the client itself running.
  EXPECT_TRUE(client_->running());
}

// A top-level window of the test's own, titled like a peer-to-peer program's.
class PeerToPeerWindow {
 public:
  // thread_ is declared last, so created_ and threadId_ are initialised before run() starts on the
  // new thread. The wait ensures the window exists and threadId_ is set before the test goes on or
  // the destructor posts to that thread.
  explicit PeerToPeerWindow(const wchar_t* title) : thread_([this, title] { run(title); }) {
    waitUntil([this] { return created_.load(); }, 10s);
  }
  ~PeerToPeerWindow() {
    // WM_QUIT makes GetMessageW return 0, which ends the loop in run() so that join() can return.
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  PeerToPeerWindow(const PeerToPeerWindow&) = delete;
  PeerToPeerWindow& operator=(const PeerToPeerWindow&) = delete;

 private:
  void run(const wchar_t* title) {
    threadId_ = GetCurrentThreadId();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PeerClientWindow";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, L"PeerClientWindow", title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                wc.hInstance, nullptr);
    // The window is shown without activation, so it doesn't take the foreground.
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    created_ = true;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // The window is destroyed on the thread that created it, as Win32 requires.
    DestroyWindow(hwnd);
  }

  std::atomic<bool> created_{false};
  DWORD threadId_ = 0;
  std::thread thread_;
};

TEST_F(ScenarioTest, PolicyMonitorClosesTheClientForAPolicedLocation) {
  writeConfig(kGermany);
  ASSERT_TRUE(startClient()) << client_->output();
  ASSERT_NE(control(L"Germany - Nuremberg"), nullptr);
  EXPECT_TRUE(client_->running());
  // The window is created only after the client is up, so the monitor has to notice a window that
  // appears while it runs.
  PeerToPeerWindow peer(L"Some Torrent Client 3.1");
  ASSERT_TRUE(client_->waitForExit(15s)) << "the client stayed open beside a peer-to-peer window";
  // #32770 is the dialog class, and a pid of 0 searches every process, so a null result means the
  // client exited without a Velmora message box.
  EXPECT_EQ(findTopWindow(0, L"#32770", L"Velmora"), nullptr) << "it closes without a message";
}

TEST_F(ScenarioTest, PolicyMonitorLeavesFranceAlone) {
  writeConfig(kFrance);
  ASSERT_TRUE(startClient()) << client_->output();
  PeerToPeerWindow peer(L"Some Torrent Client 3.1");
  // Many ticks of the 10 ms monitor.
  EXPECT_FALSE(client_->waitForExit(3s));
  // The main window handle is still valid after three seconds next to the peer-to-peer window.
  EXPECT_TRUE(IsWindow(window_));
}

}  // namespace
