// The client, run as an unprivileged user, against the bed's real OpenVPN service through
// velmora-helper: each protocol carries traffic and resolves names through the tunnel only, a
// refused account, a server restart, the kill switch, the streaming relay, a dead tunnel, the
// helper's refusals, and what is left afterwards.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "BedClient.h"
#include "supervision/DeadTunnel.h"
#include "supervision/KillSwitch.h"
#include "supervision/OutputWatcher.h"
#include "platform/posix/ShellPosix.h"
#include "support/ExpectedTexts.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// Upper bound for every click-to-Connected wait and for the parent's wait on the child client's
// marker.
constexpr auto kConnectLimit = 60s;
// The location the streaming and window-close tests choose; its box is expected to report the
// relay on port 5555.
constexpr const char* kStreamingLocation = "Netflix & Hulu USA";

// One row per protocol: the location chosen for it, the radio button to check, the text of the
// last box once connected, and a transcript line that proves which path OpenVPN took.
struct ProtocolCase {
  const char* name;
  const char* location;
  TRadioButton TForm1::*protocol;
  const char* secured;  // the box the location shows once connected
  const char* path;     // how OpenVPN reached the service
};

// HTCP3 and STCP3 are expected to reach loopback ports rather than the service address, and their
// boxes use the peer-to-peer text.
const ProtocolCase kProtocols[] = {
    {"UDP", "France - Paris", &TForm1::udp, test::kExpectedSecured, "UDPv4 link remote: [AF_INET]198.18.0.1:1194"},
    {"TCP", "Netherlands - Amsterdam", &TForm1::tcp, test::kExpectedSecured,
     "TCP connection established with [AF_INET]198.18.0.1:8000"},
    {"HTCP3", "Germany - Nuremberg", &TForm1::htcp, test::kExpectedSecuredPeerToPeer,
     "TCP connection established with [AF_INET]127.0.0.10:58643"},
    {"STCP3", "United Kingdom - London", &TForm1::stcp, test::kExpectedSecuredPeerToPeer,
     "TCP connection established with [AF_INET]127.0.0.9:58642"},
};

// Names the cases in the test list.
void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }

class ProtocolTest : public BedClientTest, public ::testing::WithParamInterface<ProtocolCase> {};

// Queries the outside name server has logged so far.
std::size_t outsideQueries() {
  // Counts occurrences of "query[" in the outside server's log; a missing log counts as zero.
  const std::string log = fileText(bedState() + "/log/dns-outside-queries.log");
  std::size_t n = 0;
  for (std::size_t at = log.find("query["); at != std::string::npos; at = log.find("query[", at + 1)) ++n;
  return n;
}

