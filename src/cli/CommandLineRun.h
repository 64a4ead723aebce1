// A run from the command line, from the arguments to the exit status.
#pragma once

#include "cli/Usage.h"

#include <QStringList>

namespace kelvo::cli {

// Exit statuses besides the fetch results 1 (network failure), 2 (program
// error) and 3 (file not found) and 130 after an interrupt.
inline constexpr int DoneExitStatus = 0;
inline constexpr int SaveFailedExitStatus = 4;
inline constexpr int RefusedExitStatus = 64;

// Needs a QCoreApplication.  --help and --version print to standard output;
// otherwise one run with the options given and the stored settings and
// inputs for the rest.  The per-user store is read, never written; after a
// run ImageCache.log is written at the end as at the window's exit.
// Without options the run is refused with a hint at --help (the window
// program opens its window instead and never comes here).
int RunCommandLine(const QStringList& arguments, TProgramKind kind = TProgramKind::WithWindow);

} // namespace kelvo::cli
