// Program entry: the single-instance guard, then the window and Qt's message loop.
//
// Environment hooks for scripts and tests:
//   VELMORA_SCREENSHOT=path         save a grab of the window a moment after it is first shown
//   VELMORA_EXIT_AFTER_SCREENSHOT=1 then close the window the normal way
//   VELMORA_SHOWN_STAMP=1           write "SHOWN <unix time in ns>" to stderr when first shown
//   VELMORA_AUTOCLOSE_BOXES=1       boxes are logged, not shown (see QtDialogs.h)

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "app/FormCreate.h"
#include "base/Environment.h"
#include "app/Startup.h"
#include "app/TForm1.h"
#include "gui/Artwork.h"
#include "gui/Look.h"
#include "gui/MainWindowView.h"
#include "gui/QtActivationListener.h"
#include "gui/QtDialogs.h"
#include "gui/QtTrayFacility.h"
#include "gui/QtUiLoop.h"
#include "platform/InstanceActivation.h"
#include "platform/TerminationSignal.h"
#include "supervision/FormEvents.h"

namespace {

// Runs a callback once, when the window is first exposed on the screen.
class FirstExposure final : public QObject {
 public:
  FirstExposure(QWindow* window, std::function<void()> onShown) : onShown_(std::move(onShown)) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && onShown_ && static_cast<QWindow*>(watched)->isExposed()) {
      auto callback = std::move(onShown_);
      onShown_ = nullptr;
      callback();
    }
    return false;
  }

 private:
  std::function<void()> onShown_;
};

void onFirstShown(velmora::MainWindowView& view) {
  velmora::stampShown();
  const char* shotPath = std::getenv("VELMORA_SCREENSHOT");
  if (shotPath == nullptr || *shotPath == '\0') return;
  const QString path = QString::fromLocal8Bit(shotPath);
  // A moment for the window manager and the first paints to settle.
  QTimer::singleShot(400, &view, [&view, path] {
    const bool saved = view.grab().save(path, "PNG");
    std::fprintf(stderr, "SCREENSHOT %s %s\n", saved ? "saved" : "failed", path.toLocal8Bit().constData());
    std::fflush(stderr);
    if (velmora::environmentSwitchOn("VELMORA_EXIT_AFTER_SCREENSHOT")) view.close();
  });
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  const InstanceLock instance = acquireSingleInstance(kMutexName);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kAppTitle.data(), static_cast<int>(kAppTitle.size())));
  // The desktop file's name: window managers and docks match the window to its menu entry by it.
  QGuiApplication::setDesktopFileName(QStringLiteral("test.velmora.Velmora"));
  applyApplicationLook();
  QApplication::setWindowIcon(applicationIcon());
  // Hiding the window or closing a box must not end the client; only the window's close does.
  QApplication::setQuitOnLastWindowClosed(false);

  QtDialogs dialogs;
  const std::string activation = activationAddress(kMutexName);
  // The running instance comes to the front first, so the message stands above its window.
  const auto activateRunning = [&activation] { requestActivation(activation); };
  if (const std::optional<int> refused = refuseToStart(instance, dialogs, activateRunning)) return *refused;

  QtUiLoop ui;
  std::unique_ptr<Shell> shell = makePlatformShell();
  std::unique_ptr<WindowEnumerator> windows = makePlatformWindowEnumerator();
  QtTrayFacility tray(applicationIcon());
  int exitCode = 0;
  {
    TForm1 form(FormServices{ui, dialogs, *shell, *windows, tray});
    wireFormEvents(form);
    MainWindowView view(form);
    dialogs.setOwner(&view);
    view.setTrayShown([&tray] { return tray.shown(); });
    tray.setAvailabilityHandler([&view](bool) { view.refreshNow(); });
    QtActivationListener activationListener(activation, [&view] { view.bringToFront(); });
    // Its error box comes before the window.
    form.runHandler([&form] { FormCreate(form); });
    view.refreshNow();
    view.winId();
    FirstExposure exposure(view.windowHandle(), [&view] { onFirstShown(view); });
    // A request to end from outside closes the window like its close button does.
    std::unique_ptr<QSocketNotifier> termination;
    if (const int fd = terminationRequestFd(); fd >= 0) {
      termination = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      QObject::connect(termination.get(), &QSocketNotifier::activated, &view, [&form] {
        drainTerminationRequests();
        form.Close();
      });
    }
    view.show();
    exitCode = QApplication::exec();
    // Workers still handing over lines are released before the form goes.
    ui.shutdown();
  }
  waitForRunners();
  return exitCode;
}
