#pragma once
// How far the current or last run of a runner got and how it ended. The values are the runner's
// published one-byte codes: even values below 8 are the stages a run reaches, the odd value
// after each stage is a failure in it, and 8 to 10 tell why a started child's run ended.

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace velmora {

enum class RunStatus : std::uint8_t {
  kPreparing = 0,
  kPreparingFailed = 1,
  kCreatingPipes = 2,
  kCreatingPipesFailed = 3,
  kCreatingChild = 4,
  kCreatingChildFailed = 5,
  kChildRunning = 6,
  kChildRunningFailed = 7,
  kChildEnded = 8,      // the child ended by itself; ResultCode holds its exit code
  kStopRequested = 9,   // ended on a stop request
  kTimeLimitExpired = 10,
};

std::string_view toString(RunStatus status);
std::ostream& operator<<(std::ostream& out, RunStatus status);

// The published code, as ResultCode and the tests of the runner see it.
constexpr std::uint8_t toCode(RunStatus status) { return static_cast<std::uint8_t>(status); }

// The failure that belongs to a stage (kPreparing .. kChildRunning); any other status is returned
// unchanged, since a run that got past its stages has already said how it ended.
RunStatus failureOf(RunStatus stage);

// True once the run has ended, whether by failure or after its child ran.
bool hasEnded(RunStatus status);

}  // namespace velmora
