/*
 * Runs a shell verb on a file through ShellExecuteW, turning each text field into wide text and
 * passing empty ones as null so the shell uses its defaults.
 */
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/win32/Win32Shell.h"
#include "platform/win32/WideText.h"

namespace velmora {

namespace {

const wchar_t* orNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

INT_PTR executeShellRequest(const ShellRequest& request, HWND owner) {
  // The shell may hand the request to COM components; it asks for an apartment on the thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring verb = widen(request.verb);
  const std::wstring file = widen(request.file);
  const std::wstring parameters = widen(request.parameters);
  const std::wstring directory = widen(request.directory);
  // An owner window is passed only when the request is owned by the application; otherwise the
  // shell gets none.
  HINSTANCE result = ShellExecuteW(request.ownedByApplication ? owner : nullptr, orNull(verb), file.c_str(),
                                   orNull(parameters), orNull(directory), request.showCmd);
  // Any successful initialization, including one that found COM already set up on the thread, must
  // be balanced by an uninitialize.
  if (SUCCEEDED(com)) CoUninitialize();
  return reinterpret_cast<INT_PTR>(result);
}

void Win32Shell::execute(const ShellRequest& request) { executeShellRequest(request, owner_); }

std::unique_ptr<Shell> makePlatformShell() { return std::make_unique<Win32Shell>(); }

}  // namespace velmora
