/*
 * Keeps one notification-area icon for the application, with a never-shown window that receives
 * its messages. notifyIcon stores the latest data, reloads the icon file and sends add, modify or
 * delete to the shell through call. windowProc passes mouse messages to the handler and adds the
 * icon again when the taskbar is recreated. added_ gates both of these and the removal on
 * destruction.
 */
#include <windows.h>

#include <shellapi.h>

#include <cwchar>

#include "platform/Paths.h"
#include "platform/win32/Win32OwnedWindow.h"
#include "platform/win32/Win32TrayFacility.h"
#include "platform/win32/WideText.h"

namespace velmora {

namespace {

constexpr UINT kIconId = 1;

}  // namespace

Win32TrayFacility::Win32TrayFacility(HICON fallbackIcon) : fallbackIcon_(fallbackIcon) {
  // Never shown: it only receives the icon's messages.
  window_ = createOwnedWindow(L"VelmoraTrayFacility", &Win32TrayFacility::windowProc, WS_EX_TOOLWINDOW, WS_POPUP,
                              nullptr, this);
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
}

Win32TrayFacility::~Win32TrayFacility() {
  if (added_) call(NIM_DELETE);
  destroyOwnedWindow(window_);
  if (loadedIcon_) DestroyIcon(loadedIcon_);
}

void Win32TrayFacility::loadImage() {
  if (loadedIcon_) {
    DestroyIcon(loadedIcon_);
    loadedIcon_ = nullptr;
  }
  if (data_.iconPath.empty()) return;
  // A failed load leaves loadedIcon_ null, and call then falls back to the icon given at
  // construction.
  loadedIcon_ = static_cast<HICON>(LoadImageW(nullptr, widen(nativePath(data_.iconPath)).c_str(), IMAGE_ICON, 0, 0,
                                              LR_LOADFROMFILE | LR_DEFAULTSIZE));
}

bool Win32TrayFacility::call(DWORD message) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = window_;
  nid.uID = kIconId;
  nid.uFlags = NIF_MESSAGE | NIF_TIP | NIF_ICON;
  nid.uCallbackMessage = data_.callbackMessage;
  nid.hIcon = loadedIcon_ ? loadedIcon_ : fallbackIcon_;
  const std::wstring tip = widen(data_.tip);
  // One slot is kept for the terminator, which the zero-initialized struct already holds; a longer
  // tip is cut to fit.
  const std::size_t room = sizeof nid.szTip / sizeof nid.szTip[0] - 1;
  std::wmemcpy(nid.szTip, tip.c_str(), tip.size() < room ? tip.size() : room);
  lastResult_ = Shell_NotifyIconW(message, &nid) != FALSE;
  return lastResult_;
}

void Win32TrayFacility::notifyIcon(TrayOp op, const TrayIconData& data) {
  switch (op) {
    case TrayOp::Add:
      data_ = data;
      loadImage();
      call(NIM_ADD);
      added_ = true;
      break;
    case TrayOp::Modify:
      data_ = data;
      loadImage();
      call(NIM_MODIFY);
      break;
    case TrayOp::Delete:
      call(NIM_DELETE);
      added_ = false;
      break;
  }
}

void Win32TrayFacility::setMouseHandler(std::function<void(unsigned mouseMessage)> handler) {
  handler_ = std::move(handler);
}

LRESULT CALLBACK Win32TrayFacility::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<Win32TrayFacility*>(ownerOfWindow(hwnd, msg, lParam));
  // Messages that arrive before the owner is known, and WM_NCCREATE itself, go to the default
  // handler.
  if (self != nullptr && msg != WM_NCCREATE) {
    if (msg == self->data_.callbackMessage && self->added_) {
      // The shell reports the mouse message in the low word of lParam.
      if (self->handler_) self->handler_(static_cast<unsigned>(LOWORD(lParam)));
      return 0;
    }
    // The shell sends this registered message when the taskbar is recreated, which drops its
    // icons, so an icon that was showing is added again.
    if (self->taskbarCreated_ != 0 && msg == self->taskbarCreated_ && self->added_) {
      self->call(NIM_ADD);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace velmora
