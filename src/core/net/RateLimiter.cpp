/*
 * Keeps a byte allowance that Delay and Take first bring up to date through Fill, so that elapsed
 * time is credited just once. A rate of 0 bypasses the bucket.
 */
#include "net/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace kelvo {

TRateLimiter::TRateLimiter(std::uint64_t bytesPerSecond)
    : FRate(bytesPerSecond)
    , FCapacity(static_cast<double>(bytesPerSecond) / 4)
    , FLevel(FCapacity)
{
}

void TRateLimiter::Fill(TClock::time_point now)
{
    // The first call only starts the clock, as the constructor has already filled the bucket.
    if (!FStarted) {
        FStarted = true;
        FFilled = now;
        return;
    }
    if (now <= FFilled)
        return;
    const double seconds = std::chrono::duration<double>(now - FFilled).count();
    FLevel = std::min(FCapacity, FLevel + seconds * static_cast<double>(FRate));
    FFilled = now;
}

std::chrono::milliseconds TRateLimiter::Delay(TClock::time_point now)
{
    if (!Limited())
        return std::chrono::milliseconds{0};
    Fill(now);
    if (FLevel >= 0)
        return std::chrono::milliseconds{0};
    // Rounded up, so that the wait does not end below zero: at 1000 bytes per second a level of
    // -50 gives 50 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(-FLevel * 1000 / static_cast<double>(FRate))));
}

void TRateLimiter::Take(std::size_t bytes, TClock::time_point now)
{
    if (!Limited())
        return;
    Fill(now);
    FLevel -= static_cast<double>(bytes);
}

} // namespace kelvo
