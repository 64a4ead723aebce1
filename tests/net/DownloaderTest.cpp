// The page and picture downloaders against a server on 127.0.0.1.
#include "net/Downloader.h"
#include "net/InternetSession.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using test::TAnswer;
using test::TLoopbackServer;

// Distinct bytes, so that a chunk out of place shows.
std::string Pattern(std::size_t size)
{
    // Seven has no factor in common with 26, so 26 bytes in a row starting at a multiple of 26 are
    // all different: a, h, o, v, c and so on. The i / 26 term shifts the next row by one letter,
    // so byte 26 is 'b', and the sequence repeats only after 676 bytes. A byte depends on its
    // index alone, so a shorter pattern is the beginning of a longer one.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

// With the default buffer this page takes two full reads of 1024 bytes and one of 452.
const std::string Page2500 = Pattern(2500);
// The part that arrives before "/broken" and "/stall" go wrong. It is shorter than the default
// buffer of 1024 bytes.
const std::string FirstChunk = Pattern(700);

// A copy of what the downloader showed at one progress call. The downloader goes on changing its
// fields, so the values have to be taken during the call.
struct TProgressCall {
    QString Text;
    std::int32_t Chunk = 0;
    // Stays 0 for a page, since Prepare finds a percentage only on a TImageDownloader.
    std::int32_t Percent = 0;
    bool KeepAlive = false;
};

// GoogleTest builds a new fixture for each test, so the server, session, stop flag and call log
// start fresh there. A test that loops over cases within one body shares them between its cases
// and has to reset whatever the next case depends on.
class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.SetPage("/page", Page2500);
        TAnswer empty = TAnswer::Page("");
        empty.Headers = {{"Content-Type", "image/gif"}};
        Server.Set("/empty", empty);
        Server.SetPage("/big", Pattern(40000));
        // 700 of 2000 announced bytes, then the connection breaks.
        Server.Set("/broken", TAnswer::CutOff(FirstChunk + std::string(1300, 'z'), FirstChunk.size()));
        // 700 bytes, a long silence, then the rest.
        Server.Set("/stall", TAnswer::Stalled(FirstChunk + std::string(1300, 'z'), FirstChunk.size(), 3s));
        // The headers come late.
        Server.Set("/late", TAnswer::Late("late body", 1s));
        // 1000 bytes; the other 2000 once the test releases the server.
        Server.Set("/percent", TAnswer::Stalled(Pattern(3000), 1000, 5s));
        // /hop/N answers with a redirect to /hop/N-1; /hop/0 with the body.
        Server.SetPage("/hop/0", "the target");
        // Reaching the target from /hop/10 takes ten redirects and from /hop/11 eleven, which puts
        // the two on either side of the limit that the redirect test checks.
        for (int hops = 1; hops <= 11; ++hops)
            Server.Set("/hop/" + std::to_string(hops), TAnswer::Redirect("/hop/" + std::to_string(hops - 1)));
        // The address names this server's own port and an existing page, so the scheme is what
        // sets this redirect apart from one that may be followed.
        Server.Set("/to-ftp", TAnswer::Redirect("ftp://127.0.0.1:" + std::to_string(Server.Port()) + "/page"));
        Server.Set("/to-file", TAnswer::Redirect("file:///etc/hostname"));
        // /status/N answers N with a small body (none where N allows none);
        // /moved/N redirects there.
        for (const int status : {200, 203, 304, 403, 404, 410, 500, 503}) {
            const std::string code = std::to_string(status);
            Server.Set("/status/" + code, TAnswer::Page(status == 304 ? "" : "body of " + code, status));
            Server.Set("/moved/" + code, TAnswer::Redirect("/status/" + code));
        }
        // Registered in the encoded form that the address is expected to have in the request, not
        // in the form given to the downloader.
        Server.SetPage("/enc/a%20b%EF%41.html", "encoded");

        Session = TInternetSession::Open("Kelvo test agent");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use Session
        // without a check of their own.
        ASSERT_NE(Session, nullptr);
    }

    // Connects the downloader to the session and to the call log.  StopWhen,
    // when set, decides at each call whether the stop flag goes up.
    void Prepare(TCustomDownloader& downloader, const std::string& url)
    {
        downloader.SetURL(url);
        // A plain pointer: the fixture keeps ownership, and the downloaders, being local to the
        // test bodies, are gone before it is.
        downloader.Session = Session.get();
        downloader.OnProgress = [this](TCustomDownloader& sender, bool keepAlive) {
            TProgressCall call{sender.StatusText, sender.LastChunkSize, 0, keepAlive};
            // The callback receives the base class, so the cast both tells a picture from a page
            // and gives access to the percentage.
            if (auto* picture = dynamic_cast<TImageDownloader*>(&sender))
                call.Percent = picture->Percent;
            // Logged before StopWhen is asked, so the call that raises the flag is itself in the
            // log.
            Calls.push_back(call);
            // The flag is only ever raised here. Once up it stays up, and a test that runs another
            // download afterwards has to lower it.
            if (StopWhen && StopWhen(call))
                Stop = true;
        };
    }

    // The calls after steps of the transfer, without the keep-alive ticks.
    std::vector<TProgressCall> StepCalls() const
    {
        // How many keep-alive ticks arrive depends on timing, so checks of exact texts and counts
        // work on this filtered copy, which keeps the order of the calls.
        std::vector<TProgressCall> steps;
        for (const TProgressCall& call : Calls)
            if (!call.KeepAlive)
                steps.push_back(call);
        return steps;
    }

    bool HadKeepAlive() const
    {
        for (const TProgressCall& call : Calls)
            if (call.KeepAlive)
                return true;
        return false;
    }

    // Declared before Session and therefore destroyed after it: the session closes while its
    // server still exists.
    TLoopbackServer Server;
    std::unique_ptr<TInternetSession> Session;
    // Handed to the downloaders at construction and raised from within their own progress calls,
    // which is how a test presses stop in the middle of a transfer.
    bool Stop = false;
    std::vector<TProgressCall> Calls;
    // Left empty by tests that never stop; the progress callback checks for that before calling
    // it.
    std::function<bool(const TProgressCall&)> StopWhen;
};

