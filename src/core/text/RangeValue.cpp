/*
 * Reads a typed number by checking its characters first and converting second, so a failed
 * conversion can only mean too many digits.
 */
#include "text/RangeValue.h"

#include <algorithm>

namespace kelvo {

std::int32_t RangeValueOfText(const QString& text)
{
    const QString trimmed = text.trimmed();
    const bool negative = trimmed.startsWith(QLatin1Char('-'));
    const QStringView digits = QStringView(trimmed).mid(negative || trimmed.startsWith(QLatin1Char('+')) ? 1 : 0);
    // Only ASCII digits may follow the sign: an empty text, "-" and "1.5" all give 1.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return MinRangeValue;
    bool ok = false;
    const long long number = trimmed.toLongLong(&ok);
    if (!ok) // more digits than even 64 bits take
        return negative ? MinRangeValue : MaxRangeValue;
    return static_cast<std::int32_t>(std::clamp<long long>(number, MinRangeValue, MaxRangeValue));
}

} // namespace kelvo
