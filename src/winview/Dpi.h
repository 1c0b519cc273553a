#pragma once
// The per-monitor DPI calls of Windows 10, looked up at run time: the program also starts on
// older systems, which scale it as one system-DPI window instead.

#include <windows.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace velmora {

// The window's DPI (96 when the system cannot tell).
UINT dpiForWindow(HWND hwnd);
int systemMetricForDpi(int index, UINT dpi);
// AdjustWindowRectEx at the given DPI.
void adjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace velmora
