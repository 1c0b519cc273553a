/*
 * Encodes and decodes base64 one group at a time: three bytes become four six-bit digits looked up
 * in kAlphabet, and decoding maps the digits back through digitValue.
 */
#include "base/Base64.h"

#include <cstdint>

namespace velmora {

namespace {

// The sixty-fifth character, "=", lets digitValue find padding, but encoding never produces it
// because its indexes are masked below 64.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr std::string_view kPadding = "====";

// The digit value of a character; "=" and anything outside the alphabet count as zero.
std::uint32_t digitValue(char c) {
  const auto pos = kAlphabet.find(c);
  return pos == std::string_view::npos || pos >= 64 ? 0 : static_cast<std::uint32_t>(pos);
}

}  // namespace

std::string EncodeBase64(std::string_view Text) {  // NOLINT(readability-identifier-naming)
  std::string result;
  result.reserve((Text.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < Text.size(); i += 3) {
    const std::size_t n = Text.size() - i < 3 ? Text.size() - i : 3;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t byte = k < n ? static_cast<unsigned char>(Text[i + k]) : 0U;
      value |= byte << (16 - 8 * k);
    }
    const char digits[4] = {kAlphabet[(value >> 18) & 63], kAlphabet[(value >> 12) & 63],
                            kAlphabet[(value >> 6) & 63], kAlphabet[value & 63]};
    // A short last group writes n + 1 digits and 3 - n padding marks: "M" gives the value
    // 0x4D0000, the digits T and Q, then "==", so the result is "TQ==".
    result.append(digits, n + 1);
    result.append(kPadding.substr(0, 3 - n));
  }
  return result;
}

std::string DecodeBase64(std::string_view Text) {  // NOLINT(readability-identifier-naming)
  std::string result;
  if (Text.size() % 4 != 0) return result;
  result.reserve(Text.size() / 4 * 3);
  for (std::size_t i = 0; i < Text.size(); i += 4) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) value |= digitValue(Text[i + k]) << (18 - 6 * k);
    std::size_t bytes = 3;
    // Only the last group's padding shortens the result.
    if (i + 4 == Text.size()) {
      // For "TQ==", two pads leave one byte, 0x4D; a single "=" keeps two bytes of the last group.
      if (Text.ends_with("=="))
        bytes = 1;
      else if (Text.ends_with("="))
        bytes = 2;
    }
    for (std::size_t k = 0; k < bytes; ++k) result.push_back(static_cast<char>((value >> (16 - 8 * k)) & 0xFF));
  }
  return result;
}

}  // namespace velmora
