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
    return size == 0 ? static_cast<std::uint16_t>(DefaultDownloadBufferSize) : size;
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
    if (!FStop)
        return true;
    FStoppedWhileWaiting = true;
    return false;
}

bool TCustomDownloader::Open()
{
    if (!Session) {
        FetchResult = TFetchResult::NetworkFailure;
        return false;
    }
    // The timer ticks from here on, so that the window stays alive while the
    // connection is being made, not only while the data come in.
    FKeepAliveTimer.SetEnabled(true);
    FRequest = Session->OpenUrl(FURL, [this] { return WhileWaiting(); });
    if (FRequest)
        return true;
    FKeepAliveTimer.SetEnabled(false);
    if (FStoppedWhileWaiting)
        Stopped = true;
    else
        FetchResult = TFetchResult::NetworkFailure;
    return false;
}

void TCustomDownloader::ReadAll(const QString& loadingText, std::uint32_t* available, std::int32_t* percent)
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
        if (succeeded)
            Stream.append(buffer.data(), count);
        total += count;
        StatusText = loadingText + address + QStringLiteral(" - [") + SizeText(total) + QStringLiteral("]");
        LastChunkSize = static_cast<std::int32_t>(count);
        if (percent)
            *percent = static_cast<std::int32_t>(std::min<std::uint64_t>(RoundHalfEven(total * 100u, *available), 100u));
        DoProgress(false);
        if (count == 0 || !succeeded)
            break;
        if (FStop) {
            Stopped = true;
            break;
        }
    }
    FKeepAliveTimer.SetEnabled(false);
    if (!succeeded)
        FetchResult = TFetchResult::NetworkFailure;
}

// ---------------------------------------------------------------------------

void THtmlDownloader::Download()
{
    StatusText = QStringLiteral("Клянчу страницу ") + FromCp1251(URL()) + QStringLiteral("...");
    DoProgress(false);
    if (!Open())
        return;
    ReadAll(QStringLiteral("Заливаю страницу "), nullptr, nullptr);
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
    if (!Open())
        return;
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
        FetchResult = TFetchResult::FileNotFound;
        return;
    }
    ReadAll(QStringLiteral("Заливаю картинку "), &Available, &Percent);
}

} // namespace kelvo
