#pragma once
// The process-wide sockets stack and the base of every network component. The stack exists while
// at least one TIdComponent does: the first one constructed creates it under a global lock and the
// last one destroyed frees it. All its operations are safe from any thread; the last error is
// kept per thread.

#include <cstdint>
#include <string>

#include "base/Uncopyable.h"

namespace velmora {

class TIdBaseComponent : public Uncopyable {};  // NOLINT(readability-identifier-naming)

class TIdComponent : public TIdBaseComponent {  // NOLINT(readability-identifier-naming)
 public:
  TIdComponent();
  ~TIdComponent() override;

  // Work-progress notices; nothing in this program listens to them.
  virtual void BeginWork(int /*max*/) {}  // NOLINT(readability-identifier-naming)
  virtual void DoWork(int /*count*/) {}   // NOLINT(readability-identifier-naming)
  virtual void EndWork() {}               // NOLINT(readability-identifier-naming)

  // The number of live components, i.e. the stack's users.
  static int InstanceCount();  // NOLINT(readability-identifier-naming)
};

class TIdStack : public Uncopyable {  // NOLINT(readability-identifier-naming)
 public:
  // The stack while any component lives, else null.
  static TIdStack* Instance();  // NOLINT(readability-identifier-naming)

  // Maps a system error number onto the Windows Sockets number, stores it as this thread's last
  // error and returns it. Static, since the last error is the thread's: it touches no object, so
  // it works even when the process has run out of everything else (descriptors, say).
  static int WSTranslateError(int systemError);  // NOLINT(readability-identifier-naming)
  static int LastError();                        // NOLINT(readability-identifier-naming)
  // Raises EIdSocketError for a system error number.
  [[noreturn]] static void RaiseSocketError(int systemError);  // NOLINT(readability-identifier-naming)

  // "LOCALHOST" in any case gives "127.0.0.1"; a dotted IPv4 text is returned unchanged; any other
  // name is looked up (first IPv4 address). A failed lookup raises EIdSocketError (11001: "Host
  // not found.").
  std::string ResolveHost(const std::string& host);  // NOLINT(readability-identifier-naming)

  // Four dot-separated decimal numbers of 0..255.
  static bool IsIP(const std::string& text);  // NOLINT(readability-identifier-naming)
  // Dotted text to a host-order address; empty means any. Raises EIdSocketError 10022 when the
  // text is not an address.
  static std::uint32_t ToAddress(const std::string& text);  // NOLINT(readability-identifier-naming)
  static std::string ToText(std::uint32_t address);         // NOLINT(readability-identifier-naming)
};

// The Linux stack; the one the process uses.
class TIdStackPosix : public TIdStack {};  // NOLINT(readability-identifier-naming)

}  // namespace velmora
