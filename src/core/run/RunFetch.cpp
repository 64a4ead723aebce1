// The run controller's fetches: a downloader per attempt, with its progress
// shown and the window served; a failure that may pass tried again after
// the retry policy's pause, which serves the window too and ends at the
// stop; the fetched bytes taken into FContent.
#include "run/RunController.h"

#include "net/RetryPolicy.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace kelvo {

TFetchResult TRunController::DownloadHtml(const std::string& Address)
{
    return Fetch(Address, [this] {
        auto downloader = std::make_unique<THtmlDownloader>(FStop, FContext.Settings.BufferSize);
        downloader->OnProgress = [this](TCustomDownloader& sender, bool keepAlive) {
            HtmlDownloaderProgress(sender, keepAlive);
        };
        return downloader;
    });
}

TFetchResult TRunController::DownloadImage(const std::string& Address)
{
    return Fetch(Address, [this] {
        auto downloader = std::make_unique<TImageDownloader>(FStop, FContext.Settings.BufferSize);
        downloader->OnProgress = [this](TCustomDownloader& sender, bool keepAlive) {
            ImageDownloaderProgress(sender, keepAlive);
        };
        return downloader;
    });
}

TFetchResult TRunController::Fetch(const std::string& Address, const TMakeDownloader& makeDownloader)
{
    const int tries = std::max(FRetryPolicy.Tries, 1);
    for (int attempt = 1;; ++attempt) {
        const std::unique_ptr<TCustomDownloader> downloader = makeDownloader();
        const TFetchResult result = FetchOnce(*downloader, Address);
        if (result == TFetchResult::Ok)
            return result;
        TFetchTrouble trouble{Address, downloader->FailureReason, attempt, tries, {}};
        if (attempt >= tries || FStop || !MayPass(downloader->Failure)) { // stop: Fetch
            FLastFailure = trouble;
            FView.FetchFailed(trouble);
            return result;
        }
        const std::optional<std::chrono::milliseconds> asked = RetryAfterDelay(downloader->Failure.RetryAfter,
                                                                               std::chrono::system_clock::now());
        trouble.Pause = RetryPause(FRetryPolicy, attempt, asked);
        FView.FetchRetried(trouble);
        if (!PauseBeforeRetry(trouble.Pause)) {
            // Stopped while waiting: like a fetch that the stop cut short,
            // nothing of it is judged or saved.
            FFetchCutShort = true;
            return TFetchResult::Ok;
        }
    }
}

bool TRunController::PauseBeforeRetry(std::chrono::milliseconds pause)
{
    if (FStop) // stop: PauseBeforeRetry
        return false;
    return FInternet->Pause(pause, [this] {
        FView.ProcessMessages(); // pump: PauseBeforeRetry
        return !FStop;           // stop: PauseBeforeRetry
    });
}

TFetchResult TRunController::FetchOnce(TCustomDownloader& downloader, const std::string& Address)
{
    FFetchCutShort = false;
    FFetchMissing = false;
    try {
        downloader.SetURL(Address);
        downloader.Session = FInternet.get();
        downloader.Download();
        const TFetchResult result = downloader.FetchResult;
        FContent.clear();
        if (result == TFetchResult::Ok)
            FContent.swap(downloader.Stream);
        FFetchCutShort = downloader.Stopped;
        FFetchMissing = result == TFetchResult::Ok && downloader.Missing;
        return result;
    } catch (const std::exception& error) {
        downloader.Failure = TFetchFailure::OfTransfer(TTransferFailure::Other);
        downloader.FailureReason = QString::fromLocal8Bit(error.what());
        return TFetchResult::ProgramError;
    }
}

void TRunController::HtmlDownloaderProgress(TCustomDownloader& Sender, bool KeepAlive)
{
    if (!KeepAlive) {
        FView.SetLabelText(TRunLabel::StatusLabel, Sender.StatusText);
        FStatistics.AddHtmlBytes(static_cast<std::uint32_t>(Sender.LastChunkSize));
    }
    FView.ProcessMessages(); // pump: HtmlDownloaderProgress
}

void TRunController::ImageDownloaderProgress(TCustomDownloader& Sender, bool KeepAlive)
{
    if (!KeepAlive) {
        FView.SetLabelText(TRunLabel::StatusLabel, Sender.StatusText);
        FStatistics.AddPictureBytes(static_cast<std::uint32_t>(Sender.LastChunkSize));
    }
    FView.ProcessMessages(); // pump: ImageDownloaderProgress
}

} // namespace kelvo
