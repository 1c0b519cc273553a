// Properties changed between two calls on a window list that stays the same are seen at the
// second call.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "OwnWindows.h"
#include "platform/X11Windows.h"

namespace velmora {
namespace {

using test::OwnWindows;

// Keeps only this test's windows, matched by prefix on class or text, so other windows on the
// display cannot disturb the comparisons; returning true lets the listing go on to the end.
std::vector<std::string> entries(WindowEnumerator& e) {
  std::vector<std::string> out;
  e.enumerate([&out](const TopLevelWindow& w) {
    if (w.className.starts_with("Fresh") || w.text.starts_with("fresh")) out.push_back(w.text + "|" + w.className);
    return true;
  });
  return out;
}

TEST(X11WindowEnumerator, ReadsFreshValuesAtEveryCall) {
  OwnWindows own;
  ASSERT_TRUE(own.ok());
  X11WindowEnumerator enumerator;
  const xcb_window_t w = own.create();
  own.setClass(w, "Fresh");
  own.setNetName(w, "fresh one");
  own.setName(w, "fresh legacy one");
  own.sync();
  using V = std::vector<std::string>;
  EXPECT_EQ(entries(enumerator), (V{"fresh one|Fresh"}));
  // A second call with nothing changed must give the same answer as the first.
  EXPECT_EQ(entries(enumerator), (V{"fresh one|Fresh"}));

  own.setNetName(w, "fresh two");
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh two|Fresh"}));

  // With _NET_WM_NAME gone, the text falls back to WM_NAME.
  own.removeNetName(w);
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh legacy one|Fresh"}));

  own.setName(w, "fresh legacy two");
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh legacy two|Fresh"}));

  // _NET_WM_NAME takes precedence again as soon as it is set, and the class is reread as well.
  own.removeName(w);
  own.setNetName(w, "fresh three");
  own.setClass(w, "Fresher");
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh three|Fresher"}));

  // Without a class the window counts as a frame, and its named children are listed too.
  const xcb_window_t inner = own.create(w);
  own.setClass(inner, "FreshInner");
  own.setNetName(inner, "fresh inner");
  // Once w loses its class it counts as a frame: it stays listed with an empty class, and its
  // child is listed after it.
  own.removeClass(w);
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh three|", "fresh inner|FreshInner"}));
  EXPECT_EQ(entries(enumerator), (V{"fresh three|", "fresh inner|FreshInner"}));

  own.setNetName(inner, "fresh inner two");
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh three|", "fresh inner two|FreshInner"}));

  own.destroy(inner);
  own.sync();
  EXPECT_EQ(entries(enumerator), (V{"fresh three|"}));

  // Destroying the last window leaves nothing with the prefix.
  own.destroy(w);
  own.sync();
  EXPECT_TRUE(entries(enumerator).empty());
}

}  // namespace
}  // namespace velmora
