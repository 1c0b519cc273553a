#pragma once
// Accepts connections on one binding and gives each to a new peer thread of the server.

#include <chrono>

#include "net/TIdSocketHandle.h"
#include "net/TIdThread.h"
#include "platform/UniqueFd.h"

namespace velmora {

class TIdTCPServer;

class TIdListenerThread : public TIdThread {  // NOLINT(readability-identifier-naming)
 public:
  TIdListenerThread(TIdTCPServer* server, TIdSocketHandle* binding);
  TIdSocketHandle* Binding() const { return binding_; }  // NOLINT(readability-identifier-naming)
  TIdTCPServer* Server() const { return server_; }        // NOLINT(readability-identifier-naming)
  // Frees the peer threads that have ended, at most every 100 ms; called between accepts.
  void ReapPeers();  // NOLINT(readability-identifier-naming)
  // The descriptor kept in reserve for when the process has none left (see sock::shedOneConnection).
  UniqueFd& SpareDescriptor() { return spare_; }  // NOLINT(readability-identifier-naming)

 protected:
  void Run() override;
  void AfterRun() override;

 private:
  TIdTCPServer* server_;
  TIdSocketHandle* binding_;
  UniqueFd spare_;
  std::chrono::steady_clock::time_point lastReap_{};
};

}  // namespace velmora
