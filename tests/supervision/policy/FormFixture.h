#pragma once
// A window model on our own loop with recording services, the policy lists filled as the
// window's create event fills them, and the real X11 enumerator unless a test gives another.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/TForm1.h"
#include "platform/EventLoop.h"
#include "platform/X11Windows.h"
#include "platform/test/FixedWindowList.h"
#include "platform/test/RecordingDialogs.h"
#include "platform/test/RecordingShell.h"
#include "platform/test/RecordingTray.h"

namespace velmora::test {

inline constexpr const char* kStrictWords = "torrent,torrenting,seed,seeding,leeching";

inline void fillPolicyLists(TForm1& form) {
  form.window_titles = std::make_unique<TStringList>();
  form.policy_words_strict = std::make_unique<TStringList>();
  form.policy_words_basic = std::make_unique<TStringList>();
  std::string_view words = kStrictWords;
  for (;;) {
    const auto comma = words.find(',');
    form.policy_words_strict->Add(std::string(words.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    words.remove_prefix(comma + 1);
  }
}

class FormFixture : public ::testing::Test {
 protected:
  FormFixture() : form(makeForm(x11)) {}

  // A fresh window on the given enumerator, its lists filled, counting its close.
  std::unique_ptr<TForm1> makeForm(WindowEnumerator& windows) {
    auto f = std::make_unique<TForm1>(FormServices{loop, dialogs, shell, windows, tray});
    f->onClosed = [this] { ++closedCount; };
    fillPolicyLists(*f);
    return f;
  }

  // Selects the location by its text; an empty text selects none.
  static void selectLocation(TForm1& f, const std::string& text) {
    const auto& items = f.host.Items();
    int index = -1;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i] == text) index = static_cast<int>(i);
    ASSERT_TRUE(text.empty() || index >= 0) << text;
    f.host.setItemIndex(index);
    ASSERT_EQ(f.host.Text(), text);
  }
  void selectLocation(const std::string& text) { selectLocation(*form, text); }

  EventLoop loop;
  RecordingDialogs dialogs;
  RecordingShell shell;
  RecordingTray tray;
  X11WindowEnumerator x11;
  FixedWindowList fixed;
  int closedCount = 0;
  std::unique_ptr<TForm1> form;
};

}  // namespace velmora::test
