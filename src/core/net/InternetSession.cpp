// The Internet layer over libcurl's multi interface.
//
// One multi handle per session holds the connection cache, so the requests
// of a run reuse their connections.  Every request is an easy handle of that
// multi handle.  libcurl pushes what arrives into the write callback; the
// layer keeps those bytes in the request's buffer and hands them out when
// the caller asks (pull model).  When the buffer holds a lot that nobody has
// read yet, the callback pauses the transfer, and reading resumes it.
//
// Every wait drives the multi handle itself on the calling thread: perform,
// look at the request, poll for at most 100 ms, call the caller's wait
// callback, again.
#include "net/InternetSession.h"

#include "net/RateLimiter.h"
#include "text/Cp1251.h"
#include "text/Numbers.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kelvo {

namespace {

using std::chrono::milliseconds;
using TClock = std::chrono::steady_clock;

// How often a waiting operation calls the wait callback.
constexpr milliseconds WaitCallbackPeriod{100};
// The largest read a caller may ask for.
constexpr auto MaxReadSize = static_cast<std::size_t>(LargestReadSize);
// Unread bytes at which the transfer pauses, and below which it resumes.
// Both lie well above the largest read, so a caller that reads never finds
// the buffer empty while the transfer is paused.
constexpr std::size_t PauseAbove = 256 * 1024;
constexpr std::size_t ResumeBelow = 128 * 1024;
// Redirects followed for one address at most.
constexpr long MaxRedirects = 10;
// The most bytes of header one answer may send: below libcurl's own bound
// (300 KB), which it reports as a broken connection, so that such an
// answer is refused as too large, not tried again.
constexpr std::uint64_t MaxHeaderBytes = 256u << 10;

// The code a failed session open reports when libcurl cannot set itself up:
// the system's "not enough memory" (which is what a failing curl_multi_init
// means), unless the C library has told us something more precise.
int SessionErrorCode()
{
    if (errno != 0)
        return errno;
#ifdef _WIN32
    return 8; // ERROR_NOT_ENOUGH_MEMORY
#else
    return ENOMEM;
#endif
}

bool GlobalInit()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result == CURLE_OK;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return AsciiLowerCase(text.substr(0, prefix.size())) == prefix;
}

// The value of a header line "Name: value" when its name is the given one
// (in lower case, with the colon).
bool HeaderValue(std::string_view line, std::string_view nameWithColon, std::string_view& value)
{
    if (!StartsWithNoCase(line, nameWithColon))
        return false;
    value = WithoutBlankEnds(line.substr(nameWithColon.size()));
    return true;
}

// True when a Content-Length value announces more than limit bytes.  A
// value that is not a number is left to libcurl, which refuses it.
bool AnnouncesMoreThan(std::string_view value, std::uint64_t limit)
{
    std::uint64_t length = 0;
    std::size_t digits = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            break;
        if (length > (UINT64_MAX - 9) / 10)
            return true;
        length = length * 10 + static_cast<std::uint64_t>(c - '0');
        ++digits;
    }
    return digits > 0 && length > limit;
}

// The kind of failure a libcurl result stands for.
TTransferFailure FailureKind(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_CONNECT:
        return TTransferFailure::Connect;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return TTransferFailure::Broken;
    case CURLE_OPERATION_TIMEDOUT:
        return TTransferFailure::TimedOut;
    case CURLE_PARTIAL_FILE:
        return TTransferFailure::CutShort;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TTransferFailure::NameUnknown;
    default:
        return TTransferFailure::Other;
    }
}

// "N байт" for a limit, in mebibytes when it is a whole number of them.
std::string BytesText(std::uint64_t bytes)
{
    constexpr std::uint64_t MiB = 1024 * 1024;
    if (bytes >= MiB && bytes % MiB == 0)
        return std::to_string(bytes / MiB) + " МиБ";
    return std::to_string(bytes) + " байт";
}

// Says why an open failed; null, for the caller to return.
std::nullptr_t Fail(TInternetFailure* failure, TTransferFailure kind, std::string text)
{
    if (failure)
        *failure = TInternetFailure{kind, std::move(text)};
    return nullptr;
}

} // namespace

std::string PercentEncodeAddress(std::string_view address)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(address.size());
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// ---------------------------------------------------------------------------

