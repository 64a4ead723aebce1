// The Internet layer: a small session and request layer over libcurl with
// the few operations the downloaders need, in a pull model.
//
//   session = TInternetSession::Open(agent)      one per run; reuses connections
//   request = session->OpenUrl(url, wait)        null when the address cannot be opened
//   request->QueryDataAvailable(count, wait)     bytes readable now (waits for the first)
//   request->ReadFile(buffer, size, read, wait)  0 bytes read with true = the end
//   request.reset(), session.reset()             close
//
// Everything runs on the calling thread.  While an operation waits on the
// network it calls the wait callback about every 100 ms; the callback lets
// the caller keep its window alive and may answer false to abandon the
// operation, which then fails.  A transfer fails when nothing arrives for
// the receive timeout, and when less than the receive floor arrives within
// it (an answer that trickles).
//
// The layer speaks only http and https, goes through the proxy that the
// session's Proxy names for an address (by default none; the proxy variables
// of the environment are ignored, reading them is the caller's business),
// writes no cache, sends and stores no cookies, follows at most 10 redirects
// and only to http or https, and sends an address that holds blanks or 8-bit
// bytes percent-encoded, byte for byte.
//
// A session may be asked to be gentle with the servers (Pacing): to let a
// pause pass between the end of one request and the start of the next, and
// to take in at most so many bytes per second over all its transfers.
//
// A failed open or read says why (TInternetFailure): the kind of failure,
// which tells whether trying again may help, and the text of libcurl, the
// resolver or the system.
//
// It asks for no coding and undoes none: the body arrives as the server sent
// it (a Content-Encoding stays on the bytes).  An answer in a transfer coding
// other than plain "chunked" is refused, so that no compressed stream can be
// blown up on this side.  Every answer has a largest size: an answer that
// announces more, or that delivers more, fails at once and its connection is
// dropped, so a hostile server can make a request neither hold nor send on
// more than that.
//
// A request belongs to the session that opened it and is closed before it;
// a request that outlives its session fails every further operation.
//
// Fetching ahead (command-line runs): with a limit of N connections the
// session keeps up to N keep-alive connections to the site, and requests
// can be started ahead of the caller (Prefetch).  They run whenever any
// operation of the session waits, under the same timeouts, floor and
// largest sizes as a request opened directly; their answers wait in the
// session until OpenUrl of the same address takes one over instead of
// asking again.  An answer fetched ahead and never taken costs a request
// and nothing else.
#pragma once

#include "net/ProxyChoice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelvo {

// Called while an operation waits; false abandons the operation.
using TWaitCallback = std::function<bool()>;

// The most connections a session is given.
inline constexpr int MaxConnections = 16;

// The largest page and the largest picture a request takes: far above any
// real page or picture of the site, far below what a program that holds
// an answer whole in memory could not bear.
inline constexpr std::uint64_t MaxPageSize = 32u * 1024 * 1024;
inline constexpr std::uint64_t MaxPictureSize = 256u * 1024 * 1024;

struct TInternetLimits {
    std::uint64_t PageSize = MaxPageSize;
    std::uint64_t PictureSize = MaxPictureSize;
};

struct TInternetTimeouts {
    // A connection that is not made within this time fails the open.
    std::chrono::milliseconds Connect{60000};
    // A transfer that receives nothing for this long fails (open or read).
    std::chrono::milliseconds Receive{60000};
    // A transfer that receives less than this many bytes (headers and body)
    // within a stretch of Receive fails too, so that an answer trickled out
    // a byte at a time ends like one that stalls.
    std::uint64_t ReceiveFloor = 1024;
};

// The pause between requests and the limit of the rate a session keeps.
struct TInternetPacing {
    // From the end of one request to the start of the next (0: none).
    std::chrono::milliseconds Wait{0};
    // Body bytes per second over all the session's transfers (0: no limit).
    std::uint64_t RateLimit = 0;
};

// How an open or a read failed.
enum class TTransferFailure : std::uint8_t {
    None,
    Connect,     // no connection (refused, unreachable, not made in time)
    Broken,      // the connection broke (reset, closed without an answer)
    TimedOut,    // nothing arrived for the receive timeout
    CutShort,    // the answer ended before its end
    NameUnknown, // the resolver knows no such host (or proxy)
    TooLarge,    // the answer is larger than the request takes
    Coding,      // the answer comes in a transfer coding other than chunked
    Abandoned,   // the wait callback abandoned the wait
    Other,       // anything else: a malformed address, TLS, a broken answer, ...
};

struct TInternetFailure {
    TTransferFailure Kind = TTransferFailure::None;
    // What happened, in words: libcurl's text with the system's, or the
    // layer's own; it names the proxy when the request went through one.
    std::string Text;
};

class TInternetRequest;

class TInternetSession {
public:
    // Opens a session with the given agent name; null when no session can be
    // made, with the system's error code in *errorCode when given.
    static std::unique_ptr<TInternetSession> Open(const std::string& agent, int* errorCode = nullptr);
    ~TInternetSession();
    TInternetSession(const TInternetSession&) = delete;
    TInternetSession& operator=(const TInternetSession&) = delete;

