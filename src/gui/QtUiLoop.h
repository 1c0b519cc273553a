#pragma once
// The UI loop service on Qt's event loop: hand-overs are posted events, timers are QTimers.
// Construct on the UI thread once the QApplication exists; it belongs to that thread.
//
// Besides the UiLoop contract:
// - A modal box opened by a tick lets the same timer tick again inside the box (Qt itself never
//   re-enters one timer's timeout, so each timer is a pair of QTimers taking turns).
// - A descriptor is watched with a QSocketNotifier: the loop's own wait takes it in, no thread.
// - shutdown() (also run when the application is about to quit, and by the destructor) destroys
//   every pending hand-over unrun, so that each waiting worker returns false, and makes every
//   later invokeAndWait return false at once.

#include <QObject>
#include <QThread>
#include <memory>
#include <mutex>

#include "base/Uncopyable.h"
#include "platform/HandOverLoop.h"

namespace velmora {

class QtUiLoop final : public HandOverLoop, private Uncopyable {
 public:
  QtUiLoop();
  ~QtUiLoop() override;

  // UI thread only.
  void shutdown();

  bool isUiThread() const override;
  std::unique_ptr<LoopTimer> createTimer(std::function<void()> onTick) override;
  void pause(std::chrono::milliseconds duration) override;
  std::unique_ptr<LoopWatch> watchInput(int descriptor, std::function<void()> onInput) override;

 private:
  class Receiver;
  class Timer;
  class Watch;
  class TaskEvent;

  bool enqueue(std::unique_ptr<HandOver> task) override;

  QThread* uiThread_;
  std::unique_ptr<Receiver> receiver_;
  QMetaObject::Connection quitConnection_;
  std::mutex mutex_;
  bool closed_ = false;
};

}  // namespace velmora
