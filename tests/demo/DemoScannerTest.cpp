// The page scanner of the program over demo pages takes exactly the
// references that the demo site says a scanner takes.
#include "demo/DemoSite.h"

#include "page/PageParser.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kelvo::demo::TDemoSite;

TEST(DemoSiteScanner, ScannerTakesTheAcceptedReferences)
{
    const std::string base = "http://127.0.0.1:4242";
    ASSERT_TRUE(kelvo::SetSiteBaseAddress(base).isEmpty());
    kelvo::Settings = std::make_unique<kelvo::TSettings>();
    kelvo::Settings->Pictures = kelvo::TPictureSet::Of({0, 1, 2});
    int pages = 0;
    for (std::uint32_t n = 1; n <= 600; ++n) {
        if (TDemoSite::PageSection(n) == TDemoSite::NoSection)
            continue;
        const std::string page = TDemoSite::PageBytes(n, base);
        std::vector<std::string> list;
        kelvo::TPageParser parser;
        parser.Stream = &page;
        parser.PictureList = &list;
        parser.Scan();
        ASSERT_EQ(list, TDemoSite::AcceptedReferences(n, base)) << n;
        ++pages;
    }
    EXPECT_GT(pages, 400);
    kelvo::Settings.reset();
}
