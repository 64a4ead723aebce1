/*
 * Builds the named seed inputs in memory: two fixed ones first, then present pages found by
 * walking the numbers upwards. The first number met in each section goes ahead of the rest, so
 * even a small count spreads over sections.
 */
#include "DemoSeeds.h"

#include "FuzzSupport.h"

#include "demo/DemoSite.h"

#include <set>

namespace kelvo::fuzz {

std::vector<std::pair<std::string, std::string>> DemoSeedPages(int count)
{
    std::vector<std::pair<std::string, std::string>> seeds;
    seeds.emplace_back("absent.html", TDemoSite::AbsentPage());
    seeds.emplace_back("main.css", TDemoSite::StyleSheet());
    // The first numbers of every section first, then whatever comes next.
    std::set<int> sectionsSeen;
    std::vector<std::uint32_t> chosen;
    std::vector<std::uint32_t> later;
    // Collects up to four candidates per wanted page, 160 for a count of 40, so that rarer
    // sections can still turn up.
    for (std::uint32_t number = 1; number < 100000 && static_cast<int>(chosen.size() + later.size()) < 4 * count;
         ++number) {
        const int section = TDemoSite::PageSection(number);
        if (section == TDemoSite::NoSection)
            continue;
        (sectionsSeen.insert(section).second ? chosen : later).push_back(number);
    }
    for (std::uint32_t number : later)
        if (static_cast<int>(chosen.size()) < count)
            chosen.push_back(number);
    for (std::uint32_t number : chosen) {
        // chosen can exceed count when more sections than that were seen; the 2 stands for the
        // fixed seeds.
        if (static_cast<int>(seeds.size()) >= count + 2)
            break;
        seeds.emplace_back("page-" + std::to_string(number) + ".html", TDemoSite::PageBytes(number, FuzzBaseAddress));
    }
    return seeds;
}

} // namespace kelvo::fuzz