TEST_P(ProtocolTest, ConnectsCarriesTrafficAndLeavesNothingAfterDisconnect) {
  const ProtocolCase& c = GetParam();
  // Before the tunnel the namespace's own resolver answers, and its log shows it.
  const std::size_t queriesBefore = outsideQueries();
  // Wrapping resolve in an Exchange lets it run through probe; ok is always true there and only
  // the text is compared.
  EXPECT_EQ(probe([] { return Exchange{true, resolve(kOutsideName)}; }).text, kServiceAddress);
  // An assertion rather than an expectation: if the server logs nothing, the later "no new
  // queries" check would pass without meaning anything.
  ASSERT_GT(outsideQueries(), queriesBefore) << "the outside name server logs no queries";
  choose(c.location, c.protocol);
  click();
  // On a time-out the message shows the status the window reached.
  ASSERT_TRUE(waitForStatus("Connected", kConnectLimit)) << "status: " << form_->status.Caption();
  EXPECT_EQ(form_->shape1.BrushColor(), clGreen);
  EXPECT_EQ(form_->btn_start.Caption(), "Disconnect");
  EXPECT_TRUE(form_->vpn_active);
  // c.path is searched for in the log lines gathered from the window since the click.
  EXPECT_TRUE(transcriptHas(c.path)) << "OpenVPN did not go the way of " << c.name;
  // Asserted first so back() is never taken on an empty list.
  ASSERT_FALSE(dialogs_.boxes.empty());
  EXPECT_EQ(dialogs_.boxes.back().text, c.secured);
  EXPECT_EQ(dialogs_.boxes.back().caption, "Velmora");

  const Exchange web = probe([] { return getThroughTunnel(); });
  EXPECT_TRUE(web.ok) << web.text;
  EXPECT_NE(web.text.find("velmora-tunnel-ok"), std::string::npos) << web.text;

  // Names resolve through the tunnel only: the tunnel's name server answers, the outside one
  // hears nothing.
  const std::size_t queriesConnected = outsideQueries();
  const Exchange tunnelName = probe([] { return Exchange{true, resolve(kTunnelOnlyName)}; });
  EXPECT_EQ(tunnelName.text, kWebAddress);
  const Exchange outsideName = probe([] { return Exchange{true, resolve(kOutsideName)}; });
  // An empty answer means the lookup failed while connected, as it must for a name that only the
  // outside server knows.
  EXPECT_EQ(outsideName.text, "") << "the outside resolver answered while connected";
  // The count must stay equal: any query the outside server logs while connected went around the
  // tunnel.
  EXPECT_EQ(outsideQueries(), queriesConnected) << "a lookup went around the tunnel";

  // Only the helper and OpenVPN run as root; the client and openvpn.exe run as the user.
  ASSERT_NE(::getuid(), 0u);
  // Exactly one OpenVPN run by the helper, as root; none or a second one makes the vectors differ.
  EXPECT_EQ(uidsOf(helperOpenVpnPids()), std::vector<int>{0});
  // Likewise exactly one openvpn.exe, under this test's own user id.
  EXPECT_EQ(uidsOf(livePidsNamed("openvpn.exe")), std::vector<int>{static_cast<int>(::getuid())});

  ASSERT_TRUE(disconnected()) << "status: " << form_->status.Caption();
  EXPECT_EQ(form_->shape1.BrushColor(), clRed);
  EXPECT_FALSE(form_->vpn_active);
  // With the kill switch off, a whole session issues no shell command at all.
  EXPECT_TRUE(shell_.requests.empty()) << "the kill switch is off: no address command";
  expectTunnelGoneWithin3s("after Disconnect");
  // The bed keeps the client's resolver file from before the tunnel; the live file must equal it
  // exactly.
  EXPECT_EQ(fileText("/etc/resolv.conf"), fileText(bedState() + "/client-resolv.conf.orig")) << "not back byte for byte";
  expectNothingLeft("after Disconnect");
}

// Each instance is named after its case, e.g.
// Bed/ProtocolTest.ConnectsCarriesTrafficAndLeavesNothingAfterDisconnect/UDP.
INSTANTIATE_TEST_SUITE_P(Bed, ProtocolTest, ::testing::ValuesIn(kProtocols),
                         [](const auto& p) { return std::string(p.param.name); });

struct RefusedCase {
  const char* name;
  TRadioButton TForm1::*protocol;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedAccountTest : public BedClientTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedAccountTest, WrongPasswordEndsTheSessionWithTheAccountMessage) {
  choose("France - Paris", GetParam().protocol);
  // Replaces the password that choose set, so the server refuses the account.
  form_->txt_pass.setText("not-the-password");
  click();
  // Waits for the first box rather than a status, because a refusal must show its message without
  // ever reaching Connected.
  ASSERT_TRUE(waitFor([&] { return !dialogs_.boxes.empty(); }, kConnectLimit)) << "status: " << form_->status.Caption();
  // front(): the account message must be the first box shown, not merely one of them.
  EXPECT_EQ(dialogs_.boxes.front().text, test::kExpectedAuthFailure);
  EXPECT_EQ(form_->status.Caption(), "Not Connected");
  EXPECT_EQ(form_->shape1.BrushColor(), clRed);
  EXPECT_FALSE(form_->vpn_active);
  // Connected must never appear among the recorded statuses, not even briefly.
  EXPECT_EQ(std::count(statuses_.begin(), statuses_.end(), "Connected"), 0);
  EXPECT_TRUE(waitFor([] { return livePidsNamed("openvpn.exe").empty(); }, 5s)) << "openvpn.exe still runs";
}

