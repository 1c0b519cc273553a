#pragma once
// The error classes of the network components. what() is the exact message a user or a log
// sees; EIdSocketError also carries the Windows Sockets error number.

#include <stdexcept>
#include <string>

namespace velmora {

class EIdException : public std::runtime_error {  // NOLINT(readability-identifier-naming)
 public:
  explicit EIdException(const std::string& message) : std::runtime_error(message) {}
};

// Declares a class that adds nothing but its place in the tree.
#define VELMORA_ID_EXCEPTION(Name, Base)                                    \
  class Name : public Base { /* NOLINT(readability-identifier-naming) */ \
   public:                                                                  \
    using Base::Base;                                                       \
  }

VELMORA_ID_EXCEPTION(EIdSilentException, EIdException);
VELMORA_ID_EXCEPTION(EIdAlreadyConnected, EIdException);
VELMORA_ID_EXCEPTION(EIdClosedSocket, EIdException);
VELMORA_ID_EXCEPTION(EIdReadTimeout, EIdException);
VELMORA_ID_EXCEPTION(EIdConnectTimeout, EIdException);
VELMORA_ID_EXCEPTION(EIdConnectException, EIdException);
VELMORA_ID_EXCEPTION(EIdInvalidSocket, EIdException);
VELMORA_ID_EXCEPTION(EIdWS2StubError, EIdException);
VELMORA_ID_EXCEPTION(EIdStackError, EIdException);
VELMORA_ID_EXCEPTION(EIdSocketHandleError, EIdException);
VELMORA_ID_EXCEPTION(EIdTCPConnectionError, EIdException);
VELMORA_ID_EXCEPTION(EIdThreadException, EIdException);
VELMORA_ID_EXCEPTION(EIdThreadMgrError, EIdException);
VELMORA_ID_EXCEPTION(EIdTCPServerError, EIdException);

// A fixed message: the class gives it, so `throw EIdNotConnected();` reads as the event.
#define VELMORA_ID_FIXED_EXCEPTION(Name, Base, Text)                        \
  class Name : public Base { /* NOLINT(readability-identifier-naming) */ \
   public:                                                                  \
    Name() : Base(Text) {}                                                  \
  }

VELMORA_ID_FIXED_EXCEPTION(EIdConnClosedGracefully, EIdSilentException, "Connection Closed Gracefully.");
VELMORA_ID_FIXED_EXCEPTION(EIdStackInitializationFailed, EIdStackError, "Winsock Initialization Error.");
VELMORA_ID_FIXED_EXCEPTION(EIdStackSetSizeExceeded, EIdStackError, "Set Size Exceeded.");
VELMORA_ID_FIXED_EXCEPTION(EIdCouldNotBindSocket, EIdSocketHandleError,
                           "Could not bind socket. Address and port are already in use.");
VELMORA_ID_FIXED_EXCEPTION(EIdNotConnected, EIdTCPConnectionError, "Not Connected");
VELMORA_ID_FIXED_EXCEPTION(EIdThreadTerminateAndWaitFor, EIdThreadException,
                           "Cannot call TerminateAndWaitFor on FreeAndTerminate threads");
VELMORA_ID_FIXED_EXCEPTION(EIdThreadClassNotSpecified, EIdThreadMgrError, "Thread Class Not Specified.");
VELMORA_ID_FIXED_EXCEPTION(EIdNoExecuteSpecified, EIdTCPServerError, "No execute handler found.");
VELMORA_ID_FIXED_EXCEPTION(EIdTerminateThreadTimeout, EIdTCPServerError, "Terminate Thread Timeout");

#undef VELMORA_ID_FIXED_EXCEPTION
#undef VELMORA_ID_EXCEPTION

// Messages of the classes whose text is built from values.
inline constexpr const char* kClosedSocketText = "Disconnected.";
inline constexpr const char* kReadTimeoutText = "Read Timeout";
inline constexpr const char* kAlreadyConnectedText = "Already connected.";
inline constexpr const char* kInvalidSocketText = "Cannot allocate socket.";

class EIdCanNotBindPortInRange : public EIdSocketHandleError {  // NOLINT(readability-identifier-naming)
 public:
  EIdCanNotBindPortInRange(int min, int max);
};

class EIdInvalidPortRange : public EIdSocketHandleError {  // NOLINT(readability-identifier-naming)
 public:
  EIdInvalidPortRange(int min, int max);
};

class EIdSocketError : public EIdException {  // NOLINT(readability-identifier-naming)
 public:
  // The message is "Socket Error # <n>\r\n<text of n>".
  explicit EIdSocketError(int lastError);
  int LastError() const { return lastError_; }  // NOLINT(readability-identifier-naming)

 private:
  int lastError_;
};

}  // namespace velmora
