// A small HTTP server for the network tests: cpp-httplib on 127.0.0.1 with a
// port of the system's choice, serving on a thread of its own until Stop().
//
// Register handlers on Http() before Start().  Handlers that must hold a
// transfer back call Stall(), which returns early once the server stops, so
// that no test waits for a stalled handler to finish.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvo::test {

class TTestServer {
public:
    struct TSeenRequest {
        std::string Target; // the request target exactly as it came in
        httplib::Headers Headers;
    };

    TTestServer();
    ~TTestServer();
    TTestServer(const TTestServer&) = delete;
    TTestServer& operator=(const TTestServer&) = delete;

    httplib::Server& Http() { return FServer; }

    void Start();
    void Stop();

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>" + target
    std::string Url(std::string_view target) const;

    // Waits for up to limit; returns false early when the server stops or
    // when Release() is called.
    bool Stall(std::chrono::milliseconds limit);
    // Ends every Stall() now and from now on.
    void Release();

    // The requests that reached the server so far, in order.
    std::vector<TSeenRequest> Requests() const;

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;

    mutable std::mutex FMutex;
    std::condition_variable FReleased;
    bool FRelease = false;
    std::vector<TSeenRequest> FRequests;
};

// A port on 127.0.0.1 on which nothing listens (just released by a server).
int UnusedPort();

} // namespace kelvo::test
