// The velmora-mapport program, run for real.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/LoopbackPeer.h"
#include "support/ChildProcess.h"
#include "support/WaitUntil.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::ChildOptions;
using test::ChildProcess;

std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args) {
  return std::make_unique<ChildProcess>(VELMORA_MAPPORT_PATH, args, ChildOptions{ChildOptions::Capture::kStderr, {}});
}

TEST(VelmoraMapport, WrongArgumentsExitWithUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"127.0.0.1:0"}, {"127.0.0.1", "127.0.0.1:80"}, {"127.0.0.1:0", "host:"}, {"localhost:0", "h:1"},
      {"127.0.0.1:99999", "h:1"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    auto run = start(args);
    EXPECT_EQ(run->exitCodeWithin(5s), 1);
    EXPECT_NE(run->output().find("usage: velmora-mapport LISTEN_IP:PORT HOST:PORT"), std::string::npos)
        << run->output();
  }
}

TEST(VelmoraMapport, PortInUseIsAClearError) {
  test::LoopbackServer taken(test::echoHandler);
  auto run = start({"127.0.0.1:" + std::to_string(taken.port()), "127.0.0.1:9"});
  EXPECT_EQ(run->exitCodeWithin(5s), 1);
  EXPECT_NE(run->output().find("Could not bind socket. Address and port are already in use."), std::string::npos)
      << run->output();
}

TEST(VelmoraMapport, RelaysUntilSigtermThenExitsCleanly) {
  test::LoopbackServer echo(test::echoHandler);
  const int port = test::unusedPort();
  auto run = start({"127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(echo.port())});
  int fd = -1;
  ASSERT_TRUE(test::waitUntil([&] { return (fd = test::connectTo(port)) >= 0; }, 2s));
  ASSERT_TRUE(test::sendAll(fd, "through"));
  EXPECT_EQ(test::readExactly(fd, 7, 3000), "through");
  run->signal(SIGTERM);
  int error = 0;
  test::readAll(fd, 100, 3000, &error);
  EXPECT_NE(error, -1) << "open connection survived the stop";
  EXPECT_EQ(run->exitCodeWithin(5s), 0);
  ::close(fd);
}

}  // namespace
}  // namespace velmora
