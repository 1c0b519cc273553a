#pragma once
// State shared between a runner and its workers. Internal to the process layer.

#include <atomic>
#include <cstdint>

#include "process/OutputTypes.h"
#include "process/RunStatus.h"
#include "process/TProcessTimer.h"

namespace velmora {

class TDosCommand;

namespace detail {

// The way back from a worker to its runner. `runner` is read and written on the user-interface
// thread only; the runner's destructor clears it, so a delivery that arrives later finds no
// target. `alive` lets a worker skip the user-interface thread altogether once the runner is gone.
struct RunnerLink {
  TDosCommand* runner = nullptr;
  std::atomic<bool> alive{true};
};

// What one run reports. Each run has its own, so a worker that is still ending after a restart
// cannot overwrite what the new run shows.
struct RunState {
  std::atomic<RunStatus> runStatus{RunStatus::kPreparing};
  std::atomic<std::uint32_t> resultCode{0};
  std::atomic<TReturnCode> outputReturnCode{TReturnCode::rcCRLF};
  TProcessTimer timer;
};

}  // namespace detail
}  // namespace velmora
