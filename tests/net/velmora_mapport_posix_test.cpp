// velmora-mapport's orderly stop on SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/LoopbackPeer.h"
#include "velmora_mapport_run.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Starts the relay in front of a loopback echo server, proves one round trip, then sends SIGTERM
// and expects the open connection to end and the process to exit with code 0.
TEST(VelmoraMapport, RelaysUntilSigtermThenExitsCleanly) {
  test::LoopbackServer echo(test::echoHandler);
  const int port = test::unusedPort();
  test::MapportRun run({"127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(echo.port())});
  int fd = -1;
  // Retries up to 200 times, 10 ms apart, because the relay may not be listening yet.
  for (int i = 0; i < 200 && fd < 0; ++i) {
    fd = test::connectTo(port);
    if (fd < 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(test::sendAll(fd, "through"));
  EXPECT_EQ(test::readExactly(fd, 7, 3000), "through");
  ::kill(run.pid(), SIGTERM);
  int error = 0;
  // Reads up to 100 bytes for at most 3000 ms; an error of -1 is taken below to mean the
  // connection outlived the stop.
  test::readAll(fd, 100, 3000, &error);
  EXPECT_NE(error, -1) << "open connection survived the stop";
  EXPECT_EQ(run.finish(), 0);
  test::closeSocket(fd);
}

}  // namespace
}  // namespace velmora
