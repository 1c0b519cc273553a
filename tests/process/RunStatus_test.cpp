/*
 * Checks each run status against its published one-byte code, the failure a run reports when it
 * stops at that status, and whether the status means the run has ended. The table lists the codes
 * 0 to 10 in order. Each stage is followed by its failed form, and the last three statuses report
 * themselves as their own failure.
 */
#include "process/RunStatus.h"

#include <array>
#include <sstream>

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct Case {
  RunStatus status;
  int code;           // the published one-byte value
  RunStatus failure;  // what a run that ends in this status reports
  bool ended;
};

// Only failed stages and the last three statuses count as ended; a run in progress does not.
constexpr std::array<Case, 11> kCases = {{
    {RunStatus::kPreparing, 0, RunStatus::kPreparingFailed, false},
    {RunStatus::kPreparingFailed, 1, RunStatus::kPreparingFailed, true},
    {RunStatus::kCreatingPipes, 2, RunStatus::kCreatingPipesFailed, false},
    {RunStatus::kCreatingPipesFailed, 3, RunStatus::kCreatingPipesFailed, true},
    {RunStatus::kCreatingChild, 4, RunStatus::kCreatingChildFailed, false},
    {RunStatus::kCreatingChildFailed, 5, RunStatus::kCreatingChildFailed, true},
    {RunStatus::kChildRunning, 6, RunStatus::kChildRunningFailed, false},
    {RunStatus::kChildRunningFailed, 7, RunStatus::kChildRunningFailed, true},
    {RunStatus::kChildEnded, 8, RunStatus::kChildEnded, true},
    {RunStatus::kStopRequested, 9, RunStatus::kStopRequested, true},
    {RunStatus::kTimeLimitExpired, 10, RunStatus::kTimeLimitExpired, true},
}};

TEST(RunStatus, CodesStagesAndFailures) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(toCode(c.status), c.code);
    EXPECT_EQ(failureOf(c.status), c.failure);
    EXPECT_EQ(hasEnded(c.status), c.ended);
    // Every status must have some text to print.
    EXPECT_FALSE(toString(c.status).empty());
  }
}

TEST(RunStatus, PrintsCodeAndMeaning) {
  std::ostringstream out;
  out << RunStatus::kCreatingChildFailed;
  // Printing shows the numeric code followed by the meaning in parentheses.
  EXPECT_EQ(out.str(), "5 (failed creating the child process)");
}

}  // namespace
}  // namespace velmora
