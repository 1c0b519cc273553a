#pragma once
// The notification area on Shell_NotifyIconW, for one icon. The icon's messages go to a hidden
// window of the facility (a top-level one, so that it also hears "TaskbarCreated" and puts the
// icon back when Explorer restarts). Mouse actions are reported as the mouse message numbers the
// shell sends. The image is loaded from the data's icon file; a file that cannot be loaded leaves
// the fallback icon (or none). UI thread only.

#include <windows.h>

#include <functional>

#include "platform/TrayFacility.h"

namespace velmora {

class Win32TrayFacility final : public TrayFacility {
 public:
  // fallbackIcon: shown when the data's icon cannot be loaded; not owned (may be null).
  explicit Win32TrayFacility(HICON fallbackIcon = nullptr);
  ~Win32TrayFacility() override;
  Win32TrayFacility(const Win32TrayFacility&) = delete;
  Win32TrayFacility& operator=(const Win32TrayFacility&) = delete;

  void notifyIcon(TrayOp op, const TrayIconData& data) override;
  void setMouseHandler(std::function<void(unsigned mouseMessage)> handler) override;

  // What the notification area holds, as last requested, and whether the shell took it.
  bool iconAdded() const { return added_; }
  bool lastCallSucceeded() const { return lastResult_; }
  const TrayIconData& current() const { return data_; }
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool call(DWORD message);
  void loadImage();

  HWND window_ = nullptr;
  HICON fallbackIcon_;
  HICON loadedIcon_ = nullptr;  // owned
  TrayIconData data_;
  bool added_ = false;
  bool lastResult_ = false;
  UINT taskbarCreated_ = 0;
  std::function<void(unsigned)> handler_;
};

}  // namespace velmora
