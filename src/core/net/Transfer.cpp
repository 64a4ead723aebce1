// A transfer of the Internet layer under way: its buffer and the pause
// that keeps it bounded, the rate limit's pauses, the receive timeout and
// the floor below which an answer trickles, its end, and the waits that
// drive the session until the caller has what it asked for.
#include "net/InternetSessionImpl.h"

#include <curl/curl.h>

#include <algorithm>
#include <utility>

namespace kelvo {

using namespace net_detail;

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

bool TInternetRequest::TImpl::WaitUntil(TReady ready, const TWaitCallback& wait)
{
    Abandoned = false;
    TClock::time_point lastCallback = TClock::now();
    for (;;) {
        Pump();
        if (ready(*this) || Done)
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

} // namespace kelvo
