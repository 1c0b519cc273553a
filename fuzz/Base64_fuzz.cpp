// Decodes arbitrary text and round-trips arbitrary bytes through the codec.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Base64.h"

// A text whose length is no multiple of four must decode to nothing; otherwise four characters
// give at most three bytes, so 8 characters decode to at most 6.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = velmora::DecodeBase64(input);
  if (size % 4 != 0 && !decoded.empty()) std::abort();
  if (decoded.size() > size / 4 * 3) std::abort();
  const std::string encoded = velmora::EncodeBase64(input);
  // Four characters per started group of three bytes: 4 bytes encode to (4 + 2) / 3 * 4 = 8.
  if (encoded.size() != (size + 2) / 3 * 4) std::abort();
  if (velmora::DecodeBase64(encoded) != input) std::abort();
  return 0;
}
