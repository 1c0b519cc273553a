/*
 * Tests TIdTCPServer's listening, serving and shutdown through the EchoServer fixture and
 * standalone servers. The fixture's OnExecute writes each read block back upper-cased, so an
 * answer proves it went through the handler. Its connect, disconnect and exception handlers feed
 * counters and a list guarded by a mutex, since they run on peer threads. Tests cover binding to
 * port zero or the default port, bind failures and their rollback, a missing execute handler,
 * deactivation with and without the wait running out, and reactivation and destruction while
 * active.
 */
#include "net/TIdTCPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "net/IdExceptions.h"
#include "net/LoopbackPeer.h"
#include "support/ProcessCensus.h"
#include "support/ThrowsWithText.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::connectTo;
using test::readAll;
using test::sendAll;
using test::throwsWithText;
using test::waitUntil;


// An echo server written against the connection operations; each block is sent back upper-cased
// so that the test sees it went through OnExecute.
class EchoServer : public ::testing::Test {
 protected:
  // The handlers are set before any test activates the server, so every peer thread sees them.
  void SetUp() override {
    server.OnConnect = [this](TIdPeerThread*) { ++connects; };
    server.OnDisconnect = [this](TIdPeerThread*) { ++disconnects; };
    server.OnExecute = [](TIdPeerThread* t) {
      std::string block = t->Connection()->CurrentReadBuffer();
      // The cast to unsigned char keeps std::toupper defined for bytes above 127.
      for (char& c : block) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      t->Connection()->Write(block);
    };
    // Peer threads report here concurrently, so each append is made under the mutex.
    server.OnException = [this](TIdPeerThread*, const std::exception& e) {
      std::lock_guard lock(m);
      errors.push_back(e.what());
    };
  }

  TIdTCPServer server;
  std::atomic<int> connects{0};
  std::atomic<int> disconnects{0};
  std::mutex m;
  std::vector<std::string> errors;
};

