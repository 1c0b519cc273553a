/*
 * Support for end-to-end tests run inside a test bed. BedShell records shell requests. The fixture
 * saves the bed's network state, moves to the executable's directory, builds and wires a form, and
 * transcribes its status changes and log lines timed from the last click. Tests pick a location
 * and protocol, click, and wait on the event loop for statuses; probes run on another thread while
 * the loop keeps serving the form. The check helpers confirm that programs, listeners, routes and
 * resolv.conf are back as they were, and TearDown closes the form and waits for the programs to
 * end.
 */
#include "BedClient.h"

#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "app/PolicyLists.h"
#include "platform/Paths.h"
#include "platform/posix/ShellPosix.h"
#include "session/ConnectDisconnect.h"
#include "supervision/FormEvents.h"

namespace fs = std::filesystem;

namespace velmora::test {

using namespace std::chrono_literals;

// Every request is recorded, but one is handed to the real POSIX shell only when notInBedReason is
// empty.
void BedShell::execute(const ShellRequest& request) {
  requests.push_back(request);
  // The addresses given up or renewed must be the bed's, never the machine's.
  if (!notInBedReason().empty()) return;
  PosixShell().execute(request);
}

void BedClientTest::SetUp() {
  if (const std::string reason = notInBedReason(); !reason.empty()) GTEST_SKIP() << reason;
  // The resolver file and the routing table are captured before anything runs, as the baseline
  // that expectTunnelGoneWithin3s compares against.
  resolvConfBefore_ = fileText("/etc/resolv.conf");
  routesBefore_ = routes();
  const std::string exeDir = executableDirectory();
  ASSERT_TRUE(fs::exists(exeDir + "AppProfile/openvpn.exe"))
      << "no AppProfile beside the test executable; the CTest fixture makes it (testbed/appprofile.sh " << exeDir << ")";
  // A test that ended with the addresses given up leaves the next one without a network.
  if (!waitFor([] { return hasIpv4Address(clientInterface()); }, 100ms)) {
    // The bed agent restores the address; checking again fails the setup if the interface still
    // has none.
    askBedAgent("renew-address");
    ASSERT_TRUE(hasIpv4Address(clientInterface())) << "the client veth has no address";
  }
  // Saved so TearDown can change back; TearDown does so only if SetUp got this far.
  oldCwd_ = fs::current_path().string();
  // OpenVPN and account.dat are found from the current directory, the pre-tunnels from the
  // executable's: both are the one the bed's AppProfile was assembled in.
  fs::current_path(exeDir);

  // The form shares the fixture's loop, dialogs, shell, windows and tray, so its boxes and shell
  // requests land in the records that diagnostics prints.
  form_ = std::make_unique<TForm1>(FormServices{loop_, dialogs_, shell_, windows_, tray_});
  wireFormEvents(*form_);
  setUpPolicyLists(*form_);
  // statuses_ gains an entry only when the caption differs from the last one recorded, so repeated
  // change notices add nothing.
  form_->onChanged = [this] {
    const std::string& s = form_->status.Caption();
    if (statuses_.empty() || statuses_.back() != s) statuses_.push_back(s);
  };
  // Appends only lines not yet seen, each stamped with the ms since clickedAt_.
  form_->log.Lines().setOnChange([this] {
    const auto& lines = form_->log.Lines().lines();
    if (lines.size() < seenLines_) seenLines_ = 0;  // cleared
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clickedAt_).count();
    for (; seenLines_ < lines.size(); ++seenLines_) transcript_.emplace_back(ms, lines[seenLines_]);
  });
}

void BedClientTest::TearDown() {
  if (form_) {
    // A test may already have closed the form itself.
    if (!form_->closed()) form_->Close();
    loop_.runFor(200ms);  // late deliveries of the stopped runners
    form_.reset();
    // The next test starts from a namespace without driven programs.
    waitFor([] { return livePidsNamed("openvpn.exe").empty() && livePidsNamed("openvpnserv2.exe").empty() &&
                        helperOpenVpnPids().empty(); }, 5s);
  }
  // The directory is restored only after the form is gone.
  if (!oldCwd_.empty()) fs::current_path(oldCwd_);
  // On failure, the recorded statuses, boxes, shell requests and timed log are printed to stderr.
  if (HasFailure()) std::cerr << diagnostics();
}

// Fills in fixed credentials, selects the location by exact text (the last matching item wins, and
// an empty location selects none), then checks the given protocol button through a member pointer.
void BedClientTest::choose(const std::string& location, TRadioButton TForm1::*protocol) {
  TForm1& f = *form_;
  f.txt_user.setText("demo");
  f.txt_pass.setText("velmora");
  int index = -1;
  const auto& items = f.host.Items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == location) index = static_cast<int>(i);
  // In a void helper, ASSERT_TRUE returns only from choose; the calling test carries on unless it
  // checks for a fatal failure.
  ASSERT_TRUE(location.empty() || index >= 0) << "no location " << location;
  f.host.setItemIndex(index);
  (f.*protocol).setChecked(true);
}

