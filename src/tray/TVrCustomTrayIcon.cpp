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

namespace {

TShiftState modifiers(const TrayPointerState& pointer) {
  TShiftState state;
  if (pointer.shift) state = state | ssShift;
  if (pointer.ctrl) state = state | ssCtrl;
  if (pointer.alt) state = state | ssAlt;
  return state;
}

}  // namespace

void TVrCustomTrayIcon::handleMouseMessage(unsigned message) {
  if (!enabled_) return;
  // The position and the keys are those of the moment the message is handled, not of the click.
  const TrayPointerState pointer = facility_.pointerState();
  switch (message) {
    case WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(*this, modifiers(pointer), pointer.x, pointer.y);
      break;
    case WM_LBUTTONDOWN:
      mouseDown(TMouseButton::mbLeft, ssLeft, pointer);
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
      mouseUp(TMouseButton::mbLeft, ssLeft, pointer);
      break;
    case WM_RBUTTONDOWN:
      mouseDown(TMouseButton::mbRight, ssRight, pointer);
      openMenu();
      break;
    case WM_RBUTTONUP:
      mouseUp(TMouseButton::mbRight, ssRight, pointer);
      break;
    case WM_MBUTTONDOWN:
      mouseDown(TMouseButton::mbMiddle, ssMiddle, pointer);
      break;
    case WM_MBUTTONUP:
      mouseUp(TMouseButton::mbMiddle, ssMiddle, pointer);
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

void TVrCustomTrayIcon::mouseDown(TMouseButton button, TShiftFlag flag, const TrayPointerState& pointer) {
  if (OnMouseDown) OnMouseDown(*this, button, modifiers(pointer) | flag, pointer.x, pointer.y);
}

void TVrCustomTrayIcon::mouseUp(TMouseButton button, TShiftFlag flag, const TrayPointerState& pointer) {
  if (OnMouseUp) OnMouseUp(*this, button, modifiers(pointer) | flag, pointer.x, pointer.y);
}

void TVrCustomTrayIcon::openMenu() {
  if (!popupMenu_) return;
  const TrayPointerState pointer = facility_.pointerState();
  popupMenu_(pointer.x, pointer.y);
}

}  // namespace velmora
