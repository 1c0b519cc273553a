#pragma once
// The tray icon component the window owns: TVrCustomTrayIcon with its properties published.

#include "tray/TVrCustomTrayIcon.h"

namespace velmora {

class TVrTrayIcon final : public TVrCustomTrayIcon {  // NOLINT(readability-identifier-naming)
 public:
  using TVrCustomTrayIcon::TVrCustomTrayIcon;

  using TVrCustomTrayIcon::Enabled;
  using TVrCustomTrayIcon::HideTaskBtn;
  using TVrCustomTrayIcon::Hint;
  using TVrCustomTrayIcon::Icon;
  using TVrCustomTrayIcon::LeftBtnPopup;
  using TVrCustomTrayIcon::PopupMenu;
  using TVrCustomTrayIcon::setEnabled;
  using TVrCustomTrayIcon::setHideTaskBtn;
  using TVrCustomTrayIcon::setHint;
  using TVrCustomTrayIcon::setIcon;
  using TVrCustomTrayIcon::setLeftBtnPopup;
  using TVrCustomTrayIcon::setPopupMenu;
  using TVrCustomTrayIcon::setShowHint;
  using TVrCustomTrayIcon::setVisible;
  using TVrCustomTrayIcon::ShowHint;
  using TVrCustomTrayIcon::Visible;

  using TVrCustomTrayIcon::OnClick;
  using TVrCustomTrayIcon::OnDblClick;
  using TVrCustomTrayIcon::OnMouseDown;
  using TVrCustomTrayIcon::OnMouseMove;
  using TVrCustomTrayIcon::OnMouseUp;
};

}  // namespace velmora
