// The runner's life: starting, ending, stopping, restarting, limits, failures, destruction.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RunnerFixture.h"
#include "process/ProcessTerminator.h"

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;
using Runner = RunnerFixture;

// A runner built without any setting must show these defaults before its first Execute. The last
// three checks pin the numeric codes: OR-ing the creation flag's value with the priority class 32
// (0x20) gives 0x30, so the flag's value lies within 0x30 and carries 0x10. Maximize and
// show-maximized share one show-window code.
TEST_F(Runner, StartsInTheStatedState) {
  TDosCommand runner(loop, dialogs);
  EXPECT_EQ(runner.CommandLine, "");
  EXPECT_FALSE(runner.InputToOutput);
  EXPECT_EQ(runner.MaxTimeAfterBeginning, 0);
  EXPECT_EQ(runner.MaxTimeAfterLastOutput, 0);
  EXPECT_EQ(runner.ShowWindow, TShowWindow::swHIDE);
  EXPECT_EQ(runner.CreationFlag, TCreationFlag::fCREATE_NEW_CONSOLE);
  EXPECT_EQ(runner.ReturnCode, TReturnCode::rcCRLF);
  EXPECT_EQ(runner.OutputReturnCode(), TReturnCode::rcCRLF);
  EXPECT_EQ(runner.OutputLines(), nullptr);
  EXPECT_EQ(runner.PriorityClass(), 32U);
  EXPECT_EQ(runner.RunStatus(), RunStatus::kPreparing);
  EXPECT_EQ(runner.ProcessTimer(), nullptr);
  EXPECT_EQ(creationFlagValue(runner.CreationFlag) | runner.PriorityClass(), 0x30U);
  EXPECT_EQ(showWindowCode(TShowWindow::swSHOWNORMAL), 1);
  EXPECT_EQ(showWindowCode(TShowWindow::swMAXIMIZE), showWindowCode(TShowWindow::swSHOWMAXIMIZED));
}

// One row of the exit-code table: a name for the trace, the helper's exit step and the code the
// runner must report.
struct ExitCase {
  const char* name;
  std::string step;
  std::uint32_t code;
};

TEST_F(Runner, ChildEndingByItselfReportsItsExitCode) {
  // The codes cover zero, a small value and 255, the largest an eight-bit exit status can carry.
  const ExitCase cases[] = {{"zero", "x:0", 0}, {"three", "x:3", 3}, {"255", "x:255", 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDosCommand runner(loop, dialogs);
    std::vector<std::uint32_t> terminated;
    // The handler also checks that it gets this runner as sender and runs on the user-interface
    // thread, so the end is handed to the loop rather than reported from the worker.
    runner.OnTerminated = [&](TDosCommand& sender, std::uint32_t code) {
      EXPECT_EQ(&sender, &runner);
      EXPECT_TRUE(loop.isUiThread());
      terminated.push_back(code);
    };
    // %0a in a write step stands for a line feed, so "w:hi%0a" prints the line "hi" before the
    // exit step runs.
    runner.CommandLine = helperCommand({"w:hi%0a", c.step});
    runner.Execute();
    ASSERT_TRUE(waitForEnd(runner));
    EXPECT_EQ(runner.RunStatus(), RunStatus::kChildEnded);
    EXPECT_EQ(runner.ResultCode(), c.code);
    EXPECT_EQ(terminated, std::vector<std::uint32_t>{c.code});
  }
}

// Only the first word of the command names a program. When it is missing, the run ends with status
// kCreatingChildFailed, result 2 and a single box quoting the whole command line.
TEST_F(Runner, MissingProgramShowsOneMessageAndEndsWithStatusFive) {
  const std::string cmd = "AppProfile\\no-such-program.exe --config x.ovpn";
  TDosCommand runner(loop, dialogs);
  std::vector<RunStatus> statusDuringTerminated;
  runner.OnTerminated = [&](TDosCommand& sender, std::uint32_t) { statusDuringTerminated.push_back(sender.RunStatus()); };
  runner.CommandLine = cmd;
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner));
  loop.runFor(50ms);  // the box is posted
  EXPECT_EQ(runner.RunStatus(), RunStatus::kCreatingChildFailed);
  EXPECT_EQ(runner.ResultCode(), 2U);  // no such file
  // While OnTerminated runs, the status still reads kCreatingChild; the failure status is visible
  // only once the handler has returned.
  EXPECT_EQ(statusDuringTerminated, std::vector<RunStatus>{RunStatus::kCreatingChild});
  ASSERT_EQ(dialogs.boxes.size(), 1U);
  EXPECT_EQ(dialogs.boxes[0].text, "AppProfile\\no-such-program.exe --config x.ovpn doesn't exist.");
  EXPECT_EQ(dialogs.boxes[0].caption, "Velmora");
  EXPECT_EQ(dialogs.boxes[0].flags, MB_ICONSTOP | MB_OK);
  // The user can still disconnect or close the window while the box stands.
  EXPECT_FALSE(dialogs.boxes[0].modal);
}

