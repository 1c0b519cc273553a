#pragma once
// The toolkit-neutral half of showing TMemo's lines in a view's text box: what the box must do
// after the lines changed. Output arrives a line at a time, so lines added after the ones shown
// are appended instead of the whole text being set again.
// Owned by a view; UI thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class MemoMirror {
 public:
  struct Update {
    bool append = false;       // text goes after what the box shows, on a new line; else it replaces all
    bool scrollToEnd = false;  // lines were added: the box follows its end
    std::string text;          // the lines to add or to show, joined by the view's line break
  };

  // The lines changed: the next update() compares them with what is shown.
  void markChanged() { changed_ = true; }
  // What the box must do to show `lines`, or nothing when they have not changed since last time.
  std::optional<Update> update(const std::vector<std::string>& lines, std::string_view lineBreak);

 private:
  bool changed_ = true;
  std::size_t shown_ = 0;
  std::string first_;
  std::string last_;
};

}  // namespace velmora
