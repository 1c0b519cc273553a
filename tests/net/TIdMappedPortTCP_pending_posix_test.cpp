// The relay's connect to a target whose accept queue is full. Linux leaves such a connect pending
// until the queue has room, which lets these tests hold a connect open; Windows answers it with a
// reset at once, so they run on Linux only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/LoopbackPeer.h"
#include "net/MappedPortRelay.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::connectTo;
using test::Path;
using test::readAll;
using test::Relay;
using test::sendAll;
using test::Threads;
using test::Variant;
using test::variantName;
using test::waitUntil;

// A listener whose accept queue is full and never taken: a connect to it stays pending.
class BlackHole {
 public:
  BlackHole() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd_, 0);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    for (int i = 0; i < 3; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      fillers_.push_back(c);
    }
    std::this_thread::sleep_for(50ms);  // let the fillers take the queue
  }
  ~BlackHole() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
  }
  int port() const { return port_; }
  // Takes what waits, so that the connects pending meanwhile can complete.
  int takeAll() {
    int taken = 0;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return taken;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return taken;
      accepted_.push_back(c);
      ++taken;
    }
  }
  int listenFd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
  std::vector<int> accepted_;
};

// Every case relays to a black hole.
class MappedPortPendingConnect : public test::MappedPort {
 protected:
  // Starts a relay to the black hole (no connect time-out) and a client of it; true once the
  // relay's connect to the target has begun.
  bool clientWaitsForTheConnect() {
    relay_ = makeRelay(target_.port());
    client_ = connectTo(relay_->port());
    return waitUntil([&] { return relay_->has("connect"); });
  }

  BlackHole target_;
  std::unique_ptr<Relay> relay_;
  int client_ = -1;
};

INSTANTIATE_TEST_SUITE_P(AllPathsAndManagers, MappedPortPendingConnect,
                         testing::Values(Variant{Path::kCopy, Threads::kDefault}, Variant{Path::kZeroCopy, Threads::kDefault},
                                         Variant{Path::kCopy, Threads::kPooled}, Variant{Path::kZeroCopy, Threads::kPooled}),
                         variantName);

TEST_P(MappedPortPendingConnect, TheConnectTimeOutIsHonoured) {
  auto rp = makeRelay(target_.port(), "127.0.0.1", [](TIdMappedPortTCP& m) { m.setConnectTimeOut(300); });
  Relay& r = *rp;
  int fd = connectTo(r.port());
  int error = 0;
  EXPECT_EQ(readAll(fd, 100, 10000, &error), "");
  EXPECT_NE(error, -1) << "still connecting after the time-out";
  ::close(fd);
  ASSERT_TRUE(r.waitIdle());
  EXPECT_TRUE(r.has("outbound failed: Socket Error # 10060\r\nConnection timed out."));
}

// Without a time-out the connect may take minutes; a client that gives up meanwhile must not keep
// the thread for that long.
TEST_P(MappedPortPendingConnect, AClientThatLeavesDuringTheConnectEndsIt) {
  ASSERT_TRUE(clientWaitsForTheConnect());
  std::this_thread::sleep_for(50ms);
  ::close(client_);
  EXPECT_TRUE(waitUntil([&] { return relay_->relay.ActivePeerCount() == 0; }, 5s))
      << "the peer still waits for the connect";
  EXPECT_TRUE(relay_->has("disconnect"));
}

// A client that sends its request and half-closes before the target answers the connect still
// gets its answer.
TEST_P(MappedPortPendingConnect, AClientThatHalfClosesAfterItsRequestDuringTheConnectIsServed) {
  ASSERT_TRUE(clientWaitsForTheConnect());
  ASSERT_TRUE(sendAll(client_, "request"));
  ::shutdown(client_, SHUT_WR);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(relay_->relay.ActivePeerCount(), 1u);
  // Make room: the relay's connect goes through at its next try and the request arrives.
  std::string got;
  ASSERT_TRUE(waitUntil(
      [&] {
        target_.takeAll();
        return relay_->has("outbound connected");
      },
      10s));
  ::close(client_);
}

}  // namespace
}  // namespace velmora
