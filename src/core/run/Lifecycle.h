// The program's start-up and shut-down steps around the main window, and the
// run context made of the program's one settings object, image map and site
// address.
#pragma once

#include "run/RunContext.h"
#include "settings/Settings.h"

namespace kelvo {

// Before the main window exists: the settings object (which loads itself)
// and the empty image map.  A ReadOnly settings object is not saved by
// GeneralShutdown.
void GeneralStartup(TStoreAccess access = TStoreAccess::ReadWrite);

// After the main window's message loop has ended, before the window is
// destroyed: frees the settings object (which saves itself unless it was
// made ReadOnly), then writes the image map as ImageCache.log and frees it.
void GeneralShutdown();

// The program's settings object and image map with the site address in
// force (see SiteBaseAddress).  Throws std::logic_error before GeneralStartup.
TRunContext ProgramRunContext();

} // namespace kelvo
