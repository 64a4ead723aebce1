// kelvo-delaying-proxy --to PORT [--round-trip MS]: serves the loopback
// port PORT on a free port of 127.0.0.1 with the round trip (default 50 ms),
// prints "http://127.0.0.1:<port>" and runs until it is ended.  For trying a
// run at a network's pace by hand:
//
//   build/demo/kelvo-demo-site --port 8080 &
//   build/bench/proxy/kelvo-delaying-proxy --to 8080 --round-trip 50 &
//   kelvo32 --site http://127.0.0.1:<the port printed> ...
#include "DelayingProxy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>

int main(int argc, char** argv)
{
    int target = 0;
    int roundTrip = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--to") == 0)
            target = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--round-trip") == 0)
            roundTrip = std::atoi(argv[i + 1]);
    }
    if (target <= 0 || target > 65535 || roundTrip < 0) {
        std::fprintf(stderr, "usage: kelvo-delaying-proxy --to PORT [--round-trip MS]\n");
        return 2;
    }
    // Blocked before the proxy's threads start, so that only sigwait takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    kelvo::bench::TDelayingProxy proxy(target, std::chrono::milliseconds(roundTrip));
    if (!proxy.Start()) {
        std::fprintf(stderr, "cannot listen on the loopback\n");
        return 1;
    }
    std::printf("http://127.0.0.1:%d\n", proxy.Port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    std::printf("%zu connections, at most %zu open at once\n", proxy.ConnectionsMade(), proxy.MostOpenAtOnce());
    return 0;
}
