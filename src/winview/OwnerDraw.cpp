/*
 * Paints the owner-drawn controls with GDI. Each public draw function fills its rectangle with the
 * window colour where it needs a background, draws its round shapes through a scoped Supersampled
 * bitmap, and draws text straight onto the target only after that scope ends. Drawing text last
 * keeps it sharp, and the halftoned copy that the destructor writes back does not cover it. The
 * small helpers each create and free their own brushes and pens and restore whatever they
 * selected.
 */
#include "winview/OwnerDraw.h"

#include <algorithm>
#include <cmath>

#include "winview/Palette.h"

namespace velmora {

namespace {

// GDI draws no smooth edges: round shapes are drawn four times larger into a bitmap that
// holds a copy of the background, then halftoned down onto the target.
class Supersampled {
 public:
  static constexpr int kFactor = 4;

  // Copies the target's current pixels into the enlarged bitmap by plain pixel repetition, so the
  // new edges blend into what was already painted there when the bitmap is halftoned back. An
  // empty or inverted rectangle is treated as 1 by 1.
  Supersampled(HDC target, const RECT& r) : target_(target), r_(r) {
    w_ = std::max<LONG>(1, r.right - r.left);
    h_ = std::max<LONG>(1, r.bottom - r.top);
    dc_ = CreateCompatibleDC(target);
    bitmap_ = CreateCompatibleBitmap(target, w_ * kFactor, h_ * kFactor);
    old_ = SelectObject(dc_, bitmap_);
    SetStretchBltMode(dc_, COLORONCOLOR);
    StretchBlt(dc_, 0, 0, w_ * kFactor, h_ * kFactor, target, r.left, r.top, w_, h_, SRCCOPY);
  }
  // Writes the enlarged picture back at a quarter of its size. HALFTONE averages each 4 by 4 block
  // and needs the brush origin reset after the mode is set. The bitmap is deselected before it is
  // deleted.
  ~Supersampled() {
    SetStretchBltMode(target_, HALFTONE);
    SetBrushOrgEx(target_, 0, 0, nullptr);
    StretchBlt(target_, r_.left, r_.top, w_, h_, dc_, 0, 0, w_ * kFactor, h_ * kFactor, SRCCOPY);
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Supersampled(const Supersampled&) = delete;
  Supersampled& operator=(const Supersampled&) = delete;

  HDC dc() const { return dc_; }
  // A rectangle relative to the drawn area, in the bitmap's pixels.
  RECT big(double left, double top, double right, double bottom) const {
    // Coordinates are fractional device pixels, multiplied by kFactor and rounded; an area 80
    // pixels wide gives right = 320.
    return {static_cast<LONG>(std::lround(left * kFactor)), static_cast<LONG>(std::lround(top * kFactor)),
            static_cast<LONG>(std::lround(right * kFactor)), static_cast<LONG>(std::lround(bottom * kFactor))};
  }

 private:
  HDC target_;
  RECT r_;
  LONG w_ = 1;
  LONG h_ = 1;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

void roundRect(HDC dc, const RECT& r, int radius, COLORREF fill, COLORREF border, int borderWidth) {
  HBRUSH brush = CreateSolidBrush(fill);
  // With no border the stock null pen is used, and as a stock object it is not deleted below.
  HPEN pen = borderWidth > 0 ? CreatePen(PS_SOLID, borderWidth, border) : static_cast<HPEN>(GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // RoundRect takes the corner ellipse's width and height, hence twice the radius.
  RoundRect(dc, r.left, r.top, r.right, r.bottom, 2 * radius, 2 * radius);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  if (borderWidth > 0) DeleteObject(pen);
}

void ellipse(HDC dc, const RECT& r, COLORREF fill) {
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
}

void text(HDC dc, RECT r, const std::wstring& s, HFONT font, COLORREF color, UINT format) {
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  // Single-line mode is what lets DT_VCENTER centre the text; DT_NOPREFIX draws & literally.
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, format | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

void fill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

void drawPushButton(HDC dc, const RECT& r, const std::wstring& caption, HFONT font, const DrawState& state) {
  fill(dc, r, palette::kWindow);
  {
    Supersampled ss(dc, r);
    const double w = r.right - r.left, h = r.bottom - r.top;
    const COLORREF back = !state.enabled ? palette::kButtonDisabled
                          : state.pressed ? palette::kButtonPressed
                                          : palette::kButton;
    const COLORREF border = state.focused && state.enabled ? palette::kFocus : palette::kButtonBorder;
    // Sizes are in enlarged pixels: a radius of 12 and a border of 4 come out as 3 and 1 device
    // pixels.
    roundRect(ss.dc(), ss.big(0, 0, w, h), 3 * Supersampled::kFactor, back, border, Supersampled::kFactor);
  }
  text(dc, r, caption, font, state.enabled ? palette::kButtonText : palette::kTextDisabled, DT_CENTER | DT_VCENTER);
}

void drawSlider(HDC dc, const RECT& r, bool on, HFONT font, const DrawState& state) {
  fill(dc, r, palette::kWindow);
  const double w = r.right - r.left, h = r.bottom - r.top;
  // The thumb is a circle 2 pixels inside the track. For h = 24, d = 20, and the thumb sits at x =
  // 2 when off and at w - 22 when on.
  const double d = h - 4;
  const double thumbX = on ? w - 2 - d : 2;
  {
    Supersampled ss(dc, r);
    COLORREF back = on ? palette::kSliderOn : palette::kSliderOff;
    // A disabled track keeps its hue, darkened to 5/8 in each channel.
    if (!state.enabled) back = RGB(GetRValue(back) * 5 / 8, GetGValue(back) * 5 / 8, GetBValue(back) * 5 / 8);
    const COLORREF border = !state.enabled ? palette::kSliderDisabledBorder
                            : state.focused ? palette::kFocus
                                            : palette::kSliderBorder;
    roundRect(ss.dc(), ss.big(0, 0, w, h), static_cast<int>(h / 2 * Supersampled::kFactor), back, border,
              Supersampled::kFactor);
    ellipse(ss.dc(), ss.big(thumbX, 2, thumbX + d, 2 + d), state.enabled ? palette::kButtonText : palette::kThumbDisabled);
  }
  RECT area = r;
  // The caption goes in the part of the track the thumb leaves free. With d = 20, on gives left +
  // 6 to right - 24, and off gives left + 24 to right - 6.
  if (on) {
    area.left += 6;
    area.right -= static_cast<LONG>(d + 4);
  } else {
    area.left += static_cast<LONG>(d + 4);
    area.right -= 6;
  }
  text(dc, area, on ? L"On" : L"Off", font, state.enabled ? palette::kButtonText : palette::kThumbDisabled,
       DT_CENTER | DT_VCENTER);
}

void drawRadio(HDC dc, const RECT& r, const std::wstring& caption, bool checked, HFONT font, const DrawState& state,
               double scale) {
  fill(dc, r, palette::kWindow);
  const double h = r.bottom - r.top;
  // The circle is 13 pixels at 96 DPI; at scale 1.5, 19.5 rounds to 20, and top centres it
  // vertically, rounding down.
  const double d = std::round(13 * scale);
  const double top = std::floor((h - d) / 2);
  // One extra pixel on the right and bottom keeps the whole circle inside the sampled area.
  const RECT circle{r.left, r.top + static_cast<LONG>(top), r.left + static_cast<LONG>(d) + 1,
                    r.top + static_cast<LONG>(top + d) + 1};
  {
    Supersampled ss(dc, circle);
    const COLORREF ring = state.enabled ? (state.focused ? palette::kFocus : palette::kSliderBorder)
                                        : palette::kSliderDisabledBorder;
    const double inset = scale;
    // A circle in the ring colour, then the inner fill inset by one scaled pixel, leaves a thin
    // ring; the check dot is inset by 28% of d on each side.
    ellipse(ss.dc(), ss.big(0, 0, d, d), ring);
    ellipse(ss.dc(), ss.big(inset, inset, d - inset, d - inset), palette::kEditBack);
    if (checked) {
      const double dot = d * 0.28;
      ellipse(ss.dc(), ss.big(dot, dot, d - dot, d - dot), state.enabled ? palette::kFocus : palette::kThumbDisabled);
    }
  }
  RECT label = r;
  label.left += static_cast<LONG>(d + 4 * scale);
  text(dc, label, caption, font, state.enabled ? palette::kText : palette::kTextDisabled, DT_LEFT | DT_VCENTER);
}

void drawLamp(HDC dc, const RECT& r, COLORREF colorBgr, double scale) {
  Supersampled ss(dc, r);
  const double w = r.right - r.left, h = r.bottom - r.top;
  roundRect(ss.dc(), ss.big(0, 0, w, h), static_cast<int>(4 * scale * Supersampled::kFactor), colorBgr,
            palette::kLampBorder, static_cast<int>(std::max(1.0, scale) * Supersampled::kFactor));
}

void drawGroupFrame(HDC dc, const RECT& r, const std::wstring& title, HFONT font, COLORREF titleColor, double scale) {
  // The frame line starts half a title height below r.top, and the title band, 2 * titleHalf + 1
  // high, straddles it. Filling the band with the window colour cuts the line where the title
  // goes.
  const int titleHalf = static_cast<int>(7 * scale);
  RECT frame = r;
  frame.top += titleHalf;
  {
    Supersampled ss(dc, frame);
    const double w = frame.right - frame.left, h = frame.bottom - frame.top;
    roundRect(ss.dc(), ss.big(0, 0, w, h), static_cast<int>(4 * scale * Supersampled::kFactor), palette::kWindow,
              palette::kFrame, static_cast<int>(std::max(1.0, scale) * Supersampled::kFactor));
  }
  HGDIOBJ oldFont = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &extent);
  SelectObject(dc, oldFont);
  const LONG left = r.left + static_cast<LONG>(8 * scale);
  const LONG pad = static_cast<LONG>(3 * scale);
  // The band is the title's width plus pad on each side, starting 8 scaled pixels in from the
  // left.
  RECT band{left, r.top, left + extent.cx + 2 * pad, r.top + 2 * titleHalf + 1};
  fill(dc, band, palette::kWindow);
  band.left += pad;
  text(dc, band, title, font, titleColor, DT_LEFT | DT_VCENTER);
}

void drawBanner(HDC dc, const RECT& r, HBITMAP normal, HBITMAP doubled) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  BITMAP info{};
  // The doubled bitmap is used for areas wider than 300 pixels or when there is no normal one.
  // With neither, or when GetObjectW cannot read the chosen one, the area is filled plainly.
  HBITMAP source = (doubled != nullptr && (w > 300 || normal == nullptr)) ? doubled : normal;
  if (source == nullptr || GetObjectW(source, sizeof info, &info) == 0) {
    fill(dc, r, palette::kWindow);
    return;
  }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, source);
  // A bitmap of equal width is copied pixel for pixel; any other size is halftoned.
  SetStretchBltMode(dc, info.bmWidth == w ? COLORONCOLOR : HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, r.left, r.top, w, h, memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

}  // namespace velmora
