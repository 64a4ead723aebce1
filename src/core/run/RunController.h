// The run controller: the start and stop handler of the main window and the
// loop that it runs.  A run walks the range of numbers in ascending order,
// looks for each number in the enabled sections one after another, saves
// every page that is present with the pictures that the run has not met
// yet, shows its progress after every step, and ends at the end of the
// range, at the stop button, or when a fetch fails.
//
// The whole run executes inside Start on the window's thread; the window
// stays usable because the progress callbacks pump its messages.  The run
// works with the settings, the image map and the site address of the
// context it is given.
#pragma once

#include "archive/PictureFolder.h"
#include "net/Downloader.h"
#include "net/InternetSession.h"
#include "net/RetryPolicy.h"
#include "run/FetchAhead.h"
#include "run/RunContext.h"
#include "run/RunStatistics.h"
#include "run/RunView.h"
#include "site/SiteAddress.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo {

class TPageParser;

// The window's caption, which is also the Internet agent name.
inline constexpr const char* MainFormCaption = "Kelvo offline v0.01";

class TRunController {
public:
    using TClock = TRunStatistics::TClock;
    using TSessionOpener = std::function<std::unique_ptr<TInternetSession>(const std::string& agent, int* errorCode)>;

    TRunController(TRunView& view, TRunContext context);
    ~TRunController();
    TRunController(const TRunController&) = delete;
    TRunController& operator=(const TRunController&) = delete;

    // A whole run, returning when it has ended.  Does nothing while a run is
    // going on (a progress callback pumps the window, whose start button may
    // be clicked from there).
    void Start();
    // Asks the run going on to stop at its next step.
    void Stop();

    // The site that the next runs copy, in place of the context's (the
    // window's settings dialog changes it).
    void SetSiteAddress(const TSiteAddressCheck& site);
    const std::string& SiteBaseAddress() const { return FContext.SiteBaseAddress; }

    // The tick of the statistics timer, and of the graph timer.
    void StatisticsTimerTick();
    void GraphTimerTick();

    // The colour that the speed graph gets for a channel: 17919 (orange-red)
    // for every channel, as a Windows colour value (0x00BBGGRR).
    std::uint32_t GraphColorQuery(int Index, std::uint32_t AColor) const;

    // Switches the window between running (false) and idle (true).
    void EnableControls(bool Enable);

    // True while Start is running the loop.
    bool Running() const { return FRunning; }
    // The last fetch result of the latest run whose loop was entered (Ok before any).
    TFetchResult LastFetchResult() const { return FLastFetchResult; }
    // The totals of the latest run.
    const TRunTotals& Totals() const { return FStatistics.Totals(); }
    // The number the run is at (after a run: the one after the last done).
    std::uint32_t CurrentNumber() const { return FCurrentNumber; }
    // The target folder of the latest run, as typed without one trailing separator.
    const QString& Directory() const { return FDirectory; }
    // True once Stop was asked for in the latest run.
    bool StopRequested() const { return FStop; }
    // The failure that ended the latest run, when one did (LastFetchResult
    // is not Ok).
    const std::optional<TFetchTrouble>& EndingFailure() const { return FEndingFailure; }
    // True while the run's Internet session is open.
    bool SessionOpen() const { return FInternet != nullptr; }
    // The memory held for the last fetched content and for the picture list
    // of the last page (bytes, entries).
    std::size_t ContentCapacity() const { return FContent.capacity(); }
    std::size_t PictureListCapacity() const { return FImageList.capacity(); }

    // The run's statistics: the run feeds them; tests of the statistics and
    // of the window's timers feed them directly.
    TRunStatistics& Statistics() { return FStatistics; }

