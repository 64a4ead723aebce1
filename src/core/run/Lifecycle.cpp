#include "run/Lifecycle.h"

#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "settings/Settings.h"

#include <stdexcept>

namespace kelvo {

// Defaulted here, where TImageMap is complete, because unique_ptr's deleter needs the full type.
TProgram::TProgram() = default;
TProgram::~TProgram() = default;
TProgram::TProgram(TProgram&&) noexcept = default;
TProgram& TProgram::operator=(TProgram&&) noexcept = default;

TProgram GeneralStartup(TStoreAccess access)
{
    TProgram program;
    program.Settings = std::make_unique<TSettings>(access);
    program.ImageMap = std::make_unique<TImageMap>();
    return program;
}

void GeneralShutdown(TProgram& program)
{
    program.Settings.reset();
    if (program.ImageMap) {
        // The record of the last run's pictures: a process that ran no copy
        // (--search, --update-library, a window closed without a run) leaves
        // the last one's as it was.
        if (program.ImageMap->RunBegun())
            SaveImageCacheLog(*program.ImageMap);
        program.ImageMap.reset();
    }
}

TRunContext ProgramRunContext(const TProgram& program)
{
    if (!program.Settings || !program.ImageMap)
        throw std::logic_error("the program's run context is made by GeneralStartup");
    return TRunContext{*program.Settings, *program.ImageMap, program.SiteAddress.Address, program.SiteAddress.Error,
                       program.SiteAddress.IsPlaceholder()};
}

} // namespace kelvo
