#pragma once
// The main window model on our own loop and recording services, with the usage policy lists set
// up by the real setUpPolicyLists, as the window's create event sets them up. Tests fire the
// handlers and timers themselves (form.Timer1.OnTimer(), btn_startClick(form), ...).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/PolicyLists.h"
#include "app/TForm1.h"
#include "platform/EventLoop.h"
#include "platform/test/FixedWindowList.h"
#include "platform/test/RecordingDialogs.h"
#include "platform/test/RecordingShell.h"
#include "platform/test/RecordingTray.h"

namespace velmora::test {

// The services a window model runs on; they outlive every form made on them.
struct TestServices {
  EventLoop loop;
  RecordingDialogs dialogs;
  RecordingShell shell;
  FixedWindowList windows;
  RecordingTray tray;

  // A fresh window on the given enumerator (the fixed list by default), its policy lists set up.
  std::unique_ptr<TForm1> makeForm(WindowEnumerator* enumerator = nullptr) {
    auto form = std::make_unique<TForm1>(
        FormServices{loop, dialogs, shell, enumerator != nullptr ? *enumerator : windows, tray});
    setUpPolicyLists(*form);
    return form;
  }
};

// One window on its own services; the form is built last, so it goes before the services.
struct FormHarness : TestServices {
  FormHarness() { setUpPolicyLists(form); }
  TForm1 form{FormServices{loop, dialogs, shell, windows, tray}};
};

// Selects the location by its text; an empty text selects none.
inline void selectLocation(TForm1& form, const std::string& text) {
  const auto& items = form.host.Items();
  int index = -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) index = static_cast<int>(i);
  ASSERT_TRUE(text.empty() || index >= 0) << text;
  form.host.setItemIndex(index);
  ASSERT_EQ(form.host.Text(), text);
}

}  // namespace velmora::test
