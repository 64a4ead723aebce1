// Fitting a fixed control's text into its place.  The layout's places are
// made for Tahoma; another face, even a condensed one, may need a pixel or
// three more for a caption.  The control's font is then set a little
// tighter, never smaller, so that the caption shows whole in its place.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace kelvo {

// Tightens the letter spacing of the control's font, a tenth of a pixel at
// a time and at most one pixel, until text is at most width pixels wide.
// True when it fits.
bool TightenToFit(QWidget& control, const QString& text, int width);

// The same for every one-line label and every check box of a window, each
// against the room its place leaves for its caption.
void TightenCaptions(QWidget& window);

// A label that the program rewrites grows with its text, never below the
// place it had when KeepDesignPlace was called, so that a longer text is not
// cut short; a right-aligned label grows to the left.
void KeepDesignPlace(QLabel& label);
void FitToText(QLabel& label);

} // namespace kelvo
