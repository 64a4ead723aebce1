// Small number helpers.  Rounding as the program shows numbers: to the nearest whole number, a half
// going to the even one (1 of 8 in percent gives 12, 3 of 8 gives 38, 24.5
// gives 24).
#pragma once

#include <cstdint>

namespace kelvo {

// numerator / denominator, rounded half to even; denominator > 0.
constexpr std::uint64_t RoundHalfEven(std::uint64_t numerator, std::uint64_t denominator)
{
    std::uint64_t quotient = numerator / denominator;
    const std::uint64_t rest = numerator % denominator;
    const std::uint64_t other = denominator - rest; // rest compared with half, without overflow
    if (rest > other || (rest == other && quotient % 2u == 1u))
        ++quotient;
    return quotient;
}

static_assert(RoundHalfEven(100, 8) == 12 && RoundHalfEven(300, 8) == 38 && RoundHalfEven(245, 10) == 24);

// The read buffer of one transfer: its size when none is set, and the
// largest, the most the Internet layer reads at once (a buffer setting
// counts by its low 16 bits, 0 meaning the default).
inline constexpr std::int32_t DefaultReadBufferSize = 1024;
inline constexpr std::int32_t LargestReadSize = 65535;

// The value of a hexadecimal digit (either letter case), or -1 for any other byte.
constexpr int HexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace kelvo
