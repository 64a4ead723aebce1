// The program's start-up and shut-down steps around the main window, the
// program's one settings object, image map and site address that they make
// and give up, and the run context made of them.
#pragma once

#include "run/RunContext.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <memory>

namespace kelvo {

class TImageMap;

// What the program's runs work with, owned by main (the window) or by the
// command line and handed down; a test makes objects of its own.
struct TProgram {
    TProgram();
    ~TProgram();
    TProgram(TProgram&&) noexcept;
    TProgram& operator=(TProgram&&) noexcept;

    std::unique_ptr<TSettings> Settings;
    std::unique_ptr<TImageMap> ImageMap;
    // The site address in force, chosen by main or the command line
    // (ChosenSiteBaseAddress).
    TSiteAddressCheck SiteAddress;
};

// Before the main window exists: the settings object (which loads itself)
// and the empty image map.  A ReadOnly settings object is not saved by
// GeneralShutdown.
TProgram GeneralStartup(TStoreAccess access = TStoreAccess::ReadWrite);

// After the main window's message loop has ended, before the window is
// destroyed: frees the settings object (which saves itself unless it was
// made ReadOnly), then writes the image map as ImageCache.log when a run
// began copying with it (TImageMap::RunBegun), and frees it.
void GeneralShutdown(TProgram& program);

// The program's settings object and image map with its site address.
// Throws std::logic_error for a program without them (after GeneralShutdown).
TRunContext ProgramRunContext(const TProgram& program);

} // namespace kelvo
