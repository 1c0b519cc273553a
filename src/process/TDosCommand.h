#pragma once
// The console process runner: runs one console program at a time with its standard streams on
// pipes and hands what it prints to the user-interface thread line by line.
//
// Thread: every member is for the user-interface thread (Execute, Stop and setOutputLines abort
// the program when called from another). Each run has a worker thread of its own (TDosThread);
// the list update and OnNewLine run on the user-interface thread, each one while the worker waits
// for it. OnTerminated runs there too, once per run.
// Lifetime: the runner may be destroyed at any time on the user-interface thread, even from its
// own OnNewLine; its workers then end without touching it, and it never waits for them.
// Errors: a program that cannot be started ends its run with RunStatus kCreatingChildFailed and a
// modeless "<command line> doesn't exist." box; an exception from OnNewLine is shown in the
// application's error box and the run goes on.

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>

#include "base/TStringList.h"
#include "platform/Dialogs.h"
#include "platform/UiLoop.h"
#include "process/OutputTypes.h"
#include "process/ProcessErrors.h"
#include "process/RunStatus.h"
#include "process/TProcessTimer.h"

namespace velmora {

class TDosCommand;
class TDosThread;
namespace detail {
struct RunnerLink;
struct RunState;
}  // namespace detail

using TNewLineEvent =  // NOLINT(readability-identifier-naming)
    std::function<void(TDosCommand& Sender, const std::string& NewLine, TOutputType OutputType)>;
using TTerminateEvent =  // NOLINT(readability-identifier-naming)
    std::function<void(TDosCommand& Sender, std::uint32_t ExitCode)>;

class TDosCommand {  // NOLINT(readability-identifier-naming)
 public:
  // `dialogs` shows the error box when a program cannot be started; both must outlive the
  // runner.
  TDosCommand(UiLoop& ui, Dialogs& dialogs);
  ~TDosCommand();
  TDosCommand(const TDosCommand&) = delete;
  TDosCommand& operator=(const TDosCommand&) = delete;

  // Published settings, copied by Execute: a change during a run affects the next run.
  std::string CommandLine;                               // NOLINT(readability-identifier-naming)
  TNewLineEvent OnNewLine;                               // NOLINT(readability-identifier-naming)
  TTerminateEvent OnTerminated;                          // NOLINT(readability-identifier-naming)
  bool InputToOutput = false;                            // NOLINT(readability-identifier-naming)
  std::int32_t MaxTimeAfterBeginning = 0;                // NOLINT(readability-identifier-naming)
  std::int32_t MaxTimeAfterLastOutput = 0;               // NOLINT(readability-identifier-naming)
  TShowWindow ShowWindow = TShowWindow::swHIDE;          // NOLINT(readability-identifier-naming)
  TCreationFlag CreationFlag = TCreationFlag::fCREATE_NEW_CONSOLE;  // NOLINT(readability-identifier-naming)
  TReturnCode ReturnCode = TReturnCode::rcCRLF;          // NOLINT(readability-identifier-naming)

  // Starts CommandLine on a new worker after stopping the current one; returns at once. An
  // empty CommandLine does nothing.
  void Execute();  // NOLINT(readability-identifier-naming)
  // Asks the current worker to end its run (its child is killed) and forgets it; never waits.
  void Stop();  // NOLINT(readability-identifier-naming)

  // The list that receives the output; not owned. A new list takes effect with the next delivery.
  TStringList* OutputLines() const;         // NOLINT(readability-identifier-naming)
  void setOutputLines(TStringList* lines);

  // State of the current or last run (kPreparing, code 0, before the first one).
  ::velmora::RunStatus RunStatus() const;     // NOLINT(readability-identifier-naming)
  std::uint32_t ResultCode() const;           // NOLINT(readability-identifier-naming)
  TReturnCode OutputReturnCode() const;       // NOLINT(readability-identifier-naming)
  std::uint32_t PriorityClass() const { return kNormalPriorityClass; }  // NOLINT(readability-identifier-naming)
  // The tick counter of the current or last run; null before the first Execute.
  const TProcessTimer* ProcessTimer() const;  // NOLINT(readability-identifier-naming)
  // True while a worker started by this runner has not been stopped or ended.
  bool running() const;

 private:
  friend class TDosThread;

  UiLoop& ui_;
  Dialogs& dialogs_;
  TStringList* outputLines_ = nullptr;
  mutable std::shared_mutex lock_;
  std::shared_ptr<detail::RunnerLink> link_;
  std::shared_ptr<detail::RunState> run_;
  std::weak_ptr<TDosThread> worker_;
};

}  // namespace velmora
