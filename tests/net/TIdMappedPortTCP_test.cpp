/*
 * Runs each TIdMappedPortTCP test against four variants: the copying and zero-copy relay paths,
 * each with the default and the pooled thread manager. Every test starts a LoopbackServer as the
 * mapped target, builds a Relay in front of it and drives raw client sockets through it. The tests
 * check recorded event order, byte totals, whole data under half-close, resets and stalls,
 * deactivation without leaked descriptors or threads, and the half-closed time-out. The last three
 * tests use TIdThreadMgrPool directly, checking thread reuse, event counts under a burst, and the
 * pool's size limit and idle time-out.
 */
#include "net/TIdMappedPortTCP.h"

#include <gtest/gtest.h>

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
#include "net/MappedPortRelay.h"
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
using test::MappedPort;
using test::Path;
using test::Relay;
using test::Threads;
using test::Variant;
using test::variantName;
using test::waitUntil;

// Every TEST_P of the MappedPort suite runs once per variant listed here, and variantName gives
// each run its readable suffix.
INSTANTIATE_TEST_SUITE_P(AllPathsAndManagers, MappedPort,
                         testing::Values(Variant{Path::kCopy, Threads::kDefault}, Variant{Path::kZeroCopy, Threads::kDefault},
                                         Variant{Path::kCopy, Threads::kPooled}, Variant{Path::kZeroCopy, Threads::kPooled}),
                         variantName);

