#pragma once
// Inside the platform layer only: what platform/Socket.cpp needs to know of Windows Sockets.
// Sockets travel through the neutral layer as int: Windows keeps handle values (a SOCKET is one)
// within 32 bits, so the value survives the round trip, and INVALID_SOCKET comes back as -1.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/SocketNative.h"

namespace velmora::sock::native {

using NameLength = int;
// Windows raises no signal for a send to a closed peer.
constexpr int kSendFlags = 0;

inline SOCKET toNative(int fd) { return static_cast<SOCKET>(static_cast<std::intptr_t>(fd)); }
inline int fromNative(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(static_cast<std::intptr_t>(s)); }
inline int lastError() { return WSAGetLastError(); }
// Winsock is started once for the process and left running until it ends; false if it failed.
bool ready();
// Winsock calls are not cut short by signals.
inline bool retryAfter(int) { return false; }
// The calls take an int count.
inline int transferLength(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, 1 << 30)); }

// What is asked for, and what an answer means.
inline constexpr PollBitPair kPollInterest[] = {{kReadable, POLLRDNORM}, {kWritable, POLLWRNORM}};
inline constexpr PollBitPair kPollAnswer[] = {
    {kReadable, POLLRDNORM | POLLRDBAND},
    {kWritable, POLLWRNORM},
    // WSAPoll reports the peer's orderly close as a hang-up; the data before it is still readable.
    {kHangUp | kReadHangUp | kReadable, POLLHUP},
    {kError, POLLERR | POLLNVAL},
};

// The lookup's return codes for "try again later" and for "no such host".
inline constexpr int kLookupTryAgain = WSATRY_AGAIN;
inline constexpr int kLookupNotFound[] = {WSAHOST_NOT_FOUND, WSANO_DATA, WSANO_RECOVERY};

// A non-blocking connect on Windows reports WSAEWOULDBLOCK for "started", and Windows reports a
// system out of socket resources as out of buffer space.
inline constexpr ErrorNumbers kErrors{WSAEWOULDBLOCK, WSAEWOULDBLOCK, WSAEINTR, WSAETIMEDOUT, WSAEMFILE, WSAENOBUFS};

}  // namespace velmora::sock::native
