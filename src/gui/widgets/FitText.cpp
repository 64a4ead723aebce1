#include "widgets/FitText.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace kelvo {
namespace {

const char* const DesignGeometryProperty = "designGeometry";

} // namespace

bool TightenToFit(QWidget& control, const QString& text, int width)
{
    QFont font = control.font();
    // Only absolute spacing is in pixels; any other kind counts from 0.
    const qreal start = font.letterSpacingType() == QFont::AbsoluteSpacing ? font.letterSpacing() : 0.0;
    // Step 0 measures the font as it is and leaves the control untouched if that fits; from a
    // start of 0, step 3 tries -0.3 pixels.
    for (int step = 0; step <= 10; ++step) {
        if (step > 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, start - step / 10.0);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) {
            if (step > 0)
                control.setFont(font);
            return true;
        }
    }
    // Even the tightest step is too wide, but it is kept.
    control.setFont(font);
    return false;
}

void TightenCaptions(QWidget& window)
{
    for (QLabel* label : window.findChildren<QLabel*>())
        if (!label->wordWrap() && !label->text().isEmpty())
            TightenToFit(*label, label->text(), label->contentsRect().width());
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) {
        const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
            + box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        TightenToFit(*box, box->text(), box->contentsRect().width() - indicator);
    }
}

void KeepDesignPlace(QLabel& label)
{
    label.setProperty(DesignGeometryProperty, label.geometry());
}

void FitToText(QLabel& label)
{
    const QRect design = label.property(DesignGeometryProperty).toRect();
    if (design.isNull())
        return;
    QRect fitted = design;
    fitted.setWidth(std::max(design.width(), label.sizeHint().width()));
    if (label.alignment() & Qt::AlignRight)
        fitted.moveRight(design.right());
    label.setGeometry(fitted);
}

} // namespace kelvo
