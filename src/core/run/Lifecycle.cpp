#include "run/Lifecycle.h"

#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <stdexcept>

namespace kelvo {

void GeneralStartup(TStoreAccess access)
{
    Settings = std::make_unique<TSettings>(access);
    ImageMap = std::make_unique<TImageMap>();
}

void GeneralShutdown()
{
    Settings.reset();
    if (ImageMap) {
        SaveImageCacheLog(*ImageMap);
        ImageMap.reset();
    }
}

TRunContext ProgramRunContext()
{
    if (!Settings || !ImageMap)
        throw std::logic_error("the program's run context is made by GeneralStartup");
    return TRunContext{*Settings, *ImageMap, SiteBaseAddress(), SiteBaseAddressError()};
}

} // namespace kelvo
