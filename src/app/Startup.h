#pragma once
// The start-up steps both programs take, whatever their toolkit: the single-instance check, the
// start stamp for scripts and the wait for the runners' workers at the end.
// UI thread only (the boxes).

#include <functional>
#include <optional>

#include "platform/Dialogs.h"
#include "platform/SingleInstance.h"

namespace velmora {

// The single-instance mutex's name; the lock file and the activation address are named after it.
inline constexpr const char* kMutexName = "Fp_sffzamjcfbxov_bh";

// When this copy must not start, says why in a box and returns the program's exit code: 0 when
// another copy runs (after `activateRunning`, so the box stands above that copy's window), 1 when
// the check itself failed. Nothing when the lock was acquired.
std::optional<int> refuseToStart(const InstanceLock& lock, Dialogs& dialogs,
                                 const std::function<void()>& activateRunning = {});

// With VELMORA_SHOWN_STAMP=1, writes "SHOWN <unix time in ns>" to stderr; scripts time the start by it.
void stampShown();

// Once the window is gone: the runners' workers end their children and themselves on their own,
// and the process must not exit under them.
void waitForRunners();

}  // namespace velmora
