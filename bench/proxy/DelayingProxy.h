// A TCP proxy on 127.0.0.1 that makes the loopback look like a network with
// a round trip: every piece of data goes on half a round trip after it
// came, in both directions, and a new connection carries nothing for one
// round trip more (its handshake).  It counts the connections made through
// it and the most that were open at once.  Linux sockets and threads; for
// the benchmarks only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvo::bench {

class TDelayingProxy {
public:
    TDelayingProxy(int targetPort, std::chrono::milliseconds roundTrip);
    ~TDelayingProxy(); // closes every connection
    TDelayingProxy(const TDelayingProxy&) = delete;
    TDelayingProxy& operator=(const TDelayingProxy&) = delete;

    // Listens on a free port of 127.0.0.1; false when it cannot.
    bool Start();
    int Port() const { return FPort; }

    std::size_t ConnectionsMade() const { return FMade; }
    std::size_t MostOpenAtOnce() const { return FMostOpen; }
    // Bytes that went from the target to the clients.
    std::size_t BytesDown() const { return FBytesDown; }
    void ResetCounts();

private:
    struct TLink;
    void Accept();
    void Serve(int client);

    int FTargetPort;
    std::chrono::milliseconds FRoundTrip;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<std::size_t> FMade{0};
    std::atomic<std::size_t> FOpen{0};
    std::atomic<std::size_t> FMostOpen{0};
    std::atomic<std::size_t> FBytesDown{0};
    std::mutex FLock;
    std::vector<int> FSockets; // every socket open, for the shutdown
    std::vector<std::thread> FThreads;
    std::thread FAcceptor;
};

} // namespace kelvo::bench
