#pragma once
// The thread that serves one accepted connection: the server's connect hook, then its execute
// hook until the connection closes, then the disconnect hook; at the end it leaves the server's
// active-peer list, lets go of its connection and hands itself back to the thread manager, which
// frees it or keeps it for a later connection (which setConnection and Start then give it). A
// thread its manager keeps first looks for a connection already waiting on the server's
// listening sockets (TIdTCPServer::ServeWaitingConnection) and serves it straight away.

#include <cstddef>
#include <memory>

#include "net/TIdTCPConnection.h"
#include "net/TIdThread.h"

namespace velmora {

class TIdThreadMgr;

class TIdPeerThread : public TIdThread {  // NOLINT(readability-identifier-naming)
 public:
  // Relaying needs little stack; a small one keeps many connections cheap. Sanitizers need far
  // more stack for the same code, so their builds keep the system's default.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr std::size_t kStackSize = 0;
#else
  static constexpr std::size_t kStackSize = 256 * 1024;
#endif
  explicit TIdPeerThread(bool createSuspended = true) : TIdThread(createSuspended) { setStackSize(kStackSize); }
  ~TIdPeerThread() override;

  TIdTCPServerConnection* Connection() const { return connection_.get(); }  // NOLINT(readability-identifier-naming)
  // The thread keeps the accepted socket's handler for its whole life, so that deactivation can
  // interrupt it even while the connection lets go of it.
  void setConnection(std::unique_ptr<TIdTCPServerConnection> connection,
                     std::unique_ptr<TIdIOHandlerSocket> handler);
  void setThreadMgr(TIdThreadMgr* mgr) { mgr_ = mgr; }
  // Any thread: closes the connection's socket under the peer's feet (see TIdSocketHandle), which
  // wakes the peer wherever it waits; it then finds its connection closed and ends by itself.
  virtual void InterruptConnection();  // NOLINT(readability-identifier-naming)

 protected:
  void BeforeRun() override;
  void Run() override;
  void AfterRun() override;
  void Cleanup() override;
  void Finished() override;

 private:
  TIdThreadMgr* mgr_ = nullptr;
  std::unique_ptr<TIdIOHandlerSocket> localHandler_;  // outlives connection_
  std::unique_ptr<TIdTCPServerConnection> connection_;
};

}  // namespace velmora
