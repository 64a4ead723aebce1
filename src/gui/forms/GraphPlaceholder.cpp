/*
 * Fills its background from the palette; a new point replaces the previous one and schedules a
 * repaint, ignoring channel and caption.
 */
#include "forms/GraphPlaceholder.h"

#include "widgets/WindowLook.h"

namespace kelvo {

TGraphPanel::TGraphPanel(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, ColorFromWin(ColorWindowBackground));
    setPalette(look);
}

void TGraphPanel::AddPoint(int, std::int32_t value, const QString&)
{
    FLast = value;
    update();
}

} // namespace kelvo
