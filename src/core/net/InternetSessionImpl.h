// The state that the session and its requests share inside the Internet
// layer (InternetSession.h): libcurl's multi handle with the transfers on
// it, and each transfer's easy handle, buffer, flow control and clocks.
// Internal to the layer: nothing outside src/core/net includes it.
//
//   InternetSession.cpp   the session and the request as their callers see them
//   TransferSetup.cpp     a new transfer: libcurl's options, the address on the wire
//   Transfer.cpp          a transfer under way: flow control, the rate
//                         limit's pauses, the receive timeout and floor, waits
//   AnswerHeaders.cpp     the answer's header lines as they arrive
//   TransferFailure.cpp   why a transfer failed, in words
//   AheadStore.cpp        the requests started ahead of their caller
#pragma once

#include "net/AheadStore.h"
#include "net/InternetSession.h"
#include "net/RateLimiter.h"
#include "text/Cp1251.h"
#include "text/Numbers.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::net_detail {

using std::chrono::milliseconds;
using TClock = std::chrono::steady_clock;

// How often a waiting operation calls the wait callback.
inline constexpr milliseconds WaitCallbackPeriod{100};
// The largest read a caller may ask for.
inline constexpr auto MaxReadSize = static_cast<std::size_t>(LargestReadSize);
// Unread bytes at which the transfer pauses, and below which it resumes.
// Both lie well above the largest read, so a caller that reads never finds
// the buffer empty while the transfer is paused.
inline constexpr std::size_t PauseAbove = 256 * 1024;
inline constexpr std::size_t ResumeBelow = 128 * 1024;
// Redirects followed for one address at most.
inline constexpr long MaxRedirects = 10;
// The most bytes of header one answer may send: below libcurl's own bound
// (300 KB), which it reports as a broken connection, so that such an
// answer is refused as too large, not tried again.
inline constexpr std::uint64_t MaxHeaderBytes = 256u << 10;

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return AsciiLowerCase(text.substr(0, prefix.size())) == prefix;
}

// "N байт" for a limit, in mebibytes when it is a whole number of them.
std::string BytesText(std::uint64_t bytes);

} // namespace kelvo::net_detail

namespace kelvo {

struct TInternetSession::TImpl {
    using TClock = net_detail::TClock;

    CURLM* Multi = nullptr;
    TInternetSession* Outer = nullptr;
    std::string Agent;
    // Connections of the requests already finished or closed.
    long FinishedConnections = 0;
    std::vector<TInternetRequest::TImpl*> Live;
    // The rate limit over all transfers, and the end of the last request
    // (the pause between two requests runs from there).
    TRateLimiter Limiter;
    std::optional<TClock::time_point> LastRequestEnded;
    int ConnectionLimit = 0; // 0: none
    TAheadStore Ahead;
    // A request started ahead ended since OnAheadEnded was last called.
    bool AheadEnded = false;

    ~TImpl();
    // Lets libcurl do whatever it can do now without waiting, then hands the
    // results of finished transfers to their requests.
    void Drive();
    // After Drive: the requests started ahead move on (TAheadStore::
    // AfterDrive), and the owner hears of what ended.
    void AfterDrive();
    // A new transfer for url, added to the multi handle (no pause before it:
    // that is the caller's); null when the address cannot be opened, with
    // *failure saying why.
    std::unique_ptr<TInternetRequest::TImpl> Start(const std::string& url, std::uint64_t maxBodySize,
                                                   TInternetSession& session, TInternetFailure* failure);
    // Before a request opened directly: at the limit, transfers started
    // ahead and held back for want of a reader give way, so that the caller
    // never waits for a connection that nobody would free.  Otherwise the
    // request waits for the first transfer to end (libcurl queues it).
    void MakeRoomForDirect();
};

struct TInternetRequest::TImpl {
    using TClock = net_detail::TClock;
    using milliseconds = net_detail::milliseconds;

