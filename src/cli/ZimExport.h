// The command line's form for reading the copy on a phone: the folder as
// one ZIM file (kelvo32 --zim FILE), without any request.
#pragma once

#include "cli/CommandLine.h"

namespace kelvo {
class TSettings;
}

namespace kelvo::cli {

// Writes the folder (--dir, or the window's last folder) as the ZIM file
// (see zim/ZimWriter.h).  Links that lead to nothing in the file get the
// site address as --update-library gives it.  Exit status: 0 written, 4 the
// file (or a page) could not be written (read), 64 refused (no folder, no
// copy in it, a copy without its index, an unusable --site, a folder that a
// run holds), 130 interrupted (no file).  settings: the program's (for the
// stored site address).
int MakeZim(const TCommandLine& line, const TSettings& settings);

} // namespace kelvo::cli
