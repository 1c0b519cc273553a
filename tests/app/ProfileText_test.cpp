/*
 * Tables of cases for the pure text functions behind the settings store. findProfileString looks
 * up a key in a section and returns nothing when the key is absent. setProfileString returns the
 * text with one key set and keeps every other byte. parseProfileInteger turns a value into an int
 * or nothing. Names match without regard to case or surrounding blanks, the first section and
 * first key of a name win, values are cut at 2047 characters, and a new key goes after the
 * section's last non-blank line or into a new section at the end.
 */
#include "app/ProfileText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

using namespace std::string_literals;

struct FindCase {
  const char* name;
  std::string text;
  const char* section;
  const char* key;
  // nullopt means the key is absent, which differs from a present empty value.
  std::optional<std::string> value;
};

TEST(ProfileText, FindsValuesByTheFormatsRules) {
  // Only LF ends a line, so "[S]\rK=1" is one section line with text after the bracket and has no
  // key K. An opening bracket without a closing one still starts section S, and only a pair of
  // quotes at both ends of the value is removed.
  const FindCase cases[] = {
      {"plain", "[Configurations]\r\nUsername=bob\r\n", "Configurations", "Username", "bob"},
      {"LF line ends", "[Configurations]\nUsername=bob\n", "Configurations", "Username", "bob"},
      {"no line end at the end", "[Configurations]\r\nUsername=bob", "Configurations", "Username", "bob"},
      {"names ignore letter case", "[CONFIGURATIONS]\r\nuserNAME=bob\r\n", "Configurations", "Username", "bob"},
      {"blanks around names and value", "  [ Configurations ]  \r\n\t Username \t=  bob smith  \r\n",
       "Configurations", "Username", "bob smith"},
      {"quoted value", "[S]\r\nK=\"  spaced  \"\r\n", "S", "K", "  spaced  "},
      {"quote at one end only stays", "[S]\r\nK=\"open\r\n", "S", "K", "\"open"},
      {"lone quote stays", "[S]\r\nK=\"\r\n", "S", "K", "\""},
      {"empty value is present", "[S]\r\nK=\r\n", "S", "K", ""},
      {"value keeps later equals signs", "[S]\r\nK=a=b\r\n", "S", "K", "a=b"},
      {"missing key", "[S]\r\nOther=1\r\n", "S", "K", std::nullopt},
      {"missing section", "[T]\r\nK=1\r\n", "S", "K", std::nullopt},
      {"empty text", "", "S", "K", std::nullopt},
      {"commented key", "[S]\r\n;K=1\r\n", "S", "K", std::nullopt},
      {"indented comment", "[S]\r\n  ;K=1\r\nK=2\r\n", "S", "K", "2"},
      {"key before any section", "K=1\r\n[S]\r\n", "S", "K", std::nullopt},
      {"key in a later section", "[S]\r\n[T]\r\nK=1\r\n", "S", "K", std::nullopt},
      {"first key of a name wins", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", "1"},
      {"first section of a name wins", "[S]\r\nA=1\r\n[s]\r\nK=2\r\n", "S", "K", std::nullopt},
      {"line without equals sign is no key", "[S]\r\nK\r\nK=3\r\n", "S", "K", "3"},
      {"unclosed section bracket", "[S\r\nK=4\r\n", "S", "K", "4"},
      {"text after the bracket", "[S] trailing\r\nK=5\r\n", "S", "K", "5"},
      {"key with a blank", "[Configurations]\r\nServer Location=3\r\n", "Configurations", "Server Location", "3"},
      {"NUL bytes are ordinary", "[S]\r\nK=a\0b\r\n"s, "S", "K", "a\0b"s},
      {"lone CR inside a line", "[S]\rK=1\r\n", "S", "K", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findProfileString(c.text, c.section, c.key), c.value);
  }
}

TEST(ProfileText, CutsTextsAt2047Characters) {
  const std::string longValue(5000, 'x');
  // A 5000-character value comes back as its first 2047 characters; a value of exactly 2047 comes
  // back whole.
  const auto value = findProfileString("[S]\r\nK=" + longValue + "\r\n", "S", "K");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, std::string(2047, 'x'));
  EXPECT_EQ(findProfileString("[S]\r\nK=" + std::string(2047, 'y') + "\r\n", "S", "K"), std::string(2047, 'y'));
}

struct SetCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  std::string value;
  std::string after;
};

