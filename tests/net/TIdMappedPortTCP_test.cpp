#include "net/TIdMappedPortTCP.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "net/IdExceptions.h"
#include "net/TIdThreadMgrPool.h"
#include "net/LoopbackPeer.h"
#include "support/ProcessCensus.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::connectTo;
using test::LoopbackServer;
using test::pattern;
using test::readAll;
using test::readExactly;
using test::sendAll;
using test::waitUntil;


// Every relay behaviour holds on both data paths (a data event assigned: bytes copied through the
// process; none: moved inside the kernel) and with both thread managers (a new thread per
// connection; pooled threads).
enum class Path { kCopy, kZeroCopy };
enum class Threads { kDefault, kPooled };
struct Variant {
  Path path;
  Threads threads;
};

std::string variantName(const testing::TestParamInfo<Variant>& info) {
  return std::string(info.param.path == Path::kCopy ? "Copy" : "ZeroCopy") +
         (info.param.threads == Threads::kDefault ? "NewThreads" : "PooledThreads");
}

// A relay on 127.0.0.1, port 0, that records its events.
class Relay {
 public:
  explicit Relay(int targetPort, std::string host = "127.0.0.1", Variant variant = {Path::kCopy, Threads::kDefault},
                 const std::function<void(TIdMappedPortTCP&)>& configure = {})
      : variant_(variant) {
    if (variant.threads == Threads::kPooled) relay.setThreadMgr(&pool);
    relay.setMappedHost(std::move(host));
    relay.setMappedPort(targetPort);
    relay.Bindings().Add().setIP("127.0.0.1");
    relay.OnConnect = [this](TIdPeerThread*) { note("connect"); };
    relay.OnOutboundConnect = [this](TIdMappedPortThread*, const std::exception* e) {
      note(e ? std::string("outbound failed: ") + e->what() : "outbound connected");
    };
    if (variant.path == Path::kCopy) {
      relay.OnExecute = [this](TIdPeerThread* t) { localBytes += static_cast<TIdMappedPortThread*>(t)->NetData().size(); };
      relay.OnOutboundData = [this](TIdMappedPortThread* t) { remoteBytes += t->NetData().size(); };
    }
    relay.OnOutboundDisconnect = [this](TIdMappedPortThread*) { note("outbound disconnect"); };
    relay.OnDisconnect = [this](TIdPeerThread* t) {
      auto* mapped = static_cast<TIdMappedPortThread*>(t);
      if (mapped->OutboundClient() && mapped->OutboundClient()->Socket()) {
        (mapped->ZeroCopy() ? zeroCopyPairs : copyPairs)++;
      }
      note("disconnect");
    };
    relay.OnException = [this](TIdPeerThread*, const std::exception& e) {
      if (auto* s = dynamic_cast<const EIdSocketError*>(&e)) lastSocketError = s->LastError();
      note(std::string("exception: ") + e.what());
    };
    if (configure) configure(relay);
    relay.setActive(true);
  }
  int port() { return relay.Bindings()[0].Port(); }
  void note(const std::string& what) {
    std::lock_guard lock(m);
    events.push_back(what);
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(m);
    return events;
  }
  bool has(const std::string& what) {
    auto e = snapshot();
    return std::find(e.begin(), e.end(), what) != e.end();
  }
  bool waitIdle() { return waitUntil([&] { return relay.ActivePeerCount() == 0 && has("disconnect"); }); }
  bool copies() const { return variant_.path == Path::kCopy; }
  // Every pair that relayed went the way the variant asks for.
  void expectPathUsed() {
    if (copies()) {
      EXPECT_EQ(zeroCopyPairs, 0);
    } else {
      EXPECT_EQ(copyPairs, 0);
      EXPECT_GT(zeroCopyPairs, 0);
    }
  }

