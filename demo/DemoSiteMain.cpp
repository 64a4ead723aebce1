// kelvo-demo-site [--port N] [--help]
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

// The whole text must be a number from 0 to 65535: "80x" fails because parsing ends before the x,
// "70000" by its range. On failure port keeps its old value.
bool ParsePort(std::string_view text, int& port)
{
    int value = -1;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0
        || value > 65535)
        return false;
    port = value;
    return true;
}

int Usage()
{
    std::fputs("Usage: kelvo-demo-site [--port N] [--help]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kelvo::demo::TDemoSite::HelpText().c_str(), stdout);
            return 0;
        }
        // A --port with no value after it falls through to Usage.
        if (arg == "--port" && i + 1 < argc) {
            if (!ParsePort(argv[++i], port))
                return Usage();
        } else if (arg.rfind("--port=", 0) == 0) {
            if (!ParsePort(arg.substr(7), port))
                return Usage();
        } else {
            return Usage();
        }
    }

    // Installed before Start, so a signal that comes during a successful startup still ends in an
    // orderly Stop.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    kelvo::demo::TDemoSite site;
    if (!site.Start(port)) {
        std::fprintf(stderr, "kelvo-demo-site: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%s\n", site.BaseAddress().c_str());
    // A piped stdout is buffered, so without the flush a waiting script would not see the address.
    std::fflush(stdout);

    while (!StopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    site.Stop();
    return 0;
}
