// kelvo-make-icons <drawing.svg> <folder>: the icon theme's pictures of the
// menu entry, made at build time from the program's mark drawn as shapes
// (packaging/kelvo32.svg):
//   <folder>/hicolor/scalable/apps/kelvo32.svg   the drawing itself;
//   <folder>/hicolor/<n>x<n>/apps/kelvo32.png    the drawing rendered at
//       n = 16, 32, 48, 64, 128, 256 pixels, with smooth edges.
// The window and its notification-area icon keep their own 16 x 16 picture
// (favicon.ico).  The output depends on the drawing alone.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

namespace {

constexpr int PngSizes[] = {16, 32, 48, 64, 128, 256};

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray PngBytes(QSvgRenderer& drawing, int size)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing.render(&painter, QRectF(0, 0, size, size));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kelvo-make-icons <drawing.svg> <folder>\n");
        return 64;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    const QByteArray svg = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    QSvgRenderer drawing(svg);
    if (!drawing.isValid()) {
        std::fprintf(stderr, "kelvo-make-icons: %s is no drawing\n", argv[1]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/hicolor");
    bool written = WriteFile(folder + QStringLiteral("/scalable/apps/kelvo32.svg"), svg);
    for (const int size : PngSizes)
        written = WriteFile(folder + QStringLiteral("/%1x%1/apps/kelvo32.png").arg(size), PngBytes(drawing, size))
            && written;
    if (!written) {
        std::fprintf(stderr, "kelvo-make-icons: %s cannot be written\n", qPrintable(folder));
        return 1;
    }
    return 0;
}