struct TInternetSession::TImpl {
    // A request started ahead of its caller, with the address and largest
    // size it was started for.  An orphan is one that is no longer wanted
    // but may end on its connection.
    struct TAheadEntry {
        std::string Url;
        std::uint64_t MaxBody = 0;
        std::unique_ptr<TInternetRequest::TImpl> Request;
        bool Orphaned = false;
    };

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
    std::vector<TAheadEntry> Ahead;
    // A request started ahead ended since OnAheadEnded was last called.
    bool AheadEnded = false;

    ~TImpl();
    // Lets libcurl do whatever it can do now without waiting, then hands the
    // results of finished transfers to their requests.
    void Drive();
    // After Drive: requests started ahead go on once the rate limit lets
    // them, fail by the same timeouts as the one waited on, orphans that
    // ended go, and the owner hears of what ended.
    void AfterDrive();
    // A new transfer for url, added to the multi handle (no pause before it:
    // that is the caller's); null when the address cannot be opened, with
    // *failure saying why.
    std::unique_ptr<TInternetRequest::TImpl> Start(const std::string& url, std::uint64_t maxBodySize,
                                                   TInternetSession& session, TInternetFailure* failure);
    TAheadEntry* FindAhead(const std::string& url);
    const TAheadEntry* FindAhead(const std::string& url) const;
    void EraseAhead(const TAheadEntry* entry);
    // The request started ahead for url and maxBodySize, taken out of the
    // store; null when there is none, or when it broke (a caller then asks
    // anew: the break may be of waiting unread, not of the site).
    std::unique_ptr<TInternetRequest::TImpl> TakeAhead(const std::string& url, std::uint64_t maxBodySize);
    // Before a request opened directly: at the limit, transfers started
    // ahead and held back for want of a reader give way, so that the caller
    // never waits for a connection that nobody would free.  Otherwise the
    // request waits for the first transfer to end (libcurl queues it).
    void MakeRoomForDirect();
};

