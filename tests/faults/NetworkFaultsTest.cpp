// Network faults, each through a whole run (where the outcome is where and
// how the run ends) or through one downloader (where it is a fetch result):
// after every one the earlier complete files are intact, nothing lies
// outside the target folder and no partial file is left.
#include "FaultRun.h"

#include "net/Downloader.h"
#include "net/InternetSession.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <ostream>

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

std::string Headers(const std::string& lines)
{
    return lines + "\r\n";
}

// A body in chunks of at most 1000 bytes, with the last chunk.
std::string Chunked(const std::string& body)
{
    std::string framed;
    for (std::size_t at = 0; at < body.size(); at += 1000) {
        const std::string part = body.substr(at, 1000);
        framed += QByteArray::number(static_cast<qulonglong>(part.size()), 16).toStdString() + "\r\n" + part + "\r\n";
    }
    return framed + "0\r\n\r\n";
}

// A zlib stream of a megabyte of one letter: about a kilobyte on the wire,
// which a client that undoes the coding would blow up a thousandfold.  (The
// inflater of libcurl takes a zlib stream for "gzip" as well as for
// "deflate".)
const std::string Compressed = [] {
    const QByteArray packed = qCompress(QByteArray(1024 * 1024, 'x'), 9);
    return packed.mid(4).toStdString(); // without qCompress's length prefix
}();

std::string Length(std::size_t length)
{
    return "Content-Length: " + std::to_string(length) + "\r\n";
}

// The body goes out `step` bytes every `interval`.
TAnswer Trickled(TAnswer answer, std::size_t step, std::chrono::milliseconds interval)
{
    answer.TrickleBytes = step;
    answer.TrickleInterval = interval;
    return answer;
}

// Exactly these bytes, status line and headers among them, all of them
// going out as a body would (so that they can trickle), then the close.
TAnswer TrickledHead(std::string bytes)
{
    TAnswer answer = TAnswer::Bytes("");
    answer.Body = std::move(bytes);
    return answer;
}

// An answer of many short header lines and a short page.
std::string ManyHeaderLines(int count)
{
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < count; ++i)
        head += "X-" + std::to_string(i) + ": a\r\n";
    return head + "\r\n<html>page</html>";
}

// These bytes, then `filler` bytes "x" as the client reads them.
TAnswer Streamed(const std::string& head, std::size_t filler)
{
    TAnswer answer = TAnswer::Bytes(head);
    answer.Filler = filler;
    return answer;
}

// One fetch of the address by a page or a picture downloader over the session.
std::unique_ptr<TCustomDownloader> Fetched(TInternetSession& session, const std::string& address, bool picture)
{
    static const bool stop = false;
    std::unique_ptr<TCustomDownloader> downloader;
    if (picture)
        downloader = std::make_unique<TImageDownloader>(stop);
    else
        downloader = std::make_unique<THtmlDownloader>(stop);
    downloader->SetURL(address);
    downloader->Session = &session;
    downloader->Download();
    return downloader;
}

class NetworkFaultsTest : public TFaultRunTest {
protected:
    QString Url(const std::string& target) const { return QString::fromStdString(Server.BaseAddress() + target); }
};

TEST_F(NetworkFaultsTest, ARefusedConnectionEndsTheRunAtOnce)
{
    std::string closed;
    {
        TLoopbackServer gone;
        closed = gone.BaseAddress();
    }
    TRunController controller(View, MakeRunContext(*Settings, *ImageMap, closed));
    PlantEarlierFile("creo/1.html", "page 1 of an earlier run");
    View.From = 1;
    View.To = 3;
    controller.Start();
    EXPECT_FALSE(controller.SessionOpen());

    EXPECT_EQ(Status(), NetworkFailureStatus);
    EXPECT_TRUE(View.History[TRunLabel::ProgressLabel].empty());
    ExpectQuietEnd();
}

// A fault on number 2 of the range 1..3: page 1 is saved, and the run ends
// where the fault says.
struct TFaultCase {
    const char* Name;
    std::function<void(TLoopbackServer&)> Arrange;
    bool Pictures;
    QString EndStatus;
    std::string LastRequest;
    QString EndProgress;
};

void PrintTo(const TFaultCase& c, std::ostream* out)
{
    *out << c.Name;
}

class FaultOnTheSecondNumber : public NetworkFaultsTest, public testing::WithParamInterface<TFaultCase> { };

