// Shared by the real-desktop tests and their main.
#pragma once

#include <QString>

namespace kelvo::test {

// Why there is no private desktop; empty when there is one.
extern QString DesktopProblem;
// True when the tests run with only the core DejaVu faces.
extern bool CoreFontsOnly;

} // namespace kelvo::test
