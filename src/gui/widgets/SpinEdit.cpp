/*
 * The text in the line edit is what counts here, not the number the spin box has stored: Value
 * reads it afresh through ValueOfText on each call. While the user types, validate replaces a
 * number past the top with the maximum. On loss of focus, focusOutEvent writes the value read back
 * into the control.
 */
#include "widgets/SpinEdit.h"

#include <QLineEdit>

#include <algorithm>

namespace kelvo {

TSpinEdit::TSpinEdit(QWidget* parent)
    : QSpinBox(parent)
{
    setRange(MinValue, MaxValue);
    setSingleStep(1);
    setValue(MinValue);
    setAccelerated(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

std::int32_t TSpinEdit::ValueOfText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return MinValue;
    const bool negative = trimmed.startsWith(QLatin1Char('-'));
    const qsizetype digitsFrom = (negative || trimmed.startsWith(QLatin1Char('+'))) ? 1 : 0;
    if (digitsFrom == trimmed.size())
        return MinValue;
    // Once only digits follow the sign, a failed conversion below can only mean overflow.
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i)
        if (trimmed[i] < QLatin1Char('0') || trimmed[i] > QLatin1Char('9'))
            return MinValue;

    bool ok = false;
    const long long number = trimmed.toLongLong(&ok);
    if (!ok) // a whole number too long even for 64 bits
        return negative ? MinValue : MaxValue;
    // "-5" gives 1 and "3000000000" gives 2147483647.
    return static_cast<std::int32_t>(std::clamp<long long>(number, MinValue, MaxValue));
}

std::int32_t TSpinEdit::Value() const
{
    return ValueOfText(lineEdit()->text());
}

void TSpinEdit::SetValue(long long value)
{
    // Clamped before the cast, so 5000000000 becomes the maximum instead of wrapping.
    setValue(static_cast<int>(std::clamp<long long>(value, MinValue, MaxValue)));
}

void TSpinEdit::SetText(const QString& text)
{
    lineEdit()->setText(text);
}

QString TSpinEdit::Text() const
{
    return lineEdit()->text();
}

QValidator::State TSpinEdit::validate(QString& input, int& pos) const
{
    const QString trimmed = input.trimmed();
    // Signed or empty text is no match and goes to the spin box's own check.
    const bool digits = !trimmed.isEmpty() && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (digits) {
        bool ok = false;
        const qulonglong number = trimmed.toULongLong(&ok);
        if (!ok || number > static_cast<qulonglong>(MaxValue)) {
            input = QString::number(MaxValue);
            // The text was replaced, so the cursor moves to its new end.
            pos = static_cast<int>(input.size());
            return QValidator::Acceptable;
        }
    }
    return QSpinBox::validate(input, pos);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    // The spin box alone would bring back its last valid value for a text
    // that is not a number; the control's rule makes it the minimum.
    const std::int32_t value = Value();
    // The value must be read before this call, which can rewrite the text.
    QSpinBox::focusOutEvent(event);
    SetValue(value);
}

} // namespace kelvo
