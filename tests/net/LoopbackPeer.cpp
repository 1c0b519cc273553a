#include "net/LoopbackPeer.h"

#include <algorithm>
#include <thread>

#include "platform/Socket.h"

namespace velmora::test {

namespace {

constexpr std::uint32_t kLoopback = 0x7f000001;

std::uint32_t parseIpv4(const char* ip) {
  std::uint32_t address = 0;
  int part = 0;
  int parts = 0;
  for (const char* c = ip;; ++c) {
    if (*c >= '0' && *c <= '9') {
      part = part * 10 + (*c - '0');
    } else {
      address = (address << 8) | static_cast<std::uint32_t>(part & 0xff);
      part = 0;
      ++parts;
      if (*c != '.') break;
    }
  }
  return parts == 4 ? address : kLoopback;
}

// Waits until the socket is readable; false when the time ran out.
bool readable(int fd, int timeoutMs) {
  sock::PollItem item{fd, sock::kReadable, 0};
  return sock::pollItems(&item, 1, timeoutMs) > 0;
}

}  // namespace

int connectTo(int port, const char* ip) {
  int error = 0;
  UniqueFd fd = sock::createTcp(error);
  if (!fd) return -1;
  // The descriptor is released only after connecting; on failure UniqueFd closes it.
  if (sock::connectTo(fd.get(), {parseIpv4(ip), static_cast<std::uint16_t>(port)}) != 0) return -1;
  return fd.release();
}

bool sendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const sock::IoResult r = sock::send(fd, data.data() + sent, data.size() - sent);
    if (r.error == sock::kErrInterrupted) continue;
    // Zero bytes sent is treated as failure so the loop cannot spin.
    if (r.error != 0 || r.bytes == 0) return false;
    sent += r.bytes;
  }
  return true;
}

std::string readAll(int fd, std::size_t maxBytes, int timeoutMs, int* errorOut) {
  std::string out;
  std::string buf(65536, '\0');
  int error = 0;
  while (out.size() < maxBytes) {
    // The limit applies to each chunk, so the total wait can exceed timeoutMs.
    if (!readable(fd, timeoutMs)) {
      error = -1;
      break;
    }
    // Never asks for more than remains, so the result is at most maxBytes.
    const sock::IoResult r = sock::receive(fd, buf.data(), std::min(buf.size(), maxBytes - out.size()));
    if (r.error == sock::kErrInterrupted) continue;
    if (r.error != 0) {
      error = r.error;
      break;
    }
    if (r.bytes == 0) break;
    out.append(buf.data(), r.bytes);
  }
  if (errorOut) *errorOut = error;
  return out;
}

std::string readExactly(int fd, std::size_t n, int timeoutMs) { return readAll(fd, n, timeoutMs); }

void closeSocket(int fd) { UniqueFd closer(fd); }

void resetClose(int fd) {
  sock::setAbortiveClose(fd);
  closeSocket(fd);
}

void shutdownSending(int fd) { sock::shutdownSocket(fd, sock::Shutdown::kWrite); }

void shutdownBoth(int fd) { sock::shutdownSocket(fd, sock::Shutdown::kBoth); }

std::string pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  // A linear congruential sequence; bits 16 to 23 of each state become one byte, so one seed
  // always yields the same bytes.
  unsigned x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

int unusedPort() {
  int error = 0;
  UniqueFd fd = sock::createTcp(error);
  sock::bindTo(fd.get(), {kLoopback, 0});
  sock::Endpoint local;
  sock::localName(fd.get(), local);
  // The socket closes on return, freeing the port again.
  return local.port;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  int error = 0;
  listenFd_ = sock::createTcp(error).release();
  sock::bindTo(listenFd_, {kLoopback, 0});
  sock::listenOn(listenFd_, 64);
  sock::Endpoint local;
  sock::localName(listenFd_, local);
  port_ = local.port;
  acceptor_ = std::thread([this] {
    while (!stop_) {
      // The 50 ms poll lets the loop see stop_ soon after the destructor sets it.
      if (!readable(listenFd_, 50)) continue;
      int acceptError = 0;
      UniqueFd fd = sock::acceptFrom(listenFd_, acceptError);
      if (!fd) continue;
      ++accepted_;
      std::lock_guard lock(lock_);
      workers_.emplace_back([this, raw = fd.release()] { handler_(raw); });
    }
  });
}

LoopbackServer::~LoopbackServer() {
  // The acceptor is joined first so no worker is appended while workers_ is being joined; each
  // worker must end by itself.
  stop_ = true;
  acceptor_.join();
  closeSocket(listenFd_);
  for (auto& w : workers_) w.join();
}

void echoHandler(int fd) {
  std::string buf(65536, '\0');
  for (;;) {
    // Twenty seconds without data also ends the connection.
    if (!readable(fd, 20000)) break;
    const sock::IoResult r = sock::receive(fd, buf.data(), buf.size());
    if (r.error != 0 || r.bytes == 0) break;
    if (!sendAll(fd, std::string(buf.data(), r.bytes))) break;
  }
  closeSocket(fd);
}

}  // namespace velmora::test
