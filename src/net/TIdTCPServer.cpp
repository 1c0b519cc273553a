#include "net/TIdTCPServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/IdExceptions.h"
#include "platform/Socket.h"

namespace velmora {

TIdTCPServer::TIdTCPServer() {
  setPeerThreadClass([] { return std::make_unique<TIdPeerThread>(true); });
}

TIdTCPServer::~TIdTCPServer() {
  Shutdown();
  implicitIOHandler_.reset();
}

void TIdTCPServer::Shutdown() noexcept {
  try {
    setActive(false);
  } catch (...) {
    // Peers that outlived the wait are still interrupted; wait for them without a limit, since
    // they use this object.
  }
  StopListeners();
  {
    std::unique_lock lock(peersLock_);
    for (TIdPeerThread* p : activePeers_) p->InterruptConnection();
    peersGone_.wait(lock, [&] { return activePeers_.empty(); });
  }
  implicitThreadMgr_.reset();  // joins every peer thread it handed out
  if (threadMgr_ && !implicitThreadMgr_) threadMgr_ = nullptr;
  active_ = false;
}

void TIdTCPServer::setActive(bool active) {
  if (ui_) ui_->assertUiThread();
  if (active == active_.load()) return;
  if (active)
    Activate();
  else
    Deactivate();
}

void TIdTCPServer::setThreadMgr(TIdThreadMgr* mgr) {
  implicitThreadMgr_.reset();
  threadMgr_ = mgr;
}

void TIdTCPServer::setIOHandler(TIdServerIOHandler* handler) {
  implicitIOHandler_.reset();
  ioHandler_ = handler;
}

void TIdTCPServer::Activate() {
  if (bindings_.Count() == 0) bindings_.Add();
  if (threadMgr_ == nullptr) {
    implicitThreadMgr_ = std::make_unique<TIdThreadMgrDefault>();
    threadMgr_ = implicitThreadMgr_.get();
  }
  threadMgr_->setThreadClass(peerThreadClass_);
  if (ioHandler_ == nullptr) {
    implicitIOHandler_ = std::make_unique<TIdServerIOHandlerSocket>();
    ioHandler_ = implicitIOHandler_.get();
  }
  try {
    std::lock_guard lock(listenersLock_);
    for (std::size_t i = 0; i < bindings_.Count(); ++i) {
      TIdSocketHandle& binding = bindings_[i];
      binding.AllocateSocket();
      // Here a port stays blocked by the closing states of its last connections unless the
      // address is reusable, so a relay switched off and on again could not listen; reuse never
      // lets a second listener take a port that is in use.
      if (ReuseSocket != TIdReuseSocket::rsFalse) binding.SetReuseAddress();
      binding.Bind();
      binding.Listen(ListenQueue);
      if (int error = sock::setNonBlocking(binding.Handle(), true)) TIdStack::RaiseSocketError(error);
      listeners_.push_back(std::make_unique<TIdListenerThread>(this, &binding));
      listeners_.back()->Start();
    }
  } catch (...) {
    // Nothing of a failed activation may keep listening: stop the listeners already started and
    // close every socket of this activation before the error reaches the caller.
    StopListeners();
    for (std::size_t i = 0; i < bindings_.Count(); ++i) bindings_[i].CloseSocket();
    throw;
  }
  active_ = true;
}

void TIdTCPServer::StopListeners() noexcept {
  std::lock_guard lock(listenersLock_);
  for (auto& listener : listeners_) {
    listener->Terminate();
    listener->Binding()->Interrupt();  // wakes its accept wait at once
    listener->WaitFor();
    listener->Binding()->CloseSocket();
  }
  listeners_.clear();
}

void TIdTCPServer::Deactivate() {
  StopListeners();
  bool timedOut = false;
  {
    std::unique_lock lock(peersLock_);
    for (TIdPeerThread* p : activePeers_) p->InterruptConnection();
    // Woken by the last peer leaving the list, not by polling it. A wait time below one step of
    // 250 ms is always reported as a time-out.
    timedOut = TerminateWaitTime / 250 <= 0 ||
               !peersGone_.wait_for(lock, std::chrono::milliseconds(TerminateWaitTime), [&] { return activePeers_.empty(); });
  }
  if (implicitThreadMgr_ && ActivePeerCount() == 0) {
    implicitThreadMgr_.reset();
    threadMgr_ = nullptr;
  }
  // The listeners are gone whatever the peers do: the server is inactive from here on, so that it
  // can be activated again; a late peer ends by itself.
  active_ = false;
  if (timedOut) throw EIdTerminateThreadTimeout();
}

std::size_t TIdTCPServer::ActivePeerCount() const {
  std::lock_guard lock(peersLock_);
  return activePeers_.size();
}

void TIdTCPServer::AddPeer(TIdPeerThread* thread) {
  std::lock_guard lock(peersLock_);
  activePeers_.push_back(thread);
}

void TIdTCPServer::RemovePeer(TIdPeerThread* thread) {
  std::lock_guard lock(peersLock_);
  activePeers_.erase(std::remove(activePeers_.begin(), activePeers_.end(), thread), activePeers_.end());
  if (activePeers_.empty()) peersGone_.notify_all();
}

bool TIdTCPServer::ServeWaitingConnection(TIdPeerThread* thread) {
  if (!AcceptsNonBlocking() || MaxConnections > 0 || !implicitIOHandler_ || ioHandler_ != implicitIOHandler_.get())
    return false;
  // Deactivation holds this lock while it stops the listeners and closes their sockets, so a
  // socket used here stays open; a deactivation under way is left alone.
  std::unique_lock listening(listenersLock_, std::try_to_lock);
  if (!listening.owns_lock()) return false;
  for (auto& listener : listeners_) {
    TIdSocketHandle* binding = listener->Binding();
    if (listener->Stopped() || !binding->HandleAllocated() || binding->Interrupted()) continue;
    auto handler = std::make_unique<TIdIOHandlerSocket>();
    handler->Open();
    try {
      if (handler->Binding()->AcceptNonBlocking(*binding) != 0) continue;  // none waits, or the listener sees the error
    } catch (const std::exception&) {
      continue;
    }
    // Under the active list's lock, since a deactivation may interrupt the thread's handler.
    std::lock_guard peers(peersLock_);
    thread->setConnection(std::make_unique<TIdTCPServerConnection>(this), std::move(handler));
    return true;
  }
  return false;
}

int TIdTCPServer::SystemMaxListenQueue() { return sock::maxListenBacklog(); }

void TIdTCPServer::DoConnect(TIdPeerThread* thread) {
  if (OnConnect) OnConnect(thread);
}

void TIdTCPServer::DoDisconnect(TIdPeerThread* thread) {
  if (OnDisconnect) OnDisconnect(thread);
}

bool TIdTCPServer::DoExecute(TIdPeerThread* thread) {
  if (!OnExecute) return false;
  OnExecute(thread);
  return true;
}

void TIdTCPServer::DoException(TIdPeerThread* thread, const std::exception& e) {
  if (OnException) OnException(thread, e);
}

void TIdTCPServer::DoListenException(TIdListenerThread* thread, const std::exception& e) {
  if (OnListenException) OnListenException(thread, e);
}

}  // namespace velmora