// An exception from OnNewLine is caught and its message, with a period added, is shown in a stop
// box. Delivery goes on, so the next line "two" still reaches the handler.
TEST_F(Runner, ErrorOfANewLineHandlerIsShownAndTheRunGoesOn) {
  TDosCommand runner(loop, dialogs);
  std::vector<std::string> lines;
  runner.OnNewLine = [&](TDosCommand&, const std::string& line, TOutputType) {
    lines.push_back(line);
    if (line == "one") throw std::runtime_error("List index out of bounds");
  };
  runner.CommandLine = helperCommand({"w:one%0atwo%0a"});
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(dialogs.boxes.size(), 1U);
  EXPECT_EQ(dialogs.boxes[0].text, "List index out of bounds.");
  EXPECT_EQ(dialogs.boxes[0].caption, "Velmora");
  EXPECT_EQ(dialogs.boxes[0].flags, MB_ICONSTOP | MB_OK);
}

TEST_F(Runner, UserInterfaceOnlyMethodsAbortOnAnotherThread) {
  // The threadsafe style is needed because the death statements start threads of their own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto fromWorker = [this](auto call) {
    TDosCommand runner(loop, dialogs);
    // Joining inside the lambda makes the runner outlive the thread's call, so the abort under
    // test is the only thing that can end the child process.
    std::thread([&] { call(runner); }).join();
  };
  EXPECT_DEATH(fromWorker([](TDosCommand& r) { r.Execute(); }), "TDosCommand::Execute.*outside the user-interface thread");
  EXPECT_DEATH(fromWorker([](TDosCommand& r) { r.Stop(); }), "TDosCommand::Stop");
  EXPECT_DEATH(fromWorker([](TDosCommand& r) { r.setOutputLines(nullptr); }), "TDosCommand::setOutputLines");
}

// Blanks alone count as a missing program. The box quotes the command line unchanged, so its three
// blanks plus the blank before "doesn't" give four leading blanks.
TEST_F(Runner, BlankCommandLineFailsLikeAMissingProgram) {
  TDosCommand runner(loop, dialogs);
  runner.CommandLine = "   ";
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner));
  loop.runFor(50ms);
  EXPECT_EQ(runner.RunStatus(), RunStatus::kCreatingChildFailed);
  ASSERT_EQ(dialogs.boxes.size(), 1U);
  EXPECT_EQ(dialogs.boxes[0].text, "    doesn't exist.");
}

TEST_F(Runner, ErrorBoxOfADestroyedRunnerIsNotShown) {
  {
    TDosCommand runner(loop, dialogs);
    runner.CommandLine = "/no/such/program";
    runner.Execute();
    // The loop does not run: the box stays queued until the runner is gone.
    for (int i = 0; i < 1000 && TDosThread::liveCount() > 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(TDosThread::liveCount(), 0);
  }
  loop.runFor(50ms);
  EXPECT_TRUE(dialogs.boxes.empty());
}

// An empty command line makes Execute do nothing. The child started before keeps running until
// Stop.
TEST_F(Runner, EmptyCommandLineLeavesARunningCommandRunning) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  ASSERT_TRUE(startAndAwaitFirstDelivery(runner, got, {"w:up%0a", "s:30000"}));
  runner.CommandLine = "";
  runner.Execute();
  loop.runFor(100ms);
  EXPECT_EQ(runner.RunStatus(), RunStatus::kChildRunning);
  EXPECT_TRUE(runner.running());
  runner.Stop();
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(runner.RunStatus(), RunStatus::kStopRequested);
}

// Stop does nothing before any run. A second Stop during a run, or any Stop after the end, leaves
// kStopRequested unchanged.
TEST_F(Runner, StopOnAnIdleRunnerOrTwiceDoesNothing) {
  TDosCommand runner(loop, dialogs);
  runner.Stop();
  runner.Stop();
  EXPECT_EQ(runner.RunStatus(), RunStatus::kPreparing);
  runner.CommandLine = helperCommand({"s:30000"});
  runner.Execute();
  runner.Stop();
  runner.Stop();
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(runner.RunStatus(), RunStatus::kStopRequested);
  runner.Stop();
  EXPECT_EQ(runner.RunStatus(), RunStatus::kStopRequested);
}

