/*
 * Shows one tray icon through a StatusNotifierItem when a watcher runs on the session bus, else
 * through a QSystemTrayIcon. notifyIcon records the requested state, and apply() makes the live
 * objects match it. A one-second timer calls checkAvailability, which rebuilds the route whenever
 * a tray or watcher comes or goes. Clicks from either route end in activate().
 */
#include "gui/QtTrayFacility.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>

namespace velmora {

std::vector<unsigned> trayMouseMessages(QSystemTrayIcon::ActivationReason reason) {
  constexpr unsigned kLeftDown = 0x201, kLeftUp = 0x202, kLeftDouble = 0x203;
  constexpr unsigned kRightDown = 0x204, kRightUp = 0x205, kMiddleDown = 0x207, kMiddleUp = 0x208;
  switch (reason) {
    case QSystemTrayIcon::Trigger: return {kLeftDown, kLeftUp};
    case QSystemTrayIcon::DoubleClick: return {kLeftDouble, kLeftUp};
    case QSystemTrayIcon::Context: return {kRightDown, kRightUp};
    case QSystemTrayIcon::MiddleClick: return {kMiddleDown, kMiddleUp};
    // Any other reason, such as Unknown, yields no messages, so activate() delivers nothing.
    default: return {};
  }
}

QtTrayFacility::QtTrayFacility(QIcon fallbackIcon) : fallbackIcon_(std::move(fallbackIcon)) {
  // A primary click on the D-Bus item is reported as a Trigger, so it gives the same two messages
  // as a click on the XEmbed icon.
  item_ = std::make_unique<QtStatusNotifierItem>([this](int, int) { activate(QSystemTrayIcon::Trigger); });
  viaDBus_ = QtStatusNotifierItem::watcherPresent();
  available_ = viaDBus_ || QSystemTrayIcon::isSystemTrayAvailable();
  // Nothing is shown until the first Add, because the timer only tracks availability.
  QObject::connect(&watch_, &QTimer::timeout, [this] { checkAvailability(); });
  watch_.start(1000);
}

QtTrayFacility::~QtTrayFacility() {
  watch_.stop();
  if (icon_) icon_->hide();
}

void QtTrayFacility::notifyIcon(TrayOp op, const TrayIconData& data) {
  switch (op) {
    case TrayOp::Add:
      added_ = true;
      data_ = data;
      break;
    case TrayOp::Modify:
      if (!added_) return;  // the platform refuses to modify an icon it does not hold
      data_ = data;
      break;
    // Delete keeps data_, so current() still returns the last data.
    case TrayOp::Delete:
      added_ = false;
      break;
  }
  apply();
}

void QtTrayFacility::setMouseHandler(std::function<void(unsigned)> handler) { handler_ = std::move(handler); }

TrayPointerState QtTrayFacility::pointerState() const {
  const QPoint at = QCursor::pos();
  // The keys as they are now, not as the last input event left them.
  const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
  return {at.x(), at.y(), keys.testFlag(Qt::ShiftModifier), keys.testFlag(Qt::ControlModifier),
          keys.testFlag(Qt::AltModifier)};
}

bool QtTrayFacility::shown() const {
  return available_ && added_ && (viaDBus_ ? item_->registered() : icon_ && icon_->isVisible());
}

void QtTrayFacility::activate(QSystemTrayIcon::ActivationReason reason) {
  for (unsigned message : trayMouseMessages(reason)) {
    // Checked before each message, so with no handler set the messages are dropped.
    if (!handler_) return;
    handler_(message);
  }
}

void QtTrayFacility::checkAvailability() {
  const bool dbus = QtStatusNotifierItem::watcherPresent();
  const bool now = dbus || QSystemTrayIcon::isSystemTrayAvailable();
  // A route change alone also rebuilds. For example, if a watcher starts while the XEmbed tray
  // stays, available_ stays true but viaDBus_ flips.
  if (now == available_ && dbus == viaDBus_) return;
  available_ = now;
  viaDBus_ = dbus;
  // A fresh XEmbed icon docks into a tray that has just appeared.
  icon_.reset();
  apply();
  // Called after apply(), so a handler that asks shown() sees the new state.
  if (availabilityHandler_) availabilityHandler_(now);
}

void QtTrayFacility::apply() {
  if (viaDBus_) {
    icon_.reset();
    item_->setIconName(QString::fromStdString(data_.iconPath));
    item_->setTitle(QString::fromStdString(data_.tip));
    item_->setShown(added_);
    return;
  }
  item_->setShown(false);
  if (!available_) return;
  if (!icon_) {
    if (!added_) return;
    icon_ = std::make_unique<QSystemTrayIcon>();
    // The icon is the connection's context, so the connection ends when icon_ is reset.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) { activate(reason); });
  }
  if (!added_) {
    icon_->hide();
    return;
  }
  const QString name = QString::fromStdString(data_.iconPath);
  // A file path wins, then a theme icon name, then the fallback; a name that is no file but names
  // a theme icon loads from the theme.
  QPixmap image(name);
  QIcon icon = image.isNull() ? QIcon::fromTheme(name) : QIcon(image);
  icon_->setIcon(icon.isNull() ? fallbackIcon_ : icon);
  icon_->setToolTip(QString::fromStdString(data_.tip));
  icon_->show();
}

}  // namespace velmora