// Only UDP and TCP are covered; each instance is named after its protocol.
INSTANTIATE_TEST_SUITE_P(Bed, RefusedAccountTest,
                         ::testing::Values(RefusedCase{"UDP", &TForm1::udp}, RefusedCase{"TCP", &TForm1::tcp}),
                         [](const auto& p) { return std::string(p.param.name); });

// Starts the server of a protocol again when the test ends, whatever happened in between.
class ServerBack {
 public:
  explicit ServerBack(std::string protocol) : protocol_(std::move(protocol)) {}
  // Runs from the destructor, so a failing ASSERT, which returns from the test body, still starts
  // the server again; the script's exit status is ignored.
  ~ServerBack() { runBedScript("vpn-server.sh", {"start", protocol_}); }
  // Copying is deleted so the start runs exactly once per guard.
  ServerBack(const ServerBack&) = delete;
  ServerBack& operator=(const ServerBack&) = delete;

 private:
  std::string protocol_;
};

using ServerRestartTest = BedClientTest;

TEST_F(ServerRestartTest, TcpServerRestartShowsReconnectingThenConnectedAgain) {
  // The test restarts the tcp server, and the guard makes sure it is running again for the tests
  // that follow.
  ServerBack guard("tcp");
  choose("Netherlands - Amsterdam", &TForm1::tcp);
  click();
  ASSERT_TRUE(waitForStatus("Connected", kConnectLimit)) << "status: " << form_->status.Caption();
  // Marks where the restart begins in the statuses and the transcript, so the checks below look
  // only at what followed.
  const std::size_t before = statuses_.size();
  const std::size_t linesBefore = transcript_.size();

  ASSERT_EQ(runBedScript("vpn-server.sh", {"restart", "tcp"}), 0);
  // At least two new statuses ending on Connected, so the wait cannot end on the Connected from
  // before the restart.
  ASSERT_TRUE(waitFor([&] { return statuses_.size() > before + 1 && statuses_.back() == "Connected"; }, 90s))
      << "status: " << form_->status.Caption();
  const std::vector<std::string> after(statuses_.begin() + static_cast<long>(before), statuses_.end());
  // Exactly Reconnecting then Connected; any other status in between fails.
  EXPECT_EQ(after, (std::vector<std::string>{"Reconnecting", "Connected"}));
  EXPECT_EQ(form_->shape1.BrushColor(), clGreen);
  EXPECT_TRUE(transcriptHas("Initialization Sequence Completed", linesBefore));
  EXPECT_TRUE(form_->vpn_active);
  // Two boxes in all: one for the first completion and one after reconnecting.
  EXPECT_EQ(dialogs_.boxes.size(), 2u) << "the location's box once per completion";
  EXPECT_TRUE(shell_.requests.empty());

  const Exchange web = probe([] { return getThroughTunnel(); });
  EXPECT_TRUE(web.ok) << web.text;
  ASSERT_TRUE(disconnected());
  expectNothingLeft("after Disconnect");
}

using KillSwitchTest = BedClientTest;