// Stop returns with running() already false, and the worker's end follows within 5 s even though
// the child ignores the polite request. A stopped run reports 259, not an exit code.
TEST_F(Runner, StopKillsAChildThatIgnoresTermAndReports259) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  std::vector<std::uint32_t> terminated;
  recordEnds(runner, terminated);
  ASSERT_TRUE(startAndAwaitFirstDelivery(runner, got, {"i", "w:ready%0a", "s:30000"}));
  auto before = Clock::now();
  runner.Stop();
  EXPECT_FALSE(runner.running());
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_LT(Clock::now() - before, 5s);
  EXPECT_EQ(runner.RunStatus(), RunStatus::kStopRequested);
  EXPECT_EQ(terminated, std::vector<std::uint32_t>{259});
}

// A second Execute stops the first child and starts the new one without waiting for the old
// worker. Each run then calls OnTerminated once.
TEST_F(Runner, ExecuteDuringARunReplacesTheChildWithoutWaiting) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  std::vector<std::uint32_t> terminated;
  recordEnds(runner, terminated);
  ASSERT_TRUE(startAndAwaitFirstDelivery(runner, got, {"w:first%0a", "s:30000"}));
  runner.CommandLine = helperCommand({"w:second%0a", "x:7"});
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(runner.RunStatus(), RunStatus::kChildEnded);
  EXPECT_EQ(runner.ResultCode(), 7U);
  ASSERT_EQ(terminated.size(), 2U);
  EXPECT_EQ(got.back(), entire("second"));
  // The first run was stopped (259), the second ended by itself (7), in either order.
  std::sort(terminated.begin(), terminated.end());
  EXPECT_EQ(terminated, (std::vector<std::uint32_t>{7, 259}));
}

// Ten Executes in a row: each new one stops the run before it, so once only one worker is left,
// nine ends have been reported. The last line delivered must come from the tenth run, and Stop
// brings the count to ten.
TEST_F(Runner, TenQuickExecutesLeaveOneRunAndNothingBehind) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  record(runner, got);
  int terminatedCount = 0;
  runner.OnTerminated = [&](TDosCommand&, std::uint32_t) { ++terminatedCount; };
  for (int i = 0; i < 10; ++i) {
    runner.CommandLine = helperCommand({"w:run" + std::to_string(i) + "%0a", "s:30000"});
    runner.Execute();
  }
  ASSERT_TRUE(loop.runUntil([] { return TDosThread::liveCount() == 1; }, 15s));
  EXPECT_EQ(terminatedCount, 9);
  ASSERT_TRUE(loop.runUntil([&] { return !got.empty() && got.back().text == "run9"; }, 10s));
  EXPECT_EQ(runner.RunStatus(), RunStatus::kChildRunning);
  runner.Stop();
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(terminatedCount, 10);
}

// Stop called from OnNewLine on "a" drops "b" and "c", even though all three arrived in the same
// read.
TEST_F(Runner, StopFromInsideNewLineLeavesTheRestOfTheReadUnprocessed) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  runner.OnNewLine = [&](TDosCommand& sender, const std::string& line, TOutputType type) {
    got.push_back({line, type, TReturnCode::rcLF});
    sender.Stop();
  };
  runner.CommandLine = helperCommand({"w:a%0ab%0ac%0a", "s:30000"});
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(got, std::vector<Delivery>{entire("a")});
  EXPECT_EQ(runner.RunStatus(), RunStatus::kStopRequested);
}

// Closing its output does not end the run. The status stays kChildRunning 300 ms later, and only
// Stop ends it.
TEST_F(Runner, ChildThatClosesItsOutputKeepsTheRunGoingUntilStopped) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  ASSERT_TRUE(startAndAwaitFirstDelivery(runner, got, {"w:bye%0a", "c", "s:30000"}));
  loop.runFor(300ms);
  EXPECT_EQ(runner.RunStatus(), RunStatus::kChildRunning);
  runner.Stop();
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(runner.RunStatus(), RunStatus::kStopRequested);
  EXPECT_EQ(got, std::vector<Delivery>{entire("bye")});
}