struct TInternetRequest::TImpl {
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
    bool HeldForReader() const { return Paused && Buffered() >= ResumeBelow; }
    // Drives the transfer until ready() holds or the transfer has ended.
    // False when nothing arrived for Receive (the transfer then ends as
    // timed out) or when the wait callback abandoned the wait.
    template <typename TReady>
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

// ---------------------------------------------------------------------------

TInternetSession::TImpl::~TImpl()
{
    Ahead.clear();
    // Requests still open fail from now on; they no longer touch the session.
    while (!Live.empty())
        Live.back()->Finish(CURLE_ABORTED_BY_CALLBACK);
    if (Multi)
        curl_multi_cleanup(Multi);
}

void TInternetSession::TImpl::Drive()
{
    int running = 0;
    curl_multi_perform(Multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        char* owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        // Finish changes Live, so look the request up first.
        auto* request = reinterpret_cast<TInternetRequest::TImpl*>(owner);
        if (request && std::find(Live.begin(), Live.end(), request) != Live.end())
            request->Finish(message->data.result);
    }
}

void TInternetSession::TImpl::AfterDrive()
{
    if (Ahead.empty())
        return;
    const TClock::time_point now = TClock::now();
    for (TAheadEntry& entry : Ahead) {
        TInternetRequest::TImpl& r = *entry.Request;
        r.ResumeIfReady();
        if (!r.Done && r.Expired(now))
            r.Finish(CURLE_OPERATION_TIMEDOUT);
        if (r.Done)
            r.Failure = nullptr; // nobody waits on it to hear of a failure
    }
    std::erase_if(Ahead, [this](const TAheadEntry& entry) {
        if (entry.Request->Done && !entry.Orphaned && !entry.Request->Seen) {
            entry.Request->Seen = true;
            AheadEnded = true;
        }
        // An orphan held back for want of a reader would never end.
        return entry.Orphaned && (entry.Request->Done || entry.Request->HeldForReader());
    });
    if (AheadEnded && Outer && Outer->OnAheadEnded) {
        AheadEnded = false;
        Outer->OnAheadEnded();
    }
}

std::unique_ptr<TInternetRequest::TImpl> TInternetSession::TImpl::Start(const std::string& url,
                                                                        std::uint64_t maxBodySize,
                                                                        TInternetSession& session,
                                                                        TInternetFailure* failure)
{
    // Only absolute http and https addresses: libcurl would guess a scheme
    // for an address without one.
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        return Fail(failure, TTransferFailure::Other, "адрес не начинается с http:// или https://");
    if (Limiter.Rate() != session.Pacing.RateLimit)
        Limiter = TRateLimiter(session.Pacing.RateLimit);

    auto request = std::make_unique<TInternetRequest::TImpl>();
    TInternetRequest::TImpl& r = *request;
    r.Easy = curl_easy_init();
    if (!r.Easy)
        return Fail(failure, TTransferFailure::Other, "libcurl не может начать запрос");
    r.Receive = session.Timeouts.Receive;
    r.ReceiveFloor = session.Timeouts.ReceiveFloor;
    r.MaxBody = maxBodySize;
    r.Proxy = ProxyFor(session.Proxy, url);

    const std::string address = PercentEncodeAddress(url);
    CURL* easy = r.Easy;
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(request.get()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r.ErrorText);
    // The proxy chosen here, or a direct connection: an empty proxy, and an
    // empty list of exceptions, keep libcurl from the proxy variables of the
    // environment.  (A redirect to another scheme keeps the proxy chosen for
    // the address asked for.)
    curl_easy_setopt(easy, CURLOPT_PROXY, r.Proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<milliseconds::rep>(1, session.Timeouts.Connect.count())));
    if (!Agent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, Agent.c_str());
    // Under a low rate limit smaller pieces, so that the bytes come evenly.
    if (Limiter.Limited() && Limiter.Rate() / 4 < CURL_MAX_WRITE_SIZE)
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE,
                         static_cast<long>(std::max<std::uint64_t>(Limiter.Rate() / 4, 1024)));
    // No Accept-Encoding and no cookie engine are libcurl's defaults: the
    // body arrives as the server sends it, and no cookie is sent or kept.
    // No transfer coding is asked for either; one that comes unasked is
    // refused in OnHeader before libcurl would undo it.
    curl_easy_setopt(easy, CURLOPT_TRANSFER_ENCODING, 0L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TInternetRequest::TImpl::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TInternetRequest::TImpl::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
    // The body of a redirect that libcurl follows never reaches OnBody:
    // libcurl reads it to its end and drops it.  Its progress counts it.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TInternetRequest::TImpl::OnTransferProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request.get());
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &TInternetRequest::TImpl::OnSocketOption);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &TInternetRequest::TImpl::OnRequestReady);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, request.get());

    if (curl_multi_add_handle(Multi, easy) != CURLM_OK)
        return Fail(failure, TTransferFailure::Other, "libcurl не может начать запрос");
    r.Session = this;
    Live.push_back(request.get());
    r.LastActivity = TClock::now();
    return request;
}

TInternetSession::TImpl::TAheadEntry* TInternetSession::TImpl::FindAhead(const std::string& url)
{
    const auto found = std::find_if(Ahead.begin(), Ahead.end(), [&](const TAheadEntry& e) { return e.Url == url; });
    return found == Ahead.end() ? nullptr : &*found;
}

const TInternetSession::TImpl::TAheadEntry* TInternetSession::TImpl::FindAhead(const std::string& url) const
{
    const auto found = std::find_if(Ahead.begin(), Ahead.end(), [&](const TAheadEntry& e) { return e.Url == url; });
    return found == Ahead.end() ? nullptr : &*found;
}

void TInternetSession::TImpl::EraseAhead(const TAheadEntry* entry)
{
    Ahead.erase(Ahead.begin() + (entry - Ahead.data()));
}

std::unique_ptr<TInternetRequest::TImpl> TInternetSession::TImpl::TakeAhead(const std::string& url,
                                                                            std::uint64_t maxBodySize)
{
    TAheadEntry* entry = FindAhead(url);
    if (!entry)
        return nullptr;
    std::unique_ptr<TInternetRequest::TImpl> request;
    if (entry->MaxBody == maxBodySize && !entry->Request->Broken())
        request = std::move(entry->Request);
    EraseAhead(entry);
    return request;
}

