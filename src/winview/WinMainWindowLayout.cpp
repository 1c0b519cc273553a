// The main window's layout: the 96-dpi design scaled to the window's DPI, the fonts for it, the
// window's size and place, and the scrolling of the content inside the client area.

#include <algorithm>
#include <cwchar>
#include <initializer_list>

#include "winview/Dpi.h"
#include "winview/WinMainWindow.h"

namespace velmora {

namespace {


// Any family under the name sets the flag; returning 0 ends the enumeration at the first match.
int CALLBACK noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool fontInstalled(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  // lfFaceName was zeroed and at most LF_FACESIZE - 1 characters are copied, so the name stays
  // terminated.
  wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, &noteFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// The first face of the list that is installed: the layout is measured for Calibri, and
// Carlito has its metrics where Calibri is missing (Wine, systems without it).
const wchar_t* firstInstalled(std::initializer_list<const wchar_t*> faces) {
  for (const wchar_t* face : faces)
    if (fontInstalled(face)) return face;
  // With no face of the list installed, the first is requested anyway and GDI's font mapping
  // substitutes one.
  return *faces.begin();
}

HFONT makeFont(int pixels, int weight, const wchar_t* face) {
  // A negative height asks for a character height of that many pixels rather than a cell height.
  return CreateFontW(-pixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

}  // namespace

// MulDiv rounds: 13 design pixels give 20 at 144 dpi (19.5) and 16 at 120 dpi (16.25).
int WinMainWindow::scaled(int designPixels) const { return MulDiv(designPixels, static_cast<int>(dpi_), 96); }

RECT WinMainWindow::scaled(const RECT& design) const {
  return {scaled(design.left), scaled(design.top), scaled(design.right), scaled(design.bottom)};
}

void WinMainWindow::applyDpi(UINT dpi) {
  // A DPI of 0 falls back to 96, where scaled() changes nothing.
  dpi_ = dpi == 0 ? 96 : dpi;
  // Static: the installed faces are looked up once per process, at the first call.
  static const wchar_t* const face = firstInstalled({L"Calibri", L"Carlito", L"Segoe UI"});
  static const wchar_t* const mono = firstInstalled({L"Consolas", L"DejaVu Sans Mono", L"Courier New"});
  // The children keep the old font handles until layout() sends them the new ones.
  font_.reset(makeFont(scaled(13), FW_NORMAL, face));
  boldFont_.reset(makeFont(scaled(13), FW_BOLD, face));
  // The log is read as plain program output: a fixed-pitch face keeps its columns.
  monoFont_.reset(makeFont(scaled(11), FW_NORMAL, mono));
}

void WinMainWindow::layout() {
  for (const Child& child : children_) {
    RECT r = scaled(child.design);
    SetWindowPos(child.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The mono flag wins over bold.
    const HFONT font = (child.mono ? monoFont_ : child.bold ? boldFont_ : font_).get();
    SendMessageW(child.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (child.itemHeight > 0) {
      // Index -1 sets the closed field's height: 24 - 6 = 18 pixels at 96 dpi, 36 - 6 = 30 at 144.
      SendMessageW(child.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), scaled(child.itemHeight + 4) - 6);
      // Index 0 sets the height all items share in a fixed owner-drawn list: 20 at 96 dpi, 30 at
      // 144.
      SendMessageW(child.hwnd, CB_SETITEMHEIGHT, 0, scaled(child.itemHeight));
    }
  }
  // The content window takes the whole scaled extent, shifted by the scroll offset; the client
  // area shows part of it.
  SetWindowPos(content_, nullptr, -scroll_.x, -scroll_.y, scaled(extent_.cx), scaled(extent_.cy),
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(content_, nullptr, TRUE);
  updateScrollBars();
}

void WinMainWindow::show(int showCommand) {
  // The client area is 278 x 387 at 96 dpi; the scroll bars lie outside it.
  RECT r{0, 0, scaled(kClientWidth) + systemMetricForDpi(SM_CXVSCROLL, dpi_),
         scaled(kClientHeight) + systemMetricForDpi(SM_CYHSCROLL, dpi_)};
  // Adds caption and borders at the window's DPI, so the client area comes out at the scaled size.
  adjustWindowRectForDpi(r, kFrameStyle, kFrameExStyle, dpi_);
  const int width = r.right - r.left, height = r.bottom - r.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // Centred on the work area, which leaves out the taskbar, of the window's monitor or the primary
  // one.
  GetMonitorInfoW(MonitorFromWindow(frame_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  SetWindowPos(frame_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  // The scroll ranges depend on the client size just set.
  updateScrollBars();
  shownOnce_ = true;
  // When the form is not visible the window is placed but stays hidden.
  if (form_.Visible()) {
    ShowWindow(frame_, showCommand);
    UpdateWindow(frame_);
  }
}

void WinMainWindow::updateScrollBars() {
  RECT client{};
  GetClientRect(frame_, &client);
  const int bars[] = {SB_HORZ, SB_VERT};
  for (int bar : bars) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // SIF_DISABLENOSCROLL keeps a bar shown but disabled when everything fits.
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // The range is inclusive, hence the -1: content 500 pixels wide gives 0 to 499.
    info.nMax = scaled(bar == SB_HORZ ? extent_.cx : extent_.cy) - 1;
    info.nPage = static_cast<UINT>(bar == SB_HORZ ? client.right : client.bottom);
    SetScrollInfo(frame_, bar, &info, TRUE);
  }
  scrollTo(scroll_.x, scroll_.y);
}

void WinMainWindow::scrollTo(int x, int y) {
  RECT client{};
  GetClientRect(frame_, &client);
  // With 600-pixel content and a 387-pixel client, y is clamped to 0..213; content that fits
  // allows only 0.
  x = std::clamp(x, 0, std::max(0, scaled(extent_.cx) - static_cast<int>(client.right)));
  y = std::clamp(y, 0, std::max(0, scaled(extent_.cy) - static_cast<int>(client.bottom)));
  SetScrollPos(frame_, SB_HORZ, x, TRUE);
  SetScrollPos(frame_, SB_VERT, y, TRUE);
  // The bars are set even when nothing moved; only a real change moves the content window.
  if (x == scroll_.x && y == scroll_.y) return;
  scroll_ = {x, y};
  SetWindowPos(content_, nullptr, -x, -y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WinMainWindow::ensureVisible(HWND control) {
  if (control == nullptr || GetParent(control) != content_) return;
  RECT r{};
  GetWindowRect(control, &r);
  // Mapped into content coordinates, which compare directly with scroll_ because the content sits
  // at -scroll_.
  MapWindowPoints(nullptr, content_, reinterpret_cast<POINT*>(&r), 2);
  RECT client{};
  GetClientRect(frame_, &client);
  int x = scroll_.x, y = scroll_.y;
  // For a control larger than the client area, the right and bottom checks come last, so those
  // edges end up visible.
  if (r.left < x) x = r.left;
  if (r.right > x + client.right) x = r.right - client.right;
  if (r.top < y) y = r.top;
  if (r.bottom > y + client.bottom) y = r.bottom - client.bottom;
  scrollTo(x, y);
}

void WinMainWindow::onScroll(int bar, WORD request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(frame_, bar, &info);
  int pos = info.nPos;
  switch (request) {
    case SB_LINEUP: pos -= scaled(kLinePixels); break;
    case SB_LINEDOWN: pos += scaled(kLinePixels); break;
    case SB_PAGEUP: pos -= static_cast<int>(info.nPage); break;
    case SB_PAGEDOWN: pos += static_cast<int>(info.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = info.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    // nMax lies past the last reachable position; scrollTo clamps it to content minus client.
    case SB_BOTTOM: pos = info.nMax; break;
    default: return;
  }
  if (bar == SB_HORZ)
    scrollTo(pos, scroll_.y);
  else
    scrollTo(scroll_.x, pos);
}

}  // namespace velmora
