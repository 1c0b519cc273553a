#pragma once
// Thin neutral wrapper over the system's IPv4 stream sockets. Every descriptor is born
// close-on-exec. No function raises, so that the caller names the failure in its own terms. An
// error is the system's error number, positive (the `code` of platform/SystemError.h):
// - createTcp, createTcpNonBlocking, acceptFrom and acceptNonBlocking return the new descriptor's
//   owner and set `error` (0 on success);
// - receive and send return an IoResult (bytes moved, or an error number with no bytes);
// - pollItems returns the number of ready items, or the error number negated;
// - resolveIpv4 returns a LookupError;
// - every other function returns the error number, 0 on success.
// EAGAIN (kErrWouldBlock), EINPROGRESS and EINTR come back like any other number: on
// non-blocking sockets they are expected, and the caller acts on them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/UniqueFd.h"

namespace velmora::sock {

// An IPv4 address in host byte order and a port.
struct Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// The result of one transfer call: bytes moved, or an error number (bytes then 0).
struct IoResult {
  std::size_t bytes = 0;
  int error = 0;
};

// Poll interest and answer bits, independent of the system's values.
enum PollBits : short { kReadable = 1, kWritable = 2, kHangUp = 4, kError = 8, kReadHangUp = 16 };

struct PollItem {
  int fd = -1;      // negative: ignored
  short events = 0;  // kReadable | kWritable (kReadHangUp asks to hear of the peer's FIN)
  short revents = 0;
};

enum class Shutdown { kRead, kWrite, kBoth };

enum class LookupError { kNone, kNotFound, kTryAgain, kOther };

// Creates an AF_INET SOCK_STREAM socket. On failure the fd is invalid and error is set.
UniqueFd createTcp(int& error);
int setReuseAddress(int fd, bool on);
int setNoDelay(int fd, bool on);
int setNonBlocking(int fd, bool on);
// Makes the socket's close send a reset instead of a FIN (SO_LINGER with no time).
int setAbortiveClose(int fd);
int bindTo(int fd, const Endpoint& local);
int listenOn(int fd, int backlog);
// accept4 with SOCK_CLOEXEC; the new socket is blocking.
UniqueFd acceptFrom(int fd, int& error);
// As acceptFrom, but the new socket does not block and the peer's address comes with it, which
// spares a busy server two system calls per connection.
UniqueFd acceptNonBlocking(int fd, Endpoint& peer, int& error);
// As createTcp, but the socket does not block.
UniqueFd createTcpNonBlocking(int& error);
// Blocking connect on a blocking socket, or the start of one (EINPROGRESS) on a non-blocking one.
int connectTo(int fd, const Endpoint& remote);
// The pending error of a socket (SO_ERROR), as after a non-blocking connect.
int pendingError(int fd);
int localName(int fd, Endpoint& out);
int peerName(int fd, Endpoint& out);
IoResult receive(int fd, void* buffer, std::size_t size);
// Never raises SIGPIPE; a send to a closed peer reports EPIPE.
IoResult send(int fd, const void* data, std::size_t size);
int shutdownSocket(int fd, Shutdown how);
// Waits for the items; timeoutMs < 0 waits without limit. Returns the number of ready items,
// or -errno (EINTR is retried inside until the time runs out).
int pollItems(PollItem* items, std::size_t count, int timeoutMs);
// The first IPv4 address of a host name (system lookup).
LookupError resolveIpv4(const std::string& host, std::uint32_t& address);

// How many connections a listening socket may hold unaccepted at most on this system.
int maxListenBacklog();
// Raises the soft limit of open descriptors to the hard limit, so that a busy relay does not run
// out long before the system would let it.
void raiseDescriptorLimit();
// A descriptor held in reserve: when accept fails for lack of descriptors, the listener gives it
// up for a moment to accept the waiting connection and close it, so that the client gets an answer
// and the listening socket stops reporting it.
UniqueFd openSpareDescriptor();
// Gives up spare, accepts one connection from the listening socket and closes it, then takes the
// spare again. Returns whether a connection was shed.
bool shedOneConnection(int listeningSocket, UniqueFd& spare);
// Bytes received and not yet read on a socket.
std::size_t unreadBytes(int fd);

// Moving bytes between two sockets inside the kernel, through a pipe, without copying them into
// the process. Where the system has no such call, kernelMoveAvailable() is false and the rest
// report ENOSYS.
bool kernelMoveAvailable();
// A non-blocking pipe; its capacity is set to about capacityBytes where the system lets it.
int makeMovePipe(UniqueFd& readEnd, UniqueFd& writeEnd, std::size_t capacityBytes);
// Moves at most size bytes from `from` to `to` without blocking; 0 bytes from a socket is its end.
IoResult kernelMove(int from, int to, std::size_t size);

// Error numbers of this system that the callers map and compare.
int errorNumber();  // errno, or WSAGetLastError() on Windows, as it stands
// The Windows Sockets number (10048 ...) for one of this system's socket error numbers; a number
// without one is returned as it is.
int toWinsockError(int systemError);
extern const int kErrWouldBlock;
extern const int kErrInProgress;
extern const int kErrInterrupted;
extern const int kErrTimedOut;
extern const int kErrTooManyFiles;  // EMFILE
extern const int kErrSystemTooManyFiles;  // ENFILE

}  // namespace velmora::sock