void TInternetSession::TImpl::MakeRoomForDirect()
{
    while (ConnectionLimit > 0 && Live.size() >= static_cast<std::size_t>(ConnectionLimit)) {
        const auto held = std::find_if(Ahead.begin(), Ahead.end(), [](const TAheadEntry& entry) {
            return !entry.Request->Done && entry.Request->HeldForReader();
        });
        if (held == Ahead.end())
            return; // every transfer under way ends by itself, and frees its connection
        EraseAhead(&*held);
    }
}

std::unique_ptr<TInternetSession> TInternetSession::Open(const std::string& agent, int* errorCode)
{
    errno = 0;
    CURLM* multi = GlobalInit() ? curl_multi_init() : nullptr;
    if (!multi) {
        if (errorCode)
            *errorCode = SessionErrorCode();
        return nullptr;
    }
    auto impl = std::make_unique<TImpl>();
    impl->Multi = multi;
    impl->Agent = agent;
    if (errorCode)
        *errorCode = 0;
    return std::unique_ptr<TInternetSession>(new TInternetSession(std::move(impl)));
}

TInternetSession::TInternetSession(std::unique_ptr<TImpl> impl)
    : FImpl(std::move(impl))
{
    FImpl->Outer = this;
}

TInternetSession::~TInternetSession() = default;

long TInternetSession::ConnectionsMade() const
{
    long count = FImpl->FinishedConnections;
    for (const TInternetRequest::TImpl* request : FImpl->Live) {
        long connections = 0;
        curl_easy_getinfo(request->Easy, CURLINFO_NUM_CONNECTS, &connections);
        count += connections;
    }
    return count;
}

bool TInternetSession::Pause(milliseconds duration, const TWaitCallback& wait)
{
    const TClock::time_point end = TClock::now() + duration;
    for (;;) {
        const TClock::time_point now = TClock::now();
        if (now >= end)
            return true;
        const milliseconds slice = std::min(std::chrono::duration_cast<milliseconds>(end - now) + milliseconds{1},
                                            WaitCallbackPeriod);
        // Without a transfer the poll only sleeps, and a signal cuts it short;
        // with one it would wake at the transfer's every move.
        if (FImpl->Live.empty())
            curl_multi_poll(FImpl->Multi, nullptr, 0, static_cast<int>(slice.count()), nullptr);
        else
            std::this_thread::sleep_for(slice);
        if (wait && !wait())
            return false;
    }
}

std::unique_ptr<TInternetRequest> TInternetSession::OpenUrl(const std::string& url, const TWaitCallback& wait,
                                                            std::uint64_t maxBodySize, TInternetFailure* failure)
{
    auto fail = [failure](TTransferFailure kind, std::string text) {
        if (failure)
            *failure = TInternetFailure{kind, std::move(text)};
        return nullptr;
    };
    if (failure)
        *failure = TInternetFailure();
    // An answer fetched ahead is taken over as it stands (complete or not);
    // otherwise the request goes out now.
    std::unique_ptr<TInternetRequest::TImpl> request = FImpl->TakeAhead(url, maxBodySize);
    if (!request) {
        if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
            return fail(TTransferFailure::Other, "адрес не начинается с http:// или https://");
        // The pause between two requests, from the end of the last one.
        if (Pacing.Wait > milliseconds{0} && FImpl->LastRequestEnded) {
            const TClock::time_point due = *FImpl->LastRequestEnded + Pacing.Wait;
            const TClock::time_point now = TClock::now();
            if (now < due && !Pause(std::chrono::ceil<milliseconds>(due - now), wait))
                return fail(TTransferFailure::Abandoned, "прервано");
        }
        FImpl->MakeRoomForDirect();
        request = FImpl->Start(url, maxBodySize, *this, failure);
        if (!request)
            return nullptr;
    }
    TInternetRequest::TImpl& r = *request;
    if (!r.WaitUntil([&r] { return r.HeadersDone; }, wait)) {
        if (failure)
            *failure = r.DescribeFailure();
        return nullptr;
    }
    // A transfer that ended before the answer's headers did (a server that
    // closes after the status line) is broken, even where libcurl calls it
    // complete: it has no body to deliver.
    if (!r.HeadersDone || r.Refused) {
        if (failure)
            *failure = r.DescribeFailure(!r.HeadersDone);
        return nullptr;
    }
    curl_easy_getinfo(r.Easy, CURLINFO_RESPONSE_CODE, &r.Status);
    return std::unique_ptr<TInternetRequest>(new TInternetRequest(std::move(request)));
}