TEST_F(EchoServer, PortZeroShowsChosenPortAndServesConnections) {
  TIdSocketHandle& b = server.Bindings().Add();
  b.setIP("127.0.0.1");
  server.setActive(true);
  ASSERT_TRUE(server.Active());
  // The binding's port starts at zero; after activation Port() shows the one the system chose.
  ASSERT_GT(b.Port(), 0);

  int fd = connectTo(b.Port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(sendAll(fd, "hello"));
  EXPECT_EQ(test::readExactly(fd, 5, 3000), "HELLO");
  test::closeSocket(fd);
  // OnDisconnect runs on the peer thread after the client closes, so the count is awaited, not
  // read at once.
  EXPECT_TRUE(waitUntil([&] { return disconnects == 1; }));
  EXPECT_EQ(connects, 1);
  EXPECT_TRUE(waitUntil([&] { return server.ActivePeerCount() == 0; }));
  server.setActive(false);
  EXPECT_FALSE(server.Active());
}

TEST_F(EchoServer, EmptyBindingsListenOnAllInterfacesAtDefaultPort) {
  int port = test::unusedPort();
  server.setDefaultPort(port);
  server.setActive(true);
  ASSERT_EQ(server.Bindings().Count(), 1u);
  EXPECT_EQ(server.Bindings()[0].IP(), "0.0.0.0");
  EXPECT_EQ(server.Bindings()[0].Port(), port);
  for (const char* ip : {"127.0.0.1", "127.0.0.2"}) {
    SCOPED_TRACE(ip);
    int fd = connectTo(port, ip);
    ASSERT_GE(fd, 0);
    sendAll(fd, "x");
    EXPECT_EQ(test::readExactly(fd, 1, 3000), "X");
    test::closeSocket(fd);
  }
  server.setActive(false);
}

TEST_F(EchoServer, TwoBindingsServeAlikeAndSettingTheSameValueDoesNothing) {
  // Both bindings share the address with port zero, so each gets its own port.
  server.Bindings().Add().setIP("127.0.0.1");
  server.Bindings().Add().setIP("127.0.0.1");
  server.setActive(true);
  // Setting the same value again leaves the server as it is.
  server.setActive(true);  // no error, no second set of listeners
  for (std::size_t i = 0; i < 2; ++i) {
    int fd = connectTo(server.Bindings()[i].Port());
    ASSERT_GE(fd, 0);
    sendAll(fd, "ab");
    EXPECT_EQ(test::readExactly(fd, 2, 3000), "AB");
    test::closeSocket(fd);
  }
  server.setActive(false);
  server.setActive(false);
  EXPECT_FALSE(server.Active());
  // After deactivation the freed port accepts no connection.
  EXPECT_LT(connectTo(server.Bindings()[0].Port()), 0) << "still listening after deactivation";
}

TEST_F(EchoServer, ListeningOnLoopbackAddressRefusesOtherLocalAddresses) {
  TIdSocketHandle& b = server.Bindings().Add();
  b.setIP("127.0.0.1");
  server.setActive(true);
  EXPECT_LT(connectTo(b.Port(), "127.0.0.2"), 0);
  int fd = connectTo(b.Port(), "127.0.0.1");
  EXPECT_GE(fd, 0);
  test::closeSocket(fd);
  server.setActive(false);
}

TEST(TIdTCPServer, PortInUseFailsActivationWithExactMessage) {
  TIdTCPServer first;
  first.OnExecute = [](TIdPeerThread* t) { t->Connection()->CurrentReadBuffer(); };
  first.Bindings().Add().setIP("127.0.0.1");
  first.setActive(true);

  TIdTCPServer second;
  TIdSocketHandle& b = second.Bindings().Add();
  b.setIP("127.0.0.1");
  // The second server asks for the port the first already listens on.
  b.setPort(first.Bindings()[0].Port());
  EXPECT_TRUE(throwsWithText<EIdCouldNotBindSocket>([&] { second.setActive(true); },
                                                    "Could not bind socket. Address and port are already in use."))
      << "bound twice";
  EXPECT_FALSE(second.Active());
  first.setActive(false);
}

// The first binding listens before the second fails; activation must close it again and leave the
// server inactive.
TEST(TIdTCPServer, FailureAtALaterBindingLeavesNothingListening) {
  const int fdsBefore = test::openFdCount();
  const int threadsBefore = test::threadCount();
  TIdTCPServer blocker;
  blocker.OnExecute = [](TIdPeerThread*) {};
  blocker.Bindings().Add().setIP("127.0.0.1");
  blocker.setActive(true);
  {
    TIdTCPServer server;
    server.OnExecute = [](TIdPeerThread*) {};
    server.Bindings().Add().setIP("127.0.0.1");
    TIdSocketHandle& clash = server.Bindings().Add();
    clash.setIP("127.0.0.1");
    clash.setPort(blocker.Bindings()[0].Port());
    EXPECT_THROW(server.setActive(true), EIdCouldNotBindSocket);
    EXPECT_FALSE(server.Active());
    const int firstPort = server.Bindings()[0].Port();
    ASSERT_GT(firstPort, 0);
    EXPECT_LT(connectTo(firstPort), 0) << "the first binding still listens";
    // The first binding keeps the port it was given but no longer holds a socket.
    EXPECT_FALSE(server.Bindings()[0].HandleAllocated());
  }
  blocker.setActive(false);
  EXPECT_EQ(test::openFdCount(), fdsBefore);
  EXPECT_TRUE(waitUntil([&] { return test::threadCount() == threadsBefore; }));
}

// With no OnExecute set, the peer reports this exception through OnException and then ends.
TEST(TIdTCPServer, MissingExecuteHandlerIsReportedOnThePeer) {
  TIdTCPServer server;
  std::mutex m;
  std::string message;
  server.OnException = [&](TIdPeerThread*, const std::exception& e) {
    std::lock_guard lock(m);
    message = e.what();
  };
  server.Bindings().Add().setIP("127.0.0.1");
  server.setActive(true);
  int fd = connectTo(server.Bindings()[0].Port());
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(waitUntil([&] {
    std::lock_guard lock(m);
    return !message.empty();
  }));
  {
    std::lock_guard lock(m);
    EXPECT_EQ(message, "No execute handler found.");
  }
  EXPECT_TRUE(waitUntil([&] { return server.ActivePeerCount() == 0; }));
  test::closeSocket(fd);
  server.setActive(false);
}

TEST_F(EchoServer, DeactivationClosesIdlePeersAndGivesEverythingBack) {
  const int fdsBefore = test::openFdCount();
  const int threadsBefore = test::threadCount();
  server.Bindings().Add().setIP("127.0.0.1");
  server.setActive(true);
  std::vector<int> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(connectTo(server.Bindings()[0].Port()));
    ASSERT_GE(clients.back(), 0);
  }
  ASSERT_TRUE(waitUntil([&] { return server.ActivePeerCount() == 3; }));

  auto start = std::chrono::steady_clock::now();
  // Three idle peers must end within TerminateWaitTime, and their three disconnects are counted by
  // the time setActive returns.
  server.setActive(false);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(server.Active());
  EXPECT_LT(took, std::chrono::milliseconds(server.TerminateWaitTime));
  EXPECT_EQ(server.ActivePeerCount(), 0u);
  EXPECT_EQ(disconnects, 3);
  for (int fd : clients) {
    int error = 0;
    EXPECT_EQ(readAll(fd, 10, 2000, &error), "");
    EXPECT_NE(error, -1) << "connection left open";
    test::closeSocket(fd);
  }
  EXPECT_EQ(test::openFdCount(), fdsBefore);
  // The thread count is checked at once: deactivation has already ended the peer threads.
  EXPECT_EQ(test::threadCount(), threadsBefore);
}

