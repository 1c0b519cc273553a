/*
 * Carries out the platform socket layer with Linux system calls, each reporting failure as an
 * errno value (0 on success), either as a return value or through an error out-parameter;
 * toWinsockError can map these onto Windows Sockets numbers. Sockets and pipes are opened
 * close-on-exec, and the relay's descriptors also non-blocking. shedOneConnection keeps a spare
 * descriptor so that a full descriptor table need not leave connections stuck in the listen queue.
 * kernelMove splices bytes between two descriptors, such as the ends of makeMovePipe's pipe, and
 * relies on the calling thread blocking SIGPIPE.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/Socket.h"
#include "platform/posix/SocketNativePosix.h"

namespace velmora {

namespace sock {

namespace {

// Returns 0 on success, else the errno that setsockopt left.
int setIntOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

// The Windows Sockets number of each errno value the socket calls report.
constexpr std::pair<int, int> kFromSystem[] = {
    {EINTR, 10004},          {EBADF, 10038},           {EACCES, 10013},        {EFAULT, 10014},
    {EINVAL, 10022},         {EMFILE, 10024},          {ENFILE, 10024},        {EAGAIN, 10035},
    {EINPROGRESS, 10036},    {EALREADY, 10037},        {ENOTSOCK, 10038},      {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},       {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},   {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},     {EPFNOSUPPORT, 10046},  {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},     {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},      {ENETUNREACH, 10051},
    {ENETRESET, 10052},      {ECONNABORTED, 10053},    {ECONNRESET, 10054},    {ENOBUFS, 10055},
    {ENOMEM, 10055},         {EISCONN, 10056},         {ENOTCONN, 10057},      {ESHUTDOWN, 10058},
    {EPIPE, 10058},          {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061},
    {ELOOP, 10062},          {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},     {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
};

}  // namespace

// Linear search where the first match wins; EMFILE and ENFILE both come out as the same number,
// and an errno with no entry comes back unchanged.
int toWinsockError(int systemError) {
  for (const auto& [sys, wsa] : kFromSystem)
    if (sys == systemError) return wsa;
  return systemError;
}

UniqueFd createTcp(int& error) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // 0 on success; on failure, the errno that socket set, with fd left empty.
  error = fd ? 0 : errno;
  return fd;
}

int setReuseAddress(int fd, bool on) { return setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }

// Reads the flags first so that only O_NONBLOCK changes and the other status flags are kept.
int setNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0 ? 0 : errno;
}

UniqueFd acceptFrom(int fd, int& error) {
  UniqueFd s(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
  error = s ? 0 : errno;
  return s;
}

// The relay's accept: non-blocking and close-on-exec in one call, with the peer's address, so that
// a connection costs no fcntl and no getpeername.
UniqueFd acceptNonBlocking(int fd, Endpoint& peer, int& error) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  UniqueFd s(::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC | SOCK_NONBLOCK));
  error = s ? 0 : errno;
  // The address and port are converted to host byte order; peer is left untouched when accept
  // fails.
  if (s) peer = Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
  return s;
}

UniqueFd createTcpNonBlocking(int& error) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  error = fd ? 0 : errno;
  return fd;
}

int shutdownSocket(int fd, Shutdown how) {
  // Any value other than kRead or kWrite shuts down both directions.
  int h = how == Shutdown::kRead ? SHUT_RD : how == Shutdown::kWrite ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(fd, h) == 0 ? 0 : errno;
}

// Returns poll's count of ready items, 0 on timeout, or minus the errno on failure; a negative
// timeout waits without limit.
int pollItems(PollItem* items, std::size_t count, int timeoutMs) {
  // Up to four items fit in this stack array; more take a heap buffer.
  pollfd local[4];
  std::vector<pollfd> heap;
  pollfd* fds = local;
  if (count > 4) {
    heap.resize(count);
    fds = heap.data();
  }
  for (std::size_t i = 0; i < count; ++i) {
    fds[i].fd = items[i].fd;
    fds[i].events = native::toSystem(items[i].events);
    fds[i].revents = 0;
  }
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once so that interruptions cannot stretch the wait: with timeoutMs 100
  // and a signal after 30 ms, the retry waits about 70.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int wait = timeoutMs;
    if (timeoutMs > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // A deadline already passed still polls once with 0, so readiness that has already arrived
      // is reported rather than lost.
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    int n = ::poll(fds, count, wait);
    if (n >= 0) {
      for (std::size_t i = 0; i < count; ++i) items[i].revents = native::fromSystem(fds[i].revents);
      return n;
    }
    // Only EINTR retries; any other failure leaves the items' revents as they were.
    if (errno != EINTR) return -errno;
  }
}

int maxListenBacklog() {
  // listen() cuts a larger backlog down to this value; reading it keeps the figure honest.
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int value = 0;
  if (in >> value && value > 0) return value;
  // Used when the file is missing or unreadable, or holds no positive number.
  return SOMAXCONN;
}

void raiseDescriptorLimit() {
  rlimit limit{};
  // Lifts the soft limit to the hard one; nothing happens when the two already match or getrlimit
  // fails.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

UniqueFd openSpareDescriptor() { return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

// Closing the spare frees a descriptor, so that one pending connection can be accepted and closed
// at once, taking it off the listen queue. The spare is then opened again for the next time.
// Returns whether a connection was shed, and false when no spare can be opened.
bool shedOneConnection(int listeningSocket, UniqueFd& spare) {
  if (!spare) spare = openSpareDescriptor();
  if (!spare) return false;
  spare.reset();
  UniqueFd shed(::accept4(listeningSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  const bool accepted = shed.valid();
  shed.reset();
  spare = openSpareDescriptor();
  return accepted;
}

std::size_t unreadBytes(int fd) {
  int count = 0;
  // 0 when the ioctl fails, just as when nothing is queued.
  if (::ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

bool kernelMoveAvailable() { return true; }

int makeMovePipe(UniqueFd& readEnd, UniqueFd& writeEnd, std::size_t capacityBytes) {
  int fds[2];
  // On failure, readEnd and writeEnd are left as they were.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  // A failure only leaves the default capacity.
  if (capacityBytes != 65536) ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(capacityBytes));
  return 0;
}

IoResult kernelMove(int from, int to, std::size_t size) {
  for (;;) {
    // n of 0 comes back as a zero-byte result with no error, and EAGAIN comes back in the error
    // field like any other failure.
    ssize_t n = ::splice(from, nullptr, to, nullptr, size, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (n >= 0) return IoResult{static_cast<std::size_t>(n), 0};
    if (errno == EPIPE) {
      // splice has no MSG_NOSIGNAL: the thread holds SIGPIPE back, so take the one just raised.
      const int saved = errno;
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      const timespec none{0, 0};
      // The zero timeout takes pending SIGPIPEs without waiting, and the loop ends once none is
      // left.
      while (::sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
      }
      return IoResult{0, saved};
    }
    if (errno != EINTR) return IoResult{0, errno};
  }
}

}  // namespace sock
}  // namespace velmora
