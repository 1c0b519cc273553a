#pragma once
// Dialogs for tests: records every box and beep; a box "stays open" for as long as the test's
// onShow hook runs (the hook may run the loop, so ticks and deliveries happen inside the box).

#include <functional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace velmora::test {

struct RecordedBox {
  std::string text;
  std::string caption;
  unsigned flags = 0;
  bool modal = true;
};

class RecordingDialogs final : public Dialogs {
 public:
  int messageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  void beep(unsigned type) override { beeps.push_back(type); }
  // Recorded with the boxes; the test's hook does not run, since nothing waits for this box.
  void showModeless(const std::string& text, const std::string& caption, unsigned flags) override {
    boxes.push_back({text, caption, flags, false});
  }

  std::vector<RecordedBox> boxes;
  std::vector<unsigned> beeps;
  std::function<void(const RecordedBox&)> onShow;
};

}  // namespace velmora::test