    // Sends the request and waits for the answer's headers (after redirects).
    // Null when the address cannot be opened: a malformed or non-http(s)
    // address, no connection, a timeout, a broken answer, a redirect loop, a
    // transfer coding other than "chunked", or a Content-Length above
    // maxBodySize; *failure (when given) then says why.  A body that grows
    // beyond maxBodySize fails the read that would pass it.  The answer's
    // status code is only reported (StatusCode): an error page is delivered
    // like any other body.  With a Pacing.Wait the open first waits (calling
    // wait) until that long after the end of the session's last request.
    std::unique_ptr<TInternetRequest> OpenUrl(const std::string& url, const TWaitCallback& wait = {},
                                              std::uint64_t maxBodySize = MaxPictureSize,
                                              TInternetFailure* failure = nullptr);

    // Lets the time pass, calling wait about every 100 ms; false as soon as
    // wait answers false.
    bool Pause(std::chrono::milliseconds duration, const TWaitCallback& wait = {});

    // Parameters of the layer; tests shorten them.  The limits are for the
    // callers to pass to OpenUrl (the layer does not tell pages from pictures).
    TInternetTimeouts Timeouts;
    TInternetLimits Limits;
    // Read at every open; by default no pause, no limit, no proxy.
    TInternetPacing Pacing;
    TInternetProxy Proxy;

    // Connections made by this session so far (reuse shows as a count that
    // does not grow from one request to the next).
    long ConnectionsMade() const;

    // --- Fetching ahead ----------------------------------------------------

    // At most this many connections open at once (and kept for reuse),
    // 1 to MaxConnections; without a call the session sets no limit.
    void SetConnectionLimit(int connections);
    int ConnectionLimit() const;

    // Starts fetching url ahead with the largest size that OpenUrl will be
    // given for it.  Nothing happens when an answer for it is held or under
    // way already; false when the request cannot be started (an address
    // OpenUrl would not open).
    bool Prefetch(const std::string& url, std::uint64_t maxBodySize);
    // The request for url is not wanted any more: an answer held is dropped,
    // a request under way is left to end on its connection (so that the
    // connection stays for the next one) and then dropped, one held back
    // for want of a reader is cut off.
    void Drop(const std::string& url);
    // Everything fetched ahead, held or under way, goes at once.
    void DropAll();

    // What became of a request started ahead: none (never started, dropped
    // or taken over), under way, failed, or answered (the status code and
    // the whole body, valid until the next operation of the session).  One
    // under way may be held back: paused with as much unread as it may hold,
    // it waits for its reader.
    struct TAhead {
        enum class TState { None, UnderWay, Failed, Answered };
        TState State = TState::None;
        long Status = 0;
        std::string_view Body;
        bool HeldBack = false;
    };
    TAhead Ahead(const std::string& url) const;
    // Lets every transfer take what has arrived, without waiting (the
    // session otherwise moves only while one of its operations waits).
    void Poll();
    // Transfers under way, opened directly or ahead (each holds a connection).
    std::size_t TransfersUnderWay() const;
    // Answers fetched ahead, complete and not taken over yet.
    std::size_t AnswersHeld() const;
    // Called after a wait of the session saw requests started ahead end
    // (never from inside libcurl): the place to start the next ones.
    std::function<void()> OnAheadEnded;

    struct TImpl;

private:
    explicit TInternetSession(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> FImpl;
    friend class TInternetRequest;
};

class TInternetRequest {
public:
    ~TInternetRequest();
    TInternetRequest(const TInternetRequest&) = delete;
    TInternetRequest& operator=(const TInternetRequest&) = delete;

    // The status code of the final answer, after the redirects the layer
    // followed (200, 404, 503, ...).
    long StatusCode() const;

    // The final answer's status line without its line end
    // ("HTTP/1.1 503 Service Unavailable"), and its Retry-After header (empty
    // when it has none).
    const std::string& StatusLine() const;
    const std::string& RetryAfter() const;
    // The proxy the request went through; empty for a direct connection.
    const std::string& Proxy() const;

    // True once the answer was refused after the open: its body grew beyond
    // the largest size (every further operation fails).
    bool Refused() const;

    // Why the transfer failed (a read or query then fails); Kind None while
    // nothing did.
    TInternetFailure Failure() const;

    // How many body bytes can be read now without waiting.  Waits until at
    // least one byte has arrived or the body has ended (then 0).  False when
    // the transfer broke, timed out or the wait was abandoned.
    bool QueryDataAvailable(std::uint32_t& available, const TWaitCallback& wait = {});

    // Reads up to size bytes (1 to 65535).  True with read = 0 at the end of
    // the body; false, with read = 0, when the transfer broke, timed out, the
    // wait was abandoned or the body grew beyond the request's largest size
    // (what was buffered is then dropped, so that read fails at once).
    bool ReadFile(char* buffer, std::size_t size, std::size_t& read, const TWaitCallback& wait = {});

    struct TImpl;

private:
    explicit TInternetRequest(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> FImpl;
    friend class TInternetSession;
};

// The address as it goes on the wire: blanks, control bytes and bytes from
// 0x80 on become "%XX" (upper-case hex digits); every other byte, "%" and
// the sequences already encoded among them, stays as it stands.
std::string PercentEncodeAddress(std::string_view address);

} // namespace kelvo
