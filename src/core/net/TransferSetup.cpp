// A new transfer of the Internet layer: the easy handle with every option
// the layer sets (protocols, redirects, proxy, timeouts, callbacks), on the
// session's multi handle, and the address as it goes on the wire.
#include "net/InternetSessionImpl.h"

#include <curl/curl.h>

#include <algorithm>

namespace kelvo {

using namespace net_detail;

namespace {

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

} // namespace kelvo