    // Parameters: the nominal interval of the statistics timer, the Internet
    // layer's timeouts and answer sizes for the run's session, the clock and
    // the way the session is opened (tests replace them).
    void SetTimerInterval(std::chrono::milliseconds interval) { FStatistics.SetTimerInterval(interval); }
    void SetInternetTimeouts(const TInternetTimeouts& timeouts) { FInternetTimeouts = timeouts; }
    void SetInternetLimits(const TInternetLimits& limits) { FInternetLimits = limits; }
    void SetClock(TClock clock) { FStatistics.SetClock(std::move(clock)); }
    void SetSessionOpener(TSessionOpener opener) { FOpenSession = std::move(opener); }

    // How the run treats the network, as the window does unless set: one
    // attempt per fetch, no pause between requests, no rate limit, a direct
    // connection.  The command line sets its own; tests shorten the pauses.
    void SetRetryPolicy(const TRetryPolicy& policy) { FRetryPolicy = policy; }
    void SetInternetPacing(const TInternetPacing& pacing) { FInternetPacing = pacing; }
    void SetInternetProxy(const TInternetProxy& proxy) { FInternetProxy = proxy; }

    // Continuing a copy (from the command line): a number whose page is in
    // the folder already, in any enabled section, is skipped without a
    // request, and so is a picture that the picture folder's index knows and
    // the folder holds; the pictures that the index knows but the folder
    // lacks (a run stopped within a page's pictures) are fetched first.
    void SetContinueCopy(bool continueCopy) { FContinueCopy = continueCopy; }
    // Connections to the site (from the command line): with more than one
    // the run fetches ahead what its walk is likely to ask for next
    // (TFetchAhead) and takes those answers over instead of asking again;
    // what it does and saves stays exactly what it does with one.  1 (the
    // window's) fetches one thing after another as it goes, and so does a
    // run with a pause between requests (SetInternetPacing).
    void SetConnections(int connections) { FConnections = std::clamp(connections, 1, MaxConnections); }
    int Connections() const { return FConnections; }
    // The requests that the latest run started ahead.
    std::size_t StartedAhead() const { return FStartedAhead; }

    // A range with no end of its own (from the command line: what is new
    // since the folder's copy): the run starts after the highest number the
    // folder holds (at the view's first number when it holds none) and
    // walks on until gap numbers in a row are absent in every enabled
    // section; its range then ends at the last page found, so that nothing
    // past it is counted.  0, the window's: the view's range (RunOpenEnd.cpp).
    void SetOpenEnd(std::uint32_t gap) { FOpenEnd = gap; }
    // The range of the latest run (with an open end: as far as it is known,
    // and in the end as found).
    std::int32_t FromNumber() const { return FFromNumber; }
    std::int32_t ToNumber() const { return FToNumber; }

    // The numbers and pictures that the latest run skipped.
    std::uint32_t SkippedNumbers() const { return FSkippedNumbers; }
    std::uint32_t SkippedPictures() const { return FSkippedPictures; }

private:
    // Reads the picture folder's record (the folder made by SaveResources);
    // false when the run is not to go on: stopped while reading, or the
    // record cannot be written (its box shown).
    bool OpenPictureIndex();
    // The loop over the numbers; returns the last fetch result.
    TFetchResult Run();
    // The picture loop of a present page, after which the walk goes on with
    // thenNumber; returns the result of the last picture fetched.
    TFetchResult FetchPictures(std::uint32_t thenNumber);
    // The fetches (RunFetch.cpp).  A page's and a picture's fetch, each
    // with its downloader's progress shown and the window pumped.
    TFetchResult DownloadHtml(const std::string& Address);
    TFetchResult DownloadImage(const std::string& Address);
    void HtmlDownloaderProgress(TCustomDownloader& Sender, bool KeepAlive);
    void ImageDownloaderProgress(TCustomDownloader& Sender, bool KeepAlive);
    using TMakeDownloader = std::function<std::unique_ptr<TCustomDownloader>()>;
    // One fetch with as many attempts as the retry policy gives a failure
    // that may pass, each with a new downloader; the view hears of every
    // retry and of the failure that stays.  A stop during a pause ends the
    // fetch as cut short.
    TFetchResult Fetch(const std::string& Address, const TMakeDownloader& makeDownloader);
    // One attempt: runs the downloader and takes its content.
    TFetchResult FetchOnce(TCustomDownloader& downloader, const std::string& Address);
    // The pause before the next attempt, serving the window; false when the
    // stop ends it.
    bool PauseBeforeRetry(std::chrono::milliseconds pause);

