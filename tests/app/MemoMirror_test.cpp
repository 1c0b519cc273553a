/*
 * Drives one MemoMirror through a series of refreshes and checks the update each one asks of the
 * view's box. Without markChanged, update returns nothing and does not look at the lines. After a
 * mark, lines that extend what was shown are appended alone, and any other state replaces the
 * whole text. Lines are joined with the separator given to update, here CRLF. A replacement
 * scrolls to the end only when the box goes from empty to filled; an append always scrolls.
 */
#include "app/MemoMirror.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// One refresh of a view: the model's lines then, whether they changed since the last refresh, and
// what the view's box must do (nothing, append or replace).
struct Step {
  const char* name;
  std::vector<std::string> lines;
  bool changed;
  // nullopt means the view must leave its box alone.
  std::optional<MemoMirror::Update> expected;
};

// Builds the expected replacement; the first field false marks it as not an append.
MemoMirror::Update replace(std::string text, bool scroll) { return {false, scroll, std::move(text)}; }
// Appends always follow the end of the box, so scrollToEnd is fixed to true.
MemoMirror::Update append(std::string text) { return {true, true, std::move(text)}; }

TEST(MemoMirror, AppendsGrowthAndReplacesAnyOtherChange) {
  // Example: after a b c d are shown, the lines a b c d e append only "e"; lines a b c d X f,
  // whose fifth line differs from the e that was shown, replace everything.
  const std::vector<Step> steps = {
      {"empty at first", {}, true, replace("", false)},
      {"nothing changed", {}, false, std::nullopt},
      {"first lines fill the box and follow the end", {"a", "b"}, true, replace("a\r\nb", true)},
      {"marked but the same: shown again whole", {"a", "b"}, true, replace("a\r\nb", false)},
      {"new lines are appended alone", {"a", "b", "c", "d"}, true, append("c\r\nd")},
      {"no mark, no look at the lines", {"a", "b", "c", "d", "e"}, false, std::nullopt},
      {"the mark shows what came meanwhile", {"a", "b", "c", "d", "e"}, true, append("e")},
      {"a changed last line shown means replaced", {"a", "b", "c", "d", "X", "f"}, true,
       replace("a\r\nb\r\nc\r\nd\r\nX\r\nf", false)},
      {"a changed first line means replaced", {"Z", "b", "c", "d", "X", "f", "g"}, true,
       replace("Z\r\nb\r\nc\r\nd\r\nX\r\nf\r\ng", false)},
      {"fewer lines replace", {"Z", "b"}, true, replace("Z\r\nb", false)},
      {"cleared", {}, true, replace("", false)},
      {"filled again after clearing", {"n"}, true, replace("n", true)},
  };
  // One mirror for all steps, since each expectation depends on what the steps before it showed.
  MemoMirror mirror;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.changed) mirror.markChanged();
    const std::optional<MemoMirror::Update> got = mirror.update(step.lines, "\r\n");
    ASSERT_EQ(got.has_value(), step.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->append, step.expected->append);
    EXPECT_EQ(got->scrollToEnd, step.expected->scrollToEnd);
    EXPECT_EQ(got->text, step.expected->text);
  }
}

}  // namespace
}  // namespace velmora