TEST(ProfileText, SetsValuesInPlaceOrAtTheEndOfTheSection) {
  // New lines use CRLF. A replaced key keeps the line end it had, or none. A key outside any
  // section never matches, so a new [S] is appended.
  const SetCase cases[] = {
      {"fresh file", "", "Configurations", "Username", "bob", "[Configurations]\r\nUsername=bob\r\n"},
      {"new key after the section's last key", "[S]\r\nA=1\r\n", "S", "B", "2", "[S]\r\nA=1\r\nB=2\r\n"},
      {"replaced in place, other lines untouched", "; top\r\n[S]\r\nA=1\r\nB=old\r\nC=3\r\n", "S", "B", "new",
       "; top\r\n[S]\r\nA=1\r\nB=new\r\nC=3\r\n"},
      {"replacement keeps the key's spelling", "[s]\r\n  userNAME  =  x  \r\n", "S", "Username", "y",
       "[s]\r\nuserNAME=y\r\n"},
      {"new key goes before the blank lines ahead of the next section", "[S]\r\nA=1\r\n\r\n[T]\r\nX=9\r\n", "S",
       "B", "2", "[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\nX=9\r\n"},
      {"new key into an empty section", "[S]\r\n[T]\r\n", "S", "A", "1", "[S]\r\nA=1\r\n[T]\r\n"},
      {"new section after other content", "[T]\r\nX=9\r\n", "S", "A", "1", "[T]\r\nX=9\r\n[S]\r\nA=1\r\n"},
      {"unterminated last line gets a line end first", "[T]\r\nX=9", "S", "A", "1",
       "[T]\r\nX=9\r\n[S]\r\nA=1\r\n"},
      {"unterminated section line gets a line end first", "[S]", "S", "A", "1", "[S]\r\nA=1\r\n"},
      {"unterminated key line stays unterminated", "[S]\r\nA=1", "S", "A", "2", "[S]\r\nA=2"},
      {"LF lines stay LF", "[S]\nA=1\nB=2\n", "S", "A", "3", "[S]\nA=3\nB=2\n"},
      {"only the first duplicate key changes", "[S]\r\nA=1\r\nA=2\r\n", "S", "A", "3", "[S]\r\nA=3\r\nA=2\r\n"},
      {"only the first section of a name", "[S]\r\nA=1\r\n[S]\r\nB=1\r\n", "S", "B", "2",
       "[S]\r\nA=1\r\nB=2\r\n[S]\r\nB=1\r\n"},
      {"keys outside any section are left alone", "B=0\r\n", "S", "B", "2", "B=0\r\n[S]\r\nB=2\r\n"},
      {"line breaks in a value become blanks", "", "S", "A", "x\r\n[S]\r\nB=1", "[S]\r\nA=x  [S]  B=1\r\n"},
      {"empty value", "[S]\r\nA=1\r\n", "S", "A", "", "[S]\r\nA=\r\n"},
      {"trailing comment of the section stays above the new key", "[S]\r\nA=1\r\n; note\r\n", "S", "B", "2",
       "[S]\r\nA=1\r\n; note\r\nB=2\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(setProfileString(c.before, c.section, c.key, c.value), c.after);
  }
}

TEST(ProfileText, WrittenValueReadsBack) {
  // The leading junk, with its NUL and 0xFF bytes, belongs to no section and must survive three
  // writes, one of which replaces K again rather than adding a second K.
  std::string text = "junk\0\xff line\r\n[Other]\r\nA=1\r\n"s;
  text = setProfileString(text, "S", "K", "v1");
  text = setProfileString(text, "S", "L", "v2");
  text = setProfileString(text, "S", "K", "v3");
  EXPECT_EQ(findProfileString(text, "S", "K"), "v3");
  EXPECT_EQ(findProfileString(text, "S", "L"), "v2");
  EXPECT_EQ(findProfileString(text, "Other", "A"), "1");
  EXPECT_TRUE(text.starts_with("junk\0\xff line\r\n"s));
}

struct IntegerCase {
  const char* text;
  std::optional<int> value;
};

TEST(ProfileText, ReadsIntegersByTheirOwnRules) {
  // A value may begin with blanks and a sign, then be decimal or hex written 0x or $, and must end
  // with its digits. Hex is taken as 32 bits, so 0xFFFFFFFF wraps to -1 while a ninth hex digit
  // fails, and a decimal value outside the int range fails.
  const IntegerCase cases[] = {
      {"0", 0},          {"12", 12},         {"-1", -1},          {"+7", 7},
      {"0x1F", 31},      {"0X1f", 31},       {"0x", std::nullopt}, {"0X", std::nullopt},
      {"0x1", 1},        {"$10", 16},        {"-$10", -16},       {"$", std::nullopt},
      {"0xFFFFFFFF", -1}, {"0x100000000", std::nullopt},           {"2147483647", 2147483647},
      {"2147483648", std::nullopt},          {"-2147483648", -2147483647 - 1},
      {"", std::nullopt}, {"abc", std::nullopt}, {"12abc", std::nullopt}, {"1 2", std::nullopt},
      {"  5", 5},        {"5 ", std::nullopt}, {"0x-5", std::nullopt}, {"x12", std::nullopt},
      {"0012", 12},      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseProfileInteger(c.text), c.value);
  }
}

}  // namespace
}  // namespace velmora
