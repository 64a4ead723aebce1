// The command line's form for a folder: the library step over every page
// of the folder, without any request (kelvo32 --update-library).
#pragma once

#include "cli/CommandLine.h"
#include "cli/ProgressPrinter.h"

#include <string>

namespace kelvo {
class TSettings;
}

namespace kelvo::cli {

// Points the links of every page of the folder (--dir, or the window's
// last folder) into the copy and writes its index.  Links to articles the
// folder lacks get --site, else the site address the folder's record names,
// else the address in force.  The folder is held as a run holds it
// (TFolderLock) from the first write to the last.  Exit status as a run's:
// 0 done, 4 a file could not be written (the lock file among them), 64
// refused (no folder, an unusable --site, a folder that a run holds), 130
// interrupted (what is left is done by the next step, which the last line
// says).  settings: the program's (for the stored site address); program:
// the command the user typed.
int UpdateLibrary(const TCommandLine& line, const TSettings& settings, const QString& program);

// How a library step that was stopped gets done: the next run into the
// folder or --update-library finishes it ("доделает ... или" + separator +
// the command).
QString LibraryWayOn(const QString& program, const QString& folder, const QString& separator);

// The console's printer of an action on a copy: quiet with --quiet, else
// a live line on a terminal and plain lines on a pipe.
TProgressPrinter ActionPrinter(const TCommandLine& line);

// The address of --site, checked: true with it in site (empty when --site
// is not given), false with the reason printed when it is unusable.
bool GivenSiteAddress(const TCommandLine& line, TProgressPrinter& printer, std::string& site);

// The folder of the copy that an action works on: --dir, or the window's
// last folder, without one trailing separator.
QString FolderOfCopy(const TCommandLine& line);

// The site address that the folder's links to the site are written with:
// the one its record names, else the address in force.
std::string FolderSiteAddress(const QString& folder, const TSettings& settings);

} // namespace kelvo::cli
