/*
 * Runs a Windows message loop around a window created with HWND_MESSAGE that carries queued tasks,
 * timer ticks and quit requests to the thread that owns it. wake posts at most one task message
 * until dispatchTasks clears the flag. quit goes through the window, so the quit message lands on
 * the loop's own thread.
 */
#include "platform/win32/Win32OwnedWindow.h"
#include "platform/win32/Win32UiLoop.h"

namespace velmora {

namespace {

constexpr UINT kTasksMessage = WM_APP + 1;
constexpr UINT kQuitMessage = WM_APP + 2;

}  // namespace

Win32UiLoop::Win32UiLoop() : window_(createOwnedWindow(L"VelmoraUiLoop", &Win32UiLoop::windowProc, 0, 0, HWND_MESSAGE, this)) {}

Win32UiLoop::~Win32UiLoop() {
  shutdown();
  for (const auto& [id, entry] : timers_) KillTimer(window_, id);
  timers_.clear();
  destroyOwnedWindow(window_);
}

void Win32UiLoop::wake() {
  // Posted under the queue's lock: once it is released the loop may go away.
  if (!announced_) announced_ = PostMessageW(window_, kTasksMessage, 0, 0) != FALSE;
}

void Win32UiLoop::pause(std::chrono::milliseconds duration) {
  Sleep(static_cast<DWORD>(duration.count() > 0 ? duration.count() : 0));
}

bool Win32UiLoop::armTimer(TimerId id, std::chrono::milliseconds interval) {
  // SetTimer on a running timer restarts it with the new interval.
  return SetTimer(window_, id, static_cast<UINT>(interval.count()), nullptr) != 0;
}

void Win32UiLoop::disarmTimer(TimerId id) { KillTimer(window_, id); }

void Win32UiLoop::dispatchTasks() {
  {
    std::lock_guard lock(mutex_);
    // Cleared before the tasks run, so a task queued while they run posts a fresh message.
    announced_ = false;
  }
  runQueuedTasks();
  std::lock_guard lock(mutex_);
  // Tasks still queued get one more message and pass later, letting other messages in between.
  if (!tasks_.empty() && !closed_) wake();
}

LRESULT CALLBACK Win32UiLoop::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* loop = static_cast<Win32UiLoop*>(ownerOfWindow(hwnd, msg, lParam));
  if (loop != nullptr) {
    switch (msg) {
      case kTasksMessage:
        loop->dispatchTasks();
        return 0;
      case WM_TIMER:
        loop->runTimerTick(static_cast<TimerId>(wParam));
        return 0;
      case kQuitMessage:
        // PostQuitMessage targets the calling thread's queue, which is why quit posts through the
        // window instead of calling it directly.
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int Win32UiLoop::runOnce(std::chrono::milliseconds maxWait) {
  int dispatched = 0;
  MSG msg;
  auto drain = [&] {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        std::lock_guard lock(mutex_);
        quit_ = true;
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      ++dispatched;
    }
  };
  drain();
  if (dispatched > 0) return dispatched;
  const DWORD wait = static_cast<DWORD>(maxWait.count() > 0 ? maxWait.count() : 0);
  // MWMO_INPUTAVAILABLE makes the wait return even for input already in the queue but not yet
  // removed.
  MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  drain();
  return dispatched;
}

int Win32UiLoop::run() {
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return -1;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32UiLoop::quit() {
  std::lock_guard lock(mutex_);
  if (!closed_) PostMessageW(window_, kQuitMessage, 0, 0);
}

}  // namespace velmora
