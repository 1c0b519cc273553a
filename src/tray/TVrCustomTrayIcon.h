#pragma once
// One icon in the notification area, kept up to date with the component's properties, and the
// mouse actions on it turned into events.
//
// Contract:
// - UI thread only: the setters, the destructor and the facility's mouse handler.
// - Setting Visible, Icon, Hint or ShowHint updates the facility at once: delete when Visible
//   goes false, modify once the icon has been added, add otherwise; nothing while Icon is empty.
//   Setting Visible, Hint or ShowHint to its current value does nothing.
// - The facility's results are not looked at: "added" follows the calls made.
// - The tip is the first 63 characters of Hint when Hint is not empty and ShowHint is true.
// - Mouse events carry the pointer's screen position and a shift state with Shift, Ctrl and Alt
//   as the facility reads them while the message is handled, plus the event's button.
// - HideTaskBtn is kept as a property only: the facility reports no minimising of the
//   application, so it never acts.
// - An exception thrown by an event handler propagates to the facility's caller.

#include <string>

#include "platform/TrayFacility.h"
#include "tray/TVrComponent.h"
#include "tray/TrayEvents.h"

namespace velmora {

class TVrCustomTrayIcon : public TVrComponent {  // NOLINT(readability-identifier-naming)
 public:
  explicit TVrCustomTrayIcon(TrayFacility& facility);
  ~TVrCustomTrayIcon() override;

  static constexpr std::size_t kMaxTipLength = 63;

 protected:
  // The image: an icon file's path or an icon theme name; empty: no image.
  const std::string& Icon() const { return icon_; }  // NOLINT(readability-identifier-naming)
  void setIcon(std::string icon);
  bool Visible() const { return visible_; }  // NOLINT(readability-identifier-naming)
  void setVisible(bool visible);
  bool Enabled() const { return enabled_; }  // NOLINT(readability-identifier-naming)
  void setEnabled(bool enabled) { enabled_ = enabled; }
  const std::string& Hint() const { return hint_; }  // NOLINT(readability-identifier-naming)
  void setHint(std::string hint);
  bool ShowHint() const { return showHint_; }  // NOLINT(readability-identifier-naming)
  void setShowHint(bool show);
  const TPopupMenu& PopupMenu() const { return popupMenu_; }  // NOLINT(readability-identifier-naming)
  void setPopupMenu(TPopupMenu menu) { popupMenu_ = std::move(menu); }
  bool HideTaskBtn() const { return hideTaskBtn_; }  // NOLINT(readability-identifier-naming)
  void setHideTaskBtn(bool hide) { hideTaskBtn_ = hide; }
  bool LeftBtnPopup() const { return leftBtnPopup_; }  // NOLINT(readability-identifier-naming)
  void setLeftBtnPopup(bool popup) { leftBtnPopup_ = popup; }

  TNotifyEvent OnClick;         // NOLINT(readability-identifier-naming)
  TNotifyEvent OnDblClick;      // NOLINT(readability-identifier-naming)
  TMouseEvent OnMouseDown;      // NOLINT(readability-identifier-naming)
  TMouseEvent OnMouseUp;        // NOLINT(readability-identifier-naming)
  TMouseMoveEvent OnMouseMove;  // NOLINT(readability-identifier-naming)

 private:
  void updateNotificationArea();
  void updateTip();
  void handleMouseMessage(unsigned message);
  void mouseDown(TMouseButton button, TShiftFlag flag, const TrayPointerState& pointer);
  void mouseUp(TMouseButton button, TShiftFlag flag, const TrayPointerState& pointer);
  void openMenu();

  TrayFacility& facility_;
  TrayIconData record_;
  bool added_ = false;
  bool clickPending_ = false;

  std::string icon_;
  bool visible_ = false;
  bool enabled_ = true;
  std::string hint_;
  bool showHint_ = false;
  TPopupMenu popupMenu_;
  bool hideTaskBtn_ = false;
  bool leftBtnPopup_ = false;
};

}  // namespace velmora
