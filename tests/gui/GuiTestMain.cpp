// The GUI tests need one QApplication for the whole run. Without an X display they fall back to
// Qt's offscreen platform, and the tests that need a real X server skip themselves.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "gui/Look.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  velmora::applyApplicationLook();
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