TEST_F(KillSwitchTest, DroppedTunnelGivesUpTheAddressesAndSwitchingOffRenewsThem) {
  // Only inside the bed's client namespace may the addresses be given up; SetUp has checked that
  // this process runs there, and the shell checks again before each command.
  ASSERT_TRUE(notInBedReason().empty());
  if (currentAddressManager() != AddressManager::Dhclient)
    GTEST_SKIP() << "NetworkManager runs on this machine: the client would use nmcli, which the bed does not contain";
  // The test stops the tcp server, and the guard starts it again however the test ends.
  ServerBack guard("tcp");
  // Removes any log of an earlier run, so the searches below see only this run's lines.
  std::filesystem::remove("killswitch.log");

  choose("France - Paris", &TForm1::tcp);
  // Runs the click handler through the window's guard; switching the kill switch on shows the
  // notice and issues no command.
  form_->runHandler([this] { killswitchClick(*form_); });  // switching it on: a notice only
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, test::kExpectedKillSwitchNotice);
  form_->killswitch.setSliderOn(true);  // the slider flips after its click handler
  click();
  ASSERT_TRUE(waitForStatus("Connected", kConnectLimit)) << "status: " << form_->status.Caption();
  ASSERT_TRUE(probe([] { return getThroughTunnel(); }).ok);
  // Proves the service's network beside the tunnel is reachable before the drop, so its later
  // failure comes from the kill switch.
  ASSERT_TRUE(probe([] { return relayPage(1, 5s); }).ok) << "the service's network beside the tunnel";

  ASSERT_EQ(runBedScript("vpn-server.sh", {"stop", "tcp"}), 0);
  // Stopping the server drops the tunnel; with the switch on, the client must report the lost
  // connection within 30 s.
  ASSERT_TRUE(waitForStatus("No internet connection", 30s)) << "status: " << form_->status.Caption();
  EXPECT_EQ(form_->shape1.BrushColor(), clRed);
  EXPECT_FALSE(form_->vpn_active);
  EXPECT_EQ(form_->btn_start.Caption(), "Connect");
  // Exactly one command. The request keeps its ipconfig form, while the log below shows it ran as
  // dhclient -r through the helper.
  ASSERT_EQ(shell_.requests.size(), 1u);
  EXPECT_EQ(shell_.requests[0].parameters, "/C ipconfig/release");
  // The release must really strip the IPv4 address from the client veth.
  EXPECT_TRUE(waitFor([] { return !hasIpv4Address(clientInterface()); }, 15s)) << "the client veth kept its address";
  // As the user, the release ran through velmora-helper, and its outcome is in the kill switch's log.
  EXPECT_TRUE(waitFor([] { return fileText("killswitch.log").find("release through velmora-helper: dhclient -r: done (status 0)") !=
                                  std::string::npos; }, 5s)) << fileText("killswitch.log");
  EXPECT_TRUE(waitFor([] { return livePidsNamed("openvpn.exe").empty(); }, 5s));
  // Nothing goes out any more: not through the tunnel, not to the service beside it.
  EXPECT_FALSE(probe([] { return getThroughTunnel(2s); }).ok);
  // Short 2 s time-outs, because these probes are expected to fail.
  const Exchange outside = probe([] { return relayPage(1, 2s); });
  EXPECT_FALSE(outside.ok) << outside.text;

  // Same order as switching on: the handler runs first, then the slider flips.
  form_->runHandler([this] { killswitchClick(*form_); });  // switching it off
  form_->killswitch.setSliderOn(false);
  // The renew is issued inside the handler, so the count is checked without waiting.
  ASSERT_EQ(shell_.requests.size(), 2u);
  EXPECT_EQ(shell_.requests[1].parameters, "/C ipconfig/renew");
  EXPECT_EQ(form_->status.Caption(), "Not Connected");
  EXPECT_EQ(form_->shape1.BrushColor(), clRed);
  // Up to 30 s for dhclient to get the address back.
  EXPECT_TRUE(waitFor([] { return hasIpv4Address(clientInterface()); }, 30s)) << "the address did not come back";
  EXPECT_TRUE(waitFor([] { return fileText("killswitch.log").find("renew through velmora-helper: dhclient: done (status 0)") !=
                                  std::string::npos; }, 30s)) << fileText("killswitch.log");
  const Exchange back = probe([] { return relayPage(1, 5s); });
  // The relay's page coming back proves the service's network is reachable again after the renew.
  EXPECT_NE(back.text.find("relay stream-1"), std::string::npos) << "the service's network is not reachable again: " << back.text;
}

class StreamingTest : public BedClientTest, public ::testing::WithParamInterface<int> {};

