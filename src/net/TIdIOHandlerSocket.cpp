#include "net/TIdIOHandlerSocket.h"

#include "net/IdExceptions.h"
#include "net/TIdListenerThread.h"
#include "net/TIdStack.h"
#include "net/WinsockErrors.h"
#include "platform/Socket.h"

namespace velmora {

void TIdIOHandlerSocket::Open() { binding_ = std::make_unique<TIdSocketHandle>(); }

void TIdIOHandlerSocket::Close() {
  if (binding_) binding_->CloseSocket();
}

bool TIdIOHandlerSocket::Connected() const {
  return binding_ && binding_->HandleAllocated() && !binding_->Interrupted();
}

std::unique_ptr<TIdIOHandlerSocket> TIdServerIOHandlerSocket::Accept(TIdSocketHandle& listening,
                                                                     TIdListenerThread& listener) {
  auto handler = std::make_unique<TIdIOHandlerSocket>();
  handler->Open();
  for (;;) {
    if (listener.Stopped() || !listening.HandleAllocated() || listening.Interrupted()) return nullptr;
    listener.ReapPeers();
    if (!listening.Readable(100)) continue;
    if (listener.Stopped() || listening.Interrupted()) return nullptr;
    int error = handler->Binding()->Accept(listening.Handle());
    if (error == 0) return handler;
    if (error == sock::kErrWouldBlock) continue;  // another listener took it
    int wsa = TIdStack::Instance()->WSTranslateError(error);
    if (wsa == kWsaEintr || wsa == kWsaEnotsock) return nullptr;
    throw EIdSocketError(wsa);
  }
}

}  // namespace velmora
