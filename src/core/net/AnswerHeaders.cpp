// The header lines of an answer as they arrive: the final answer's status
// line and Retry-After past interim answers and followed redirects, and the
// refusal of a transfer coding, of an announced size beyond the largest and
// of headers beyond MaxHeaderBytes.
#include "net/InternetSessionImpl.h"

#include <curl/curl.h>

namespace kelvo {

using namespace net_detail;

namespace {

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

} // namespace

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

} // namespace kelvo
