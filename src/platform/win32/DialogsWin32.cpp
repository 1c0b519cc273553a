/*
 * Shows message boxes and beeps through Windows or, when autoCloseBoxesRequested() held at
 * construction, writes each box or beep as one stderr line and answers IDOK, so a run needs nobody
 * to click.
 */
#include <cstdio>

#include "platform/win32/Win32Dialogs.h"
#include "platform/win32/WideText.h"

namespace velmora {

Win32Dialogs::Win32Dialogs() : autoClose_(autoCloseBoxesRequested()) {}

int Win32Dialogs::messageBox(const std::string& text, const std::string& caption, unsigned flags) {
  if (autoClose_) {
    std::fprintf(stderr, "BOX %s|%u|%s\n", escapeLineBreaks(caption).c_str(), flags, escapeLineBreaks(text).c_str());
    std::fflush(stderr);
    return IDOK;
  }
  // An owner that went away leaves the box without one rather than failing it.
  HWND owner = owner_ != nullptr && IsWindow(owner_) ? owner_ : nullptr;
  const int answer = MessageBoxW(owner, widen(text).c_str(), widen(caption).c_str(), flags);
  // MessageBoxW returns 0 when it fails; that case reaches callers as IDOK, a dismissed box.
  return answer == 0 ? IDOK : answer;
}

void Win32Dialogs::beep(unsigned type) {
  if (autoClose_) {
    std::fprintf(stderr, "BEEP %u\n", type);
    std::fflush(stderr);
    return;
  }
  MessageBeep(type);
}

}  // namespace velmora
