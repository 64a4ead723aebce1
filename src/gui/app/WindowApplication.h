// The application object of the window program, made so that a missing
// desktop is said in one line instead of Qt's abort.
#pragma once

#include <QApplication>

#include <memory>

namespace kelvo {

// Makes the application of the window: Qt's own texts in Russian, the
// desktop entry's name for the window system.  Where Qt finds no desktop to
// show a window on (no display given, or one that does not answer), the
// program says so in one line on standard error and ends with status 64;
// otherwise what Qt said while starting goes on to its message handler.
std::unique_ptr<QApplication> MakeWindowApplication(int& argc, char** argv);

} // namespace kelvo
