#pragma once
// Letter case and phrase tests on single-byte text. Only the ASCII letters have a case here:
// the client's names and phrases are ASCII, and a byte above 127 compares as itself whatever
// the locale.

#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
// Writes the lower-case form of `text` into `out`, reusing its storage.
void asciiLowerInto(std::string& out, std::string_view text);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// True when `text` holds any of `phrases` (case-sensitive substring test).
template <typename Phrases>
bool containsAny(std::string_view text, const Phrases& phrases) {
  for (std::string_view phrase : phrases)
    if (text.find(phrase) != std::string_view::npos) return true;
  return false;
}
inline bool containsAny(std::string_view text, std::initializer_list<std::string_view> phrases) {
  return containsAny<std::initializer_list<std::string_view>>(text, phrases);
}

}  // namespace velmora
