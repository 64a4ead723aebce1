#include "page/PageParser.h"

#include "demo/DemoSite.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo {
namespace {

TEST(DemoPages, ScannerTakesTheReferencesTheSiteMeansToBeTaken)
{
    const std::string base = "http://127.0.0.1:8080";
    int pages = 0;
    for (std::uint32_t number = 1; pages < 300; ++number) {
        if (TDemoSite::PageSection(number) == TDemoSite::NoSection)
            continue;
        ++pages;
        const std::string page = TDemoSite::PageBytes(number, base);
        std::vector<std::string> list;
        TPageParser parser(PictureMasksOf(TPictureSet::Of({0, 1, 2})), base);
        parser.Stream = &page;
        parser.PictureList = &list;
        parser.Scan();
        EXPECT_EQ(list, TDemoSite::AcceptedReferences(number, base)) << "page " << number;
    }
}

} // namespace
} // namespace kelvo
