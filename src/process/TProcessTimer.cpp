/*
 * Derives whole-second counts on demand from the steady clock: elapsed milliseconds since start_,
 * divided by kIntervalMs. Every member locks mutex_, so the worker can start, stop and reset the
 * timer while other threads read it.
 */
#include "process/TProcessTimer.h"

#include <algorithm>

namespace velmora {

void TProcessTimer::StartCounting() {
  std::lock_guard lock(mutex_);
  start_ = Clock::now();
  stoppedTicks_ = 0;
  outputBase_ = 0;
  counting_ = true;
}

void TProcessTimer::StopCounting() {
  std::lock_guard lock(mutex_);
  if (!counting_) return;
  // The count is frozen at the stop, so later reads return this value.
  stoppedTicks_ = ticksLocked(Clock::now());
  counting_ = false;
}

void TProcessTimer::ResetOutputCounter() {
  std::lock_guard lock(mutex_);
  // A stopped timer takes its frozen count as the base, so SecondsSinceOutput reads 0 until the
  // next start.
  outputBase_ = counting_ ? ticksLocked(Clock::now()) : stoppedTicks_;
}

std::int32_t TProcessTimer::SecondsSinceStart() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int32_t>(counting_ ? ticksLocked(Clock::now()) : stoppedTicks_);
}

std::int32_t TProcessTimer::SecondsSinceOutput() const {
  std::lock_guard lock(mutex_);
  std::int64_t ticks = counting_ ? ticksLocked(Clock::now()) : stoppedTicks_;
  // Clamped at zero, so the result is never negative.
  return static_cast<std::int32_t>(std::max<std::int64_t>(0, ticks - outputBase_));
}

bool TProcessTimer::counting() const {
  std::lock_guard lock(mutex_);
  return counting_;
}

TProcessTimer::Clock::time_point TProcessTimer::whenSecondsSinceStartReaches(std::int64_t count) const {
  std::lock_guard lock(mutex_);
  return counting_ ? tickTimeLocked(count) : Clock::time_point::max();
}

TProcessTimer::Clock::time_point TProcessTimer::whenSecondsSinceOutputReaches(std::int64_t count) const {
  std::lock_guard lock(mutex_);
  return counting_ ? tickTimeLocked(outputBase_ + count) : Clock::time_point::max();
}

std::int64_t TProcessTimer::ticksLocked(Clock::time_point now) const {
  // Integer division rounds down: 2999 ms gives 2 ticks, and 3000 ms gives 3.
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count() / kIntervalMs;
}

TProcessTimer::Clock::time_point TProcessTimer::tickTimeLocked(std::int64_t tick) const {
  // Tick n falls at start_ plus n × 1000 ms, so tick 6 is start_ + 6000 ms.
  return start_ + std::chrono::milliseconds(tick * kIntervalMs);
}

}  // namespace velmora
