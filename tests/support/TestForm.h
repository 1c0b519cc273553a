#pragma once
// A main window model on recording services, for tests of the app and session layers. The form is
// built last, so it goes before the services it uses.

#include "app/TForm1.h"
#include "platform/EventLoop.h"
#include "platform/test/FixedWindowList.h"
#include "platform/test/RecordingDialogs.h"
#include "platform/test/RecordingShell.h"
#include "platform/test/RecordingTray.h"

namespace velmora::test {

struct TestForm {
  EventLoop loop;
  RecordingDialogs dialogs;
  RecordingShell shell;
  FixedWindowList windows;
  RecordingTray tray;
  TForm1 form{FormServices{loop, dialogs, shell, windows, tray}};
};

}  // namespace velmora::test
