#pragma once
// The shell's execute operation: starts a document, program or web address and never waits.

#include <memory>
#include <string>

namespace velmora {

#ifndef SW_HIDE  // else the Windows headers' macro of the same value
inline constexpr int SW_HIDE = 0;         // NOLINT
#endif
#ifndef SW_SHOWNORMAL  // else the Windows headers' macro of the same value
inline constexpr int SW_SHOWNORMAL = 1;   // NOLINT
#endif
#ifndef SW_SHOWDEFAULT  // else the Windows headers' macro of the same value
inline constexpr int SW_SHOWDEFAULT = 10; // NOLINT
#endif

struct ShellRequest {
  bool ownedByApplication = false;  // an owner window was given
  std::string verb;                 // empty: the default verb
  std::string file;
  std::string parameters;
  std::string directory;
  int showCmd = SW_SHOWNORMAL;

  bool operator==(const ShellRequest&) const = default;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Starts the request detached and returns at once; the result is not looked at by callers.
  virtual void execute(const ShellRequest& request) = 0;
};

// The platform's own shell.
std::unique_ptr<Shell> makePlatformShell();

}  // namespace velmora
