#pragma once
// Placeholder interface of the tray icon; the tray layer replaces it.

#include <functional>
#include <string>

#include "platform/TrayFacility.h"

namespace velmora {

class TVrTrayIcon {
 public:
  explicit TVrTrayIcon(TrayFacility& facility) {}
  void setIcon(std::string path) {}
  void setVisible(bool visible) {}
  void setHint(std::string hint) {}
  void setShowHint(bool show) {}
  std::function<void()> OnClick;
};

}  // namespace velmora
