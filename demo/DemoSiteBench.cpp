// How fast the demo site makes and serves what it serves: page generation,
// picture generation per kind, and pages and pictures over HTTP with one
// kept-alive connection.
#include "demo/DemoSite.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>

#include <string>
#include <vector>

using kelvo::demo::TDemoSite;

namespace {

const std::string Base = "http://127.0.0.1:8080";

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
        const std::string page = TDemoSite::PageBytes(numbers[i++ % numbers.size()], Base);
        bytes += page.size();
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
        const auto picture = TDemoSite::PictureBytes(prefix + std::to_string(n++) + suffix);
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

void ServePages(benchmark::State& state)
{
    TDemoSite site;
    if (!site.Start(0)) {
        state.SkipWithError("cannot start the demo site");
        return;
    }
    httplib::Client client("127.0.0.1", site.Port());
    client.set_keep_alive(true);
    const std::vector<std::uint32_t> numbers = PresentNumbers(1000);
    std::size_t i = 0, bytes = 0;
    for (auto _ : state) {
        const std::uint32_t n = numbers[i++ % numbers.size()];
        auto res = client.Get(TDemoSite::PagePath(TDemoSite::PageSection(n), n).c_str());
        if (!res || res->status != 200) {
            state.SkipWithError("fetch failed");
            break;
        }
        bytes += res->body.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
    client.stop();
}
BENCHMARK(ServePages)->UseRealTime();

void ServeAbsentPages(benchmark::State& state)
{
    TDemoSite site;
    if (!site.Start(0)) {
        state.SkipWithError("cannot start the demo site");
        return;
    }
    httplib::Client client("127.0.0.1", site.Port());
    client.set_keep_alive(true);
    std::uint32_t n = 1;
    for (auto _ : state) {
        auto res = client.Get(("/fzr/" + std::to_string(n++) + ".html").c_str());
        if (!res) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    client.stop();
}
BENCHMARK(ServeAbsentPages)->UseRealTime();

// The same shared picture again and again: served from the cache.
void ServeSharedPicture(benchmark::State& state)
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
        auto res = client.Get("/wog/img/logo.gif");
        if (!res) {
            state.SkipWithError("fetch failed");
            break;
        }
        bytes += res->body.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
    client.stop();
}
BENCHMARK(ServeSharedPicture)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
