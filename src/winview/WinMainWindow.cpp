/*
 * Builds and runs the Win32 main window over a TForm1 model. The constructor loads icons and
 * banners, registers a frame class and a content class, creates the frame and then the scrolling
 * content child at the frame's DPI, builds the controls and hooks the model's callbacks. Model
 * changes only post kRefreshMessage, coalesced by refreshQueued_. refreshNow then runs each
 * child's sync, repaints when the lamp colour or a group caption changes, and matches the frame's
 * visibility to the model. Both window procedures route to member handlers.
 */
#include "winview/WinMainWindow.h"

#include <windowsx.h>

#include <cstdint>
#include <stdexcept>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32OwnedWindow.h"
#include "winview/Dpi.h"
#include "winview/OwnerDraw.h"
#include "winview/Palette.h"
#include "winview/resource.h"

namespace velmora {

namespace {

constexpr wchar_t kContentClassName[] = L"VelmoraContent";
// Posted to the frame so refreshNow runs later, once for any number of model changes.
constexpr UINT kRefreshMessage = WM_APP + 20;

void registerClass(const wchar_t* name, WNDPROC proc, HINSTANCE instance, HICON icon, HICON smallIcon) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = smallIcon;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = name;
  // A second window of the program finds the class already there; anything else is a failure.
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("RegisterClassExW failed");
}

}  // namespace

