/*
 * Runs one console program at a time on a TDosThread worker. Workers reach the runner through one
 * shared link, and each run has a shared RunState that the getters read. Execute replaces both the
 * run state and the worker, and Stop only signals the worker. The destructor cuts the link so that
 * late deliveries find no target.
 */
#include "process/TDosCommand.h"

#include <mutex>

#include "process/RunState.h"
#include "process/TDosThread.h"

namespace velmora {

TDosCommand::TDosCommand(UiLoop& ui, Dialogs& dialogs)
    : ui_(ui), dialogs_(dialogs), link_(std::make_shared<detail::RunnerLink>()) {
  // The link is made once and shared with every worker of every run.
  link_->runner = this;
}

TDosCommand::~TDosCommand() {
  Stop();
  // Deliveries already queued for this runner find no target from now on.
  link_->runner = nullptr;
  link_->alive.store(false);
}

void TDosCommand::Execute() {
  ui_.assertUiThread();
  if (CommandLine.empty()) return;
  // Stopping first leaves at most one worker tied to this runner. The old one is only signalled,
  // not waited for, and it keeps writing to its own RunState.
  Stop();
  auto run = std::make_shared<detail::RunState>();
  if (run_) {
    // Values a run leaves unchanged carry over from the run before.
    run->resultCode.store(run_->resultCode.load());
    run->outputReturnCode.store(run_->outputReturnCode.load());
  }
  TDosThread::Settings settings;
  settings.commandLine = CommandLine;
  settings.onNewLine = OnNewLine;
  settings.onTerminated = OnTerminated;
  settings.maxTimeAfterBeginning = MaxTimeAfterBeginning;
  settings.maxTimeAfterLastOutput = MaxTimeAfterLastOutput;
  settings.priorityClass = PriorityClass();
  settings.showWindow = ShowWindow;
  settings.creationFlag = CreationFlag;
  run_ = run;
  worker_ = TDosThread::start(ui_, dialogs_, link_, std::move(run), std::move(settings));
}

void TDosCommand::Stop() {
  ui_.assertUiThread();
  if (auto worker = worker_.lock()) worker->requestStop();
  worker_.reset();
}

TStringList* TDosCommand::OutputLines() const {
  std::shared_lock lock(lock_);
  return outputLines_;
}

void TDosCommand::setOutputLines(TStringList* lines) {
  ui_.assertUiThread();
  std::unique_lock lock(lock_);
  if (outputLines_ != lines) outputLines_ = lines;
}

RunStatus TDosCommand::RunStatus() const { return run_ ? run_->runStatus.load() : velmora::RunStatus::kPreparing; }

std::uint32_t TDosCommand::ResultCode() const { return run_ ? run_->resultCode.load() : 0; }

TReturnCode TDosCommand::OutputReturnCode() const {
  return run_ ? run_->outputReturnCode.load() : TReturnCode::rcCRLF;
}

const TProcessTimer* TDosCommand::ProcessTimer() const { return run_ ? &run_->timer : nullptr; }

bool TDosCommand::running() const {
  // The weak pointer is empty once the worker is gone or Stop has forgotten it, so running() then
  // returns false.
  auto worker = worker_.lock();
  return worker && !worker->finished();
}

}  // namespace velmora
