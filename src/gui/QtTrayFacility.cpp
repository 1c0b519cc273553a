#include "gui/QtTrayFacility.h"

#include <QPixmap>

namespace velmora {

std::vector<unsigned> trayMouseMessages(QSystemTrayIcon::ActivationReason reason) {
  constexpr unsigned kLeftDown = 0x201, kLeftUp = 0x202, kLeftDouble = 0x203;
  constexpr unsigned kRightDown = 0x204, kRightUp = 0x205, kMiddleDown = 0x207, kMiddleUp = 0x208;
  switch (reason) {
    case QSystemTrayIcon::Trigger: return {kLeftDown, kLeftUp};
    case QSystemTrayIcon::DoubleClick: return {kLeftDown, kLeftUp, kLeftDouble, kLeftUp};
    case QSystemTrayIcon::Context: return {kRightDown, kRightUp};
    case QSystemTrayIcon::MiddleClick: return {kMiddleDown, kMiddleUp};
    default: return {};
  }
}

QtTrayFacility::QtTrayFacility(QIcon fallbackIcon) : fallbackIcon_(std::move(fallbackIcon)) {}

QtTrayFacility::~QtTrayFacility() {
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
    case TrayOp::Delete:
      added_ = false;
      break;
  }
  apply();
}

void QtTrayFacility::setMouseHandler(std::function<void(unsigned)> handler) { handler_ = std::move(handler); }

bool QtTrayFacility::shown() const { return icon_ && icon_->isVisible(); }

void QtTrayFacility::activate(QSystemTrayIcon::ActivationReason reason) {
  for (unsigned message : trayMouseMessages(reason)) {
    if (!handler_) return;
    handler_(message);
  }
}

void QtTrayFacility::apply() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  if (!icon_) {
    if (!added_) return;
    icon_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) { activate(reason); });
  }
  if (!added_) {
    icon_->hide();
    return;
  }
  QPixmap image(QString::fromStdString(data_.iconPath));
  icon_->setIcon(image.isNull() ? fallbackIcon_ : QIcon(image));
  icon_->setToolTip(QString::fromStdString(data_.tip));
  icon_->show();
}

}  // namespace velmora