void TInternetSession::SetConnectionLimit(int connections)
{
    const long limit = std::clamp(connections, 1, MaxConnections);
    FImpl->ConnectionLimit = static_cast<int>(limit);
    // A connection per slot, and the cache keeps exactly those for reuse.
    curl_multi_setopt(FImpl->Multi, CURLMOPT_MAX_HOST_CONNECTIONS, limit);
    curl_multi_setopt(FImpl->Multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, limit);
    curl_multi_setopt(FImpl->Multi, CURLMOPT_MAXCONNECTS, limit);
}

int TInternetSession::ConnectionLimit() const
{
    return FImpl->ConnectionLimit;
}

bool TInternetSession::Prefetch(const std::string& url, std::uint64_t maxBodySize)
{
    if (TImpl::TAheadEntry* entry = FImpl->FindAhead(url)) {
        entry->Orphaned = false;
        return true;
    }
    std::unique_ptr<TInternetRequest::TImpl> request = FImpl->Start(url, maxBodySize, *this, nullptr);
    if (!request)
        return false;
    FImpl->Ahead.push_back({url, maxBodySize, std::move(request), false});
    return true;
}

void TInternetSession::Drop(const std::string& url)
{
    TImpl::TAheadEntry* entry = FImpl->FindAhead(url);
    if (!entry)
        return;
    if (entry->Request->Done || entry->Request->HeldForReader())
        FImpl->EraseAhead(entry);
    else
        entry->Orphaned = true;
}

void TInternetSession::DropAll()
{
    FImpl->Ahead.clear();
}

TInternetSession::TAhead TInternetSession::Ahead(const std::string& url) const
{
    TAhead ahead;
    const TImpl::TAheadEntry* entry = FImpl->FindAhead(url);
    if (!entry || entry->Orphaned)
        return ahead;
    const TInternetRequest::TImpl& r = *entry->Request;
    if (!r.Done) {
        ahead.State = TAhead::TState::UnderWay;
    } else if (r.Broken() || r.Refused) {
        ahead.State = TAhead::TState::Failed;
    } else {
        ahead.State = TAhead::TState::Answered;
        curl_easy_getinfo(r.Easy, CURLINFO_RESPONSE_CODE, &ahead.Status);
        ahead.Body = std::string_view(r.Buffer).substr(r.Head);
    }
    return ahead;
}

void TInternetSession::Poll()
{
    FImpl->Drive();
    FImpl->AfterDrive();
}

std::size_t TInternetSession::TransfersUnderWay() const
{
    return FImpl->Live.size();
}

std::size_t TInternetSession::AnswersHeld() const
{
    return static_cast<std::size_t>(std::count_if(FImpl->Ahead.begin(), FImpl->Ahead.end(), [](const auto& entry) {
        return entry.Request->Done && !entry.Orphaned;
    }));
}

// ---------------------------------------------------------------------------

TInternetRequest::TImpl::~TImpl()
{
    if (Session)
        Finish(CURLE_ABORTED_BY_CALLBACK);
    if (Easy)
        curl_easy_cleanup(Easy);
}

void TInternetRequest::TImpl::Consume(std::size_t count)
{
    Head += count;
    if (Head == Buffer.size()) {
        Buffer.clear();
        Head = 0;
    } else if (Head >= ResumeBelow) {
        Buffer.erase(0, Head);
        Head = 0;
    }
}

milliseconds TInternetRequest::TImpl::RateDelay() const
{
    return Session ? Session->Limiter.Delay(TClock::now()) : milliseconds{0};
}

void TInternetRequest::TImpl::ResumeIfReady()
{
    if (!Paused || !Session || Buffered() >= ResumeBelow || RateDelay() > milliseconds{0})
        return;
    Paused = false;
    LastActivity = TClock::now();
    // The time the caller left the bytes unread is no stretch of the server's.
    BeginStretch(LastActivity);
    // May deliver the held-back bytes through OnBody right away.
    curl_easy_pause(Easy, CURLPAUSE_CONT);
}