  // The events' targets come first, so that they outlive the pairs the relay ends on its way out.
  Variant variant_;
  std::mutex m;
  std::vector<std::string> events;
  std::atomic<std::size_t> localBytes{0};
  std::atomic<std::size_t> remoteBytes{0};
  std::atomic<int> lastSocketError{0};
  std::atomic<int> copyPairs{0};
  std::atomic<int> zeroCopyPairs{0};
  TIdThreadMgrPool pool;  // outlives the relay's threads
  TIdMappedPortTCP relay;
};

class MappedPort : public testing::TestWithParam<Variant> {
 protected:
  std::unique_ptr<Relay> makeRelay(int targetPort, std::string host = "127.0.0.1",
                                   const std::function<void(TIdMappedPortTCP&)>& configure = {}) {
    return std::make_unique<Relay>(targetPort, std::move(host), GetParam(), configure);
  }
};

INSTANTIATE_TEST_SUITE_P(AllPathsAndManagers, MappedPort,
                         testing::Values(Variant{Path::kCopy, Threads::kDefault}, Variant{Path::kZeroCopy, Threads::kDefault},
                                         Variant{Path::kCopy, Threads::kPooled}, Variant{Path::kZeroCopy, Threads::kPooled}),
                         variantName);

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

TEST_P(MappedPort, RelaysBothWaysWithEventsInOrder) {
  LoopbackServer echo(test::echoHandler);
  for (const char* host : {"127.0.0.1", "LocalHost"}) {
    SCOPED_TRACE(host);
    auto rp = makeRelay(echo.port(), host);
    Relay& r = *rp;
    int fd = connectTo(r.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "ping"));
    EXPECT_EQ(readExactly(fd, 4, 3000), "ping");
    test::closeSocket(fd);
    ASSERT_TRUE(r.waitIdle());
    std::vector<std::string> expected = {"connect", "outbound connected", "disconnect"};
    EXPECT_EQ(r.snapshot(), expected);
    if (r.copies()) {
      EXPECT_EQ(r.localBytes, 4u);
      EXPECT_EQ(r.remoteBytes, 4u);
    }
    r.expectPathUsed();
  }
}