// Recognizes a call made after a read by the byte count in its text, as in " - [1 Кб]". The
// "Клянчу ..." and "Заливаю ..." texts before the first read have none. Ticks are ruled out
// separately, because one that comes between two reads may show the same text.
bool IsLoopStep(const TProgressCall& call)
{
    return !call.KeepAlive && call.Text.contains(QStringLiteral(" - ["));
}

// ---------------------------------------------------------------------------

enum class TKind { Page, Picture };
// FirstChunk raises the flag at a read that brought bytes, EndOfData at the read that brought none
// and so marks the end of the body.
enum class TStopAt { Never, FirstChunk, EndOfData };

struct TOutcomeCase {
    const char* Name;
    TKind Kind;
    const char* Path; // null: an address on which nothing listens
    TStopAt StopAt;
    TFetchResult Result;
    std::string Stream;
    bool Stopped;
    bool OnlyFirstStatus; // nothing after "Клянчу ..."
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages instead of a dump of the structure's bytes.
void PrintTo(const TOutcomeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DownloaderOutcomeTest : public DownloaderTest, public ::testing::WithParamInterface<TOutcomeCase> { };

TEST_P(DownloaderOutcomeTest, EndsWithTheResultAndBytesOfTheSituation)
{
    const TOutcomeCase& c = GetParam();
    // The port is looked up when the case runs, not when the table is built, so it is a recent
    // choice at the moment the connection is refused.
    const std::string url = c.Path ? Server.Url(c.Path)
                                   : "http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/page";
    std::unique_ptr<TCustomDownloader> downloader;
    if (c.Kind == TKind::Page)
        downloader = std::make_unique<THtmlDownloader>(Stop);
    else
        downloader = std::make_unique<TImageDownloader>(Stop);
    Prepare(*downloader, url);
    StopWhen = [&c](const TProgressCall& call) {
        // Without this check EndOfData would fire at the very first call, since the "Клянчу ..."
        // step also has a chunk size of 0.
        if (!IsLoopStep(call))
            return false;
        return (c.StopAt == TStopAt::FirstChunk && call.Chunk > 0)
            || (c.StopAt == TStopAt::EndOfData && call.Chunk == 0);
    };

    downloader->Download();

    EXPECT_EQ(downloader->FetchResult, c.Result);
    // Bytes received before a failure or a stop are kept: the broken transfer ends with
    // NetworkFailure and still holds its 700 bytes.
    EXPECT_EQ(downloader->Stream, c.Stream);
    EXPECT_EQ(downloader->Stopped, c.Stopped);
    // The timer has to be off however the download ended, including the cases where the open
    // itself failed.
    EXPECT_FALSE(downloader->FKeepAliveTimer.Enabled());
    const QString asking = c.Kind == TKind::Page ? QStringLiteral("Клянчу страницу ")
                                                 : QStringLiteral("Клянчу картинку ");
    const std::vector<TProgressCall> steps = StepCalls();
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().Text, asking + QString::fromStdString(url) + QStringLiteral("..."));
    if (c.OnlyFirstStatus) {
        EXPECT_EQ(steps.size(), 1u);
        EXPECT_EQ(downloader->StatusText, steps.front().Text);
    } else {
        // At least three steps: the request, the start of the transfer and one read.
        EXPECT_GT(steps.size(), 2u);
    }
}

// The lambda turns Name into part of the test's name, so names must be unique and consist of
// letters, digits and underscores. The two FirstChunk cases expect 1024 bytes because one read
// fills the default buffer. In the last case the flag goes up when the end has already been read,
// so the whole page is there and Stopped stays false.
INSTANTIATE_TEST_SUITE_P(
    Situations, DownloaderOutcomeTest,
    ::testing::Values(TOutcomeCase{"PageCannotOpen", TKind::Page, nullptr, TStopAt::Never, TFetchResult::NetworkFailure,
                                   "", false, true},
                      TOutcomeCase{"PictureCannotOpen", TKind::Picture, nullptr, TStopAt::Never,
                                   TFetchResult::NetworkFailure, "", false, true},
                      TOutcomeCase{"PictureWithoutData", TKind::Picture, "/empty", TStopAt::Never,
                                   TFetchResult::FileNotFound, "", false, true},
                      TOutcomeCase{"PageBrokenAfterSomeBytes", TKind::Page, "/broken", TStopAt::Never,
                                   TFetchResult::NetworkFailure, FirstChunk, false, false},
                      TOutcomeCase{"PictureBrokenAfterSomeBytes", TKind::Picture, "/broken", TStopAt::Never,
                                   TFetchResult::NetworkFailure, FirstChunk, false, false},
                      TOutcomeCase{"PageCleanEnd", TKind::Page, "/page", TStopAt::Never, TFetchResult::Ok, Page2500,
                                   false, false},
                      TOutcomeCase{"PictureCleanEnd", TKind::Picture, "/page", TStopAt::Never, TFetchResult::Ok,
                                   Page2500, false, false},
                      TOutcomeCase{"PageStopAfterFirstRead", TKind::Page, "/page", TStopAt::FirstChunk,
                                   TFetchResult::Ok, Page2500.substr(0, 1024), true, false},
                      TOutcomeCase{"PictureStopAfterFirstRead", TKind::Picture, "/page", TStopAt::FirstChunk,
                                   TFetchResult::Ok, Page2500.substr(0, 1024), true, false},
                      TOutcomeCase{"StopFoundAfterTheEndIsComplete", TKind::Page, "/page", TStopAt::EndOfData,
                                   TFetchResult::Ok, Page2500, false, false}),
    [](const ::testing::TestParamInfo<TOutcomeCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------

// The status of the final answer decides what a fetch delivers: 2xx the
// resource, 404 and 410 "missing" (a page is still read, a picture is not),
// anything else a failed fetch with nothing read.
TEST_F(DownloaderTest, TheFinalStatusDecidesWhatIsDelivered)
{
    const struct {
        const char* Path;
        TKind Kind;
        long Status;
        TFetchResult Result;
        // Needed beside Result, which is Ok for a 404 or 410 too: a missing resource counts as an
        // answered fetch, not a failed one.
        bool Missing;
        std::string Stream;
    } cases[] = {
        {"/status/200", TKind::Page, 200, TFetchResult::Ok, false, "body of 200"},
        {"/status/203", TKind::Picture, 203, TFetchResult::Ok, false, "body of 203"},
        {"/status/404", TKind::Page, 404, TFetchResult::Ok, true, "body of 404"},
        {"/moved/410", TKind::Page, 410, TFetchResult::Ok, true, "body of 410"},
        {"/status/404", TKind::Picture, 404, TFetchResult::Ok, true, ""},
        {"/moved/410", TKind::Picture, 410, TFetchResult::Ok, true, ""},
        {"/status/503", TKind::Page, 503, TFetchResult::NetworkFailure, false, ""},
        {"/moved/500", TKind::Picture, 500, TFetchResult::NetworkFailure, false, ""},
        {"/status/403", TKind::Page, 403, TFetchResult::NetworkFailure, false, ""},
        {"/status/304", TKind::Picture, 304, TFetchResult::NetworkFailure, false, ""},
    };
    // The /moved rows show that the status of the redirect's target is the one that counts, not
    // that of the redirect.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + (c.Kind == TKind::Page ? " page" : " picture"));
        std::unique_ptr<TCustomDownloader> downloader;
        if (c.Kind == TKind::Page)
            downloader = std::make_unique<THtmlDownloader>(Stop);
        else
            downloader = std::make_unique<TImageDownloader>(Stop);
        // The count of steps at the end of the loop must cover this case alone.
        Calls.clear();
        Prepare(*downloader, Server.Url(c.Path));
        downloader->Download();
        EXPECT_EQ(downloader->StatusCode, c.Status);
        EXPECT_EQ(downloader->FetchResult, c.Result);
        EXPECT_EQ(downloader->Missing, c.Missing);
        EXPECT_EQ(downloader->Stream, c.Stream);
        EXPECT_FALSE(downloader->FKeepAliveTimer.Enabled());
        // Nothing was read where nothing is delivered: one status text only.
        EXPECT_EQ(StepCalls().size() == 1u, c.Stream.empty());
    }
}

// A fetch that fails keeps why, in words for the user and as a failure
// that tells whether the next attempt may fare better.
TEST_F(DownloaderTest, AFailedFetchSaysWhyAndWhetherItMayPass)
{
    TAnswer later = TAnswer::Page("slow down", 429);
    later.Headers = {{"Retry-After", "7"}};
    Server.Set("/later", later);
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/page";
    const struct {
        std::string Url;
        TKind Kind;
        TFetchResult Result;
        // Compared as a prefix, since the connection error goes on with details such as the port
        // number, which changes from run to run.
        QString Reason; // the beginning of it
        bool MayPass;
        std::string RetryAfter;
    } cases[] = {
        {Server.Url("/status/503"), TKind::Page, TFetchResult::NetworkFailure, "503 Service Unavailable", true, ""},
        {Server.Url("/moved/500"), TKind::Picture, TFetchResult::NetworkFailure, "500 Internal Server Error", true, ""},
        {Server.Url("/later"), TKind::Page, TFetchResult::NetworkFailure, "429 Too Many Requests", true, "7"},
        {Server.Url("/status/403"), TKind::Page, TFetchResult::NetworkFailure, "403 Forbidden", false, ""},
        {Server.Url("/empty"), TKind::Picture, TFetchResult::FileNotFound, "ответ без данных", false, ""},
        {Server.Url("/broken"), TKind::Page, TFetchResult::NetworkFailure, "transfer closed with 1300 bytes", true, ""},
        {closed, TKind::Picture, TFetchResult::NetworkFailure, "Failed to connect to 127.0.0.1 port", true, ""},
    };
    // The table sorts the failures: 500, 503, 429, a refused connection and a broken transfer may
    // pass, while 403 and a picture without data may not. The 1300 missing bytes are the 2000
    // announced minus the 700 sent. The call log is not cleared between cases because nothing here
    // reads it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url + (c.Kind == TKind::Page ? " page" : " picture"));
        std::unique_ptr<TCustomDownloader> downloader;
        if (c.Kind == TKind::Page)
            downloader = std::make_unique<THtmlDownloader>(Stop);
        else
            downloader = std::make_unique<TImageDownloader>(Stop);
        Prepare(*downloader, c.Url);
        downloader->Download();
        EXPECT_EQ(downloader->FetchResult, c.Result);
        EXPECT_TRUE(downloader->FailureReason.startsWith(c.Reason)) << downloader->FailureReason.toStdString();
        EXPECT_EQ(MayPass(downloader->Failure), c.MayPass);
        EXPECT_EQ(downloader->Failure.RetryAfter, c.RetryAfter);
    }
}

TEST_F(DownloaderTest, PageOf2500BytesWithA1024ByteBuffer)
{
    THtmlDownloader downloader(Stop);
    // Fatal, because the chunk sizes in the table below hold for this buffer size only.
    ASSERT_EQ(downloader.BufferSize, 1024); // no setting given: the default
    const std::string url = Server.Url("/page");
    Prepare(downloader, url);

    downloader.Download();

    const QString u = QString::fromStdString(url);
    // The 2500 bytes come as 1024 + 1024 + 452. The text shows the running total in whole units,
    // so 2048 and 2500 (2.44 Кб) both read "2 Кб". The closing entry with 0 bytes is the read that
    // finds the end, and it is reported like the others.
    const std::vector<std::pair<QString, std::int32_t>> expected = {
        {QStringLiteral("Клянчу страницу ") + u + QStringLiteral("..."), 0},
        {QStringLiteral("Заливаю страницу ") + u + QStringLiteral("..."), 0},
        {QStringLiteral("Заливаю страницу ") + u + QStringLiteral(" - [1 Кб]"), 1024},
        {QStringLiteral("Заливаю страницу ") + u + QStringLiteral(" - [2 Кб]"), 1024},
        {QStringLiteral("Заливаю страницу ") + u + QStringLiteral(" - [2 Кб]"), 452},
        {QStringLiteral("Заливаю страницу ") + u + QStringLiteral(" - [2 Кб]"), 0},
    };
    std::vector<std::pair<QString, std::int32_t>> seen;
    for (const TProgressCall& call : StepCalls())
        seen.emplace_back(call.Text, call.Chunk);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(downloader.FetchResult, TFetchResult::Ok);
    EXPECT_EQ(downloader.Stream, Page2500);
    EXPECT_FALSE(downloader.Stopped);
}

TEST_F(DownloaderTest, EmptyPageEndsAtTheFirstRead)
{
    THtmlDownloader downloader(Stop);
    Prepare(downloader, Server.Url("/empty"));

    downloader.Download();

    // For a page an empty body is a success, whereas a picture from the same address ends with
    // FileNotFound.
    EXPECT_EQ(downloader.FetchResult, TFetchResult::Ok);
    EXPECT_TRUE(downloader.Stream.empty());
    EXPECT_EQ(downloader.LastChunkSize, 0);
    EXPECT_TRUE(downloader.StatusText.endsWith(QStringLiteral(" - [0 б]")));
}

TEST_F(DownloaderTest, BufferOf32768BytesGivesReadsOfUpTo32768Bytes)
{
    THtmlDownloader downloader(Stop);
    // Set after construction and before Download, in place of the default of 1024.
    downloader.BufferSize = 32768;
    Prepare(downloader, Server.Url("/big"));

    downloader.Download();

    ASSERT_EQ(downloader.FetchResult, TFetchResult::Ok);
    EXPECT_EQ(downloader.Stream, Pattern(40000));
    std::int32_t largest = 0;
    for (const TProgressCall& call : StepCalls()) {
        EXPECT_LE(call.Chunk, 32768);
        largest = std::max(largest, call.Chunk);
    }
    // The 40000 bytes have room for one full read of 32768 with 7232 left over. How the remainder
    // is split is left open; what matters is that a read fills the buffer at least once and none
    // exceeds it.
    EXPECT_EQ(largest, 32768);
}

TEST_F(DownloaderTest, PercentFollowsTheFirstAvailableCountAndStaysAtTheTop)
{
    TImageDownloader downloader(Stop);
    downloader.BufferSize = 25;
    Prepare(downloader, Server.Url("/percent"));
    // The rest of the picture is sent once the first 1000 bytes are in.
    StopWhen = [this](const TProgressCall& call) {
        // The first 1000 bytes count as the whole picture, so 100 percent is reached while the
        // server still holds back 2000. Releasing it here avoids the full 5 second stall. The
        // callback returns false in every case and so never stops the download.
        if (call.Percent == 100)
            Server.Release();
        return false;
    };

    downloader.Download();

    ASSERT_EQ(downloader.FetchResult, TFetchResult::Ok);
    // The count stays at what was available at first, not at the 3000 bytes that finally arrive.
    EXPECT_EQ(downloader.Available, 1000u);
    EXPECT_EQ(downloader.Stream, Pattern(3000));
    std::vector<std::int32_t> percents;
    for (const TProgressCall& call : StepCalls())
        if (IsLoopStep(call))
            percents.push_back(call.Percent);
    // 25 bytes a read: 2.5 % gives 2, 5, 7.5 gives 8, 10, 12.5 gives 12, ...
    ASSERT_EQ(percents.size(), 121u);
    // Halves go to the even neighbour: 2.5 gives 2 and 12.5 gives 12, but 7.5 gives 8. The 121
    // steps are 3000 / 25 = 120 reads with data and the one that finds the end.
    const std::vector<std::int32_t> start(percents.begin(), percents.begin() + 5);
    EXPECT_EQ(start, (std::vector<std::int32_t>{2, 5, 8, 10, 12}));
    EXPECT_EQ(percents[38], 98); // 975 bytes: 97.5 gives 98
    // Index 39 is the 40th read, at 40 * 25 = 1000 bytes. From there the ratio would climb to 300
    // percent, and the value is held at 100.
    for (std::size_t i = 39; i < percents.size(); ++i)
        EXPECT_EQ(percents[i], 100) << "read " << i + 1;
}

// ---------------------------------------------------------------------------

// 700 bytes, then a silence: the stop button at a keep-alive tick ends the
// read as a stop with what came, a silence past the receive timeout fails it.
TEST_F(DownloaderTest, AStallInTheBodyEndsAtTheStopOrAtTheReceiveTimeout)
{
    struct TCase {
        const char* Name;
        TKind Kind;
        bool StopAtTick;
        std::chrono::milliseconds Receive;
        TFetchResult Result;
    };
    // The server is silent for 3 seconds. A timeout of 10 seconds leaves the stop at a tick as the
    // only early end, while one of 1 second runs out before the rest is sent.
    for (const TCase& c : {TCase{"stop at a tick", TKind::Page, true, 10s, TFetchResult::Ok},
                           TCase{"receive timeout", TKind::Picture, false, 1s, TFetchResult::NetworkFailure}}) {
        SCOPED_TRACE(c.Name);
        Calls.clear();
        // The first case leaves the flag up, and the second would otherwise begin already stopped.
        Stop = false;
        // The timeout belongs to the session, which both cases share, so each sets its own.
        Session->Timeouts.Receive = c.Receive;
        std::unique_ptr<TCustomDownloader> downloader;
        if (c.Kind == TKind::Page)
            downloader = std::make_unique<THtmlDownloader>(Stop);
        else
            downloader = std::make_unique<TImageDownloader>(Stop);
        Prepare(*downloader, Server.Url("/stall"));
        StopWhen = [&c](const TProgressCall& call) { return c.StopAtTick && call.KeepAlive; };

        downloader->Download();

        EXPECT_EQ(downloader->FetchResult, c.Result);
        EXPECT_EQ(downloader->Stopped, c.StopAtTick);
        // Both endings keep the 700 bytes that came before the silence.
        EXPECT_EQ(downloader->Stream, FirstChunk);
        EXPECT_FALSE(downloader->FKeepAliveTimer.Enabled());
        if (c.StopAtTick) {
            EXPECT_TRUE(HadKeepAlive());
        }
    }
}

TEST_F(DownloaderTest, KeepAliveTicksWhileTheAnswerIsAwaited)
{
    struct TCase {
        bool StopAtTick;
        TFetchResult Result;
        std::string Stream;
        bool Stopped;
    };
    for (const TCase& c :
         {TCase{false, TFetchResult::Ok, "late body", false}, TCase{true, TFetchResult::Ok, "", true}}) {
        SCOPED_TRACE(c.StopAtTick ? "stop at the tick" : "no stop");
        Calls.clear();
        Stop = false;
        THtmlDownloader downloader(Stop);
        // The answer is a second late, so a tick every 200 ms falls well inside the wait.
        downloader.FKeepAliveTimer.Interval = 200ms;
        Prepare(downloader, Server.Url("/late"));
        StopWhen = [&c](const TProgressCall& call) { return c.StopAtTick && call.KeepAlive; };

        downloader.Download();

        // A stop before the answer is in also ends with Ok. Only Stopped and the empty stream tell
        // it from a complete fetch.
        EXPECT_EQ(downloader.FetchResult, c.Result);
        EXPECT_EQ(downloader.Stream, c.Stream);
        EXPECT_EQ(downloader.Stopped, c.Stopped);
        // The tick comes before the answer is in, between "Клянчу" and "Заливаю".
        ASSERT_GE(Calls.size(), 2u);
        EXPECT_FALSE(Calls[0].KeepAlive);
        EXPECT_TRUE(Calls[1].KeepAlive);
        if (c.StopAtTick) {
            // Just the "Клянчу ..." step: the download ended before the transfer of the body
            // began.
            EXPECT_EQ(StepCalls().size(), 1u);
        }
    }
}

// ---------------------------------------------------------------------------

TEST_F(DownloaderTest, RedirectsAreFollowedUpToTenTimesAndOnlyToHttp)
{
    struct TCase {
        const char* Path;
        TFetchResult Result;
        std::string Stream;
    };
    // Ten redirects lead to the target and the eleventh is refused. A fetch that fails this way
    // leaves the stream empty, so no body of a redirect ends up in it.
    for (const TCase& c : {
             TCase{"/hop/1", TFetchResult::Ok, "the target"},
             TCase{"/hop/10", TFetchResult::Ok, "the target"},
             TCase{"/hop/11", TFetchResult::NetworkFailure, ""},
             TCase{"/to-ftp", TFetchResult::NetworkFailure, ""},
             TCase{"/to-file", TFetchResult::NetworkFailure, ""},
         }) {
        SCOPED_TRACE(c.Path);
        THtmlDownloader downloader(Stop);
        Prepare(downloader, Server.Url(c.Path));
        downloader.Download();
        EXPECT_EQ(downloader.FetchResult, c.Result);
        EXPECT_EQ(downloader.Stream, c.Stream);
    }
}

TEST_F(DownloaderTest, AddressWithABlankAndAn8BitByteGoesOutPercentEncoded)
{
    THtmlDownloader downloader(Stop);
    // The escape \xEF ends at the percent sign, which is not a hexadecimal digit. The %41 is
    // already encoded and must go out unchanged, not as %2541.
    const std::string url = Server.Url("/enc/a b\xEF%41.html"); // "п" in Windows-1251
    Prepare(downloader, url);

    downloader.Download();

    ASSERT_EQ(downloader.FetchResult, TFetchResult::Ok);
    EXPECT_EQ(downloader.Stream, "encoded");
    const auto requests = Server.Requests();
    // Fatal, since the next check indexes the list; it also shows that the address was asked for
    // once.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "/enc/a%20b%EF%41.html");
    // The status line shows the address as text.
    EXPECT_EQ(StepCalls().front().Text,
              QStringLiteral("Клянчу страницу http://127.0.0.1:") + QString::number(Server.Port())
                  + QStringLiteral("/enc/a bп%41.html..."));
}

TEST_F(DownloaderTest, TwoFetchesOfOneSessionShareOneConnection)
{
    // The second path adds two redirects, so four requests in all, /page, /hop/2, /hop/1 and
    // /hop/0, must travel over the one connection.
    for (const char* path : {"/page", "/hop/2"}) {
        THtmlDownloader downloader(Stop);
        Prepare(downloader, Server.Url(path));
        downloader.Download();
        ASSERT_EQ(downloader.FetchResult, TFetchResult::Ok) << path;
    }
    EXPECT_EQ(Session->ConnectionsMade(), 1);
}

// ---------------------------------------------------------------------------

TEST(DownloaderFieldsTest, FileNameFollowsTheAddress)
{
    bool stop = false;
    THtmlDownloader downloader(stop);
    EXPECT_EQ(downloader.URL(), "");
    EXPECT_EQ(downloader.FileName(), "");
    // The name is whatever follows the last slash: nothing when the address ends in one, and the
    // whole address when it has none.
    for (const auto& [url, name] : std::vector<std::pair<std::string, std::string>>{
             {"http://site/creo/12.html", "12.html"},
             {"http://site/images/", ""},
             {"pic.gif", "pic.gif"},
             {"http://site/a/b.gif", "b.gif"},
         }) {
        downloader.SetURL(url);
        EXPECT_EQ(downloader.URL(), url);
        EXPECT_EQ(downloader.FileName(), name) << url;
    }
    // The loop ended on this same address; setting it again must leave the name as it was.
    downloader.SetURL("http://site/a/b.gif");
    EXPECT_EQ(downloader.FileName(), "b.gif");
}

TEST(DownloaderFieldsTest, BufferSizeOfAStoredSetting)
{
    // A negative setting goes by its low 16 bits too: -1 has them all set and gives 65535, while
    // -65536 has them all clear and falls back to 1024 as 0 does.
    for (const auto& [setting, size] : std::vector<std::pair<std::int32_t, std::uint16_t>>{
             {1024, 1024},
             {64, 64},
             {32768, 32768},
             {65535, 65535},
             {0x18000, 0x8000}, // only the low 16 bits count
             {0, 1024},         // a buffer of 0 bytes would read nothing
             {0x10000, 1024},
             {-65536, 1024},
             {-1, 65535},
         }) {
        EXPECT_EQ(DownloadBufferSize(setting), size) << setting;
    }
}

TEST(DownloaderFieldsTest, BufferSizeComesFromTheSettingGiven)
{
    bool stop = false;
    // One ordinary setting and one whose low 16 bits are 0 show that both constructors apply the
    // rule of DownloadBufferSize instead of storing the number as given.
    for (const auto& [setting, size] : std::vector<std::pair<std::int32_t, std::uint16_t>>{
             {32768, 32768},
             {0x10000, 1024},
         }) {
        THtmlDownloader page(stop, setting);
        EXPECT_EQ(page.BufferSize, size);
        TImageDownloader picture(stop, setting);
        EXPECT_EQ(picture.BufferSize, size);
    }
}

} // namespace
} // namespace kelvo
