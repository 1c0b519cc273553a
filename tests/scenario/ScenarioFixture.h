#pragma once
// A headless client: the real window model, runners and relay on our own loop, with the scripted
// program standing in for OpenVPN (AppProfile/openvpn.exe under a temporary current directory)
// and for both pre-tunnels (under the test executable's directory, where the client looks).
// Timer1 is ticked by the test (tick()), so each scenario decides when the watcher looks.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/TForm1.h"
#include "platform/EventLoop.h"
#include "platform/test/FixedWindowList.h"
#include "platform/test/RecordingDialogs.h"
#include "platform/test/RecordingShell.h"
#include "platform/test/RecordingTray.h"
#include "support/ProcessCensus.h"

namespace velmora::test {

// Slots 1-7 (host, UDP port, TCP port), user, password, host, udp, tcp and the settings group.
constexpr int kAllSessionControls = 32;

class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the script of a driven program ("openvpn.exe" or "openvpnserv2.exe"); run 0 serves
  // every run without a script of its own.
  void script(const std::string& program, const std::vector<std::string>& lines, int run = 0);
  std::vector<std::string> runsOf(const std::string& program);  // recorded argument lines
  void click();   // btn_startClick through the window's handler guard
  void tick();    // one Timer1 tick, when Timer1 is on
  // Picks the location, clicks Connect and, once the phrase is in the log, lets Timer1 tick once;
  // false when the phrase does not come.
  bool connectAndTickAfter(int location, const std::string& phrase);
  bool waitForLog(const std::string& phrase, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  int liveChildrenNamed(const std::string& comm);
  int enabledSessionControls();  // of kAllSessionControls
  // Once a session has ended: not active, the session controls and htcp enabled again, and no
  // openvpn.exe left after a wait.
  void expectSessionOver();

  std::string oldCwd_;
  std::unique_ptr<TempDir> dir_;
  std::string scriptDir_;
  EventLoop loop_;
  RecordingDialogs dialogs_;
  RecordingShell shell_;
  FixedWindowList windows_;
  RecordingTray tray_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace velmora::test
