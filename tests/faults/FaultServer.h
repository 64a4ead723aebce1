// A loopback HTTP server that misbehaves on purpose, for the fault tests.
//
// It speaks raw TCP (Qt Network on a thread of its own with its own event
// loop), so an answer can be anything: a broken status line, broken
// headers, a body cut off, a stall, a body of many megabytes.  Every
// connection carries one request; the answer for a request target is set by
// the test.  A target without an answer gets a small picture when it ends in
// .gif, .jpg or .png and the site's "not found" page otherwise.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kelvo::test {

struct TFaultAnswer {
    // Sent at once: the status line, the headers and possibly the body's start.
    std::string Head;
    // Then FillerBytes bytes of filler ("x" runs), streamed as the client reads.
    std::size_t FillerBytes = 0;
    // Then a wait of StallFor (or forever), then Tail.
    std::chrono::milliseconds StallFor{0};
    bool StallForever = false;
    std::string Tail;
    // Whether the server closes the connection once all is sent.
    bool Close = true;

    // A complete answer with a Content-Length.
    static TFaultAnswer Ok(const std::string& body, int status = 200);
    // Announces the whole body, sends its first `sent` bytes, then closes.
    static TFaultAnswer CutOff(const std::string& body, std::size_t sent);
    // Announces the whole body, sends its first `sent` bytes, then sends
    // nothing more and keeps the connection open.
    static TFaultAnswer Stalled(const std::string& body, std::size_t sent);
    // A redirect to the location.
    static TFaultAnswer Redirect(const std::string& location, int status = 302);
    // Exactly these bytes, then the connection closes.
    static TFaultAnswer Raw(const std::string& bytes);
};

class TFaultServer {
public:
    TFaultServer();  // listening on 127.0.0.1 at a port of the system's choice
    ~TFaultServer(); // closes every connection
    TFaultServer(const TFaultServer&) = delete;
    TFaultServer& operator=(const TFaultServer&) = delete;

    int Port() const { return FPort; }
    std::string BaseAddress() const; // "http://127.0.0.1:<port>"

    void Set(const std::string& target, TFaultAnswer answer);
    void SetPage(const std::string& target, const std::string& body) { Set(target, TFaultAnswer::Ok(body)); }

    // The request targets in the order in which they arrived, as sent.
    std::vector<std::string> Requests() const;

    static const std::string& NotFoundPage();
    // The bytes served for a picture target without an answer of its own.
    static std::string DefaultPicture(const std::string& target);

    // For the server's thread.
    TFaultAnswer AnswerFor(const std::string& target);

private:
    class TThread;
    std::unique_ptr<TThread> FThread;
    int FPort = 0;
    mutable std::mutex FMutex;
    std::map<std::string, TFaultAnswer> FAnswers;
    std::vector<std::string> FRequests;
};

} // namespace kelvo::test
