#include "TestServer.h"

#include <stdexcept>

namespace kelvo::test {

TTestServer::TTestServer()
{
    // Without it every kept-alive request waits for the delayed ACK.
    FServer.set_tcp_nodelay(true);
    FServer.set_keep_alive_timeout(2);
    FServer.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(FMutex);
        FRequests.push_back({request.target, request.headers});
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

TTestServer::~TTestServer()
{
    Stop();
}

void TTestServer::Start()
{
    FPort = FServer.bind_to_any_port("127.0.0.1");
    if (FPort <= 0)
        throw std::runtime_error("the test server cannot bind to 127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    // The socket listens from the bind on; wait for the accept loop only so
    // that stop() finds it running.
    while (!FServer.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TTestServer::Stop()
{
    Release();
    if (FThread.joinable()) {
        FServer.stop();
        FThread.join();
    }
}

std::string TTestServer::Url(std::string_view target) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + std::string(target);
}

bool TTestServer::Stall(std::chrono::milliseconds limit)
{
    std::unique_lock lock(FMutex);
    return !FReleased.wait_for(lock, limit, [this] { return FRelease; });
}

void TTestServer::Release()
{
    {
        std::lock_guard lock(FMutex);
        FRelease = true;
    }
    FReleased.notify_all();
}

std::vector<TTestServer::TSeenRequest> TTestServer::Requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

int UnusedPort()
{
    TTestServer server;
    server.Start();
    const int port = server.Port();
    server.Stop();
    return port;
}

} // namespace kelvo::test
