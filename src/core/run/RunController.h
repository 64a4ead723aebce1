// The run controller: the start and stop handler of the main window and the
// loop that it runs.  A run walks the range of numbers in ascending order,
// looks for each number in the enabled sections one after another, saves
// every page that is present with the pictures that the run has not met
// yet, shows its progress after every step, and ends at the end of the
// range, at the stop button, or when a fetch fails.
//
// The whole run executes inside StartButtonClick on the window's thread; the
// window stays usable because the progress callbacks pump its messages.
#pragma once

#include "archive/PictureFolderIndex.h"
#include "net/Downloader.h"
#include "net/InternetSession.h"
#include "run/RunView.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvo {

class TPageParser;

// The window's caption, which is also the Internet agent name.
inline constexpr const char* MainFormCaption = "Kelvo offline v0.01";

class TRunController {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    using TSessionOpener = std::function<std::unique_ptr<TInternetSession>(const std::string& agent, int* errorCode)>;

    explicit TRunController(TRunView& view);
    ~TRunController();
    TRunController(const TRunController&) = delete;
    TRunController& operator=(const TRunController&) = delete;

    // The click handler of StartButton (Tag 0: a whole run, returning when it
    // has ended) and StopButton (Tag 1: sets FStop); other tags do nothing.
    void StartButtonClick(int Tag);

    // The tick handler of the statistics timer (Tag 0) and the graph timer (Tag 1).
    void TimerTimer(int Tag);

    // The colour that the speed graph gets for a channel: 17919 (orange-red)
    // for every channel, as a Windows colour value (0x00BBGGRR).
    std::uint32_t GraphColorQuery(int Index, std::uint32_t AColor) const;

    // True while StartButtonClick with Tag 0 is running the loop.
    bool Running() const { return FRunning; }

    // The last fetch result of the latest run whose loop was entered (0 before any).
    std::uint8_t LastFetchResult() const { return FLastFetchResult; }

    void EnableControls(bool Enable);
    std::uint8_t DownloadHtml(const std::string& Address);
    std::uint8_t DownloadImage(const std::string& Address);
    std::int32_t ParsePage(const std::string& Content);
    void HtmlDownloaderProgress(TCustomDownloader& Sender, bool KeepAlive);
    void ImageDownloaderProgress(TCustomDownloader& Sender, bool KeepAlive);
    void PageParserProgress(TPageParser& Sender);
    void UpdateStatistics(bool WithSpeed);

    // The run state.  Public so that the window and the tests can read it.
    std::int32_t FFromNumber = 1;
    std::int32_t FToNumber = 1;
    std::uint32_t FCurrentNumber = 0;
    std::int32_t FNumberCount = 0;
    std::uint64_t FHtmlSizeTotal = 0;
    std::uint32_t FImagesTotal = 0;
    std::uint64_t FImagesSizeTotal = 0;
    std::uint64_t FDownloadedTotal = 0;
    std::uint64_t FPrevDownloadedTotal = 0;
    std::uint32_t FSpeed = 0;
    std::uint32_t FMaxSpeed = 0;
    std::unique_ptr<TInternetSession> FInternet;
    std::string FContent;
    QString FDirectory;
    int FFirstSection = 0;
    int FCurrentSection = 0;
    std::chrono::steady_clock::time_point FStartTime;
    std::vector<std::string> FImageList;
    bool FStop = false;

    // True when the last fetch was cut short by the stop flag.
    bool FFetchCutShort = false;
    // True when the site answered the last fetch with 404 or 410.
    bool FFetchMissing = false;
    // True when the stop flag cancelled the last page scan.
    bool FScanCancelled = false;

    // The picture folder's index of the run's target folder, opened at the
    // start of every run: it keeps picture names true across runs.
    TPictureFolderIndex FPictureIndex;

    // Continuing a copy (from the command line): a number whose page is in
    // the folder already, in any enabled section, is skipped without a
    // request, and so is a picture that the folder's index knows and holds;
    // the pictures that the index knows but the folder lacks (a run stopped
    // within a page's pictures) are fetched first.  The counts of what was
    // skipped.
    bool ContinueCopy = false;
    std::uint32_t FSkippedNumbers = 0;
    std::uint32_t FSkippedPictures = 0;

    // Parameters: the nominal interval of the statistics timer, the Internet
    // layer's timeouts and answer sizes for the run's session, the clock and
    // the way the session is opened (tests replace the last two).
    std::chrono::milliseconds TimerInterval{1000};
    TInternetTimeouts InternetTimeouts;
    TInternetLimits InternetLimits;
    TClock Clock;
    TSessionOpener OpenSession;

private:
    // The loop over the numbers; returns the last fetch result.
    std::uint8_t Run();
    // The picture loop of a present page; returns the result of the last picture fetched.
    std::uint8_t FetchPictures();
    std::uint8_t Fetch(TCustomDownloader& downloader, const std::string& Address);
    // Continuing: skips the current number when its page is in the folder.
    bool SkipSavedNumber();
    // Continuing: whether the picture at the address is in the folder.
    bool PictureHeld(const std::string& address) const;
    // Continuing: fetches the pictures the index knows and the folder lacks.
    void FetchMissingPictures();
    void ProgressStep();

    TRunView& FView;
    bool FRunning = false;
    std::uint8_t FLastFetchResult = 0;
};

} // namespace kelvo
