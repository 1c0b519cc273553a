#pragma once
// The client's pictures, drawn in code so that the program needs no image files: the banner
// across the top of the window and the application icon (window and tray).

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <string>

namespace velmora {

void paintBanner(QPainter& painter, const QRect& area);
// The icon's shield drawn into a size x size square.
void paintApplicationIcon(QPainter& painter, int size);
QIcon applicationIcon();
// The icon drawn at one size, on a transparent ground; needs no running application.
QImage applicationIconImage(int size);
// The same icon as a scalable (SVG) document.
std::string applicationIconSvg();

}  // namespace velmora
