#pragma once
// The one way tests wait for something that happens on another thread or in another process:
// poll a condition until it holds or a time limit passes. (Code on an EventLoop waits with the
// loop's runUntil instead, so that deliveries keep running.)

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace velmora::test {

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : end_(std::chrono::steady_clock::now() + limit) {}
  bool expired() const { return std::chrono::steady_clock::now() >= end_; }
  std::chrono::milliseconds left() const {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()));
  }
  int leftMs() const { return static_cast<int>(left().count()); }

 private:
  std::chrono::steady_clock::time_point end_;
};

// Checks pred every `step` until it holds (true) or `limit` has passed (false, after a last check).
inline bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5),
                      std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
  const Deadline deadline(limit);
  while (!pred()) {
    if (deadline.expired()) return pred();
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace velmora::test
