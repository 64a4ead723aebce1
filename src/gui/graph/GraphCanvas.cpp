#include "graph/GraphCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace kelvo::graph {

long long TruncClamped(long double value, long long limit)
{
    if (std::isnan(value))
        return 0;
    const long double bound = static_cast<long double>(limit);
    return static_cast<long long>(std::clamp(value, -bound, bound));
}

int TruncToInt(long double value)
{
    return static_cast<int>(TruncClamped(value, kCoordinateLimit));
}

double RoundedStep(long double numerator, long double denominator)
{
    return static_cast<double>(numerator / denominator);
}

int TruncStepProductExact(int count, double step)
{
    const double n = count;
    const double high = n * step;
    if (!std::isfinite(high))
        return TruncToInt(high);
    // count x step == high + low exactly.
    const double low = std::fma(n, step, -high);
    double whole = std::trunc(high);
    // Rounding can only carry the product onto an integer, never past one:
    // when high is whole, the sign of the remainder tells on which side of
    // it the exact product lies.
    if (whole == high) {
        if (high > 0 && low < 0)
            whole -= 1;
        else if (high < 0 && low > 0)
            whole += 1;
    }
    return TruncToInt(whole);
}

int TruncStepProduct(int count, double step)
{
    if constexpr (std::numeric_limits<long double>::digits >= 64)
        return TruncToInt(static_cast<long double>(count) * static_cast<long double>(step));
    else
        return TruncStepProductExact(count, step);
}

namespace {

// floor(numerator / denominator) for denominator > 0.
std::int64_t FloorDiv(std::int64_t numerator, std::int64_t denominator)
{
    std::int64_t quotient = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0)
        --quotient;
    return quotient;
}

} // namespace

void LineTo(QImage& image, QPoint from, QPoint to, QRgb colour)
{
    const std::int64_t dx = std::int64_t(to.x()) - from.x();
    const std::int64_t dy = std::int64_t(to.y()) - from.y();
    if ((dx == 0 && dy == 0) || image.isNull())
        return;

    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t steps = xMajor ? std::llabs(dx) : std::llabs(dy);
    const std::int64_t majorStart = xMajor ? from.x() : from.y();
    const std::int64_t minorStart = xMajor ? from.y() : from.x();
    const std::int64_t minorDelta = xMajor ? dy : dx;
    const int majorSign = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const std::int64_t majorExtent = xMajor ? image.width() : image.height();
    const std::int64_t minorExtent = xMajor ? image.height() : image.width();

    // Pixel t (0 <= t < steps) lies at major = majorStart + sign * t; only
    // the t whose major coordinate falls inside the image are visited.
    std::int64_t first = 0;
    std::int64_t last = steps - 1;
    if (majorSign > 0) {
        first = std::max(first, -majorStart);
        last = std::min(last, majorExtent - 1 - majorStart);
    } else {
        first = std::max(first, majorStart - (majorExtent - 1));
        last = std::min(last, majorStart);
    }

    for (std::int64_t t = first; t <= last; ++t) {
        const std::int64_t major = majorStart + majorSign * t;
        // Nearest pixel to the ideal line, halves toward larger coordinates.
        const std::int64_t minor = minorStart + FloorDiv(2 * t * minorDelta + steps, 2 * steps);
        if (minor < 0 || minor >= minorExtent)
            continue;
        image.setPixel(int(xMajor ? major : minor), int(xMajor ? minor : major), colour);
    }
}

} // namespace kelvo::graph
