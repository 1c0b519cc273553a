/*
 * Keeps the lines in one vector and routes every change through changed(). That call either runs
 * the handler at once or, inside a BeginUpdate/EndUpdate bracket, only marks that a notification
 * is owed.
 */
#include "base/TStringList.h"

#include <stdexcept>

namespace velmora {

void TStringList::Add(std::string line) {
  lines_.push_back(std::move(line));
  changed();
}

void TStringList::Put(std::size_t i, std::string line) {
  lines_.at(i) = std::move(line);
  changed();
}

void TStringList::Delete(std::size_t i) {
  if (i >= lines_.size()) throw std::out_of_range("TStringList::Delete");
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
  changed();
}

void TStringList::Clear() {
  // Clearing an empty list is no change, so it sends no notification.
  if (lines_.empty()) return;
  lines_.clear();
  changed();
}

std::string TStringList::Text() const {
  std::size_t size = 0;
  for (const auto& l : lines_) size += l.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& l : lines_) {
    text += l;
    text += "\r\n";
  }
  return text;
}

void TStringList::SetText(std::string_view text) {
  BeginUpdate();
  lines_.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines_.emplace_back(text.substr(start, i - start));
    // CR LF counts as one break, so "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and an
    // empty line.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines_.emplace_back(text.substr(start));
  changed();
  EndUpdate();
}

void TStringList::BeginUpdate() { ++updateCount_; }

void TStringList::EndUpdate() {
  // An unmatched EndUpdate is ignored, so the count never goes below zero.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0 && changedInUpdate_) {
    changedInUpdate_ = false;
    if (onChange_) onChange_();
  }
}

void TStringList::changed() {
  if (updateCount_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  if (onChange_) onChange_();
}

}  // namespace velmora