TEST_P(StreamingTest, RelayOn5555ReachesTheChosenRelayHost) {
  const int mode = GetParam();
  choose(kStreamingLocation, &TForm1::udp);
  // Mode N checks button N-1 of the array, so the parameters must stay within 1..3.
  TRadioButton* modes[] = {&form_->mode1, &form_->mode2, &form_->mode3};
  modes[mode - 1]->setChecked(true);
  click();
  ASSERT_TRUE(waitForStatus("Connected", kConnectLimit)) << "status: " << form_->status.Caption();
  ASSERT_FALSE(dialogs_.boxes.empty());
  // The box announces the relay's port.
  EXPECT_NE(dialogs_.boxes.back().text.find("Proxy Port : 5555"), std::string::npos);
  // The relay is allowed up to 2 s to become active after the status changes.
  ASSERT_TRUE(waitFor([this] { return form_->Proxy.Active(); }, 2s));

  const Exchange page = probe([] {
    return exchange("127.0.0.1", 5555, "GET http://relay.velmora.test/ HTTP/1.0\r\n\r\n");
  });
  ASSERT_TRUE(page.ok) << page.text;
  // The reply must name the relay host the chosen mode selects.
  EXPECT_NE(page.text.find("relay stream-" + std::to_string(mode)), std::string::npos) << page.text;
  // And the relay carries ordinary browsing too: the service's page through the chosen relay.
  const Exchange web = probe([] {
    return exchange("127.0.0.1", 5555, "GET http://www.velmora.test/ HTTP/1.0\r\nHost: www.velmora.test\r\n\r\n");
  });
  EXPECT_NE(web.text.find("velmora-tunnel-ok"), std::string::npos) << web.text;
  // The trailing space keeps "stream-1" from matching a longer name.
  EXPECT_NE(web.text.find("stream-" + std::to_string(mode) + " "), std::string::npos) << "no Via of the relay: " << web.text;

  ASSERT_TRUE(disconnected());
  expectNothingLeft("after Disconnect");
}

// Instances are named Mode1 to Mode3.
INSTANTIATE_TEST_SUITE_P(Bed, StreamingTest, ::testing::Values(1, 2, 3),
                         [](const auto& p) { return "Mode" + std::to_string(p.param); });

using WindowCloseTest = BedClientTest;

TEST_F(WindowCloseTest, ClosingDuringAProxiedStreamingSessionLeavesNothingRunning) {
  choose(kStreamingLocation, &TForm1::stcp);
  form_->mode2.setChecked(true);
  click();
  ASSERT_TRUE(waitForStatus("Connected", kConnectLimit)) << "status: " << form_->status.Caption();
  // Asserting that openvpnserv2.exe runs now gives the cleanup check after closing something that
  // really was running.
  ASSERT_FALSE(livePidsNamed("openvpnserv2.exe").empty());
  const Exchange page = probe([] { return exchange("127.0.0.1", 5555, "GET http://relay.velmora.test/ HTTP/1.0\r\n\r\n"); });
  EXPECT_NE(page.text.find("relay stream-2"), std::string::npos) << page.text;

  // closed() is checked right after Close, with no wait in between.
  form_->Close();
  EXPECT_TRUE(form_->closed());
  // No renew is expected, because this session never had the kill switch on.
  EXPECT_TRUE(shell_.requests.empty()) << "no renew: the addresses were never given up";
  expectNothingLeft("after the window closed");
}

using DeadTunnelTest = BedClientTest;

TEST_F(DeadTunnelTest, KillingOpenvpnExeEndsTheTunnelAndTheClientShowsItDead) {
  choose("France - Paris", &TForm1::udp);
  click();
  ASSERT_TRUE(waitForStatus("Connected", kConnectLimit)) << "status: " << form_->status.Caption();
  const std::vector<int> exes = livePidsNamed("openvpn.exe");
  // Exactly one openvpn.exe, so killing it leaves none.
  ASSERT_EQ(exes.size(), 1u);
  // Clears the earlier boxes, so the box checked below is the one the kill caused.
  dialogs_.boxes.clear();
  ::kill(exes[0], SIGKILL);
  // SIGKILL cannot be caught, so openvpn.exe gets no chance to take the tunnel down itself; the
  // tunnel must still be gone within 3 s.
  expectTunnelGoneWithin3s("after SIGKILL of openvpn.exe");
  ASSERT_TRUE(waitFor([this] { return !dialogs_.boxes.empty(); }, 3s));
  // rfind at 0 checks that the text starts with the stopped message; more may follow it.
  EXPECT_EQ(dialogs_.boxes[0].text.rfind(kOpenVpnStoppedMessage, 0), 0u) << dialogs_.boxes[0].text;
  EXPECT_EQ(form_->status.Caption(), "Not Connected");
  EXPECT_EQ(form_->shape1.BrushColor(), clRed);
  EXPECT_EQ(form_->btn_start.Caption(), "Connect");
}

