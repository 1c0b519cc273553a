#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "platform/Socket.h"

// Sockets travel through the neutral layer as int: Windows keeps handle values (a SOCKET is one)
// within 32 bits, so the value survives the round trip, and INVALID_SOCKET comes back as -1.

namespace velmora {

namespace {

SOCKET toSocket(int fd) { return static_cast<SOCKET>(static_cast<std::intptr_t>(fd)); }

int fromSocket(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(static_cast<std::intptr_t>(s)); }

// Winsock is started once for the process and left running until it ends.
bool winsockStarted() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// Sockets whose receiving direction was shut down. On Linux that wakes a thread waiting in poll
// on the socket; WSAPoll is not woken by it, so waits look at this set between slices.
std::mutex shutMutex;
std::set<int> shutForReceiving;

bool isShutForReceiving(int fd) {
  std::lock_guard lock(shutMutex);
  return shutForReceiving.count(fd) > 0;
}

}  // namespace

void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0) {
    {
      std::lock_guard lock(shutMutex);
      shutForReceiving.erase(fd_);
    }
    ::closesocket(toSocket(fd_));
  }
  fd_ = fd;
}

namespace sock {

const int kErrWouldBlock = WSAEWOULDBLOCK;
// A non-blocking connect on Windows reports WSAEWOULDBLOCK for "started".
const int kErrInProgress = WSAEWOULDBLOCK;
const int kErrInterrupted = WSAEINTR;
const int kErrTimedOut = WSAETIMEDOUT;
const int kErrTooManyFiles = WSAEMFILE;
// Windows reports a system out of socket resources as out of buffer space.
const int kErrSystemTooManyFiles = WSAENOBUFS;

namespace {

sockaddr_in toSockaddr(const Endpoint& ep) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(ep.address);
  sa.sin_port = htons(ep.port);
  return sa;
}

Endpoint fromSockaddr(const sockaddr_in& sa) { return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)}; }

int result(int rc) { return rc == 0 ? 0 : WSAGetLastError(); }

int setIntOption(int fd, int level, int name, int value) {
  return result(::setsockopt(toSocket(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value));
}

short toSystem(short bits) {
  short out = 0;
  if (bits & kReadable) out |= POLLRDNORM;
  if (bits & kWritable) out |= POLLWRNORM;
  return out;
}

short fromSystem(short bits) {
  short out = 0;
  if (bits & (POLLRDNORM | POLLRDBAND)) out |= kReadable;
  if (bits & POLLWRNORM) out |= kWritable;
  // WSAPoll reports the peer's orderly close as a hang-up; the data before it is still readable.
  if (bits & POLLHUP) out |= kHangUp | kReadHangUp | kReadable;
  if (bits & (POLLERR | POLLNVAL)) out |= kError;
  return out;
}

}  // namespace

int errorNumber() { return WSAGetLastError(); }

// The numbers are the Windows Sockets numbers already.
int toWinsockError(int systemError) { return systemError; }

UniqueFd createTcp(int& error) {
  if (!winsockStarted()) {
    error = WSANOTINITIALISED;
    return UniqueFd();
  }
  // Not inherited by the programs the client starts.
  constexpr DWORD kFlags = WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT;
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, kFlags);
  if (s == INVALID_SOCKET) {
    error = WSAGetLastError();
    return UniqueFd();
  }
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  error = 0;
  return UniqueFd(fromSocket(s));
}

// Rebinding a port whose old connections linger is what Windows allows by default, and its own
// SO_REUSEADDR would let a second listener take a port in use; so nothing is set.
int setReuseAddress(int, bool) { return 0; }

