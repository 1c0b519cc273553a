/*
 * Checks TStringList. Text ends every line, including empty ones, with CRLF. SetText replaces the
 * old lines and splits at CRLF, lone CR or lone LF. The change callback fires once, at EndUpdate,
 * and only when the content changed.
 */
#include "base/TStringList.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(TStringList, TextEndsEveryLineWithCrLf) {
  TStringList list;
  list.Add("a");
  list.Add("");
  list.Add("b");
  EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
}

TEST(TStringList, SetTextCutsAtEveryKindOfLineEnd) {
  struct Case {
    const char* name;
    std::string_view text;
    std::vector<std::string> lines;
  };
  // CR LF counts as one line end, but CR CR is two and yields an empty line; a trailing line end
  // adds no empty last line.
  const Case cases[] = {
      {"empty", "", {}},
      {"no line end", "abc", {"abc"}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"lone cr and lf", "a\rb\nc", {"a", "b", "c"}},
      {"cr cr", "a\r\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList list;
    list.Add("old");
    list.SetText(c.text);
    EXPECT_EQ(list.lines(), c.lines);
  }
}

TEST(TStringList, UpdateBracketNotifiesOnceAndOnlyWhenChanged) {
  TStringList list;
  int notes = 0;
  list.setOnChange([&] { ++notes; });
  list.BeginUpdate();
  list.Add("x");
  list.Put(0, "y");
  EXPECT_EQ(notes, 0);
  list.EndUpdate();
  EXPECT_EQ(notes, 1);
  list.BeginUpdate();
  list.EndUpdate();
  // An update bracket with no change sends no note, and neither does Clear on an already empty
  // list.
  EXPECT_EQ(notes, 1);
  list.Clear();
  EXPECT_EQ(notes, 2);
  list.Clear();  // already empty
  EXPECT_EQ(notes, 2);
}

}  // namespace
}  // namespace velmora