TEST_P(MappedPort, RelaysBothWaysWithEventsInOrder) {
  LoopbackServer echo(test::echoHandler);
  // The second host is a name rather than a numeric address, so the relay must resolve it before
  // its outbound connect; each host gets a fresh relay.
  for (const char* host : {"127.0.0.1", "LocalHost"}) {
    SCOPED_TRACE(host);
    auto rp = makeRelay(echo.port(), host);
    Relay& r = *rp;
    int fd = connectTo(r.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "ping"));
    EXPECT_EQ(readExactly(fd, 4, 3000), "ping");
    test::closeSocket(fd);
    // Waiting for the relay to go idle before taking the snapshot makes sure the "disconnect"
    // event has been recorded; a snapshot taken earlier could lack it.
    ASSERT_TRUE(r.waitIdle());
    std::vector<std::string> expected = {"connect", "outbound connected", "disconnect"};
    EXPECT_EQ(r.snapshot(), expected);
    // The byte totals are compared only when copies() is true; each direction then carried exactly
    // the 4 bytes of "ping".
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
  // The event text carries the Windows Sockets number, then CRLF and the message. ".invalid" is a
  // reserved top-level name, so its lookup fails before port 9522 is ever tried.
  const Case cases[] = {
      {"refused", "127.0.0.1", test::unusedPort(), "outbound failed: Socket Error # 10061\r\nConnection refused."},
      {"unresolvable", "no-such-relay.invalid", 9522, "outbound failed: Socket Error # 11001\r\nHost not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rp = makeRelay(c.port, c.host);
    Relay& r = *rp;
    int fd = connectTo(r.port());
    // The relay accepts the local client before trying the target, so this connect succeeds even
    // though the target cannot be reached.
    ASSERT_GE(fd, 0) << "the local connection is accepted first";
    int error = 0;
    // No byte may reach the client; an error other than -1 means the relay ended the local side
    // rather than leaving it open until the read gave up.
    EXPECT_EQ(readAll(fd, 100, 5000, &error), "");
    EXPECT_NE(error, -1) << "local connection left open";
    test::closeSocket(fd);
    ASSERT_TRUE(r.waitIdle());
    std::vector<std::string> expected = {"connect", c.event, "disconnect"};
    EXPECT_EQ(r.snapshot(), expected);
  }
}

TEST_P(MappedPort, BytesBeforeRemoteCloseArriveThenThePairEnds) {
  // 100000 patterned bytes, sent before the target closes, must all come out ahead of the end.
  const std::string greeting = pattern(100000, 1);
  LoopbackServer server([&](int fd) {
    sendAll(fd, greeting);
    test::closeSocket(fd);
  });
  auto rp = makeRelay(server.port());
  Relay& r = *rp;
  int fd = connectTo(r.port());
  int error = 0;
  // The limit is above the greeting size, so readAll can stop only at the end of the stream; error
  // 0 means that end was orderly.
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
  // 3 << 20 is 3145728 bytes, far more than socket buffers hold, so the answer must keep flowing
  // after the client's FIN.
  const std::string answer = pattern(3 << 20, 3);
  std::atomic<bool> requestWhole{false};
  LoopbackServer server([&](int fd) {
    // A limit one byte above the request means this read can end only when the relay forwards the
    // client's half-close.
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
  // A limit one byte above the answer again forces the read to end at the stream end, not at a
  // byte count.
  std::string got = readAll(fd, answer.size() + 1, 5000, &error);
  EXPECT_EQ(error, 0);
  // Comparing with == and printing only the sizes keeps a mismatch from dumping megabytes into the
  // log.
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
    // The target sends "bye" and half-closes first, then goes on reading the upload until its end.
    sendAll(fd, "bye");
    test::shutdownSending(fd);
    uploadWhole = readAll(fd, upload.size() + 1, 5000) == upload;
    handled = true;
    test::closeSocket(fd);
  });
  auto rp = makeRelay(server.port());
  Relay& r = *rp;
  int fd = connectTo(r.port());
  // The 3 MiB upload is written on its own thread because it may block on full buffers while the
  // main thread must read "bye" and the forwarded end.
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
  // waitIdle covers only the relay; the target's handler is waited for separately before
  // uploadWhole is read.
  ASSERT_TRUE(waitUntil([&] { return handled.load(); }));
  EXPECT_TRUE(uploadWhole);
  r.expectPathUsed();
}

TEST_P(MappedPort, SixtyFourMebibytesEachWayAtOnceArriveCompleteAndInOrder) {
  LoopbackServer echo(test::echoHandler);
  auto rp = makeRelay(echo.port());
  Relay& r = *rp;
  // 64u << 20 is 67108864 bytes.
  const std::string data = pattern(64u << 20, 5);
  int fd = connectTo(r.port());
  // Writing and reading must overlap: the echo returns data while it still receives, so sending
  // everything first would fill both directions' buffers and block.
  std::thread writer([&] { sendAll(fd, data); });
  // readAll returns as soon as data.size() bytes have come, within 20000.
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
  // Reading b before a shows that each answer comes back to its own client, whatever the order.
  EXPECT_EQ(readExactly(b, 6, 3000), "from b");
  EXPECT_EQ(readExactly(a, 6, 3000), "from a");
  // A resets its connection; only its pair may end, bringing the count to one while b keeps
  // working.
  test::resetClose(a);
  ASSERT_TRUE(waitUntil([&] { return r.relay.ActivePeerCount() == 1; }));
  sendAll(b, "still here");
  EXPECT_EQ(readExactly(b, 10, 3000), "still here");
  // One outbound connection per client reached the echo server.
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
    // The flood sends 64 KiB chunks until told to stop or a send fails; the client never reads, so
    // this direction stalls once buffers fill.
    std::thread flood([&] {
      const std::string chunk(1 << 16, 'f');
      while (!done && sendAll(fd, chunk)) {
      }
    });
    // The read stops once the whole 8 MiB upload has come through despite the stalled reverse
    // direction.
    uploadWhole = readAll(fd, upload.size(), 10000) == upload;
    done = true;
    // Shutting both directions wakes the flood thread's blocked send so it fails and the loop
    // ends; joining first would hang.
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
  // The client ends with a reset, dropping the flood data it never read.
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
      // 200000 bytes are sent so that most are still buffered in the relay and the client when the
      // reset comes.
      sendAll(fd, pattern(200000, 7));
      if (remoteResets) {
        // The reset waits for the client's "x", so it comes after data has crossed both ways.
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
    // Only 1000 of the 200000 bytes are read; the rest is still pending when the target resets.
    readExactly(fd, 1000, 3000);
    if (remoteResets) {
      int error = 0;
      readAll(fd, 1 << 20, 5000, &error);
      EXPECT_NE(error, -1) << "local connection left open";
      test::closeSocket(fd);
      ASSERT_TRUE(r.waitIdle());
      EXPECT_TRUE(r.has("outbound disconnect"));
      // 10054 is the Windows Sockets connection-reset number the relay reports for the target's
      // reset.
      EXPECT_EQ(r.lastSocketError, 10054);
    } else {
      // The client resets this time; the target's read must then end, showing the relay closed the
      // outbound side.
      test::resetClose(fd);
      ASSERT_TRUE(r.waitIdle());
      EXPECT_TRUE(waitUntil([&] { return remoteSawEnd.load(); }));
    }
  }
}

TEST_P(MappedPort, DeactivationEndsIdleAndBusyPairsAndLeaksNothing) {
  std::atomic<int> remoteEnded{0};
  LoopbackServer server([&](int fd) {
    // The 1 << 40 limit is never reached, so the read lasts until the relay closes or 10000
    // passes.
    test::readAll(fd, std::size_t(1) << 40, 10000);  // sink until the relay closes
    ++remoteEnded;
    test::closeSocket(fd);
  });
  // Descriptor and thread counts are taken before the relay exists and compared after its scope
  // ends.
  const int fdsBefore = test::openFdCount();
  const int threadsBefore = test::threadCount();
  {
    auto rp = makeRelay(server.port());
    Relay& r = *rp;
    int idle = connectTo(r.port());
    int busy = connectTo(r.port());
    std::atomic<bool> stop{false};
    // The pusher keeps data moving through one pair, so deactivation must end a busy pair as well
    // as an idle one.
    std::thread pusher([&] {
      const std::string chunk(1 << 16, 'b');
      while (!stop && sendAll(busy, chunk)) {
      }
    });
    // Both pairs must be established on both sides before deactivation, so neither is still being
    // set up.
    ASSERT_TRUE(waitUntil([&] { return r.relay.ActivePeerCount() == 2 && server.accepted() == 2; }));
    std::this_thread::sleep_for(50ms);
    auto start = std::chrono::steady_clock::now();
    r.relay.setActive(false);
    // Deactivation must finish within TerminateWaitTime, so both peers ended on their own rather
    // than by the wait running out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(r.relay.TerminateWaitTime));
    EXPECT_EQ(r.relay.ActivePeerCount(), 0u);
    int error = 0;
    readAll(idle, 100, 3000, &error);
    EXPECT_NE(error, -1) << "idle connection left open";
    stop = true;
    // Shutting the busy socket wakes a send blocked on full buffers so the pusher's loop ends and
    // join returns.
    test::shutdownBoth(busy);
    pusher.join();
    test::closeSocket(idle);
    test::closeSocket(busy);
    // Both outbound connections were closed by the relay, ending both of the target's sink reads.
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
    // The target holds its end open and silent for up to 10s or until released.
    waitUntil([&] { return release.load(); }, 10s);     // holds its end open, silent
    test::closeSocket(fd);
  });
  const int fdsBefore = test::openFdCount();
  const int threadsBefore = test::threadCount();
  {
    // A short half-closed time-out of 300 is set through the configuring callback before the relay
    // starts.
    auto rp = makeRelay(server.port(), "127.0.0.1", [](TIdMappedPortTCP& m) { m.setHalfClosedTimeout(300); });
    Relay& r = *rp;
    int fd = connectTo(r.port());
    ASSERT_TRUE(sendAll(fd, "request"));
    test::shutdownSending(fd);
    int error = 0;
    // An empty read with error 0 means the relay ended the pair in an orderly way although the
    // target neither answered nor closed.
    EXPECT_EQ(readAll(fd, 100, 5000, &error), "");
    EXPECT_EQ(error, 0) << "the silent pair was not ended";
    EXPECT_TRUE(requestWhole);
    ASSERT_TRUE(r.waitIdle());
    test::closeSocket(fd);
    // Releasing the target only now lets its end close so the descriptor and thread counts can
    // return.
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
    // Eight "part" blocks with 100ms pauses keep the half-closed pair moving well within its 1500
    // time-out.
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(100ms);
      sendAll(fd, "part");
    }
    test::closeSocket(fd);
  });
  auto rp = makeRelay(server.port(), "127.0.0.1", [](TIdMappedPortTCP& m) { m.setHalfClosedTimeout(1500); });
  Relay& r = *rp;
  int fd = connectTo(r.port());
  ASSERT_TRUE(sendAll(fd, "request"));
  test::shutdownSending(fd);
  int error = 0;
  // 8 × 4 = 32 bytes, whole and in order, and then an orderly end.
  EXPECT_EQ(readAll(fd, 100, 5000, &error), "partpartpartpartpartpartpartpart");
  EXPECT_EQ(error, 0);
  test::closeSocket(fd);
  ASSERT_TRUE(r.waitIdle());
}