TEST_F(DeadTunnelTest, OpenVpnKilledFromOutsideWhileConnectedTurnsTheStatusNotConnected) {
  choose("Netherlands - Amsterdam", &TForm1::tcp);
  click();
  ASSERT_TRUE(waitForStatus("Connected", kConnectLimit)) << "status: " << form_->status.Caption();
  dialogs_.boxes.clear();
  // The agent, running as root, does the kill, since the helper's OpenVPN runs as root.
  ASSERT_EQ(askBedAgent("kill-openvpn"), 0);
  ASSERT_TRUE(waitForStatus("Not Connected", 5s)) << "status: " << form_->status.Caption();
  EXPECT_EQ(form_->shape1.BrushColor(), clRed);
  EXPECT_EQ(form_->btn_start.Caption(), "Connect");
  EXPECT_FALSE(form_->vpn_active);
  // Exactly one box, with the caption Error.
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text.rfind(kOpenVpnStoppedMessage, 0), 0u) << dialogs_.boxes[0].text;
  EXPECT_EQ(dialogs_.boxes[0].caption, "Error");
  expectTunnelGoneWithin3s("after OpenVPN was killed");
}

// A client in a process of its own, for the test below: connects, marks it, waits to be killed.
TEST_F(BedClientTest, ClientChildConnectsAndWaits) {
  // The marker path the parent sets; without it the test skips, so an ordinary run does nothing
  // here.
  const char* marker = std::getenv("VELMORA_E2E_CLIENT_CHILD");
  if (marker == nullptr) GTEST_SKIP() << "run by ClientKilledTest in a process of its own";
  choose("France - Paris", &TForm1::udp);
  click();
  ASSERT_TRUE(waitForStatus("Connected", kConnectLimit));
  // The marker tells the parent that the child is connected; the loop then runs until the parent
  // kills the process.
  std::ofstream(marker) << "connected\n";
  loop_.runFor(60s);
}

TEST(ClientKilledTest, SigkillOfTheClientEndsTheTunnelWithin3Seconds) {
  if (const std::string reason = notInBedReason(); !reason.empty()) GTEST_SKIP() << reason;
  // Snapshots taken before the child starts; after the kill, both must be exactly as they were.
  const std::string resolvBefore = fileText("/etc/resolv.conf");
  const std::string routesBefore = routes();
  const std::string marker = std::filesystem::current_path().string() + "/client-child.connected";
  std::filesystem::remove(marker);
  // The child runs this same test binary again, filtered to the child test, with the marker path
  // in its environment.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("VELMORA_E2E_CLIENT_CHILD", marker.c_str(), 1);
    ::execl("/proc/self/exe", "vel_e2e_tests", "--gtest_filter=BedClientTest.ClientChildConnectsAndWaits", nullptr);
    ::_exit(127);
  }
  // Polls every 100 ms for the marker, for up to the connect limit.
  const auto until = std::chrono::steady_clock::now() + kConnectLimit;
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(std::filesystem::exists(marker)) << "the client did not connect";
  // One helper OpenVPN and a tun device must exist before the kill, so their disappearance means
  // something.
  ASSERT_EQ(helperOpenVpnPids().size(), 1u);
  ASSERT_FALSE(tunDevices().empty());
  ::kill(child, SIGKILL);
  // The child is reaped before the clock starts, so the 3 s are counted from its certain death.
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto start = std::chrono::steady_clock::now();
  auto gone = [&] {
    return helperOpenVpnPids().empty() && livePidsNamed("openvpn.exe").empty() && tunDevices().empty() &&
           routes() == routesBefore && fileText("/etc/resolv.conf") == resolvBefore;
  };
  while (!gone() && std::chrono::steady_clock::now() - start < 3s) std::this_thread::sleep_for(50ms);
  // On failure the message counts what was still left.
  EXPECT_TRUE(gone()) << helperOpenVpnPids().size() << " OpenVPN, " << livePidsNamed("openvpn.exe").size()
                      << " openvpn.exe, " << tunDevices().size() << " tun devices after 3 s";
  std::filesystem::remove(marker);
}

