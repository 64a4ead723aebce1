/*
 * Paints the whole group box itself, so the title and frame depend on the font's height and not on
 * the platform's style.
 */
#include "widgets/GroupBox.h"

#include <QPainter>

namespace kelvo {
namespace {

constexpr int TitleLeft = 8;

} // namespace

TGroupBox::TGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
{
}

QRect TGroupBox::TitleRect() const
{
    const QFontMetrics metrics(font());
    return {TitleLeft, 0, metrics.horizontalAdvance(title()), metrics.height()};
}

QRect TGroupBox::FrameRect() const
{
    // A font 15 pixels high puts the top line at 7; the height shrinks by the same 7, so the frame
    // still ends at the box's bottom.
    const int top = QFontMetrics(font()).height() / 2;
    return {0, top, width(), height() - top};
}

void TGroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    // An etched frame: a shadow line with a light line beside it.
    const QRect frame = FrameRect().adjusted(0, 0, -2, -2);
    painter.setPen(palette().color(group, QPalette::Mid));
    painter.drawRect(frame);
    painter.setPen(palette().color(group, QPalette::Light));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height; with this shift
    // that makes two, which is why the frame was narrowed by 2.
    painter.drawRect(frame.translated(1, 1));

    const QRect place = TitleRect();
    // Must follow the frame, since it wipes out the stretch of line behind the title.
    painter.fillRect(place, palette().color(group, QPalette::Window));
    painter.setPen(palette().color(group, QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
}

} // namespace kelvo