WinMainWindow::WinMainWindow(TForm1& form, HINSTANCE instance, std::function<void()> quitApplication)
    : form_(form), instance_(instance), quitApplication_(std::move(quitApplication)) {
  const auto load = [instance](int id, UINT type, int width, int height, UINT flags) {
    return LoadImageW(instance, MAKEINTRESOURCEW(id), type, width, height, flags);
  };
  // The large icon loads at the default icon size and the small one at the system's small-icon
  // metrics.
  iconBig_.reset(static_cast<HICON>(load(IDI_VELMORA, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
  iconSmall_.reset(static_cast<HICON>(
      load(IDI_VELMORA, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
  banner_.reset(static_cast<HBITMAP>(load(IDB_BANNER, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  banner2x_.reset(static_cast<HBITMAP>(load(IDB_BANNER2X, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  windowBrush_.reset(CreateSolidBrush(palette::kWindow));
  editBrush_.reset(CreateSolidBrush(palette::kEditBack));
  registerClass(kFrameClassName, &WinMainWindow::frameProc, instance, iconBig_.get(), iconSmall_.get());
  registerClass(kContentClassName, &WinMainWindow::contentProc, instance, nullptr, nullptr);

  // Created hidden on the primary monitor, then sized and centred at that monitor's DPI.
  frame_ = CreateWindowExW(kFrameExStyle, kFrameClassName, L"", kFrameStyle | WS_VSCROLL | WS_HSCROLL, 0, 0,
                           kClientWidth, kClientHeight, nullptr, nullptr, instance, this);
  if (frame_ == nullptr) throw std::runtime_error("CreateWindowExW failed for the main window");
  SetWindowTextW(frame_, widen(kWindowCaption).c_str());
  // The DPI is applied before the content window is made, so scaled() already gives its size at
  // this monitor's scale.
  applyDpi(dpiForWindow(frame_));
  content_ = CreateWindowExW(WS_EX_CONTROLPARENT, kContentClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                             0, scaled(kClientWidth), scaled(kClientHeight), frame_, nullptr, instance, this);
  if (content_ == nullptr) throw std::runtime_error("CreateWindowExW failed for the window's content");

  buildInitialView();
  buildServerFields();
  // The scroll extent covers every control, with a small margin past the farthest one.
  RECT extent{};
  // Design rectangles are unscaled, so the extent is too: starting from an empty rectangle, a
  // farthest control reaching 400, 300 gives an extent of 409, 309.
  for (const Child& child : children_) UnionRect(&extent, &extent, &child.design);
  for (const Painted& painted : painted_) UnionRect(&extent, &extent, &painted.design);
  extent_ = {extent.right + 9, extent.bottom + 9};
  layout();

  // The model's callbacks only queue work; a log change also marks the memo mirror changed before
  // queuing.
  form_.onChanged = [this] { scheduleRefresh(); };
  form_.log.Lines().setOnChange([this] {
    memoMirror_.markChanged();
    scheduleRefresh();
  });
  form_.onClosed = [this] {
    // Set before DestroyWindow, so the WM_CLOSE and WM_ENDSESSION handlers no longer call Close
    // and syncVisibility does nothing.
    closing_ = true;
    if (frame_ != nullptr) DestroyWindow(frame_);
    if (quitApplication_)
      quitApplication_();
    else
      PostQuitMessage(0);
  };
  refreshNow();
}

WinMainWindow::~WinMainWindow() {
  // The callbacks are cleared first so the model cannot call into this object while or after it
  // goes away.
  form_.onChanged = nullptr;
  form_.onClosed = nullptr;
  form_.log.Lines().setOnChange(nullptr);
  if (frame_ != nullptr) {
    closing_ = true;
    DestroyWindow(frame_);
  }
}

bool WinMainWindow::translateDialogMessage(MSG& msg) {
  // Only messages for the frame or a window inside it get dialog handling such as Tab; when one is
  // handled, the control with focus is scrolled into view.
  if (frame_ == nullptr || !IsWindow(frame_)) return false;
  if (msg.hwnd != frame_ && !IsChild(frame_, msg.hwnd)) return false;
  if (IsDialogMessageW(frame_, &msg) == FALSE) return false;
  ensureVisible(GetFocus());
  return true;
}

void WinMainWindow::scheduleRefresh() {
  if (refreshQueued_ || frame_ == nullptr) return;
  refreshQueued_ = true;
  PostMessageW(frame_, kRefreshMessage, 0, 0);
}

void WinMainWindow::refreshNow() {
  // Cleared first, so a change made during the sync posts a new refresh.
  refreshQueued_ = false;
  if (frame_ == nullptr) return;
  syncing_ = true;
  for (const Child& child : children_)
    if (child.sync) child.sync();
  syncing_ = false;
  // The lamp and the group captions are painted on the content window: repainted when they change.
  std::string state = std::to_string(form_.shape1.BrushColor());
  for (const TLabel* group : {&form_.sGroupBox3, &form_.sGroupBox2, &form_.sGroupBox1})
    state += '|' + group->Caption() + (group->Enabled() ? "1" : "0");
  if (state != paintedState_) {
    paintedState_ = state;
    for (std::size_t i = 1; i < painted_.size(); ++i) {
      RECT r = scaled(painted_[i].design);
      InvalidateRect(content_, &r, TRUE);
    }
  }
  syncVisibility();
}

void WinMainWindow::syncVisibility() {
  // Nothing is shown before shownOnce_ is set or while the model or the window is closing; a
  // minimised frame is restored rather than just shown.
  if (!shownOnce_ || form_.closed() || closing_) return;
  const bool visible = IsWindowVisible(frame_) != FALSE;
  if (visible == form_.Visible()) return;
  if (form_.Visible()) {
    ShowWindow(frame_, IsIconic(frame_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(frame_);
  } else {
    ShowWindow(frame_, SW_HIDE);
  }
}

LRESULT CALLBACK WinMainWindow::frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<WinMainWindow*>(ownerOfWindow(hwnd, message, lParam));
  // After WM_DESTROY frame_ is null, so later messages go straight to the default procedure.
  if (self == nullptr || self->frame_ == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->onFrameMessage(message, wParam, lParam);
}

LRESULT CALLBACK WinMainWindow::contentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<WinMainWindow*>(ownerOfWindow(hwnd, message, lParam));
  // content_ is null until CreateWindowExW returns, so messages sent during creation go to the
  // default procedure.
  if (self == nullptr || self->content_ == nullptr) {
    // Owner-drawn lists ask for their item height while they are being created.
    if (self != nullptr && message == WM_MEASUREITEM) return self->onContentMessage(message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->onContentMessage(message, wParam, lParam);
}

LRESULT WinMainWindow::onFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Returning 0 keeps DefWindowProcW from destroying the window here; the onClosed callback set
    // in the constructor destroys it.
    case WM_CLOSE:
      // The window model closes (FormClose runs once) and then ends the application.
      if (!closing_) form_.Close();
      return 0;
    case WM_QUERYENDSESSION:
      // Never blocks the session from ending.
      return TRUE;
    case WM_ENDSESSION:
      // Logging off ends the client the way its close button does: nothing is left running.
      if (wParam != FALSE && !closing_) form_.Close();
      return 0;
    case WM_DESTROY:
      frame_ = nullptr;
      return 0;
    case kRefreshMessage:
      refreshNow();
      return 0;
    case WM_DPICHANGED: {
      // HIWORD is the new vertical DPI. The scroll position is reset because offsets at the old
      // scale no longer match, and the suggested rectangle from the system is then taken as it is.
      applyDpi(HIWORD(wParam));
      scroll_ = {};
      layout();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(frame_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // Breaks to DefWindowProcW so the default handling still runs; the scroll bars are not
      // updated while the frame is minimised or before the content exists.
      if (wParam != SIZE_MINIMIZED && content_ != nullptr) updateScrollBars();
      break;
    case WM_HSCROLL:
      onScroll(SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_VSCROLL:
      onScroll(SB_VERT, LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL: {
      // One notch is 120, so MulDiv(120, 3 * line, 120) moves three lines; a positive delta, from
      // turning the wheel away from the user, scrolls up.
      const int notches = GET_WHEEL_DELTA_WPARAM(wParam);
      scrollTo(scroll_.x, scroll_.y - MulDiv(notches, 3 * scaled(kLinePixels), WHEEL_DELTA));
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(frame_, message, wParam, lParam);
}

LRESULT WinMainWindow::onContentMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto childById = [this](UINT_PTR id) -> Child* {
    // Child ids start at 1000 and map to indices in children_, so id 1003 is children_[3]; below
    // 1000 the unsigned index wraps, and the id test rejects it.
    const std::size_t index = id - 1000;
    return id >= 1000 && index < children_.size() ? &children_[index] : nullptr;
  };
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(content_, &ps);
      // Only the painted items that meet the update region are drawn, at their scaled rectangles.
      for (const Painted& painted : painted_) {
        const RECT r = scaled(painted.design);
        RECT overlap{};
        if (IntersectRect(&overlap, &r, &ps.rcPaint) != FALSE) painted.paint(dc, r);
      }
      EndPaint(content_, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r{};
      GetClientRect(content_, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, windowBrush_.get());
      return 1;
    }
    case WM_COMMAND:
      if (Child* child = childById(LOWORD(wParam)); child != nullptr && child->command) child->command(HIWORD(wParam));
      return 0;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (Child* child = childById(item.CtlID); child != nullptr && child->draw) child->draw(item);
      return TRUE;
    }
    case WM_MEASUREITEM: {
      auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // An itemID of -1 asks for the height of the selection field, scaled(24) - 6; list items get
      // scaled(20).
      if (item.CtlType == ODT_COMBOBOX)
        item.itemHeight = static_cast<UINT>(item.itemID == static_cast<UINT>(-1) ? scaled(24) - 6 : scaled(20));
      return TRUE;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      const Child* child = childByIdFor(reinterpret_cast<HWND>(lParam));
      // Edits and list boxes always get field colours; children that send the static message,
      // read-only and disabled edits among them, get them only when marked field. A child's own
      // textColor takes precedence over both.
      const bool field = message != WM_CTLCOLORSTATIC || (child != nullptr && child->field);
      SetBkColor(dc, field ? palette::kEditBack : palette::kWindow);
      SetTextColor(dc, child != nullptr && child->textColor ? child->textColor()
                       : field                               ? palette::kEditText
                                                             : palette::kText);
      // The brushes are members, so they stay valid for as long as the controls use them.
      return reinterpret_cast<LRESULT>(field ? editBrush_.get() : windowBrush_.get());
    }
    default:
      break;
  }
  return DefWindowProcW(content_, message, wParam, lParam);
}

WinMainWindow::Child* WinMainWindow::childByIdFor(HWND hwnd) {
  if (hwnd == nullptr || GetParent(hwnd) != content_) return nullptr;
  const auto id = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
  const std::size_t index = id - 1000;
  return id >= 1000 && index < children_.size() ? &children_[index] : nullptr;
}

}  // namespace velmora
