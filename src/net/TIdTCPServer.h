#pragma once
// A multi-threaded TCP server: one listener thread per binding, one peer thread per accepted
// connection.
//
// Threads: settings, Bindings and Active belong to the thread that sets Active (the UI thread);
// activation and deactivation run there and raise the EId* errors there. Events fire on listener
// and peer threads. Deactivation shuts down every peer's socket (TIdSocketHandle::Interrupt),
// which wakes a peer blocked in its wait; it never waits on a lock a peer holds while calling out,
// so it cannot deadlock with the UI thread. The destructor deactivates.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "net/TIdIOHandlerSocket.h"
#include "net/TIdListenerThread.h"
#include "net/TIdPeerThread.h"
#include "net/TIdSocketHandle.h"
#include "net/TIdStack.h"
#include "net/TIdThreadMgr.h"
#include "platform/UiLoop.h"

namespace velmora {

enum class TIdReuseSocket { rsOSDependent, rsTrue, rsFalse };  // NOLINT(readability-identifier-naming)

using TIdServerThreadEvent = std::function<void(TIdPeerThread*)>;  // NOLINT(readability-identifier-naming)
using TIdServerThreadExceptionEvent =                                // NOLINT(readability-identifier-naming)
    std::function<void(TIdPeerThread*, const std::exception&)>;
using TIdListenExceptionEvent =  // NOLINT(readability-identifier-naming)
    std::function<void(TIdListenerThread*, const std::exception&)>;

class TIdTCPServer : public TIdComponent {  // NOLINT(readability-identifier-naming)
 public:
  TIdTCPServer();
  ~TIdTCPServer() override;

  bool Active() const { return active_.load(); }  // NOLINT(readability-identifier-naming)
  // Activates or deactivates; setting the current value does nothing. Raises EIdCouldNotBindSocket,
  // EIdSocketError, EIdInvalidSocket (activation; Active stays False and nothing is left
  // listening) and EIdTerminateThreadTimeout (deactivation: a peer did not end within
  // TerminateWaitTime). Deactivation returns as soon as the last peer has ended; it closes the
  // listeners and records Active as False even when it raises, and the peers still running end by
  // themselves (their thread manager is kept until they have).
  void setActive(bool active);
  // The loop whose thread alone may switch the server on and off; setActive asserts it from then on.
  void setUiLoop(UiLoop& ui) { ui_ = &ui; }

  TIdSocketHandles& Bindings() { return bindings_; }  // NOLINT(readability-identifier-naming)
  int DefaultPort() const { return bindings_.DefaultPort(); }  // NOLINT(readability-identifier-naming)
  void setDefaultPort(int port) { bindings_.setDefaultPort(port); }
  // The listen queue, the most peers served at once (0: no limit), whether a listener may reuse
  // a recently used address, and how long deactivation waits for the peers: plain settings that
  // the server reads when it needs them.
  int ListenQueue = 15;                                       // NOLINT(readability-identifier-naming)
  int MaxConnections = 0;                                     // NOLINT(readability-identifier-naming)
  TIdReuseSocket ReuseSocket = TIdReuseSocket::rsOSDependent;  // NOLINT(readability-identifier-naming)
  int TerminateWaitTime = 5000;                               // NOLINT(readability-identifier-naming)
  // The longest listen queue the system allows, for servers that must take bursts.
  static int SystemMaxListenQueue();  // NOLINT(readability-identifier-naming)
  // Null means the implicit manager / handler, made when first needed.
  TIdThreadMgr* ThreadMgr() const { return threadMgr_; }  // NOLINT(readability-identifier-naming)
  void setThreadMgr(TIdThreadMgr* mgr);
  TIdServerIOHandler* IOHandler() const { return ioHandler_; }  // NOLINT(readability-identifier-naming)
  void setIOHandler(TIdServerIOHandler* handler);

  // The number of peer threads serving now.
  std::size_t ActivePeerCount() const;  // NOLINT(readability-identifier-naming)

  TIdServerThreadEvent OnConnect;                   // NOLINT(readability-identifier-naming)
  TIdServerThreadEvent OnExecute;                   // NOLINT(readability-identifier-naming)
  TIdServerThreadEvent OnDisconnect;                // NOLINT(readability-identifier-naming)
  TIdServerThreadExceptionEvent OnException;        // NOLINT(readability-identifier-naming)
  TIdListenExceptionEvent OnListenException;        // NOLINT(readability-identifier-naming)

  // Hooks called on the peer thread.
  virtual void DoConnect(TIdPeerThread* thread);     // NOLINT(readability-identifier-naming)
  virtual void DoDisconnect(TIdPeerThread* thread);  // NOLINT(readability-identifier-naming)
  virtual bool DoExecute(TIdPeerThread* thread);     // NOLINT(readability-identifier-naming)
  void DoException(TIdPeerThread* thread, const std::exception& e);  // NOLINT(readability-identifier-naming)
  void DoListenException(TIdListenerThread* thread, const std::exception& e);  // NOLINT(readability-identifier-naming)
  // Whether this server's connections are served without blocking calls, so that they can be
  // accepted non-blocking at once instead of being switched over afterwards.
  virtual bool AcceptsNonBlocking() const { return false; }  // NOLINT(readability-identifier-naming)

  // For the listener and peer threads.
  void AddPeer(TIdPeerThread* thread);     // NOLINT(readability-identifier-naming)
  void RemovePeer(TIdPeerThread* thread);  // NOLINT(readability-identifier-naming)
  // For a kept peer thread whose connection has ended, still in the active list: accepts a
  // connection that already waits on a listening socket and gives it to the thread, which then
  // serves it without the listener handing it over. Returns false when none waits, or when this
  // server's connections must go through the listener (a connection limit, an I/O handler of
  // its own, blocking connections, or a deactivation under way).
  bool ServeWaitingConnection(TIdPeerThread* thread);  // NOLINT(readability-identifier-naming)
  TIdThreadMgr* CurrentThreadMgr() const { return threadMgr_; }  // NOLINT(readability-identifier-naming)

 protected:
  // The kind of peer thread this server serves connections with.
  void setPeerThreadClass(TIdPeerThreadClass threadClass) { peerThreadClass_ = std::move(threadClass); }
  // Deactivates and waits for every peer, without a limit; for the destructors of this class and
  // descendants, so that no peer runs a hook of a half-destroyed server.
  void Shutdown() noexcept;  // NOLINT(readability-identifier-naming)

 private:
  UiLoop* ui_ = nullptr;
  void Activate();
  void Deactivate();
  void StopListeners() noexcept;

  std::atomic<bool> active_{false};
  TIdSocketHandles bindings_;
  TIdPeerThreadClass peerThreadClass_;

  TIdThreadMgr* threadMgr_ = nullptr;
  std::unique_ptr<TIdThreadMgr> implicitThreadMgr_;
  TIdServerIOHandler* ioHandler_ = nullptr;
  std::unique_ptr<TIdServerIOHandler> implicitIOHandler_;

  std::mutex listenersLock_;
  std::vector<std::unique_ptr<TIdListenerThread>> listeners_;
  mutable std::mutex peersLock_;
  std::condition_variable peersGone_;
  std::vector<TIdPeerThread*> activePeers_;
};

}  // namespace velmora
