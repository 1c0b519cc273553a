/*
 * Colour constants for the owner-drawn controls and the window's brushes. RGB packs each triple
 * into a COLORREF, and being constexpr they need no storage or release.
 */
#pragma once
// The window's colours, the same as the Qt view's, as Win32 COLORREFs (0x00BBGGRR).

#include <windows.h>

namespace velmora::palette {

// The window background, the content window's erase brush and the fill behind the owner-drawn
// controls.
inline constexpr COLORREF kWindow = RGB(0x1E, 0x21, 0x26);
inline constexpr COLORREF kText = RGB(0xDA, 0xDD, 0xE2);
inline constexpr COLORREF kTextDisabled = RGB(0x8A, 0x8F, 0x97);
inline constexpr COLORREF kFrame = RGB(0x3B, 0x41, 0x49);
// The background of edit fields and of the radio buttons' inner circle.
inline constexpr COLORREF kEditBack = RGB(0x33, 0x33, 0x33);
inline constexpr COLORREF kEditText = RGB(0xEF, 0xEF, 0xEF);
inline constexpr COLORREF kEditTextReadOnly = RGB(0xA8, 0xA8, 0xA8);
inline constexpr COLORREF kEditBorder = RGB(0x4A, 0x50, 0x58);
inline constexpr COLORREF kSelection = RGB(0x2F, 0x6D, 0xB5);
inline constexpr COLORREF kButton = RGB(0x2C, 0x5C, 0x91);
inline constexpr COLORREF kButtonPressed = RGB(0x24, 0x4C, 0x78);
inline constexpr COLORREF kButtonBorder = RGB(0x3C, 0x72, 0xAD);
inline constexpr COLORREF kButtonText = RGB(0xF2, 0xF4, 0xF7);
inline constexpr COLORREF kButtonDisabled = RGB(0x2B, 0x30, 0x38);
inline constexpr COLORREF kSliderOn = RGB(0x2E, 0x9E, 0x5B);
inline constexpr COLORREF kSliderOff = RGB(0x4A, 0x4F, 0x57);
inline constexpr COLORREF kSliderBorder = RGB(0x6A, 0x70, 0x7A);
inline constexpr COLORREF kSliderDisabledBorder = RGB(0x3A, 0x3E, 0x45);
inline constexpr COLORREF kThumbDisabled = RGB(0x80, 0x84, 0x8A);
// Borders of focused controls and the dot of a checked radio button.
inline constexpr COLORREF kFocus = RGB(0x4F, 0xC3, 0xF7);
inline constexpr COLORREF kLampBorder = RGB(0x10, 0x10, 0x10);

}  // namespace velmora::palette
