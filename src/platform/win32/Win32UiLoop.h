#pragma once
// The UI loop service on a Win32 message loop. Construct it on the UI thread; it belongs to that
// thread. Hand-overs are queued and announced to a message-only window of the loop, timers are
// SetTimer timers of that window. Because both arrive as messages of the UI thread, every nested
// loop of that thread (a modal MessageBoxW, a menu, a window being moved) dispatches them too.
//
// Besides the UiLoop contract and QueuedUiLoop's:
// - A timer's ticks are WM_TIMER messages: at most one waits at a time, like on Windows itself.
// - The destructor runs shutdown().
// - run() is the application's message loop: it dispatches every message of the thread (the
//   view's windows included) until quit() or PostQuitMessage.
// - runOnce dispatches every waiting message of the thread; a WM_QUIT met there is kept in
//   quitRequested().

#include <windows.h>

#include <chrono>

#include "platform/QueuedUiLoop.h"

namespace velmora {

class Win32UiLoop final : public QueuedUiLoop {
 public:
  // Throws std::system_error when the loop's window cannot be made.
  Win32UiLoop();
  ~Win32UiLoop() override;

  void pause(std::chrono::milliseconds duration) override;

  // UI thread only. Dispatches what is waiting, sleeping at most maxWait for the first message;
  // returns the number of messages dispatched.
  int runOnce(std::chrono::milliseconds maxWait) override;
  // Runs until quit() (any thread) or WM_QUIT; returns the exit code of WM_QUIT (0 after quit()).
  int run();
  void quit();
  bool quitRequested() const {
    std::lock_guard lock(mutex_);
    return quit_;
  }
  // The loop's message-only window.
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void wake() override;
  bool armTimer(TimerId id, std::chrono::milliseconds interval) override;
  void disarmTimer(TimerId id) override;
  void dispatchTasks();

  HWND window_ = nullptr;
  bool announced_ = false;  // a wake-up message is on its way; guarded by mutex_
  bool quit_ = false;       // guarded by mutex_
};

}  // namespace velmora
