#pragma once
// Inside the platform layer only: the shapes in which each platform's native socket header
// (posix/SocketNativePosix.h, win32/SocketNativeWin32.h) describes its system to
// platform/Socket.cpp.

#include "platform/Socket.h"

namespace velmora::sock::native {

// The poll bits of one of our PollBits.
struct PollBitPair {
  short ours;
  short system;
};

// The system's numbers for the errors Socket.h names (kErrWouldBlock ...).
struct ErrorNumbers {
  int wouldBlock;
  int inProgress;
  int interrupted;
  int timedOut;
  int tooManyFiles;
  int systemTooManyFiles;
};

// Translations through the platform's kPollInterest and kPollAnswer tables.
short toSystem(short ours);
short fromSystem(short system);

}  // namespace velmora::sock::native