// A peer that does not end in time (a hook blocked in a host lookup, say) must not leave the
// server half-active: its listener is gone, so it is recorded inactive and can listen again.
TEST(TIdTCPServer, PeerThatIgnoresItsSocketMakesDeactivationTimeOutButLeavesItInactive) {
  TIdTCPServer server;
  std::atomic<bool> release{false};
  std::atomic<bool> executing{false};
  server.OnExecute = [&](TIdPeerThread*) {
    executing = true;
    while (!release) std::this_thread::sleep_for(5ms);
  };
  // A wait of 500 is far shorter than the handler's hold, so deactivation must time out.
  server.TerminateWaitTime = 500;
  server.Bindings().Add().setIP("127.0.0.1");
  server.setActive(true);
  const int port = server.Bindings()[0].Port();
  int fd = connectTo(port);
  // Counted as a peer is not yet inside the handler: a stop before it would end the peer at once.
  ASSERT_TRUE(waitUntil([&] { return server.ActivePeerCount() == 1 && executing; }));
  EXPECT_TRUE(throwsWithText<EIdTerminateThreadTimeout>([&] { server.setActive(false); }, "Terminate Thread Timeout"))
      << "no time-out";
  EXPECT_FALSE(server.Active());
  EXPECT_LT(connectTo(port), 0) << "listeners are gone after a time-out";

  // Reactivation takes the same port while the late peer still spins in its handler.
  server.setActive(true);
  EXPECT_TRUE(server.Active());
  int again = connectTo(port);
  EXPECT_GE(again, 0) << "the server listens again while the late peer still runs";
  release = true;
  // After the release the late peer ends, and this deactivation leaves no peer counted.
  server.setActive(false);
  EXPECT_FALSE(server.Active());
  EXPECT_EQ(server.ActivePeerCount(), 0u);
  test::closeSocket(fd);
  if (again >= 0) test::closeSocket(again);
}

TEST(TIdTCPServer, WaitTimeBelowOneStepAlwaysTimesOut) {
  TIdTCPServer server;
  server.OnExecute = [](TIdPeerThread*) {};
  // With a wait of 100 the time-out comes even though no client connected and the handler returns
  // at once.
  server.TerminateWaitTime = 100;
  server.Bindings().Add().setIP("127.0.0.1");
  server.setActive(true);
  EXPECT_THROW(server.setActive(false), EIdTerminateThreadTimeout);
  EXPECT_FALSE(server.Active());
}

TEST_F(EchoServer, CanBeActivatedAgainAndDestructionDeactivates) {
  const int threadsBefore = test::threadCount();
  {
    TIdTCPServer local;
    // This server echoes blocks unchanged; the fixture's server stays unused here.
    local.OnExecute = [](TIdPeerThread* t) { t->Connection()->Write(t->Connection()->CurrentReadBuffer()); };
    local.Bindings().Add().setIP("127.0.0.1");
    for (int round = 0; round < 2; ++round) {
      local.setActive(true);
      int fd = connectTo(local.Bindings()[0].Port());
      sendAll(fd, "r");
      EXPECT_EQ(test::readExactly(fd, 1, 3000), "r");
      test::closeSocket(fd);
      // Only round 0 deactivates, so round 1 leaves the server active for its destructor.
      if (round == 0) local.setActive(false);
    }
    // An idle connection is still held when the server is destroyed.
    int idle = connectTo(local.Bindings()[0].Port());
    ASSERT_GE(idle, 0);
    ASSERT_TRUE(waitUntil([&] { return local.ActivePeerCount() == 1; }));
    test::closeSocket(idle);
  }  // destroyed while active
  // Destruction deactivated the server and ended its peer threads.
  EXPECT_EQ(test::threadCount(), threadsBefore);
}

}  // namespace
}  // namespace velmora
