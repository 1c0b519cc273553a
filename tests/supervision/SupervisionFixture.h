#pragma once
// A window model with its events wired as the program wires them, in a session that Connect has
// just started (no program is run: the tests write the driven programs' output into the log and
// fire Timer1 or the pre-tunnel line events directly).

#include <gtest/gtest.h>

#include <string>

#include "app/Teardown.h"
#include "process/TDosThread.h"
#include "supervision/FormEvents.h"
#include "support/FormHarness.h"

namespace velmora::test {

class SupervisionTest : public ::testing::Test, protected FormHarness {
 protected:
  SupervisionTest() {
    wireFormEvents(form);
    form.btn_start.setCaption("Disconnect");
    form.setStatus("Connecting", clYellow);
    form.setSessionControlsForConnect();
    form.vpn_active = true;
    form.Timer1.setEnabled(true);
  }
  ~SupervisionTest() override {
    stopRunners(form);
    loop.runUntil([] { return TDosThread::liveCount() == 0; }, std::chrono::seconds(10));
  }

  void logLine(const std::string& line) { form.log.Lines().Add(line); }
  // One tick of the output watcher, as the timer delivers it.
  void tick() { form.Timer1.OnTimer(); }
};

}  // namespace velmora::test