void BedClientTest::click() {
  // Reset before the handler runs, so transcript times count from this click.
  clickedAt_ = Clock::now();
  form_->runHandler([this] { btn_startClick(*form_); });
}

// Runs the form's event loop until pred holds or the timeout passes, so callbacks keep arriving
// while the test waits.
bool BedClientTest::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  return loop_.runUntil(pred, timeout);
}

bool BedClientTest::waitForStatus(const std::string& status, std::chrono::milliseconds timeout) {
  return waitFor([&] { return form_->status.Caption() == status; }, timeout);
}

Exchange BedClientTest::probe(const std::function<Exchange()>& fn) {
  // fn runs on its own thread while this thread keeps the form's loop going; after the 30 s cap,
  // get() still blocks until fn returns.
  auto result = std::async(std::launch::async, fn);
  loop_.runUntil([&] { return result.wait_for(0s) == std::future_status::ready; }, 30s);
  return result.get();
}

// Looks for phrase as a substring in transcript lines from index from onward.
bool BedClientTest::transcriptHas(const std::string& phrase, std::size_t from) const {
  for (std::size_t i = from; i < transcript_.size(); ++i)
    if (transcript_[i].second.find(phrase) != std::string::npos) return true;
  return false;
}

// Gives the time of the first transcript line containing phrase, or -1 if no line does.
long long BedClientTest::msToPhrase(const std::string& phrase) const {
  for (const auto& [ms, line] : transcript_)
    if (line.find(phrase) != std::string::npos) return ms;
  return -1;
}

void BedClientTest::expectNothingLeft(const std::string& when) {
  SCOPED_TRACE(when);
  // Allows 5 s for the driven programs to end, then requires all three local listeners to refuse
  // connections and a fetch through the tunnel to fail.
  const bool ended = waitFor([] { return livePidsNamed("openvpn.exe").empty() && livePidsNamed("openvpnserv2.exe").empty() &&
                                         helperOpenVpnPids().empty(); }, 5s);
  EXPECT_TRUE(ended) << livePidsNamed("openvpn.exe").size() << " openvpn.exe, " << helperOpenVpnPids().size()
                     << " OpenVPN of the helper and " << livePidsNamed("openvpnserv2.exe").size()
                     << " pre-tunnel processes still run";
  EXPECT_TRUE(connectionRefused("127.0.0.1", 5555)) << "the streaming relay still listens";
  EXPECT_TRUE(connectionRefused("127.0.0.10", 58643)) << "the HTTP pre-tunnel still listens";
  EXPECT_TRUE(connectionRefused("127.0.0.9", 58642)) << "the SOCKS pre-tunnel still listens";
  const Exchange web = probe([] { return getThroughTunnel(2s); });
  EXPECT_FALSE(web.ok) << "the web server behind the tunnel still answers";
}

void BedClientTest::expectTunnelGoneWithin3s(const std::string& when) {
  SCOPED_TRACE(when);
  const auto start = Clock::now();
  // All conditions must hold together within 3 s: no OpenVPN of either kind, no tun devices, and
  // routes and resolv.conf identical to the SetUp baseline.
  const bool gone = waitFor([this] {
    return helperOpenVpnPids().empty() && livePidsNamed("openvpn.exe").empty() && tunDevices().empty() &&
           routes() == routesBefore_ && fileText("/etc/resolv.conf") == resolvConfBefore_;
  }, 3s);
  EXPECT_TRUE(gone) << "after " << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
                    << " ms: " << helperOpenVpnPids().size() << " OpenVPN, " << livePidsNamed("openvpn.exe").size()
                    << " openvpn.exe, " << tunDevices().size() << " tun devices; routes "
                    << (routes() == routesBefore_ ? "as before" : "changed:\n" + routes()) << "; resolv.conf "
                    << (fileText("/etc/resolv.conf") == resolvConfBefore_ ? "as before" : "changed:\n" + fileText("/etc/resolv.conf"));
}

bool BedClientTest::disconnected() {
  click();
  // The click ends the session; with the kill switch on, the expected final status is "No internet
  // connection", otherwise "Not Connected".
  return waitForStatus(form_->killswitch.SliderOn() ? "No internet connection" : "Not Connected", 2s);
}

// Builds the failure report from everything recorded since SetUp, with log lines timed from the
// last click.
std::string BedClientTest::diagnostics() const {
  std::ostringstream out;
  out << "statuses:";
  for (const auto& s : statuses_) out << " [" << s << "]";
  out << "\nboxes:";
  for (const auto& b : dialogs_.boxes) out << " [" << b.text << "]";
  out << "\nshell:";
  for (const auto& r : shell_.requests) out << " [" << r.file << " " << r.parameters << "]";
  out << "\nlog (ms since the last click):\n";
  for (const auto& [ms, line] : transcript_) out << "  " << ms << " " << line << "\n";
  return out.str();
}

}  // namespace velmora::test
