#pragma once
// Plain loopback sockets for the tests: a client, a small server whose connections run a given
// function on a thread each, and blocking helpers with time limits.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"

namespace velmora::test {

// A connected client socket to 127.0.0.1:port (or the given address); -1 on failure.
int connectTo(int port, const char* ip = "127.0.0.1");
// Sends all; false on error.
bool sendAll(int fd, const std::string& data);
// Reads until EOF, error or maxBytes; waits at most timeoutMs for each chunk. errorOut gets the
// error number (0 at EOF, -1 when the time ran out).
std::string readAll(int fd, std::size_t maxBytes, int timeoutMs, int* errorOut = nullptr);
// Reads exactly n bytes (or less on EOF/error/time-out).
std::string readExactly(int fd, std::size_t n, int timeoutMs);
// Closes with a reset instead of a FIN.
void resetClose(int fd);
// Closes; ends the sending direction (a FIN); ends both directions.
void closeSocket(int fd);
void shutdownSending(int fd);
void shutdownBoth(int fd);
// A deterministic pattern so that order and completeness can be checked.
std::string pattern(std::size_t size, unsigned seed);
// A free loopback port that nothing listens on (bound and closed again).
int unusedPort();

class LoopbackServer {
 public:
  using Handler = std::function<void(int fd)>;
  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  int port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// Echoes every byte until EOF, then closes.
void echoHandler(int fd);

}  // namespace velmora::test