TEST(TIdThreadMgrPool, SequentialConnectionsReuseOneThread) {
  LoopbackServer echo(test::echoHandler);
  // The relay is built by hand in its pooled zero-copy form so the test can reach its pool.
  auto r = std::make_unique<Relay>(echo.port(), "127.0.0.1", Variant{Path::kZeroCopy, Threads::kPooled});
  std::mutex m;
  std::set<std::thread::id> ids;
  // OnConnect runs on the thread serving the connection, so its id shows which pool thread took
  // it.
  r->relay.OnConnect = [&](TIdPeerThread*) {
    std::lock_guard lock(m);
    ids.insert(std::this_thread::get_id());
  };
  for (int i = 0; i < 20; ++i) {
    int fd = connectTo(r->port());
    ASSERT_TRUE(sendAll(fd, "x"));
    ASSERT_EQ(readExactly(fd, 1, 3000), "x");
    test::closeSocket(fd);
    // The next connect waits until the pool holds one idle thread; a connection arriving while
    // that thread was still busy could start a second one.
    ASSERT_TRUE(waitUntil([&] { return r->relay.ActivePeerCount() == 0 && r->pool.IdleCount() == 1; }));
  }
  // All 20 connections ran on one thread, and the pool kept only that thread.
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(r->pool.ThreadCount(), 1u);
}

