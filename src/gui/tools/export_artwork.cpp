// Writes the client's artwork as files for the Windows build, which has no Qt to draw it: the
// banner as 24-bit BMPs (96 and 192 dpi) and the application icon as a multi-size ICO.
// Usage: velmora-export-artwork OUTPUT_DIRECTORY

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <cstdio>
#include <vector>

#include "gui/Artwork.h"

namespace {

constexpr int kBannerWidth = 278;
constexpr int kBannerHeight = 56;

bool writeBanner(const QString& path, int scale) {
  // Painted in the banner's own 278 x 56 coordinates and scaled, so scale 2 gives 556 x 112;
  // pixels the painter leaves alone stay black from the fill.
  QImage image(kBannerWidth * scale, kBannerHeight * scale, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  p.scale(scale, scale);
  velmora::paintBanner(p, QRect(0, 0, kBannerWidth, kBannerHeight));
  p.end();
  // Converted to RGB888 so the BMP is written at 24 bits per pixel.
  return image.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
}

// Little-endian, as the BMP and ICO headers store their fields.
void put16(QByteArray& out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray& out, quint32 v) {
  for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// One icon image as a 32-bit DIB with its AND mask (bottom-up rows), as icon files hold them.
QByteArray dibEntry(const QImage& argb) {
  const int n = argb.width();
  QByteArray out;
  put32(out, 40);
  put32(out, quint32(n));
  // The height counts the colour image and the AND mask together, hence twice the width.
  put32(out, quint32(2 * n));
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  for (int y = n - 1; y >= 0; --y)
    for (int x = 0; x < n; ++x) {
      const QRgb c = argb.pixel(x, y);
      out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(qAlpha(c)));
    }
  // Each mask row is padded to whole 32-bit words: n = 16 gives 4 bytes, and n = 40 gives 8.
  const int maskStride = ((n + 31) / 32) * 4;
  for (int y = n - 1; y >= 0; --y) {
    QByteArray row(maskStride, '\0');
    for (int x = 0; x < n; ++x)
      if (qAlpha(argb.pixel(x, y)) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    out.append(row);
  }
  return out;
}

bool writeIcon(const QString& path) {
  const std::vector<int> sizes{16, 20, 24, 32, 40, 48, 64, 256};
  std::vector<QByteArray> images;
  for (int size : sizes) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    velmora::paintApplicationIcon(p, size);
    p.end();
    // The largest size is stored as PNG data rather than as a DIB.
    if (size == 256) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      images.push_back(png);
    } else {
      images.push_back(dibEntry(image));
    }
  }
  QByteArray out;
  put16(out, 0);
  put16(out, 1);
  put16(out, quint16(sizes.size()));
  // The first image starts after the 6-byte header and one 16-byte entry per size: 6 + 16 × 8 =
  // 134.
  quint32 offset = 6 + 16 * quint32(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const int s = sizes[i];
    // A width and height byte of 0 stands for 256, which does not fit in a byte.
    out.append(char(s >= 256 ? 0 : s)).append(char(s >= 256 ? 0 : s)).append('\0').append('\0');
    put16(out, 1);
    put16(out, 32);
    put32(out, quint32(images[i].size()));
    put32(out, offset);
    offset += quint32(images[i].size());
  }
  for (const QByteArray& image : images) out.append(image);
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

}  // namespace

int main(int argc, char** argv) {
  // Created before the argument check, because painting the artwork needs it.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-export-artwork OUTPUT_DIRECTORY\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  // The && chain stops at the first failed write, so the later files are then not written.
  const bool ok = writeBanner(dir.filePath(QStringLiteral("banner.bmp")), 1) &&
                  writeBanner(dir.filePath(QStringLiteral("banner@2x.bmp")), 2) &&
                  writeIcon(dir.filePath(QStringLiteral("velmora.ico")));
  if (!ok) std::fprintf(stderr, "velmora-export-artwork: could not write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
