#include "net/TIdIOHandlerSocket.h"

#include <chrono>
#include <thread>

#include "net/IdExceptions.h"
#include "net/TIdListenerThread.h"
#include "net/TIdStack.h"
#include "net/TIdTCPServer.h"
#include "net/WinsockErrors.h"
#include "platform/Socket.h"

namespace velmora {

namespace {

constexpr auto kBackOff = std::chrono::milliseconds(100);

void backOff(TIdListenerThread& listener) {
  const auto until = std::chrono::steady_clock::now() + kBackOff;
  while (!listener.Stopped() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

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
  // The listening socket does not block: under load the next connection is taken at once, and
  // the wait comes only when none is queued.
  bool queued = true;
  const bool nonBlocking = listener.Server()->AcceptsNonBlocking();
  for (;;) {
    if (listener.Stopped() || !listening.HandleAllocated() || listening.Interrupted()) return nullptr;
    listener.ReapPeers();
    if (!queued && !listening.Readable(100)) continue;
    if (listener.Stopped() || listening.Interrupted()) return nullptr;
    int error = nonBlocking ? handler->Binding()->AcceptNonBlocking(listening) : handler->Binding()->Accept(listening.Handle());
    if (error == 0) return handler;
    queued = false;
    if (error == sock::kErrWouldBlock) continue;
    int wsa = TIdStack::WSTranslateError(error);
    if (wsa == kWsaEintr || wsa == kWsaEnotsock) return nullptr;
    if (error == sock::kErrTooManyFiles || error == sock::kErrSystemTooManyFiles) {
      // The waiting connection stays readable, so trying again at once would spin for as long as
      // the process has no descriptor. The spare lets it be accepted and closed, so its client hears
      // at once; when even that fails, the listener waits a moment before it tries again.
      if (!sock::shedOneConnection(listening.Handle(), listener.SpareDescriptor())) backOff(listener);
    } else if (wsa == kWsaEnobufs) {
      backOff(listener);
    }
    throw EIdSocketError(wsa);
  }
}

}  // namespace velmora
