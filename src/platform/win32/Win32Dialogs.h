#pragma once
// Message boxes and the beep on Windows: MessageBoxW (modal; the UI thread's messages, hand-overs
// and timer ticks included, keep being dispatched while it is open) and MessageBeep.
//
// With VELMORA_AUTOCLOSE_BOXES=1 in the environment (tests only) nothing is shown: each box is
// written to stderr as "BOX caption|flags|text" (CR and LF written as \r and \n), each beep as
// "BEEP type", and the box returns IDOK at once.

#include <windows.h>

#include "platform/Dialogs.h"

namespace velmora {

class Win32Dialogs final : public Dialogs {
 public:
  Win32Dialogs();

  // UI thread only. Boxes are owned by this window (null: no owner).
  void setOwner(HWND owner) { owner_ = owner; }
  int messageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  void beep(unsigned type) override;

 private:
  HWND owner_ = nullptr;
  bool autoClose_;
};

}  // namespace velmora
