// A limit on the bytes per second that a session takes in, over all its
// transfers: a bucket that fills at the rate, up to a quarter of a second's
// worth (so that a pause does not turn into a burst afterwards).  A transfer
// takes what arrives while the bucket is not empty, which may empty it below
// zero; it then holds until the bucket has filled up to zero again.  Over any
// stretch of time the bytes taken are the rate times its length, plus at most
// one bucket and one piece.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kelvo {

class TRateLimiter {
public:
    using TClock = std::chrono::steady_clock;

    // 0: no limit.
    explicit TRateLimiter(std::uint64_t bytesPerSecond = 0);

    std::uint64_t Rate() const { return FRate; }
    bool Limited() const { return FRate != 0; }

    // How long from now until bytes may be taken again (0: now).
    std::chrono::milliseconds Delay(TClock::time_point now);
    // Counts bytes taken at now.
    void Take(std::size_t bytes, TClock::time_point now);

private:
    void Fill(TClock::time_point now);

    std::uint64_t FRate = 0;
    double FCapacity = 0;
    double FLevel = 0; // bytes that may be taken; below 0 after a large piece
    TClock::time_point FFilled;
    bool FStarted = false;
};

} // namespace kelvo
