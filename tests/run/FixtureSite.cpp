/*
 * Runs an httplib server on a thread of its own and answers GET requests from a map of prepared
 * answers. The constructor installs one handler for every path, binds a free port, starts the
 * thread and returns once the server is running. The handler works on the server's threads while
 * the test calls Set and Requests, so the answers and the request log share one mutex.
 */
#include "FixtureSite.h"

#include <httplib.h>

#include <stdexcept>

namespace kelvo::test {

const std::string& TFixtureSite::NotFoundPage()
{
    static const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
    return page;
}

TFixtureSite::TFixtureSite()
    : FServer(std::make_unique<httplib::Server>())
{
    FServer->set_tcp_nodelay(true);
    FServer->set_keep_alive_max_count(100000);
    FServer->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        TAnswer answer;
        {
            std::lock_guard lock(FMutex);
            // The log keeps the whole target with its query, while the lookup below uses the path
            // without it.
            FRequests.push_back(request.target);
            auto it = FAnswers.find(request.path);
            if (it == FAnswers.end()) {
                answer.Body = NotFoundPage();
                answer.Status = 404;
            } else {
                // Copied, so the lock is released before a stalled answer sleeps.
                answer = it->second;
            }
        }
        response.status = answer.Status;
        if (answer.StallFor.count() == 0) {
            response.set_content(answer.Body, "text/html");
            return;
        }
        const std::size_t length = answer.Body.size();
        response.set_content_provider(
            length, "text/html",
            [answer](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    // The server calls again with the offset reached so far. For a body of 10
                    // bytes and FirstPart 4, the first call sends 4 bytes and the second, at
                    // offset 4, sleeps and sends the other 6.
                    sink.write(answer.Body.data(), answer.FirstPart);
                    return true;
                }
                std::this_thread::sleep_for(answer.StallFor);
                sink.write(answer.Body.data() + offset, answer.Body.size() - offset);
                return true;
            });
    });
    FPort = FServer->bind_to_any_port("127.0.0.1");
    if (FPort <= 0)
        throw std::runtime_error("cannot bind the fixture site");
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    // stop() before the server runs would be lost and leave the thread serving forever.
    while (!FServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TFixtureSite::~TFixtureSite()
{
    // Makes listen_after_bind return; without it the join would wait forever.
    FServer->stop();
    FThread.join();
}

std::string TFixtureSite::BaseAddress() const
{
    return "http://127.0.0.1:" + std::to_string(FPort);
}

void TFixtureSite::Set(const std::string& path, TAnswer answer)
{
    std::lock_guard lock(FMutex);
    FAnswers[path] = std::move(answer);
}

std::vector<std::string> TFixtureSite::Requests() const
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

} // namespace kelvo::test
