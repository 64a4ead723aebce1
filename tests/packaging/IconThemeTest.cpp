// The icon theme's pictures that the menu entry shows: the scalable drawing,
// and PNGs rendered from it that are crisp at every size, not the window's
// 16 x 16 icon enlarged, yet draw the same mark as that icon.
//
// The folder is the build's (packaging/icons/hicolor), or the one that
// KELVO_ICON_THEME_FOLDER names: scripts/package-check.sh points it at the
// files of the built package.
#include "forms/MainForm.h"

#include <QImage>
#include <QSvgRenderer>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kelvo {
namespace {

constexpr int Sizes[] = {16, 32, 48, 64, 128, 256};

QString ThemeFolder()
{
    const QString folder = qEnvironmentVariable("KELVO_ICON_THEME_FOLDER");
    return folder.isEmpty() ? QStringLiteral(KELVO_ICON_THEME_FOLDER) : folder;
}

QString SvgPath()
{
    return ThemeFolder() + QStringLiteral("/scalable/apps/kelvo32.svg");
}

QImage Png(int size)
{
    return QImage(ThemeFolder() + QStringLiteral("/%1x%1/apps/kelvo32.png").arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

int Difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// A pixel of an edge: neither clear nor one of the mark's two solid colours.
bool IsEdge(QRgb pixel)
{
    if (qAlpha(pixel) < 8)
        return false;
    return Difference(pixel, qRgba(0xFF, 0x44, 0x07, 0xFF)) > 24
        && Difference(pixel, qRgba(0xFF, 0xFF, 0xFF, 0xFF)) > 24;
}

// Enlarging the 16 x 16 picture square by square gives blocks without
// edges; smoothing it gives wide blurred edges.  A drawing rendered at the
// size has thin smooth edges wherever its shapes are not upright.
TEST(IconTheme, LargeSizesAreDrawnCrispNotEnlarged)
{
    const QImage small = Png(16);
    ASSERT_FALSE(small.isNull());
    for (const int size : {48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage png = Png(size);
        ASSERT_EQ(png.size(), QSize(size, size));
        const QImage blocks = small.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        int unlikeBlocks = 0;
        int edges = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                unlikeBlocks += Difference(png.pixel(x, y), blocks.pixel(x, y)) > 32;
                edges += IsEdge(png.pixel(x, y));
            }
        }
        EXPECT_GT(unlikeBlocks, size * size / 25) << "the PNG is the 16 x 16 picture enlarged";
        EXPECT_GT(edges, size) << "no smooth edge: a picture of squares";
        EXPECT_LT(edges, 8 * size) << "edges wider than a pixel or two: a blurred picture";
    }
}

// Every PNG of the theme, averaged over squares of size / 16, is the
// window's icon (favicon.ico, drawn on its own, not from the drawing): the
// theme and the window show one mark at every size.
TEST(IconTheme, EveryPngIsTheMarkOfTheWindowIcon)
{
    QSvgRenderer drawing(SvgPath());
    ASSERT_TRUE(drawing.isValid()) << SvgPath().toStdString();
    const QImage icon = ProgramIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(16, 16));
    for (const int size : Sizes) {
        SCOPED_TRACE(size);
        const QImage png = Png(size);
        ASSERT_EQ(png.size(), QSize(size, size));
        const int square = size / 16;
        int total = 0;
        int worst = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                long alpha = 0, red = 0, green = 0, blue = 0;
                for (int dy = 0; dy < square; ++dy) {
                    for (int dx = 0; dx < square; ++dx) {
                        const QRgb pixel = png.pixel(x * square + dx, y * square + dy);
                        alpha += qAlpha(pixel);
                        red += qRed(pixel) * qAlpha(pixel);
                        green += qGreen(pixel) * qAlpha(pixel);
                        blue += qBlue(pixel) * qAlpha(pixel);
                    }
                }
                const QRgb wanted = icon.pixel(x, y);
                int difference = std::abs(static_cast<int>(alpha / (square * square)) - qAlpha(wanted));
                if (alpha > 0 && qAlpha(wanted) > 0)
                    difference = std::max(
                        difference,
                        Difference(qRgba(static_cast<int>(red / alpha), static_cast<int>(green / alpha),
                                         static_cast<int>(blue / alpha), qAlpha(wanted)),
                                   wanted));
                total += difference;
                worst = std::max(worst, difference);
            }
        }
        EXPECT_LT(total / 256, 10) << "the picture and the window's icon differ on average";
        EXPECT_LT(worst, 100) << "a square of the picture is far from the window's icon";
    }
}

} // namespace
} // namespace kelvo
