#pragma once
// WindowEnumerator for tests: a list of windows the test sets.

#include <vector>

#include "platform/WindowList.h"

namespace velmora::test {

class FixedWindowList final : public WindowEnumerator {
 public:
  void enumerate(const std::function<bool(const TopLevelWindow&)>& visit) override {
    ++calls;
    for (const auto& w : windows)
      if (!visit(w)) return;
  }
  std::vector<TopLevelWindow> windows;
  int calls = 0;
};

}  // namespace velmora::test