TEST(TIdThreadMgrPool, ABurstOfShortConnectionsIsRelayedWholeWithItsEventsOnce) {
  // Under a burst, a kept thread takes a connection that queued while it finished its last one;
  // every connection must still be relayed whole and fire its events once.
  LoopbackServer echo(test::echoHandler);
  auto r = std::make_unique<Relay>(echo.port(), "127.0.0.1", Variant{Path::kZeroCopy, Threads::kPooled});
  std::atomic<int> connects{0};
  std::atomic<int> disconnects{0};
  r->relay.OnConnect = [&](TIdPeerThread*) { ++connects; };
  r->relay.OnDisconnect = [&](TIdPeerThread*) { ++disconnects; };
  // 16 × 25 = 400 connections, made concurrently.
  constexpr int kClients = 16;
  constexpr int kRounds = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      // Each client sends 100 copies of its own letter, 'a' to 'p', so a mixed-up answer would not
      // match.
      const std::string message(100, static_cast<char>('a' + c));
      for (int i = 0; i < kRounds; ++i) {
        int fd = connectTo(r->port());
        // A failure on a client thread is counted and checked once after all threads join.
        if (!sendAll(fd, message) || readExactly(fd, message.size(), 5000) != message) ++failures;
        test::closeSocket(fd);
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(failures.load(), 0);
  // OnDisconnect may fire after the client's close returns, so the count is awaited until all 400
  // have ended.
  ASSERT_TRUE(waitUntil([&] { return r->relay.ActivePeerCount() == 0 && disconnects.load() == kClients * kRounds; }))
      << disconnects.load();
  // Each of the 400 connections fired OnConnect exactly once.
  EXPECT_EQ(connects.load(), kClients * kRounds);
}

TEST(TIdThreadMgrPool, KeepsAtMostPoolSizeAndEndsThreadsIdleTooLong) {
  LoopbackServer echo(test::echoHandler);
  const int threadsBefore = test::threadCount();
  // As the checks below show, the pool keeps at most 2 idle threads and ends those idle longer
  // than 300ms.
  TIdThreadMgrPool pool(2, 300ms);
  {
    TIdMappedPortTCP relay;
    relay.setThreadMgr(&pool);
    relay.setMappedHost("127.0.0.1");
    relay.setMappedPort(echo.port());
    relay.Bindings().Add().setIP("127.0.0.1");
    relay.setActive(true);
    std::vector<int> clients;
    // Five clients stay connected at once, so five threads are busy together.
    for (int i = 0; i < 5; ++i) {
      clients.push_back(connectTo(relay.Bindings()[0].Port()));
      ASSERT_TRUE(sendAll(clients.back(), "y"));
      ASSERT_EQ(readExactly(clients.back(), 1, 3000), "y");
    }
    for (int fd : clients) test::closeSocket(fd);
    ASSERT_TRUE(waitUntil([&] { return relay.ActivePeerCount() == 0; }));
    // After the five close, only two threads are kept, both idle.
    EXPECT_TRUE(waitUntil([&] { return pool.IdleCount() == 2 && pool.ThreadCount() == 2; })) << pool.ThreadCount();
    // The listener reaps the threads that ended once they have waited too long.
    EXPECT_TRUE(waitUntil([&] { return pool.IdleCount() == 0 && pool.ThreadCount() == 0; }, 5s)) << pool.ThreadCount();
    // A pool emptied by the time-out still serves.
    int fd = connectTo(relay.Bindings()[0].Port());
    // A connection after the idle time-out has emptied the pool is still served.
    ASSERT_TRUE(sendAll(fd, "z"));
    EXPECT_EQ(readExactly(fd, 1, 3000), "z");
    test::closeSocket(fd);
  }
  // The pool outlives the relay, so the threads it still holds are allowed on top of the earlier
  // count.
  EXPECT_TRUE(waitUntil([&] { return test::threadCount() == threadsBefore + static_cast<int>(pool.ThreadCount()); }));
}

}  // namespace
}  // namespace velmora
