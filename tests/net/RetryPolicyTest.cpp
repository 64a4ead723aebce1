// Which failures are tried again, after which pause, and what a Retry-After
// header asks for.
#include "net/RetryPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TEST(RetryPolicyTest, OnlyFailuresThatMayPassAreTriedAgain)
{
    struct TCase {
        const char* Name;
        TFetchFailure Failure;
        bool MayPass;
    };
    const TCase cases[] = {
        {"connection refused", TFetchFailure::OfTransfer(TTransferFailure::Connect), true},
        {"connection reset", TFetchFailure::OfTransfer(TTransferFailure::Broken), true},
        {"silent connection", TFetchFailure::OfTransfer(TTransferFailure::TimedOut), true},
        {"answer cut short", TFetchFailure::OfTransfer(TTransferFailure::CutShort), true},
        {"unknown host", TFetchFailure::OfTransfer(TTransferFailure::NameUnknown), false},
        {"answer too large", TFetchFailure::OfTransfer(TTransferFailure::TooLarge), false},
        {"transfer coding refused", TFetchFailure::OfTransfer(TTransferFailure::Coding), false},
        {"stopped", TFetchFailure::OfTransfer(TTransferFailure::Abandoned), false},
        {"malformed address", TFetchFailure::OfTransfer(TTransferFailure::Other), false},
        {"429", TFetchFailure::OfStatus(429), true},
        {"500", TFetchFailure::OfStatus(500), true},
        {"502", TFetchFailure::OfStatus(502), true},
        {"503", TFetchFailure::OfStatus(503), true},
        {"504", TFetchFailure::OfStatus(504), true},
        {"400", TFetchFailure::OfStatus(400), false},
        {"401", TFetchFailure::OfStatus(401), false},
        {"403", TFetchFailure::OfStatus(403), false},
        {"404", TFetchFailure::OfStatus(404), false},
        {"408", TFetchFailure::OfStatus(408), false},
        {"410", TFetchFailure::OfStatus(410), false},
        {"501", TFetchFailure::OfStatus(501), false},
        {"505", TFetchFailure::OfStatus(505), false},
        {"an empty 200", TFetchFailure::OfStatus(200), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MayPass(c.Failure), c.MayPass) << c.Name;
}

TEST(RetryPolicyTest, PausesDoubleUpToTheLongestOrFollowWhatTheServerAsks)
{
    const TRetryPolicy policy{.Tries = 100, .FirstPause = 1s, .LongestPause = 60s};
    struct TCase {
        int FailedAttempts;
        std::optional<milliseconds> Asked;
        milliseconds Pause;
    };
    const TCase cases[] = {
        {1, {}, 1s}, {2, {}, 2s}, {3, {}, 4s},     {6, {}, 32s}, {7, {}, 60s},  {99, {}, 60s},
        {1, 5s, 5s}, {3, 0s, 0s}, {1, 3600s, 60s}, {1, -4s, 0s}, {1, 60s, 60s}, {2, 1500ms, 1500ms},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RetryPause(policy, c.FailedAttempts, c.Asked), c.Pause)
            << c.FailedAttempts << " failed, asked " << (c.Asked ? c.Asked->count() : -1);

    // The same doubling from a short first pause, as tests use it.
    const TRetryPolicy quick{.Tries = 3, .FirstPause = 20ms, .LongestPause = 50ms};
    EXPECT_EQ(RetryPause(quick, 1), 20ms);
    EXPECT_EQ(RetryPause(quick, 2), 40ms);
    EXPECT_EQ(RetryPause(quick, 3), 50ms);
}

TEST(RetryPolicyTest, RetryAfterIsSecondsOrAnHttpDate)
{
    // Sun, 06 Nov 1994 08:49:37 GMT
    const auto now = std::chrono::system_clock::from_time_t(784111777);
    struct TCase {
        const char* Value;
        std::optional<milliseconds> Delay;
    };
    const TCase cases[] = {
        {"120", 120s},
        {" 7 ", 7s},
        {"0", 0s},
        {"99999999999999999999", std::chrono::seconds(1000000000)},
        {"Sun, 06 Nov 1994 08:50:07 GMT", 30s},   // RFC 1123
        {"Sunday, 06-Nov-94 08:51:37 GMT", 120s}, // RFC 850
        {"Sun Nov  6 08:49:47 1994", 10s},        // asctime
        {"Sat, 05 Nov 1994 08:49:37 GMT", 0s},    // gone by
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RetryAfterDelay(c.Value, now), c.Delay) << '"' << c.Value << '"';
}

} // namespace
} // namespace kelvo
