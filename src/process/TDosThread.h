#pragma once
// The worker of one run: starts the child, reads its output, hands every line to the
// user-interface thread and waits until it has been applied, and ends the run.
//
// Thread: start() and requestStop() from any thread; the rest runs on the worker's own thread,
// which is detached and owns this object until it ends.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/ProcessSpawn.h"
#include "platform/UiLoop.h"
#include "process/LineSplitter.h"
#include "process/RunState.h"
#include "process/TDosCommand.h"

namespace velmora {

class TDosThread : public std::enable_shared_from_this<TDosThread> {  // NOLINT(readability-identifier-naming)
 public:
  // The worker's own copies of the runner's settings, taken when it is created.
  struct Settings {
    std::string commandLine;
    TNewLineEvent onNewLine;
    TTerminateEvent onTerminated;
    std::int32_t maxTimeAfterBeginning = 0;
    std::int32_t maxTimeAfterLastOutput = 0;
    std::uint32_t priorityClass = kNormalPriorityClass;
    TShowWindow showWindow = TShowWindow::swHIDE;
    TCreationFlag creationFlag = TCreationFlag::fCREATE_NEW_CONSOLE;
  };

  // Creates the worker and starts its thread at once. Throws std::system_error when no thread or
  // wake-up descriptor can be had.
  static std::shared_ptr<TDosThread> start(UiLoop& ui, Dialogs& dialogs, std::shared_ptr<detail::RunnerLink> link,
                                           std::shared_ptr<detail::RunState> run, Settings settings);

  TDosThread(UiLoop& ui, Dialogs& dialogs, std::shared_ptr<detail::RunnerLink> link,
             std::shared_ptr<detail::RunState> run, Settings settings);
  ~TDosThread();
  TDosThread(const TDosThread&) = delete;
  TDosThread& operator=(const TDosThread&) = delete;

  // Sets the stop request and wakes the worker.
  void requestStop() noexcept;
  bool stopRequested() const { return stop_.load(std::memory_order_relaxed); }
  bool finished() const { return finished_.load(std::memory_order_acquire); }

  // Workers whose thread has not finished yet, in the whole process.
  static int liveCount();
  // Waits until every worker's thread has finished. For the end of the program: call it after
  // every runner has been destroyed (workers of a destroyed runner never wait for the
  // user-interface thread) and before the UiLoop goes away. False on time-out.
  static bool waitForAll(std::chrono::milliseconds timeout);

 private:
  void Execute() noexcept;  // NOLINT(readability-identifier-naming)
  void pollLoop(ConsoleChild& child, bool& childEnded, std::uint32_t& lastExitCode);
  void deliverLine(const std::string& text, TOutputType type);
  void applyLine();  // user-interface thread
  int msUntilNextLimit() const;
  bool limitExpired() const;
  void setRunStatus(RunStatus status);
  void finishRun(std::uint32_t lastExitCode, int lastError, const std::string& errorMessage);

  UiLoop& ui_;
  Dialogs& dialogs_;
  std::shared_ptr<detail::RunnerLink> link_;
  std::shared_ptr<detail::RunState> run_;
  Settings settings_;
  WakeEvent wake_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::vector<char> buffer_;
  LineSplitter splitter_;
  bool partialPending_ = false;
  std::string partialText_;  // the partial line as it was last put into the list
  // The delivery slot: written by the worker, read by applyLine while the worker waits.
  std::string slotText_;
  TOutputType slotType_ = TOutputType::otEntireLine;
};

}  // namespace velmora
