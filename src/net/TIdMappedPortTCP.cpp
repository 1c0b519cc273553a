/*
 * Each accepted connection gets a TIdMappedPortThread. The server's connect, execute and
 * disconnect hooks hand the peer thread to that class, and the Do* methods pass its events on to
 * the user callbacks that are set. Each read or write of the mapped host or port takes targetLock_
 * separately.
 */
#include "net/TIdMappedPortTCP.h"

namespace velmora {

TIdMappedPortTCP::TIdMappedPortTCP() {
  // The static_casts in the hooks below depend on this factory: every peer thread is a
  // TIdMappedPortThread, created suspended.
  setPeerThreadClass([] { return std::make_unique<TIdMappedPortThread>(true); });
}

// The peers call this object's hooks, so they must be gone before its members are.
TIdMappedPortTCP::~TIdMappedPortTCP() { Shutdown(); }

std::string TIdMappedPortTCP::MappedHost() const {
  std::lock_guard lock(targetLock_);
  return mappedHost_;
}

void TIdMappedPortTCP::setMappedHost(std::string host) {
  std::lock_guard lock(targetLock_);
  mappedHost_ = std::move(host);
}

int TIdMappedPortTCP::MappedPort() const {
  std::lock_guard lock(targetLock_);
  return mappedPort_;
}

void TIdMappedPortTCP::setMappedPort(int port) {
  std::lock_guard lock(targetLock_);
  mappedPort_ = port;
}

// Either event needs the relayed bytes in user space, so startRelaying turns off the kernel move
// when this is true.
bool TIdMappedPortTCP::HasDataHandler() const { return static_cast<bool>(OnExecute) || static_cast<bool>(OnOutboundData); }

void TIdMappedPortTCP::DoConnect(TIdPeerThread* thread) {
  static_cast<TIdMappedPortThread*>(thread)->OutboundConnect();
}

void TIdMappedPortTCP::DoDisconnect(TIdPeerThread* thread) {
  // The base class's disconnect handling runs first, and then the outbound client is closed if it
  // is still connected.
  TIdTCPServer::DoDisconnect(thread);
  TIdTCPClient* client = static_cast<TIdMappedPortThread*>(thread)->OutboundClient();
  if (client && client->Connected()) client->Disconnect();
}

bool TIdMappedPortTCP::DoExecute(TIdPeerThread* thread) {
  auto* t = static_cast<TIdMappedPortThread*>(thread);
  // Runs after RelayStep whether it returned or threw. When the outbound side is no longer
  // connected, it fires OnOutboundDisconnect and drops the local connection; an exception is then
  // rethrown unchanged.
  auto outboundCheck = [&] {
    if (t->OutboundClient() && !t->OutboundClient()->Connected()) DoOutboundDisconnect(t);
  };
  try {
    t->RelayStep();
  } catch (...) {
    outboundCheck();
    throw;
  }
  outboundCheck();
  return true;
}

void TIdMappedPortTCP::DoLocalClientConnect(TIdMappedPortThread* thread) {
  if (OnConnect) OnConnect(thread);
}

void TIdMappedPortTCP::DoLocalClientData(TIdMappedPortThread* thread) {
  if (OnExecute) OnExecute(thread);
}

void TIdMappedPortTCP::DoOutboundClientConnect(TIdMappedPortThread* thread, const std::exception* e) {
  if (OnOutboundConnect) OnOutboundConnect(thread, e);
}

void TIdMappedPortTCP::DoOutboundClientData(TIdMappedPortThread* thread) {
  if (OnOutboundData) OnOutboundData(thread);
}

void TIdMappedPortTCP::DoOutboundDisconnect(TIdMappedPortThread* thread) {
  if (OnOutboundDisconnect) OnOutboundDisconnect(thread);
  // The local connection is dropped after the event, so both sides of the pair end.
  thread->Connection()->Disconnect();
}

}  // namespace velmora
