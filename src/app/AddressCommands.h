#pragma once
// The kill switch's two commands: give up and re-acquire the network addresses of all adapters,
// through the shell, never waited for.

#include "platform/Shell.h"

namespace velmora {

ShellRequest releaseCommand();
ShellRequest renewCommand();

inline void runReleaseCommand(Shell& shell) { shell.execute(releaseCommand()); }
inline void runRenewCommand(Shell& shell) { shell.execute(renewCommand()); }

}  // namespace velmora
