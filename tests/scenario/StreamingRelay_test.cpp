// The streaming location: after "Connected" and its notice, 127.0.0.1:5555 relays to the chosen
// relay host on port 9522. The relay host names resolve here through a hosts file bind-mounted in
// a private mount namespace of this test process, to a stand-in listening on 127.0.0.1:9522.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "ScenarioFixture.h"
#include "session/ConnectDisconnect.h"
#include "supervision/StreamingRelay.h"
#include "support/ExpectedTexts.h"

namespace velmora::test {
namespace {

int listenOn(const char* ip, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ip, &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int connectTo(const char* ip, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, ip, &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A stand-in relay host: answers each connection's first block with a prefix and closes.
class StandInRelay {
 public:
  explicit StandInRelay(std::string prefix) : prefix_(std::move(prefix)), fd_(listenOn("127.0.0.1", 9522)) {
    if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~StandInRelay() {
    stop_ = true;
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool listening() const { return fd_ >= 0; }

 private:
  void serve() {
    while (!stop_) {
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      char buf[256];
      ssize_t n = read(c, buf, sizeof buf);
      if (n > 0) {
        std::string reply = prefix_ + std::string(buf, static_cast<std::size_t>(n));
        (void)!write(c, reply.data(), reply.size());
      }
      close(c);
    }
  }
  std::string prefix_;
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class StreamingTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    script("openvpn.exe", {"out Initialization Sequence Completed"});
    form_->host.setItemIndex(6);  // Netflix & Hulu USA
  }
  void connectAndComplete() {
    click();
    ASSERT_TRUE(waitForLog("Initialization Sequence Completed"));
    tick();
  }
};

bool privateHostsFile(const std::string& dir) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  std::string hosts = dir + "/hosts";
  std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.1 stream-1.velmora.test stream-2.velmora.test "
                          "stream-3.velmora.test\n";
  return mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

TEST_F(StreamingTest, ModeTwoRelaysFromTheLocalPortToTheSecondRelayHost) {
  if (!privateHostsFile(dir_->path())) GTEST_SKIP() << "needs root for a private mount namespace";
  StandInRelay relay("relay-2:");
  ASSERT_TRUE(relay.listening());
  form_->mode2.setChecked(true);
  connectAndComplete();
  EXPECT_EQ(form_->status.Caption(), "Connected");
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, test::kExpectedStreamingNotice);
  EXPECT_EQ(dialogs_.boxes[0].flags, MB_ICONINFORMATION);
  EXPECT_TRUE(form_->Proxy.Active());
  EXPECT_EQ(form_->Proxy.MappedHost(), "stream-2.velmora.test");
  EXPECT_EQ(form_->Proxy.MappedPort(), 9522);
  EXPECT_TRUE(form_->vpn_active);

  int c = connectTo("127.0.0.1", 5555);
  ASSERT_GE(c, 0);
  ASSERT_EQ(write(c, "hello", 5), 5);
  std::string got;
  char buf[64];
  for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(c);
  EXPECT_EQ(got, "relay-2:hello");

  click();  // Disconnect ends the relay
  EXPECT_FALSE(form_->Proxy.Active());
  EXPECT_EQ(form_->Proxy.Bindings().Count(), 0u);
  EXPECT_LT(connectTo("127.0.0.1", 5555), 0);
}

TEST_F(StreamingTest, APortInUseShowsTheBindErrorAndTheSessionGoesOn) {
  int busy = listenOn("127.0.0.1", 5555);
  ASSERT_GE(busy, 0);
  connectAndComplete();
  close(busy);
  ASSERT_EQ(dialogs_.boxes.size(), 2u);
  EXPECT_EQ(dialogs_.boxes[0].text, test::kExpectedStreamingNotice);
  EXPECT_EQ(dialogs_.boxes[1].text, "Could not bind socket. Address and port are already in use.");
  EXPECT_EQ(dialogs_.boxes[1].flags, MB_ICONSTOP);
  EXPECT_FALSE(form_->Proxy.Active());
  EXPECT_EQ(form_->status.Caption(), "Connected");
}

TEST_F(StreamingTest, NoModeCheckedOpensNoRelay) {
  form_->mode1.setChecked(false);
  connectAndComplete();
  EXPECT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_FALSE(form_->Proxy.Active());
  EXPECT_EQ(form_->Proxy.Bindings().Count(), 1u);
  EXPECT_EQ(form_->status.Caption(), "Connected");
  EXPECT_LT(connectTo("127.0.0.1", 5555), 0);
}

TEST_F(StreamingTest, ATeardownWhileTheNoticeStandsOpenOpensNothing) {
  dialogs_.onShow = [&](const RecordedBox&) { Disconnect(*form_); };
  connectAndComplete();
  EXPECT_FALSE(form_->Proxy.Active());
  EXPECT_EQ(form_->Proxy.Bindings().Count(), 0u);
  EXPECT_FALSE(form_->vpn_active);
  EXPECT_LT(connectTo("127.0.0.1", 5555), 0);
}

TEST_F(StreamingTest, LasVegasUsesTheSameServerButNeverOpensTheRelay) {
  form_->host.setItemIndex(4);
  connectAndComplete();
  EXPECT_EQ(form_->ipvpn, form_->txt_ipvpn3.Text());
  EXPECT_FALSE(form_->Proxy.Active());
  EXPECT_EQ(form_->Proxy.Bindings().Count(), 0u);
}

// A browser opens many connections at once: the relay listens with the longest queue the system
// allows, not the component's default of 15.
TEST_F(StreamingTest, TheRelayListensWithTheSystemsLongestQueue) {
  connectAndComplete();
  ASSERT_TRUE(form_->Proxy.Active());
  tcp_info info{};
  socklen_t len = sizeof info;
  ASSERT_EQ(getsockopt(form_->Proxy.Bindings()[0].Handle(), IPPROTO_TCP, TCP_INFO, &info, &len), 0);
  // For a listening socket the kernel reports its queue limit here.
  EXPECT_EQ(static_cast<int>(info.tcpi_sacked), TIdTCPServer::SystemMaxListenQueue());
  EXPECT_GT(TIdTCPServer::SystemMaxListenQueue(), 15);
}

// A connection that does not end when the relay is switched off (its relay-host lookup hangs)
// must not leave the relay half switched off: Disconnect finishes, and the next session listens on
// 127.0.0.1:5555 again.
TEST_F(StreamingTest, ADisconnectWithAConnectionThatDoesNotEndLeavesTheRelayReadyForTheNextSession) {
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  form_->Proxy.OnConnect = [&](TIdPeerThread*) {  // stands for the lookup that does not return
    entered = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  form_->Proxy.TerminateWaitTime = 500;
  connectAndComplete();
  ASSERT_TRUE(form_->Proxy.Active());
  int browser = connectTo("127.0.0.1", 5555);
  ASSERT_GE(browser, 0);
  for (int i = 0; i < 400 && !entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(entered);

  click();  // Disconnect
  EXPECT_EQ(dialogs_.boxes.size(), 1u) << "an error box: " << dialogs_.boxes.back().text;
  EXPECT_FALSE(form_->vpn_active);
  EXPECT_EQ(form_->status.Caption(), "Not Connected");
  EXPECT_EQ(form_->btn_start.Caption(), "Connect");
  EXPECT_FALSE(form_->Proxy.Active());
  EXPECT_EQ(form_->Proxy.Bindings().Count(), 0u);

  connectAndComplete();  // the next session, while the late connection still hangs
  EXPECT_TRUE(form_->Proxy.Active());
  EXPECT_EQ(form_->Proxy.Bindings().Count(), 1u);
  int next = connectTo("127.0.0.1", 5555);
  EXPECT_GE(next, 0) << "127.0.0.1:5555 refuses connections";
  release = true;
  if (next >= 0) close(next);
  close(browser);
  click();
  EXPECT_FALSE(form_->Proxy.Active());
}

}  // namespace
}  // namespace velmora::test
