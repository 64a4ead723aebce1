// Fixed integer hashes and a small generator: everything the demo site
// serves is computed from the address with these, so it is the same on every
// run, in every thread and on every platform.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvo::demo {

// A 32-bit integer mixer: each bit of x affects every bit of the result.
constexpr std::uint32_t Mix32(std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// FNV-1a over the bytes of a text.
constexpr std::uint64_t HashText(std::string_view text) noexcept
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// splitmix64: a tiny generator with a fixed sequence for a given seed.
class TRandom {
public:
    explicit constexpr TRandom(std::uint64_t seed) noexcept
        : FState(seed)
    {
    }

    constexpr std::uint64_t Next() noexcept
    {
        std::uint64_t z = (FState += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // 0 .. n-1 (n > 0).
    constexpr std::uint32_t Below(std::uint32_t n) noexcept
    {
        return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
    }

    // lo .. hi inclusive.
    constexpr int Between(int lo, int hi) noexcept
    {
        return lo + static_cast<int>(Below(static_cast<std::uint32_t>(hi - lo + 1)));
    }

    // [0, 1)
    constexpr double Unit() noexcept { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

    constexpr bool Percent(std::uint32_t percent) noexcept { return Below(100) < percent; }

private:
    std::uint64_t FState;
};

} // namespace kelvo::demo
