// The stored settings, declared once: each one's name in the per-user store,
// its kind, its default and, where it has one, its range.  The store's
// reading and writing, the defaults of a fresh settings object, the settings
// dialog's choices, the command line's reading of its options and the texts
// of its help and manual pages all take them from here.
#pragma once

#include "text/Numbers.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvo {

enum class TSettingKind {
    Integer, // a whole number
    Bits,    // a set, member i as bit i
    Flag,    // 0 for off, any other number for on
    Text,    // a text; it has no default
};

struct TSettingDeclaration {
    std::string_view Name; // in the group SettingsGroup
    TSettingKind Kind;
    std::int32_t Default = 0;
    // The values the command line takes, when Least < Most.  The store
    // reads any value of the kind: a stored value outside is used as it is.
    std::int32_t Least = 0;
    std::int32_t Most = 0;
};

inline constexpr std::string_view SettingsGroup = "Settings";

inline constexpr TSettingDeclaration PicturesSetting{"DownloadPictures", TSettingKind::Bits, 0}; // none
inline constexpr TSettingDeclaration BufferSizeSetting{"DownloadBufferSize", TSettingKind::Integer,
                                                       DefaultReadBufferSize, 1, LargestReadSize};
inline constexpr TSettingDeclaration SectionsSetting{"DownloadPaths", TSettingKind::Bits,
                                                     (1 << 0) | (1 << 1) | (1 << 6)}; // creo, news, politsru
inline constexpr TSettingDeclaration SiteUrlSetting{"SiteUrl", TSettingKind::Text};
inline constexpr TSettingDeclaration OfflineLibrarySetting{"OfflineLibrary", TSettingKind::Flag, 1};
inline constexpr TSettingDeclaration ContinueCopySetting{"ContinueCopy", TSettingKind::Flag, 0};

// The buffer sizes the settings dialog offers: the powers of two from the
// least to the most offered, in rising order.
inline constexpr std::int32_t LeastOfferedBufferSize = 64;
inline constexpr std::int32_t MostOfferedBufferSize = 32768;

namespace detail {
constexpr std::size_t PowersOfTwoBetween(std::int32_t least, std::int32_t most)
{
    std::size_t count = 0;
    for (std::int64_t size = least; size <= most; size *= 2)
        ++count;
    return count;
}
} // namespace detail

inline constexpr auto OfferedBufferSizes = [] {
    std::array<std::int32_t, detail::PowersOfTwoBetween(LeastOfferedBufferSize, MostOfferedBufferSize)> sizes{};
    std::int32_t size = LeastOfferedBufferSize;
    for (auto& offered : sizes) {
        offered = size;
        size *= 2;
    }
    return sizes;
}();

static_assert((LeastOfferedBufferSize & (LeastOfferedBufferSize - 1)) == 0
              && OfferedBufferSizes.back() == MostOfferedBufferSize);
static_assert(BufferSizeSetting.Least <= LeastOfferedBufferSize && MostOfferedBufferSize <= BufferSizeSetting.Most);

} // namespace kelvo
