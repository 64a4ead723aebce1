// Throughput of the page scan (tokenizer and scanner together) over site
// pages, in bytes of page per second.  Before a large page of up to 8 MB is timed, the
// scanner's list and reports are checked against the walk over the
// tokenizer's elements (tests/support/ElementWalk.h): a benchmark whose
// scan gives anything else fails.
#include "page/PageParser.h"

#include "support/ElementWalk.h"

#include "settings/Settings.h"

#include "demo/DemoSite.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The demo pages are built with this address and the parsers get the same one, so both sides must
// go on using this constant.
constexpr const char* Base = "http://127.0.0.1:8080";

// The masks of every picture type, as a run with all three enabled scans.
const std::vector<std::string>& AllPictureMasks()
{
    // Built on the first call and kept, so the parsers made in the timed loops all take the same
    // list instead of working it out again.
    static const std::vector<std::string> masks = kelvo::PictureMasksOf(kelvo::TPictureSet::Of({0, 1, 2}));
    return masks;
}

// Gives 40 demo pages, built once. The loop counts the pages kept and not the numbers tried, so a
// number without a section is passed over and the next one takes its place. Other code here keeps
// views into these strings, so they must stay unchanged once built.
const std::vector<std::string>& Pages()
{
    static const std::vector<std::string> pages = [] {
        std::vector<std::string> result;
        for (std::uint32_t number = 1; result.size() < 40; ++number)
            if (kelvo::TDemoSite::PageSection(number) != kelvo::TDemoSite::NoSection)
                result.push_back(kelvo::TDemoSite::PageBytes(number, Base));
        return result;
    }();
    return pages;
}

std::int64_t TotalBytes()
{
    // Sums the sizes on each call, so it is called after the timed loops and not in them.
    std::int64_t total = 0;
    for (const std::string& page : Pages())
        total += static_cast<std::int64_t>(page.size());
    return total;
}

// Scanner and tokenizer made anew for every page, as a run does.
void BM_ScanPages(benchmark::State& state)
{
    std::vector<std::string> list;
    // Adds up over every page of every iteration. Ten iterations over 40 pages are 400 scans, and
    // the counter below divides by that 400.
    std::size_t found = 0;
    for (auto _ : state) {
        for (const std::string& page : Pages()) {
            kelvo::TPageParser parser(AllPictureMasks(), Base);
            parser.Stream = &page;
            parser.PictureList = &list;
            parser.Scan();
            found += list.size();
        }
    }
    benchmark::DoNotOptimize(found);
    // One iteration scans the whole set, so its bytes are the total of all pages and not the size
    // of one.
    state.SetBytesProcessed(state.iterations() * TotalBytes());
    state.counters["pages"] = static_cast<double>(Pages().size());
    state.counters["page_kb"] = static_cast<double>(TotalBytes()) / 1024.0 / static_cast<double>(Pages().size());
    state.counters["pictures_per_page"] = static_cast<double>(found)
        / static_cast<double>(state.iterations() * Pages().size());
}
BENCHMARK(BM_ScanPages)->Unit(benchmark::kMillisecond);

// One large page of site markup, about state.range(0) MB, with every line
// ending in the break given: the scan must cost the same for each kind.
std::string LargePage(std::size_t megabytes, const std::string& lineBreak)
{
    std::string page;
    // The loop tests the size before it adds a row, so the page ends up to one row and one picture
    // line over the target; the extra 4096 bytes take that without a reallocation.
    page.reserve(megabytes * 1024 * 1024 + 4096);
    for (std::size_t i = 0; page.size() < megabytes * 1024 * 1024; ++i) {
        // The five escaped bytes lie outside ASCII, so the rows are not plain ASCII text. The
        // space after them is needed: a hex digit there would be read as part of the last escape.
        page += "<tr><td class=text>\xD2\xE5\xEA\xF1\xF2 " + std::to_string(i) + " &nbsp; with words</td>";
        page += lineBreak;
        // Rows 0, 50, 100 and so on are followed by a picture on a line of its own, with the row
        // number making each address different.
        if (i % 50 == 0)
            page += "<img src=\"/wog/img/pic" + std::to_string(i) + ".gif\" width=10>" + lineBreak;
    }
    return page;
}

// False (and the benchmark marked failed) when the scan of the page does not
// give what the walk over its elements gives.
bool ScansAsTheElementWalk(benchmark::State& state, const std::string& page)
{
    const kelvo::test::TScanResult walked = kelvo::test::WalkElements(page, AllPictureMasks(), Base);
    if (kelvo::test::Scanned(page, AllPictureMasks(), Base) != walked) {
        state.SkipWithError("the scan differs from the walk over the elements");
        return false;
    }
    state.counters["pictures"] = static_cast<double>(walked.Pictures.size());
    state.counters["reports"] = static_cast<double>(walked.Reports.size());
    return true;
}

