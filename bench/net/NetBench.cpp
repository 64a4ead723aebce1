// Throughput of the Internet layer and the downloaders over the loopback.
//
// A local server on 127.0.0.1 serves a 1 MiB page, a 16 MiB file and a 2 KB
// page.  Figures: a page download with the buffer sizes the settings offer
// (64, 1024 and 32768 bytes), reading a large body straight from the layer
// in the largest reads (which also passes through the pausing of the
// transfer), small pages one after another over one session, which shows
// what the reuse of the connection saves, and a body of about four seconds'
// worth under a rate limit (the rate reached against the one asked for,
// which the first quarter second's worth exceeds, and the processor time
// the waiting costs).
//
//   bench_net [--benchmark_filter=DownloadPage]
#include "net/Downloader.h"
#include "net/InternetSession.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

std::string Bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 131 + i / 251);
    return bytes;
}

// Reads the answer to its end, adding what came to bytes; false when a read
// failed.
bool ReadToEnd(TInternetRequest& request, std::vector<char>& buffer, std::int64_t& bytes)
{
    for (;;) {
        std::size_t read = 0;
        if (!request.ReadFile(buffer.data(), buffer.size(), read))
            return false;
        if (read == 0)
            return true;
        bytes += static_cast<std::int64_t>(read);
    }
}

class TBenchServer {
public:
    TBenchServer()
    {
        FServer.set_tcp_nodelay(true);
        FServer.set_keep_alive_max_count(1000000);
        FServer.Get("/page",
                    [this](const httplib::Request&, httplib::Response& res) { res.set_content(FPage, "text/html"); });
        FServer.Get("/large", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(FLarge, "application/octet-stream");
        });
        FServer.Get("/small",
                    [this](const httplib::Request&, httplib::Response& res) { res.set_content(FSmall, "text/html"); });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TBenchServer()
    {
        FServer.stop();
        FThread.join();
    }
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }

private:
    const std::string FPage = Bytes(1 << 20);
    const std::string FLarge = Bytes(16 << 20);
    const std::string FSmall = Bytes(2048);
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
};

TBenchServer& Server()
{
    static TBenchServer server;
    return server;
}

void DownloadPage(benchmark::State& state)
{
    auto session = TInternetSession::Open("bench");
    const std::string url = Server().Url("/page");
    bool stop = false;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        THtmlDownloader downloader(stop);
        downloader.BufferSize = static_cast<std::uint16_t>(state.range(0));
        downloader.SetURL(url);
        downloader.Session = session.get();
        downloader.Download();
        if (downloader.FetchResult != kelvo::TFetchResult::Ok)
            state.SkipWithError("the download failed");
        bytes += static_cast<std::int64_t>(downloader.Stream.size());
    }
    state.SetBytesProcessed(bytes);
    state.counters["connections"] = static_cast<double>(session->ConnectionsMade());
}
BENCHMARK(DownloadPage)->Arg(64)->Arg(1024)->Arg(32768)->Unit(benchmark::kMillisecond);

void LayerLargeBody(benchmark::State& state)
{
    auto session = TInternetSession::Open("bench");
    const std::string url = Server().Url("/large");
    std::vector<char> buffer(65535);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto request = session->OpenUrl(url);
        if (!request) {
            state.SkipWithError("the open failed");
            break;
        }
        if (!ReadToEnd(*request, buffer, bytes)) {
            state.SkipWithError("a read failed");
            break;
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(LayerLargeBody)->Unit(benchmark::kMillisecond);

// Small pages, one session for all of them, or a new session (so a new
// connection) for every page.
void SmallPages(benchmark::State& state)
{
    const bool reuse = state.range(0) != 0;
    auto shared = TInternetSession::Open("bench");
    const std::string url = Server().Url("/small");
    bool stop = false;
    for (auto _ : state) {
        std::unique_ptr<TInternetSession> own;
        if (!reuse)
            own = TInternetSession::Open("bench");
        THtmlDownloader downloader(stop);
        downloader.SetURL(url);
        downloader.Session = reuse ? shared.get() : own.get();
        downloader.Download();
        if (downloader.FetchResult != kelvo::TFetchResult::Ok)
            state.SkipWithError("the download failed");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["connections"] = static_cast<double>(shared->ConnectionsMade());
}
BENCHMARK(SmallPages)->ArgName("reuse")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The 1 MiB page at 256 KiB/s, the 16 MiB file at 4 MiB/s: a new session
// each time, so each starts with a full bucket (a quarter second's worth).
void RateLimitedBody(benchmark::State& state)
{
    const auto rate = static_cast<std::uint64_t>(state.range(0)) * 1024;
    const std::string url = Server().Url(rate < 1024 * 1024 ? "/page" : "/large");
    std::vector<char> buffer(65535);
    std::int64_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto session = TInternetSession::Open("bench");
        session->Pacing.RateLimit = rate;
        const auto start = std::chrono::steady_clock::now();
        auto request = session->OpenUrl(url, {}, MaxPictureSize);
        if (!request) {
            state.SkipWithError("the open failed");
            break;
        }
        if (!ReadToEnd(*request, buffer, bytes)) {
            state.SkipWithError("a read failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(bytes);
    state.counters["reached_per_asked"] = seconds > 0 ? static_cast<double>(bytes) / seconds / static_cast<double>(rate)
                                                      : 0;
}
BENCHMARK(RateLimitedBody)->ArgName("KiB/s")->Arg(256)->Arg(4096)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kelvo

BENCHMARK_MAIN();
