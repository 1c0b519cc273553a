#pragma once
// A TCP port mapper: every connection accepted on the bindings is relayed both ways to
// MappedHost:MappedPort over an outbound connection of its own, on a peer thread of its own.
// The events fire on that peer thread (cast the TIdPeerThread* of OnConnect, OnExecute and
// OnDisconnect to TIdMappedPortThread*); none reaches the thread that set Active. MappedHost and
// MappedPort may be set from the UI thread at any time; a connection reads them once, when it
// starts. See TIdMappedPortThread for how a pair ends.

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "net/TIdMappedPortThread.h"
#include "net/TIdTCPServer.h"

namespace velmora {

using TIdMappedPortThreadEvent = std::function<void(TIdMappedPortThread*)>;  // NOLINT(readability-identifier-naming)
// The exception is null when the outbound connect succeeded.
using TIdMappedPortOutboundConnectEvent =  // NOLINT(readability-identifier-naming)
    std::function<void(TIdMappedPortThread*, const std::exception*)>;

class TIdMappedPortTCP : public TIdTCPServer {  // NOLINT(readability-identifier-naming)
 public:
  TIdMappedPortTCP();
  ~TIdMappedPortTCP() override;

  std::string MappedHost() const;  // NOLINT(readability-identifier-naming)
  void setMappedHost(std::string host);
  int MappedPort() const;  // NOLINT(readability-identifier-naming)
  void setMappedPort(int port);
  // Each new connection's connect time-out in ms; -1 or 0: as long as the system lets it.
  int ConnectTimeOut() const { return connectTimeOut_.load(); }  // NOLINT(readability-identifier-naming)
  void setConnectTimeOut(int ms) { connectTimeOut_ = ms; }
  // How long a pair with one direction ended may stay without moving a byte before it is ended;
  // 0: for ever.
  int HalfClosedTimeout() const { return halfClosedTimeout_.load(); }  // NOLINT(readability-identifier-naming)
  void setHalfClosedTimeout(int ms) { halfClosedTimeout_ = ms; }
  // Whether connections without a data event move their bytes inside the kernel (on by default;
  // a data event always means the copy path, since the event must see the bytes).
  bool ZeroCopy() const { return zeroCopy_.load(); }  // NOLINT(readability-identifier-naming)
  void setZeroCopy(bool on) { zeroCopy_ = on; }
  // Whether both sockets of every new pair send small writes at once (TCP_NODELAY) instead of
  // holding them back to merge them (off by default).
  bool NoDelay() const { return noDelay_.load(); }  // NOLINT(readability-identifier-naming)
  void setNoDelay(bool on) { noDelay_ = on; }
  // True when a data event would be fired for the bytes relayed.
  virtual bool HasDataHandler() const;  // NOLINT(readability-identifier-naming)

  TIdMappedPortOutboundConnectEvent OnOutboundConnect;  // NOLINT(readability-identifier-naming)
  TIdMappedPortThreadEvent OnOutboundData;              // NOLINT(readability-identifier-naming)
  TIdMappedPortThreadEvent OnOutboundDisconnect;        // NOLINT(readability-identifier-naming)

  void DoConnect(TIdPeerThread* thread) override;
  void DoDisconnect(TIdPeerThread* thread) override;
  bool DoExecute(TIdPeerThread* thread) override;
  bool AcceptsNonBlocking() const override { return true; }

  virtual void DoLocalClientConnect(TIdMappedPortThread* thread);  // NOLINT(readability-identifier-naming)
  virtual void DoLocalClientData(TIdMappedPortThread* thread);     // NOLINT(readability-identifier-naming)
  virtual void DoOutboundClientConnect(TIdMappedPortThread* thread,  // NOLINT(readability-identifier-naming)
                                       const std::exception* e);
  virtual void DoOutboundClientData(TIdMappedPortThread* thread);  // NOLINT(readability-identifier-naming)
  virtual void DoOutboundDisconnect(TIdMappedPortThread* thread);  // NOLINT(readability-identifier-naming)

 private:
  std::atomic<int> connectTimeOut_{-1};
  std::atomic<int> halfClosedTimeout_{60000};
  std::atomic<bool> zeroCopy_{true};
  std::atomic<bool> noDelay_{false};
  mutable std::mutex targetLock_;
  std::string mappedHost_;
  int mappedPort_ = 0;
};

}  // namespace velmora
