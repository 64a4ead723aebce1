// Colours given as Windows colour values 0x00BBGGRR (red in the low byte),
// the form in which the run controller and the window's design speak of
// them: 17919 (0x0045FF) is orange-red.
#pragma once

#include <QColor>

#include <cstdint>

namespace kelvo {

inline QColor ColorFromColorRef(std::uint32_t ColorRef)
{
    return QColor(static_cast<int>(ColorRef & 0xFF), static_cast<int>((ColorRef >> 8) & 0xFF),
                  static_cast<int>((ColorRef >> 16) & 0xFF));
}

inline std::uint32_t ColorToColorRef(const QColor& color)
{
    return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8)
        | (static_cast<std::uint32_t>(color.blue()) << 16);
}

} // namespace kelvo
