// The velmora-mapport program, run for real.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/LoopbackPeer.h"
#include "velmora_mapport_run.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::MapportRun;

// The cases cover too few arguments, a port that is missing or empty, a listen host given by name
// and a port past 65535; each must exit with 1 and print both parts of the usage text.
TEST(VelmoraMapport, WrongArgumentsExitWithUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"127.0.0.1:0"}, {"127.0.0.1", "127.0.0.1:80"}, {"127.0.0.1:0", "host:"}, {"localhost:0", "h:1"},
      {"127.0.0.1:99999", "h:1"}};
  for (const auto& args : cases) {
    // Labels each failure with the first argument, or (none) for the empty case.
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    MapportRun run(args);
    std::string out;
    EXPECT_EQ(run.finish(&out), 1);
    EXPECT_NE(out.find("usage: velmora-mapport ["), std::string::npos) << out;
    EXPECT_NE(out.find("LISTEN_IP:PORT HOST:PORT"), std::string::npos) << out;
  }
}

// A loopback server already holds the listen port, so the bind must fail with exit code 1 and the
// exact bind message.
TEST(VelmoraMapport, PortInUseIsAClearError) {
  test::LoopbackServer taken(test::echoHandler);
  MapportRun run({"127.0.0.1:" + std::to_string(taken.port()), "127.0.0.1:9"});
  std::string out;
  EXPECT_EQ(run.finish(&out), 1);
  EXPECT_NE(out.find("Could not bind socket. Address and port are already in use."), std::string::npos) << out;
}

// The client ends its sending direction first; the answer still comes back whole, then the end.
TEST(VelmoraMapport, RelaysBothWaysWithHalfClose) {
  test::LoopbackServer echo(test::echoHandler);
  const int port = test::unusedPort();
  MapportRun run({"127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(echo.port())});
  int fd = -1;
  // Up to 500 tries 10 ms apart, about five seconds, while the relay starts listening.
  for (int i = 0; i < 500 && fd < 0; ++i) {
    fd = test::connectTo(port);
    if (fd < 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(fd, 0);
  // A separate writer thread sends while the main thread reads, so the echoed data can drain while
  // the rest is still being sent.
  const std::string data = test::pattern(300000, 7);
  std::thread writer([&] {
    EXPECT_TRUE(test::sendAll(fd, data));
    test::shutdownSending(fd);
  });
  int error = 1;
  // Asks for one byte more than was sent, so the read can only end at end of stream or timeout;
  // error 0 then means the half-close reached the client.
  const std::string back = test::readAll(fd, data.size() + 1, 10000, &error);
  writer.join();
  EXPECT_EQ(error, 0) << "the relay did not pass the end on";
  EXPECT_TRUE(back == data) << "got " << back.size() << " of " << data.size() << " bytes";
  test::closeSocket(fd);
  // The relay keeps running after a connection ends.
  EXPECT_TRUE(run.running());
}

}  // namespace
}  // namespace velmora
