// Why a transfer of the Internet layer failed: the kind of failure, which
// tells whether trying again may help, and the text of libcurl, the
// resolver or the system, naming the proxy.
#include "net/InternetSessionImpl.h"

#include <curl/curl.h>

#include <system_error>

namespace kelvo {

using namespace net_detail;

namespace {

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

} // namespace

std::string net_detail::BytesText(std::uint64_t bytes)
{
    constexpr std::uint64_t MiB = 1024 * 1024;
    if (bytes >= MiB && bytes % MiB == 0)
        return std::to_string(bytes / MiB) + " МиБ";
    return std::to_string(bytes) + " байт";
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

} // namespace kelvo
