// The program's start-up and shut-down steps around the main window.
#pragma once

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

} // namespace kelvo