void TInternetRequest::TImpl::Finish(CURLcode result)
{
    if (Done && !Session)
        return;
    if (!Done) {
        Done = true;
        Result = result;
    }
    if (!Session)
        return;
    curl_easy_getinfo(Easy, CURLINFO_NUM_CONNECTS, &Connections);
    curl_multi_remove_handle(Session->Multi, Easy);
    Session->FinishedConnections += Connections;
    Session->LastRequestEnded = TClock::now();
    auto& live = Session->Live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    Session = nullptr;
    Paused = false;
}

void TInternetRequest::TImpl::Pump()
{
    ResumeIfReady();
    if (TInternetSession::TImpl* session = Session) {
        session->Drive();
        session->AfterDrive();
    }
    if (Failure)
        std::rethrow_exception(std::exchange(Failure, nullptr));
}

void TInternetRequest::TImpl::BeginStretch(TClock::time_point now)
{
    StretchBegan = now;
    ArrivedBefore = Arrived;
}

bool TInternetRequest::TImpl::Trickling(TClock::time_point now)
{
    if (now - StretchBegan < Receive)
        return false;
    if (Arrived - ArrivedBefore < ReceiveFloor)
        return true;
    BeginStretch(now);
    return false;
}

bool TInternetRequest::TImpl::Expired(TClock::time_point now)
{
    if (Connecting || Paused)
        return false;
    const bool silent = now - LastActivity >= Receive;
    if (!silent && !Trickling(now))
        return false;
    TimedOut = true;
    Trickled = !silent;
    return true;
}

template <typename TReady>
bool TInternetRequest::TImpl::WaitUntil(TReady ready, const TWaitCallback& wait)
{
    Abandoned = false;
    TClock::time_point lastCallback = TClock::now();
    for (;;) {
        Pump();
        if (ready() || Done)
            return true;

        const TClock::time_point now = TClock::now();
        milliseconds pause = WaitCallbackPeriod;
        if (!Connecting && !Paused) {
            if (Expired(now)) {
                Finish(CURLE_OPERATION_TIMEDOUT);
                return false;
            }
            const auto quiet = std::chrono::duration_cast<milliseconds>(now - LastActivity);
            const auto stretch = std::chrono::duration_cast<milliseconds>(now - StretchBegan);
            pause = std::min({pause, Receive - quiet, Receive - stretch});
        }
        if (Paused)
            if (const milliseconds held = RateDelay(); held > milliseconds{0})
                pause = std::min(pause, held);
        if (wait) {
            const auto sinceCallback = std::chrono::duration_cast<milliseconds>(now - lastCallback);
            if (sinceCallback >= WaitCallbackPeriod) {
                lastCallback = now;
                if (!wait()) {
                    Abandoned = true;
                    return false;
                }
                // The callback may have taken a while; look again first.
                continue;
            }
            pause = std::min(pause, WaitCallbackPeriod - sinceCallback);
        }
        const int timeout = static_cast<int>(std::max<milliseconds::rep>(1, pause.count()));
        curl_multi_poll(Session->Multi, nullptr, 0, timeout, nullptr);
    }
}

std::size_t TInternetRequest::TImpl::OnBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& r = *static_cast<TImpl*>(self);
    const std::size_t length = size * count;
    r.HeadersDone = true;
    if (length == 0)
        return 0;
    if (length > r.MaxBody - std::min(r.Received, r.MaxBody)) {
        // Beyond the largest size: the transfer ends now with a write error,
        // which drops the connection, and nothing of the body is handed out.
        r.Refuse(TTransferFailure::TooLarge, "ответ больше " + BytesText(r.MaxBody));
        r.Buffer.clear();
        r.Buffer.shrink_to_fit();
        r.Head = 0;
        return 0;
    }
    // Held back, libcurl offers the same bytes again once resumed.
    if (r.Buffered() >= PauseAbove || r.RateDelay() > milliseconds{0}) {
        r.Paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    try {
        r.Buffer.append(data, length);
    } catch (...) {
        r.Failure = std::current_exception();
        return 0; // ends the transfer with a write error
    }
    r.Received += length;
    r.Arrived += length;
    r.LastActivity = TClock::now();
    if (r.Session)
        r.Session->Limiter.Take(length, r.LastActivity);
    return length;
}

