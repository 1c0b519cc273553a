#include "app/Startup.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "base/Environment.h"
#include "process/TDosThread.h"

namespace velmora {

std::optional<int> refuseToStart(const InstanceLock& lock, Dialogs& dialogs,
                                 const std::function<void()>& activateRunning) {
  if (lock.state == InstanceLockState::HeldByAnother) {
    if (activateRunning) activateRunning();
    dialogs.beep(MB_ICONEXCLAMATION);
    dialogs.messageBox("Velmora is already running.", std::string(kAppTitle), MB_OK);
    return 0;
  }
  // Without the guard two copies could fight over OpenVPN: say what is wrong rather than start.
  if (lock.state == InstanceLockState::Failed) {
    showErrorBox(dialogs, "Velmora could not check whether it is already running (" + lock.path + ": " +
                              lock.reason + ").");
    return 1;
  }
  return std::nullopt;
}

void stampShown() {
  if (!environmentSwitchOn("VELMORA_SHOWN_STAMP")) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::fprintf(stderr, "SHOWN %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
  std::fflush(stderr);
}

void waitForRunners() { TDosThread::waitForAll(std::chrono::seconds(5)); }

}  // namespace velmora
