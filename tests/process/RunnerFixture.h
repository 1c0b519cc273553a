#pragma once
// A runner on a test loop, a recording of its deliveries, and the check that every run gave
// back its threads, descriptors and children.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/test/RecordingDialogs.h"
#include "process/TDosCommand.h"
#include "process/TDosThread.h"
#include "support/ProcessCensus.h"

namespace velmora::test {

using namespace std::chrono_literals;

struct Delivery {
  std::string text;
  TOutputType type;
  TReturnCode returnCode;  // OutputReturnCode at the time of the delivery
  bool operator==(const Delivery&) const = default;
};

inline Delivery entire(std::string text, TReturnCode rc = TReturnCode::rcLF) {
  return {std::move(text), TOutputType::otEntireLine, rc};
}
inline Delivery partial(std::string text) {
  return {std::move(text), TOutputType::otBeginningOfLine, TReturnCode::rcLF};
}

inline void PrintTo(const Delivery& d, std::ostream* os) {
  *os << (d.type == TOutputType::otEntireLine ? "entire" : "partial") << "(\"" << d.text << "\""
      << (d.type == TOutputType::otEntireLine ? (d.returnCode == TReturnCode::rcCRLF ? ", CRLF" : ", LF") : "")
      << ")";
}

// The command line that runs the helper with the given steps.
inline std::string helperCommand(std::initializer_list<std::string> steps) {
  std::string cmd = std::string("\"") + VEL_PRINT_LINES_PATH + "\"";
  for (const auto& s : steps) cmd += " " + s;
  return cmd;
}

// The process id a helper printed after `prefix` on `line`, or -1 when the line says something else.
inline int pidFromLine(const std::string& line, const std::string& prefix) {
  return line.rfind(prefix, 0) == 0 ? std::stoi(line.substr(prefix.size())) : -1;
}

// Some runtimes (ThreadSanitizer) start a helper thread of their own with the first thread;
// starting one before any test keeps it out of the counts.
inline const bool kThreadRuntimeWarmedUp = [] {
  std::thread([] {}).join();
  return true;
}();

class RunnerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // GoogleTest on Windows gives the first thread that uses its per-thread state (a trace) a
      // watcher thread for life; made here, before the count, it stays out of it.
      SCOPED_TRACE("census");
    }
    fdsBefore_ = openFdCount();
    threadsBefore_ = threadCount();
  }

  void TearDown() override {
    EXPECT_TRUE(loop.runUntil([] { return TDosThread::liveCount() == 0; }, 15s)) << "a worker did not end";
    // A finished worker's thread and wake-up descriptor go a moment after its run.
    auto end = std::chrono::steady_clock::now() + 5s;
    while ((threadCount() > threadsBefore_ || openFdCount() > fdsBefore_) && std::chrono::steady_clock::now() < end)
      loop.runFor(10ms);
    EXPECT_EQ(threadCount(), threadsBefore_) << "thread left running";
    EXPECT_EQ(openFdCount(), fdsBefore_) << "descriptor leaked";
    EXPECT_EQ(zombieChildCount(), 0) << "child left unreaped";
  }

  // Records every delivery of `runner` and the OutputReturnCode it left.
  void record(TDosCommand& runner, std::vector<Delivery>& into) {
    runner.OnNewLine = [&into](TDosCommand& sender, const std::string& line, TOutputType type) {
      into.push_back({line, type, type == TOutputType::otEntireLine ? sender.OutputReturnCode() : TReturnCode::rcLF});
    };
  }

  // Records `runner`'s deliveries into `got`, runs the helper with `steps` and runs the loop until
  // the first delivery; false when none comes within 10 s.
  bool startAndAwaitFirstDelivery(TDosCommand& runner, std::vector<Delivery>& got,
                                  std::initializer_list<std::string> steps) {
    record(runner, got);
    runner.CommandLine = helperCommand(steps);
    runner.Execute();
    return loop.runUntil([&] { return !got.empty(); }, 10s);
  }

  // Records the code of every OnTerminated of `runner`.
  static void recordEnds(TDosCommand& runner, std::vector<std::uint32_t>& codes) {
    runner.OnTerminated = [&codes](TDosCommand&, std::uint32_t code) { codes.push_back(code); };
  }

  bool waitForEnd(TDosCommand& runner, std::chrono::milliseconds timeout = 10s) {
    return loop.runUntil([&] { return hasEnded(runner.RunStatus()); }, timeout) &&
           loop.runUntil([] { return TDosThread::liveCount() == 0; }, timeout);
  }

  std::string gate(int n) const { return dir.path() + "/gate" + std::to_string(n); }
  void open(int n) const { std::ofstream(gate(n)) << "open"; }

  EventLoop loop;
  RecordingDialogs dialogs;
  TempDir dir;

 private:
  int fdsBefore_ = 0;
  int threadsBefore_ = 0;
};

}  // namespace velmora::test