std::size_t TInternetRequest::TImpl::OnHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& r = *static_cast<TImpl*>(self);
    const std::size_t length = size * count;
    r.LastActivity = TClock::now();
    r.Arrived += length;

    // Trailers after a chunked body are no concern of the answer's.
    if (r.HeadersDone)
        return length;

    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);

    if (StartsWithNoCase(line, "http/"))
        r.BlockBytes = 0;
    r.BlockBytes += length;
    if (r.BlockBytes > MaxHeaderBytes) {
        r.Refuse(TTransferFailure::TooLarge, "заголовки ответа больше " + BytesText(MaxHeaderBytes));
        return 0;
    }

    std::string_view value;
    if (HeaderValue(line, "transfer-encoding:", value)) {
        // Only the framing of chunks is taken; any other coding (gzip,
        // deflate, a list with chunked among others) was not asked for.
        // Returning less than the line ends the transfer.
        if (AsciiLowerCase(value) != "chunked") {
            r.Refuse(TTransferFailure::Coding, "ответ в кодировании передачи «" + std::string(value) + "»");
            return 0;
        }
    } else if (HeaderValue(line, "content-length:", value)) {
        if (AnnouncesMoreThan(value, r.MaxBody)) {
            r.Refuse(TTransferFailure::TooLarge,
                     "ответ объявляет " + std::string(value) + " байт, больше " + BytesText(r.MaxBody));
            return 0;
        }
    } else if (HeaderValue(line, "retry-after:", value)) {
        r.BlockRetryAfter = value;
    }

    if (StartsWithNoCase(line, "http/")) {
        // A status line opens a new answer: "HTTP/1.1 302 Found".
        r.BlockStatus = 0;
        r.BlockHasLocation = false;
        r.BlockStatusLine = line;
        r.BlockRetryAfter.clear();
        // A status code has three digits; a longer run of digits is not
        // read on (it could overflow).
        const std::size_t blank = line.find(' ');
        if (blank != std::string_view::npos) {
            for (std::size_t i = blank + 1; i < line.size() && i <= blank + 3 && line[i] >= '0' && line[i] <= '9'; ++i)
                r.BlockStatus = r.BlockStatus * 10 + (line[i] - '0');
        }
    } else if (line.empty()) {
        // The end of an answer's headers.  An interim answer and a redirect
        // that libcurl follows are not the final answer.
        const bool interim = r.BlockStatus >= 100 && r.BlockStatus < 200;
        const bool followed = r.BlockStatus >= 300 && r.BlockStatus < 400 && r.BlockHasLocation;
        if (!interim && !followed) {
            r.HeadersDone = true;
            r.StatusLine = std::move(r.BlockStatusLine);
            r.RetryAfter = std::move(r.BlockRetryAfter);
        }
    } else if (StartsWithNoCase(line, "location:")) {
        r.BlockHasLocation = true;
    }
    return length;
}

int TInternetRequest::TImpl::OnTransferProgress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto& r = *static_cast<TImpl*>(self);
    if (received < 0 || static_cast<std::uint64_t>(received) <= r.MaxBody)
        return 0;
    r.Refuse(TTransferFailure::TooLarge, "ответ больше " + BytesText(r.MaxBody));
    return 1; // ends the transfer
}

void TInternetRequest::TImpl::Refuse(TTransferFailure kind, std::string text)
{
    if (Refused)
        return;
    Refused = true;
    RefusedAs = kind;
    RefusedText = std::move(text);
}

