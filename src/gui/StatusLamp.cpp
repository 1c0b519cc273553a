/*
 * Paints a lamp whose fill colour is kept in 0x00BBGGRR form.
 */
#include "gui/StatusLamp.h"

#include <QPainter>

namespace velmora {

QColor colorFromBgr(std::uint32_t bgr) {
  // The low byte is red, so 0x0000FF gives pure red.
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

void StatusLamp::setColor(std::uint32_t bgr) {
  if (color_ == bgr) return;
  color_ = bgr;
  update();
}

void StatusLamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1));
  p.setBrush(colorFromBgr(color_));
  // The half-pixel inset keeps the 1-pixel border inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

}  // namespace velmora
