/*
 * Checks a site address and bundles the outcome with borrowed objects.
 */
#include "run/RunContext.h"

#include "site/SiteAddress.h"

namespace kelvo {

TRunContext MakeRunContext(TSettings& settings, TImageMap& imageMap, std::string_view siteAddress)
{
    TSiteAddressCheck check = CheckSiteBaseAddress(siteAddress);
    // TRunController::Start recognises a refused address by its emptiness.
    if (!check.Ok())
        check.Address.clear();
    return TRunContext{settings, imageMap, std::move(check.Address), std::move(check.Error)};
}

} // namespace kelvo