void ScanLargePage(benchmark::State& state, const std::string& lineBreak)
{
    const std::string page = LargePage(static_cast<std::size_t>(state.range(0)), lineBreak);
    // (The walk over the elements of the largest page would take more memory than the check is worth.)
    if (state.range(0) <= 8 && !ScansAsTheElementWalk(state, page))
        return;
    std::vector<std::string> list;
    for (auto _ : state) {
        kelvo::TPageParser parser(AllPictureMasks(), Base);
        parser.Stream = &page;
        parser.PictureList = &list;
        parser.Scan();
        benchmark::DoNotOptimize(list.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

void BM_ScanLargePageLF(benchmark::State& state)
{
    ScanLargePage(state, "\n");
}
void BM_ScanLargePageCRLF(benchmark::State& state)
{
    ScanLargePage(state, "\r\n");
}
void BM_ScanLargePageCR(benchmark::State& state)
{
    ScanLargePage(state, "\r");
}
BENCHMARK(BM_ScanLargePageLF)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLargePageCRLF)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLargePageCR)->Arg(2)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond);

// Pages of about 50 MB in shapes that stress one part of the scan each;
// every one must scan in seconds.  The time per report is the longest the
// window waits between two pumps.
enum class TShape { CrLines, DenseTags, DensePictures, OneHugeTag, HugeText };

// Repeats one small piece until the page has at least size bytes, so it can run over by part of a
// piece, which the 256 spare bytes cover.
std::string ShapedPage(TShape shape, std::size_t size)
{
    std::string page;
    page.reserve(size + 256);
    for (std::size_t i = 0; page.size() < size; ++i) {
        switch (shape) {
        case TShape::CrLines:
            // Two bytes a line, so 50 MB hold 26,214,400 lines.
            page += "w\r";
            break;
        case TShape::DenseTags:
            page += "<b x>";
            break;
        case TShape::DensePictures:
            // The running number makes every address different, so no two pictures on the page are
            // the same.
            page += "<img src=/wog/img/" + std::to_string(i) + ".gif>";
            break;
        case TShape::OneHugeTag:
            // Only the first pass opens the tag and no pass writes a closing bracket, so all the
            // rest of the page is attributes, each with a space inside its quotes.
            page += i == 0 ? "<td " : "a=\"b c\" ";
            break;
        case TShape::HugeText:
            // Mixes named and numeric entities with a double space. The numeric one stands for a
            // less-than sign, which must come out as text and not open a tag.
            page += "&amp;&#60;  &nbsp;x\n";
            break;
        }
    }
    return page;
}

void BM_ScanShape(benchmark::State& state, TShape shape)
{
    const std::string page = ShapedPage(shape, static_cast<std::size_t>(state.range(0)) * 1024 * 1024);
    std::vector<std::string> list;
    std::size_t reports = 0;
    for (auto _ : state) {
        kelvo::TPageParser parser(AllPictureMasks(), Base);
        parser.Stream = &page;
        parser.PictureList = &list;
        // Holds reports by reference, so the count goes on across iterations and is divided by
        // them below.
        parser.OnProgress = [&](kelvo::TPageParser&) { ++reports; };
        parser.Scan();
        benchmark::DoNotOptimize(list.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
    // Divide the time by this for the average gap between reports: 2000 ms with 400 reports is 5
    // ms.
    state.counters["reports"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
    // The list as the last scan left it, so this is not divided by the iterations.
    state.counters["pictures"] = static_cast<double>(list.size());
}
// The fixed count keeps the library from repeating a 50 MB scan to fill its usual measuring time.
BENCHMARK_CAPTURE(BM_ScanShape, cr_lines, TShape::CrLines)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ScanShape, dense_tags, TShape::DenseTags)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ScanShape, dense_pictures, TShape::DensePictures)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ScanShape, one_huge_tag, TShape::OneHugeTag)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ScanShape, huge_text, TShape::HugeText)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// The tokenizer alone, over the same pages split into lines.
void BM_TokenizePages(benchmark::State& state)
{
    // The views point into the strings Pages() keeps for the whole program; views into a local
    // copy of a page would dangle.
    std::vector<std::vector<std::string_view>> lines;
    for (const std::string& page : Pages()) {
        auto& pageLines = lines.emplace_back();
        std::size_t start = 0;
        for (std::size_t i = 0; i < page.size(); ++i)
            if (page[i] == '\n') {
                // Leaves out the line break. For "ab\r\n" the newline is at 3 and the length is 3
                // - 0 - 1 = 2, which gives "ab". The test i > start keeps an empty first line from
                // reading before the page.
                pageLines.push_back(
                    std::string_view(page).substr(start, i - start - (i > start && page[i - 1] == '\r')));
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
    // Counts whole pages, line breaks included, so the rate can be set beside that of
    // BM_ScanPages.
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_TokenizePages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Made before the first benchmark and alive until the last has ended. Qt and the benchmark
    // library both take argc by reference, so each can remove the options it knows.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
