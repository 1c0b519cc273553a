// Program entry of velmora.exe: the single-instance guard, then the window and the message loop.
//
// Environment hooks for scripts and tests:
//   VELMORA_SHOWN_STAMP=1      write "SHOWN <unix time in ns>" to stderr once the window is shown
//   VELMORA_AUTOCLOSE_BOXES=1  boxes are logged, not shown (see platform/win32/Win32Dialogs.h)

#include <windows.h>

#include <memory>
#include <optional>

#include "app/FormCreate.h"
#include "app/Startup.h"
#include "app/TForm1.h"
#include "platform/WindowList.h"
#include "platform/win32/Win32Dialogs.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32TrayFacility.h"
#include "platform/win32/Win32UiLoop.h"
#include "supervision/FormEvents.h"
#include "winview/GdiOwner.h"
#include "winview/WinMainWindow.h"
#include "winview/resource.h"

namespace {

int runClient(HINSTANCE instance, int showCommand) {
  using namespace velmora;
  const InstanceLock guard = acquireSingleInstance(kMutexName);

  Win32Dialogs dialogs;
  if (const std::optional<int> refused = refuseToStart(guard, dialogs)) return *refused;

  Win32UiLoop ui;
  Win32Shell shell;
  std::unique_ptr<WindowEnumerator> windows = makePlatformWindowEnumerator();
  // Destroyed last, after the tray facility that shows it.
  const IconOwner trayIcon(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_VELMORA), IMAGE_ICON,
                                                         GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
  int exitCode = 0;
  {
    Win32TrayFacility tray(trayIcon.get());
    TForm1 form(FormServices{ui, dialogs, shell, *windows, tray});
    wireFormEvents(form);
    WinMainWindow view(form, instance);
    dialogs.setOwner(view.hwnd());
    shell.setOwner(view.hwnd());
    // Its error box comes before the window.
    form.runHandler([&form] { FormCreate(form); });
    view.refreshNow();
    if (!form.closed()) {
      view.show(showCommand);
      stampShown();
      MSG msg;
      BOOL got;
      while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        if (view.translateDialogMessage(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      exitCode = got == 0 ? static_cast<int>(msg.wParam) : 1;
    }
    // Workers still handing over lines are released before the form goes.
    ui.shutdown();
  }
  waitForRunners();
  return exitCode;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) { return runClient(instance, showCommand); }
