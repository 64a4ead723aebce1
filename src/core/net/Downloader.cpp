#include "net/Downloader.h"

#include "text/Cp1251.h"
#include "text/Numbers.h"
#include "text/SizeText.h"
#include "text/UrlFileName.h"

#include <algorithm>
#include <vector>

namespace kelvo {

void TKeepAliveTimer::SetEnabled(bool enabled)
{
    if (enabled && !FEnabled)
        FLastTick = std::chrono::steady_clock::now();
    FEnabled = enabled;
}

bool TKeepAliveTimer::Due()
{
    if (!FEnabled)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastTick < Interval)
        return false;
    FLastTick = now;
    return true;
}

// ---------------------------------------------------------------------------

std::uint16_t DownloadBufferSize(std::int32_t setting)
{
    const auto size = static_cast<std::uint16_t>(static_cast<std::uint32_t>(setting) & 0xFFFFu);
    return size == 0 ? static_cast<std::uint16_t>(DefaultReadBufferSize) : size;
}

TCustomDownloader::TCustomDownloader(const bool& stopFlag, std::int32_t bufferSetting)
    : BufferSize(DownloadBufferSize(bufferSetting))
    , FStop(stopFlag)
{
    FKeepAliveTimer.SetEnabled(false);
}

TCustomDownloader::~TCustomDownloader() = default;

void TCustomDownloader::SetURL(const std::string& url)
{
    if (url == FURL)
        return;
    FURL = url;
    FFileName = ExtractUrlFileName(url);
}

void TCustomDownloader::DoProgress(bool KeepAlive)
{
    if (OnProgress)
        OnProgress(*this, KeepAlive);
}

void TCustomDownloader::KeepAliveTimerTick()
{
    DoProgress(true);
}

bool TCustomDownloader::WhileWaiting()
{
    if (!FKeepAliveTimer.Due())
        return true;
    KeepAliveTimerTick();
    if (!FStop) // stop: TCustomDownloader::WhileWaiting
        return true;
    FStoppedWhileWaiting = true;
    return false;
}

namespace {

bool IsMissingStatus(long status)
{
    return status == 404 || status == 410;
}

// Only these deliver the whole resource: no Range is ever sent, so a 206
// is a fragment, and a 204, 205 or any other 2xx brings no resource at all.
bool IsWholeAnswerStatus(long status)
{
    return status == 200 || status == 203;
}

// A reason fit for one line of a terminal: control characters made blanks,
// and at most 300 characters (a server writes what it likes).
QString OneLine(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    if (text.size() > 300)
        text = text.left(299) + QChar(0x2026);
    return text.trimmed();
}

// The reason of an error answer: its status line without the protocol
// ("503 Service Unavailable"), and the proxy that gave it, if any.
QString StatusReason(const TInternetRequest& request)
{
    const std::string& line = request.StatusLine();
    const std::size_t blank = line.find(' ');
    QString reason = blank == std::string::npos ? QString::number(request.StatusCode())
                                                : QString::fromLatin1(line.substr(blank + 1));
    if (!request.Proxy().empty())
        reason += QStringLiteral("; прокси ") + QString::fromStdString(ShownProxy(request.Proxy()));
    return reason;
}

// Makes room in stream for count more bytes: twice the room each time, as a
// string does, but never more than the largest answer, so that a body near
// the limit does not leave half as much again unused.
void MakeRoom(std::string& stream, std::size_t count, std::uint64_t maxSize)
{
    const std::size_t needed = stream.size() + count;
    if (needed <= stream.capacity())
        return;
    std::uint64_t room = std::max<std::uint64_t>(std::uint64_t{stream.capacity()} * 2, needed);
    room = std::max<std::uint64_t>(std::min(room, maxSize), needed);
    stream.reserve(static_cast<std::size_t>(room));
}

} // namespace

void TCustomDownloader::Fail(TFetchResult result, TFetchFailure failure, const QString& reason)
{
    FetchResult = result;
    Failure = std::move(failure);
    FailureReason = OneLine(reason);
}

void TCustomDownloader::Fail(TFetchResult result, const TInternetFailure& failure)
{
    Fail(result, TFetchFailure::OfTransfer(failure.Kind), QString::fromLocal8Bit(failure.Text));
}