    TInternetSession::TImpl* Session = nullptr; // null once finished or detached
    CURL* Easy = nullptr;
    milliseconds Receive{60000};
    std::uint64_t ReceiveFloor = 0;
    // The largest body taken, and the body bytes that arrived so far.
    std::uint64_t MaxBody = 0;
    std::uint64_t Received = 0;
    // The answer was refused (a transfer coding, a size beyond MaxBody):
    // how, and in words.
    bool Refused = false;
    TTransferFailure RefusedAs = TTransferFailure::None;
    std::string RefusedText;
    // The final answer's status code, once its headers are in, its status
    // line and its Retry-After.
    long Status = 0;
    std::string StatusLine;
    std::string RetryAfter;
    // The proxy the request goes through (empty: direct).
    std::string Proxy;
    // libcurl's text of a failure.
    char ErrorText[CURL_ERROR_SIZE] = {};
    // A wait that the callback abandoned, or that the receive timeout ended
    // on this side.
    bool Abandoned = false;
    bool TimedOut = false;
    // The timeout was the floor's: bytes came, but too few.
    bool Trickled = false;

    // Body bytes received and not read yet: Buffer[Head..].
    std::string Buffer;
    std::size_t Head = 0;

    bool HeadersDone = false; // the final answer's headers are in
    bool Done = false;        // the transfer has ended; Result tells how
    CURLcode Result = CURLE_OK;
    bool Paused = false;
    // No connection to wait on yet (name lookup, connect, TLS handshake):
    // the connect timeout of libcurl applies then, not the receive timeout.
    bool Connecting = true;
    TClock::time_point LastActivity = TClock::now();
    // Header and body bytes that arrived so far, and as many as had arrived
    // when the present stretch of the receive timeout began.
    std::uint64_t Arrived = 0;
    std::uint64_t ArrivedBefore = 0;
    TClock::time_point StretchBegan = TClock::now();

    // The header block being received.
    long BlockStatus = 0;
    bool BlockHasLocation = false;
    std::string BlockStatusLine;
    std::string BlockRetryAfter;
    std::uint64_t BlockBytes = 0;

    long Connections = 0;
    // Started ahead: its end has been told to the session's owner.
    bool Seen = false;

    // An exception raised inside a libcurl callback (memory running out
    // while the buffer grows) cannot travel through libcurl; it is kept
    // here and raised again once libcurl has returned.
    std::exception_ptr Failure;

    ~TImpl();

    std::size_t Buffered() const { return Buffer.size() - Head; }
    void Consume(std::size_t count);
    // Resumes a paused transfer once its buffer has room and the rate limit
    // lets it take more.
    void ResumeIfReady();
    // Until the rate limit lets the transfer take more (0: now).
    milliseconds RateDelay() const;
    // Resumes a drained transfer and lets libcurl do what it can do now.
    void Pump();
    // Begins a new stretch of the receive timeout for the receive floor.
    void BeginStretch(TClock::time_point now);
    // True when the present stretch has passed with less than the receive
    // floor; a stretch that brought enough is followed by the next.
    bool Trickling(TClock::time_point now);
    // Ends the transfer: takes the handle out of the multi handle (which
    // keeps a completed connection for the next request) and books its
    // connections with the session.
    void Finish(CURLcode result);
    // True when the transfer has gone quiet for the receive timeout, or has
    // brought less than the receive floor within a stretch of it (and says
    // which).
    bool Expired(TClock::time_point now);
    // Ended, but not by its answer: broken, timed out or abandoned.
    bool Broken() const { return Done && !Refused && (Result != CURLE_OK || !HeadersDone); }
    // Paused because nobody reads what it holds (not for the rate limit).
    bool HeldForReader() const { return Paused && Buffered() >= net_detail::ResumeBelow; }
    // Drives the transfer until ready(*this) holds or the transfer has
    // ended.  False when nothing arrived for Receive (the transfer then ends
    // as timed out) or when the wait callback abandoned the wait.
    using TReady = bool (*)(const TImpl&);
    bool WaitUntil(TReady ready, const TWaitCallback& wait);
    // Why the transfer failed (or, with headersMissing, why an open that
    // ended without an answer did).
    TInternetFailure DescribeFailure(bool headersMissing = false) const;

    // Refuses the answer (the first reason counts).
    void Refuse(TTransferFailure kind, std::string text);

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static int OnTransferProgress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t);
    static int OnSocketOption(void* self, curl_socket_t socket, curlsocktype purpose);
    static int OnRequestReady(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);
};

} // namespace kelvo
