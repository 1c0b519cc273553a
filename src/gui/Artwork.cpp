/*
 * Draws the client's shield emblem and banner with QPainter, and turns the same shield into icons.
 * paintShield is the one drawing routine: paintBanner and paintApplicationIcon place it in their
 * own boxes, applicationIconImage and applicationIcon render it to images, and applicationIconSvg
 * rebuilds the same geometry as text. The painting functions save and restore the painter, so
 * callers keep their pen, brush and hints.
 */
#include "gui/Artwork.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPixmap>

namespace velmora {

namespace {

// A shield with a key hole, filled to the given box.
QPainterPath shieldPath(const QRectF& box) {
  const qreal w = box.width(), h = box.height(), x = box.left(), y = box.top();
  QPainterPath path;
  // The outline starts at the top middle and drops to the right shoulder at 18% of the height; two
  // cubic curves then meet at the bottom point, mirrored about the centre line.
  path.moveTo(x + w / 2, y);
  path.lineTo(x + w, y + h * 0.18);
  path.cubicTo(x + w, y + h * 0.62, x + w * 0.78, y + h * 0.86, x + w / 2, y + h);
  path.cubicTo(x + w * 0.22, y + h * 0.86, x, y + h * 0.62, x, y + h * 0.18);
  path.closeSubpath();
  return path;
}

void paintShield(QPainter& p, const QRectF& box) {
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, QColor(0x4F, 0xC3, 0xF7));
  fill.setColorAt(1, QColor(0x1E, 0x6F, 0xC4));
  // The outline pen scales with the box width but never falls below one pixel: a box 22.88 wide
  // gives 1.43.
  p.setPen(QPen(QColor(0xE8, 0xF4, 0xFF), qMax<qreal>(1.0, box.width() / 16)));
  p.setBrush(fill);
  p.drawPath(shieldPath(box));
  // The key hole.
  const qreal r = box.width() * 0.13;
  // The key hole sits at 42% of the height; its stem widens from 0.55 to 0.9 times the radius over
  // the next 30% of the height.
  const QPointF c(box.center().x(), box.top() + box.height() * 0.42);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x12, 0x1B, 0x2A));
  p.drawEllipse(c, r, r);
  QPainterPath stem;
  stem.moveTo(c.x() - r * 0.55, c.y());
  stem.lineTo(c.x() + r * 0.55, c.y());
  stem.lineTo(c.x() + r * 0.9, c.y() + box.height() * 0.3);
  stem.lineTo(c.x() - r * 0.9, c.y() + box.height() * 0.3);
  stem.closeSubpath();
  p.drawPath(stem);
}

}  // namespace

void paintBanner(QPainter& p, const QRect& area) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(area.topLeft(), area.topRight());
  sky.setColorAt(0, QColor(0x10, 0x2A, 0x4C));
  sky.setColorAt(1, QColor(0x0B, 0x5E, 0x6E));
  p.fillRect(area, sky);
  // A faint arc of the globe behind the name.
  p.setPen(QPen(QColor(255, 255, 255, 28), 1.2));
  p.setBrush(Qt::NoBrush);
  // Four circles with radii from 60 to 108 are centred below the bottom edge, so only their upper
  // arcs cross the banner.
  for (int i = 0; i < 4; ++i)
    p.drawEllipse(QPointF(area.right() - 30, area.bottom() + 40), 60.0 + i * 16, 60.0 + i * 16);

  // A 60-pixel banner gives a shield 43.2 high and 35.4 wide, 8.4 below the top; the text then
  // starts 61 pixels in, at 14 + 35 + 12.
  const qreal shieldH = area.height() * 0.72;
  paintShield(p, QRectF(area.left() + 14, area.top() + (area.height() - shieldH) / 2, shieldH * 0.82, shieldH));

  QFont name(QStringLiteral("Calibri"));
  name.setPixelSize(qRound(area.height() * 0.42));
  name.setBold(true);
  name.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  p.setFont(name);
  p.setPen(QColor(0xF4, 0xF8, 0xFC));
  const int textLeft = area.left() + 14 + qRound(shieldH * 0.82) + 12;
  p.drawText(QRect(textLeft, area.top() + 6, area.width(), area.height() / 2 + 4), Qt::AlignLeft | Qt::AlignBottom,
             QStringLiteral("VELMORA"));
  QFont tag(QStringLiteral("Calibri"));
  tag.setPixelSize(qRound(area.height() * 0.2));
  p.setFont(tag);
  p.setPen(QColor(0x9F, 0xD8, 0xE8));
  p.drawText(QRect(textLeft + 2, area.top() + area.height() / 2 + 10, area.width(), area.height() / 2 - 10),
             Qt::AlignLeft | Qt::AlignTop, QStringLiteral("private  \u00b7  secure  \u00b7  fast"));
  p.restore();
}

