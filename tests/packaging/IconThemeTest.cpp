// The icon theme's pictures that the menu entry shows: every PNG size and
// the scalable SVG draw the window's own 16 x 16 icon, pixel for pixel.
#include "forms/MainForm.h"

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

const QString ThemeFolder = QStringLiteral(KELVO_ICON_THEME_FOLDER);

QImage WindowIcon()
{
    return ProgramIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(IconTheme, EveryPngSizeIsTheWindowIconWithSquarePixels)
{
    const QImage icon = WindowIcon();
    ASSERT_EQ(icon.size(), QSize(16, 16));
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage png = QImage(ThemeFolder + QStringLiteral("/%1x%1/apps/kelvo32.png").arg(size))
                               .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(png.size(), QSize(size, size));
        int differences = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                differences += png.pixel(x, y) != icon.pixel(x * 16 / size, y * 16 / size);
        EXPECT_EQ(differences, 0);
    }
}

// Paints the SVG's rectangles (the only shape it holds) onto a transparent picture.
QImage DrawnSvg(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader svg(&file);
    QImage picture;
    while (!svg.atEnd()) {
        if (svg.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = svg.attributes();
        if (svg.name() == QLatin1String("svg")) {
            EXPECT_EQ(a.value("viewBox"), QLatin1String("0 0 16 16"));
            picture = QImage(16, 16, QImage::Format_ARGB32);
            picture.fill(0);
        } else if (svg.name() == QLatin1String("rect")) {
            const int x = a.value("x").toInt(), y = a.value("y").toInt();
            const int width = a.value("width").toInt(), height = a.value("height").toInt();
            const QRgb rgb = a.value("fill").mid(1).toUInt(nullptr, 16);
            const int alpha = a.hasAttribute("fill-opacity") ? qRound(a.value("fill-opacity").toDouble() * 255) : 255;
            EXPECT_TRUE(QRect(0, 0, 16, 16).contains(QRect(x, y, width, height))) << x << "," << y;
            for (int row = y; row < y + height; ++row)
                for (int column = x; column < x + width; ++column)
                    if (picture.valid(column, row))
                        picture.setPixel(column, row, qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha));
        } else {
            ADD_FAILURE() << "unexpected element " << svg.name().toString().toStdString();
        }
    }
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    return picture;
}

TEST(IconTheme, TheScalableSvgDrawsTheWindowIcon)
{
    const QImage drawn = DrawnSvg(ThemeFolder + QStringLiteral("/scalable/apps/kelvo32.svg"));
    const QImage icon = WindowIcon();
    ASSERT_EQ(drawn.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            // Fully transparent pixels may differ in colour; they are drawn as nothing.
            if (qAlpha(icon.pixel(x, y)) != 0 || qAlpha(drawn.pixel(x, y)) != 0) {
                EXPECT_EQ(drawn.pixel(x, y), icon.pixel(x, y)) << x << "," << y;
            }
}

} // namespace
} // namespace kelvo
