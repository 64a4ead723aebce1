// The spin edit of the range inputs: whole numbers from 1 to 2147483647,
// stepped by 1 with the arrow keys and the spin buttons.
//
// The value is the whole number in the text.  A text that is not a whole
// number reads as the minimum, 1; a number outside the range reads as the
// nearer end of it.  When the focus leaves the control the text is set to
// the value it reads as.  Typing a number past the top gives the top at
// once: the spin box would otherwise refuse the keystroke and leave a
// shorter number.
#pragma once

#include <QSpinBox>

#include <cstdint>

namespace kelvo {

class TSpinEdit : public QSpinBox {
public:
    static constexpr std::int32_t MinValue = 1;
    static constexpr std::int32_t MaxValue = 2147483647;

    explicit TSpinEdit(QWidget* parent = nullptr);

    // The value of the current text, by the rule above.
    std::int32_t Value() const;
    // Sets the value, clamped into the range.
    void SetValue(long long value);

    // The text as the user would have typed it, not yet taken as the value.
    void SetText(const QString& text);
    QString Text() const;

    // The value that a text reads as.
    static std::int32_t ValueOfText(const QString& text);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace kelvo
