// How fast the demo site makes and serves what it serves: page generation,
// picture generation per kind, and pages and pictures over HTTP with one
// kept-alive connection.
#include "demo/DemoSite.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>

#include <functional>
#include <string>
#include <vector>

using kelvo::demo::TDemoSite;

namespace {

const std::string Base = "http://127.0.0.1:8080";

// Walks up from 1 and keeps the numbers that have a section, so the result is ascending and the
// same on every run. Callers build it ahead of their timed loop, which keeps the search out of the
// figures.
std::vector<std::uint32_t> PresentNumbers(std::size_t count)
{
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 1; numbers.size() < count; ++n)
        if (TDemoSite::PageSection(n) != TDemoSite::NoSection)
            numbers.push_back(n);
    return numbers;
}

void PageGeneration(benchmark::State& state)
{
    const std::vector<std::uint32_t> numbers = PresentNumbers(1000);
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        // The index wraps at the end of the list: with 1000 numbers, iteration 1001 takes the
        // first one again.
        const std::string page = TDemoSite::PageBytes(numbers[i++ % numbers.size()], Base);
        bytes += page.size();
        // Without a visible use of the bytes the optimizer could drop work whose result is never
        // read.
        benchmark::DoNotOptimize(page.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["avg_page_KB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1024.0;
}
BENCHMARK(PageGeneration);

// Distinct paths of one kind, so that nothing is reused between iterations.
void PictureGeneration(benchmark::State& state, const char* prefix, const char* suffix)
{
    std::uint32_t n = 1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // With art_jpg the first paths are /wog/img/art/1_1.jpg and /wog/img/art/2_1.jpg.
        const auto picture = TDemoSite::PictureBytes(prefix + std::to_string(n++) + suffix);
        // Dereferenced unchecked, so prefix and suffix must form a picture path; PictureBytes
        // returns nothing for other paths.
        bytes += picture->size();
        benchmark::DoNotOptimize(picture->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["avg_KB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1024.0;
}
BENCHMARK_CAPTURE(PictureGeneration, art_jpg, "/wog/img/art/", "_1.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureGeneration, art_png, "/wog/img/art/", "_2.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureGeneration, art_gif, "/wog/img/art/", "_3.gif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureGeneration, smiley_gif, "/wog/img/smiles/s", ".gif")->Unit(benchmark::kMillisecond);

// Requests over one kept-alive connection, the paths given one after the
// other by next; with wantStatus, any other status is an error.
void Serve(benchmark::State& state, const std::function<std::string()>& next, int wantStatus = 0)
{
    TDemoSite site;
    if (!site.Start(0)) {
        state.SkipWithError("cannot start the demo site");
        return;
    }
    httplib::Client client("127.0.0.1", site.Port());
    client.set_keep_alive(true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto res = client.Get(next().c_str());
        // An empty res means that no answer came at all. A wantStatus of 0 accepts whatever status
        // arrives.
        if (!res || (wantStatus != 0 && res->status != wantStatus)) {
            state.SkipWithError("fetch failed");
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            break;
        }
        bytes += res->body.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
    // Hangs up before site is destroyed, whose stop an idle connection can delay by up to 1 s.
    client.stop();
}

void ServePages(benchmark::State& state)
{
    const std::vector<std::uint32_t> numbers = PresentNumbers(1000);
    std::size_t i = 0;
    Serve(
        state,
        [&] {
            const std::uint32_t n = numbers[i++ % numbers.size()];
            return TDemoSite::PagePath(TDemoSite::PageSection(n), n);
        },
        200);
}
// The server works on threads of its own, so wall-clock time is measured; CPU time of the
// benchmark thread would leave out their share.
BENCHMARK(ServePages)->UseRealTime();

void ServeAbsentPages(benchmark::State& state)
{
    std::uint32_t n = 1;
    // wantStatus stays 0 here, so a 404 counts as a served page and not as an error.
    Serve(state, [&] { return "/fzr/" + std::to_string(n++) + ".html"; });
}
BENCHMARK(ServeAbsentPages)->UseRealTime();

// The same shared picture again and again: served from the cache.
void ServeSharedPicture(benchmark::State& state)
{
    Serve(state, [] { return std::string("/wog/img/logo.gif"); });
}
BENCHMARK(ServeSharedPicture)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the flags it knows out of argv, so that the check after it sees only leftovers.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
