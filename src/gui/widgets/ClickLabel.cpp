/*
 * A left press arms the label and the next left release disarms it, reporting a click only if the
 * pointer is then still inside the label.
 */
#include "widgets/ClickLabel.h"

#include <QMouseEvent>

namespace kelvo {

TClickLabel::TClickLabel(QWidget* parent)
    : QLabel(parent)
{
}

void TClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        FPressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && FPressed) {
        // Cleared even when the release falls outside, so no press is left over.
        FPressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint()) && OnClick)
            OnClick();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace kelvo
