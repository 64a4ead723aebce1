// The program's one settings object and image map, made as at start-up for
// as long as a test fixture holds this (declare it after the scoped user
// folders, so that the settings load from and save to the temporary store).
#pragma once

#include "archive/ImageMap.h"
#include "run/Lifecycle.h"
#include "settings/Settings.h"

namespace kelvo::test {

struct TStartedProgram {
    TStartedProgram() { GeneralStartup(); }
    ~TStartedProgram()
    {
        Settings.reset();
        ImageMap.reset();
    }
    TStartedProgram(const TStartedProgram&) = delete;
    TStartedProgram& operator=(const TStartedProgram&) = delete;
};

} // namespace kelvo::test
