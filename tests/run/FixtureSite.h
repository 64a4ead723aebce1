// A small site for run tests: an HTTP server on 127.0.0.1 whose answers the
// test sets path by path.  Unknown paths get the site's "not found" page.
// The request targets are logged in the order they arrived.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace kelvo::test {

class TFixtureSite {
public:
    struct TAnswer {
        std::string Body;
        int Status = 200;
        // Send the first FirstPart bytes, then stall for StallFor before the rest.
        std::size_t FirstPart = 0;
        std::chrono::milliseconds StallFor{0};
    };

    TFixtureSite();
    ~TFixtureSite();

    std::string BaseAddress() const;

    void Set(const std::string& path, TAnswer answer);
    void SetPage(const std::string& path, std::string body) { Set(path, TAnswer{std::move(body)}); }

    std::vector<std::string> Requests() const;

    static const std::string& NotFoundPage();

private:
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    mutable std::mutex FMutex;
    std::map<std::string, TAnswer> FAnswers;
    std::vector<std::string> FRequests;
};

} // namespace kelvo::test
