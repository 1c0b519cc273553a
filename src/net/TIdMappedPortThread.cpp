#include "net/TIdMappedPortThread.h"

#include <algorithm>
#include <cerrno>

#include "net/IdExceptions.h"
#include "net/TIdMappedPortTCP.h"
#include "platform/Socket.h"

namespace velmora {

namespace {

constexpr std::size_t kBlockSize = 32768;
// Reads of up to this many bytes are copied through the stack: for a short message a copy costs
// less than the two moves through a pipe, and a direction whose read fills it is a stream, whose
// next bytes go through the pipe.
constexpr std::size_t kShortBlock = 2048;
constexpr std::size_t kPipeBytes = 65536;
constexpr int kHalfClosedWakeMs = 100;
// Zero-copy moves are cheap, so a direction that keeps up is pumped a few times per wait.
constexpr int kPumpRounds = 4;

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
  connectTimeOut_ = srv->ConnectTimeOut();
  // The relay serves both sockets without blocking calls.
  outboundClient_->setKeepNonBlocking(true);
  if (srv->NoDelay()) {
    auto handler = std::make_unique<TIdIOHandlerSocket>();
    handler->setUseNagle(false);
    outboundClient_->setIOHandler(std::move(handler));
  }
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
  int wsa = TIdStack::WSTranslateError(systemError);
  // Whatever went wrong, that side is finished; closing it ends the pair after this step.
  if (outboundSide)
    outboundClient_->CloseSocket();
  else
    Connection()->CloseSocket();
  throw EIdSocketError(wsa);
}

void TIdMappedPortThread::startRelaying() {
  relaying_ = true;
  TIdMappedPortTCP* srv = server();
  zeroCopy_ = srv->ZeroCopy() && !srv->HasDataHandler() && sock::kernelMoveAvailable();
  lastMoved_ = Clock::now();
  TIdSocketHandle& local = *Connection()->Socket();
  TIdSocketHandle& remote = *outboundClient_->Socket();
  if (!local.NonBlocking()) {
    if (int error = sock::setNonBlocking(local.Handle(), true)) fail(error, false);
  }
  if (!remote.NonBlocking()) {
    if (int error = sock::setNonBlocking(remote.Handle(), true)) fail(error, true);
  }
  if (srv->NoDelay()) {
    if (int error = sock::setNoDelay(local.Handle(), true)) fail(error, false);
  }
}

bool TIdMappedPortThread::readSide(TIdSocketHandle& from, Direction& dir, bool local) {
  if (zeroCopy_) {
    if (!dir.pipeRead) {
      if (int error = sock::makeMovePipe(dir.pipeRead, dir.pipeWrite, kPipeBytes)) fail(error, !local);
    }
    sock::IoResult r = sock::kernelMove(from.Handle(), dir.pipeWrite.get(), kPipeBytes);
    if (r.error == sock::kErrWouldBlock) return false;
    if (r.error != 0) fail(r.error, !local);
    if (r.bytes == 0) {
      dir.readDone = true;
      return false;
    }
    dir.inPipe += r.bytes;
    // A short move means the sender paused; what it sends next is likely short too.
    dir.stream = r.bytes >= kShortBlock;
    lastMoved_ = Clock::now();
    return true;
  }
  netData_.resize(kBlockSize);
  sock::IoResult r = sock::receive(from.Handle(), netData_.data(), kBlockSize);
  if (r.error != 0 || r.bytes == 0) netData_ = std::string();  // no block is kept while idle
  if (r.error == sock::kErrWouldBlock) return false;
  if (r.error != 0) fail(r.error, !local);
  if (r.bytes == 0) {
    dir.readDone = true;
    return false;
  }
  netData_.resize(r.bytes);
  if (local)
    server()->DoLocalClientData(this);
  else
    server()->DoOutboundClientData(this);
  dir.pending = std::move(netData_);
  netData_ = std::string();
  dir.offset = 0;
  lastMoved_ = Clock::now();
  return true;
}

void TIdMappedPortThread::writeSide(TIdSocketHandle& to, Direction& dir, bool toOutbound) {
  while (dir.inPipe > 0) {
    sock::IoResult r = sock::kernelMove(dir.pipeRead.get(), to.Handle(), dir.inPipe);
    if (r.error == sock::kErrWouldBlock) return;
    if (r.error != 0) fail(r.error, toOutbound);
    if (r.bytes == 0) fail(EPIPE, toOutbound);  // the pipe lost what it held: cannot happen
    dir.inPipe -= r.bytes;
    lastMoved_ = Clock::now();
  }
  while (dir.offset < dir.pending.size()) {
    sock::IoResult r = sock::send(to.Handle(), dir.pending.data() + dir.offset, dir.pending.size() - dir.offset);
    if (r.error == sock::kErrWouldBlock) return;
    if (r.error != 0) fail(r.error, toOutbound);
    dir.offset += r.bytes;
    lastMoved_ = Clock::now();
  }
  dir.pending = std::string();
  dir.offset = 0;
  if (dir.readDone && !dir.writeDone) {
    dir.writeDone = true;
    if (int error = to.ShutdownWrite(); error != 0) fail(error, toOutbound);
    // The side that stopped sending first is the one that closed the pair.
    if (!(up_.writeDone && down_.writeDone)) outboundClosed_ = !toOutbound;
  }
}

bool TIdMappedPortThread::copyShort(TIdSocketHandle& from, TIdSocketHandle& to, Direction& dir, bool fromLocal) {
  char block[kShortBlock];
  sock::IoResult r = sock::receive(from.Handle(), block, sizeof block);
  if (r.error == sock::kErrWouldBlock) return false;
  if (r.error != 0) fail(r.error, !fromLocal);
  if (r.bytes == 0) {
    dir.readDone = true;
    writeSide(to, dir, fromLocal);
    return false;
  }
  lastMoved_ = Clock::now();
  dir.stream = r.bytes == sizeof block;
  std::size_t sent = 0;
  while (sent < r.bytes) {
    sock::IoResult w = sock::send(to.Handle(), block + sent, r.bytes - sent);
    if (w.error == sock::kErrWouldBlock) break;
    if (w.error != 0) fail(w.error, fromLocal);
    sent += w.bytes;
  }
  if (sent < r.bytes) {
    // The receiver is slow: the rest waits on the heap until it can be written.
    dir.pending.assign(block + sent, r.bytes - sent);
    dir.offset = 0;
    return false;
  }
  return dir.stream;
}

void TIdMappedPortThread::pump(TIdSocketHandle& from, TIdSocketHandle& to, Direction& dir, bool fromLocal) {
  for (int round = 0; round < kPumpRounds; ++round) {
    if (zeroCopy_ && !dir.stream) {
      if (!copyShort(from, to, dir, fromLocal)) break;
      continue;
    }
    const bool moved = readSide(from, dir, fromLocal);
    writeSide(to, dir, fromLocal);
    // The copy path reads once per wait, so a data event sees every block as it was received; a
    // short move has most likely emptied the socket, so reading again would only find nothing.
    if (!zeroCopy_ || !moved || !dir.idle() || !dir.stream) break;
  }
}

void TIdMappedPortThread::endPair() {
  if (outboundClosed_)
    outboundClient_->CloseSocket();
  else
    Connection()->CloseSocket();
}

bool TIdMappedPortThread::halfClosed() const { return up_.readDone || down_.readDone; }

void TIdMappedPortThread::RelayStep() {
  TIdSocketHandle& local = *Connection()->Socket();
  TIdSocketHandle& remote = *outboundClient_->Socket();
  if (local.Interrupted()) {
    outboundClosed_ = false;
    Connection()->CloseSocket();
    return;
  }
  if (!relaying_) startRelaying();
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
  int timeoutMs = localQuiet ? kHalfClosedWakeMs : -1;
  // A half-closed pair on which nothing moves would otherwise hold its thread and sockets for ever.
  const int silenceLimitMs = server()->HalfClosedTimeout();
  const bool watchSilence = silenceLimitMs > 0 && halfClosed();
  if (watchSilence) {
    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastMoved_).count();
    if (silent >= silenceLimitMs) {
      outboundClosed_ = false;
      Connection()->CloseSocket();
      return;
    }
    const int left = static_cast<int>(silenceLimitMs - silent);
    timeoutMs = timeoutMs < 0 ? left : std::min(timeoutMs, left);
  }
  sock::PollItem items[2] = {{localQuiet ? -1 : local.Handle(), localEvents, 0},
                             {remoteQuiet ? -1 : remote.Handle(), remoteEvents, 0}};
  int n = sock::pollItems(items, 2, timeoutMs);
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
  if (wantsRead(up_) && (lr & readyIn)) pump(local, remote, up_, true);
  if (wantsRead(down_) && (rr & readyIn)) pump(remote, local, down_, false);
  if (!down_.idle() && (lr & readyOut)) writeSide(local, down_, false);
  if (!up_.idle() && (rr & readyOut)) writeSide(remote, up_, true);
  if (up_.writeDone && down_.writeDone) endPair();
}

void TIdMappedPortThread::Cleanup() {
  // A kept thread starts its next connection from nothing.
  outboundClient_.reset();
  netData_ = std::string();
  // Empty pipes serve the thread's next connection as they are; one still holding bytes goes.
  auto reset = [](Direction& d) {
    Direction fresh;
    if (d.inPipe == 0) {
      fresh.pipeRead = std::move(d.pipeRead);
      fresh.pipeWrite = std::move(d.pipeWrite);
    }
    d = std::move(fresh);
  };
  reset(up_);
  reset(down_);
  relaying_ = false;
  zeroCopy_ = false;
  outboundClosed_ = false;
  connectTimeOut_ = -1;
  TIdPeerThread::Cleanup();
}

}  // namespace velmora
