// The controls of the main window, at the places of the Qt view, and how each mirrors its model.

#include <windows.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "app/TForm1.h"
#include "winview/OwnerDraw.h"
#include "winview/Palette.h"
#include "winview/WinMainWindow.h"
#include "platform/win32/WideText.h"

namespace velmora {

namespace {

// Child IDs follow the order of children_: a child's ID minus 1000 is its index there.
constexpr int kFirstControlId = 1000;

// Turns left, top, width and height into a RECT of edges: box(19, 61, 242, 85) is {19, 61, 261,
// 146}.
RECT box(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }
// A rectangle given relative to a group's top-left corner.
RECT in(const RECT& group, int left, int top, int width, int height) {
  // For the login group at (19, 61), in(login, 9, 20, 108, 23) gives {28, 81, 136, 104}.
  return box(group.left + left, group.top + top, width, height);
}

std::wstring windowText(HWND hwnd) {
  // One extra character leaves room for the terminator GetWindowTextW writes; the string is then
  // cut to the count it returns.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

void setWindowTextIfChanged(HWND hwnd, const std::wstring& text) {
  // An unchanged text is not set again, so the control is not repainted and an edit does not
  // report a change through its command handler.
  if (windowText(hwnd) != text) SetWindowTextW(hwnd, text.c_str());
}

void enable(HWND hwnd, bool enabled) {
  // IsWindowEnabled returns a BOOL, hence the comparison with FALSE; the state is touched only
  // when it differs, and the repaint lets owner-drawn controls show it.
  if ((IsWindowEnabled(hwnd) != FALSE) != enabled) {
    EnableWindow(hwnd, enabled ? TRUE : FALSE);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

// Maps the owner-draw flags onto DrawState in the order enabled, pressed (ODS_SELECTED), focused.
DrawState stateOf(const DRAWITEMSTRUCT& item) {
  return {(item.itemState & ODS_DISABLED) == 0, (item.itemState & ODS_SELECTED) != 0,
          (item.itemState & ODS_FOCUS) != 0};
}

// A second quick click on an owner-drawn button arrives as BN_DOUBLECLICKED; counting it keeps
// fast repeated clicks from being lost.
bool isClick(WORD code) { return code == BN_CLICKED || code == BN_DOUBLECLICKED; }

}  // namespace

WinMainWindow::Child& WinMainWindow::addChild(const wchar_t* windowClass, DWORD style, const RECT& design,
                                              const std::wstring& text) {
  // Appending to a deque leaves earlier elements in place, so references handed out by earlier
  // calls stay valid.
  Child& child = children_.emplace_back();
  child.design = design;
  // The ID is the new element's index plus 1000: the first child gets 1000, the third 1002.
  const int id = kFirstControlId + static_cast<int>(children_.size()) - 1;
  const RECT r = scaled(design);
  // Created visible at its scaled place on the content window; no font is sent here, layout()
  // gives each child its font.
  child.hwnd = CreateWindowExW(0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, content_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  return child;
}

void WinMainWindow::buildInitialView() {
  // The banner is painted onto the content window rather than being a control, across the full
  // client width above the first group.
  painted_.push_back({box(0, 0, kClientWidth, 56),
                      [this](HDC dc, const RECT& r) { drawBanner(dc, r, banner_.get(), banner2x_.get()); }});

  // Group rectangles are in content coordinates; the controls inside them are placed with in(),
  // relative to the group's corner.
  const RECT login = box(19, 61, 242, 85);
  addGroup(form_.sGroupBox3, login);
  addEdit(form_.txt_user, in(login, 9, 20, 108, 23));
  addEdit(form_.txt_pass, in(login, 125, 20, 108, 23), true);
  addLocationList(in(login, 9, 52, 224, 24));

  // A radio button's left edge and width inside its group; the order is the tab order.
  struct RadioPlace {
    TRadioButton* radio;
    int left;
    int width;
  };
  const RECT protocol = box(19, 147, 242, 42);
  addGroup(form_.sGroupBox2, protocol);
  for (const RadioPlace& p : {RadioPlace{&form_.udp, 10, 50}, RadioPlace{&form_.tcp, 64, 48},
                              RadioPlace{&form_.htcp, 114, 64}, RadioPlace{&form_.stcp, 177, 62}})
    addRadio(*p.radio, in(protocol, p.left, 17, p.width, 20));

  const RECT settings = box(18, 190, 242, 108);
  addGroup(form_.sGroupBox1, settings);
  // Each row pairs a label with its slider, the slider one pixel lower than the label: rows at 18
  // and 47 below the group's top.
  for (const auto& [label, slider, top] : {std::tuple{&form_.sLabel11, &form_.sliderdns, 18},
                                           std::tuple{&form_.killswitchtxt, &form_.killswitch, 47}}) {
    addLabel(*label, in(settings, 10, top, 150, 22));
    addSlider(*slider, in(settings, 182, top + 1, 50, 20));
  }
  addLabel(form_.netflix_modes, in(settings, 10, 76, 140, 22));
  for (const RadioPlace& p : {RadioPlace{&form_.mode1, 148, 30}, RadioPlace{&form_.mode2, 178, 30},
                              RadioPlace{&form_.mode3, 208, 30}})
    addRadio(*p.radio, in(settings, p.left, 77, p.width, 20));

  addButton(form_.btn_start, box(94, 304, 85, 26));
  addLabel(form_.sLabel5, box(40, 332, 42, 19));
  lampDesign_ = box(84, 334, 15, 15);
  // The lamp's colour is read from shape1 at every paint; the DPI factor, 1.5 at 144 dpi, scales
  // its drawing.
  painted_.push_back({lampDesign_, [this](HDC dc, const RECT& r) { drawLamp(dc, r, form_.shape1.BrushColor(), dpi_ / 96.0); }});
  addLabel(form_.status, box(102, 332, 170, 19), true);
  addButton(form_.sButton2, box(78, 358, 117, 25));
  addButton(form_.sButton1, box(219, 358, 53, 25));
}

void WinMainWindow::buildServerFields() {
  // The memo starts at y 394, below the 387-pixel client height, so it is reached only by
  // scrolling.
  addMemo(box(11, 394, 255, 209));

  // The server fields stand at x 300, right of the 278-pixel client width; each slot takes a
  // 42-pixel row, captions at its top and edits 15 pixels lower.
  constexpr int kLeft = 300, kTop = 8, kRow = 42;
  for (int n = 1; n <= 9; ++n) {
    // Slot 1 starts at y 8, slot 9 at 8 + 8 × 42 = 344.
    const int y = kTop + (n - 1) * kRow;
    // Slot 8 stands without captions, and slot 9 repeats the captions of slot 3.
    if (n != 8) {
      const int shown = n == 9 ? 3 : n;
      // Slot 1's captions carry no number ("vpn ip", "udp vpn port"); slot 2 gives "vpn2 ip" and
      // "udp vpn port 2".
      const std::wstring suffix = shown == 1 ? L"" : L" " + std::to_wstring(shown);
      addCaption(shown == 1 ? L"vpn ip" : L"vpn" + std::to_wstring(shown) + L" ip", box(kLeft, y, 170, 14));
      addCaption(L"udp vpn port" + suffix, box(kLeft + 178, y, 84, 14));
      addCaption(L"tcp vpn port" + suffix, box(kLeft + 266, y, 84, 14));
    }
    const ServerSlot slot = form_.slot(n);
    addEdit(slot.host, box(kLeft, y + 15, 170, 22));
    addEdit(slot.udpPort, box(kLeft + 178, y + 15, 80, 22));
    addEdit(slot.tcpPort, box(kLeft + 266, y + 15, 80, 22));
  }

  // The proxy block follows the nine rows, at y 8 + 9 × 42 = 386.
  const int y = kTop + 9 * kRow;
  addCaption(L"SOCKS PROXY", box(kLeft, y, 170, 14));
  addCaption(L"SOCKS PR", box(kLeft, y + 19, 70, 18));
  addEdit(form_.sproxy, box(kLeft + 74, y + 17, 120, 22));
  addEdit(form_.sport, box(kLeft + 200, y + 17, 70, 22));
  addCaption(L"HTTP PR", box(kLeft, y + 47, 70, 18));
  addEdit(form_.http_proxy, box(kLeft + 74, y + 45, 120, 22));
  addEdit(form_.http_proxyport, box(kLeft + 200, y + 45, 70, 22));
}

void WinMainWindow::addGroup(TLabel& model, const RECT& design) {
  // The model is held by reference and its caption and enabled state are read at every paint, so
  // the frame follows the model whenever the content window is repainted.
  painted_.push_back({design, [this, &model](HDC dc, const RECT& r) {
                        drawGroupFrame(dc, r, widen(model.Caption()), font_.get(),
                                       model.Enabled() ? palette::kText : palette::kTextDisabled, dpi_ / 96.0);
                      }});
}

void WinMainWindow::addCaption(const std::wstring& text, const RECT& design) {
  Child& child = addChild(L"STATIC", SS_LEFT | SS_NOPREFIX, design, text);
  // A caption has no model, so it gets no sync and keeps its text.
  child.textColor = [] { return palette::kText; };
}

void WinMainWindow::addLabel(TLabel& model, const RECT& design, bool bold) {
  // SS_CENTERIMAGE centres the single line of text vertically in the label's rectangle.
  Child& child = addChild(L"STATIC", SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, design);
  child.bold = bold;
  const HWND hwnd = child.hwnd;
  // A label takes no input, so it stays enabled for Windows and only its colour follows the
  // model: disabled static text would be drawn embossed, unreadable on the dark background.
  child.textColor = [&model] { return model.Enabled() ? palette::kText : palette::kTextDisabled; };
  child.sync = [hwnd, &model] {
    const std::wstring text = widen(model.Caption());
    if (windowText(hwnd) != text) {
      SetWindowTextW(hwnd, text.c_str());
    }
    // The label is repainted on every sync even when its text stands, because its colour follows
    // model.Enabled(), which can change alone.
    InvalidateRect(hwnd, nullptr, TRUE);
  };
}

void WinMainWindow::addEdit(TEdit& model, const RECT& design, bool password) {
  Child& child = addChild(L"EDIT", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | (password ? ES_PASSWORD : 0), design);
  const HWND hwnd = child.hwnd;
  child.field = true;
  if (password) SendMessageW(hwnd, EM_SETPASSWORDCHAR, L'*', 0);
  // A disabled edit is made read-only rather than disabled: Windows would draw its text in the
  // system's grey, which cannot be read on the dark field.
  child.textColor = [&model] { return model.Enabled() ? palette::kEditText : palette::kEditTextReadOnly; };
  child.command = [this, hwnd, &model](WORD code) {
    // Only user edits reach the model: notifications while syncing_ is set, and any change while
    // the model is disabled, are dropped.
    if (code != EN_CHANGE || syncing_) return;
    if (model.Enabled()) model.setText(narrow(windowText(hwnd)));
  };
  child.sync = [hwnd, &model] {
    setWindowTextIfChanged(hwnd, widen(model.Text()));
    const bool readOnly = (GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY) != 0;
    // The read-only flag must be the opposite of model.Enabled(); when the two are equal they are
    // out of step and the flag is flipped.
    if (readOnly == model.Enabled()) {
      SendMessageW(hwnd, EM_SETREADONLY, model.Enabled() ? FALSE : TRUE, 0);
      InvalidateRect(hwnd, nullptr, TRUE);
    }
  };
}

void WinMainWindow::addOwnerDrawn(const TControl& model, const RECT& design, std::function<std::wstring()> text,
                                  std::function<void(WORD code)> command,
                                  std::function<void(const DRAWITEMSTRUCT&)> draw) {
  // BS_OWNERDRAW makes Windows send WM_DRAWITEM, so the button's look comes from child.draw alone.
  Child& child = addChild(L"BUTTON", WS_TABSTOP | BS_OWNERDRAW, design);
  const HWND hwnd = child.hwnd;
  child.command = std::move(command);
  child.draw = std::move(draw);
  child.sync = [hwnd, &model, text = std::move(text)] {
    setWindowTextIfChanged(hwnd, text());
    enable(hwnd, model.Enabled());
    // The repaint is unconditional: a check mark or slider position can change while text and
    // enabled state stay the same.
    InvalidateRect(hwnd, nullptr, FALSE);
  };
}

void WinMainWindow::addButton(TButton& model, const RECT& design) {
  addOwnerDrawn(
      model, design, [&model] { return widen(model.Caption()); },
      [this, &model](WORD code) {
        if (isClick(code)) form_.click(model);
      },
      [this, &model](const DRAWITEMSTRUCT& item) {
        drawPushButton(item.hDC, item.rcItem, widen(model.Caption()), font_.get(), stateOf(item));
      });
}

void WinMainWindow::addRadio(TRadioButton& model, const RECT& design) {
  // The model keeps its groups exclusive (and may leave none checked), so Windows must not.
  addOwnerDrawn(
      model, design, [&model] { return widen(model.Caption()); },
      [&model](WORD code) {
        // Only an enabled model is checked by a click; the drawing reads Checked() at paint time.
        if (isClick(code) && model.Enabled()) model.setChecked(true);
      },
      [this, &model](const DRAWITEMSTRUCT& item) {
        drawRadio(item.hDC, item.rcItem, widen(model.Caption()), model.Checked(), font_.get(), stateOf(item),
                  dpi_ / 96.0);
      });
}

void WinMainWindow::addSlider(TSlider& model, const RECT& design) {
  // The form runs the handler first and moves the slider afterwards: the handler sees the old state.
  addOwnerDrawn(
      model, design, [&model] { return std::wstring(model.SliderOn() ? L"On" : L"Off"); },
      [this, &model](WORD code) {
        if (isClick(code)) form_.click(model);
      },
      [this, &model](const DRAWITEMSTRUCT& item) {
        // The slider's text is drawn in the bold font.
        drawSlider(item.hDC, item.rcItem, model.SliderOn(), boldFont_.get(), stateOf(item));
      });
}

void WinMainWindow::addLocationList(const RECT& design) {
  // The height given to a drop-down list is that of its open list: ten items of 20 pixels.
  RECT dropped = design;
  // For a 24-pixel field this puts the bottom 228 pixels below the top; the closed control shows
  // only the field.
  dropped.bottom = design.top + 24 + 10 * 20 + 4;
  Child& child = addChild(L"COMBOBOX",
                          WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, dropped);
  const HWND hwnd = child.hwnd;
  child.field = true;
  child.itemHeight = 20;
  for (const std::string& item : form_.host.Items())
    SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(item).c_str()));
  child.command = [this, hwnd](WORD code) {
    if (code != CBN_SELCHANGE || syncing_) return;
    // The list's index goes to the model as is; CB_GETCURSEL gives -1 when nothing is selected.
    if (form_.host.Enabled()) form_.host.setItemIndex(static_cast<int>(SendMessageW(hwnd, CB_GETCURSEL, 0, 0)));
    scheduleRefresh();  // a change the model refused is undone
  };
  child.draw = [this](const DRAWITEMSTRUCT& item) {
    // The closed field (ODS_COMBOBOXEDIT) is never drawn highlighted, only an item selected in the
    // open list.
    const bool selected = (item.itemState & ODS_SELECTED) != 0 && (item.itemState & ODS_COMBOBOXEDIT) == 0;
    const bool enabled = (item.itemState & ODS_DISABLED) == 0;
    HBRUSH brush = CreateSolidBrush(selected ? palette::kSelection : palette::kEditBack);
    FillRect(item.hDC, &item.rcItem, brush);
    DeleteObject(brush);
    // itemID is -1 when there is no item to draw; the background is still filled, but no text is
    // drawn, nor for an index past the model's items.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= form_.host.Items().size()) return;
    const std::wstring text = widen(form_.host.Items()[item.itemID]);
    RECT r = item.rcItem;
    // Text starts 4 design pixels in, 6 device pixels at 144 dpi.
    r.left += scaled(4);
    HGDIOBJ old = SelectObject(item.hDC, font_.get());
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, enabled ? palette::kEditText : palette::kEditTextReadOnly);
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, old);
  };
  child.sync = [this, hwnd] {
    // The selection is set only when it differs; an ItemIndex of -1 passes WPARAM -1, which clears
    // it.
    if (static_cast<int>(SendMessageW(hwnd, CB_GETCURSEL, 0, 0)) != form_.host.ItemIndex())
      SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(form_.host.ItemIndex()), 0);
    enable(hwnd, form_.host.Enabled());
  };
}

