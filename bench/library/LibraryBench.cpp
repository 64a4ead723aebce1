// The library step against a large folder: a folder of 50,000 article pages
// (the demo site's sections and « » links, small pages), the step after a
// run of 10 new numbers into it, a step with nothing to do, and the index
// pages for all of its articles.
//
//   bench_library [pages]      (default 50000)
#include "library/IndexPages.h"
#include "library/LibraryRecord.h"
#include "library/LibraryStep.h"

#include "BenchScratch.h"
#include "archive/Archive.h"
#include "demo/DemoSite.h"
#include "fs/FileSystem.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace kelvo;
using kelvo::demo::TDemoSite;

namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

const std::string Site = "http://127.0.0.1:8080";

// The nearest number before or after that is present in the section (the
// demo site's « and »), 0 when there is none nearby.
std::uint32_t Neighbour(std::uint32_t number, int section, int direction)
{
    for (std::uint32_t n = number, steps = 0; steps < 2000 && n > 1; ++steps) {
        n = direction < 0 ? n - 1 : n + 1;
        if (TDemoSite::PageSection(n) == section)
            return n;
    }
    return 0;
}

// A small page with the links of a demo page: the menu of the sections, the
// print version, the previous and the next article of the section.
std::string Page(int section, std::uint32_t number)
{
    const std::string path(SectionPaths[static_cast<std::size_t>(section)]);
    std::string page = "<html><head><meta charset=windows-1251><title>Kelvo :: " + path + " :: Article "
        + std::to_string(number) + "</title><link rel=stylesheet href=\"../images/main.css\"></head><body>\r\n";
    page += "<A HREF=\"/\"><IMG SRC=\"../images/logo.gif\"></A>\r\n<TD class=menu>";
    for (const std::string_view other : SectionPaths)
        page += "<A HREF=\"/" + std::string(other) + "/\">" + std::string(other) + "</A> | ";
    page += "</TD>\r\n<P>" + std::string(1500, 'x') + "</P>\r\n";
    page += "<A HREF=\"/" + path + "/" + std::to_string(number) + ".html?print=1\">print</A>";
    if (const std::uint32_t previous = Neighbour(number, section, -1))
        page += " | <A HREF=\"/" + path + "/" + std::to_string(previous) + ".html\">&laquo;</A>";
    if (const std::uint32_t next = Neighbour(number, section, +1))
        page += " | <A HREF=\"/" + path + "/" + std::to_string(next) + ".html\">&raquo;</A>";
    page += "\r\n</body></html>\r\n";
    return page;
}

void Save(const QString& folder, std::uint32_t number)
{
    const int section = TDemoSite::PageSection(number);
    WriteWholeFile(PagePath(folder, TArticle{section, number}), Page(section, number));
}

TLibraryStepResult Step(const QString& folder, bool allPages = false)
{
    TLibraryStepOptions options;
    options.Folder = folder;
    options.SiteAddress = Site;
    options.AllPages = allPages;
    return RunLibraryStep(options);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::size_t pages = argc > 1 ? std::stoul(argv[1]) : 50000;
    bench::TBenchScratch scratch;
    const QString folder = scratch.FilePath(QStringLiteral("copy"));
    QDir().mkpath(PictureFolderPath(folder));
    for (const std::string_view section : SectionPaths)
        QDir().mkpath(JoinPath(folder, QString::fromLatin1(section.data(), static_cast<qsizetype>(section.size()))));

    // Every present number from 1 on (the demo site's sections), one article
    // in ten left out, as a run that skips or misses some.
    std::uint32_t number = 0;
    for (std::size_t saved = 0; saved < pages;) {
        ++number;
        if (TDemoSite::PageSection(number) == TDemoSite::NoSection || number % 10 == 7)
            continue;
        Save(folder, number);
        ++saved;
    }
    std::printf("folder: %zu article pages, numbers 1..%u\n", pages, number);

    auto start = TClock::now();
    TLibraryStepResult result = Step(folder, true);
    std::printf("first step over every page:            %8.1f ms  (%zu read, %zu changed)\n",
                Milliseconds(TClock::now() - start), result.PagesRead, result.PagesChanged);

    // Runs of 10 numbers each: the missing ones among the folder's, then new ones.
    std::vector<double> times;
    std::uint32_t next = 7;
    for (int round = 0; round < 7; ++round) {
        const std::uint32_t from = round < 3 ? next : number + 1 + static_cast<std::uint32_t>(round - 3) * 10;
        for (std::uint32_t n = from; n < from + 10 * (round < 3 ? 10 : 1); n += round < 3 ? 10 : 1) {
            if (TDemoSite::PageSection(n) == TDemoSite::NoSection)
                continue;
            NoteSavedPage(folder, TArticle{TDemoSite::PageSection(n), n});
            Save(folder, n);
        }
        if (round < 3)
            next += 100;
        start = TClock::now();
        result = Step(folder);
        times.push_back(Milliseconds(TClock::now() - start));
        std::printf("step after a run of 10 numbers:        %8.1f ms  (%zu read, %zu changed, %zu articles)\n",
                    times.back(), result.PagesRead, result.PagesChanged, result.Articles);
    }
    std::sort(times.begin(), times.end());
    std::printf("  median %.1f ms, slowest %.1f ms\n", times[times.size() / 2], times.back());

    start = TClock::now();
    result = Step(folder);
    std::printf("step with nothing to do:               %8.1f ms  (%zu read)\n", Milliseconds(TClock::now() - start),
                result.PagesRead);

    const TLibraryRecord record = TLibraryRecord::Read(folder);
    start = TClock::now();
    std::size_t bytes = RootIndexPage(record).size();
    std::size_t largest = 0;
    for (int section = 0; section < SectionCount; ++section) {
        const std::size_t size = SectionIndexPage(record, section).size();
        bytes += size;
        largest = std::max(largest, size);
    }
    std::printf("index pages for %zu articles made:    %8.1f ms  (%.1f MB, the largest %.1f MB)\n",
                record.Articles.size(), Milliseconds(TClock::now() - start), static_cast<double>(bytes) / 1e6,
                static_cast<double>(largest) / 1e6);
    start = TClock::now();
    WriteWholeFile(JoinPath(folder, QStringLiteral("creo/index.html")), SectionIndexPage(record, 0) + " ");
    WriteWholeFile(JoinPath(folder, QStringLiteral("index.html")), RootIndexPage(record) + " ");
    result = Step(folder);
    std::printf("step that writes the index anew:       %8.1f ms\n", Milliseconds(TClock::now() - start));
    std::printf("record: %.1f MB\n", static_cast<double>(ReadWholeFile(LibraryRecordPath(folder))->size()) / 1e6);
    return 0;
}