void paintApplicationIcon(QPainter& p, int size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // At 32 pixels the margin is 2 and the shield box is 22.88 by 28, starting at x = 4.56, so the
  // shield stays narrower than it is tall.
  const qreal margin = size / 16.0;
  paintShield(p, QRectF(margin + size * 0.08, margin, size - 2 * margin - size * 0.16, size - 2 * margin));
  p.restore();
}

QImage applicationIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  paintApplicationIcon(p, size);
  // Ending the painter releases the image, so all drawing is finished before it is returned.
  p.end();
  return image;
}

std::string applicationIconSvg() {
  // The same shield as applicationIconImage draws, on a 256 pixel canvas.
  constexpr double size = 256, margin = size / 16.0;
  const double x = margin + size * 0.08, y = margin, w = size - 2 * margin - size * 0.16, h = size - 2 * margin;
  const double r = w * 0.13, cx = x + w / 2, cy = y + h * 0.42, stemH = h * 0.3;
  // Every coordinate is written with two decimals, matching the shapes that paintShield draws on a
  // 256-pixel canvas.
  auto n = [](double v) { return QString::number(v, 'f', 2).toStdString(); };
  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
  svg += "  <title>Velmora</title>\n";
  svg += "  <defs><linearGradient id=\"fill\" gradientUnits=\"userSpaceOnUse\" x1=\"" + n(x) + "\" y1=\"" + n(y) +
         "\" x2=\"" + n(x + w) + "\" y2=\"" + n(y + h) +
         "\"><stop offset=\"0\" stop-color=\"#4FC3F7\"/><stop offset=\"1\" stop-color=\"#1E6FC4\"/>"
         "</linearGradient></defs>\n";
  svg += "  <path d=\"M" + n(x + w / 2) + "," + n(y) + " L" + n(x + w) + "," + n(y + h * 0.18) + " C" + n(x + w) + "," +
         n(y + h * 0.62) + " " + n(x + w * 0.78) + "," + n(y + h * 0.86) + " " + n(x + w / 2) + "," + n(y + h) + " C" +
         n(x + w * 0.22) + "," + n(y + h * 0.86) + " " + n(x) + "," + n(y + h * 0.62) + " " + n(x) + "," +
         n(y + h * 0.18) + " Z\" fill=\"url(#fill)\" stroke=\"#E8F4FF\" stroke-width=\"" + n(w / 16) + "\"/>\n";
  svg += "  <circle cx=\"" + n(cx) + "\" cy=\"" + n(cy) + "\" r=\"" + n(r) + "\" fill=\"#121B2A\"/>\n";
  svg += "  <path d=\"M" + n(cx - r * 0.55) + "," + n(cy) + " L" + n(cx + r * 0.55) + "," + n(cy) + " L" + n(cx + r * 0.9) +
         "," + n(cy + stemH) + " L" + n(cx - r * 0.9) + "," + n(cy + stemH) + " Z\" fill=\"#121B2A\"/>\n";
  svg += "</svg>\n";
  return svg;
}

QIcon applicationIcon() {
  QIcon icon;
  // Each listed size is rendered on its own, so the icon is drawn at those sizes rather than
  // scaled.
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(applicationIconImage(size)));
  return icon;
}

}  // namespace velmora
