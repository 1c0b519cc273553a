#pragma once
// The client's pictures, drawn in code so that the program needs no image files: the banner
// across the top of the window and the application icon (window and tray).

#include <QIcon>
#include <QPainter>
#include <QRect>

namespace velmora {

void paintBanner(QPainter& painter, const QRect& area);
// The icon's shield drawn into a size x size square.
void paintApplicationIcon(QPainter& painter, int size);
QIcon applicationIcon();

}  // namespace velmora
