#pragma once
// A list of single-byte text lines, the shared output target of the process runners and the
// client's log view. Not thread-safe: every call happens on the user-interface thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class TStringList {  // NOLINT(readability-identifier-naming)
 public:
  using ChangeHandler = std::function<void()>;

  std::size_t Count() const { return lines_.size(); }  // NOLINT(readability-identifier-naming)
  bool empty() const { return lines_.empty(); }
  const std::string& operator[](std::size_t i) const { return lines_.at(i); }
  const std::vector<std::string>& lines() const { return lines_; }

  void Add(std::string line);                     // NOLINT(readability-identifier-naming)
  void Put(std::size_t i, std::string line);      // NOLINT(readability-identifier-naming)
  void Delete(std::size_t i);                     // NOLINT(readability-identifier-naming)
  void Clear();                                   // NOLINT(readability-identifier-naming)

  // Every line followed by CR LF, as the toolkit's list gives its whole text.
  std::string Text() const;  // NOLINT(readability-identifier-naming)
  // Replaces the whole list; the text is cut into lines at CR LF, CR or LF.
  void SetText(std::string_view text);  // NOLINT(readability-identifier-naming)

  // Changes inside one bracket notify once, at the outermost EndUpdate.
  void BeginUpdate();  // NOLINT(readability-identifier-naming)
  void EndUpdate();    // NOLINT(readability-identifier-naming)

  // Called after each change (or once per update bracket); the view listens here.
  void setOnChange(ChangeHandler handler) { onChange_ = std::move(handler); }

 private:
  void changed();

  std::vector<std::string> lines_;
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
  ChangeHandler onChange_;
};

}  // namespace velmora
