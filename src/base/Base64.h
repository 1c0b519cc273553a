#pragma once
// The client's base64 routines on single-byte strings (one character is one byte). Standard
// alphabet with "=" padding and no line breaks. Neither ever fails.

#include <string>
#include <string_view>

namespace velmora {

std::string EncodeBase64(std::string_view Text);  // NOLINT(readability-identifier-naming)
// Returns the empty string when the length of Text is not a multiple of four. A character outside
// the alphabet counts as six zero bits and keeps its place.
std::string DecodeBase64(std::string_view Text);  // NOLINT(readability-identifier-naming)

}  // namespace velmora
