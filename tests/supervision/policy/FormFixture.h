#pragma once
// A window model whose usage policy monitor sees the real X server (the fixed list when a test
// asks for it), counting the window's close.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/X11Windows.h"
#include "support/FormHarness.h"

namespace velmora::test {

class FormFixture : public ::testing::Test, protected TestServices {
 protected:
  FormFixture() : form(makeForm(x11)) {}

  // A fresh window on the given enumerator, its lists set up, counting its close.
  std::unique_ptr<TForm1> makeForm(WindowEnumerator& enumerator) {
    auto f = TestServices::makeForm(&enumerator);
    f->onClosed = [this] { ++closedCount; };
    return f;
  }

  static void selectLocation(TForm1& f, const std::string& text) { test::selectLocation(f, text); }
  void selectLocation(const std::string& text) { test::selectLocation(*form, text); }

  X11WindowEnumerator x11;
  FixedWindowList& fixed = windows;
  int closedCount = 0;
  std::unique_ptr<TForm1> form;
};

}  // namespace velmora::test
