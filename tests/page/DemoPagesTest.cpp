#include "page/PageParser.h"

#include "demo/DemoSite.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo {
namespace {

// A scanner with the picture types of Settings (none without it) and the
// site address in force.
TPageParser Scanner()
{
    return TPageParser(Settings ? PictureMasksOf(Settings->Pictures) : std::vector<std::string>(), SiteBaseAddress());
}

TEST(DemoPages, ScannerTakesTheReferencesTheSiteMeansToBeTaken)
{
    const std::string base = "http://127.0.0.1:8080";
    ASSERT_TRUE(SetSiteBaseAddress(base).isEmpty());
    Settings = std::make_unique<TSettings>();
    Settings->Pictures = TPictureSet::Of({0, 1, 2});
    int pages = 0;
    for (std::uint32_t number = 1; pages < 300; ++number) {
        if (TDemoSite::PageSection(number) == TDemoSite::NoSection)
            continue;
        ++pages;
        const std::string page = TDemoSite::PageBytes(number, base);
        std::vector<std::string> list;
        TPageParser parser = Scanner();
        parser.Stream = &page;
        parser.PictureList = &list;
        parser.Scan();
        EXPECT_EQ(list, TDemoSite::AcceptedReferences(number, base)) << "page " << number;
    }
    Settings.reset();
}

} // namespace
} // namespace kelvo
