// A set of small indices 0..Size-1 held in the bits of one integer, member i
// as bit i: the form in which the settings keep sections and picture types.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace kelvo {

template <int Size, typename Bits>
class TSmallSet {
    static_assert(Size > 0 && Size <= static_cast<int>(sizeof(Bits) * 8));

public:
    constexpr TSmallSet() = default;

    static constexpr TSmallSet Of(std::initializer_list<int> members)
    {
        TSmallSet set;
        for (int i : members)
            set.Include(i);
        return set;
    }

    constexpr bool Contains(int i) const { return i >= 0 && i < Size && ((FBits >> i) & 1u) != 0; }
    constexpr void Include(int i)
    {
        if (i >= 0 && i < Size)
            FBits = static_cast<Bits>(FBits | (Bits{1} << i));
    }
    constexpr void Exclude(int i)
    {
        if (i >= 0 && i < Size)
            FBits = static_cast<Bits>(FBits & ~(Bits{1} << i));
    }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr Bits Raw() const { return FBits; }

    friend constexpr bool operator==(TSmallSet, TSmallSet) = default;

private:
    Bits FBits = 0;
};

} // namespace kelvo
