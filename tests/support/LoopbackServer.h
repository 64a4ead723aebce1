// The one loopback HTTP server of the tests: 127.0.0.1 at a port of the
// system's choice, answers given as data, target by target.
//
// It speaks raw TCP (Qt Network on a thread of its own), so an answer can be
// an ordinary one (status, headers, body, kept-alive connection) or anything
// a broken server sends: bytes that are no HTTP, a body cut off, a stall
// before the headers or in the middle of the body, a body that trickles out a
// few bytes at a time.  A target without an answer of its own gets a small
// picture when it ends in .gif, .jpg or .png and the site's "not found" page
// (status 404) otherwise.  A target may have a sequence of answers, one per
// request, the last one repeating.  Every request is logged, in the order it
// came, with the moment it came.
//
// As a proxy the server sees the whole address as the target
// ("http://127.0.0.1:<port>/creo/1.html") and answers it like any other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::test {

using THeaderLines = std::vector<std::pair<std::string, std::string>>;

struct TAnswer {
    static constexpr std::chrono::milliseconds Forever{-1};
    enum class TStall { None, BeforeHeaders, InBody };

    int Status = 200;
    // Sent in this order after the status line.  Content-Type is text/html
    // and Content-Length the body's size unless given here (or a
    // Transfer-Encoding is).
    THeaderLines Headers;
    // The body: Body, then Filler bytes "x" (made as they go out, so that a
    // body may be of any size), then Tail.
    std::string Body;
    std::size_t Filler = 0;
    std::string Tail;

    // Instead of the status line and the headers: exactly these bytes; the
    // body (if any) follows, then the connection closes.
    std::optional<std::string> Raw;
    // The connection closes once this many bytes of the body are out (the
    // announced length stays the whole body's).
    std::optional<std::size_t> CutAfter;
    // Nothing goes out for StallFor: before the headers, or once StallAt
    // bytes of the body are out.  A stall also ends with Release() and when
    // the server stops.
    TStall Stall = TStall::None;
    std::size_t StallAt = 0;
    std::chrono::milliseconds StallFor = Forever;
    // The body goes out TrickleBytes at a time, one piece every TrickleInterval.
    std::size_t TrickleBytes = 0;
    std::chrono::milliseconds TrickleInterval{0};
    // Whether the connection closes once the answer is out.
    bool Close = false;
    // Instead of any answer the connection is reset (RST) at once.
    bool Reset = false;

    static TAnswer Page(std::string body, int status = 200);
    static TAnswer Redirect(std::string location, int status = 302);
    // Announces the whole body, sends its first `sent` bytes, then closes.
    static TAnswer CutOff(std::string body, std::size_t sent);
    // Sends the first `sent` bytes of the body, waits, then sends the rest.
    static TAnswer Stalled(std::string body, std::size_t sent, std::chrono::milliseconds wait = Forever);
    // Holds back even the headers for the wait.
    static TAnswer Late(std::string body, std::chrono::milliseconds wait = Forever);
    // Exactly these bytes, then the close; Bytes("") closes without an answer.
    static TAnswer Bytes(std::string raw);
    // The connection reset instead of an answer.
    static TAnswer ResetConnection();

    std::size_t BodySize() const { return Body.size() + Filler + Tail.size(); }
};

struct TSeenRequest {
    std::string Target; // exactly as it came in
    THeaderLines Headers;
    std::chrono::steady_clock::time_point Arrived;
    // The value of a header (name in any case); none when it was not sent.
    std::optional<std::string> Header(std::string_view name) const;
};

class TLoopbackServer {
public:
    TLoopbackServer();  // listening when constructed
    ~TLoopbackServer(); // closes every connection, ends every stall
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    int Port() const { return FPort; }
    std::string BaseAddress() const; // "http://127.0.0.1:<port>"
    std::string Url(std::string_view target) const { return BaseAddress() + std::string(target); }

    void Set(const std::string& target, TAnswer answer);
    // One answer per request in this order; the last one answers every
    // request after it.
    void Set(const std::string& target, std::vector<TAnswer> answers);
    void SetPage(const std::string& target, std::string body) { Set(target, TAnswer::Page(std::move(body))); }

    // Ends every stall now and from now on.
    void Release();

    // The request targets in the order in which they arrived, as sent.
    std::vector<std::string> Requests() const;
    std::vector<TSeenRequest> SeenRequests() const;
    // Forgets the requests seen so far (the answers' sequences go on).
    void ClearRequests();
    std::size_t BodyBytesSent() const;
    // Forgets the requests and the connections so far, once the connections
    // of an earlier client have closed.
    void ResetCounts();
    // Connections accepted so far, and the most that were open at once.
    std::size_t ConnectionsMade() const;
    std::size_t MostConnectionsOpen() const;
    // Wait up to the timeout for the condition; false when it did not come.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForBodyBytes(std::size_t count, std::chrono::milliseconds timeout) const;

    static const std::string& NotFoundPage();
    // The bytes served for a picture target without an answer of its own.
    static std::string DefaultPicture(const std::string& target);

    // For the server's thread.
    std::shared_ptr<const TAnswer> AnswerFor(TSeenRequest request);
    void CountBodyBytes(std::size_t count);
    void CountConnection(int change);
    bool Released() const;

private:
    class TThread;
    std::unique_ptr<TThread> FThread;
    int FPort = 0;
    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    std::map<std::string, std::vector<std::shared_ptr<const TAnswer>>> FAnswers;
    std::map<std::string, std::size_t> FAnswered; // requests per target with answers
    std::vector<TSeenRequest> FRequests;
    std::size_t FBodyBytes = 0;
    std::size_t FConnectionsMade = 0;
    long FConnectionsOpen = 0;
    long FMostConnectionsOpen = 0;
    bool FReleased = false;
};

// A port on 127.0.0.1 on which nothing listens (just released by a server).
int UnusedPort();

} // namespace kelvo::test