TEST_P(FaultOnTheSecondNumber, EndsTheRunAndKeepsTheEarlierFiles)
{
    const TFaultCase& c = GetParam();
    Controller.SetInternetTimeouts(TInternetTimeouts{.Receive = 1s});
    Settings->Pictures = c.Pictures ? TPictureSet::Of({0}) : TPictureSet();
    PlantEarlierFile("creo/2.html", "page 2 of an earlier run, complete");
    PlantEarlierFile("images/b.gif", "picture b of an earlier run, complete");
    Server.SetPage("/creo/1.html", PresentPage("one"));
    Server.SetPage("/creo/3.html", PresentPage("three"));
    c.Arrange(Server);
    RunRange(1, 3);

    EXPECT_EQ(Status(), c.EndStatus);
    EXPECT_EQ(LastRequest(), c.LastRequest);
    EXPECT_EQ(Progress(), c.EndProgress);
    EXPECT_EQ(Bytes("creo/1.html"), SavedPage("one"));
    EXPECT_FALSE(Saved("creo/3.html"));
    if (c.Pictures) {
        // The page came whole and is saved before its pictures are fetched.
        EXPECT_EQ(Bytes("creo/2.html"), SavedPage("<img src=../images/a.gif><img src=../images/b.gif>"));
        EXPECT_EQ(Bytes("images/a.gif"), TLoopbackServer::DefaultPicture("/wog/img/a.gif"));
    }
    ExpectQuietEnd(c.Pictures ? std::vector<QString>{"creo/2.html"} : std::vector<QString>{});
}

