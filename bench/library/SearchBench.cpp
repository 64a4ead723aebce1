// The search data of a large copy: a folder of 50,000 of the demo site's
// article pages (its sections, its texts, its sizes), the library step that
// makes the search data for all of them, their size beside the pages', the
// step after a run of 10 new numbers, and the command line's search; and
// the measure of the site's frame: how many of the sample's pages each
// unit of text stands on, and the units taken for the frame.
//
//   bench_search [pages] [folder]     (default 50000; a folder given is kept,
//                                      for search-browser.mjs to open)
#include "library/LibraryStep.h"
#include "search/SearchFrame.h"
#include "search/SearchQuery.h"
#include "search/SearchUpdate.h"

#include "BenchScratch.h"
#include "archive/Archive.h"
#include "demo/DemoSite.h"
#include "fs/FileSystem.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

using namespace kelvo;

namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

const std::string Site = "http://127.0.0.1:8080";

void Save(const QString& folder, std::uint32_t number)
{
    const int section = TDemoSite::PageSection(number);
    WriteWholeFile(PagePath(folder, TArticle{section, number}), TDemoSite::PageBytes(number, Site));
}

TLibraryStepResult Step(const QString& folder, bool allPages = false)
{
    TLibraryStepOptions options;
    options.Folder = folder;
    options.SiteAddress = Site;
    options.AllPages = allPages;
    return RunLibraryStep(options);
}

// Adds up the files directly in the folder whose names match the wildcard. Subfolders are not
// entered, and a pattern without a match gives 0.
std::uint64_t Bytes(const QString& folder, const QString& pattern)
{
    std::uint64_t bytes = 0;
    QDirIterator it(folder, {pattern}, QDir::Files);
    while (it.hasNext()) {
        // fileInfo() describes the entry that next() has just moved to, so the step forward comes
        // first.
        it.next();
        bytes += static_cast<std::uint64_t>(it.fileInfo().size());
    }
    return bytes;
}

// The units of the frame's sample by the share of its pages they stand on,
// and the frame.
void PrintFrame(const QString& folder)
{
    std::map<TArticle, std::vector<std::uint64_t>> sample;
    std::unordered_map<std::uint64_t, std::string> texts;
    for (const TArticle article : SampleArticles(FolderArticles(folder))) {
        const std::optional<std::string> page = ReadWholeFile(PagePath(folder, article), MaxPageFileSize);
        if (!page)
            continue;
        const TSearchPage text = SearchPageText(*page);
        for (const TTextUnit& unit : text.Units)
            texts.try_emplace(unit.Hash & SampleHashMask, text.Text.substr(unit.Begin, unit.End - unit.Begin));
        sample[article] = SampleUnits(text);
    }
    std::unordered_map<std::uint64_t, std::size_t> pages;
    for (const auto& [article, units] : sample)
        for (const std::uint64_t unit : units)
            ++pages[unit];
    std::array<std::size_t, 11> tenths{};
    for (const auto& [unit, count] : pages)
        ++tenths[count * 10 / sample.size()];
    std::printf("units of the frame's sample (%zu pages) by the share of its pages they stand on:\n", sample.size());
    for (std::size_t i = 0; i < 10; ++i)
        std::printf("  %3zu-%3zu%%: %zu\n", i * 10, i == 9 ? 100 : i * 10 + 9, tenths[i] + (i == 9 ? tenths[10] : 0));
    const TFrame frame = FrameOf(sample);
    std::printf("frame (on at least 60%% by two deviations): %zu units:", frame.size());
    for (const std::uint64_t unit : frame)
        std::printf(" \"%s\"", FromCp1251(texts[unit]).toUtf8().constData());
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::size_t pages = argc > 1 ? std::stoul(argv[1]) : 50000;
    bench::TBenchScratch scratch;
    const QString folder = argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath()
                                    : scratch.FilePath(QStringLiteral("copy"));
    QDir().mkpath(PictureFolderPath(folder));
    for (const std::string_view section : SectionPaths)
        QDir().mkpath(JoinPath(folder, QString::fromLatin1(section.data(), static_cast<qsizetype>(section.size()))));

    std::uint32_t number = 0;
    auto start = TClock::now();
    for (std::size_t saved = 0; saved < pages;) {
        ++number;
        if (TDemoSite::PageSection(number) == TDemoSite::NoSection)
            continue;
        Save(folder, number);
        ++saved;
    }
    std::printf("folder: %zu article pages of the demo site, numbers 1..%u (%.1f s to write)\n", pages, number,
                Milliseconds(TClock::now() - start) / 1000);

    PrintFrame(folder);
    start = TClock::now();
    TLibraryStepResult result = Step(folder, true);
    std::printf("first step over every page, search data made: %8.1f s  (%zu read)\n",
                Milliseconds(TClock::now() - start) / 1000, result.PagesRead);

    std::uint64_t pageBytes = 0;
    for (const std::string_view section : SectionPaths)
        pageBytes += Bytes(
            JoinPath(folder, QString::fromLatin1(section.data(), static_cast<qsizetype>(section.size()))),
            QStringLiteral("[0-9]*.html"));
    const QString data = SearchFolderPath(folder);
    const std::uint64_t wordBytes = Bytes(data, QStringLiteral("w*.js"));
    const std::uint64_t textBytes = Bytes(data, QStringLiteral("t*.js"));
    const std::uint64_t allBytes = Bytes(data, QStringLiteral("*"))
        + Bytes(PictureFolderPath(folder), SearchRecordName);
    std::printf("pages: %.1f MB; search data: %.1f MB = %.1f%% of the pages (word shards %.1f MB, what a query "
                "loads; text shards %.1f MB)\n",
                static_cast<double>(pageBytes) / 1e6, static_cast<double>(allBytes) / 1e6,
                100.0 * static_cast<double>(allBytes) / static_cast<double>(pageBytes),
                static_cast<double>(wordBytes) / 1e6, static_cast<double>(textBytes) / 1e6);

    // Runs of 10 new numbers each.
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        for (int added = 0; added < 10;) {
            ++number;
            if (TDemoSite::PageSection(number) == TDemoSite::NoSection)
                continue;
            NoteSavedPage(folder, TArticle{TDemoSite::PageSection(number), number});
            Save(folder, number);
            ++added;
        }
        start = TClock::now();
        result = Step(folder);
        times.push_back(Milliseconds(TClock::now() - start));
        std::printf("step after a run of 10 new articles:  %8.1f ms  (%zu read, %zu articles)\n", times.back(),
                    result.PagesRead, result.Articles);
    }
    std::sort(times.begin(), times.end());
    std::printf("  median %.1f ms, slowest %.1f ms\n", times[times.size() / 2], times.back());

    for (const char* query : {"кот котлета", "звездол", "праграммист вася", "тёщу", "фкусно", "жираф"}) {
        start = TClock::now();
        const std::size_t found = SearchFolder(folder, QueryWords(ToCp1251(QString::fromUtf8(query)))).size();
        std::printf("kelvo32 --search \"%s\": %zu matches in %.0f ms\n", query, found,
                    Milliseconds(TClock::now() - start));
    }
    return 0;
}
