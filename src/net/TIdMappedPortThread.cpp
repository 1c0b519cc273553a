#include "net/TIdMappedPortThread.h"

#include <cerrno>

#include "net/IdExceptions.h"
#include "net/TIdMappedPortTCP.h"
#include "platform/Socket.h"

namespace velmora {

namespace {

constexpr std::size_t kBlockSize = 32768;
constexpr int kHalfClosedWakeMs = 100;

int pendingOrReset(int fd) {
  int error = sock::pendingError(fd);
  return error != 0 ? error : ECONNRESET;
}

}  // namespace

TIdMappedPortThread::TIdMappedPortThread(bool createSuspended) : TIdPeerThread(createSuspended) {}

TIdMappedPortThread::~TIdMappedPortThread() {
  Terminate();
  WaitFor();
}

TIdMappedPortTCP* TIdMappedPortThread::server() const {
  return static_cast<TIdMappedPortTCP*>(Connection()->Server());
}

void TIdMappedPortThread::OutboundConnect() {
  outboundClient_ = std::make_unique<TIdTCPClient>();
  TIdMappedPortTCP* srv = server();
  try {
    outboundClient_->setPort(srv->MappedPort());
    outboundClient_->setHost(srv->MappedHost());
    srv->DoLocalClientConnect(this);
    outboundClient_->Connect(connectTimeOut_, Connection()->Socket()->Handle());
    srv->DoOutboundClientConnect(this, nullptr);
  } catch (const std::exception& e) {
    srv->DoOutboundClientConnect(this, &e);
    Connection()->Disconnect();
  }
}

void TIdMappedPortThread::fail(int systemError, bool outboundSide) {
  int wsa = TIdStack::Instance()->WSTranslateError(systemError);
  // Whatever went wrong, that side is finished; closing it ends the pair after this step.
  if (outboundSide)
    outboundClient_->CloseSocket();
  else
    Connection()->CloseSocket();
  throw EIdSocketError(wsa);
}

void TIdMappedPortThread::readSide(TIdSocketHandle& from, Direction& dir, bool local) {
  netData_.resize(kBlockSize);
  sock::IoResult r = sock::receive(from.Handle(), netData_.data(), kBlockSize);
  if (r.error == sock::kErrWouldBlock) return;
  if (r.error != 0) fail(r.error, !local);
  if (r.bytes == 0) {
    dir.readDone = true;
    netData_.clear();
    return;
  }
  netData_.resize(r.bytes);
  if (local)
    server()->DoLocalClientData(this);
  else
    server()->DoOutboundClientData(this);
  dir.pending.swap(netData_);
  dir.offset = 0;
}

void TIdMappedPortThread::writeSide(TIdSocketHandle& to, Direction& dir, bool toOutbound) {
  while (!dir.idle()) {
    sock::IoResult r = sock::send(to.Handle(), dir.pending.data() + dir.offset, dir.pending.size() - dir.offset);
    if (r.error == sock::kErrWouldBlock) return;
    if (r.error != 0) fail(r.error, toOutbound);
    dir.offset += r.bytes;
  }
  dir.pending.clear();
  dir.offset = 0;
  if (dir.readDone && !dir.writeDone) {
    dir.writeDone = true;
    if (int error = sock::shutdownSocket(to.Handle(), sock::Shutdown::kWrite); error != 0) fail(error, toOutbound);
    // The side that stopped sending first is the one that closed the pair.
    if (!(up_.writeDone && down_.writeDone)) outboundClosed_ = !toOutbound;
  }
}

void TIdMappedPortThread::endPair() {
  if (outboundClosed_)
    outboundClient_->CloseSocket();
  else
    Connection()->CloseSocket();
}

void TIdMappedPortThread::RelayStep() {
  TIdSocketHandle& local = *Connection()->Socket();
  TIdSocketHandle& remote = *outboundClient_->Socket();
  if (local.Interrupted()) {
    outboundClosed_ = false;
    Connection()->CloseSocket();
    return;
  }
  if (!relaying_) {
    relaying_ = true;
    if (int error = sock::setNonBlocking(local.Handle(), true)) fail(error, false);
    if (int error = sock::setNonBlocking(remote.Handle(), true)) fail(error, true);
  }
  if (up_.writeDone && down_.writeDone) {
    endPair();
    return;
  }
  auto wantsRead = [](const Direction& d) { return !d.readDone && d.idle(); };
  const short localEvents = (wantsRead(up_) ? sock::kReadable : 0) | (down_.idle() ? 0 : sock::kWritable);
  const short remoteEvents = (wantsRead(down_) ? sock::kReadable : 0) | (up_.idle() ? 0 : sock::kWritable);
  // A side that is wholly shut down reports a hang-up for ever; it stays out of the wait once it
  // has nothing to do, and then the wait is bounded so that an interrupt is still seen.
  const bool localQuiet = localEvents == 0 && up_.readDone && down_.writeDone;
  const bool remoteQuiet = remoteEvents == 0 && down_.readDone && up_.writeDone;
  sock::PollItem items[2] = {{localQuiet ? -1 : local.Handle(), localEvents, 0},
                             {remoteQuiet ? -1 : remote.Handle(), remoteEvents, 0}};
  int n = sock::pollItems(items, 2, localQuiet ? kHalfClosedWakeMs : -1);
  if (n < 0) fail(-n, false);
  if (local.Interrupted()) {
    outboundClosed_ = false;
    Connection()->CloseSocket();
    return;
  }
  if (n == 0) return;
  const short lr = items[0].revents;
  const short rr = items[1].revents;
  if ((lr & sock::kError) && !(lr & sock::kReadable)) fail(pendingOrReset(local.Handle()), false);
  if ((rr & sock::kError) && !(rr & sock::kReadable)) fail(pendingOrReset(remote.Handle()), true);
  const short readyIn = sock::kReadable | sock::kHangUp | sock::kError;
  const short readyOut = sock::kWritable | sock::kHangUp | sock::kError;
  if (wantsRead(up_) && (lr & readyIn)) {
    readSide(local, up_, true);
    writeSide(remote, up_, true);
  }
  if (wantsRead(down_) && (rr & readyIn)) {
    readSide(remote, down_, false);
    writeSide(local, down_, false);
  }
  if (!down_.idle() && (lr & readyOut)) writeSide(local, down_, false);
  if (!up_.idle() && (rr & readyOut)) writeSide(remote, up_, true);
  if (up_.writeDone && down_.writeDone) endPair();
}

void TIdMappedPortThread::Cleanup() {
  outboundClient_.reset();
  TIdPeerThread::Cleanup();
}

}  // namespace velmora
