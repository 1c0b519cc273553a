/*
 * Case folding and case-blind comparison built on the single-character asciiLower and asciiUpper;
 * the string form of asciiLower goes through asciiLowerInto.
 */
#include "base/Ascii.h"

namespace velmora {

std::string asciiLower(std::string_view text) {
  std::string out;
  asciiLowerInto(out, text);
  return out;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

void asciiLowerInto(std::string& out, std::string_view text) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = asciiLower(text[i]);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  // Compares only the first prefix.size() characters, after the length check: "Hello" starts with
  // "HE", and an empty prefix always matches.
  return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace velmora
