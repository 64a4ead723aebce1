#include "run/Lifecycle.h"

#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "settings/Settings.h"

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
        SaveImageCacheLog();
        ImageMap.reset();
    }
}

} // namespace kelvo
