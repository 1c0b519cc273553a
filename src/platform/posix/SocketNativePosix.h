#pragma once
// Inside the platform layer only: what platform/Socket.cpp needs to know of BSD sockets.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>

#include "platform/SocketNative.h"

namespace velmora::sock::native {

using NameLength = socklen_t;
// A send to a closed peer reports EPIPE instead of raising SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;

inline int toNative(int fd) { return fd; }
inline int lastError() { return errno; }
// Nothing to start before the first socket.
inline bool ready() { return true; }
// A call cut short by a signal is made again.
inline bool retryAfter(int error) { return error == EINTR; }
inline std::size_t transferLength(std::size_t size) { return size; }

// What is asked for, and what an answer means.
inline constexpr PollBitPair kPollInterest[] = {{kReadable, POLLIN}, {kWritable, POLLOUT}, {kReadHangUp, POLLRDHUP}};
inline constexpr PollBitPair kPollAnswer[] = {
    {kReadable, POLLIN | POLLPRI}, {kWritable, POLLOUT},        {kHangUp, POLLHUP},
    {kError, POLLERR | POLLNVAL},  {kReadHangUp, POLLRDHUP},
};

// The lookup's return codes for "try again later" and for "no such host".
inline constexpr int kLookupTryAgain = EAI_AGAIN;
inline constexpr int kLookupNotFound[] = {EAI_NONAME, EAI_FAIL, EAI_NODATA};

inline constexpr ErrorNumbers kErrors{EAGAIN, EINPROGRESS, EINTR, ETIMEDOUT, EMFILE, ENFILE};

}  // namespace velmora::sock::native
