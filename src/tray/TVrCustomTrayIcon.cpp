#include "tray/TVrCustomTrayIcon.h"

#include <utility>

#include "tray/TrayMessages.h"

namespace velmora {

TVrCustomTrayIcon::TVrCustomTrayIcon(TrayFacility& facility) : facility_(facility) {
  record_.callbackMessage = kTrayCallbackMessage;
  facility_.setMouseHandler([this](unsigned message) { handleMouseMessage(message); });
}

TVrCustomTrayIcon::~TVrCustomTrayIcon() {
  facility_.setMouseHandler(nullptr);
  // Removed even when the image was cleared meanwhile, so no icon outlives the component.
  if (added_) {
    facility_.notifyIcon(TrayOp::Delete, record_);
    added_ = false;
  }
  visible_ = false;
}

void TVrCustomTrayIcon::setIcon(std::string icon) {
  icon_ = std::move(icon);
  updateNotificationArea();
}

namespace {

// Stores a new value; true when it differs from the old one.
template <typename T>
bool changed(T& field, T value) {
  if (field == value) return false;
  field = std::move(value);
  return true;
}

}  // namespace

void TVrCustomTrayIcon::setVisible(bool visible) {
  if (changed(visible_, visible)) updateNotificationArea();
}

void TVrCustomTrayIcon::setHint(std::string hint) {
  if (changed(hint_, std::move(hint))) updateTip();
}

void TVrCustomTrayIcon::setShowHint(bool show) {
  if (changed(showHint_, show)) updateTip();
}

void TVrCustomTrayIcon::updateNotificationArea() {
  if (icon_.empty()) return;
  if (!visible_) {
    if (added_) {
      facility_.notifyIcon(TrayOp::Delete, record_);
      added_ = false;
    }
    return;
  }
  record_.iconPath = icon_;
  if (added_) {
    facility_.notifyIcon(TrayOp::Modify, record_);
  } else {
    facility_.notifyIcon(TrayOp::Add, record_);
    added_ = true;
  }
}

void TVrCustomTrayIcon::updateTip() {
  if (!hint_.empty() && showHint_) {
    // The tip is a zero-terminated text, so it also ends at a zero inside the hint.
    std::string tip = hint_.substr(0, hint_.find('\0'));
    if (tip.size() > kMaxTipLength) tip.resize(kMaxTipLength);
    record_.tip = std::move(tip);
  } else {
    record_.tip.clear();
  }
  updateNotificationArea();
}

void TVrCustomTrayIcon::handleMouseMessage(unsigned message) {
  if (!enabled_) return;
  switch (message) {
    case WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(*this, TShiftState(), 0, 0);
      break;
    case WM_LBUTTONDOWN:
      mouseDown(TMouseButton::mbLeft, ssLeft);
      clickPending_ = true;
      if (leftBtnPopup_) {
        clickPending_ = false;
        openMenu();
      }
      break;
    case WM_LBUTTONUP:
      if (clickPending_) {
        clickPending_ = false;
        if (OnClick) OnClick(*this);
      }
      mouseUp(TMouseButton::mbLeft, ssLeft);
      break;
    case WM_RBUTTONDOWN:
      mouseDown(TMouseButton::mbRight, ssRight);
      openMenu();
      break;
    case WM_RBUTTONUP:
      mouseUp(TMouseButton::mbRight, ssRight);
      break;
    case WM_MBUTTONDOWN:
      mouseDown(TMouseButton::mbMiddle, ssMiddle);
      break;
    case WM_MBUTTONUP:
      mouseUp(TMouseButton::mbMiddle, ssMiddle);
      break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      if (OnDblClick) OnDblClick(*this);
      break;
    default:
      break;
  }
}

void TVrCustomTrayIcon::mouseDown(TMouseButton button, TShiftFlag flag) {
  if (OnMouseDown) OnMouseDown(*this, button, flag, 0, 0);
}

void TVrCustomTrayIcon::mouseUp(TMouseButton button, TShiftFlag flag) {
  if (OnMouseUp) OnMouseUp(*this, button, flag, 0, 0);
}

void TVrCustomTrayIcon::openMenu() {
  if (popupMenu_) popupMenu_(0, 0);
}

}  // namespace velmora
