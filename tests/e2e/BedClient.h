#pragma once
// A headless client inside the test bed: the real window model, process runners, relay and the
// real shell (the kill switch's dhclient runs for real, in the bed's client namespace only), on
// our own loop with Timer1 ticking for real. Message boxes are recorded and close at once.
// Every status text the window shows and every line of its log are kept for the checks and for
// the report of a failure.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BedNet.h"
#include "app/TForm1.h"
#include "platform/EventLoop.h"
#include "platform/test/FixedWindowList.h"
#include "platform/test/RecordingDialogs.h"
#include "platform/test/RecordingTray.h"

namespace velmora::test {

// The real shell, but only while this process runs in the bed's client namespace; every request
// is recorded either way.
class BedShell final : public Shell {
 public:
  void execute(const ShellRequest& request) override;
  std::vector<ShellRequest> requests;
};

class BedClientTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  void SetUp() override;
  void TearDown() override;

  // Account demo/velmora, the location (by its text; "" for none) and the protocol button.
  void choose(const std::string& location, TRadioButton TForm1::*protocol);
  void click();  // btn_startClick through the window's handler guard
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  bool waitForStatus(const std::string& status, std::chrono::milliseconds timeout);
  // Runs a blocking probe on a thread of its own while the loop keeps dispatching.
  Exchange probe(const std::function<Exchange()>& fn);
  // True once the transcript holds the phrase (after line `from`).
  bool transcriptHas(const std::string& phrase, std::size_t from = 0) const;
  // Milliseconds from the last click to the first transcript line holding the phrase; -1: none.
  long long msToPhrase(const std::string& phrase) const;
  // No openvpn.exe and no pre-tunnel left in the namespace, the pre-tunnels' and the relay's
  // ports refuse (waits up to 5 s for the programs to end).
  void expectNothingLeft(const std::string& when);
  // Within 3 s: no OpenVPN of the helper, no openvpn.exe, no tun device, and the routes and
  // /etc/resolv.conf exactly as before the test.
  void expectTunnelGoneWithin3s(const std::string& when);
  bool disconnected();  // clicks Disconnect and waits for the idle status
  std::string diagnostics() const;

  EventLoop loop_;
  RecordingDialogs dialogs_;
  BedShell shell_;
  FixedWindowList windows_;
  RecordingTray tray_;
  std::unique_ptr<TForm1> form_;

  std::vector<std::string> statuses_;                          // every status text, in order
  std::vector<std::pair<long long, std::string>> transcript_;  // log lines, ms since the last click
  Clock::time_point clickedAt_ = Clock::now();

  std::string resolvConfBefore_;
  std::string routesBefore_;

 private:
  std::string oldCwd_;
  std::size_t seenLines_ = 0;
};

}  // namespace velmora::test