int setNoDelay(int fd, bool on) { return setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

int setNonBlocking(int fd, bool on) {
  u_long mode = on ? 1 : 0;
  return result(::ioctlsocket(toSocket(fd), FIONBIO, &mode));
}

int setAbortiveClose(int fd) {
  linger l{1, 0};
  return result(::setsockopt(toSocket(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l));
}

int bindTo(int fd, const Endpoint& local) {
  sockaddr_in sa = toSockaddr(local);
  return result(::bind(toSocket(fd), reinterpret_cast<sockaddr*>(&sa), sizeof sa));
}

int listenOn(int fd, int backlog) { return result(::listen(toSocket(fd), backlog)); }

UniqueFd acceptFrom(int fd, int& error) {
  SOCKET s = ::accept(toSocket(fd), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    error = WSAGetLastError();
    return UniqueFd();
  }
  UniqueFd accepted(fromSocket(s));
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  // An accepted socket inherits the listener's non-blocking mode on Windows; ours start blocking.
  u_long mode = 0;
  ::ioctlsocket(s, FIONBIO, &mode);
  error = 0;
  return accepted;
}

UniqueFd acceptNonBlocking(int fd, Endpoint& peer, int& error) {
  // Speed is not the aim on this system: the plain accept, switched over, serves.
  UniqueFd accepted = acceptFrom(fd, error);
  if (accepted) error = setNonBlocking(accepted.get(), true);
  if (accepted && error == 0) error = peerName(accepted.get(), peer);
  if (error != 0) accepted.reset();
  return accepted;
}

UniqueFd createTcpNonBlocking(int& error) {
  UniqueFd fd = createTcp(error);
  if (fd) {
    error = setNonBlocking(fd.get(), true);
    if (error != 0) fd.reset();
  }
  return fd;
}

int connectTo(int fd, const Endpoint& remote) {
  sockaddr_in sa = toSockaddr(remote);
  return result(::connect(toSocket(fd), reinterpret_cast<sockaddr*>(&sa), sizeof sa));
}

int pendingError(int fd) {
  int value = 0;
  int len = sizeof value;
  if (::getsockopt(toSocket(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &len) != 0)
    return WSAGetLastError();
  return value;
}

int localName(int fd, Endpoint& out) {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (::getsockname(toSocket(fd), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return WSAGetLastError();
  out = fromSockaddr(sa);
  return 0;
}

int peerName(int fd, Endpoint& out) {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (::getpeername(toSocket(fd), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return WSAGetLastError();
  out = fromSockaddr(sa);
  return 0;
}

IoResult receive(int fd, void* buffer, std::size_t size) {
  const int want = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
  const int n = ::recv(toSocket(fd), static_cast<char*>(buffer), want, 0);
  if (n >= 0) return IoResult{static_cast<std::size_t>(n), 0};
  return IoResult{0, WSAGetLastError()};
}

IoResult send(int fd, const void* data, std::size_t size) {
  const int want = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
  const int n = ::send(toSocket(fd), static_cast<const char*>(data), want, 0);
  if (n >= 0) return IoResult{static_cast<std::size_t>(n), 0};
  return IoResult{0, WSAGetLastError()};
}

int shutdownSocket(int fd, Shutdown how) {
  const int h = how == Shutdown::kRead ? SD_RECEIVE : how == Shutdown::kWrite ? SD_SEND : SD_BOTH;
  const int error = result(::shutdown(toSocket(fd), h));
  if (how != Shutdown::kWrite) {
    std::lock_guard lock(shutMutex);
    shutForReceiving.insert(fd);
  }
  return error;
}

int maxListenBacklog() { return SOMAXCONN; }

// Winsock sockets have no per-process descriptor limit to raise.
void raiseDescriptorLimit() {}

// With no descriptor limit there is nothing to hold in reserve; shedding still accepts and closes
// one waiting connection, so that its client gets an answer.
UniqueFd openSpareDescriptor() { return UniqueFd(); }

bool shedOneConnection(int listeningSocket, UniqueFd& spare) {
  spare.reset();
  const SOCKET s = ::accept(toSocket(listeningSocket), nullptr, nullptr);
  if (s == INVALID_SOCKET) return false;
  ::closesocket(s);
  return true;
}

std::size_t unreadBytes(int fd) {
  u_long count = 0;
  if (::ioctlsocket(toSocket(fd), FIONREAD, &count) != 0) return 0;
  return count;
}

// Windows has no splice: bytes are moved through the process.
bool kernelMoveAvailable() { return false; }

int makeMovePipe(UniqueFd&, UniqueFd&, std::size_t) { return ENOSYS; }

IoResult kernelMove(int, int, std::size_t) { return IoResult{0, ENOSYS}; }

namespace {

// Marks the items waiting to read from a socket shut for receiving as readable and hung up, as
// poll() on Linux reports them; returns how many.
int markShutItems(PollItem* items, std::size_t count) {
  int marked = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (items[i].fd >= 0 && (items[i].events & kReadable) && isShutForReceiving(items[i].fd)) {
      items[i].revents |= kReadable | kHangUp;
      ++marked;
    }
  return marked;
}

// The longest single WSAPoll of a wait, so that a shutdown by another thread is seen soon.
constexpr int kSliceMs = 100;

}  // namespace

int pollItems(PollItem* items, std::size_t count, int timeoutMs) {
  // WSAPoll refuses the negative entries that poll() skips; they are left out instead.
  std::vector<WSAPOLLFD> used;
  std::vector<std::size_t> where;
  for (std::size_t i = 0; i < count; ++i) {
    items[i].revents = 0;
    if (items[i].fd < 0) continue;
    WSAPOLLFD entry{};
    entry.fd = toSocket(items[i].fd);
    entry.events = toSystem(items[i].events);
    used.push_back(entry);
    where.push_back(i);
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (int marked = markShutItems(items, count); marked > 0) return marked;
    int slice = kSliceMs;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      slice = static_cast<int>(std::clamp<long long>(left, 0, kSliceMs));
    }
    int n = 0;
    if (used.empty()) {
      if (slice > 0) Sleep(static_cast<DWORD>(slice));
    } else {
      for (auto& entry : used) entry.revents = 0;
      n = ::WSAPoll(used.data(), static_cast<ULONG>(used.size()), slice);
      if (n < 0) return -WSAGetLastError();
    }
    if (n > 0) {
      for (std::size_t k = 0; k < used.size(); ++k) items[where[k]].revents = fromSystem(used[k].revents);
      return n;
    }
    if (timeoutMs >= 0 && Clock::now() >= deadline) return 0;
  }
}

LookupError resolveIpv4(const std::string& host, std::uint32_t& address) {
  if (!winsockStarted()) return LookupError::kOther;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    if (found) ::freeaddrinfo(found);
    if (rc == WSATRY_AGAIN) return LookupError::kTryAgain;
    if (rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA || rc == WSANO_RECOVERY || rc == 0) return LookupError::kNotFound;
    return LookupError::kOther;
  }
  address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return LookupError::kNone;
}

}  // namespace sock
}  // namespace velmora
