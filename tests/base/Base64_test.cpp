/*
 * Checks EncodeBase64 and DecodeBase64 against worked examples, lenient decoding of malformed
 * input, and round trips of random byte strings of every length from 0 to 199.
 */
#include "base/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace velmora {
namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  std::string plain;
  std::string encoded;
};

// Each case is checked both ways. One leftover byte gives two '=' and two give one: "a" is 0x61,
// split into 6-bit groups 24 and 16, which gives "YQ==".
const Case kEncodeCases[] = {
    {"empty", "", ""},
    {"one byte group", "a", "YQ=="},
    {"two byte group", "ab", "YWI="},
    {"full group", "abc", "YWJj"},
    {"four bytes: full group and one-byte group", "abcd", "YWJjZA=="},
    {"high bytes are unsigned", "\x80\xff\xfe"s, "gP/+"},
    {"zero bytes", "\0\0\0"s, "AAAA"},
    {"password", "Password", "UGFzc3dvcmQ="},
    {"digits 62 and 63", "\xfb\xef\xff"s, "++//"},
};

TEST(Base64, EncodesWorkedExamples) {
  for (const auto& c : kEncodeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeBase64(c.plain), c.encoded);
    EXPECT_EQ(DecodeBase64(c.encoded), c.plain);
  }
}

TEST(Base64, DecodesEdgeCases) {
  // Decoding expects groups of four characters, and any length that is not a multiple of 4 yields
  // an empty result. A character outside the alphabet counts as 0, and '=' counts as zero bits
  // that shorten only the final group, so "====" gives one zero byte.
  const Case cases[] = {
      {"length 3 gives nothing", "", "YWJ"},
      {"length 5 gives nothing", "", "YWJjZ"},
      {"length 6 gives nothing", "", "YWJjZA"},
      {"length 7 gives nothing", "", "YWJjZA="},
      {"foreign character counts as zero", "a`#"s, "YW*j"},
      {"padding only shortens the last group", "\0\0\0abc"s, "====YWJj"},
      {"padding inside counts as zero bits", "a\0\0abc"s, "YQ==YWJj"},
      {"all padding", "\0"s, "===="},
      {"three zero bytes", "\0\0\0"s, "AAAA"},
      {"the stored pre-tunnel directory", "\\AppProfile\\driver\\win86\\autoinstall1\\Openvpn2.5",
       "XEFwcFByb2ZpbGVcZHJpdmVyXHdpbjg2XGF1dG9pbnN0YWxsMVxPcGVudnBuMi41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeBase64(c.encoded), c.plain);
  }
}

TEST(Base64, RoundTripsEveryByteString) {
  // The fixed seed makes every run test the same strings.
  std::mt19937 random(20240601);
  for (int length = 0; length < 200; ++length) {
    std::string text(static_cast<std::size_t>(length), '\0');
    for (char& ch : text) ch = static_cast<char>(random() & 0xFF);
    const std::string encoded = EncodeBase64(text);
    // Every encoding is padded to a multiple of four characters.
    ASSERT_EQ(encoded.size() % 4, 0U);
    ASSERT_EQ(DecodeBase64(encoded), text) << "length " << length;
  }
}

}  // namespace
}  // namespace velmora
