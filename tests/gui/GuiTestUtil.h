#pragma once
// Small helpers for the GUI tests: run Qt's loop until a condition holds, act on the next box.

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <functional>

namespace velmora::test {

inline bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > timeout.count()) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

inline void pumpFor(std::chrono::milliseconds duration) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < duration.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Polls (from Qt's loop, so also inside a modal box) until a message box is open and ready(box)
// holds; then hands it to act(). Gives up after the time-out.
inline void whenBoxOpen(std::function<bool(QMessageBox&)> ready, std::function<void(QMessageBox&)> act,
                        int timeoutMs = 5000) {
  auto* poll = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(poll, &QTimer::timeout, [poll, clock, ready, act, timeoutMs] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    const bool timedOut = clock->elapsed() > timeoutMs;
    if (!timedOut && (box == nullptr || !ready(*box))) return;
    poll->stop();
    poll->deleteLater();
    delete clock;
    if (box != nullptr) act(*box);
  });
  poll->start(5);
}

}  // namespace velmora::test
