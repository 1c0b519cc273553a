#pragma once
// The mouse message numbers a TrayFacility reports for actions on the icon, and the callback
// message the icon's record carries.

namespace velmora {

inline constexpr unsigned WM_MOUSEMOVE = 0x200;      // NOLINT(readability-identifier-naming)
inline constexpr unsigned WM_LBUTTONDOWN = 0x201;    // NOLINT(readability-identifier-naming)
inline constexpr unsigned WM_LBUTTONUP = 0x202;      // NOLINT(readability-identifier-naming)
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x203;  // NOLINT(readability-identifier-naming)
inline constexpr unsigned WM_RBUTTONDOWN = 0x204;    // NOLINT(readability-identifier-naming)
inline constexpr unsigned WM_RBUTTONUP = 0x205;      // NOLINT(readability-identifier-naming)
inline constexpr unsigned WM_RBUTTONDBLCLK = 0x206;  // NOLINT(readability-identifier-naming)
inline constexpr unsigned WM_MBUTTONDOWN = 0x207;    // NOLINT(readability-identifier-naming)
inline constexpr unsigned WM_MBUTTONUP = 0x208;      // NOLINT(readability-identifier-naming)
inline constexpr unsigned WM_MBUTTONDBLCLK = 0x209;  // NOLINT(readability-identifier-naming)

inline constexpr unsigned kTrayCallbackMessage = 0x444;

}  // namespace velmora
