#pragma once
// The user-interface thread's message loop as a service: timers, cross-thread hand-over and the
// blocking pause. One implementation runs on Qt's loop (src/gui), one is our own (EventLoop).
//
// Contract for every implementation:
// - invokeAndWait(fn) runs fn on the UI thread and returns after it ran; inline when already on
//   the UI thread. When the loop is torn down first, fn is destroyed unrun and it returns false.
// - Pending hand-overs and timer ticks are dispatched by nested loops too (a modal message box).
// - pause() blocks the UI thread and dispatches nothing.
// - Methods meant for the UI thread alone begin with assertUiThread(): a call from any other
//   thread aborts the program with the caller's name, in every build.

#include <chrono>
#include <functional>
#include <memory>
#include <source_location>

namespace velmora {

class LoopTimer {
 public:
  virtual ~LoopTimer() = default;
  // (Re)starts ticking every intervalMs milliseconds; the first tick comes one interval later.
  virtual void start(int intervalMs) = 0;
  virtual void stop() = 0;
  virtual bool active() const = 0;
};

// Watches one descriptor for input, for a UI-thread handler that would otherwise have to ask at
// every tick whether something has arrived.
class LoopWatch {
 public:
  virtual ~LoopWatch() = default;
  // Calls the handler once, on the UI thread, when the descriptor next has input (at once when it
  // has some now); arming an armed watch changes nothing. UI thread only.
  virtual void arm() = 0;
  // Takes back an arm whose handler has not run yet. UI thread only.
  virtual void disarm() = 0;
};

class UiLoop {
 public:
  virtual ~UiLoop() = default;
  virtual bool isUiThread() const = 0;
  // Aborts, naming the function that called it, unless the caller is on the UI thread.
  void assertUiThread(std::source_location where = std::source_location::current()) const;
  virtual bool invokeAndWait(std::function<void()> fn) = 0;
  // Queues fn for the UI thread and returns at once; safe from any thread.
  virtual void post(std::function<void()> fn) = 0;
  // A timer of this loop, created stopped. Its ticks run onTick on the UI thread.
  virtual std::unique_ptr<LoopTimer> createTimer(std::function<void()> onTick) = 0;
  virtual void pause(std::chrono::milliseconds duration) = 0;
  // A watch of a descriptor of this system (a file descriptor where there are such), created
  // unarmed; null when this loop cannot watch one. The descriptor must stay open while the watch
  // is armed.
  virtual std::unique_ptr<LoopWatch> watchInput(int descriptor, std::function<void()> onInput);
};

}  // namespace velmora
