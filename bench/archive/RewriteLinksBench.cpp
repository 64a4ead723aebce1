// The cost of rewriting a page through the image map as the map grows.
//
// A 100 KB page with 200 picture references is rewritten through maps of 10,
// 1,000 and 10,000 entries; the rewrite should cost about the same for all
// three.  For comparison, the same page through one whole-text pass per map
// entry, and the cost of filling and asking the map.  Then one page with
// 500,000 picture references: entering them all into an empty map (the
// registration of that page) and rewriting the page through the result.
//
//   bench_archive [--benchmark_filter=RewriteLinks]
#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "archive/PictureFolder.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvo {
namespace {

const std::string Base = "http://kelvo.example";

std::string Name(int k)
{
    return "/wog/img/" + std::to_string(k % 97) + "/pic" + std::to_string(k) + ".gif";
}

void Fill(TImageMap& map, int entries)
{
    for (int k = 0; k < entries; ++k) {
        const std::string name = (k % 20 == 19) ? Base + Name(k) : Name(k);
        map.Add(name, "../images/pic" + std::to_string(k) + ".gif");
    }
}

// About 100 KB of page: text with Cyrillic bytes, markup, links and 200
// picture references, half to pictures every map holds, half spread over
// the whole range of the largest map.
std::string Page()
{
    std::string page = "<html><head><link rel=stylesheet href=\"/wog/styles/main.css\"></head><body>\n";
    for (int i = 0; page.size() < 100 * 1024; ++i) {
        const int k = (i % 2 == 0) ? i % 10 : (i * 4973) % 10000;
        page += "<tr><td background=\"" + Base + "/wog/img/grad1.gif\" class=menu><a href=\"/creo/" + std::to_string(i)
            + ".html\">\xCA\xF0\xE5\xE0\xF2\xE8\xE2 " + std::to_string(i) + "</a></td></tr>\n";
        page += "<p>\xD2\xE5\xEA\xF1\xF2 \xF1\xF2\xE0\xF2\xFC\xE8, \xEE\xF7\xE5\xED\xFC \xE4\xEB\xE8\xED\xED\xFB\xE9 "
                "\xE8 \xF1\xEC\xE5\xF8\xED\xEE\xE9, with some Latin words and/or slashes in it.</p>\n";
        if (i < 200)
            page += "<img src=\"" + Name(k) + "\" width=100 height=80 border=0>\n";
        page += "<div class=small>\xC0\xE2\xF2\xEE\xF0: <b>\xEA\xF2\xEE-\xF2\xEE</b> | 12.06.2004</div>\n";
    }
    return page + "</body></html>\n";
}

const std::string& TestPage()
{
    static const std::string page = Page();
    return page;
}

void BM_RewriteLinks(benchmark::State& state)
{
    TImageMap map;
    Fill(map, static_cast<int>(state.range(0)));
    const std::string& page = TestPage();
    for (auto _ : state) {
        std::string result = RewrittenLinks(page, map, Base);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_RewriteLinks)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& by)
{
    std::string result;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size())
        result.append(text, from, at - from).append(by);
    return result.append(text, from);
}

void BM_EntryByEntryPasses(benchmark::State& state)
{
    TImageMap map;
    Fill(map, static_cast<int>(state.range(0)));
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < map.Count(); ++i) {
        const std::string line = map.Line(i);
        const std::size_t equals = line.find('=');
        entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    const std::string& page = TestPage();
    const std::string absoluteImages = Base + "/wog/img";
    for (auto _ : state) {
        std::string text = page;
        for (const auto& [name, value] : entries)
            text = ReplaceAll(text, name, value);
        text = ReplaceAll(text, "/wog/styles", "../images");
        text = ReplaceAll(text, absoluteImages, "../images");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EntryByEntryPasses)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FillMap(benchmark::State& state)
{
    for (auto _ : state) {
        TImageMap map;
        Fill(map, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(map.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillMap)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FindIgnoringCase(benchmark::State& state)
{
    TImageMap map;
    Fill(map, static_cast<int>(state.range(0)));
    const std::string probe = "/WOG/IMG/" + std::to_string(4321 % 97) + "/PIC4321.GIF";
    for (auto _ : state)
        benchmark::DoNotOptimize(map.Find(probe));
}
BENCHMARK(BM_FindIgnoringCase)->Arg(10)->Arg(10000);

// The references of one huge page, each a different picture; every tenth
// file name is used twice, in two folders.
const std::vector<std::string>& ManyReferences()
{
    static const std::vector<std::string> references = [] {
        std::vector<std::string> list;
        list.reserve(500000);
        for (int k = 0; k < 500000; ++k)
            list.push_back("/wog/img/" + std::to_string(k % 1000) + "/p" + std::to_string(k % 10 == 0 ? k / 10 : k)
                           + ".gif");
        return list;
    }();
    return references;
}

void BM_RegisterManyReferences(benchmark::State& state)
{
    TImageMap imageMap;
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string> references(ManyReferences().begin(),
                                              ManyReferences().begin() + static_cast<std::ptrdiff_t>(count));
    std::size_t reports = 0;
    // A run's picture folder, made and given up outside the timing, as the
    // map is emptied outside it.
    std::optional<TPictureFolder> pictures;
    for (auto _ : state) {
        state.PauseTiming();
        imageMap.Clear();
        std::vector<std::string> list = references;
        pictures.emplace(QString(), Base);
        state.ResumeTiming();
        const std::vector<std::string> addresses = pictures->RegisterPictures(
            std::move(list), {},
            [&] {
                ++reports;
                return true;
            },
            imageMap);
        benchmark::DoNotOptimize(addresses.size());
    }
    state.counters["references"] = static_cast<double>(count);
    state.counters["reports"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegisterManyReferences)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RewriteManyReferences(benchmark::State& state)
{
    TImageMap imageMap;
    TPictureFolder pictures(QString(), Base);
    pictures.RegisterPictures(ManyReferences(), imageMap);
    std::string page;
    for (const std::string& reference : ManyReferences())
        page += "<img src=\"" + reference + "\" width=10>\n";
    for (auto _ : state) {
        std::string result = RewrittenLinks(page, imageMap, Base);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["page_mb"] = static_cast<double>(page.size()) / 1024.0 / 1024.0;
    state.counters["map_entries"] = static_cast<double>(imageMap.Count());
}
BENCHMARK(BM_RewriteManyReferences)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kelvo

BENCHMARK_MAIN();