const std::string Page2 = PresentPage(std::string(20000, 'x'));
const std::string PictureB(6000, 'b');

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultOnTheSecondNumber,
    testing::Values(
        TFaultCase{"PageCutOffMidBody", [](TLoopbackServer& s) { s.Set("/creo/2.html", TAnswer::CutOff(Page2, 5000)); },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"ChunkedPageCutOffMidChunk",
                   [](TLoopbackServer& s) {
                       s.Set("/creo/2.html",
                             TAnswer::Bytes(Headers("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n") + "1000\r\n"
                                            + std::string(100, 'x')));
                   },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PageClosedAfterItsStatusLine",
                   [](TLoopbackServer& s) { s.Set("/creo/2.html", TAnswer::Bytes("HTTP/1.1 200 OK\r\n")); }, false,
                   NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PageStallsMidBodyPastTheReadTimeout",
                   [](TLoopbackServer& s) { s.Set("/creo/2.html", TAnswer::Stalled(Page2, 3000)); }, false,
                   NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PageNeverAnswered", [](TLoopbackServer& s) { s.Set("/creo/2.html", TAnswer::Late(Page2)); }, false,
                   NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        // Far less than the floor arrives within the read timeout, though
        // something arrives all the time (the whole would take seconds).
        TFaultCase{"PageTricklesBelowTheFloor",
                   [](TLoopbackServer& s) {
                       s.Set("/creo/2.html", Trickled(TAnswer::Page(PresentPage(std::string(200, 'x'))), 4, 50ms));
                   },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PictureTricklesBelowTheFloor",
                   [](TLoopbackServer& s) {
                       s.SetPage("/creo/2.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
                       s.Set("/wog/img/b.gif", Trickled(TAnswer::Page(std::string(300, 'b')), 4, 50ms));
                   },
                   true, NetworkFailureStatus, "/wog/img/b.gif", "67% [2/3]"},
        // The last picture of page 2 fails: the page is saved, its number
        // counted, and the run ends after it.
        TFaultCase{"PictureCutOffMidBody",
                   [](TLoopbackServer& s) {
                       s.SetPage("/creo/2.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
                       s.Set("/wog/img/b.gif", TAnswer::CutOff(PictureB, 2000));
                   },
                   true, NetworkFailureStatus, "/wog/img/b.gif", "67% [2/3]"},
        TFaultCase{"PictureStallsMidBodyPastTheReadTimeout",
                   [](TLoopbackServer& s) {
                       s.SetPage("/creo/2.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
                       s.Set("/wog/img/b.gif", TAnswer::Stalled(PictureB, 2000));
                   },
                   true, NetworkFailureStatus, "/wog/img/b.gif", "67% [2/3]"},
        // Nothing readable right after the open: the picture is not there.
        TFaultCase{"PictureStallsBeforeItsFirstByte",
                   [](TLoopbackServer& s) {
                       s.SetPage("/creo/2.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
                       s.Set("/wog/img/b.gif", TAnswer::Stalled(PictureB, 0));
                   },
                   true, NotFoundStatus, "/wog/img/b.gif", "67% [2/3]"},
        TFaultCase{"RedirectLoop", [](TLoopbackServer& s) { s.Set("/creo/2.html", TAnswer::Redirect("/creo/2.html")); },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PageRedirectedToAFile",
                   [](TLoopbackServer& s) { s.Set("/creo/2.html", TAnswer::Redirect("file:///etc/passwd")); }, false,
                   NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PageRedirectedToFtp",
                   [](TLoopbackServer& s) {
                       s.Set("/creo/2.html",
                             TAnswer::Redirect("ftp://127.0.0.1:" + std::to_string(s.Port()) + "/creo/3.html"));
                   },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PageRedirectedToGopher",
                   [](TLoopbackServer& s) {
                       s.Set("/creo/2.html",
                             TAnswer::Redirect("gopher://127.0.0.1:" + std::to_string(s.Port()) + "/1"));
                   },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PictureRedirectedToAFile",
                   [](TLoopbackServer& s) {
                       s.SetPage("/creo/2.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
                       s.Set("/wog/img/b.gif", TAnswer::Redirect("file:///etc/passwd"));
                   },
                   true, NetworkFailureStatus, "/wog/img/b.gif", "67% [2/3]"},
        // Error answers are never taken for the page or the picture.
        TFaultCase{"PageAnswered503",
                   [](TLoopbackServer& s) { s.Set("/creo/2.html", TAnswer::Page(PresentPage("busy"), 503)); }, false,
                   NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PictureAnswered503",
                   [](TLoopbackServer& s) {
                       s.SetPage("/creo/2.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
                       s.Set("/wog/img/b.gif", TAnswer::Page(PictureB, 503));
                   },
                   true, NetworkFailureStatus, "/wog/img/b.gif", "67% [2/3]"},
        // Transfer codings that were not asked for: never undone.
        TFaultCase{"PageGzippedInChunks",
                   [](TLoopbackServer& s) {
                       s.Set("/creo/2.html",
                             TAnswer::Bytes(Headers("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n")
                                            + Chunked(Compressed)));
                   },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PageDeflated",
                   [](TLoopbackServer& s) {
                       s.Set("/creo/2.html",
                             TAnswer::Bytes(Headers("HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate\r\n"
                                                    + Length(Compressed.size()))
                                            + Compressed));
                   },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PageGzippedUntilTheClose",
                   [](TLoopbackServer& s) {
                       s.Set("/creo/2.html",
                             TAnswer::Bytes(Headers("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n") + Compressed));
                   },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PictureGzippedInChunks",
                   [](TLoopbackServer& s) {
                       s.SetPage("/creo/2.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
                       s.Set("/wog/img/b.gif",
                             TAnswer::Bytes(Headers("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n")
                                            + Chunked(Compressed)));
                   },
                   true, NetworkFailureStatus, "/wog/img/b.gif", "67% [2/3]"},
        // Pages beyond the largest page: announced, or only delivered.
        TFaultCase{"PageAnnouncesMoreThanTheLargestPage",
                   [](TLoopbackServer& s) {
                       s.Set("/creo/2.html",
                             Streamed(Headers("HTTP/1.1 200 OK\r\n" + Length(MaxPageSize + 1)), MaxPageSize + 1));
                   },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"},
        TFaultCase{"PageGrowsBeyondTheLargestPage",
                   [](TLoopbackServer& s) {
                       s.Set("/creo/2.html", Streamed(Headers("HTTP/1.1 200 OK\r\n"), MaxPageSize + 1));
                   },
                   false, NetworkFailureStatus, "/creo/2.html", "33% [1/3]"}),
    [](const testing::TestParamInfo<TFaultCase>& info) { return std::string(info.param.Name); });

// A redirect of a page: a loop is followed ten times at most, an ordinary
// one is followed and its page saved under the number.
TEST_F(NetworkFaultsTest, RedirectsOfAPage)
{
    const struct {
        const char* Name;
        std::int32_t Number;
        std::string Location;
        int Status;
        QString EndStatus;
        std::vector<std::string> Requests;
        std::string Saved; // empty: nothing saved
    } cases[] = {
        {"a loop", 1, "/creo/1.html", 302, NetworkFailureStatus, std::vector<std::string>(11, "/creo/1.html"), ""},
        {"an ordinary redirect",
         2,
         "/moved/2.html",
         301,
         IdleStatus,
         {"/creo/2.html", "/moved/2.html"},
         SavedPage("moved")},
    };
    Server.SetPage("/moved/2.html", PresentPage("moved"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString page = QStringLiteral("creo/%1.html").arg(c.Number);
        Server.Set("/" + page.toStdString(), TAnswer::Redirect(c.Location, c.Status));
        const std::size_t before = Server.Requests().size();
        RunRange(c.Number, c.Number);
        const std::vector<std::string> requests = Server.Requests();
        EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
                  c.Requests);
        EXPECT_EQ(Status(), c.EndStatus);
        EXPECT_EQ(Saved(page), !c.Saved.empty());
        if (!c.Saved.empty()) {
            EXPECT_EQ(Bytes(page), c.Saved);
        }
    }
}

// The stop button pressed at a keep-alive tick while nothing arrives: the
// fetch ends as a stop, long before the read timeout, and nothing is saved
// for it.
TEST_F(NetworkFaultsTest, TheStopButtonDuringAStall)
{
    struct TCase {
        const char* Name;
        bool Pictures;
        std::string StalledTarget;
        QString StalledStatus; // the status line while the stall goes on
        std::string EndProgress;
    } cases[] = {
        {"page", false, "/creo/2.html", QStringLiteral("Заливаю страницу ") + Url("/creo/2.html") + "...", "33% [1/3]"},
        {"picture", true, "/wog/img/b.gif", QStringLiteral("Клянчу картинку ") + Url("/wog/img/b.gif") + "...",
         "67% [2/3]"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        View = TFakeRunView();
        View.Directory = TargetPath();
        Controller.SetInternetTimeouts(
            TInternetTimeouts{.Receive = 30s}); // a timeout would end the run as a network failure
        Settings->Pictures = c.Pictures ? TPictureSet::Of({0}) : TPictureSet();
        PlantEarlierFile("creo/2.html", "page 2 of an earlier run, complete");
        PlantEarlierFile("images/b.gif", "picture b of an earlier run, complete");
        Server.SetPage("/creo/1.html", PresentPage("one"));
        Server.SetPage("/creo/2.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
        Server.Set(c.StalledTarget, TAnswer::Stalled(PictureB, 0));

        int stalledPumps = 0;
        std::chrono::steady_clock::time_point stoppedAt;
        View.OnPump = [&] {
            // The first pump with this status comes from the downloader's
            // step; the next one can only be a keep-alive tick.
            if (View.Label(TRunLabel::StatusLabel) == c.StalledStatus && ++stalledPumps == 2) {
                stoppedAt = std::chrono::steady_clock::now();
                Controller.Stop();
            }
        };
        RunRange(1, 3);
        const auto stopToEnd = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                                     - stoppedAt);
        RecordProperty(std::string("stop_to_end_ms_") + c.Name, std::to_string(stopToEnd.count()));

        EXPECT_GE(stalledPumps, 2);
        EXPECT_EQ(Status(), IdleStatus);
        EXPECT_EQ(LastRequest(), c.StalledTarget);
        EXPECT_EQ(Progress(), QString::fromStdString(c.EndProgress));
        ExpectQuietEnd(c.Pictures ? std::vector<QString>{"creo/2.html"} : std::vector<QString>{});
    }
}

TEST_F(NetworkFaultsTest, APageOfTheLargestSizeArrivesWholeAndIsScannedToItsEnd)
{
    const std::string head = "<html><body>";
    const std::string tail = "<img src=/wog/img/end.gif></body></html>";
    const std::size_t FillerBytes = MaxPageSize - head.size() - tail.size();
    TAnswer big = TAnswer::Page(head);
    big.Filler = FillerBytes;
    big.Tail = tail;
    Server.Set("/creo/1.html", big);
    Settings->Pictures = TPictureSet::Of({0});
    Settings->BufferSize = 32768;
    RunRange(1, 1);

    EXPECT_EQ(Status(), IdleStatus);
    const std::string saved = Bytes("creo/1.html");
    const std::string savedTail = "<img src=../images/end.gif></body></html>";
    ASSERT_EQ(saved.size(), head.size() + FillerBytes + savedTail.size());
    EXPECT_TRUE(saved.starts_with(head));
    EXPECT_TRUE(saved.ends_with(savedTail));
    EXPECT_EQ(saved.find_first_not_of('x', head.size()), head.size() + FillerBytes);
    EXPECT_EQ(Bytes("images/end.gif"), TLoopbackServer::DefaultPicture("/wog/img/end.gif"));
    EXPECT_EQ(Controller.Totals().HtmlSize, head.size() + FillerBytes + tail.size());
    ExpectNothingOutsideTheTargetAndNoPartialFiles();
}

// Broken status lines and headers, through one page downloader: a broken
// answer fails as a network failure, one that libcurl can still read
// arrives with its body.  Never a crash, never a hang.
TEST(MalformedAnswers, EndWithTheFetchResultOfTheirKind)
{
    const std::string body = "<html>body</html>";
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    struct TCase {
        const char* Name;
        std::string Answer;
        TFetchResult Result;
        std::string Stream; // on result 0
    } cases[] = {
        {"no answer at all", "", TFetchResult::NetworkFailure, ""},
        {"not HTTP", "HTTX/1.1 200 OK\r\n" + length + "\r\n" + body, TFetchResult::NetworkFailure, ""},
        {"garbage bytes", std::string("\x01\x02\xff\xfe garbage\r\n\r\n", 17) + body, TFetchResult::NetworkFailure, ""},
        {"status code not a number", "HTTP/1.1 2OO OK\r\n" + length + "\r\n" + body, TFetchResult::NetworkFailure, ""},
        {"status line without a code", "HTTP/1.1\r\n" + length + "\r\n" + body, TFetchResult::NetworkFailure, ""},
        {"a status code of 30 digits", "HTTP/1.1 " + std::string(30, '1') + " OK\r\n" + length + "\r\n" + body,
         TFetchResult::NetworkFailure, ""},
        {"unknown version", "HTTP/7.3 200 OK\r\n" + length + "\r\n" + body, TFetchResult::NetworkFailure, ""},
        {"status line only, then closed", "HTTP/1.1 200 OK\r\n", TFetchResult::NetworkFailure, ""},
        {"a zero byte in a header", std::string("HTTP/1.1 200 OK\r\nX-A: a\0b\r\n", 27) + length + "\r\n" + body,
         TFetchResult::NetworkFailure, ""},
        {"a header line of 200 KB",
         "HTTP/1.1 200 OK\r\nX-Long: " + std::string(200 * 1024, 'h') + "\r\n" + length + "\r\n" + body,
         TFetchResult::NetworkFailure, ""},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n" + body, TFetchResult::NetworkFailure, ""},
        {"a bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + body,
         TFetchResult::NetworkFailure, ""},
        {"a header without a colon", "HTTP/1.1 200 OK\r\nNo colon here\r\n" + length + "\r\n" + body,
         TFetchResult::NetworkFailure, ""},
        {"line feeds without carriage returns",
         "HTTP/1.1 200 OK\n" + length.substr(0, length.size() - 2) + "\n\n" + body, TFetchResult::Ok, body},
        {"no length, the close ends the body", "HTTP/1.1 200 OK\r\n\r\n" + body, TFetchResult::Ok, body},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + length + "\r\n" + body,
         TFetchResult::Ok, body},
        // Not followed, so it is the final answer, and not one of 200 to 299.
        {"a redirect without a location", "HTTP/1.1 302 Found\r\n" + length + "\r\n" + body,
         TFetchResult::NetworkFailure, ""},
        {"a length beyond the body", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + body,
         TFetchResult::NetworkFailure, ""},
    };

    TScopedUserFolders folders;
    Settings = std::make_unique<TSettings>();
    TLoopbackServer server;
    std::unique_ptr<TInternetSession> session = TInternetSession::Open("faults");
    ASSERT_TRUE(session);
    session->Timeouts.Receive = 2s;
    const bool stop = false;
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string target = "/answer" + std::to_string(++n) + ".html";
        server.Set(target, TAnswer::Bytes(c.Answer));
        THtmlDownloader downloader(stop);
        downloader.SetURL(server.BaseAddress() + target);
        downloader.Session = session.get();
        downloader.Download();
        EXPECT_EQ(static_cast<int>(downloader.FetchResult), static_cast<int>(c.Result));
        if (c.Result == TFetchResult::Ok) {
            EXPECT_EQ(downloader.Stream, c.Stream);
        }
        EXPECT_FALSE(downloader.Stopped);
    }
    Settings.reset();
}

// Transfer codings and answer sizes, through one downloader with small
// largest sizes: only plain chunks are taken, a content coding stays on the
// bytes as sent, and an answer beyond its largest size fails the moment it
// passes it, announced or not, however long the server would go on.
TEST(AnswerCodingsAndSizes, OnlyPlainChunksAndNothingBeyondTheLargestSize)
{
    constexpr std::size_t LargestPage = 1000;
    constexpr std::size_t LargestPicture = 3000;
    const std::string page(LargestPage, 'p');
    const std::string picture(LargestPicture, 'g');
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    auto endless = [](const std::string& head) {
        return Streamed(head, std::size_t{1} << 40); // never ends within a test
    };
    struct TCase {
        const char* Name;
        bool Picture;
        TAnswer Answer;
        TFetchResult Result;
        std::string Stream; // on result 0
    } cases[] = {
        {"chunked", false, TAnswer::Bytes(Headers(ok + "Transfer-Encoding: chunked\r\n") + Chunked(page)),
         TFetchResult::Ok, page},
        {"chunked in capitals", false, TAnswer::Bytes(Headers(ok + "Transfer-Encoding: CHUNKED\r\n") + Chunked("abc")),
         TFetchResult::Ok, "abc"},
        {"a content coding stays on the bytes", true,
         TAnswer::Bytes(Headers(ok + "Content-Encoding: gzip\r\n" + Length(Compressed.size())) + Compressed),
         TFetchResult::Ok, Compressed},
        {"identity", false, TAnswer::Bytes(Headers(ok + "Transfer-Encoding: identity\r\n" + Length(3)) + "abc"),
         TFetchResult::NetworkFailure, ""},
        {"chunked, then gzip in a header of its own", true,
         TAnswer::Bytes(Headers(ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n")
                        + Chunked(Compressed)),
         TFetchResult::NetworkFailure, ""},
        {"a page of the largest size", false, TAnswer::Page(page), TFetchResult::Ok, page},
        {"a page announcing one byte more", false, TAnswer::Page(page + "+"), TFetchResult::NetworkFailure, ""},
        {"a page in chunks one byte beyond", false,
         TAnswer::Bytes(Headers(ok + "Transfer-Encoding: chunked\r\n") + Chunked(page + "+")),
         TFetchResult::NetworkFailure, ""},
        {"a page one byte beyond, ended by the close", false, TAnswer::Bytes(Headers(ok) + page + "+"),
         TFetchResult::NetworkFailure, ""},
        {"a picture of the largest size", true, TAnswer::Page(picture), TFetchResult::Ok, picture},
        {"an endless picture", true, endless(Headers(ok)), TFetchResult::NetworkFailure, ""},
        {"an endless picture in chunks", true,
         endless(Headers(ok + "Transfer-Encoding: chunked\r\n") + "FFFFFFFFFF\r\n"), TFetchResult::NetworkFailure, ""},
        {"a picture announcing 100 GB", true, endless(Headers(ok + "Content-Length: 100000000000\r\n")),
         TFetchResult::NetworkFailure, ""},
        // libcurl reads the body of a redirect it follows to the end on a
        // connection it keeps, and drops it: endless, that counts as too long.
        {"a redirect with an endless body in chunks", false,
         endless(Headers("HTTP/1.1 302 Found\r\nLocation: /answer1.html\r\nTransfer-Encoding: chunked\r\n")
                 + "FFFFFFFFFF\r\n"),
         TFetchResult::NetworkFailure, ""},
        // Without a length the body ends with the connection: not waited for.
        {"a redirect with an endless body until the close", false,
         endless(Headers("HTTP/1.1 302 Found\r\nLocation: /answer1.html\r\n")), TFetchResult::Ok, page},
    };

    TScopedUserFolders folders;
    Settings = std::make_unique<TSettings>();
    Settings->BufferSize = 512;
    TLoopbackServer server;
    std::unique_ptr<TInternetSession> session = TInternetSession::Open("faults");
    ASSERT_TRUE(session);
    session->Timeouts.Receive = 5s;
    session->Limits.PageSize = LargestPage;
    session->Limits.PictureSize = LargestPicture;
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string target = "/answer" + std::to_string(++n) + (c.Picture ? ".gif" : ".html");
        server.Set(target, c.Answer);
        const std::unique_ptr<TCustomDownloader> downloader = Fetched(*session, server.BaseAddress() + target,
                                                                      c.Picture);
        EXPECT_EQ(static_cast<int>(downloader->FetchResult), static_cast<int>(c.Result));
        if (c.Result == TFetchResult::Ok) {
            EXPECT_EQ(downloader->Stream, c.Stream);
        }
        EXPECT_LE(downloader->Stream.size(), c.Picture ? LargestPicture : LargestPage);
    }
    Settings.reset();
}

// An answer that trickles, through one downloader with a read timeout of a
// second: below the floor (1 KB within the timeout) it fails like a stall,
// though bytes arrive all the time; above it, it arrives whole however
// slowly.  Headers that trickle count alike.
TEST(TricklingAnswers, EndUnlessTheyKeepAboveTheFloor)
{
    struct TCase {
        const char* Name;
        bool Picture;
        TAnswer Answer;
        TFetchResult Result;
        std::size_t Size; // on result 0
    } cases[] = {
        {"a page at 80 bytes a second", false, Trickled(TAnswer::Page(std::string(600, 'p')), 4, 50ms),
         TFetchResult::NetworkFailure, 0},
        {"a picture at 80 bytes a second", true, Trickled(TAnswer::Page(std::string(600, 'g')), 4, 50ms),
         TFetchResult::NetworkFailure, 0},
        // Twenty times the floor, for a second and a half: across the end
        // of the first stretch, with room for a loaded machine.
        {"a page at 20 KB a second", false, Trickled(TAnswer::Page(std::string(30000, 'p')), 1000, 50ms),
         TFetchResult::Ok, 30000},
        {"a picture at 20 KB a second", true, Trickled(TAnswer::Page(std::string(30000, 'g')), 1000, 50ms),
         TFetchResult::Ok, 30000},
        {"short header lines at 80 bytes a second", false, Trickled(TrickledHead(ManyHeaderLines(100)), 4, 50ms),
         TFetchResult::NetworkFailure, 0},
    };

    TScopedUserFolders folders;
    Settings = std::make_unique<TSettings>();
    TLoopbackServer server;
    std::unique_ptr<TInternetSession> session = TInternetSession::Open("faults");
    ASSERT_TRUE(session);
    session->Timeouts.Receive = 1s;
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string target = "/trickle" + std::to_string(++n) + (c.Picture ? ".gif" : ".html");
        server.Set(target, c.Answer);
        const std::unique_ptr<TCustomDownloader> downloader = Fetched(*session, server.BaseAddress() + target,
                                                                      c.Picture);
        EXPECT_EQ(static_cast<int>(downloader->FetchResult), static_cast<int>(c.Result));
        if (c.Result == TFetchResult::Ok) {
            EXPECT_EQ(downloader->Stream.size(), c.Size);
        }
        EXPECT_FALSE(downloader->Stopped);
    }
    Settings.reset();
}

// The limits hold with the sizes a run uses, too: an answer announcing one
// byte more than the largest page or picture fails before its body is read.
TEST(AnswerCodingsAndSizes, TheLargestSizesOfARun)
{
    TScopedUserFolders folders;
    Settings = std::make_unique<TSettings>();
    TLoopbackServer server;
    std::unique_ptr<TInternetSession> session = TInternetSession::Open("faults");
    ASSERT_TRUE(session);
    for (const bool picture : {false, true}) {
        SCOPED_TRACE(picture ? "picture" : "page");
        server.Set(picture ? "/big.gif" : "/big.html",
                   Streamed(Headers("HTTP/1.1 200 OK\r\n" + Length((picture ? MaxPictureSize : MaxPageSize) + 1)),
                            std::size_t{1} << 40));
        const std::unique_ptr<TCustomDownloader> downloader = Fetched(
            *session, server.BaseAddress() + (picture ? "/big.gif" : "/big.html"), picture);
        EXPECT_EQ(static_cast<int>(downloader->FetchResult), static_cast<int>(TFetchResult::NetworkFailure));
        EXPECT_TRUE(downloader->Stream.empty());
        EXPECT_EQ(downloader->StatusText.left(7), QStringLiteral("Клянчу ")); // nothing was read
    }
    Settings.reset();
}

} // namespace
