/*
 * Runs one console child on a detached worker thread and hands its output to the user-interface
 * thread line by line. start() counts the worker in a process-wide live count and launches a
 * thread that runs Execute and then drops the count. Execute moves the shared RunState through its
 * stages, creates the pipes and the child, and runs pollLoop until the child ends, a stop is
 * requested or a time limit passes. Each line from LineSplitter goes through deliverLine, which
 * blocks while applyLine writes it into the runner's list on the UI thread. finishRun reports the
 * end; every UI-side step checks RunnerLink first.
 */
#include "process/TDosThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "platform/ApplicationError.h"

namespace velmora {

namespace {

// The count of running workers. Never destroyed: detached workers may still be ending while
// the program's static objects go away.
struct LiveWorkers {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<int> count{0};
};

LiveWorkers& live() {
  static auto* workers = new LiveWorkers;
  return *workers;
}

void workerGone() {
  // Decrementing and notifying under the mutex means waitForAll cannot test the count between the
  // decrement and the notify and then miss the wake-up.
  std::lock_guard lock(live().mutex);
  live().count.fetch_sub(1);
  live().changed.notify_all();
}

constexpr std::uint32_t kStillActive = 259;

}  // namespace

std::shared_ptr<TDosThread> TDosThread::start(UiLoop& ui, Dialogs& dialogs, std::shared_ptr<detail::RunnerLink> link,
                                              std::shared_ptr<detail::RunState> run, Settings settings) {
  auto worker = std::make_shared<TDosThread>(ui, dialogs, std::move(link), std::move(run), std::move(settings));
  // The worker is counted before its thread exists, so waitForAll cannot see zero while the thread
  // is being created. If creating the thread throws, the catch below undoes the count.
  live().count.fetch_add(1);
  try {
    // The thread owns the worker; a replaced or stopped worker ends on its own, never joined.
    std::thread([self = worker]() mutable {
      self->Execute();
      // The thread's reference is dropped before the count falls, so the thread has released the
      // worker before waitForAll can see zero.
      self.reset();
      workerGone();
    }).detach();
  } catch (...) {
    workerGone();
    throw;
  }
  return worker;
}

TDosThread::TDosThread(UiLoop& ui, Dialogs& dialogs, std::shared_ptr<detail::RunnerLink> link,
                       std::shared_ptr<detail::RunState> run, Settings settings)
    : ui_(ui), dialogs_(dialogs), link_(std::move(link)), run_(std::move(run)), settings_(std::move(settings)) {}

TDosThread::~TDosThread() = default;

int TDosThread::liveCount() { return live().count.load(); }

bool TDosThread::waitForAll(std::chrono::milliseconds timeout) {
  std::unique_lock lock(live().mutex);
  // With a predicate, wait_for returns the predicate's last value. It is true at once when no
  // worker is live, and false on time-out while any worker still runs.
  return live().changed.wait_for(lock, timeout, [] { return live().count.load() == 0; });
}

void TDosThread::requestStop() noexcept {
  // Relaxed order is enough because the flag is only polled. The signal cuts short
  // waitForActivity, so the loop sees the flag without sleeping out its timeout.
  stop_.store(true, std::memory_order_relaxed);
  wake_.signal();
}

void TDosThread::setRunStatus(RunStatus status) { run_->runStatus.store(status); }

void TDosThread::Execute() noexcept {
  ConsoleChild child;
  bool childEnded = false;
  // Unless the child's exit is sampled, this initial value is what onTerminated receives.
  std::uint32_t lastExitCode = kStillActive;
  int lastError = 0;
  std::string errorMessage;
  try {
    setRunStatus(RunStatus::kPreparing);
    // The buffer starts at 1024 bytes, and pollLoop grows it to the largest amount ever waiting.
    buffer_.assign(1024, 0);
    setRunStatus(RunStatus::kCreatingPipes);
    if (int error = child.createPipes(); error != 0) {
      lastError = error;
      throw TCreatePipeError("The pipes for " + settings_.commandLine + " could not be created.");
    }
    setRunStatus(RunStatus::kCreatingChild);
    const ChildStartup startup{creationFlagValue(settings_.creationFlag) | kNormalPriorityClass,
                               showWindowCode(settings_.showWindow)};
    if (int error = child.startCommandLine(settings_.commandLine, startup); error != 0) {
      lastError = error;
      throw TCreateProcessError(settings_.commandLine + " doesn't exist.");
    }
    run_->timer.StartCounting();
    lastExitCode = kStillActive;
    setRunStatus(RunStatus::kChildRunning);
    pollLoop(child, childEnded, lastExitCode);
  } catch (const TCreatePipeError& e) {
    errorMessage = e.what();
  } catch (const TCreateProcessError& e) {
    errorMessage = e.what();
  } catch (const std::bad_alloc&) {
    lastError = ENOMEM;
  } catch (...) {
    // Only an exception of another type lands here; it records the current errno.
    if (lastError == 0) lastError = errno;
  }

  // This cleanup runs on success and on failure. A child still running is terminated, and the
  // timer is stopped so its counts freeze.
  if (child.started()) {
    if (!childEnded) child.terminate();
    run_->timer.StopCounting();
  }
  child.closePipes();
  // Swapping with an empty vector releases the capacity, which clear() would keep.
  std::vector<char>().swap(buffer_);
  finishRun(lastExitCode, lastError, errorMessage);
}

void TDosThread::finishRun(std::uint32_t lastExitCode, int lastError, const std::string& errorMessage) {
  if (settings_.onTerminated && link_->alive.load()) {
    // The handler gets its runner on the thread that owns it, and only while the runner lives.
    try {
      ui_.invokeAndWait([this, lastExitCode] {
        // The runner is read again on the UI thread, because the link may have lost it since the
        // alive check above.
        if (TDosCommand* runner = link_->runner) settings_.onTerminated(*runner, lastExitCode);
      });
    } catch (...) {
    }
  }
  // A run that ends in one of its stages failed in it, and reports the platform's error code.
  const RunStatus status = run_->runStatus.load();
  // A status that hasEnded accepts is kept. Any other status is the stage the run stopped in, and
  // it becomes that stage's failure. For example, a pipe failure leaves kCreatingPipes, which
  // becomes failureOf(kCreatingPipes) with resultCode set to createPipes' error.
  if (!hasEnded(status)) {
    run_->runStatus.store(failureOf(status));
    run_->resultCode.store(static_cast<std::uint32_t>(lastError));
  }
  requestStop();
  // The box leaves the window usable, so the user can still disconnect or close while it stands.
  if (!errorMessage.empty() && link_->alive.load()) {
    // post does not wait, so the worker finishes without waiting for the box. The lambda copies
    // the link and the message, so both outlive the worker.
    ui_.post([link = link_, &dialogs = dialogs_, errorMessage] {
      if (link->runner) showModelessErrorBox(dialogs, errorMessage);
    });
  }
  // This release pairs with the acquire in finished(), so a caller that sees true also sees the
  // stores made above.
  finished_.store(true, std::memory_order_release);
}

void TDosThread::pollLoop(ConsoleChild& child, bool& childEnded, std::uint32_t& lastExitCode) {
  splitter_.reset();
  partialPending_ = false;
  const LineSplitter::Sink deliver = [this](const std::string& text, TOutputType type, TReturnCode code) {
    // Only whole lines update outputReturnCode; partial pieces leave it unchanged.
    if (type == TOutputType::otEntireLine) run_->outputReturnCode.store(code);
    deliverLine(text, type);
  };
  const LineSplitter::StopFlag stopFlag = [this] { return stopRequested(); };

  for (;;) {
    // The exit is sampled before reading, so the output already waiting at the exit is still read
    // in this pass before the loop breaks.
    if (auto code = child.sample()) {
      childEnded = true;
      lastExitCode = *code;
    }
    if (std::size_t waiting = child.bytesWaiting(); waiting > 0) {
      // The buffer only grows, so a single read takes everything reported as waiting.
      if (waiting > buffer_.size()) buffer_.resize(waiting);
      std::size_t got = child.read(buffer_.data(), buffer_.size());
      if (got > 0) splitter_.feed(std::string_view(buffer_.data(), got), deliver, stopFlag);
    }
    // A child's end takes precedence over a stop request, and a stop request over a time limit,
    // when several hold in one pass.
    if (childEnded) {
      setRunStatus(RunStatus::kChildEnded);
      run_->resultCode.store(lastExitCode);
      break;
    }
    if (stopRequested()) {
      setRunStatus(RunStatus::kStopRequested);
      break;
    }
    if (limitExpired()) {
      setRunStatus(RunStatus::kTimeLimitExpired);
      break;
    }
    // The wait lasts until child activity, a wake_ signal or the next limit falls due; -1 means no
    // limit is set.
    child.waitForActivity(wake_, msUntilNextLimit());
  }
  // Trailing text without a line end is delivered as a line beginning, so it stays a partial line
  // in the list.
  if (!splitter_.pending().empty()) deliverLine(splitter_.pending(), TOutputType::otBeginningOfLine);
}

bool TDosThread::limitExpired() const {
  const TProcessTimer& timer = run_->timer;
  // A limit of 0 or less is off. The test is strictly greater: with maxTimeAfterBeginning 5, the
  // run expires once SecondsSinceStart reaches 6.
  return (settings_.maxTimeAfterBeginning > 0 && timer.SecondsSinceStart() > settings_.maxTimeAfterBeginning) ||
         (settings_.maxTimeAfterLastOutput > 0 && timer.SecondsSinceOutput() > settings_.maxTimeAfterLastOutput);
}

int TDosThread::msUntilNextLimit() const {
  using Clock = TProcessTimer::Clock;
  Clock::time_point due = Clock::time_point::max();
  if (settings_.maxTimeAfterBeginning > 0)
    due = std::min(due, run_->timer.whenSecondsSinceStartReaches(std::int64_t{settings_.maxTimeAfterBeginning} + 1));
  if (settings_.maxTimeAfterLastOutput > 0)
    due = std::min(due, run_->timer.whenSecondsSinceOutputReaches(std::int64_t{settings_.maxTimeAfterLastOutput} + 1));
  if (due == Clock::time_point::max()) return -1;
  // Rounding up keeps the loop from waking a millisecond early and spinning. A due time already
  // past gives 0, and a very distant one gives INT_MAX.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

void TDosThread::deliverLine(const std::string& text, TOutputType type) {
  try {
    // The idle counter is reset before the alive check, so output resets it even after the runner
    // is gone.
    run_->timer.ResetOutputCounter();
    if (!link_->alive.load()) return;
    slotText_ = text;
    slotType_ = type;
    // Blocking until applyLine has run keeps the next line from overwriting the slot fields before
    // they are read.
    ui_.invokeAndWait([this] { applyLine(); });
  } catch (...) {
    // A failing list or handler costs this delivery only; the run goes on.
  }
}

void TDosThread::applyLine() {
  ui_.assertUiThread();
  TDosCommand* runner = link_->runner;
  if (!runner) return;
  if (TStringList* lines = runner->OutputLines()) {
    // The bracket pairs EndUpdate with BeginUpdate even when Add, Put or SetText throws.
    struct UpdateBracket {
      TStringList& list;
      explicit UpdateBracket(TStringList& l) : list(l) { list.BeginUpdate(); }
      ~UpdateBracket() { list.EndUpdate(); }
      UpdateBracket(const UpdateBracket&) = delete;
      UpdateBracket& operator=(const UpdateBracket&) = delete;
    } bracket(*lines);
    if (lines->empty()) {
      if (slotType_ == TOutputType::otEntireLine)
        lines->Add(slotText_);
      else
        lines->SetText(slotText_);
    } else if (partialPending_) {
      // The partial line grows where this run put it; a line that another writer added below it
      // in the meantime stays, and a list that no longer holds it gets the text as a new line.
      std::size_t at = lines->Count();
      while (at > 0 && (*lines)[at - 1] != partialText_) --at;
      if (at > 0)
        lines->Put(at - 1, slotText_);
      else
        lines->Add(slotText_);
    } else {
      lines->Add(slotText_);
    }
  }
  // This is set even when the runner has no list, so the next delivery still knows whether it
  // continues a partial line.
  partialPending_ = slotType_ == TOutputType::otBeginningOfLine;
  if (partialPending_) partialText_ = slotText_;
  // onNewLine is called whether or not a list took the text.
  if (!settings_.onNewLine) return;
  try {
    settings_.onNewLine(*runner, slotText_, slotType_);
  } catch (const std::exception& e) {
    // Reported like a timer tick's error: the handler's error must not vanish with the delivery.
    showApplicationError(dialogs_, e);
  }
}

}  // namespace velmora
