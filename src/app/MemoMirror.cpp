#include "app/MemoMirror.h"

namespace velmora {

std::optional<MemoMirror::Update> MemoMirror::update(const std::vector<std::string>& lines,
                                                     std::string_view lineBreak) {
  if (!changed_) return std::nullopt;
  changed_ = false;
  const std::size_t count = lines.size();
  // The first and the last line shown tell a list that grew from one that was replaced.
  const bool grew = count > shown_ && (shown_ == 0 || (lines[0] == first_ && lines[shown_ - 1] == last_));
  Update update;
  update.append = grew && shown_ > 0;
  update.scrollToEnd = grew;
  const std::size_t from = grew ? shown_ : 0;
  for (std::size_t i = from; i < count; ++i) {
    if (i > from) update.text += lineBreak;
    update.text += lines[i];
  }
  shown_ = count;
  first_ = count > 0 ? lines.front() : std::string();
  last_ = count > 0 ? lines.back() : std::string();
  return update;
}

}  // namespace velmora
