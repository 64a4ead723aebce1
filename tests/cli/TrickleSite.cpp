/*
 * Runs an HTTP server on a thread of its own that answers GET requests with a page of 'x' bytes,
 * sent in small pieces with a sleep between them. The constructor returns once the server is
 * listening. From then on the request handlers raise atomic counters, which the waiting methods
 * poll from the test's thread. The stop flag goes the other way: the destructor raises it, and a
 * handler that is holding back headers or sending a page gives up on seeing it.
 */
#include "TrickleSite.h"

#include <httplib.h>

#include <stdexcept>

namespace kelvo::test {

namespace {

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of zero.
bool WaitFor(const auto& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

TTrickleSite::TTrickleSite(std::size_t size, std::size_t step, std::chrono::milliseconds interval,
                           std::chrono::milliseconds headersAfter)
    : FServer(std::make_unique<httplib::Server>())
{
    // The numbers are captured by copy because the handler runs long after the constructor's
    // parameters are gone.
    FServer->Get(".*", [=, this](const httplib::Request&, httplib::Response& response) {
        ++FRequests;
        WaitFor([this] { return FStopping.load(); }, headersAfter);
        response.set_content_provider(size, "text/html",
                                      [=, this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          // Returning false breaks the transfer off, so a stop
                                          // need not wait for the rest of the page.
                                          if (FStopping)
                                              return false;
                                          if (offset > 0)
                                              std::this_thread::sleep_for(interval);
                                          // The last piece may be shorter: size 10 with step 4
                                          // goes out as 4, 4 and 2 bytes.
                                          const std::string chunk(std::min(step, size - offset), 'x');
                                          sink.write(chunk.data(), chunk.size());
                                          FSent += chunk.size();
                                          return true;
                                      });
    });
    FPort = FServer->bind_to_any_port("127.0.0.1");
    if (FPort <= 0)
        throw std::runtime_error("cannot bind the trickle site");
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    while (!FServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TTrickleSite::~TTrickleSite()
{
    // The flag comes before stop(), as the server's thread can be joined only after its busy
    // handlers have returned.
    FStopping = true;
    FServer->stop();
    FThread.join();
}

std::string TTrickleSite::BaseAddress() const
{
    return "http://127.0.0.1:" + std::to_string(FPort);
}

bool TTrickleSite::WaitForRequest(std::chrono::milliseconds timeout) const
{
    return WaitFor([this] { return FRequests > 0; }, timeout);
}

bool TTrickleSite::WaitForFirstBytes(std::chrono::milliseconds timeout) const
{
    return WaitFor([this] { return FSent > 0; }, timeout);
}

} // namespace kelvo::test
