// velmora-start.exe, the program the Start-menu shortcut runs. The client works from its own
// directory: it reads config.ini and hands OpenVPN AppProfile\... paths relative to its current
// directory, and reads the credentials from beside its executable. The installed copy under
// Program Files cannot be written by the user, so each user gets a working directory of their
// own, %LOCALAPPDATA%\Velmora, holding a copy of the installed programs (velmora.exe and the
// AppProfile programs) next to their own config.ini and AppProfile\account.dat. This launcher
// makes that directory on a user's first start, brings its program copies up to date with the
// installation on every start (an update reaches every user), and starts the client there.

#include <windows.h>

#include <string>

#include "winview/StartLayout.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::wstring error;
  const int code = velmora::startFromUserDirectory(&error);
  if (code != 0) MessageBoxW(nullptr, error.c_str(), L"Velmora", MB_ICONERROR | MB_OK);
  return code;
}