    std::int32_t ParsePage(const std::string& Content);
    void PageParserProgress(TPageParser& Sender);
    void ProgressStep();
    // Continuing: skips the current number when its page is in the folder.
    bool SkipSavedNumber();
    // Continuing: the section in which the walk, entering the number at the
    // section, finds its page in the folder.
    std::optional<int> SavedSection(int section, std::uint32_t number) const;
    // With more than one connection: the fetching ahead of one run.
    std::unique_ptr<TFetchAhead> MakeFetchAhead();
    // Continuing: fetches the pictures the record knows and the folder lacks.
    void FetchMissingPictures();
    // After the loop, when the settings ask for it: the library step over
    // the folder (RunLibraryStep.cpp).  The stop button ends it early.
    void MakeLibrary();
    // The status line's hint at the end of a run.
    QString EndHint() const;
    // With an open end: the range at the start, after a page found at the
    // number, and after the loop.
    void StartOpenEnd();
    void ExtendOpenEnd(std::uint32_t number);
    void CloseOpenEnd();

    TRunView& FView;
    TRunContext FContext;
    TRunStatistics FStatistics;
    TInternetTimeouts FInternetTimeouts;
    TInternetLimits FInternetLimits;
    TRetryPolicy FRetryPolicy;
    TInternetPacing FInternetPacing;
    TInternetProxy FInternetProxy;
    TSessionOpener FOpenSession;

    std::int32_t FFromNumber = 1;
    std::int32_t FToNumber = 1;
    std::uint32_t FCurrentNumber = 0;
    std::int32_t FNumberCount = 0;
    std::unique_ptr<TInternetSession> FInternet;
    std::string FContent;
    QString FDirectory;
    int FFirstSection = 0;
    int FCurrentSection = 0;
    // The fetch addresses of the pictures of the page at hand that are new
    // to the run (or, when continuing, of the pictures missing at the start).
    std::vector<std::string> FImageList;
    bool FStop = false;
    // True when the last fetch was cut short by the stop flag.
    bool FFetchCutShort = false;
    // True when the site answered the last fetch with 404 or 410.
    bool FFetchMissing = false;
    // True when the stop flag cancelled the last page scan.
    bool FScanCancelled = false;
    // The picture folder of the run's target folder with its record, made at
    // the start of every run and given back at its end: it keeps picture
    // names true across runs.
    std::optional<TPictureFolder> FPictureFolder;
    bool FContinueCopy = false;
    std::uint32_t FOpenEnd = 0;
    // With an open end: the last number whose page the run found.
    std::optional<std::uint32_t> FLastFound;
    // True once a file of the run could not be written: the library step is
    // left to the next run then (its notes are kept).
    bool FSaveFailed = false;
    std::uint32_t FSkippedNumbers = 0;
    std::uint32_t FSkippedPictures = 0;
    std::uint32_t FSavedPages = 0;
    // Where the last progress step stood, to tell how the numbers since ended.
    struct TStepped {
        std::uint32_t Number = 0;
        std::uint32_t Skipped = 0;
        std::uint32_t Saved = 0;
    };
    TStepped FStepped;
    bool FRunning = false;
    int FConnections = 1;
    std::unique_ptr<TFetchAhead> FAhead;
    std::size_t FStartedAhead = 0;
    TFetchResult FLastFetchResult = TFetchResult::Ok;
    // The latest fetch that failed for good in the run, and the one that
    // ended it.
    std::optional<TFetchTrouble> FLastFailure;
    std::optional<TFetchTrouble> FEndingFailure;
};

} // namespace kelvo
