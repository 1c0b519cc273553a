// The socket calls whose form is the same on BSD sockets and Windows Sockets; what differs
// (handle type, error source, flags) comes from the platform's native header.
#include "platform/Socket.h"

#ifdef _WIN32
#include "platform/win32/SocketNativeWin32.h"
#else
#include "platform/posix/SocketNativePosix.h"
#endif

namespace velmora::sock {

// The native header's error numbers are copied into these constants, so callers can compare
// errorNumber() against them without including any platform header.
const int kErrWouldBlock = native::kErrors.wouldBlock;
const int kErrInProgress = native::kErrors.inProgress;
const int kErrInterrupted = native::kErrors.interrupted;
const int kErrTimedOut = native::kErrors.timedOut;
const int kErrTooManyFiles = native::kErrors.tooManyFiles;
const int kErrSystemTooManyFiles = native::kErrors.systemTooManyFiles;

namespace {

// Endpoint holds host byte order and sockaddr_in wants network order: address 0x7F000001 port 8080
// is swapped by htonl and htons before the call.
sockaddr_in toSockaddr(const Endpoint& ep) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(ep.address);
  sa.sin_port = htons(ep.port);
  return sa;
}

// The socket calls report failure by a non-zero return and leave the reason in the platform's
// error source, so any non-zero rc becomes that error number; 0 stays 0.
int result(int rc) { return rc == 0 ? 0 : native::lastError(); }

int setIntOption(int fd, int level, int name, int value) {
  // The const char* cast fits both setsockopt signatures, the Windows one taking a char pointer.
  return result(::setsockopt(native::toNative(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value));
}

// getsockname and getpeername differ only in which end they name.
template <typename NameCall>
int endpointOf(NameCall name, int fd, Endpoint& out) {
  sockaddr_in sa{};
  // len is in and out: starting at sizeof sa caps what the call may write at one sockaddr_in.
  native::NameLength len = sizeof sa;
  if (name(native::toNative(fd), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return native::lastError();
  // Converted back to host byte order, mirroring toSockaddr.
  out = Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
  return 0;
}

// recv and send: bytes moved, or the error once it is not one to try again after.
template <typename Transfer>
IoResult transfer(Transfer call) {
  // An error that native::retryAfter accepts repeats the call; any other ends it with no bytes. A
  // return of 0 counts as success, which for receive is the peer's end of stream.
  for (;;) {
    const auto n = call();
    if (n >= 0) return IoResult{static_cast<std::size_t>(n), 0};
    const int error = native::lastError();
    if (!native::retryAfter(error)) return IoResult{0, error};
  }
}

}  // namespace

// Each of our bits set adds the system bits its kPollInterest pair names; a bit with no pair is
// dropped. kReadable|kWritable (3) gives the union of those two pairs' system bits.
short native::toSystem(short ours) {
  short system = 0;
  for (const auto& pair : kPollInterest)
    if (ours & pair.ours) system = static_cast<short>(system | pair.system);
  return system;
}

short native::fromSystem(short system) {
  short ours = 0;
  for (const auto& pair : kPollAnswer)
    if (system & pair.system) ours = static_cast<short>(ours | pair.ours);
  return ours;
}

int errorNumber() { return native::lastError(); }

int setNoDelay(int fd, bool on) { return setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

int setAbortiveClose(int fd) {
  // Linger on with a zero timeout: close discards unsent data and resets the connection.
  linger l{1, 0};
  return result(::setsockopt(native::toNative(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l));
}

int bindTo(int fd, const Endpoint& local) {
  sockaddr_in sa = toSockaddr(local);
  return result(::bind(native::toNative(fd), reinterpret_cast<sockaddr*>(&sa), sizeof sa));
}

int listenOn(int fd, int backlog) { return result(::listen(native::toNative(fd), backlog)); }

int connectTo(int fd, const Endpoint& remote) {
  sockaddr_in sa = toSockaddr(remote);
  return result(::connect(native::toNative(fd), reinterpret_cast<sockaddr*>(&sa), sizeof sa));
}

// A failing getsockopt returns its own error; otherwise the socket's stored error, so 0 after a
// non-blocking connect means it succeeded.
int pendingError(int fd) {
  int value = 0;
  native::NameLength len = sizeof value;
  if (::getsockopt(native::toNative(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &len) != 0)
    return native::lastError();
  return value;
}

int localName(int fd, Endpoint& out) { return endpointOf(::getsockname, fd, out); }

int peerName(int fd, Endpoint& out) { return endpointOf(::getpeername, fd, out); }

IoResult receive(int fd, void* buffer, std::size_t size) {
  return transfer([&] { return ::recv(native::toNative(fd), static_cast<char*>(buffer), native::transferLength(size), 0); });
}

IoResult send(int fd, const void* data, std::size_t size) {
  return transfer([&] {
    return ::send(native::toNative(fd), static_cast<const char*>(data), native::transferLength(size), native::kSendFlags);
  });
}

LookupError resolveIpv4(const std::string& host, std::uint32_t& address) {
  // When the native layer is not ready, no lookup is tried.
  if (!native::ready()) return LookupError::kOther;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  // rc 0 with no entry is reported as kNotFound; any rc not mapped to a lookup error becomes
  // kOther.
  if (rc != 0 || found == nullptr) {
    if (found) ::freeaddrinfo(found);
    if (rc == native::kLookupTryAgain) return LookupError::kTryAgain;
    for (int notFound : native::kLookupNotFound)
      if (rc == notFound) return LookupError::kNotFound;
    return rc == 0 ? LookupError::kNotFound : LookupError::kOther;
  }
  // Only the first entry is used; AF_INET in the hints makes ai_addr a sockaddr_in.
  address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return LookupError::kNone;
}

}  // namespace velmora::sock
