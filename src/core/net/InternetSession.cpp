// The Internet layer's session and requests as their callers see them
// (InternetSession.h), over libcurl's multi interface.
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
// callback, again.  The pieces of a transfer live in the files that
// InternetSessionImpl.h lists.
#include "net/InternetSession.h"

#include "net/InternetSessionImpl.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace kelvo {

using namespace net_detail;

namespace {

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

bool HasBytes(const TInternetRequest::TImpl& request)
{
    return request.Buffered() > 0;
}

} // namespace

TInternetSession::TImpl::~TImpl()
{
    Ahead.Clear();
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
    if (Ahead.Empty())
        return;
    if (Ahead.AfterDrive(TClock::now()))
        AheadEnded = true;
    if (AheadEnded && Outer && Outer->OnAheadEnded) {
        AheadEnded = false;
        Outer->OnAheadEnded();
    }
}

void TInternetSession::TImpl::MakeRoomForDirect()
{
    while (ConnectionLimit > 0 && Live.size() >= static_cast<std::size_t>(ConnectionLimit))
        if (!Ahead.CutOffHeldBack())
            return; // every transfer under way ends by itself, and frees its connection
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
    std::unique_ptr<TInternetRequest::TImpl> request = FImpl->Ahead.Take(url, maxBodySize);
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
    if (!r.WaitUntil([](const TInternetRequest::TImpl& t) { return t.HeadersDone; }, wait)) {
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
    if (FImpl->Ahead.Want(url))
        return true;
    std::unique_ptr<TInternetRequest::TImpl> request = FImpl->Start(url, maxBodySize, *this, nullptr);
    if (!request)
        return false;
    FImpl->Ahead.Add(url, maxBodySize, std::move(request));
    return true;
}

void TInternetSession::Drop(const std::string& url)
{
    FImpl->Ahead.Drop(url);
}

void TInternetSession::DropAll()
{
    FImpl->Ahead.Clear();
}

TInternetSession::TAhead TInternetSession::Ahead(const std::string& url) const
{
    return FImpl->Ahead.State(url);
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
    return FImpl->Ahead.AnswersHeld();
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
    if (r.Buffered() == 0 && !r.Done && !r.WaitUntil(HasBytes, wait))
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
    if (r.Buffered() == 0 && !r.Done && !r.WaitUntil(HasBytes, wait))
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
