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
// operation, which then fails.
//
// The layer speaks only http and https, never uses a proxy (proxy variables
// of the environment are ignored), writes no cache, sends and stores no
// cookies, follows at most 10 redirects and only to http or https, and sends
// an address that holds blanks or 8-bit bytes percent-encoded, byte for byte.
//
// A request belongs to the session that opened it and is closed before it;
// a request that outlives its session fails every further operation.
#pragma once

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

struct TInternetTimeouts {
    // A connection that is not made within this time fails the open.
    std::chrono::milliseconds Connect{60000};
    // A transfer that receives nothing for this long fails (open or read).
    std::chrono::milliseconds Receive{60000};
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
    // address, no connection, a timeout, a broken answer or a redirect loop.
    // The answer's status code is not looked at: an error page is delivered
    // like any other body.
    std::unique_ptr<TInternetRequest> OpenUrl(const std::string& url, const TWaitCallback& wait = {});

    // Parameters of the layer; tests shorten them.
    TInternetTimeouts Timeouts;

    // Connections made by this session so far (reuse shows as a count that
    // does not grow from one request to the next).
    long ConnectionsMade() const;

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

    // How many body bytes can be read now without waiting.  Waits until at
    // least one byte has arrived or the body has ended (then 0).  False when
    // the transfer broke, timed out or the wait was abandoned.
    bool QueryDataAvailable(std::uint32_t& available, const TWaitCallback& wait = {});

    // Reads up to size bytes (1 to 65535).  True with read = 0 at the end of
    // the body; false, with read = 0, when the transfer broke, timed out or
    // the wait was abandoned.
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
