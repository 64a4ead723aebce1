// The look shared by the program's windows: the colours (as Windows colour
// values 0x00BBGGRR, the form in which the run controller and the stored
// settings speak of them) and the window font.
#pragma once

#include "widgets/ColorRef.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>

namespace kelvo {

inline constexpr std::uint32_t ColorWindowBackground = 16052979; // RGB(243, 242, 244), a very light grey
inline constexpr std::uint32_t ColorOrangeRed = 17919;           // RGB(255, 69, 0)
inline constexpr std::uint32_t ColorOutline = 13553614;          // RGB(206, 207, 206), light grey

// Tahoma where it is installed, otherwise the desktop's sans-serif font.
QString WindowFontFamily();

// The window font at the given character height in pixels.
QFont WindowFont(int pixelSize, bool bold = false);

} // namespace kelvo
