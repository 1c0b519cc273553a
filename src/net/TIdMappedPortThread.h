#pragma once
// The peer thread of one relayed connection: it opens the outbound connection and pumps bytes
// both ways between the local connection and the outbound client.
//
// Both sockets are non-blocking and share one poll. A direction holds at most one block in flight
// and keeps it only while it is in flight: a block of up to 32768 bytes in the process when a data
// event is assigned (the event may look at it or change it), else short messages copied through a
// small buffer on the stack, and streams moved inside the kernel through a pipe of that direction. A direction whose receiver is
// slow keeps its block until it can be written and stops reading meanwhile, while the other
// direction goes on. When one side stops sending (its FIN arrives), that is passed on as a
// shutdown for sending on the other side, and the other direction keeps flowing until it ends too;
// then both connections are closed. A half-closed pair on which nothing moves for the server's
// HalfClosedTimeout is ended. A reset or any other error on either side ends the pair at once.
// While the outbound connect is pending, a local client that leaves without having sent anything
// ends the attempt.

#include <chrono>
#include <memory>
#include <string>

#include "net/TIdPeerThread.h"
#include "net/TIdTCPConnection.h"
#include "platform/UniqueFd.h"

namespace velmora {

class TIdMappedPortTCP;

class TIdMappedPortThread : public TIdPeerThread {  // NOLINT(readability-identifier-naming)
 public:
  explicit TIdMappedPortThread(bool createSuspended = true);
  ~TIdMappedPortThread() override;

  // Null until the connection starts and after cleanup.
  TIdTCPClient* OutboundClient() const { return outboundClient_.get(); }  // NOLINT(readability-identifier-naming)
  // The last block read from either side; a data event may change it before it is forwarded.
  std::string& NetData() { return netData_; }  // NOLINT(readability-identifier-naming)
  // Taken from the server when the connection starts; OnConnect may change it. -1 or 0: as long
  // as the system lets the connect take.
  int ConnectTimeOut() const { return connectTimeOut_; }  // NOLINT(readability-identifier-naming)
  void setConnectTimeOut(int ms) { connectTimeOut_ = ms; }

  // Creates the outbound client for MappedHost:MappedPort, fires OnConnect, connects and fires
  // OnOutboundConnect (with the error when it failed, after which the local connection is closed
  // without a byte sent to it).
  virtual void OutboundConnect();  // NOLINT(readability-identifier-naming)
  // One wait on both sockets and what it allows; closes both connections once the pair has ended.
  void RelayStep();  // NOLINT(readability-identifier-naming)
  // True when the outbound side was the one found closed.
  bool OutboundClosed() const { return outboundClosed_; }  // NOLINT(readability-identifier-naming)
  // True when this connection's bytes move inside the kernel (no data event assigned).
  bool ZeroCopy() const { return zeroCopy_; }  // NOLINT(readability-identifier-naming)

 protected:
  void Cleanup() override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Direction {
    std::string pending;  // received, not yet written (copy path)
    std::size_t offset = 0;
    UniqueFd pipeRead, pipeWrite;  // zero-copy path, made at the first byte
    std::size_t inPipe = 0;
    bool stream = false;     // the last read filled the short block: bytes go through the pipe
    bool readDone = false;   // the sender's FIN was seen
    bool writeDone = false;  // passed on as a shutdown for sending
    bool idle() const { return offset >= pending.size() && inPipe == 0; }
  };

  TIdMappedPortTCP* server() const;
  void startRelaying();
  // Reads once from `from` into dir (firing the data event on the copy path). Returns whether
  // bytes came.
  bool readSide(TIdSocketHandle& from, Direction& dir, bool local);
  // Writes what dir holds to `to`; passes the FIN on once it is all written.
  void writeSide(TIdSocketHandle& to, Direction& dir, bool toOutbound);
  // Zero-copy path, short messages: reads once into a stack buffer and writes it on at once.
  // Returns whether the read filled the buffer and all of it was written, so more may be waiting.
  bool copyShort(TIdSocketHandle& from, TIdSocketHandle& to, Direction& dir, bool fromLocal);
  // Read and write one direction a few times while both sides keep up.
  void pump(TIdSocketHandle& from, TIdSocketHandle& to, Direction& dir, bool fromLocal);
  [[noreturn]] void fail(int systemError, bool outboundSide);
  void endPair();
  bool halfClosed() const;

  std::unique_ptr<TIdTCPClient> outboundClient_;
  std::string netData_;
  int connectTimeOut_ = -1;
  bool relaying_ = false;
  bool zeroCopy_ = false;
  bool outboundClosed_ = false;
  Clock::time_point lastMoved_{};
  Direction up_;    // local -> outbound
  Direction down_;  // outbound -> local
};

}  // namespace velmora
