// The Windows runner's child: the command line goes to CreateProcessW unsplit, the output pipe
// wakes the waiting worker, exit codes and TerminateProcess as Windows reports them.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "platform/ProcessSpawn.h"
#include "platform/ProcessTable.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

const std::string kPrintLines = std::string("\"") + VEL_PRINT_LINES_PATH + "\"";

// Runs the command line to its end and returns its output and exit code.
struct ChildRun {
  std::string output;
  std::optional<std::uint32_t> exitCode;
  int wakeUps = 0;
};

ChildRun runToEnd(const std::string& commandLine, std::chrono::milliseconds limit = 10s) {
  ChildRun run;
  ConsoleChild child;
  WakeEvent wake;
  EXPECT_EQ(child.createPipes(), 0);
  EXPECT_EQ(child.startCommandLine(commandLine, ChildStartup{CREATE_NEW_CONSOLE, SW_HIDE}), 0);
  const auto end = std::chrono::steady_clock::now() + limit;
  char buffer[256];
  while (std::chrono::steady_clock::now() < end) {
    run.exitCode = child.sample();
    while (child.bytesWaiting() > 0) run.output.append(buffer, child.read(buffer, sizeof buffer));
    if (run.exitCode) break;
    child.waitForActivity(wake, 2000);
    ++run.wakeUps;
  }
  return run;
}

TEST(ConsoleChildWin32, OutputAndExitCodeOfACommandLine) {
  const ChildRun run = runToEnd(kPrintLines + " w:one%0A s:50 w:two%0D%0A x:7");
  EXPECT_EQ(run.output, "one\ntwo\r\n");
  EXPECT_EQ(run.exitCode, 7u);
}

// Windows hands the text to the child as it stands; the child's runtime splits it. A quoted
// argument with blanks arrives as one argument, backslashes stay.
TEST(ConsoleChildWin32, TheCommandLineIsNotSplitByTheRunner) {
  const ChildRun run = runToEnd(kPrintLines + " \"w:a b\\c\" \"w: \\\"q\\\"\"");
  EXPECT_EQ(run.output, "a b\\c \"q\"");
  EXPECT_EQ(run.exitCode, 0u);
}

TEST(ConsoleChildWin32, ArgumentVectorsAreQuotedBackUnchanged) {
  ConsoleChild child;
  ASSERT_EQ(child.createPipes(), 0);
  ASSERT_EQ(child.start({std::string(VEL_PRINT_LINES_PATH), "w:x y\\", "w:\"z\"\\\\", "x:3"}), 0);
  WakeEvent wake;
  std::string output;
  char buffer[64];
  std::optional<std::uint32_t> code;
  for (int i = 0; i < 100 && !code; ++i) {
    code = child.sample();
    while (child.bytesWaiting() > 0) output.append(buffer, child.read(buffer, sizeof buffer));
    if (!code) child.waitForActivity(wake, 100);
  }
  EXPECT_EQ(output, "x y\\\"z\"\\\\");
  EXPECT_EQ(code, 3u);
}

// The worker sleeps on the pipe, the process and the wake event: output wakes it long before its
// time-out, and so does the event.
TEST(ConsoleChildWin32, OutputAndTheWakeEventEndTheWait) {
  ConsoleChild child;
  WakeEvent wake;
  ASSERT_EQ(child.createPipes(), 0);
  ASSERT_EQ(child.startCommandLine(kPrintLines + " s:200 w:late s:5000", ChildStartup{}), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(child.waitForActivity(wake, 4000));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, 3s) << "output did not wake the wait";
  EXPECT_GT(waited, 100ms) << "woke before any output";
  EXPECT_EQ(child.bytesWaiting(), 4u);
  char buffer[16];
  EXPECT_EQ(std::string(buffer, child.read(buffer, sizeof buffer)), "late");

  std::thread signaller([&] {
    std::this_thread::sleep_for(100ms);
    wake.signal();
  });
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(child.waitForActivity(wake, 4000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  signaller.join();
  EXPECT_FALSE(child.sample());
}

TEST(ConsoleChildWin32, AProcessEndedWithTerminateProcessReportsZero) {
  ConsoleChild child;
  ASSERT_EQ(child.createPipes(), 0);
  ASSERT_EQ(child.startCommandLine(kPrintLines + " s:20000 x:5", ChildStartup{}), 0);
  EXPECT_FALSE(child.sample());
  child.terminate();
  EXPECT_TRUE(child.ended());
  EXPECT_EQ(child.sample(), 0u);
}

// 259 is STILL_ACTIVE's number: the end is read from the process handle, not from that code.
TEST(ConsoleChildWin32, ExitCode259IsAnEndToo) {
  const ChildRun run = runToEnd(kPrintLines + " x:259");
  EXPECT_EQ(run.exitCode, 259u);
}

TEST(ConsoleChildWin32, MissingProgramGivesFileNotFound) {
  ConsoleChild child;
  ASSERT_EQ(child.createPipes(), 0);
  EXPECT_EQ(child.startCommandLine("C:\\no\\such\\program.exe -x", ChildStartup{}), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(child.startCommandLine("   ", ChildStartup{}), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(child.started());
}

TEST(ProcessTableWin32, TheSnapshotShowsAChildByItsFileNameAndKillProcessEndsIt) {
  ConsoleChild child;
  ASSERT_EQ(child.createPipes(), 0);
  ASSERT_EQ(child.startCommandLine(kPrintLines + " s:20000", ChildStartup{}), 0);
  std::vector<ProcessEntry> entries = snapshotProcesses();
  const ProcessEntry* mine = nullptr;
  for (const auto& e : entries)
    if (e.pid == child.pid()) mine = &e;
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->argv0, "print_lines.exe");
  // The process is looked at again before it is ended: one that no longer matches is spared.
  EXPECT_FALSE(killProcess(*mine, [](const ProcessEntry&) { return false; }));
  EXPECT_FALSE(child.sample());
  EXPECT_TRUE(killProcess(*mine, [](const ProcessEntry& now) { return now.argv0 == "print_lines.exe"; }));
  std::optional<std::uint32_t> code;
  for (int i = 0; i < 200 && !code; ++i) {
    code = child.sample();
    if (!code) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(code, 0u);
  ProcessEntry gone;
  gone.pid = 0x7ffffff0;
  EXPECT_FALSE(killProcess(gone, [](const ProcessEntry&) { return true; })) << "no such process";
}

}  // namespace
}  // namespace velmora
