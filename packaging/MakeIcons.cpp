// kelvo-make-icons <folder>: writes the window's own icon, the 16 x 16
// picture that the program ships, into <folder>/hicolor for the desktop's
// icon theme:
//   hicolor/<n>x<n>/apps/kelvo32.png   n = 16, 32, 48, 64, 128, 256, every
//                                      pixel an n/16 square, so the letter
//                                      stays as sharp as in the window;
//   hicolor/scalable/apps/kelvo32.svg  the same picture drawn as squares.
// The output depends on the picture alone: the same bytes at every build.
#include "archive/Archive.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

constexpr int PngSizes[] = {16, 32, 48, 64, 128, 256};

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray PngBytes(const QImage& picture, int size)
{
    const QImage scaled = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "PNG");
    return bytes;
}

// One rectangle per run of equal pixels in a row; transparent pixels are left out.
QByteArray SvgBytes(const QImage& picture)
{
    QByteArray svg = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    svg += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                          "viewBox=\"0 0 %1 %2\" shape-rendering=\"crispEdges\">\n")
               .arg(picture.width())
               .arg(picture.height())
               .toUtf8();
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width();) {
            const QRgb colour = picture.pixel(x, y);
            int end = x + 1;
            while (end < picture.width() && picture.pixel(end, y) == colour)
                ++end;
            if (qAlpha(colour) != 0) {
                svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" fill=\"#%4\"")
                           .arg(x)
                           .arg(y)
                           .arg(end - x)
                           .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                           .toUtf8();
                if (qAlpha(colour) != 255)
                    svg += QStringLiteral(" fill-opacity=\"%1\"").arg(qAlpha(colour) / 255.0, 0, 'f', 3).toUtf8();
                svg += "/>\n";
            }
            x = end;
        }
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvo-make-icons <folder>\n");
        return 64;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor");
    const std::string ico = kelvo::ResourceBytes("FAVICON_ICO");
    const QImage picture = QImage::fromData(QByteArray(ico.data(), static_cast<qsizetype>(ico.size())), "ICO")
                               .convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull()) {
        std::fprintf(stderr, "kelvo-make-icons: the program's icon cannot be read\n");
        return 2;
    }
    bool written = WriteFile(folder + QStringLiteral("/scalable/apps/kelvo32.svg"), SvgBytes(picture));
    for (const int size : PngSizes)
        written = WriteFile(folder + QStringLiteral("/%1x%1/apps/kelvo32.png").arg(size), PngBytes(picture, size))
            && written;
    if (!written) {
        std::fprintf(stderr, "kelvo-make-icons: %s cannot be written\n", qPrintable(folder));
        return 1;
    }
    return 0;
}