TEST_P(MappedPort, OutboundFailureClosesLocalConnectionWithoutAByte) {
  struct Case {
    const char* name;
    std::string host;
    int port;
    std::string event;
  };
  const Case cases[] = {
      {"refused", "127.0.0.1", test::unusedPort(), "outbound failed: Socket Error # 10061\r\nConnection refused."},
      {"unresolvable", "no-such-relay.invalid", 9522, "outbound failed: Socket Error # 11001\r\nHost not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rp = makeRelay(c.port, c.host);
    Relay& r = *rp;
    int fd = connectTo(r.port());
    ASSERT_GE(fd, 0) << "the local connection is accepted first";
    int error = 0;
    EXPECT_EQ(readAll(fd, 100, 5000, &error), "");
    EXPECT_NE(error, -1) << "local connection left open";
    test::closeSocket(fd);
    ASSERT_TRUE(r.waitIdle());
    std::vector<std::string> expected = {"connect", c.event, "disconnect"};
    EXPECT_EQ(r.snapshot(), expected);
  }
}

TEST_P(MappedPort, BytesBeforeRemoteCloseArriveThenThePairEnds) {
  const std::string greeting = pattern(100000, 1);
  LoopbackServer server([&](int fd) {
    sendAll(fd, greeting);
    test::closeSocket(fd);
  });
  auto rp = makeRelay(server.port());
  Relay& r = *rp;
  int fd = connectTo(r.port());
  int error = 0;
  EXPECT_EQ(readAll(fd, greeting.size() + 10, 5000, &error), greeting);
  EXPECT_EQ(error, 0);
  test::closeSocket(fd);
  ASSERT_TRUE(r.waitIdle());
  EXPECT_TRUE(r.has("outbound disconnect"));
  r.expectPathUsed();
}

// The local side stops sending while the remote still answers: the answer must arrive whole.
TEST_P(MappedPort, HalfCloseFromLocalKeepsTheAnswerFlowing) {
  const std::string request = pattern(300000, 2);
  const std::string answer = pattern(3 << 20, 3);
  std::atomic<bool> requestWhole{false};
  LoopbackServer server([&](int fd) {
    requestWhole = readAll(fd, request.size() + 1, 5000) == request;  // until the forwarded FIN
    sendAll(fd, answer);
    test::closeSocket(fd);
  });
  auto rp = makeRelay(server.port());
  Relay& r = *rp;
  int fd = connectTo(r.port());
  ASSERT_TRUE(sendAll(fd, request));
  test::shutdownSending(fd);
  int error = 0;
  std::string got = readAll(fd, answer.size() + 1, 5000, &error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(got == answer) << "got " << got.size() << " of " << answer.size();
  EXPECT_TRUE(requestWhole);
  test::closeSocket(fd);
  ASSERT_TRUE(r.waitIdle());
  r.expectPathUsed();
}

// The remote stops sending first while the local side still uploads.
TEST_P(MappedPort, HalfCloseFromRemoteKeepsTheUploadFlowing) {
  const std::string upload = pattern(3 << 20, 4);
  std::atomic<bool> uploadWhole{false};
  std::atomic<bool> handled{false};
  LoopbackServer server([&](int fd) {
    sendAll(fd, "bye");
    test::shutdownSending(fd);
    uploadWhole = readAll(fd, upload.size() + 1, 5000) == upload;
    handled = true;
    test::closeSocket(fd);
  });
  auto rp = makeRelay(server.port());
  Relay& r = *rp;
  int fd = connectTo(r.port());
  std::thread writer([&] {
    sendAll(fd, upload);
    test::shutdownSending(fd);
  });
  int error = 0;
  EXPECT_EQ(readAll(fd, 100, 5000, &error), "bye");
  EXPECT_EQ(error, 0);
  writer.join();
  test::closeSocket(fd);
  ASSERT_TRUE(r.waitIdle());
  ASSERT_TRUE(waitUntil([&] { return handled.load(); }));
  EXPECT_TRUE(uploadWhole);
  r.expectPathUsed();
}

TEST_P(MappedPort, SixtyFourMebibytesEachWayAtOnceArriveCompleteAndInOrder) {
  LoopbackServer echo(test::echoHandler);
  auto rp = makeRelay(echo.port());
  Relay& r = *rp;
  const std::string data = pattern(64u << 20, 5);
  int fd = connectTo(r.port());
  std::thread writer([&] { sendAll(fd, data); });
  std::string got = readAll(fd, data.size(), 20000);
  writer.join();
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  test::closeSocket(fd);
  ASSERT_TRUE(r.waitIdle());
  if (r.copies()) {
    EXPECT_EQ(r.localBytes, data.size());
    EXPECT_EQ(r.remoteBytes, data.size());
  }
  r.expectPathUsed();
}

TEST_P(MappedPort, TwoClientsAreRelayedIndependently) {
  LoopbackServer echo(test::echoHandler);
  auto rp = makeRelay(echo.port());
  Relay& r = *rp;
  int a = connectTo(r.port());
  int b = connectTo(r.port());
  sendAll(a, "from a");
  sendAll(b, "from b");
  EXPECT_EQ(readExactly(b, 6, 3000), "from b");
  EXPECT_EQ(readExactly(a, 6, 3000), "from a");
  test::resetClose(a);
  ASSERT_TRUE(waitUntil([&] { return r.relay.ActivePeerCount() == 1; }));
  sendAll(b, "still here");
  EXPECT_EQ(readExactly(b, 10, 3000), "still here");
  EXPECT_EQ(echo.accepted(), 2);
  test::closeSocket(b);
  ASSERT_TRUE(waitUntil([&] { return r.relay.ActivePeerCount() == 0; }));
}

// The local client reads nothing while the remote floods it; its own upload must still get through.
TEST_P(MappedPort, AStalledDirectionDoesNotStopTheOther) {
  const std::string upload = pattern(8 << 20, 6);
  std::atomic<bool> uploadWhole{false};
  std::atomic<bool> done{false};
  LoopbackServer server([&](int fd) {
    std::thread flood([&] {
      const std::string chunk(1 << 16, 'f');
      while (!done && sendAll(fd, chunk)) {
      }
    });
    uploadWhole = readAll(fd, upload.size(), 10000) == upload;
    done = true;
    test::shutdownBoth(fd);
    flood.join();
    test::closeSocket(fd);
  });
  auto rp = makeRelay(server.port());
  Relay& r = *rp;
  int fd = connectTo(r.port());
  ASSERT_TRUE(sendAll(fd, upload));
  EXPECT_TRUE(waitUntil([&] { return done.load(); }, 15s));
  EXPECT_TRUE(uploadWhole);
  test::resetClose(fd);
  ASSERT_TRUE(r.waitIdle());
  r.expectPathUsed();
}

TEST_P(MappedPort, ResetsEndThePairFromEitherSide) {
  for (bool remoteResets : {true, false}) {
    SCOPED_TRACE(remoteResets ? "remote resets" : "local resets");
    if (remoteResets && test::runningUnderWine()) {
      // Wine hands out the data still buffered and then an orderly end where Windows and Linux
      // discard it and report the reset (10054): the remote reset is checked on those only.
      continue;
    }
    std::atomic<bool> remoteSawEnd{false};
    LoopbackServer server([&](int fd) {
      sendAll(fd, pattern(200000, 7));
      if (remoteResets) {
        readExactly(fd, 1, 3000);
        test::resetClose(fd);
        return;
      }
      readAll(fd, 1 << 20, 5000);
      remoteSawEnd = true;
      test::closeSocket(fd);
    });
    auto rp = makeRelay(server.port());
    Relay& r = *rp;
    int fd = connectTo(r.port());
    sendAll(fd, "x");
    readExactly(fd, 1000, 3000);
    if (remoteResets) {
      int error = 0;
      readAll(fd, 1 << 20, 5000, &error);
      EXPECT_NE(error, -1) << "local connection left open";
      test::closeSocket(fd);
      ASSERT_TRUE(r.waitIdle());
      EXPECT_TRUE(r.has("outbound disconnect"));
      EXPECT_EQ(r.lastSocketError, 10054);
    } else {
      test::resetClose(fd);
      ASSERT_TRUE(r.waitIdle());
      EXPECT_TRUE(waitUntil([&] { return remoteSawEnd.load(); }));
    }
  }
}

TEST_P(MappedPort, DeactivationEndsIdleAndBusyPairsAndLeaksNothing) {
  std::atomic<int> remoteEnded{0};
  LoopbackServer server([&](int fd) {
    test::readAll(fd, std::size_t(1) << 40, 10000);  // sink until the relay closes
    ++remoteEnded;
    test::closeSocket(fd);
  });
  const int fdsBefore = test::openFdCount();
  const int threadsBefore = test::threadCount();
  {
    auto rp = makeRelay(server.port());
    Relay& r = *rp;
    int idle = connectTo(r.port());
    int busy = connectTo(r.port());
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
      const std::string chunk(1 << 16, 'b');
      while (!stop && sendAll(busy, chunk)) {
      }
    });
    ASSERT_TRUE(waitUntil([&] { return r.relay.ActivePeerCount() == 2 && server.accepted() == 2; }));
    std::this_thread::sleep_for(50ms);
    auto start = std::chrono::steady_clock::now();
    r.relay.setActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(r.relay.TerminateWaitTime()));
    EXPECT_EQ(r.relay.ActivePeerCount(), 0u);
    int error = 0;
    readAll(idle, 100, 3000, &error);
    EXPECT_NE(error, -1) << "idle connection left open";
    stop = true;
    test::shutdownBoth(busy);
    pusher.join();
    test::closeSocket(idle);
    test::closeSocket(busy);
    EXPECT_TRUE(waitUntil([&] { return remoteEnded == 2; }));
  }
  // The target's own threads end just after they report.
  EXPECT_TRUE(waitUntil([&] { return test::openFdCount() == fdsBefore; })) << test::openFdCount() << " " << fdsBefore;
  EXPECT_TRUE(waitUntil([&] { return test::threadCount() == threadsBefore; })) << test::threadCount() << " " << threadsBefore;
}

