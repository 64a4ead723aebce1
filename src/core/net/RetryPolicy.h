// Trying a fetch again: which failures may pass, and how long to wait
// before the next attempt.
//
// A failure that may pass is one of the network's (no connection, a broken
// or silent connection, an answer cut short) or an answer that says "later"
// (429, 500, 502, 503, 504).  Everything else gets the same answer the next
// time: a missing or forbidden resource, any other status, an answer this
// side refuses (too large, a transfer coding), a name the resolver does not
// know, a malformed address.
//
// The pause doubles from FirstPause with every failed attempt, up to
// LongestPause, unless the answer's Retry-After says how long to wait
// (seconds, or an HTTP date); that is kept within LongestPause too.
#pragma once

#include "net/InternetSession.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvo {

struct TRetryPolicy {
    // Attempts in all; 1 tries once and never again.
    int Tries = 1;
    std::chrono::milliseconds FirstPause{1000};
    std::chrono::milliseconds LongestPause{60000};
};

// What a failed attempt tells about the next one.
struct TFetchFailure {
    // How the transfer failed; None when an answer came whole.
    TTransferFailure Transfer = TTransferFailure::None;
    // The answer's status when it came with one that is not taken (0 without).
    long Status = 0;
    // The answer's Retry-After header, as sent (empty without one).
    std::string RetryAfter;

    static TFetchFailure OfTransfer(TTransferFailure transfer) { return {transfer, 0, {}}; }
    static TFetchFailure OfStatus(long status, std::string retryAfter = {})
    {
        return {TTransferFailure::None, status, std::move(retryAfter)};
    }
};

// True when the next attempt may fare better.
bool MayPass(const TFetchFailure& failure);

// The wait that a Retry-After value asks for: whole seconds, or an HTTP date
// (a date gone by asks for none).  Nothing when the value is neither.
std::optional<std::chrono::milliseconds> RetryAfterDelay(std::string_view value,
                                                         std::chrono::system_clock::time_point now);

// The pause after the failedAttempts-th failed attempt (1 for the first):
// FirstPause doubled failedAttempts - 1 times, or the wait asked for, at most
// LongestPause either way.
std::chrono::milliseconds RetryPause(const TRetryPolicy& policy, int failedAttempts,
                                     std::optional<std::chrono::milliseconds> asked = std::nullopt);

} // namespace kelvo
