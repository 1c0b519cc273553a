#include "platform/test/RecordingDialogs.h"

namespace velmora::test {

int RecordingDialogs::messageBox(const std::string& text, const std::string& caption, unsigned flags) {
  boxes.push_back({text, caption, flags});
  if (onShow) {
    RecordedBox shown = boxes.back();  // the hook may open further boxes
    onShow(shown);
  }
  return IDOK;
}

}  // namespace velmora::test
