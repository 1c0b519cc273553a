// The velmora-mapport program, run for real.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/LoopbackPeer.h"

extern char** environ;

namespace velmora {
namespace {

using namespace std::chrono_literals;

struct ToolRun {
  pid_t pid = -1;
  int errFd = -1;
};

ToolRun start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = VELMORA_MAPPORT_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ToolRun run;
  EXPECT_EQ(posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  run.errFd = pipeFds[0];
  return run;
}

std::string readPipe(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// Waits at most 5 s for the exit; returns the exit code, or -1 (then the child is killed).
int finish(ToolRun& run, std::string* err = nullptr) {
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(run.pid, &status, WNOHANG) == run.pid) {
      if (err) *err = readPipe(run.errFd);
      ::close(run.errFd);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  ::kill(run.pid, SIGKILL);
  ::waitpid(run.pid, &status, 0);
  ::close(run.errFd);
  return -1;
}

TEST(VelmoraMapport, WrongArgumentsExitWithUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"127.0.0.1:0"}, {"127.0.0.1", "127.0.0.1:80"}, {"127.0.0.1:0", "host:"}, {"localhost:0", "h:1"},
      {"127.0.0.1:99999", "h:1"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    ToolRun run = start(args);
    std::string err;
    EXPECT_EQ(finish(run, &err), 1);
    EXPECT_NE(err.find("usage: velmora-mapport LISTEN_IP:PORT HOST:PORT"), std::string::npos) << err;
  }
}

TEST(VelmoraMapport, PortInUseIsAClearError) {
  test::LoopbackServer taken(test::echoHandler);
  ToolRun run = start({"127.0.0.1:" + std::to_string(taken.port()), "127.0.0.1:9"});
  std::string err;
  EXPECT_EQ(finish(run, &err), 1);
  EXPECT_NE(err.find("Could not bind socket. Address and port are already in use."), std::string::npos) << err;
}

TEST(VelmoraMapport, RelaysUntilSigtermThenExitsCleanly) {
  test::LoopbackServer echo(test::echoHandler);
  const int port = test::unusedPort();
  ToolRun run = start({"127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(echo.port())});
  int fd = -1;
  for (int i = 0; i < 200 && fd < 0; ++i) {
    fd = test::connectTo(port);
    if (fd < 0) std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(test::sendAll(fd, "through"));
  EXPECT_EQ(test::readExactly(fd, 7, 3000), "through");
  ::kill(run.pid, SIGTERM);
  int error = 0;
  test::readAll(fd, 100, 3000, &error);
  EXPECT_NE(error, -1) << "open connection survived the stop";
  EXPECT_EQ(finish(run), 0);
  ::close(fd);
}

}  // namespace
}  // namespace velmora
