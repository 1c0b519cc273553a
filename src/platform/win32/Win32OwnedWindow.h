#pragma once
// A hidden window that belongs to one C++ object: its window procedure finds the object through
// the window's user data, set as the window is created. UI thread only.

#include <windows.h>

namespace velmora {

// Registers the class on first use and creates the window with `owner` as its object. Throws
// std::system_error (the failing call and GetLastError()) when either step fails.
HWND createOwnedWindow(const wchar_t* className, WNDPROC proc, DWORD exStyle, DWORD style, HWND parent, void* owner);
// Detaches the object, so that the messages of the window's last moments find none, and destroys it.
void destroyOwnedWindow(HWND window);
// For the window procedure: the object of the window, or null before it is known and after
// destroyOwnedWindow.
void* ownerOfWindow(HWND window, UINT msg, LPARAM lParam);

}  // namespace velmora
