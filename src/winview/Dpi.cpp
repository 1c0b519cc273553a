/*
 * Looks up the per-monitor DPI functions of user32 by name, each once into a function-local
 * static, and falls back to the system-wide calls when a lookup finds nothing, so callers need no
 * version checks.
 */
#include "winview/Dpi.h"

namespace velmora {

namespace {

template <typename Function>
Function user32(const char* name) {
  // GetModuleHandleW takes no reference, so nothing has to be freed later.
  static HMODULE module = GetModuleHandleW(L"user32.dll");
  return module != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

}  // namespace

UINT dpiForWindow(HWND hwnd) {
  static const auto fn = user32<GetDpiForWindowFn>("GetDpiForWindow");
  if (fn != nullptr) {
    const UINT dpi = fn(hwnd);
    // Zero means the call could not tell; the screen's LOGPIXELSY is used instead.
    if (dpi != 0) return dpi;
  }
  HDC dc = GetDC(nullptr);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc != nullptr) ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int systemMetricForDpi(int index, UINT dpi) {
  static const auto fn = user32<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  return fn != nullptr ? fn(index, dpi) : GetSystemMetrics(index);
}

void adjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  static const auto fn = user32<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
  // The older call ignores dpi.
  if (fn == nullptr || fn(&rect, style, FALSE, exStyle, dpi) == FALSE) AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

}  // namespace velmora
