/*
 * Draws an on/off switch whose state changes only through setOn, which the view calls from the
 * model. The button is not checkable, so a click only emits clicked() and never toggles anything
 * itself.
 */
#include "gui/OnOffSlider.h"

#include <QPainter>

namespace velmora {

OnOffSlider::OnOffSlider(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(false);
  setCursor(Qt::PointingHandCursor);
  // Tab focus reaches the slider, and the view scrolls focused controls into sight.
  setFocusPolicy(Qt::StrongFocus);
}

void OnOffSlider::setOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  // The button text follows the state, although paintEvent draws its own caption.
  setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
  update();
}

void OnOffSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool enabled = isEnabled();
  // The half-pixel inset keeps the one-pixel antialiased border on pixel centres.
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = track.height() / 2;

  // The caption stays readable (contrast at least 4.5 : 1) on every fill, disabled ones too.
  QColor fill = on_ ? QColor(0x23, 0x79, 0x4A) : QColor(0x4A, 0x4F, 0x57);
  if (!enabled) fill = QColor(0x3A, 0x3E, 0x45);
  p.setPen(QPen(enabled ? QColor(0x6A, 0x70, 0x7A) : QColor(0x3A, 0x3E, 0x45), 1));
  p.setBrush(fill);
  p.drawRoundedRect(track, radius, radius);

  // At a height of 20 the track is 19 high, so the thumb is 15 across with a 2-pixel gap.
  const qreal d = track.height() - 4;
  const qreal thumbX = on_ ? track.right() - 2 - d : track.left() + 2;
  p.setPen(Qt::NoPen);
  p.setBrush(enabled ? QColor(0xF2, 0xF4, 0xF7) : QColor(0x80, 0x84, 0x8A));
  p.drawEllipse(QRectF(thumbX, track.top() + 2, d, d));

  QFont f = font();
  // At a height of 20 the caption is 11 pixels high, and it never goes below 8.
  f.setPixelSize(qMax(8, height() - 9));
  f.setBold(true);
  p.setFont(f);
  p.setPen(enabled ? QColor(0xF2, 0xF4, 0xF7) : QColor(0xB8, 0xBC, 0xC2));
  // The caption sits in the part of the track the thumb leaves free.
  const QRectF textArea = on_ ? track.adjusted(6, 0, -d - 4, 0) : track.adjusted(d + 4, 0, -6, 0);
  p.drawText(textArea, Qt::AlignCenter, on_ ? QStringLiteral("On") : QStringLiteral("Off"));
  if (hasFocus()) {
    p.setPen(QPen(QColor(0x4F, 0xC3, 0xF7), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track, radius, radius);
  }
}

}  // namespace velmora
