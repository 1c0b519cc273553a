#pragma once
// The UI loop service on a Win32 message loop. Construct it on the UI thread; it belongs to that
// thread. Hand-overs are queued and announced to a message-only window of the loop, timers are
// SetTimer timers of that window. Because both arrive as messages of the UI thread, every nested
// loop of that thread (a modal MessageBoxW, a menu, a window being moved) dispatches them too.
//
// Besides the UiLoop contract:
// - A timer's ticks are WM_TIMER messages: at most one waits at a time, like on Windows itself.
// - shutdown() (also run by the destructor) destroys every pending hand-over unrun, so that each
//   waiting worker returns false, and makes every later invokeAndWait return false at once.
// - run() is the application's message loop: it dispatches every message of the thread (the
//   view's windows included) until quit() or PostQuitMessage.
// - runOnce/runFor/runUntil serve headless programs and tests, like EventLoop's.

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/UiLoop.h"

namespace velmora {

class HandOver;

class Win32UiLoop final : public UiLoop {
 public:
  // Throws std::system_error when the loop's window cannot be made.
  Win32UiLoop();
  ~Win32UiLoop() override;
  Win32UiLoop(const Win32UiLoop&) = delete;
  Win32UiLoop& operator=(const Win32UiLoop&) = delete;

  bool isUiThread() const override;
  bool invokeAndWait(std::function<void()> fn) override;
  void post(std::function<void()> fn) override;
  std::unique_ptr<LoopTimer> createTimer(std::function<void()> onTick) override;
  void pause(std::chrono::milliseconds duration) override;

  // UI thread only. Dispatches what is waiting, sleeping at most maxWait for the first message;
  // returns the number of messages dispatched. A WM_QUIT met here is kept in quitRequested().
  int runOnce(std::chrono::milliseconds maxWait);
  void runFor(std::chrono::milliseconds duration);
  bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  // Runs until quit() (any thread) or WM_QUIT; returns the exit code of WM_QUIT (0 after quit()).
  int run();
  void quit();
  // UI thread only.
  void shutdown();
  bool quitRequested() const {
    std::lock_guard lock(mutex_);
    return quit_;
  }
  // Hand-overs and posted functions queued and not yet dispatched; safe from any thread.
  std::size_t pendingTasks() const;
  // The loop's message-only window.
  HWND window() const { return window_; }

 private:
  class Timer;
  struct TimerEntry {
    std::function<void()> onTick;
    bool active = false;
  };
  friend class Timer;

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool enqueue(std::unique_ptr<HandOver> task);
  void dispatchTasks();
  void dispatchTimer(UINT_PTR id);
  void startTimer(UINT_PTR id, int intervalMs);
  void stopTimer(UINT_PTR id);
  bool timerActive(UINT_PTR id) const;
  void removeTimer(UINT_PTR id);

  std::thread::id owner_;
  HWND window_ = nullptr;
  mutable std::mutex mutex_;
  std::deque<std::unique_ptr<HandOver>> tasks_;
  bool closed_ = false;
  bool announced_ = false;  // a wake-up message is on its way
  bool quit_ = false;
  std::map<UINT_PTR, std::shared_ptr<TimerEntry>> timers_;  // UI thread only
  UINT_PTR nextTimerId_ = 1;
};

}  // namespace velmora
