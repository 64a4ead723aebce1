// The command line's search of a copy (kelvo32 --search WORDS --dir FOLDER):
// the matches that the index page's search lists, one line each.
#pragma once

#include "cli/CommandLine.h"

namespace kelvo::cli {

// Prints "number<TAB>section<TAB>title<TAB>path" for every match, best
// first.  Exit status: 0 something found, 1 nothing, 64 refused (no folder,
// no word to look for).  Reads the folder only.  Needs the start-up step
// (GeneralStartup) for the window's last folder.
int SearchCopy(const TCommandLine& line);

} // namespace kelvo::cli
