// The downloaders: one object fetches one page or one picture into memory
// over the run's Internet session, keeps a status line and the size of the
// last chunk up to date, calls its progress event after every step and ends
// with a fetch result.  A failed transfer is never reported by an exception.
#pragma once

#include "net/InternetSession.h"
#include "net/RetryPolicy.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvo {

// The result of a fetch, with the program's codes (the command line's exit
// status carries them too).
enum class TFetchResult : std::uint8_t {
    Ok = 0,
    NetworkFailure = 1,
    ProgramError = 2,
    FileNotFound = 3,
};

// The read buffer a downloader uses when it is given none.
inline constexpr std::int32_t DefaultDownloadBufferSize = 1024;

// A timer that the downloader itself drives: while enabled it ticks once per
// interval, looked at whenever the Internet layer calls back during a wait
// (between reads the progress event already keeps the window alive).
class TKeepAliveTimer {
public:
    std::chrono::milliseconds Interval{1000};
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    // True (and restarts the interval) when an interval has passed since
    // enabling or since the last tick.
    bool Due();

private:
    bool FEnabled = false;
    std::chrono::steady_clock::time_point FLastTick;
};

class TCustomDownloader {
public:
    // Sender and KeepAlive: false after a step of the transfer, true from the
    // keep-alive timer.
    using TDownloadProgressEvent = std::function<void(TCustomDownloader& Sender, bool KeepAlive)>;

    // The stop flag is read after every read and at every keep-alive tick.
    // bufferSetting is the stored buffer size (see DownloadBufferSize).
    explicit TCustomDownloader(const bool& stopFlag, std::int32_t bufferSetting = DefaultDownloadBufferSize);
    virtual ~TCustomDownloader();
    TCustomDownloader(const TCustomDownloader&) = delete;
    TCustomDownloader& operator=(const TCustomDownloader&) = delete;

    virtual void Download() = 0;

    const std::string& URL() const { return FURL; }
    // Stores a new address and its file name; the same text again changes nothing.
    void SetURL(const std::string& url);
    const std::string& FileName() const { return FFileName; }

    std::uint16_t BufferSize = 0;               // from the buffer setting at construction
    TInternetSession* Session = nullptr;        // not owned
    std::unique_ptr<TInternetRequest> FRequest; // owned
    std::string Stream;                         // the bytes received, in order
    QString StatusText;
    TFetchResult FetchResult = TFetchResult::Ok;
    std::int32_t LastChunkSize = 0;
    TKeepAliveTimer FKeepAliveTimer;
    TDownloadProgressEvent OnProgress;

    // True when the stop flag cut the fetch short: Stream then holds only
    // what arrived before (possibly nothing), and FetchResult stays Ok.
    bool Stopped = false;

    // The status code of the answer, after the redirects followed; 0 when
    // no answer came.  Only answers of 200 and 203 are delivered as the
    // resource (a whole one); 404 and 410 say that the resource is not there
    // (Missing); every other code, 206 and 204 among them, fails the fetch
    // with NetworkFailure and nothing is read.
    long StatusCode = 0;
    // True when the site answered 404 or 410: FetchResult stays Ok and the
    // caller takes the page as absent, the picture as not to be saved.
    bool Missing = false;

    // When FetchResult is not Ok: what the failure says about trying again,
    // and the reason in words (the status line, or the text of libcurl and
    // the system), one line without control characters.
    TFetchFailure Failure;
    QString FailureReason;

protected:
    void DoProgress(bool KeepAlive);
    void KeepAliveTimerTick();
    // Sets FetchResult with what the failure was.
    void Fail(TFetchResult result, TFetchFailure failure, const QString& reason);
    // Fail with a failure of the Internet layer.
    void Fail(TFetchResult result, const TInternetFailure& failure);

    // Opens URL in Session into FRequest, taking answers of up to maxSize
    // bytes.  False when that did not work: FetchResult is then NetworkFailure, or
    // Stopped is set when the stop flag ended the wait.  The keep-alive timer
    // runs from here until the transfer ends.  True also for an answer of
    // 404 or 410 (Missing); false with NetworkFailure for every other status
    // but 200 and 203.
    bool Open(std::uint64_t maxSize);
    // The read loop shared by both kinds: the "loading" status, then reads
    // of BufferSize bytes until the end, a failed read or the stop flag.
    // With available and percent given, percent follows the bytes read as a
    // share of *available.  Stream grows at most to maxSize bytes of room.
    void ReadAll(std::uint64_t maxSize, const QString& loadingText, std::uint32_t* available, std::int32_t* percent);
    // The wait callback given to the Internet layer: ticks the keep-alive
    // timer, and at a tick answers false when the stop flag is set.
    bool WhileWaiting();

    const bool& FStop;
    bool FStoppedWhileWaiting = false;

private:
    std::string FURL;
    std::string FFileName;
};

class THtmlDownloader : public TCustomDownloader {
public:
    using TCustomDownloader::TCustomDownloader;
    void Download() override;
};

class TImageDownloader : public TCustomDownloader {
public:
    explicit TImageDownloader(const bool& stopFlag, std::int32_t bufferSetting = DefaultDownloadBufferSize);
    void Download() override;

    std::uint32_t Available = 0;
    std::int32_t Percent = 0;
};

// The buffer size a downloader uses for a stored setting: its low 16 bits,
// or DefaultDownloadBufferSize when those are 0 (a buffer of 0 bytes reads nothing).
std::uint16_t DownloadBufferSize(std::int32_t setting);

} // namespace kelvo
