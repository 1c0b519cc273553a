#pragma once
// Message boxes and the beep on Qt. A box is a modal QMessageBox with one OK button, owned by
// the main window once it is set; while it is open Qt's loop keeps dispatching hand-overs and ticks.
//
// With VELMORA_AUTOCLOSE_BOXES=1 in the environment (tests only) nothing is shown: each box is
// written to stderr as "BOX caption|flags|text" (CR and LF written as \r and \n), each beep as
// "BEEP type", and the box returns IDOK at once.

#include <QPointer>
#include <QWidget>

#include "platform/Dialogs.h"

namespace velmora {

class QtDialogs final : public Dialogs {
 public:
  QtDialogs();

  // UI thread only. The owner may be destroyed before the dialogs; boxes then have no owner.
  void setOwner(QWidget* owner) { owner_ = owner; }
  int messageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  void beep(unsigned type) override;
  // A QMessageBox that is not modal and deletes itself when closed.
  void showModeless(const std::string& text, const std::string& caption, unsigned flags) override;

 private:
  QPointer<QWidget> owner_;
  bool autoClose_;
};

}  // namespace velmora
