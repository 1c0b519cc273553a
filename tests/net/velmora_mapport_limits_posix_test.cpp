// The velmora-mapport program, run for real, at the limits of the system: out of descriptors and a
// burst of connections.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/LoopbackPeer.h"
#include "platform/Socket.h"

extern char** environ;

namespace velmora {
namespace {

using namespace std::chrono_literals;

struct ToolRun {
  pid_t pid = -1;
  int errFd = -1;
};

// prefix: a program that runs the tool (prlimit and its options), or none.
ToolRun start(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {}) {
  std::vector<char*> argv;
  std::vector<std::string> head = prefix;
  std::string program = prefix.empty() ? std::string(VELMORA_MAPPORT_PATH) : prefix[0];
  std::string tool = VELMORA_MAPPORT_PATH;
  for (auto& p : head) argv.push_back(p.data());
  if (!prefix.empty()) argv.push_back(tool.data());
  if (prefix.empty()) argv.push_back(program.data());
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

int connectWhenListening(int port) {
  int fd = -1;
  for (int i = 0; i < 300 && fd < 0; ++i) {
    fd = test::connectTo(port);
    if (fd < 0) std::this_thread::sleep_for(10ms);
  }
  return fd;
}

bool relayed(int fd) { return test::sendAll(fd, "x") && test::readExactly(fd, 1, 2000) == "x"; }

// User and system CPU seconds of a process.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i)
    if (i == 14 || i == 15) ticks += std::stod(f);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The descriptor numbers a process has open.
std::vector<int> openDescriptors(pid_t pid) {
  std::vector<int> fds;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    fds.push_back(std::stoi(it->path().filename().string()));
  return fds;
}

// The limit (one above the highest number a new descriptor may get) that leaves exactly `free`
// numbers unused below it.
int limitLeaving(const std::vector<int>& used, int free) {
  for (int limit = 1;; ++limit) {
    const auto below = std::count_if(used.begin(), used.end(), [&](int fd) { return fd < limit; });
    if (limit - below == free) return limit;
  }
}

// With its descriptors used up, the relay must neither spin on the connection it cannot accept
// nor leave its client waiting without an answer.
TEST(VelmoraMapport, OutOfDescriptorsItAnswersWaitingClientsAndDoesNotSpin) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs prlimit (util-linux)";
#if defined(__SANITIZE_ADDRESS__)
  // The undefined-behaviour checker opens a pipe to check an object's type: with no descriptor
  // left it reports every object as broken and ends the relay.
  GTEST_SKIP() << "the sanitizer's own checks need the descriptors this test takes away";
#endif
  test::LoopbackServer echo(test::echoHandler);
  const int port = test::unusedPort();
  const std::vector<std::string> args = {"127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(echo.port())};
  ToolRun run = start(args);
  // Counted before any connection, so that nothing of one is left in the count. An idle relayed
  // connection holds two descriptors: the held connections leave none for the next accept.
  std::vector<int> base;
  ASSERT_TRUE(test::waitUntil([&] {
    base = openDescriptors(run.pid);
    std::this_thread::sleep_for(300ms);
    return openDescriptors(run.pid) == base;
  }));
  constexpr int kHeld = 8;
  const int limit = limitLeaving(base, 2 * kHeld);
  const std::string setLimit = "/usr/bin/prlimit --pid " + std::to_string(run.pid) + " --nofile=" +
                               std::to_string(limit) + ":" + std::to_string(limit);
  ASSERT_EQ(std::system(setLimit.c_str()), 0);
  std::vector<int> held;
  for (int i = 0; i < kHeld; ++i) held.push_back(test::connectTo(port));
  ASSERT_TRUE(test::waitUntil([&] {
    const auto used = openDescriptors(run.pid);
    return std::count_if(used.begin(), used.end(), [&](int fd) { return fd < limit; }) == limit;
  }))
      << "the held connections did not take every descriptor";

  std::vector<int> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(test::connectTo(port));
  const double before = cpuSeconds(run.pid);
  std::this_thread::sleep_for(1s);
  const double used = cpuSeconds(run.pid) - before;
  EXPECT_LT(used, 0.3) << "the listener spins while out of descriptors";
  for (int w : waiting) {
    ASSERT_GE(w, 0);
    int error = 0;
    test::readAll(w, 10, 3000, &error);
    EXPECT_NE(error, -1) << "a waiting client got no answer";
    ::close(w);
  }
  // Descriptors given back make the relay serve again.
  for (int h : held) ::close(h);
  int again = -1;
  EXPECT_TRUE(test::waitUntil([&] {
    if (again >= 0) ::close(again);
    again = test::connectTo(port);
    return again >= 0 && relayed(again);
  }, 15s));
  if (again >= 0) ::close(again);
  ::kill(run.pid, SIGTERM);
  EXPECT_EQ(finish(run), 0);
}

// A burst larger than a short listen queue waits in the queue instead of having its connection
// attempts dropped and retried seconds later.
TEST(VelmoraMapport, ABurstWaitsInTheListenQueue) {
  constexpr int kBurst = 200;
  if (sock::maxListenBacklog() < kBurst) GTEST_SKIP() << "the system allows a shorter queue";
  test::LoopbackServer echo(test::echoHandler);
  const int port = test::unusedPort();
  ToolRun run = start({"127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(echo.port())});
  int first = connectWhenListening(port);
  ASSERT_GE(first, 0);
  ::close(first);
  ::kill(run.pid, SIGSTOP);  // nothing is accepted while the burst arrives
  std::vector<pollfd> burst;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kBurst; ++i) {
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    burst.push_back(pollfd{c, POLLOUT, 0});
  }
  int established = 0;
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < deadline && established < kBurst) {
    ::poll(burst.data(), burst.size(), 100);
    established = 0;
    for (auto& p : burst) {
      int error = 0;
      socklen_t len = sizeof error;
      if ((p.revents & POLLOUT) && ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) ++established;
    }
  }
  ::kill(run.pid, SIGCONT);
  EXPECT_EQ(established, kBurst) << "connection attempts were dropped by a full listen queue";
  int served = 0;
  for (auto& p : burst) {
    int flags = ::fcntl(p.fd, F_GETFL);
    ::fcntl(p.fd, F_SETFL, flags & ~O_NONBLOCK);
    if (relayed(p.fd)) ++served;
    ::close(p.fd);
  }
  EXPECT_EQ(served, kBurst);
  ::kill(run.pid, SIGTERM);
  EXPECT_EQ(finish(run), 0);
}

}  // namespace
}  // namespace velmora