// A client that half-closes against a target that takes the request and then neither answers
// nor closes would otherwise keep a thread and two sockets for ever.
TEST_P(MappedPort, AHalfClosedPairOnWhichNothingMovesIsEnded) {
  std::atomic<bool> requestWhole{false};
  std::atomic<bool> release{false};
  LoopbackServer server([&](int fd) {
    requestWhole = readAll(fd, 100, 5000) == "request";  // until the forwarded FIN
    waitUntil([&] { return release.load(); }, 10s);     // holds its end open, silent
    ::close(fd);
  });
  const int fdsBefore = test::openFdCount();
  const int threadsBefore = test::threadCount();
  {
    auto rp = makeRelay(server.port(), "127.0.0.1", [](TIdMappedPortTCP& m) { m.setHalfClosedTimeout(300); });
    Relay& r = *rp;
    int fd = connectTo(r.port());
    ASSERT_TRUE(sendAll(fd, "request"));
    ::shutdown(fd, SHUT_WR);
    int error = 0;
    EXPECT_EQ(readAll(fd, 100, 5000, &error), "");
    EXPECT_EQ(error, 0) << "the silent pair was not ended";
    EXPECT_TRUE(requestWhole);
    ASSERT_TRUE(r.waitIdle());
    ::close(fd);
    release = true;
  }
  // Once the target's own end is gone too, nothing of the pair is left.
  EXPECT_TRUE(waitUntil([&] { return test::openFdCount() == fdsBefore; })) << test::openFdCount() << " " << fdsBefore;
  EXPECT_TRUE(waitUntil([&] { return test::threadCount() == threadsBefore; })) << test::threadCount() << " " << threadsBefore;
}

