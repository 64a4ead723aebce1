// The logo at the top left of the main window: the site's name in white
// capital letters on an orange-red bar, above a black and white pixel-art
// hand.  Drawn by the program itself, 214 x 82 pixels, 24 bits per pixel.
#pragma once

#include <QImage>

namespace kelvo {

inline constexpr int LogoWidth = 214;
inline constexpr int LogoHeight = 82;

QImage KelvoLogo();

} // namespace kelvo
