#pragma once
// Frames of HelperProtocol.h over a Unix stream socket, with descriptors passed as SCM_RIGHTS.
//
// Thread: each object belongs to the thread that uses it.
// Actionable errors: sendMessage returns errno (EPIPE/ECONNRESET: the peer is gone); FrameReader
// reports the end of the peer's data and errno of a failing read.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/HelperProtocol.h"
#include "platform/UniqueFd.h"

namespace velmora::helper {

// Sends one frame with the descriptors attached to its first byte; blocks until all is sent
// (also on a non-blocking socket, by polling). Returns 0 or errno. Never raises SIGPIPE.
int sendMessage(int socket, const Message& message, const std::vector<int>& descriptors = {});

// A message and the descriptors that came with it (file arguments of a run request, in order).
struct ReceivedMessage {
  Message message;
  std::vector<UniqueFd> descriptors;
};

class FrameReader {
 public:
  enum class Status { Progress, WouldBlock, End, Error, Malformed };

  // Reads what the socket has (one recvmsg) and collects descriptors, born close-on-exec.
  // Malformed: an oversized frame, an undecodable payload, or descriptors cut off by the kernel.
  Status readFrom(int socket);
  // The next complete message, with as many queued descriptors as it has file arguments (fewer
  // when fewer came: the caller then refuses it).
  std::optional<ReceivedMessage> next();
  int lastError() const { return error_; }
  const std::string& malformedReason() const { return reason_; }

 private:
  std::string buffer_;
  std::deque<UniqueFd> descriptors_;
  int error_ = 0;
  std::string reason_;
};

// Reads until one whole message has arrived; empty at the end of the peer's data or on an error.
std::optional<ReceivedMessage> receiveMessage(int socket, FrameReader& reader);

}  // namespace velmora::helper
