// Throughput of the page scan (tokenizer and scanner together) over site
// pages, in bytes of page per second.
#include "page/PageParser.h"

#include "settings/Settings.h"
#include "site/SiteAddress.h"

#ifdef KELVO_BENCH_DEMO_PAGES
#include "demo/DemoSite.h"
#endif

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* Base = "http://127.0.0.1:8080";

#ifndef KELVO_BENCH_DEMO_PAGES
// A page of the site's shape: a table layout, picture cells, a Cyrillic
// article with line breaks and references.
std::string BuiltInPage(int number)
{
    std::string page = "<HTML>\r\n<HEAD>\r\n<TITLE>\xca\xf0\xe5\xe0\xf2\xe8\xe2 " + std::to_string(number)
                       + "</TITLE>\r\n<LINK REL=stylesheet HREF=\"/wog/styles/main.css\">\r\n</HEAD>\r\n"
                         "<BODY BGCOLOR=#FFFFFF TOPMARGIN=0 LEFTMARGIN=0>\r\n"
                         "<TABLE WIDTH=\"100%\" BORDER=0 CELLPADDING=0 CELLSPACING=0>\r\n";
    for (int row = 0; row < 40; ++row) {
        page += "<TR><TD BACKGROUND=\"/wog/img/bg" + std::to_string(row % 7) + ".gif\" WIDTH=12>&nbsp;</TD>\r\n";
        page += "<TD CLASS=text VALIGN=top><IMG SRC=\"" + std::string(Base) + "/wog/img/p" + std::to_string(number)
                + "_" + std::to_string(row) + ".jpg\" WIDTH=100 HEIGHT=80 ALT=\"\xf4\xee\xf2\xee\">\r\n";
        for (int line = 0; line < 6; ++line)
            page += "\xc0\xe2\xf2\xee\xf0 \xe6\xe6\xb8\xf2 &laquo;\xf7\xf3\xe4\xed\xee&raquo; &mdash; "
                    "\xf1\xe0\xec\xfb\xe9   \xeb\xf3\xf7\xf8\xe8\xe9 &amp; \xef\xee\xeb\xed\xfb\xe9 &#233;\xef\xe8\xea.<BR>\r\n";
        page += "<A HREF=\"/creo/" + std::to_string(number + row) + ".html\">\xe4\xe0\xeb\xfc\xf8\xe5</A></TD></TR>\r\n";
    }
    page += "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
    return page;
}
#endif

const std::vector<std::string>& Pages()
{
    static const std::vector<std::string> pages = [] {
        std::vector<std::string> result;
#ifdef KELVO_BENCH_DEMO_PAGES
        for (std::uint32_t number = 1; result.size() < 40; ++number)
            if (kelvo::TDemoSite::PageSection(number) != kelvo::TDemoSite::NoSection)
                result.push_back(kelvo::TDemoSite::PageBytes(number, Base));
#else
        for (int number = 1; number <= 40; ++number)
            result.push_back(BuiltInPage(number));
#endif
        return result;
    }();
    return pages;
}

std::int64_t TotalBytes()
{
    std::int64_t total = 0;
    for (const std::string& page : Pages())
        total += static_cast<std::int64_t>(page.size());
    return total;
}

// Scanner and tokenizer made anew for every page, as a run does.
void BM_ScanPages(benchmark::State& state)
{
    std::vector<std::string> list;
    std::size_t found = 0;
    for (auto _ : state) {
        for (const std::string& page : Pages()) {
            kelvo::TPageParser parser;
            parser.Stream = &page;
            parser.PictureList = &list;
            parser.Scan();
            found += list.size();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(state.iterations() * TotalBytes());
    state.counters["pages"] = static_cast<double>(Pages().size());
    state.counters["page_kb"] = static_cast<double>(TotalBytes()) / 1024.0 / static_cast<double>(Pages().size());
    state.counters["pictures_per_page"] = static_cast<double>(found)
                                          / static_cast<double>(state.iterations() * Pages().size());
}
BENCHMARK(BM_ScanPages)->Unit(benchmark::kMillisecond);

// The tokenizer alone, over the same pages split into lines.
void BM_TokenizePages(benchmark::State& state)
{
    std::vector<std::vector<std::string_view>> lines;
    for (const std::string& page : Pages()) {
        auto& pageLines = lines.emplace_back();
        std::size_t start = 0;
        for (std::size_t i = 0; i < page.size(); ++i)
            if (page[i] == '\n') {
                pageLines.push_back(std::string_view(page).substr(start, i - start - (i > start && page[i - 1] == '\r')));
                start = i + 1;
            }
    }
    std::size_t elements = 0;
    for (auto _ : state) {
        for (const auto& pageLines : lines) {
            kelvo::THTMLParser parser;
            parser.Lines = pageLines;
            parser.Parse();
            elements += parser.Elements.size();
        }
    }
    benchmark::DoNotOptimize(elements);
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_TokenizePages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The settings object loads from and saves to the per-user store: keep
    // it in a folder of its own.
    QTemporaryDir userFolder;
    qputenv("XDG_CONFIG_HOME", userFolder.path().toLocal8Bit());
    kelvo::SetSiteBaseAddress(Base);
    kelvo::Settings = std::make_unique<kelvo::TSettings>();
    kelvo::Settings->Pictures = kelvo::TPictureSet::Of({0, 1, 2});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kelvo::Settings.reset();
    return 0;
}