void WinMainWindow::addMemo(const RECT& design) {
  Child& child = addChild(L"EDIT",
                          WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                              ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                          design);
  child.mono = true;
  child.field = true;
  memo_ = child.hwnd;
  // The watcher acts on what the memo holds, so only the programs' output may go into it.
  SendMessageW(memo_, EM_SETLIMITTEXT, 0, 0);
  child.textColor = [] { return palette::kEditText; };
  child.sync = [this] { syncMemo(); };
}

void WinMainWindow::syncMemo() {
  enable(memo_, form_.log.Enabled());
  // No update means nothing to change; "\r\n" is the line break the multiline edit needs.
  const std::optional<MemoMirror::Update> update = memoMirror_.update(form_.log.Lines().lines(), "\r\n");
  if (!update) return;
  if (update->append) {
    // Appended text is prefixed with the break that separates it from the current last line.
    const std::wstring text = widen("\r\n" + update->text);
    const int end = GetWindowTextLengthW(memo_);
    // The caret goes to the end and the new text replaces the empty selection there, so the
    // existing text is not sent again; FALSE keeps it out of the undo buffer.
    SendMessageW(memo_, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
    SendMessageW(memo_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  } else {
    SetWindowTextW(memo_, widen(update->text).c_str());
  }
  // EM_SCROLLCARET brings the caret, at the end after an append, into view.
  if (update->scrollToEnd) SendMessageW(memo_, EM_SCROLLCARET, 0, 0);
}

}  // namespace velmora
