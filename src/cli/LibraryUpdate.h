// The command line's form for a folder: the library step over every page
// of the folder, without any request (kelvo32 --update-library).
#pragma once

#include "cli/CommandLine.h"

namespace kelvo::cli {

// Points the links of every page of the folder (--dir, or the window's
// last folder) into the copy and writes its index.  Links to articles the
// folder lacks get --site, else the site address the folder's record names,
// else the address in force.  The folder is held as a run holds it
// (TFolderLock) from the first write to the last.  Exit status as a run's:
// 0 done, 4 a file could not be written (the lock file among them), 64
// refused (no folder, an unusable --site, a folder that a run holds), 130
// interrupted (what is left is done by the next step).  Needs the start-up
// step (GeneralStartup).
int UpdateLibrary(const TCommandLine& line);

} // namespace kelvo::cli
