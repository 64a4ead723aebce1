// The rate limit of a session, on a clock of the test's own.
#include "net/RateLimiter.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using TClock = TRateLimiter::TClock;

TEST(RateLimiterTest, WithoutALimitNothingWaits)
{
    TRateLimiter limiter;
    const TClock::time_point now{};
    limiter.Take(1u << 30, now);
    EXPECT_FALSE(limiter.Limited());
    EXPECT_EQ(limiter.Delay(now), 0ms);
}

TEST(RateLimiterTest, ABigPieceIsPaidForWithAWait)
{
    TRateLimiter limiter(1000); // 1000 bytes per second, a bucket of 250
    TClock::time_point now{};
    EXPECT_EQ(limiter.Delay(now), 0ms);
    limiter.Take(250, now);
    EXPECT_EQ(limiter.Delay(now), 0ms) << "the bucket is just empty";
    limiter.Take(1000, now);
    EXPECT_EQ(limiter.Delay(now), 1000ms);
    now += 400ms;
    EXPECT_EQ(limiter.Delay(now), 600ms);
    now += 600ms;
    EXPECT_EQ(limiter.Delay(now), 0ms);
}

TEST(RateLimiterTest, AnIdleStretchSavesUpAQuarterOfASecondAtMost)
{
    TRateLimiter limiter(1000);
    TClock::time_point now{};
    limiter.Delay(now);
    now += 1h;
    limiter.Take(250, now);
    EXPECT_EQ(limiter.Delay(now), 0ms);
    limiter.Take(1, now);
    EXPECT_EQ(limiter.Delay(now), 1ms);
}

TEST(RateLimiterTest, OverALongStretchTheRateHolds)
{
    // A transfer that takes 700 bytes whenever it may, for 60 seconds of
    // the test's clock: the rate, plus at most one bucket and one piece.
    constexpr std::uint64_t Rate = 10000;
    TRateLimiter limiter(Rate);
    TClock::time_point now{};
    const TClock::time_point end = now + 60s;
    std::uint64_t taken = 0;
    while (now < end) {
        if (limiter.Delay(now) == 0ms) {
            limiter.Take(700, now);
            taken += 700;
        }
        now += 7ms;
    }
    EXPECT_LE(taken, Rate * 60 + Rate / 4 + 700);
    EXPECT_GE(taken, Rate * 60 - 700);
}

} // namespace
} // namespace kelvo
