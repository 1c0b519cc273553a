/*
 * Checks the ASCII-only helpers. Case changes touch only A-Z and a-z, so the neighbouring
 * characters and bytes above 127 keep their value. Comparisons ignore ASCII case alone.
 * containsAny is a case-sensitive substring search over a list of phrases.
 */
#include "base/Ascii.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Ascii, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(asciiLower("OpenVPN.EXE @[`{ 09"), "openvpn.exe @[`{ 09");
  EXPECT_EQ(asciiUpper("openvpnserv2.exe @[`{ 09"), "OPENVPNSERV2.EXE @[`{ 09");
  // Bytes above 127 (a Latin-1 "É" and "é") keep their value.
  EXPECT_EQ(asciiLower("\xC9t\xE9"), "\xC9t\xE9");
  EXPECT_EQ(asciiUpper("\xC9t\xE9"), "\xC9T\xE9");
}

TEST(Ascii, ComparesIgnoringCase) {
  struct Case {
    const char* name;
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  // In ASCII, '@' and '`' sit just before the upper- and lower-case letters and '[' and '{' just
  // after; each pair differs by 0x20 like a letter pair, yet must not compare equal.
  constexpr std::array<Case, 5> kCases = {{{"same letters", "OpenVPN.exe", "openvpn.EXE", true},
                                           {"different length", "openvpn", "openvpn.exe", false},
                                           {"neighbours of the letters", "@[", "`{", false},
                                           {"high bytes are not letters", "\xC9", "\xE9", false},
                                           {"both empty", "", "", true}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal);
  }
  EXPECT_TRUE(startsWithIgnoringAsciiCase("HTTPS://www.velmora.test", "https://"));
  // A text shorter than the prefix never matches.
  EXPECT_FALSE(startsWithIgnoringAsciiCase("http", "https://"));
}

TEST(Ascii, ContainsAnyIsACaseSensitiveSubstringTest) {
  const std::array<std::string_view, 2> phrases = {"AUTH_FAILED", "restarting"};
  EXPECT_TRUE(containsAny("x AUTH_FAILED y", phrases));
  EXPECT_TRUE(containsAny("Connection reset, restarting", phrases));
  EXPECT_FALSE(containsAny("auth_failed", phrases));
  EXPECT_FALSE(containsAny("", phrases));
  // containsAny takes an initializer_list as well as an array.
  EXPECT_TRUE(containsAny("Germany - Nuremberg", std::initializer_list<std::string_view>{"France", "Germany"}));
}

}  // namespace
}  // namespace velmora
