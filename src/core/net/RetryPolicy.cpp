/*
 * Judges a failed fetch and works out the wait before the next attempt. MayPass tells whether
 * trying again can help, RetryAfterDelay turns a header value into a duration, and RetryPause
 * takes such a duration, when given one, in place of its own doubling. The functions keep no
 * state: the count of failed attempts and the current time come from the caller.
 */
#include "net/RetryPolicy.h"

#include "text/Cp1251.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

namespace kelvo {
namespace {

using std::chrono::milliseconds;

} // namespace

bool MayPass(const TFetchFailure& failure)
{
    switch (failure.Transfer) {
    case TTransferFailure::Connect:
    case TTransferFailure::Broken:
    case TTransferFailure::TimedOut:
    case TTransferFailure::CutShort:
        return true;
    // No transfer failure, so the status decides below; a status of 0 yields false.
    case TTransferFailure::None:
        break;
    case TTransferFailure::NameUnknown:
    case TTransferFailure::TooLarge:
    case TTransferFailure::Coding:
    case TTransferFailure::Abandoned:
    case TTransferFailure::Other:
        return false;
    }
    switch (failure.Status) {
    case 429: // too many requests
    case 500: // internal server error
    case 502: // bad gateway
    case 503: // service unavailable
    case 504: // gateway timeout
        return true;
    default:
        return false;
    }
}

std::optional<milliseconds> RetryAfterDelay(std::string_view value, std::chrono::system_clock::time_point now)
{
    value = WithoutBlankEnds(value);
    if (value.empty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Far more than any pause is as good as the largest one.
        constexpr long long Largest = 1000000000;
        // Capping after every digit keeps the product within long long, however many digits come.
        long long seconds = 0;
        for (const char c : value)
            seconds = std::min(Largest, seconds * 10 + (c - '0'));
        return std::chrono::seconds(seconds);
    }
    // The three forms of an HTTP date (RFC 1123, RFC 850, asctime).
    const std::string text(value);
    const time_t nowSeconds = std::chrono::system_clock::to_time_t(now);
    const time_t date = curl_getdate(text.c_str(), &nowSeconds);
    if (date == -1)
        return std::nullopt;
    const auto delay = std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::from_time_t(date) - now);
    return std::max(delay, milliseconds{0});
}

milliseconds RetryPause(const TRetryPolicy& policy, int failedAttempts, std::optional<milliseconds> asked)
{
    // A negative LongestPause counts as 0, because std::clamp needs a lower bound that is not
    // above the upper one.
    const milliseconds longest = std::max(policy.LongestPause, milliseconds{0});
    if (asked)
        return std::clamp(*asked, milliseconds{0}, longest);
    milliseconds pause = std::clamp(policy.FirstPause, milliseconds{0}, longest);
    // With the default pauses the third failure gives 4000 ms and the seventh 60000 ms, where the
    // cap ends the loop.
    for (int i = 1; i < failedAttempts && pause < longest; ++i)
        pause = std::min(pause * 2, longest);
    return pause;
}

} // namespace kelvo
