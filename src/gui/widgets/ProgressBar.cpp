/*
 * The setters store their value and ask for a repaint, and paintEvent later draws the whole bar
 * from the stored fields: background and outline first, then the shaded fill, as wide as
 * FilledWidth says. SetPosition and SetMax keep the position within 0..FMax and FMax at 1 or more,
 * so the division in FilledWidth never meets a zero.
 */
#include "widgets/ProgressBar.h"

#include "widgets/WindowLook.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kelvo {
namespace {

constexpr int Inset = 1; // the outline's width

double Radius(const QRectF& r)
{
    // Low bars get half-round ends: a height of 6 gives a radius of 3, and from 8 up it stays 4.
    return std::min(4.0, r.height() / 2.0);
}

QLinearGradient Cylinder(const QRectF& r, const QColor& color, TBarLook look)
{
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    if (look == TBarLook::Glass) {
        shade.setColorAt(0.0, color.lighter(150));
        shade.setColorAt(0.45, color.lighter(115));
        // So close below the 0.45 stop, this one makes the highlight end in a visible edge.
        shade.setColorAt(0.5, color);
        shade.setColorAt(1.0, color.darker(130));
    } else {
        shade.setColorAt(0.0, color.darker(125));
        shade.setColorAt(0.3, color.lighter(135));
        shade.setColorAt(0.55, color);
        shade.setColorAt(1.0, color.darker(150));
    }
    return shade;
}

} // namespace

TProgressBar::TProgressBar(TBarLook look, QWidget* parent)
    : QWidget(parent)
    , FLook(look)
    , FBarColor(ColorFromColorRef(ColorOrangeRed))
    , FBackgroundColor(ColorFromColorRef(ColorWindowBackground))
    , FOutlineColor(ColorFromColorRef(ColorOutline))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TProgressBar::SetPosition(int position)
{
    position = std::clamp(position, 0, FMax);
    if (position == FPosition)
        return;
    FPosition = position;
    update();
}

void TProgressBar::SetMax(int max)
{
    FMax = std::max(max, 1);
    // A position of 80 under a new maximum of 50 becomes 50, a full bar.
    FPosition = std::min(FPosition, FMax);
    update();
}

void TProgressBar::SetBarColor(const QColor& color)
{
    if (color == FBarColor)
        return;
    FBarColor = color;
    update();
}

void TProgressBar::SetBackgroundColor(const QColor& color)
{
    FBackgroundColor = color;
    update();
}

void TProgressBar::SetOutlineColor(const QColor& color)
{
    FOutlineColor = color;
    update();
}

int TProgressBar::FilledWidth() const
{
    const int inner = std::max(0, width() - 2 * Inset);
    // The product is taken in 64 bits, as width times position can exceed an int. The division
    // rounds down: 200 inner pixels at 1 of 300 give 0.
    return static_cast<int>(static_cast<long long>(inner) * FPosition / FMax);
}

void TProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Half a pixel inwards, the pen's centre line runs through pixel centres, so antialiasing
    // doesn't smear the outline over two rows.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(FOutlineColor, 1.0));
    painter.setBrush(FBackgroundColor);
    painter.drawRoundedRect(outer, Radius(outer), Radius(outer));

    const int filled = FilledWidth();
    if (filled <= 0)
        return;
    const QRectF inner(Inset, Inset, filled, height() - 2 * Inset);
    QPainterPath clip;
    const QRectF track = QRectF(rect()).adjusted(Inset, Inset, -Inset, -Inset);
    clip.addRoundedRect(track, Radius(track), Radius(track));
    // A very narrow fill has tighter corners than the track; the clip keeps them from covering the
    // rounded outline.
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Cylinder(inner, FBarColor, FLook));
    painter.drawRoundedRect(inner, Radius(inner), Radius(inner));
}

} // namespace kelvo
