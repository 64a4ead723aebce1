// The packing of the search's texts at every zlib level: the texts of the
// demo site's article pages (as the search reads them) packed as a text
// shard packs them, with the time per text and the bytes of the shards'
// texts beside the pages' and the texts' own, level by level.  The level the
// search uses (TextPackLevel) is chosen by these figures.
//
//   bench_pack [pages]      (default 2000)
#include "search/SearchShards.h"
#include "search/SearchText.h"

#include "demo/DemoSite.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace kelvo;

namespace {

using TClock = std::chrono::steady_clock;

const std::string Site = "http://127.0.0.1:8080";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    std::vector<std::string> texts;
    std::size_t pageBytes = 0;
    std::size_t textBytes = 0;
    for (std::uint32_t number = 1; static_cast<int>(texts.size()) < pages; ++number) {
        if (TDemoSite::PageSection(number) == TDemoSite::NoSection)
            continue;
        const std::string page = TDemoSite::PageBytes(number, Site);
        pageBytes += page.size();
        texts.push_back(SearchPageText(page).Text);
        textBytes += texts.back().size();
    }
    std::printf("%zu demo pages, %.1f MB; their texts %.1f MB; level %d in use\n", texts.size(),
                static_cast<double>(pageBytes) / 1048576.0, static_cast<double>(textBytes) / 1048576.0, TextPackLevel);
    std::printf("  %5s %12s %12s %12s %10s %10s\n", "level", "us per text", "zlib alone", "packed MB", "/ texts",
                "/ pages");
    for (int level = 1; level <= 9; ++level) {
        // The fastest of three passes: the machine is shared.
        double best = 0;
        double bestZlib = 0;
        std::size_t packed = 0;
        for (int pass = 0; pass < 3; ++pass) {
            packed = 0;
            auto start = TClock::now();
            for (const std::string& text : texts)
                packed += static_cast<std::size_t>(TextEntryOf(text, level).Packed.size());
            const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
            best = pass == 0 ? seconds : std::min(best, seconds);
            start = TClock::now();
            for (const std::string& text : texts)
                qCompress(reinterpret_cast<const uchar*>(text.data()), static_cast<qsizetype>(text.size()), level);
            const double zlib = std::chrono::duration<double>(TClock::now() - start).count();
            bestZlib = pass == 0 ? zlib : std::min(bestZlib, zlib);
        }
        std::printf("  %5d %12.1f %12.1f %12.2f %10.3f %10.3f\n", level, best * 1e6 / static_cast<double>(texts.size()),
                    bestZlib * 1e6 / static_cast<double>(texts.size()), static_cast<double>(packed) / 1048576.0,
                    static_cast<double>(packed) / static_cast<double>(textBytes),
                    static_cast<double>(packed) / static_cast<double>(pageBytes));
    }
    return 0;
}
