/*
 * Implements one TCP connection over an attached socket I/O handler. Reads append received bytes
 * to inputBuffer_, and writes loop until every byte is sent. CheckForDisconnect turns a graceful
 * close into closing the socket and firing OnDisconnected. The shared flag closedGracefully_ is
 * set by a zero-byte receive or send and by CloseSocket, and only ResetConnection clears it.
 * TIdTCPClient::Connect attaches an owned handler if none is set, then opens it, resets state,
 * allocates, optionally binds, resolves and connects, in that order.
 */
#include "net/TIdTCPConnection.h"

#include "net/IdExceptions.h"
#include "net/WinsockErrors.h"
#include "platform/Socket.h"

namespace velmora {

TIdTCPConnection::~TIdTCPConnection() {
  if (ioHandler_) ioHandler_->Close();
  freeHandler();
}

void TIdTCPConnection::freeHandler() {
  if (ownsHandler_) delete ioHandler_;
  ioHandler_ = nullptr;
  ownsHandler_ = false;
}

void TIdTCPConnection::setIOHandler(TIdIOHandlerSocket* handler, bool owned) {
  // Re-attaching the current handler only updates ownership; freeing first would delete the
  // handler being attached.
  if (handler == ioHandler_) {
    ownsHandler_ = owned;
    return;
  }
  freeHandler();
  ioHandler_ = handler;
  ownsHandler_ = owned;
}

void TIdTCPConnection::setIOHandler(std::unique_ptr<TIdIOHandlerSocket> handler) {
  setIOHandler(handler.release(), true);
}

TIdSocketHandle* TIdTCPConnection::Socket() const { return ioHandler_ ? ioHandler_->Binding() : nullptr; }

bool TIdTCPConnection::Connected() {
  CheckForDisconnect(false);
  return ioHandler_ && ioHandler_->Connected();
}

void TIdTCPConnection::CheckForDisconnect(bool raiseExceptionIfDisconnected, bool ignoreBuffer) {
  bool disconnected = false;
  // A graceful close, or no handler, counts as closed. With no handler, disconnected stays false,
  // so nothing is raised here.
  if (closedGracefully_ || ioHandler_ == nullptr) {
    if (ioHandler_ && Socket() && Socket()->HandleAllocated()) {
      CloseSocket();
      if (OnDisconnected) OnDisconnected(this);
    }
    disconnected = ioHandler_ != nullptr;
  } else {
    disconnected = !ioHandler_->Connected();
  }
  // Bytes still buffered suppress the exception so they can be read first, unless ignoreBuffer is
  // set, as Write does.
  if (disconnected && raiseExceptionIfDisconnected && (inputBuffer_.empty() || ignoreBuffer))
    throw EIdConnClosedGracefully();
}

void TIdTCPConnection::ReadFromStack(bool raiseExceptionIfDisconnected) {
  CheckForDisconnect(raiseExceptionIfDisconnected);
  if (!Connected()) {
    if (raiseExceptionIfDisconnected) throw EIdNotConnected();
    return;
  }
  TIdSocketHandle* s = Socket();
  std::string chunk(static_cast<std::size_t>(recvBufferSize_), '\0');
  do {
    // A non-positive ReadTimeout is passed as -1.
    if (!s->Readable(readTimeout_ > 0 ? readTimeout_ : -1)) throw EIdReadTimeout(kReadTimeoutText);
    if (!s->HandleAllocated()) throw EIdClosedSocket(kClosedSocketText);
    sock::IoResult r = sock::receive(s->Handle(), chunk.data(), chunk.size());
    // In a do-while, continue jumps to the loop condition, so the wait is repeated while nothing
    // is buffered and the connection holds.
    if (r.error == sock::kErrWouldBlock) continue;
    if (r.error != 0) {
      int wsa = TIdStack::WSTranslateError(r.error);
      // Shutdown and abort count as a close: the socket is closed, and the error is raised only if
      // no buffered bytes remain to hand back.
      if (wsa != kWsaEshutdown && wsa != kWsaEconnaborted) throw EIdSocketError(wsa);
      CloseSocket();
      if (inputBuffer_.empty()) throw EIdSocketError(wsa);
    } else if (r.bytes == 0) {
      // Zero bytes means the peer closed; the check below then closes the socket and fires
      // OnDisconnected.
      closedGracefully_ = true;
    } else {
      inputBuffer_.append(chunk.data(), r.bytes);
    }
    CheckForDisconnect(raiseExceptionIfDisconnected);
  } while (inputBuffer_.empty() && Connected());
}

std::string TIdTCPConnection::CurrentReadBuffer() {
  // Passes false so a closed connection yields whatever was buffered, possibly empty, instead of
  // raising; exchange leaves the buffer empty.
  if (Connected()) ReadFromStack(false);
  return std::exchange(inputBuffer_, std::string());
}

void TIdTCPConnection::Write(const std::string& data) {
  if (data.empty()) return;
  // ignoreBuffer keeps unread input from hiding a closed connection.
  CheckForDisconnect(true, true);
  if (!Connected()) throw EIdNotConnected();
  std::size_t sent = 0;
  while (sent < data.size()) {
    TIdSocketHandle* s = Socket();
    if (!s || !s->HandleAllocated()) throw EIdClosedSocket(kClosedSocketText);
    sock::IoResult r = sock::send(s->Handle(), data.data() + sent, data.size() - sent);
    // The socket cannot take more yet: wait without limit until it is writable, then retry the
    // unsent rest.
    if (r.error == sock::kErrWouldBlock) {
      sock::PollItem item{s->Handle(), sock::kWritable, 0};
      sock::pollItems(&item, 1, -1);
      continue;
    }
    if (r.error != 0) {
      int wsa = TIdStack::WSTranslateError(r.error);
      // These errors close the socket, so later Connected calls report false.
      if (wsa == kWsaEshutdown || wsa == kWsaEconnaborted || wsa == kWsaEconnreset) CloseSocket();
      throw EIdSocketError(wsa);
    }
    if (r.bytes == 0) {
      closedGracefully_ = true;
      // Raises EIdConnClosedGracefully when nothing is buffered; otherwise the socket is now
      // closed and the next pass raises EIdClosedSocket.
      CheckForDisconnect(true);
    }
    sent += r.bytes;
  }
}

void TIdTCPConnection::CloseSocket() {
  if (!ioHandler_) return;
  // Setting the flag makes the next CheckForDisconnect report the connection as closed.
  closedGracefully_ = true;
  ioHandler_->Close();
}

void TIdTCPConnection::Disconnect() {
  CloseSocket();
  if (ownsHandler_) freeHandler();
  if (OnDisconnected) OnDisconnected(this);
}

void TIdTCPConnection::ResetConnection() {
  inputBuffer_.clear();
  closedGracefully_ = false;
}

void TIdTCPClient::Connect(int timeout, int wakeSocket) {
  if (IOHandler() == nullptr) {
    setIOHandler(std::make_unique<TIdIOHandlerSocket>());
  } else if (IOHandler()->Connected()) {
    throw EIdAlreadyConnected(kAlreadyConnectedText);
  }
  try {
    IOHandler()->Open();
    // Clears the buffer and flag left by an earlier connection, which would otherwise make the new
    // one look closed at once.
    ResetConnection();
    TIdSocketHandle* s = Socket();
    s->AllocateSocket(keepNonBlocking_);
    s->setIP(boundIp_);
    s->setPort(boundPort_);
    // Any address and port: connect picks them itself, and unlike an explicit bind it may reuse a
    // local port that an earlier connection left in TIME_WAIT, so a busy relay does not run out.
    if (!boundIp_.empty() || boundPort_ != 0) s->Bind();
    s->SetPeer(TIdStack::Instance()->ResolveHost(host_), port_);
    if (!IOHandler()->UseNagle()) s->SetNoDelay();
    s->Connect(wakeSocket, timeout, keepNonBlocking_);
    if (OnConnected) OnConnected(this);
  } catch (...) {
    // The handler stays attached but closed, so a later Connect can reopen it.
    if (IOHandler()) IOHandler()->Close();
    throw;
  }
}

}  // namespace velmora
