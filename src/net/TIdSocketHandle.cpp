/*
 * Creating, binding, listening, accepting, connecting, shutting down and closing for one socket
 * handle. Every failure goes through TIdStack, which turns the system error number into a Windows
 * Sockets one and raises it. A new descriptor enters only through adopt, which resets the
 * interrupted and shut-down marks under the same lock that Interrupt takes. Connect does its
 * waiting in poll, so the attempt can be given up on a time-out, on Interrupt, or when the served
 * client leaves. CloseSocket moves the descriptor out under that lock, so a concurrent Interrupt
 * either finds the socket or finds none.
 */
#include "net/TIdSocketHandle.h"

#include <chrono>

#include "net/IdExceptions.h"
#include "net/TIdStack.h"
#include "net/WinsockErrors.h"
#include "platform/Socket.h"

namespace velmora {

TIdSocketHandle::~TIdSocketHandle() { CloseSocket(); }

void TIdSocketHandle::raiseIf(int systemError) {
  if (systemError != 0) TIdStack::RaiseSocketError(systemError);
}

void TIdSocketHandle::SetPeer(std::string ip, int port) {
  peerIp_ = std::move(ip);
  peerPort_ = port;
}

void TIdSocketHandle::AllocateSocket(bool nonBlocking) {
  // Closing first also passes a FIN on any old socket and clears the non-blocking and shut-down
  // marks before the new descriptor is adopted.
  CloseSocket();
  int error = 0;
  UniqueFd fd = nonBlocking ? sock::createTcpNonBlocking(error) : sock::createTcp(error);
  if (!fd) {
    // The translated number is kept as the thread's last error, since the exception raised next
    // carries only text.
    TIdStack::WSTranslateError(error);
    throw EIdInvalidSocket(kInvalidSocketText);
  }
  adopt(std::move(fd), nonBlocking);
}

void TIdSocketHandle::adopt(UniqueFd fd, bool nonBlocking) {
  std::lock_guard lock(lock_);
  // The interrupted mark belongs to one socket, so a freshly adopted one always starts unmarked.
  interrupted_.store(false, std::memory_order_release);
  fd_ = std::move(fd);
  nonBlocking_ = nonBlocking;
  writeShut_ = false;
}

void TIdSocketHandle::SetNonBlocking() {
  if (nonBlocking_) return;
  raiseIf(sock::setNonBlocking(fd_.get(), true));
  nonBlocking_ = true;
}

void TIdSocketHandle::SetReuseAddress() { raiseIf(sock::setReuseAddress(fd_.get(), true)); }

void TIdSocketHandle::SetNoDelay() { raiseIf(sock::setNoDelay(fd_.get(), true)); }

void TIdSocketHandle::Bind() {
  const std::uint32_t address = TIdStack::ToAddress(ip_);
  auto bindPort = [&](int port) {
    int error = sock::bindTo(fd_.get(), sock::Endpoint{address, static_cast<std::uint16_t>(port)});
    return error == 0 ? 0 : TIdStack::WSTranslateError(error);
  };
  // The range is tried only when Port is 0 and both bounds are non-zero. For example, with min
  // 5000 and max 5002 it tries 5002, then 5001, then 5000, and stops at the first bind that
  // succeeds.
  if (port_ == 0 && clientPortMin_ != 0 && clientPortMax_ != 0) {
    if (clientPortMin_ > clientPortMax_) throw EIdInvalidPortRange(clientPortMin_, clientPortMax_);
    bool bound = false;
    for (int port = clientPortMax_; port >= clientPortMin_ && !bound; --port) bound = bindPort(port) == 0;
    if (!bound) throw EIdCanNotBindPortInRange(clientPortMin_, clientPortMax_);
  } else if (int wsa = bindPort(port_); wsa != 0) {
    // An address in use gets its own exception; any other translated error is raised as
    // EIdSocketError.
    if (wsa == kWsaEaddrinuse) throw EIdCouldNotBindSocket();
    throw EIdSocketError(wsa);
  }
  UpdateBindingLocal();
}

void TIdSocketHandle::Listen(int backlog) { raiseIf(sock::listenOn(fd_.get(), backlog)); }

bool TIdSocketHandle::Readable(int timeoutMs) {
  sock::PollItem item{fd_.get(), sock::kReadable, 0};
  int n = sock::pollItems(&item, 1, timeoutMs);
  // pollItems returns a negated error number on failure and 0 on a time-out, which makes this
  // return false.
  if (n < 0) raiseIf(-n);
  return n > 0;
}

int TIdSocketHandle::Accept(int listeningSocket) {
  int error = 0;
  UniqueFd fd = sock::acceptFrom(listeningSocket, error);
  // The system number is returned untranslated, and the handle stays empty.
  if (!fd) return error;
  adopt(std::move(fd), false);
  UpdateBindingLocal();
  UpdateBindingPeer();
  return 0;
}

int TIdSocketHandle::AcceptNonBlocking(const TIdSocketHandle& listening) {
  int error = 0;
  sock::Endpoint peer;
  UniqueFd fd = sock::acceptNonBlocking(listening.Handle(), peer, error);
  if (!fd) return error;
  adopt(std::move(fd), true);
  // A connection arrives on the address and port it was sent to, which for a listener on one
  // address is that address.
  if (TIdStack::ToAddress(listening.ip_) != 0) {
    ip_ = listening.ip_;
    port_ = listening.port_;
  } else {
    UpdateBindingLocal();
  }
  // The peer's address comes from the accept itself, so no further name lookup is made for it.
  peerIp_ = TIdStack::ToText(peer.address);
  peerPort_ = peer.port;
  return 0;
}

void TIdSocketHandle::Connect(int wakeSocket, int timeoutMs, bool keepNonBlocking) {
  const sock::Endpoint remote{TIdStack::ToAddress(peerIp_), static_cast<std::uint16_t>(peerPort_)};
  const int fd = fd_.get();
  // Without non-blocking mode, connectTo would wait inside the system and none of the wake
  // conditions below could end it.
  SetNonBlocking();
  int error = sock::connectTo(fd, remote);
  if (error == sock::kErrInProgress) {
    // Waiting here rather than in connect() lets a hang-up of the served socket (deactivation, or
    // the client giving up) end the attempt, and bounds it by the time-out.
    using Clock = std::chrono::steady_clock;
    const bool limited = timeoutMs > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    sock::PollItem items[2] = {{fd, sock::kWritable, 0}, {wakeSocket, sock::kReadHangUp, 0}};
    for (;;) {
      int wait = -1;
      if (limited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The wait is clamped at 0, so once the deadline has passed poll is still asked once
        // without waiting.
        wait = left > 0 ? static_cast<int>(left) : 0;
      }
      int n = sock::pollItems(items, wakeSocket >= 0 ? 2 : 1, wait);
      if (n < 0) raiseIf(-n);
      // This is checked before the results: Interrupt's shutdown also wakes the first item, and
      // that wake must be reported as an interruption, not as a connect result.
      if (Interrupted()) {
        error = sock::kErrInterrupted;
        break;
      }
      if (items[0].revents != 0) {
        // Writable with no error or hang-up is a connection made; only a failure needs asking.
        error = items[0].revents == sock::kWritable ? 0 : sock::pendingError(fd);
        break;
      }
      if (items[1].revents & (sock::kHangUp | sock::kError)) {
        error = sock::pendingError(wakeSocket);
        // A hang-up with no pending error on the served socket still ends the attempt, reported as
        // interrupted.
        if (error == 0) error = sock::kErrInterrupted;
        break;
      }
      if (items[1].revents & sock::kReadHangUp) {
        // The client stopped sending. With nothing sent it has left; with a request sent first it
        // may still want the answer, so the connect goes on (and the FIN is no longer watched).
        if (sock::unreadBytes(wakeSocket) == 0) {
          error = sock::kErrInterrupted;
          break;
        }
        // Otherwise the read hang-up, which stays set, would return every poll at once and the
        // loop would spin.
        items[1].events = 0;
      }
      // Only a poll that timed out returns 0. For example, with timeoutMs 3000, the first such
      // return at or after 3 s ends the connect as timed out.
      if (n == 0 && limited && Clock::now() >= deadline) {
        error = sock::kErrTimedOut;
        break;
      }
    }
  }
  raiseIf(error);
  if (!keepNonBlocking) {
    raiseIf(sock::setNonBlocking(fd, false));
    nonBlocking_ = false;
  }
  UpdateBindingLocal();
  // The peer is the address just connected to.
  peerIp_ = TIdStack::ToText(remote.address);
}

void TIdSocketHandle::UpdateBindingLocal() {
  sock::Endpoint ep;
  raiseIf(sock::localName(fd_.get(), ep));
  ip_ = TIdStack::ToText(ep.address);
  port_ = ep.port;
}

void TIdSocketHandle::UpdateBindingPeer() {
  sock::Endpoint ep;
  raiseIf(sock::peerName(fd_.get(), ep));
  peerIp_ = TIdStack::ToText(ep.address);
  peerPort_ = ep.port;
}

int TIdSocketHandle::ShutdownWrite() {
  int error = sock::shutdownSocket(fd_.get(), sock::Shutdown::kWrite);
  // The mark is set only on success, so that CloseSocket tries the shutdown again before it
  // closes.
  if (error == 0) writeShut_ = true;
  return error;
}

void TIdSocketHandle::CloseSocket() {
  UniqueFd closing;
  {
    std::lock_guard lock(lock_);
    closing = std::move(fd_);
  }
  if (closing && !writeShut_) sock::shutdownSocket(closing.get(), sock::Shutdown::kWrite);
  writeShut_ = false;
  nonBlocking_ = false;
}

void TIdSocketHandle::Interrupt() {
  std::lock_guard lock(lock_);
  interrupted_.store(true, std::memory_order_release);
  // The lock keeps the owner from closing the descriptor between the check and the shutdown. With
  // no socket held, only the mark is set, and the next adopt clears it.
  if (fd_) sock::shutdownSocket(fd_.get(), sock::Shutdown::kBoth);
}

TIdSocketHandle& TIdSocketHandles::Add() {
  items_.push_back(std::make_unique<TIdSocketHandle>());
  items_.back()->setPort(defaultPort_);
  return *items_.back();
}

void TIdSocketHandles::Clear() { items_.clear(); }

}  // namespace velmora
