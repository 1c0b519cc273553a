#include "gui/PendingParts.h"

#include <QDesktopServices>
#include <QUrl>
#include <cstdio>

#include "app/TForm1.h"

namespace velmora {

namespace {

// Opens web addresses in the default browser; anything else is only logged, so that no command
// meant for another platform runs here.
class BrowserOnlyShell final : public Shell {
 public:
  void execute(const ShellRequest& request) override {
    const QUrl url(QString::fromStdString(request.file));
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
      QDesktopServices::openUrl(url);
      return;
    }
    std::fprintf(stderr, "velmora: not started: %s %s\n", request.file.c_str(), request.parameters.c_str());
  }
};

class NoWindows final : public WindowEnumerator {
 public:
  void enumerate(const std::function<bool(const TopLevelWindow&)>&) override {}
};

}  // namespace

void runFormCreate(TForm1& form) {
  // Until FormCreate lands: its first step, the lamp's start colour.
  form.shape1.setBrushColor(clBlue);
}

void runStartClick(TForm1&) {}

void runKillswitchClick(TForm1&) {}

std::unique_ptr<Shell> makeShell() { return std::make_unique<BrowserOnlyShell>(); }

std::unique_ptr<WindowEnumerator> makeWindowEnumerator() { return std::make_unique<NoWindows>(); }

}  // namespace velmora
