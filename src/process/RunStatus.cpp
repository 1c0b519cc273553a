/*
 * Gives each run status a readable name and a streamed form. It also maps an unfinished stage to
 * its failure status and tells whether a status is final.
 */
#include "process/RunStatus.h"

#include <ostream>

namespace velmora {

std::string_view toString(RunStatus status) {
  switch (status) {
    case RunStatus::kPreparing: return "preparing";
    case RunStatus::kPreparingFailed: return "failed while preparing";
    case RunStatus::kCreatingPipes: return "creating the pipes";
    case RunStatus::kCreatingPipesFailed: return "failed creating the pipes";
    case RunStatus::kCreatingChild: return "creating the child process";
    case RunStatus::kCreatingChildFailed: return "failed creating the child process";
    case RunStatus::kChildRunning: return "the child is running";
    case RunStatus::kChildRunningFailed: return "failed while the child was running";
    case RunStatus::kChildEnded: return "the child ended by itself";
    case RunStatus::kStopRequested: return "ended on a stop request";
    case RunStatus::kTimeLimitExpired: return "ended because a time limit expired";
  }
  // Reached only for a byte outside the enumerators, for example a status cast from an unchecked
  // code.
  return "unknown run status";
}

std::ostream& operator<<(std::ostream& out, RunStatus status) {
  // Status 9, for example, streams as "9 (ended on a stop request)".
  return out << static_cast<int>(toCode(status)) << " (" << toString(status) << ")";
}

RunStatus failureOf(RunStatus stage) {
  switch (stage) {
    case RunStatus::kPreparing: return RunStatus::kPreparingFailed;
    case RunStatus::kCreatingPipes: return RunStatus::kCreatingPipesFailed;
    case RunStatus::kCreatingChild: return RunStatus::kCreatingChildFailed;
    case RunStatus::kChildRunning: return RunStatus::kChildRunningFailed;
    default: return stage;
  }
}

bool hasEnded(RunStatus status) {
  switch (status) {
    case RunStatus::kPreparing:
    case RunStatus::kCreatingPipes:
    case RunStatus::kCreatingChild:
    case RunStatus::kChildRunning:
      return false;
    // Every failure status, the three end reasons and any value outside the enumerators count as
    // ended.
    default:
      return true;
  }
}

}  // namespace velmora
