#pragma once
// The main window on plain Win32: every control of the window model at its place, on a content
// window that scrolls inside the 278 x 387 client area. The view only mirrors TForm1 (refreshed,
// coalesced, after each change of the model) and raises the OnClick of the control the user
// touched (TForm1::click). Per-monitor DPI aware: the layout is in 96-dpi pixels and is scaled,
// and redone when the window moves to a monitor of another DPI.
// UI thread only. The form must outlive the view.

#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/MemoMirror.h"
#include "app/TForm1.h"
#include "winview/GdiOwner.h"

namespace velmora {

inline constexpr int kClientWidth = 278;
inline constexpr int kClientHeight = 387;
inline constexpr const wchar_t* kFrameClassName = L"TForm1";

class WinMainWindow {
 public:
  // quitApplication ends the message loop once the window has closed; empty: PostQuitMessage(0).
  WinMainWindow(TForm1& form, HINSTANCE instance, std::function<void()> quitApplication = nullptr);
  ~WinMainWindow();
  WinMainWindow(const WinMainWindow&) = delete;
  WinMainWindow& operator=(const WinMainWindow&) = delete;

  HWND hwnd() const { return frame_; }
  // Brings every control in line with the model at once (normally posted after a change).
  void refreshNow();
  // Shows the window for the first time, centred on the desktop.
  void show(int showCommand);
  // For the message loop: keyboard navigation between the controls.
  bool translateDialogMessage(MSG& msg);

 private:
  // A fixed border, the system menu and the minimise box only; scroll bars are added at creation.
  static constexpr DWORD kFrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  static constexpr DWORD kFrameExStyle = WS_EX_CONTROLPARENT;
  static constexpr int kLinePixels = 20;  // one step of the scroll bars' arrows

  // One child control: its 96-dpi rectangle on the content window, what it mirrors, what a
  // command from it does, and how it is painted when it is owner-drawn.
  struct Child {
    HWND hwnd = nullptr;
    RECT design{};
    bool bold = false;
    bool mono = false;
    bool field = false;  // an edit: drawn light on dark grey
    int itemHeight = 0;  // a drop-down list: its items' fixed height
    std::function<void()> sync;
    std::function<void(WORD code)> command;
    std::function<void(const DRAWITEMSTRUCT&)> draw;
    std::function<COLORREF()> textColor;
  };
  // What is painted straight onto the content window: group frames, the banner and the lamp.
  struct Painted {
    RECT design{};
    std::function<void(HDC, const RECT&)> paint;
  };

  static LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK contentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onFrameMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onContentMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // Building (WinMainWindowControls.cpp).
  void buildInitialView();
  void buildServerFields();
  Child& addChild(const wchar_t* windowClass, DWORD style, const RECT& design, const std::wstring& text = {});
  void addGroup(TLabel& model, const RECT& design);
  void addCaption(const std::wstring& text, const RECT& design);
  void addLabel(TLabel& model, const RECT& design, bool bold = false);
  void addEdit(TEdit& model, const RECT& design, bool password = false);
  // A button-like control painted by the view; its window text and enabled state follow the model.
  void addOwnerDrawn(const TControl& model, const RECT& design, std::function<std::wstring()> text,
                     std::function<void(WORD code)> command, std::function<void(const DRAWITEMSTRUCT&)> draw);
  void addButton(TButton& model, const RECT& design);
  void addRadio(TRadioButton& model, const RECT& design);
  void addSlider(TSlider& model, const RECT& design);
  void addLocationList(const RECT& design);
  void addMemo(const RECT& design);
  void syncMemo();

  // Layout and scrolling (WinMainWindowLayout.cpp).
  int scaled(int designPixels) const;
  RECT scaled(const RECT& design) const;
  void applyDpi(UINT dpi);
  void layout();
  void updateScrollBars();
  void scrollTo(int x, int y);
  void ensureVisible(HWND control);
  void onScroll(int bar, WORD request);
  void scheduleRefresh();
  void syncVisibility();
  Child* childByIdFor(HWND hwnd);

  TForm1& form_;
  HINSTANCE instance_;
  std::function<void()> quitApplication_;
  HWND frame_ = nullptr;
  HWND content_ = nullptr;
  UINT dpi_ = 96;
  GdiObject<HFONT> font_, boldFont_, monoFont_;
  GdiObject<HBRUSH> windowBrush_, editBrush_;
  GdiObject<HBITMAP> banner_, banner2x_;
  IconOwner iconBig_, iconSmall_;
  std::deque<Child> children_;  // a deque: the build keeps references to its elements
  std::vector<Painted> painted_;
  SIZE extent_{};  // the content's size in 96-dpi pixels
  POINT scroll_{};  // device pixels
  RECT lampDesign_{};
  bool refreshQueued_ = false;
  bool syncing_ = false;
  bool shownOnce_ = false;
  bool closing_ = false;
  HWND memo_ = nullptr;
  MemoMirror memoMirror_;
  std::string paintedState_;
};

}  // namespace velmora
