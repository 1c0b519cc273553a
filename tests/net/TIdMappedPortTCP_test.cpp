#include "net/TIdMappedPortTCP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "net/IdExceptions.h"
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


// A relay on 127.0.0.1, port 0, that records its events.
class Relay {
 public:
  explicit Relay(int targetPort, std::string host = "127.0.0.1") {
    relay.setMappedHost(std::move(host));
    relay.setMappedPort(targetPort);
    relay.Bindings().Add().setIP("127.0.0.1");
    relay.OnConnect = [this](TIdPeerThread*) { note("connect"); };
    relay.OnOutboundConnect = [this](TIdMappedPortThread*, const std::exception* e) {
      note(e ? std::string("outbound failed: ") + e->what() : "outbound connected");
    };
    relay.OnExecute = [this](TIdPeerThread* t) { localBytes += static_cast<TIdMappedPortThread*>(t)->NetData().size(); };
    relay.OnOutboundData = [this](TIdMappedPortThread* t) { remoteBytes += t->NetData().size(); };
    relay.OnOutboundDisconnect = [this](TIdMappedPortThread*) { note("outbound disconnect"); };
    relay.OnDisconnect = [this](TIdPeerThread*) { note("disconnect"); };
    relay.OnException = [this](TIdPeerThread*, const std::exception& e) {
      if (auto* s = dynamic_cast<const EIdSocketError*>(&e)) lastSocketError = s->LastError();
      note(std::string("exception: ") + e.what());
    };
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

  TIdMappedPortTCP relay;
  std::mutex m;
  std::vector<std::string> events;
  std::atomic<std::size_t> localBytes{0};
  std::atomic<std::size_t> remoteBytes{0};
  std::atomic<int> lastSocketError{0};
};

TEST(TIdMappedPortTCP, RelaysBothWaysWithEventsInOrder) {
  LoopbackServer echo(test::echoHandler);
  for (const char* host : {"127.0.0.1", "LocalHost"}) {
    SCOPED_TRACE(host);
    Relay r(echo.port(), host);
    int fd = connectTo(r.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "ping"));
    EXPECT_EQ(readExactly(fd, 4, 3000), "ping");
    test::closeSocket(fd);
    ASSERT_TRUE(r.waitIdle());
    std::vector<std::string> expected = {"connect", "outbound connected", "disconnect"};
    EXPECT_EQ(r.snapshot(), expected);
    EXPECT_EQ(r.localBytes, 4u);
    EXPECT_EQ(r.remoteBytes, 4u);
  }
}

TEST(TIdMappedPortTCP, OutboundFailureClosesLocalConnectionWithoutAByte) {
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
    Relay r(c.port, c.host);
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

TEST(TIdMappedPortTCP, BytesBeforeRemoteCloseArriveThenThePairEnds) {
  const std::string greeting = pattern(100000, 1);
  LoopbackServer server([&](int fd) {
    sendAll(fd, greeting);
    test::closeSocket(fd);
  });
  Relay r(server.port());
  int fd = connectTo(r.port());
  int error = 0;
  EXPECT_EQ(readAll(fd, greeting.size() + 10, 5000, &error), greeting);
  EXPECT_EQ(error, 0);
  test::closeSocket(fd);
  ASSERT_TRUE(r.waitIdle());
  EXPECT_TRUE(r.has("outbound disconnect"));
}

// The local side stops sending while the remote still answers: the answer must arrive whole.
TEST(TIdMappedPortTCP, HalfCloseFromLocalKeepsTheAnswerFlowing) {
  const std::string request = pattern(300000, 2);
  const std::string answer = pattern(3 << 20, 3);
  std::atomic<bool> requestWhole{false};
  LoopbackServer server([&](int fd) {
    requestWhole = readAll(fd, request.size() + 1, 5000) == request;  // until the forwarded FIN
    sendAll(fd, answer);
    test::closeSocket(fd);
  });
  Relay r(server.port());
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
}

// The remote stops sending first while the local side still uploads.
TEST(TIdMappedPortTCP, HalfCloseFromRemoteKeepsTheUploadFlowing) {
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
  Relay r(server.port());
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
}

TEST(TIdMappedPortTCP, SixtyFourMebibytesEachWayAtOnceArriveCompleteAndInOrder) {
  LoopbackServer echo(test::echoHandler);
  Relay r(echo.port());
  const std::string data = pattern(64u << 20, 5);
  int fd = connectTo(r.port());
  std::thread writer([&] { sendAll(fd, data); });
  std::string got = readAll(fd, data.size(), 20000);
  writer.join();
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  test::closeSocket(fd);
  ASSERT_TRUE(r.waitIdle());
  EXPECT_EQ(r.localBytes, data.size());
  EXPECT_EQ(r.remoteBytes, data.size());
}

TEST(TIdMappedPortTCP, TwoClientsAreRelayedIndependently) {
  LoopbackServer echo(test::echoHandler);
  Relay r(echo.port());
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
TEST(TIdMappedPortTCP, AStalledDirectionDoesNotStopTheOther) {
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
  Relay r(server.port());
  int fd = connectTo(r.port());
  ASSERT_TRUE(sendAll(fd, upload));
  EXPECT_TRUE(waitUntil([&] { return done.load(); }, 15s));
  EXPECT_TRUE(uploadWhole);
  test::resetClose(fd);
  ASSERT_TRUE(r.waitIdle());
}

TEST(TIdMappedPortTCP, ResetsEndThePairFromEitherSide) {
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
    Relay r(server.port());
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

TEST(TIdMappedPortTCP, DeactivationEndsIdleAndBusyPairsAndLeaksNothing) {
  std::atomic<int> remoteEnded{0};
  LoopbackServer server([&](int fd) {
    test::readAll(fd, std::size_t(1) << 40, 10000);  // sink until the relay closes
    ++remoteEnded;
    test::closeSocket(fd);
  });
  const int fdsBefore = test::openFdCount();
  const int threadsBefore = test::threadCount();
  {
    Relay r(server.port());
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
  EXPECT_EQ(test::openFdCount(), fdsBefore);
  EXPECT_EQ(test::threadCount(), threadsBefore);
}

}  // namespace
}  // namespace velmora
