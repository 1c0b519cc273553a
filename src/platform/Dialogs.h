#pragma once
// Modal message boxes and the warning beep. A box is modal and keeps the UI loop dispatching
// (ticks and hand-overs run while it is open); messageBox returns when the user closed it.

#include <string>
#include <string_view>

namespace velmora {

// Box flags and beep types, as the platform numbers them. Where the Windows headers are included
// they define every one of them (as macros of the same values), and theirs are used.
#ifndef MB_OK
inline constexpr unsigned MB_OK = 0x00;               // NOLINT
inline constexpr unsigned MB_ICONERROR = 0x10;        // NOLINT (the same as MB_ICONSTOP)
inline constexpr unsigned MB_ICONSTOP = 0x10;         // NOLINT
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;  // NOLINT
inline constexpr unsigned MB_ICONINFORMATION = 0x40;  // NOLINT
inline constexpr int IDOK = 1;                        // NOLINT
#endif

// The application's title: the caption of the error box and of the plain dialog.
inline constexpr std::string_view kAppTitle = "Velmora";

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // UI thread only. Returns the button pressed (IDOK).
  virtual int messageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
  virtual void beep(unsigned type) = 0;
  // UI thread only. Shows a box that leaves the window usable (its buttons and its closing keep
  // working) and returns at once; the box goes when the user presses its button. A platform
  // without such boxes may show a modal one instead.
  virtual void showModeless(const std::string& text, const std::string& caption, unsigned flags) {
    messageBox(text, caption, flags);
  }
};

// VELMORA_AUTOCLOSE_BOXES=1 (set by the end-to-end tests) asks for every box and beep to be
// written on stderr and answered at once instead of shown.
bool autoCloseBoxesRequested();
// The text with each CR and LF written as \r and \n, so that a box's text stays on one log line.
std::string escapeLineBreaks(std::string_view text);

// The application's error box: stop icon, one OK button, the application's title as caption.
inline void showErrorBox(Dialogs& dialogs, const std::string& text) {
  dialogs.messageBox(text, std::string(kAppTitle), MB_ICONSTOP | MB_OK);
}
// The same box, modeless.
inline void showModelessErrorBox(Dialogs& dialogs, const std::string& text) {
  dialogs.showModeless(text, std::string(kAppTitle), MB_ICONSTOP | MB_OK);
}

}  // namespace velmora
