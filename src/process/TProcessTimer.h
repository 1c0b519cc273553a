#pragma once
// The tick counter of a run: whole seconds since the child started and since the last
// delivery. It ticks once a second from StartCounting; the counts are derived from the
// monotonic clock at the moment they are read, so no thread has to be woken to tick it.
//
// Thread: any; the worker starts, stops and resets it, anyone may read it.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace velmora {

class TProcessTimer {  // NOLINT(readability-identifier-naming)
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kIntervalMs = 1000;

  // Interval 1000 ms, both counters 0, ticking.
  void StartCounting();  // NOLINT(readability-identifier-naming)
  // No more ticks; the counters keep their values until the next StartCounting.
  void StopCounting();  // NOLINT(readability-identifier-naming)
  // SecondsSinceOutput := 0 (it counts the ticks from now on).
  void ResetOutputCounter();  // NOLINT(readability-identifier-naming)

  std::int32_t SecondsSinceStart() const;   // NOLINT(readability-identifier-naming)
  std::int32_t SecondsSinceOutput() const;  // NOLINT(readability-identifier-naming)
  bool counting() const;

  // The moment at which SecondsSinceStart / SecondsSinceOutput first reaches `count`, assuming no
  // reset in between; Clock::time_point::max() when the counter is not ticking.
  Clock::time_point whenSecondsSinceStartReaches(std::int64_t count) const;
  Clock::time_point whenSecondsSinceOutputReaches(std::int64_t count) const;

 private:
  std::int64_t ticksLocked(Clock::time_point now) const;
  Clock::time_point tickTimeLocked(std::int64_t tick) const;

  mutable std::mutex mutex_;
  bool counting_ = false;
  Clock::time_point start_{};
  std::int64_t stoppedTicks_ = 0;  // ticks counted when it was stopped
  std::int64_t outputBase_ = 0;    // ticks counted at the last reset
};

}  // namespace velmora
