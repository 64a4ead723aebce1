// The article number that a range input's text stands for, as the window's
// range inputs read their text: whole numbers from 1 to 2147483647.
#pragma once

#include <QString>

#include <cstdint>

namespace kelvo {

inline constexpr std::int32_t MinRangeValue = 1;
inline constexpr std::int32_t MaxRangeValue = 2147483647;

// A whole number (blanks around it and a sign allowed) outside the range
// reads as the nearer end of it, however many digits it has; a text that is
// no whole number reads as the minimum.
std::int32_t RangeValueOfText(const QString& text);

} // namespace kelvo
