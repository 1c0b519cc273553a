#include "gui/QtUiLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <thread>

#include "platform/HandOver.h"

namespace velmora {

namespace {

const QEvent::Type kTaskEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// A queued hand-over. Qt deletes a posted event that is never delivered (its receiver is gone
// or the queue is purged), and deleting it unrun still releases the waiting worker.
class QtUiLoop::TaskEvent final : public QEvent {
 public:
  explicit TaskEvent(std::unique_ptr<HandOver> handOver) : QEvent(kTaskEventType), handOver_(std::move(handOver)) {}
  void run() { handOver_->run(); }

 private:
  std::unique_ptr<HandOver> handOver_;
};

class QtUiLoop::Receiver final : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kTaskEventType) return QObject::event(e);
    static_cast<TaskEvent*>(e)->run();
    return true;
  }
};

class QtUiLoop::Timer final : public LoopTimer {
 public:
  explicit Timer(std::function<void()> onTick) : onTick_(std::move(onTick)) {
    for (QTimer& timer : pair_) QObject::connect(&timer, &QTimer::timeout, &timer, [this, &timer] { tick(timer); });
  }
  void start(int intervalMs) override {
    stop();
    pair_[0].start(intervalMs > 0 ? intervalMs : 1);
  }
  void stop() override {
    for (QTimer& timer : pair_) timer.stop();
  }
  bool active() const override { return pair_[0].isActive() || pair_[1].isActive(); }

 private:
  // Qt fires no timer again while its own timeout runs, yet a tick may open a modal box inside
  // which the next ticks must still come. Each tick therefore hands the schedule to the other
  // timer of the pair before it runs, and runs at once: no trip through the event queue, which
  // would cost an idle client a second wake-up every tick.
  void tick(QTimer& fired) {
    QTimer& next = &fired == &pair_[0] ? pair_[1] : pair_[0];
    next.start(fired.interval());
    fired.stop();
    runGuarded(onTick_, "timer tick");  // last: the tick may destroy this timer
  }

  std::function<void()> onTick_;
  std::array<QTimer, 2> pair_;
};

class QtUiLoop::Watch final : public LoopWatch {
 public:
  Watch(int descriptor, std::function<void()> onInput)
      : onInput_(std::move(onInput)), notifier_(static_cast<qintptr>(descriptor), QSocketNotifier::Read) {
    notifier_.setEnabled(false);
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] {
      notifier_.setEnabled(false);  // once per arm: the handler decides whether to watch again
      runGuarded(onInput_, "input watch");
    });
  }
  void arm() override { notifier_.setEnabled(true); }
  void disarm() override { notifier_.setEnabled(false); }

 private:
  std::function<void()> onInput_;
  QSocketNotifier notifier_;
};

std::unique_ptr<LoopWatch> QtUiLoop::watchInput(int descriptor, std::function<void()> onInput) {
  return std::make_unique<Watch>(descriptor, std::move(onInput));
}

QtUiLoop::QtUiLoop() : uiThread_(QThread::currentThread()), receiver_(std::make_unique<Receiver>()) {
  if (auto* app = QCoreApplication::instance())
    quitConnection_ = QObject::connect(app, &QCoreApplication::aboutToQuit, receiver_.get(), [this] { shutdown(); });
}

QtUiLoop::~QtUiLoop() {
  QObject::disconnect(quitConnection_);
  shutdown();
}

bool QtUiLoop::isUiThread() const { return QThread::currentThread() == uiThread_; }

bool QtUiLoop::enqueue(std::unique_ptr<HandOver> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;  // the task is destroyed here, releasing its waiter
  QCoreApplication::postEvent(receiver_.get(), new TaskEvent(std::move(task)));
  return true;
}

std::unique_ptr<LoopTimer> QtUiLoop::createTimer(std::function<void()> onTick) {
  return std::make_unique<Timer>(std::move(onTick));
}

void QtUiLoop::pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void QtUiLoop::shutdown() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // No new event can arrive now; deleting the waiting ones releases their workers.
  QCoreApplication::removePostedEvents(receiver_.get(), kTaskEventType);
}

}  // namespace velmora
