// Feeds arbitrary profile texts to the reader and writer. Checks that a written key reads back,
// that no other key changes, and that reads never return more than the text limit.

#include <cstddef>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/ProfileText.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A value that reads back exactly as written: no blanks at its ends, no line breaks, not wholly
// quoted, within the limit.
bool readsBackExactly(std::string_view value) {
  if (value.size() > velmora::kProfileTextLimit) return false;
  for (char c : value)
    if (c == '\r' || c == '\n') return false;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  if (!value.empty() && (blank(value.front()) || blank(value.back()))) return false;
  return !(value.size() >= 2 && value.front() == '"' && value.back() == '"');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Layout: value \x01 text; keys and sections come from a small fixed set so that hits are likely.
  const auto split = input.find('\x01');
  const std::string_view value = split == std::string_view::npos ? std::string_view() : input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
  static constexpr std::string_view kSections[] = {"Configurations", "S", "configurations", ""};
  static constexpr std::string_view kKeys[] = {"Username", "Server Location", "K", "username", ""};
  const std::string_view section = kSections[size % 4];
  const std::string_view key = kKeys[(size / 4) % 5];

  for (auto s : kSections)
    for (auto k : kKeys) {
      const auto found = velmora::findProfileString(text, s, k);
      if (found) {
        check(found->size() <= velmora::kProfileTextLimit);
        (void)velmora::parseProfileInteger(*found);
      }
    }
  (void)velmora::parseProfileInteger(text.substr(0, 64));

  const std::string updated = velmora::setProfileString(text, section, key, value);
  const auto readBack = velmora::findProfileString(updated, section, key);
  check(readBack.has_value());
  if (readsBackExactly(value)) check(*readBack == value);
  for (auto s : kSections)
    for (auto k : kKeys) {
      if (sameName(s, section) && sameName(k, key)) continue;
      check(velmora::findProfileString(text, s, k) == velmora::findProfileString(updated, s, k));
    }
  return 0;
}
