#pragma once
// The notification area on QSystemTrayIcon. Add shows the icon, Modify updates its image and tip,
// Delete hides it. Qt's activation reasons are reported as the platform's mouse message numbers.
// Where the desktop has no system tray the state is kept but nothing is shown. UI thread only.

#include <QIcon>
#include <QSystemTrayIcon>
#include <memory>
#include <vector>

#include "platform/TrayFacility.h"

namespace velmora {

// The mouse messages one activation stands for, in their order.
std::vector<unsigned> trayMouseMessages(QSystemTrayIcon::ActivationReason reason);

class QtTrayFacility final : public TrayFacility {
 public:
  // fallbackIcon is shown when the data's icon file cannot be loaded.
  explicit QtTrayFacility(QIcon fallbackIcon);
  ~QtTrayFacility() override;

  void notifyIcon(TrayOp op, const TrayIconData& data) override;
  void setMouseHandler(std::function<void(unsigned mouseMessage)> handler) override;

  // What the notification area holds, as last requested.
  bool iconAdded() const { return added_; }
  const TrayIconData& current() const { return data_; }
  // True when a system tray exists and the icon is shown in it.
  bool shown() const;
  // Delivers an activation as Qt would; used by the signal and by tests.
  void activate(QSystemTrayIcon::ActivationReason reason);

 private:
  void apply();

  QIcon fallbackIcon_;
  TrayIconData data_;
  bool added_ = false;
  std::function<void(unsigned)> handler_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace velmora