// A grandchild that keeps the output pipe open does not hold the run: it ends when the child exits
// with 4 after 200 ms, well inside 10 s. The test then kills the still-living grandchild itself.
TEST_F(Runner, RunEndsWithTheChildEvenWhenAGrandchildHoldsTheOutput) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  record(runner, got);
  runner.CommandLine = helperCommand({"g:20000", "s:200", "w:done%0a", "x:4"});
  auto started = Clock::now();
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_LT(Clock::now() - started, 10s);
  EXPECT_EQ(runner.RunStatus(), RunStatus::kChildEnded);
  EXPECT_EQ(runner.ResultCode(), 4U);
  ASSERT_FALSE(got.empty());
  int grandchild = pidFromLine(got.front().text, "grandchild ");
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(processAlive(grandchild));
  killPid(grandchild);
  EXPECT_EQ(got.back(), entire("done"));
}

TEST_F(Runner, SilenceLimitEndsTheRunAboutALimitPlusOneSecondAfterTheLastOutput) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  record(runner, got);
  std::vector<std::uint32_t> terminated;
  recordEnds(runner, terminated);
  runner.MaxTimeAfterLastOutput = 1;
  // Output every 600 ms keeps the run alive past the limit; then silence ends it.
  runner.CommandLine = helperCommand({"w:a%0a", "s:600", "w:b%0a", "s:600", "w:c%0a", "s:30000"});
  runner.Execute();
  ASSERT_TRUE(loop.runUntil([&] { return got.size() == 3; }, 10s));
  auto lastOutput = Clock::now();
  ASSERT_TRUE(waitForEnd(runner));
  auto silence = Clock::now() - lastOutput;
  EXPECT_EQ(runner.RunStatus(), RunStatus::kTimeLimitExpired);
  EXPECT_GE(silence, 900ms);
  EXPECT_LT(silence, 4s);
  EXPECT_EQ(terminated, std::vector<std::uint32_t>{259});
  EXPECT_EQ(runner.ProcessTimer()->SecondsSinceOutput(), 2);
}

// The start limit counts from Execute whatever the output: with a limit of 1 s the run ends after
// 1.9 to 6 s, having delivered at least ten lines, and the timer reads 2 seconds since start.
TEST_F(Runner, StartLimitEndsATalkativeRun) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  record(runner, got);
  runner.MaxTimeAfterBeginning = 1;
  runner.CommandLine = helperCommand({"stamp:100:100"});
  auto started = Clock::now();
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner));
  auto took = Clock::now() - started;
  EXPECT_EQ(runner.RunStatus(), RunStatus::kTimeLimitExpired);
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 6s);
  EXPECT_GE(got.size(), 10U);
  EXPECT_EQ(runner.ProcessTimer()->SecondsSinceStart(), 2);
}

TEST_F(Runner, SettingsChangedDuringARunApplyToTheNextRun) {
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  // The helper prints "one", then waits at gate 1 until the test opens it.
  ASSERT_TRUE(startAndAwaitFirstDelivery(runner, got, {"w:one%0a", "wf:" + gate(1), "w:two%0a", "x:0"}));
  ASSERT_EQ(got.size(), 1u);
  std::vector<Delivery> other;
  record(runner, other);
  // These changes land while the child waits at the gate. The running child still finishes by
  // itself with both lines, so neither the new 1 s limit nor the command "changed" touches the
  // current run.
  runner.MaxTimeAfterBeginning = 1;
  runner.CommandLine = "changed";
  open(1);
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(runner.RunStatus(), RunStatus::kChildEnded);
  EXPECT_EQ(got, (std::vector<Delivery>{entire("one"), entire("two")}));
  EXPECT_TRUE(other.empty());
}

// An unquoted Windows-style path whose folder and file names both contain a blank still resolves
// to the copied program. The words after it arrive as the helper's steps, so it prints "hello" and
// exits with 5.
TEST_F(Runner, UnquotedProgramPathWithABlankStarts) {
  std::filesystem::create_directories(dir.path() + "/my dir");
  std::string program = dir.path() + "/my dir/print lines.exe";
  std::filesystem::copy_file(VEL_PRINT_LINES_PATH, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  TDosCommand runner(loop, dialogs);
  std::vector<Delivery> got;
  record(runner, got);
  std::string windowsPath = program;
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  runner.CommandLine = windowsPath + " w:hello%0a x:5";
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(runner.RunStatus(), RunStatus::kChildEnded);
  EXPECT_EQ(runner.ResultCode(), 5U);
  EXPECT_EQ(got, std::vector<Delivery>{entire("hello")});
}

TEST_F(Runner, ModalBoxKeepsApplyingDeliveries) {
  TStringList lines;
  TDosCommand runner(loop, dialogs);
  std::vector<std::size_t> countWhenBoxClosed;
  // Showing a box runs the loop until two lines are in the list, the way a modal box keeps pumping
  // messages.
  dialogs.onShow = [&](const RecordedBox&) { loop.runUntil([&] { return lines.Count() >= 2; }, 10s); };
  runner.setOutputLines(&lines);
  runner.CommandLine = helperCommand({"w:first%0a", "s:100", "w:second%0a"});
  runner.Execute();
  // A handler (here a posted task, like a timer tick) opens a box before any line arrived.
  loop.post([&] {
    dialogs.messageBox("box", "Velmora", MB_OK);
    countWhenBoxClosed.push_back(lines.Count());
  });
  ASSERT_TRUE(waitForEnd(runner));
  // The box was opened before any line arrived, yet both lines were applied while it stood.
  EXPECT_EQ(countWhenBoxClosed, std::vector<std::size_t>{2});
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{"first", "second"}));
}

