#pragma once
// The notification area: a StatusNotifierItem over D-Bus where a StatusNotifierWatcher runs
// (QtStatusNotifierItem), else QSystemTrayIcon's XEmbed tray icon. Add shows the icon, Modify updates its image and tip, Delete hides
// it. Qt's activation reasons are reported as the platform's mouse message numbers.
//
// A tray may come, go or be replaced at any time (a shell restart, an extension switched on): the
// facility looks for one every second and registers the icon anew whenever a tray appears, so an
// added icon is shown whenever any tray exists. Where none exists the state is kept, nothing is
// shown, and the availability handler hears of each change. UI thread only.

#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "gui/QtStatusNotifierItem.h"
#include "platform/TrayFacility.h"

namespace velmora {

// The mouse messages one activation stands for, in their order. Qt reports a double click as a
// click (on the first press) and then a double click, so the latter adds only its own messages.
std::vector<unsigned> trayMouseMessages(QSystemTrayIcon::ActivationReason reason);

class QtTrayFacility final : public TrayFacility {
 public:
  // fallbackIcon is shown when the data's icon names neither a file nor a theme icon.
  explicit QtTrayFacility(QIcon fallbackIcon);
  ~QtTrayFacility() override;

  void notifyIcon(TrayOp op, const TrayIconData& data) override;
  void setMouseHandler(std::function<void(unsigned mouseMessage)> handler) override;
  TrayPointerState pointerState() const override;

  // What the notification area holds, as last requested.
  bool iconAdded() const { return added_; }
  const TrayIconData& current() const { return data_; }
  // True when a system tray exists and the icon is shown in it.
  bool shown() const;
  // Whether a system tray was found at the last look.
  bool trayAvailable() const { return available_; }
  // Called with the new availability whenever a tray appears or goes.
  void setAvailabilityHandler(std::function<void(bool available)> handler) { availabilityHandler_ = std::move(handler); }
  // Looks for a tray now (the timer does it every second); re-registers the icon when one appeared.
  void checkAvailability();
  // Delivers an activation as Qt would; used by the signal and by tests.
  void activate(QSystemTrayIcon::ActivationReason reason);

 private:
  void apply();

  QIcon fallbackIcon_;
  TrayIconData data_;
  bool added_ = false;
  bool available_ = false;
  bool viaDBus_ = false;  // the icon is the StatusNotifierItem, not QSystemTrayIcon
  std::function<void(unsigned)> handler_;
  std::function<void(bool)> availabilityHandler_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QtStatusNotifierItem> item_;
  QTimer watch_;
};

}  // namespace velmora
