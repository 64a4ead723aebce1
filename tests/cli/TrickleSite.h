// A site on 127.0.0.1 that answers every request with one present page sent
// a few bytes at a time, slowly, so that a run can be stopped in the middle
// of a fetch; or that holds back even the headers for a while, so that the
// fetch is stuck in its open.  It counts the requests and the bytes sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace kelvo::test {

class TTrickleSite {
public:
    // step bytes every interval; the whole page takes size / step intervals.
    // The headers go out after headersAfter.
    TTrickleSite(std::size_t size, std::size_t step, std::chrono::milliseconds interval,
                 std::chrono::milliseconds headersAfter = std::chrono::milliseconds(0));
    ~TTrickleSite();
    TTrickleSite(const TTrickleSite&) = delete;
    TTrickleSite& operator=(const TTrickleSite&) = delete;

    std::string BaseAddress() const;
    std::size_t BytesSent() const { return FSent; }
    // Wait up to the timeout until a request came in, or a byte of a page went out.
    bool WaitForRequest(std::chrono::milliseconds timeout) const;
    bool WaitForFirstBytes(std::chrono::milliseconds timeout) const;

private:
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    std::atomic<std::size_t> FSent{0};
    std::atomic<int> FRequests{0};
    std::atomic<bool> FStopping{false};
};

} // namespace kelvo::test
