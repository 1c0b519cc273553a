// Writes the application icon into an icon theme tree: hicolor/SIZExSIZE/apps/velmora.png for the
// usual sizes and hicolor/scalable/apps/velmora.svg. Run at build time, so the installed icons are
// always the program's own artwork.
//
// Usage: velmora-icons OUTPUT_DIRECTORY

#include <QDir>
#include <QFile>
#include <cstdio>

#include "gui/Artwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-icons OUTPUT_DIRECTORY\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor");
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString dir = root + QStringLiteral("/%1x%1/apps").arg(size);
    if (!QDir().mkpath(dir) || !velmora::applicationIconImage(size).save(dir + QStringLiteral("/velmora.png"), "PNG")) {
      std::fprintf(stderr, "velmora-icons: cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  const QString scalable = root + QStringLiteral("/scalable/apps");
  QFile svg(scalable + QStringLiteral("/velmora.svg"));
  const std::string text = velmora::applicationIconSvg();
  if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      svg.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    std::fprintf(stderr, "velmora-icons: cannot write %s\n", qPrintable(svg.fileName()));
    return 1;
  }
  return 0;
}
