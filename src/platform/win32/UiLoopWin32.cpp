#include <system_error>
#include <vector>

#include "platform/HandOver.h"
#include "platform/win32/Win32UiLoop.h"

namespace velmora {

namespace {

constexpr UINT kTasksMessage = WM_APP + 1;
constexpr UINT kQuitMessage = WM_APP + 2;
constexpr wchar_t kClassName[] = L"VelmoraUiLoop";

ATOM registerLoopClass(WNDPROC proc) {
  static const ATOM atom = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  return atom;
}

}  // namespace

class Win32UiLoop::Timer final : public LoopTimer {
 public:
  Timer(Win32UiLoop* loop, UINT_PTR id) : loop_(loop), id_(id) {}
  ~Timer() override { loop_->removeTimer(id_); }
  void start(int intervalMs) override { loop_->startTimer(id_, intervalMs); }
  void stop() override { loop_->stopTimer(id_); }
  bool active() const override { return loop_->timerActive(id_); }

 private:
  Win32UiLoop* loop_;
  UINT_PTR id_;
};

Win32UiLoop::Win32UiLoop() : owner_(std::this_thread::get_id()) {
  if (registerLoopClass(&Win32UiLoop::windowProc) == 0)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "RegisterClassExW");
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateWindowExW");
}

Win32UiLoop::~Win32UiLoop() {
  shutdown();
  for (const auto& [id, entry] : timers_) KillTimer(window_, id);
  timers_.clear();
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

bool Win32UiLoop::isUiThread() const { return std::this_thread::get_id() == owner_; }

bool Win32UiLoop::enqueue(std::unique_ptr<HandOver> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;  // the task is destroyed here, releasing its waiter
  tasks_.push_back(std::move(task));
  if (!announced_) {
    // Posted under the lock: once it is released the loop may go away.
    announced_ = PostMessageW(window_, kTasksMessage, 0, 0) != FALSE;
  }
  return true;
}

bool Win32UiLoop::invokeAndWait(std::function<void()> fn) {
  if (isUiThread()) {
    fn();
    return true;
  }
  auto state = std::make_shared<HandOverState>();
  if (!enqueue(std::make_unique<HandOver>(std::move(fn), state))) return false;
  return state->wait();
}

void Win32UiLoop::post(std::function<void()> fn) { enqueue(std::make_unique<HandOver>(std::move(fn), nullptr)); }

std::unique_ptr<LoopTimer> Win32UiLoop::createTimer(std::function<void()> onTick) {
  const UINT_PTR id = nextTimerId_++;
  auto entry = std::make_shared<TimerEntry>();
  entry->onTick = std::move(onTick);
  timers_[id] = entry;
  return std::make_unique<Timer>(this, id);
}

void Win32UiLoop::pause(std::chrono::milliseconds duration) {
  Sleep(static_cast<DWORD>(duration.count() > 0 ? duration.count() : 0));
}

void Win32UiLoop::startTimer(UINT_PTR id, int intervalMs) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // SetTimer on a running timer restarts it with the new interval.
  if (SetTimer(window_, id, static_cast<UINT>(intervalMs > 0 ? intervalMs : 1), nullptr) != 0)
    it->second->active = true;
}

void Win32UiLoop::stopTimer(UINT_PTR id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  KillTimer(window_, id);
  it->second->active = false;  // a WM_TIMER already queued is ignored
}

bool Win32UiLoop::timerActive(UINT_PTR id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second->active;
}

void Win32UiLoop::removeTimer(UINT_PTR id) {
  if (timers_.erase(id) > 0) KillTimer(window_, id);
}

void Win32UiLoop::dispatchTasks() {
  std::size_t queued = 0;
  {
    std::lock_guard lock(mutex_);
    announced_ = false;
    queued = tasks_.size();
  }
  // Only the tasks present now: a task that queues more cannot starve the other messages.
  for (std::size_t i = 0; i < queued; ++i) {
    std::unique_ptr<HandOver> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task->run();
  }
  std::lock_guard lock(mutex_);
  if (!tasks_.empty() && !announced_ && !closed_) announced_ = PostMessageW(window_, kTasksMessage, 0, 0) != FALSE;
}

void Win32UiLoop::dispatchTimer(UINT_PTR id) {
  auto it = timers_.find(id);
  if (it == timers_.end() || !it->second->active) return;
  auto entry = it->second;  // keeps the handler alive if the timer is destroyed by its own tick
  runGuarded(entry->onTick, "timer tick");
}

LRESULT CALLBACK Win32UiLoop::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return TRUE;
  }
  auto* loop = reinterpret_cast<Win32UiLoop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (loop != nullptr) {
    switch (msg) {
      case kTasksMessage:
        loop->dispatchTasks();
        return 0;
      case WM_TIMER:
        loop->dispatchTimer(static_cast<UINT_PTR>(wParam));
        return 0;
      case kQuitMessage:
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int Win32UiLoop::runOnce(std::chrono::milliseconds maxWait) {
  int dispatched = 0;
  MSG msg;
  auto drain = [&] {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        std::lock_guard lock(mutex_);
        quit_ = true;
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      ++dispatched;
    }
  };
  drain();
  if (dispatched > 0) return dispatched;
  const DWORD wait = static_cast<DWORD>(maxWait.count() > 0 ? maxWait.count() : 0);
  MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  drain();
  return dispatched;
}

void Win32UiLoop::runFor(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    runOnce(left);
  }
}

bool Win32UiLoop::runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return pred();
    runOnce(std::min(left, std::chrono::milliseconds(20)));
  }
  return true;
}

int Win32UiLoop::run() {
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return -1;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32UiLoop::quit() {
  std::lock_guard lock(mutex_);
  if (!closed_) PostMessageW(window_, kQuitMessage, 0, 0);
}

void Win32UiLoop::shutdown() {
  std::deque<std::unique_ptr<HandOver>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  dropped.clear();  // releases every worker still waiting in invokeAndWait
}

std::size_t Win32UiLoop::pendingTasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace velmora
