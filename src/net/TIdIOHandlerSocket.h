#pragma once
// The I/O of one connection (it owns one TIdSocketHandle) and the server's accept step.

#include <memory>

#include "net/TIdSocketHandle.h"
#include "net/TIdStack.h"

namespace velmora {

class TIdIOHandler : public TIdComponent {  // NOLINT(readability-identifier-naming)
 public:
  virtual void Open() = 0;    // NOLINT(readability-identifier-naming)
  virtual void Close() = 0;   // NOLINT(readability-identifier-naming)
  virtual bool Connected() const = 0;  // NOLINT(readability-identifier-naming)
};

class TIdIOHandlerSocket : public TIdIOHandler {  // NOLINT(readability-identifier-naming)
 public:
  TIdIOHandlerSocket() = default;
  // A fresh handle without a socket.
  void Open() override;
  void Close() override;
  bool Connected() const override;
  // Null until opened.
  TIdSocketHandle* Binding() const { return binding_.get(); }  // NOLINT(readability-identifier-naming)
  bool UseNagle() const { return useNagle_; }                   // NOLINT(readability-identifier-naming)
  void setUseNagle(bool on) { useNagle_ = on; }

 private:
  bool useNagle_ = true;
  std::unique_ptr<TIdSocketHandle> binding_;
};

class TIdListenerThread;

class TIdServerIOHandler : public TIdComponent {  // NOLINT(readability-identifier-naming)
 public:
  // Returns a connected handler, or none when the listener was stopped or the accept failed with
  // WSAEINTR or WSAENOTSOCK. Other accept errors raise EIdSocketError.
  virtual std::unique_ptr<TIdIOHandlerSocket> Accept(TIdSocketHandle& listening,  // NOLINT(readability-identifier-naming)
                                                     TIdListenerThread& listener) = 0;
};

class TIdServerIOHandlerSocket : public TIdServerIOHandler {  // NOLINT(readability-identifier-naming)
 public:
  // Waits in steps of 100 ms so that a stop request is seen promptly.
  std::unique_ptr<TIdIOHandlerSocket> Accept(TIdSocketHandle& listening, TIdListenerThread& listener) override;
};

}  // namespace velmora
