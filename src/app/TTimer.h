#pragma once
// A timer of the window: interval, enabled state and tick handler, ticking on the UI loop.
// An error raised by the handler is shown in the application's error box; the timer keeps running.
// UI thread only.

#include <functional>
#include <memory>

#include "platform/Dialogs.h"
#include "platform/UiLoop.h"

namespace velmora {

class TTimer {  // NOLINT(readability-identifier-naming)
 public:
  TTimer(UiLoop& ui, Dialogs& dialogs, int interval);
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return enabled_; }    // NOLINT(readability-identifier-naming)
  void setEnabled(bool enabled);
  int Interval() const { return interval_; }   // NOLINT(readability-identifier-naming)
  void setInterval(int interval);

  std::function<void()> OnTimer;  // NOLINT(readability-identifier-naming)

  // For a handler whose next ticks cannot find anything new until something it watches changes:
  // the timer stays enabled but delivers no tick until wake(), after which it ticks again every
  // interval, the first one interval later. wake() on a timer that is not resting does nothing.
  void rest();
  void wake();
  bool resting() const { return resting_; }

 private:
  void tick();

  UiLoop& ui_;
  Dialogs& dialogs_;
  int interval_;
  bool enabled_ = true;
  bool resting_ = false;
  std::unique_ptr<LoopTimer> timer_;
};

}  // namespace velmora
