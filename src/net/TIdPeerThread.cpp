#include "net/TIdPeerThread.h"

#include "net/IdExceptions.h"
#include "net/TIdTCPServer.h"
#include "net/TIdThreadMgr.h"
#include "net/WinsockErrors.h"

namespace velmora {

TIdPeerThread::~TIdPeerThread() {
  Terminate();
  WaitFor();
}

void TIdPeerThread::setConnection(std::unique_ptr<TIdTCPServerConnection> connection,
                                  std::unique_ptr<TIdIOHandlerSocket> handler) {
  localHandler_ = std::move(handler);
  connection_ = std::move(connection);
  connection_->setIOHandler(localHandler_.get(), false);
}

void TIdPeerThread::InterruptConnection() {
  // The handler is set before the thread starts and freed only by the thread after it has left
  // the server's active list, under whose lock this is called.
  if (localHandler_ && localHandler_->Binding()) localHandler_->Binding()->Interrupt();
}

void TIdPeerThread::BeforeRun() {
  if (connection_->IOHandler() == nullptr) {
    setFreeOnTerminate(true);
    throw EIdTCPServerError("");
  }
  connection_->Server()->DoConnect(this);
  if (!connection_->Connected()) Stop();
}

void TIdPeerThread::Run() {
  TIdTCPServer* server = connection_->Server();
  try {
    if (!server->DoExecute(this)) throw EIdNoExecuteSpecified();
  } catch (const EIdSocketError& e) {
    server->DoException(this, e);
    if (e.LastError() == kWsaEconnaborted || e.LastError() == kWsaEconnreset) connection_->Disconnect();
  } catch (const EIdClosedSocket& e) {
    server->DoException(this, e);
  } catch (const EIdConnClosedGracefully& e) {
    server->DoException(this, e);
  } catch (const std::exception& e) {
    server->DoException(this, e);
    throw;
  }
  if (!connection_->Connected()) Stop();
}

void TIdPeerThread::AfterRun() { connection_->Server()->DoDisconnect(this); }

void TIdPeerThread::Cleanup() {
  TIdTCPServer* server = connection_ ? connection_->Server() : nullptr;
  if (server && mgr_ && mgr_->KeepsThreads() && Reusable()) {
    // Still in the active list, a kept thread takes a connection that already waits, if any: no
    // thread is woken for it. The connection goes first; the handler, which a deactivation may
    // interrupt meanwhile, is replaced under the list's lock.
    connection_.reset();
    if (server->ServeWaitingConnection(this)) {
      Start();
      if (WaitForResume()) return;
    }
  }
  if (server) server->RemovePeer(this);
  // Out of the active list, nobody interrupts it any more; a kept thread must not carry its old
  // connection into the next one.
  connection_.reset();
  localHandler_.reset();
  if (mgr_) mgr_->ReleaseThread(this);
}

void TIdPeerThread::Finished() {
  connection_.reset();
  localHandler_.reset();
}

}  // namespace velmora
