/*
 * Paints the logo into an image in memory: the bar, the name centred on it, then the hand, scaled
 * up from a character pattern and centred in the space below.
 */
#include "widgets/Logo.h"

#include "widgets/WindowLook.h"

#include <QFont>
#include <QPainter>

#include <array>
#include <string_view>

namespace kelvo {
namespace {

// The hand, one character a pixel: '#' outline (black), '.' inside (white),
// ' ' background.
constexpr std::array<std::string_view, 17> Hand = {
    "      ##         ", "     #..#        ", "     #..#        ", "     #..#        ", "     #..###      ",
    "     #..#..###   ", "  ## #..#..#..## ", " #..##..#..#..#.#", " #...#........#.#", "  #.............#",
    "  #.............#", "   #............#", "   #...........# ", "    #..........# ", "    #.........#  ",
    "     #........#  ", "     ##########  ",
};

constexpr int BarHeight = 26;
// Each character becomes a 3 x 3 square, so the 17 x 17 pattern takes 51 of the 56 rows under the
// bar; a scale of 4 would need 68.
constexpr int HandScale = 3;

} // namespace

QImage KelvoLogo()
{
    QImage logo(LogoWidth, LogoHeight, QImage::Format_RGB888);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    logo.fill(Qt::white);

    QPainter painter(&logo);
    painter.fillRect(0, 0, LogoWidth, BarHeight, ColorFromColorRef(ColorOrangeRed));

    QFont name(WindowFontFamily());
    name.setStyleHint(QFont::SansSerif);
    // A size in pixels, unlike one in points, does not change with the screen's resolution.
    name.setPixelSize(20);
    name.setBold(true);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, LogoWidth, BarHeight), Qt::AlignCenter, QStringLiteral("KELVO"));

    const int handWidth = static_cast<int>(Hand[0].size()) * HandScale;
    const int handHeight = static_cast<int>(Hand.size()) * HandScale;
    // Here left is (214 - 51) / 2 = 81 and top is 26 + 5 / 2 = 28, both rounded down.
    const int left = (LogoWidth - handWidth) / 2;
    const int top = BarHeight + (LogoHeight - BarHeight - handHeight) / 2;
    for (int row = 0; row < static_cast<int>(Hand.size()); ++row) {
        for (int column = 0; column < static_cast<int>(Hand[row].size()); ++column) {
            const char pixel = Hand[row][column];
            if (pixel == ' ')
                continue;
            painter.fillRect(left + column * HandScale, top + row * HandScale, HandScale, HandScale,
                             pixel == '#' ? Qt::black : Qt::white);
        }
    }
    // The painter would otherwise still be active on the image when it is returned.
    painter.end();
    return logo;
}

} // namespace kelvo
