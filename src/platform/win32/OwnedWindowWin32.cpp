/*
 * Creates windows whose procedure can find the object that owns them: the owner pointer given to
 * createOwnedWindow travels as the creation parameter, ownerOfWindow stores it in GWLP_USERDATA on
 * WM_NCCREATE and reads it back on later messages, and destroyOwnedWindow clears it first so
 * messages during destruction see null.
 */
#include <system_error>

#include "platform/win32/Win32OwnedWindow.h"

namespace velmora {

namespace {

[[noreturn]] void throwLastError(const char* call) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), call);
}

}  // namespace

HWND createOwnedWindow(const wchar_t* className, WNDPROC proc, DWORD exStyle, DWORD style, HWND parent, void* owner) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  // Every object of a kind shares the class, which the first of them registered.
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) throwLastError("RegisterClassExW");
  HWND window = CreateWindowExW(exStyle, className, L"", style, 0, 0, 0, 0, parent, nullptr, wc.hInstance, owner);
  if (window == nullptr) throwLastError("CreateWindowExW");
  return window;
}

void destroyOwnedWindow(HWND window) {
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

void* ownerOfWindow(HWND window, UINT msg, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Messages that come before WM_NCCREATE or after destroyOwnedWindow yield null.
  return reinterpret_cast<void*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace velmora