TEST(HelperRefusalTest, BadRequestsAreRefusedWithOneLineAndStartNothing) {
  if (const std::string reason = notInBedReason(); !reason.empty()) GTEST_SKIP() << reason;
  // A request that the refusal cases extend; each case appends options the helper must refuse.
  const std::vector<std::string> line = {"--client", "--dev", "tun", "--proto", "udp", "--remote",
                                         "fr-par.vpn.velmora.test", "1194", "--ca", "AppProfile/cert/ca.crt"};
  const struct {
    const char* name;
    std::vector<std::string> extra;
  } cases[] = {
      {"--plugin", {"--plugin", "/usr/lib/x86_64-linux-gnu/openvpn/plugins/openvpn-plugin-down-root.so"}},
      {"--up", {"--up", "/bin/sh"}},
      {"--config", {"--config", "/etc/shadow"}},
      {"--script-security", {"--script-security", "2"}},
      {"--management", {"--management", "127.0.0.1", "7505"}},
      {"--log", {"--log", "/etc/passwd"}},
      {"--cd", {"--cd", "/root"}},
      {"unknown option", {"--route-up", "/bin/sh"}},
      {"proxy off loopback", {"--http-proxy", "198.18.0.1", "3128"}},
  };
  std::ostringstream table;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string command = "AppProfile/openvpn.exe";
    // Each argument is wrapped in single quotes for the shell popen uses; none of the arguments
    // holds a quote.
    for (const auto& a : line) command += " '" + a + "'";
    for (const auto& a : c.extra) command += " '" + a + "'";
    // 2>&1 folds stderr into the pipe, so the refusal line is captured whichever stream carries
    // it.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) output += buffer;
    const int status = ::pclose(p);
    // openvpn.exe must exit with status 1 for every refused request.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The output must start with the refusal prefix and be exactly one line.
    EXPECT_EQ(output.rfind("velmora-helper: request refused: ", 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    // Nothing may be started for a refused request.
    EXPECT_TRUE(helperOpenVpnPids().empty()) << "OpenVPN was started";
    // Collects one row per case for the table printed after the loop.
    table << "  " << c.name << " | " << output;
  }
  std::cout << "refusal table (request | what openvpn.exe printed):\n" << table.str();
}

// Set VELMORA_E2E_ROUNDS (e.g. 3) to measure how long each protocol takes from the click to
// OpenVPN's completion line and to the "Connected" status; the medians are printed.
using ConnectTimes = BedClientTest;

TEST_F(ConnectTimes, MedianTimeToConnectedPerProtocol) {
  const char* roundsText = std::getenv("VELMORA_E2E_ROUNDS");
  if (roundsText == nullptr) GTEST_SKIP() << "set VELMORA_E2E_ROUNDS=3 to measure (bench/e2e_connect_times.sh)";
  // A value that is not a number, zero or negative counts as one round.
  const int rounds = std::max(1, std::atoi(roundsText));
  // Takes the vector by value, so sorting leaves the caller's order intact; for an even count it
  // picks the upper middle, e.g. the third of 4 values.
  auto median = [](std::vector<long long> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (const ProtocolCase& c : kProtocols) {
    std::vector<long long> completed, connected;
    for (int r = 0; r < rounds; ++r) {
      SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(r + 1));
      // Clearing the transcript makes msToPhrase find this round's completion line rather than an
      // earlier round's.
      transcript_.clear();
      choose("France - Paris", c.protocol);
      click();
      ASSERT_TRUE(waitForStatus("Connected", kConnectLimit)) << "status: " << form_->status.Caption();
      // Click-to-Connected time, measured from the click time recorded by click().
      connected.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clickedAt_).count());
      // -1 when the completion line never appeared in this round's transcript.
      completed.push_back(msToPhrase("Initialization Sequence Completed"));
      ASSERT_TRUE(disconnected());
      // Both programs must be gone before the next round, so the rounds never overlap.
      ASSERT_TRUE(waitFor([] { return livePidsNamed("openvpn.exe").empty() && livePidsNamed("openvpnserv2.exe").empty(); }, 5s));
    }
    std::cout << "connect " << c.name << ": completion line after " << median(completed) << " ms, \"Connected\" after "
              << median(connected) << " ms (median of " << rounds << "; all:";
    // Each pair is completion/Connected in ms, in round order.
    for (std::size_t i = 0; i < connected.size(); ++i) std::cout << " " << completed[i] << "/" << connected[i];
    std::cout << ")" << std::endl;
  }
}

}  // namespace
}  // namespace velmora::test