// Only silence ends a half-closed pair: an answer that keeps coming, if slowly, arrives whole.
TEST_P(MappedPort, AHalfClosedPairThatKeepsMovingIsNotEnded) {
  LoopbackServer server([&](int fd) {
    readAll(fd, 100, 5000);
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(100ms);
      sendAll(fd, "part");
    }
    ::close(fd);
  });
  auto rp = makeRelay(server.port(), "127.0.0.1", [](TIdMappedPortTCP& m) { m.setHalfClosedTimeout(1500); });
  Relay& r = *rp;
  int fd = connectTo(r.port());
  ASSERT_TRUE(sendAll(fd, "request"));
  ::shutdown(fd, SHUT_WR);
  int error = 0;
  EXPECT_EQ(readAll(fd, 100, 5000, &error), "partpartpartpartpartpartpartpart");
  EXPECT_EQ(error, 0);
  ::close(fd);
  ASSERT_TRUE(r.waitIdle());
}

TEST_P(MappedPort, TheConnectTimeOutIsHonoured) {
  BlackHole target;
  auto rp = makeRelay(target.port(), "127.0.0.1", [](TIdMappedPortTCP& m) { m.setConnectTimeOut(300); });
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
TEST_P(MappedPort, AClientThatLeavesDuringTheConnectEndsIt) {
  BlackHole target;
  auto rp = makeRelay(target.port());
  Relay& r = *rp;
  int fd = connectTo(r.port());
  ASSERT_TRUE(waitUntil([&] { return r.has("connect"); }));
  std::this_thread::sleep_for(50ms);
  ::close(fd);
  EXPECT_TRUE(waitUntil([&] { return r.relay.ActivePeerCount() == 0; }, 5s)) << "the peer still waits for the connect";
  EXPECT_TRUE(r.has("disconnect"));
}

// A client that sends its request and half-closes before the target answers the connect still
// gets its answer.
TEST_P(MappedPort, AClientThatHalfClosesAfterItsRequestDuringTheConnectIsServed) {
  BlackHole target;
  auto rp = makeRelay(target.port());
  Relay& r = *rp;
  int fd = connectTo(r.port());
  ASSERT_TRUE(waitUntil([&] { return r.has("connect"); }));
  ASSERT_TRUE(sendAll(fd, "request"));
  ::shutdown(fd, SHUT_WR);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(r.relay.ActivePeerCount(), 1u);
  // Make room: the relay's connect goes through at its next try and the request arrives.
  std::string got;
  ASSERT_TRUE(waitUntil(
      [&] {
        target.takeAll();
        return r.has("outbound connected");
      },
      10s));
  ::close(fd);
}

TEST(TIdThreadMgrPool, SequentialConnectionsReuseOneThread) {
  LoopbackServer echo(test::echoHandler);
  auto r = std::make_unique<Relay>(echo.port(), "127.0.0.1", Variant{Path::kZeroCopy, Threads::kPooled});
  std::mutex m;
  std::set<std::thread::id> ids;
  r->relay.OnConnect = [&](TIdPeerThread*) {
    std::lock_guard lock(m);
    ids.insert(std::this_thread::get_id());
  };
  for (int i = 0; i < 20; ++i) {
    int fd = connectTo(r->port());
    ASSERT_TRUE(sendAll(fd, "x"));
    ASSERT_EQ(readExactly(fd, 1, 3000), "x");
    ::close(fd);
    ASSERT_TRUE(waitUntil([&] { return r->relay.ActivePeerCount() == 0 && r->pool.IdleCount() == 1; }));
  }
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(r->pool.ThreadCount(), 1u);
}

TEST(TIdThreadMgrPool, KeepsAtMostPoolSizeAndEndsThreadsIdleTooLong) {
  LoopbackServer echo(test::echoHandler);
  const int threadsBefore = test::threadCount();
  TIdThreadMgrPool pool(2, 300ms);
  {
    TIdMappedPortTCP relay;
    relay.setThreadMgr(&pool);
    relay.setMappedHost("127.0.0.1");
    relay.setMappedPort(echo.port());
    relay.Bindings().Add().setIP("127.0.0.1");
    relay.setActive(true);
    std::vector<int> clients;
    for (int i = 0; i < 5; ++i) {
      clients.push_back(connectTo(relay.Bindings()[0].Port()));
      ASSERT_TRUE(sendAll(clients.back(), "y"));
      ASSERT_EQ(readExactly(clients.back(), 1, 3000), "y");
    }
    for (int fd : clients) ::close(fd);
    ASSERT_TRUE(waitUntil([&] { return relay.ActivePeerCount() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return pool.IdleCount() == 2 && pool.ThreadCount() == 2; })) << pool.ThreadCount();
    // The listener reaps the threads that ended once they have waited too long.
    EXPECT_TRUE(waitUntil([&] { return pool.IdleCount() == 0 && pool.ThreadCount() == 0; }, 5s)) << pool.ThreadCount();
    // A pool emptied by the time-out still serves.
    int fd = connectTo(relay.Bindings()[0].Port());
    ASSERT_TRUE(sendAll(fd, "z"));
    EXPECT_EQ(readExactly(fd, 1, 3000), "z");
    ::close(fd);
  }
  EXPECT_TRUE(waitUntil([&] { return test::threadCount() == threadsBefore + static_cast<int>(pool.ThreadCount()); }));
}

}  // namespace
}  // namespace velmora
