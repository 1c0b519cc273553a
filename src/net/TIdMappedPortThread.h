#pragma once
// The peer thread of one relayed connection: it opens the outbound connection and pumps bytes
// both ways between the local connection and the outbound client.
//
// Both sockets are non-blocking and share one poll; each direction holds at most one block of
// 32768 bytes. A direction whose receiver is slow keeps its block until it can be written and
// stops reading meanwhile, while the other direction goes on. When one side stops sending (its
// FIN arrives), that is passed on as a shutdown for sending on the other side, and the other
// direction keeps flowing until it ends too; then both connections are closed. A reset or any
// other error on either side ends the pair at once.

#include <memory>
#include <string>

#include "net/TIdPeerThread.h"
#include "net/TIdTCPConnection.h"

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

 protected:
  void Cleanup() override;

 private:
  struct Direction {
    std::string pending;  // received, not yet written
    std::size_t offset = 0;
    bool readDone = false;  // the sender's FIN was seen
    bool writeDone = false;  // passed on as a shutdown for sending
    bool idle() const { return offset >= pending.size(); }
  };

  TIdMappedPortTCP* server() const;
  // Reads one block from `from` into dir (firing the data event); false on end or error.
  void readSide(TIdSocketHandle& from, Direction& dir, bool local);
  // Writes what dir holds to `to`; passes the FIN on once it is all written.
  void writeSide(TIdSocketHandle& to, Direction& dir, bool toOutbound);
  [[noreturn]] void fail(int systemError, bool outboundSide);
  void endPair();

  std::unique_ptr<TIdTCPClient> outboundClient_;
  std::string netData_;
  int connectTimeOut_ = -1;
  bool relaying_ = false;
  bool outboundClosed_ = false;
  Direction up_;    // local -> outbound
  Direction down_;  // outbound -> local
};

}  // namespace velmora
