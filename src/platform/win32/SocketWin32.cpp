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
#include "platform/win32/SocketNativeWin32.h"

namespace velmora {

namespace {

using sock::native::fromNative;
using sock::native::toNative;

// Sockets whose receiving direction was shut down. On Linux that wakes a thread waiting in poll
// on the socket; WSAPoll is not woken by it, so waits look at this set between slices.
std::mutex shutMutex;
std::set<int> shutForReceiving;

bool isShutForReceiving(int fd) {
  std::lock_guard lock(shutMutex);
  return shutForReceiving.count(fd) > 0;
}

}  // namespace

void FdTraits::close(int fd) noexcept {
  {
    std::lock_guard lock(shutMutex);
    shutForReceiving.erase(fd);
  }
  ::closesocket(toNative(fd));
}

namespace sock {

bool native::ready() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

namespace {

int result(int rc) { return rc == 0 ? 0 : WSAGetLastError(); }

}  // namespace

// The numbers are the Windows Sockets numbers already.
int toWinsockError(int systemError) { return systemError; }

UniqueFd createTcp(int& error) {
  if (!native::ready()) {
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
  return UniqueFd(fromNative(s));
}

// Rebinding a port whose old connections linger is what Windows allows by default, and its own
// SO_REUSEADDR would let a second listener take a port in use; so nothing is set.
int setReuseAddress(int, bool) { return 0; }

int setNonBlocking(int fd, bool on) {
  u_long mode = on ? 1 : 0;
  return result(::ioctlsocket(toNative(fd), FIONBIO, &mode));
}

UniqueFd acceptFrom(int fd, int& error) {
  SOCKET s = ::accept(toNative(fd), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    error = WSAGetLastError();
    return UniqueFd();
  }
  UniqueFd accepted(fromNative(s));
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

int shutdownSocket(int fd, Shutdown how) {
  const int h = how == Shutdown::kRead ? SD_RECEIVE : how == Shutdown::kWrite ? SD_SEND : SD_BOTH;
  const int error = result(::shutdown(toNative(fd), h));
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
  const SOCKET s = ::accept(toNative(listeningSocket), nullptr, nullptr);
  if (s == INVALID_SOCKET) return false;
  ::closesocket(s);
  return true;
}

std::size_t unreadBytes(int fd) {
  u_long count = 0;
  if (::ioctlsocket(toNative(fd), FIONREAD, &count) != 0) return 0;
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
    entry.fd = toNative(items[i].fd);
    entry.events = native::toSystem(items[i].events);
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
      for (std::size_t k = 0; k < used.size(); ++k) items[where[k]].revents = native::fromSystem(used[k].revents);
      return n;
    }
    if (timeoutMs >= 0 && Clock::now() >= deadline) return 0;
  }
}

}  // namespace sock
}  // namespace velmora