bool TCustomDownloader::Open(std::uint64_t maxSize)
{
    if (!Session) {
        Fail(TFetchResult::NetworkFailure, TFetchFailure::OfTransfer(TTransferFailure::Other),
             QStringLiteral("нет сессии"));
        return false;
    }
    // The timer ticks from here on, so that the window stays alive while the
    // connection is being made, not only while the data come in.
    FKeepAliveTimer.SetEnabled(true);
    TInternetFailure failure;
    FRequest = Session->OpenUrl(
        FURL, [this] { return WhileWaiting(); }, maxSize, &failure);
    if (FRequest) {
        StatusCode = FRequest->StatusCode();
        Missing = IsMissingStatus(StatusCode);
        if (Missing || IsWholeAnswerStatus(StatusCode))
            return true;
        // An error answer is never taken for the resource; its body is not read.
        Fail(TFetchResult::NetworkFailure, TFetchFailure::OfStatus(StatusCode, FRequest->RetryAfter()),
             StatusReason(*FRequest));
        FRequest.reset();
        FKeepAliveTimer.SetEnabled(false);
        return false;
    }
    FKeepAliveTimer.SetEnabled(false);
    if (FStoppedWhileWaiting)
        Stopped = true;
    else
        Fail(TFetchResult::NetworkFailure, failure);
    return false;
}

void TCustomDownloader::ReadAll(std::uint64_t maxSize, const QString& loadingText, std::uint32_t* available,
                                std::int32_t* percent)
{
    std::vector<char> buffer(BufferSize);
    const QString address = FromCp1251(FURL);

    StatusText = loadingText + address + QStringLiteral("...");
    DoProgress(false);

    std::uint64_t total = 0;
    FKeepAliveTimer.SetEnabled(true);
    bool succeeded = false;
    for (;;) {
        std::size_t count = 0;
        succeeded = FRequest->ReadFile(buffer.data(), buffer.size(), count, [this] { return WhileWaiting(); });
        if (FStoppedWhileWaiting) {
            // A stop found at a tick while the read waited: what arrived
            // before stays, and the fetch counts as cut short, not failed.
            Stopped = true;
            succeeded = true;
            break;
        }
        if (succeeded) {
            MakeRoom(Stream, count, maxSize);
            Stream.append(buffer.data(), count);
        }
        total += count;
        StatusText = loadingText + address + QStringLiteral(" - [") + SizeText(total) + QStringLiteral("]");
        LastChunkSize = static_cast<std::int32_t>(count);
        if (percent)
            *percent = static_cast<std::int32_t>(
                std::min<std::uint64_t>(RoundHalfEven(total * 100u, *available), 100u));
        DoProgress(false);
        if (count == 0 || !succeeded)
            break;
        if (FStop) { // stop: TCustomDownloader::ReadAll
            Stopped = true;
            break;
        }
    }
    FKeepAliveTimer.SetEnabled(false);
    if (!succeeded)
        Fail(TFetchResult::NetworkFailure, FRequest->Failure());
}

// ---------------------------------------------------------------------------

void THtmlDownloader::Download()
{
    StatusText = QStringLiteral("Клянчу страницу ") + FromCp1251(URL()) + QStringLiteral("...");
    DoProgress(false);
    const std::uint64_t maxSize = Session ? Session->Limits.PageSize : MaxPageSize;
    if (!Open(maxSize))
        return;
    // A missing page is read like any other: the site's "not found" page
    // shows and counts as it always did, and the caller knows it is absent.
    ReadAll(maxSize, QStringLiteral("Заливаю страницу "), nullptr, nullptr);
}

TImageDownloader::TImageDownloader(const bool& stopFlag, std::int32_t bufferSetting)
    : TCustomDownloader(stopFlag, bufferSetting)
{
    Available = 0;
    Percent = 0;
}

void TImageDownloader::Download()
{
    StatusText = QStringLiteral("Клянчу картинку ") + FromCp1251(URL()) + QStringLiteral("...");
    DoProgress(false);
    const std::uint64_t maxSize = Session ? Session->Limits.PictureSize : MaxPictureSize;
    if (!Open(maxSize))
        return;
    if (Missing) {
        // Nothing of a missing picture's answer is wanted.
        FRequest.reset();
        FKeepAliveTimer.SetEnabled(false);
        return;
    }
    // A picture is there only when something is readable right after the
    // open; an answer without data counts as not found.
    const bool answered = FRequest->QueryDataAvailable(Available, [this] { return WhileWaiting(); });
    if (FStoppedWhileWaiting) {
        FKeepAliveTimer.SetEnabled(false);
        Available = 0;
        Stopped = true;
        return;
    }
    if (!answered || Available == 0) {
        FKeepAliveTimer.SetEnabled(false);
        // A picture whose first data already pass the largest size is there,
        // but too large: a failed fetch, not one that found nothing.
        const TFetchResult result = FRequest->Refused() ? TFetchResult::NetworkFailure : TFetchResult::FileNotFound;
        if (answered)
            Fail(result, TFetchFailure::OfStatus(StatusCode), QStringLiteral("ответ без данных"));
        else
            Fail(result, FRequest->Failure());
        Available = 0;
        return;
    }
    ReadAll(maxSize, QStringLiteral("Заливаю картинку "), &Available, &Percent);
}

} // namespace kelvo
