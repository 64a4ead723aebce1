// kelvo-demo-site [--port N] [--newest N] [--help]
//
// Serves the demo site on 127.0.0.1 until interrupted.  The first line on
// stdout is the base address, so that a script can read where it listens.
#include "demo/DemoSite.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string_view>
#include <thread>

namespace {

// The handler does nothing but set this flag; the loop in main polls it and does the stopping,
// since little else is allowed inside a signal handler.
volatile std::sig_atomic_t StopRequested = 0;

extern "C" void OnStopSignal(int)
{
    StopRequested = 1;
}

// A whole number within least..most.
template <typename T>
bool ParseNumber(std::string_view text, T least, T most, T& number)
{
    T value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || value < least
        || value > most)
        return false;
    number = value;
    return true;
}

int Usage()
{
    std::fputs("Usage: kelvo-demo-site [--port N] [--newest N] [--help]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    using kelvo::demo::TDemoSite;
    int port = 0;
    std::uint32_t newest = TDemoSite::LastNumber;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(TDemoSite::HelpText().c_str(), stdout);
            return 0;
        }
        bool ok = false;
        if (arg == "--port" && i + 1 < argc)
            ok = ParseNumber(argv[++i], 0, 65535, port);
        else if (arg.starts_with("--port="))
            ok = ParseNumber(arg.substr(7), 0, 65535, port);
        else if (arg == "--newest" && i + 1 < argc)
            ok = ParseNumber(argv[++i], std::uint32_t{1}, TDemoSite::LastNumber, newest);
        else if (arg.starts_with("--newest="))
            ok = ParseNumber(arg.substr(9), std::uint32_t{1}, TDemoSite::LastNumber, newest);
        if (!ok)
            return Usage();
    }

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    TDemoSite site;
    site.SetNewestNumber(newest);
    if (!site.Start(port)) {
        std::fprintf(stderr, "kelvo-demo-site: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%s\n", site.BaseAddress().c_str());
    std::fflush(stdout);

    while (!StopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    site.Stop();
    return 0;
}
