#include "net/TIdListenerThread.h"

#include "net/TIdTCPServer.h"
#include "platform/Socket.h"

namespace velmora {

TIdListenerThread::TIdListenerThread(TIdTCPServer* server, TIdSocketHandle* binding)
    : TIdThread(true), server_(server), binding_(binding), spare_(sock::openSpareDescriptor()) {}

void TIdListenerThread::ReapPeers() {
  // Ended threads need not be freed the moment they end; sparing the manager's lock on every
  // accept keeps bursts fast.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastReap_ < std::chrono::milliseconds(100)) return;
  lastReap_ = now;
  if (TIdThreadMgr* mgr = server_->CurrentThreadMgr()) mgr->ReapFinished();
}

void TIdListenerThread::Run() {
  TIdPeerThread* peer = nullptr;
  try {
    auto connection = std::make_unique<TIdTCPServerConnection>(server_);
    std::unique_ptr<TIdIOHandlerSocket> handler = server_->IOHandler()->Accept(*binding_, *this);
    if (!handler) {
      Stop();
      return;
    }
    TIdThreadMgr* mgr = server_->CurrentThreadMgr();
    peer = mgr->GetThread();
    peer->setConnection(std::move(connection), std::move(handler));
    if (server_->MaxConnections > 0 && server_->ActivePeerCount() >= static_cast<std::size_t>(server_->MaxConnections)) {
      // No reply text is configured for a refused connection, so it is just closed.
      peer->Connection()->Disconnect();
      TIdPeerThread* refused = peer;
      peer = nullptr;
      mgr->ReleaseThread(refused);
      return;
    }
    server_->AddPeer(peer);
    peer->Start();
  } catch (const std::exception& e) {
    if (peer) {
      server_->RemovePeer(peer);
      server_->CurrentThreadMgr()->ReleaseThread(peer);
    }
    server_->DoListenException(this, e);
  }
}

void TIdListenerThread::AfterRun() { binding_->CloseSocket(); }

}  // namespace velmora