// The worker blocks while handing over "a" because the loop is not running. Destroying the runner
// then drops that delivery: neither the handler nor the list ever sees it, and the worker still
// ends.
TEST_F(Runner, DestroyedWhileADeliveryWaitsTheDeliveryFindsNoTarget) {
  TStringList lines;
  std::vector<Delivery> got;
  auto runner = std::make_unique<TDosCommand>(loop, dialogs);
  record(*runner, got);
  runner->setOutputLines(&lines);
  runner->CommandLine = helperCommand({"w:a%0ab%0a", "s:30000"});
  runner->Execute();
  // The worker is now blocked handing over "a": the loop is not running.
  std::this_thread::sleep_for(300ms);
  runner.reset();
  ASSERT_TRUE(loop.runUntil([] { return TDosThread::liveCount() == 0; }, 10s));
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(lines.empty());
}

// Destroying the runner while its child runs lets every worker end without the loop. OnTerminated
// is never called, even once the loop runs again.
TEST_F(Runner, WorkersOfADestroyedRunnerEndWithoutTheUserInterfaceThread) {
  int terminated = 0;
  {
    TDosCommand runner(loop, dialogs);
    runner.OnTerminated = [&](TDosCommand&, std::uint32_t) { ++terminated; };
    runner.CommandLine = helperCommand({"s:30000"});
    runner.Execute();
    ASSERT_TRUE(loop.runUntil([&] { return runner.RunStatus() == RunStatus::kChildRunning; }, 10s));
  }
  // The loop is not run: the program's end waits like this after its window is gone.
  EXPECT_TRUE(TDosThread::waitForAll(10s));
  loop.runFor(20ms);
  EXPECT_EQ(terminated, 0);
}

// Destroying the runner inside its own OnNewLine ends the run after one call. The list keeps "a",
// which it received before the handler ran.
TEST_F(Runner, DestroyedFromItsOwnNewLineHandler) {
  TStringList lines;
  int calls = 0;
  auto runner = std::make_unique<TDosCommand>(loop, dialogs);
  runner->setOutputLines(&lines);
  runner->OnNewLine = [&](TDosCommand&, const std::string&, TOutputType) {
    ++calls;
    runner.reset();
  };
  runner->CommandLine = helperCommand({"w:a%0a", "w:b%0a", "s:30000"});
  runner->Execute();
  ASSERT_TRUE(loop.runUntil([] { return TDosThread::liveCount() == 0; }, 10s));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lines.lines(), std::vector<std::string>{"a"});
}

TEST_F(Runner, TerminatingTheChildByNameAfterStopEndsTheRun) {
  // The current process id in the name keeps TerminateProcessesByName from matching copies made by
  // other test processes.
  std::string name = "vtr" + std::to_string(currentProcessId()) + ".exe";
  std::string program = dir.path() + "/" + name;
  std::filesystem::copy_file(VEL_PRINT_LINES_PATH, program);
  TDosCommand runner(loop, dialogs);
  std::vector<std::int32_t> results;
  // Inside the handler the worker waits for the delivery, so its child is certainly still there.
  runner.OnNewLine = [&](TDosCommand& sender, const std::string&, TOutputType) {
    sender.Stop();
    // Termination by name must find exactly one process here, and none is left for the second call
    // after the end.
    results.push_back(TerminateProcessesByName(name));
  };
  runner.CommandLine = program + " w:up%0a s:30000";
  runner.Execute();
  ASSERT_TRUE(waitForEnd(runner));
  EXPECT_EQ(results, std::vector<std::int32_t>{1});
  // Both statuses are accepted because the kill by name and the requested stop race to end the
  // child.
  EXPECT_TRUE(runner.RunStatus() == RunStatus::kChildEnded || runner.RunStatus() == RunStatus::kStopRequested);
  EXPECT_EQ(TerminateProcessesByName(name), 0);
}

}  // namespace
}  // namespace velmora::test
