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

 private:
  void tick();

  UiLoop& ui_;
  Dialogs& dialogs_;
  int interval_;
  bool enabled_ = true;
  std::unique_ptr<LoopTimer> timer_;
};

}  // namespace velmora