TInternetFailure TInternetRequest::TImpl::DescribeFailure(bool headersMissing) const
{
    TInternetFailure failure;
    if (Refused) {
        failure = {RefusedAs, RefusedText};
    } else if (Abandoned) {
        failure = {TTransferFailure::Abandoned, "прервано"};
    } else if (TimedOut) {
        const bool seconds = Receive.count() % 1000 == 0;
        const std::string span = std::to_string(seconds ? Receive.count() / 1000 : Receive.count())
            + (seconds ? " с" : " мс");
        failure = {TTransferFailure::TimedOut,
                   Trickled ? "за " + span + " пришло меньше " + std::to_string(ReceiveFloor) + " байт"
                            : "ничего не пришло за " + span};
    } else if (Done && Result != CURLE_OK) {
        failure.Kind = FailureKind(Result);
        failure.Text = ErrorText[0] != '\0' ? std::string(ErrorText) : std::string(curl_easy_strerror(Result));
        while (!failure.Text.empty() && (failure.Text.back() == '\n' || failure.Text.back() == ' '))
            failure.Text.pop_back();
        // The system's own words, which libcurl does not always give.
        long systemError = 0;
        curl_easy_getinfo(Easy, CURLINFO_OS_ERRNO, &systemError);
        if (systemError != 0) {
            const std::string system = std::system_category().message(static_cast<int>(systemError));
            if (failure.Text.find(system) == std::string::npos)
                failure.Text += " (" + system + ")";
        }
        // A proxy that refused the tunnel has answered: it will answer the same.
        long tunnelStatus = 0;
        curl_easy_getinfo(Easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
        if (tunnelStatus >= 300)
            failure.Kind = TTransferFailure::Other;
    } else if (headersMissing) {
        failure = {TTransferFailure::CutShort, "ответ оборвался до конца заголовков"};
    } else {
        return failure;
    }
    if (!Proxy.empty())
        failure.Text += "; прокси " + ShownProxy(Proxy);
    return failure;
}

int TInternetRequest::TImpl::OnSocketOption(void* self, curl_socket_t, curlsocktype)
{
    static_cast<TImpl*>(self)->Connecting = true;
    return CURL_SOCKOPT_OK;
}

int TInternetRequest::TImpl::OnRequestReady(void* self, char*, char*, int, int)
{
    auto& r = *static_cast<TImpl*>(self);
    r.Connecting = false;
    r.LastActivity = TClock::now();
    r.BeginStretch(r.LastActivity);
    return CURL_PREREQFUNC_OK;
}

// ---------------------------------------------------------------------------

TInternetRequest::TInternetRequest(std::unique_ptr<TImpl> impl)
    : FImpl(std::move(impl))
{
}

TInternetRequest::~TInternetRequest() = default;

long TInternetRequest::StatusCode() const
{
    return FImpl->Status;
}

bool TInternetRequest::Refused() const
{
    return FImpl->Refused;
}

const std::string& TInternetRequest::StatusLine() const
{
    return FImpl->StatusLine;
}

const std::string& TInternetRequest::RetryAfter() const
{
    return FImpl->RetryAfter;
}

const std::string& TInternetRequest::Proxy() const
{
    return FImpl->Proxy;
}

TInternetFailure TInternetRequest::Failure() const
{
    return FImpl->DescribeFailure();
}

bool TInternetRequest::QueryDataAvailable(std::uint32_t& available, const TWaitCallback& wait)
{
    available = 0;
    TImpl& r = *FImpl;
    if (r.Buffered() == 0 && !r.Done && !r.WaitUntil([&r] { return r.Buffered() > 0; }, wait))
        return false;
    if (r.Buffered() > 0) {
        available = static_cast<std::uint32_t>(std::min<std::size_t>(r.Buffered(), UINT32_MAX));
        return true;
    }
    return r.Result == CURLE_OK && !r.Refused;
}

bool TInternetRequest::ReadFile(char* buffer, std::size_t size, std::size_t& read, const TWaitCallback& wait)
{
    read = 0;
    if (!buffer || size == 0 || size > MaxReadSize)
        return false;
    TImpl& r = *FImpl;
    // Take in what has arrived meanwhile, so that a read gets as much of the
    // buffer filled as the network has to offer right now.
    if (r.Buffered() < size)
        r.Pump();
    if (r.Buffered() == 0 && !r.Done && !r.WaitUntil([&r] { return r.Buffered() > 0; }, wait))
        return false;
    if (r.Buffered() > 0) {
        const std::size_t count = std::min(size, r.Buffered());
        std::memcpy(buffer, r.Buffer.data() + r.Head, count);
        r.Consume(count);
        read = count;
        r.ResumeIfReady();
        return true;
    }
    return r.Result == CURLE_OK && !r.Refused;
}

} // namespace kelvo
