// What a run works with besides its window: the settings it reads, the image
// map it fills and the site it copies.  The program has one of each (made by
// GeneralStartup and main or the command line, see ProgramRunContext); a
// test may make as many as it likes and run them side by side.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kelvo {

class TImageMap;
class TSettings;

struct TRunContext {
    TSettings& Settings;
    TImageMap& ImageMap;
    // The site base address, checked; empty when the address given is not
    // usable, and SiteBaseAddressError then says why (the run refuses to start).
    std::string SiteBaseAddress;
    QString SiteBaseAddressError;
    // True when the address is the built-in one and only an example
    // (TSiteAddressCheck::IsPlaceholder): the run refuses to start.
    bool SiteAddressIsPlaceholder = false;
};

// A context for the given objects and the site address given as text,
// checked as CheckSiteBaseAddress does.
TRunContext MakeRunContext(TSettings& settings, TImageMap& imageMap, std::string_view siteAddress);

} // namespace kelvo
