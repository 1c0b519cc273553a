#pragma once
// The owner-drawn parts of the window, painted like the Qt view's: push buttons, the on/off
// sliders, the radio buttons, the status lamp, the group frames and the banner. Rectangles are in
// device pixels; `scale` is the window's DPI over 96. UI thread only.

#include <windows.h>

#include <string>

namespace velmora {

struct DrawState {
  bool enabled = true;
  bool pressed = false;
  bool focused = false;
};

void drawPushButton(HDC dc, const RECT& r, const std::wstring& text, HFONT font, const DrawState& state);
void drawSlider(HDC dc, const RECT& r, bool on, HFONT font, const DrawState& state);
void drawRadio(HDC dc, const RECT& r, const std::wstring& text, bool checked, HFONT font, const DrawState& state,
               double scale);
// colorBgr is the model's 0x00BBGGRR colour, which is a COLORREF as it stands.
void drawLamp(HDC dc, const RECT& r, COLORREF colorBgr, double scale);
void drawGroupFrame(HDC dc, const RECT& r, const std::wstring& title, HFONT font, COLORREF titleColor, double scale);
// Picks the sharper of the two bitmaps for the size and scales it with halftoning.
void drawBanner(HDC dc, const RECT& r, HBITMAP normal, HBITMAP doubled);

}  // namespace velmora
