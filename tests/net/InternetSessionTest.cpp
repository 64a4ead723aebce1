// The Internet layer against a server on 127.0.0.1.
#include "net/InternetSession.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::TAnswer;
using test::TLoopbackServer;

std::string RandomBytes(std::size_t size)
{
    std::mt19937 generator(12345);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

const std::string BigBody = RandomBytes(3 * 1024 * 1024 + 17);

// Reads the whole body with reads of the given size; false on a failed read.
bool ReadToEnd(TInternetRequest& request, std::size_t size, std::string& body)
{
    std::vector<char> buffer(size);
    for (;;) {
        std::size_t read = 0;
        if (!request.ReadFile(buffer.data(), buffer.size(), read))
            return false;
        if (read == 0)
            return true;
        body.append(buffer.data(), read);
    }
}

class InternetSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.SetPage("/small", "small body");
        Server.SetPage("/big", BigBody);
        TAnswer cookie = TAnswer::Page("with a cookie");
        cookie.Headers = {{"Set-Cookie", "session=secret; Path=/"}};
        Server.Set("/cookie", cookie);
        // Bytes that claim to be compressed: they must arrive as sent.
        TAnswer gzip = TAnswer::Page("not really gzip");
        gzip.Headers = {{"Content-Encoding", "gzip"}};
        Server.Set("/gzip", gzip);
        Server.Set("/silent", TAnswer::Late("too late", 5s));

        Session = TInternetSession::Open("Kelvo test agent");
        ASSERT_NE(Session, nullptr);
    }

    TLoopbackServer Server;
    std::unique_ptr<TInternetSession> Session;
};

// The memory a run may spend on one answer: 32 MiB for a page, 256 MiB for a
// picture, for a new session and for the limits a run gives its session.
TEST_F(InternetSessionTest, AnswersAreBoundedTo32MiBForAPageAnd256MiBForAPicture)
{
    constexpr std::uint64_t MiB = 1024 * 1024;
    EXPECT_EQ(MaxPageSize, 32 * MiB);
    EXPECT_EQ(MaxPictureSize, 256 * MiB);
    EXPECT_EQ(Session->Limits.PageSize, 32 * MiB);
    EXPECT_EQ(Session->Limits.PictureSize, 256 * MiB);
    const TInternetLimits limits;
    EXPECT_EQ(limits.PageSize, 32 * MiB);
    EXPECT_EQ(limits.PictureSize, 256 * MiB);
}

TEST(PercentEncodeAddressTest, EncodesBlanksControlAnd8BitBytesOnly)
{
    for (const auto& [address, wire] : std::vector<std::pair<std::string, std::string>>{
             {"http://site/creo/1.html", "http://site/creo/1.html"},
             {"http://site/a b.gif", "http://site/a%20b.gif"},
             {"http://site/\xEF\xF0\xE8.jpg", "http://site/%EF%F0%E8.jpg"},
             {"http://site/x%41y%2", "http://site/x%41y%2"},
             {"http://site/a\r\nHost: other", "http://site/a%0D%0AHost:%20other"},
             {std::string("http://site/a\0b\x7F", 16), "http://site/a%00b%7F"},
             {"http://site/p?q=1&r=~#top", "http://site/p?q=1&r=~#top"},
         }) {
        EXPECT_EQ(PercentEncodeAddress(address), wire) << address;
    }
}

TEST_F(InternetSessionTest, AddressesThatCannotBeOpened)
{
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/small";
    for (const std::string& url : {
             closed,
             std::string("ftp://127.0.0.1:") + std::to_string(Server.Port()) + "/small",
             std::string("file:///etc/hostname"),
             std::string("gopher://127.0.0.1/"),
             std::string("not an address"),
             std::string("127.0.0.1:") + std::to_string(Server.Port()) + "/small",
             std::string("http://"),
             std::string(""),
         }) {
        EXPECT_EQ(Session->OpenUrl(url), nullptr) << url;
    }
    EXPECT_NE(Session->OpenUrl(Server.Url("/small")), nullptr);
}

TEST_F(InternetSessionTest, ReadSizesOutsideOneTo65535FailWithoutTouchingTheBody)
{
    auto request = Session->OpenUrl(Server.Url("/big"));
    ASSERT_NE(request, nullptr);
    std::vector<char> buffer(65536);
    for (const std::size_t size : {std::size_t{0}, std::size_t{65536}}) {
        std::size_t read = 1;
        EXPECT_FALSE(request->ReadFile(buffer.data(), size, read)) << size;
        EXPECT_EQ(read, 0u);
    }
    std::string body;
    ASSERT_TRUE(ReadToEnd(*request, 65535, body));
    EXPECT_TRUE(body == BigBody);
}

TEST_F(InternetSessionTest, LargeBodyArrivesWhole)
{
    // Larger than what the layer holds before it pauses the transfer, read in
    // small and in the largest pieces.
    for (const std::size_t size : {std::size_t{1000}, std::size_t{65535}}) {
        auto request = Session->OpenUrl(Server.Url("/big"));
        ASSERT_NE(request, nullptr);
        std::uint32_t available = 0;
        ASSERT_TRUE(request->QueryDataAvailable(available));
        EXPECT_GT(available, 0u);
        std::string body;
        ASSERT_TRUE(ReadToEnd(*request, size, body)) << size;
        EXPECT_EQ(body.size(), BigBody.size());
        EXPECT_TRUE(body == BigBody) << size;
        // At the end: nothing available, and reads keep answering the end.
        EXPECT_TRUE(request->QueryDataAvailable(available));
        EXPECT_EQ(available, 0u);
        std::size_t read = 1;
        char byte = 0;
        EXPECT_TRUE(request->ReadFile(&byte, 1, read));
        EXPECT_EQ(read, 0u);
    }
    EXPECT_EQ(Session->ConnectionsMade(), 1);
}

// The layer holds little that the caller has not read: from 256 KiB on it
// pauses the transfer (the rest waits in the network) and resumes it once
// the caller has read the buffer down; the body still arrives whole.
TEST_F(InternetSessionTest, TheTransferPausesWhileMuchLiesUnread)
{
    auto request = Session->OpenUrl(Server.Url("/big"));
    ASSERT_NE(request, nullptr);
    // Far more than the layer holds is on its way before anything is read.
    ASSERT_TRUE(Server.WaitForBodyBytes(1024 * 1024, 30s)) << Server.BodyBytesSent();
    // Each read that finds less than it asks for takes in what has arrived.
    std::vector<char> buffer(65535);
    std::string body;
    std::size_t mostHeld = 0;
    for (;;) {
        std::size_t read = 0;
        ASSERT_TRUE(request->ReadFile(buffer.data(), buffer.size(), read));
        if (read == 0)
            break;
        std::uint32_t available = 0;
        ASSERT_TRUE(request->QueryDataAvailable(available));
        mostHeld = std::max(mostHeld, read + available);
        body.append(buffer.data(), read);
    }
    EXPECT_GE(mostHeld, 128u * 1024);
    EXPECT_LT(mostHeld, 256u * 1024 + 64 * 1024);
    EXPECT_TRUE(body == BigBody);
}

// An answer without an announced size that grows beyond the request's
// largest size: nothing past the limit is handed out, the read that would
// pass it fails and the request says it was refused.  Up to the limit the
// body arrives whole.
TEST_F(InternetSessionTest, NothingOfABodyIsHandedOutPastItsLargestSize)
{
    constexpr std::size_t Limit = 100000;
    for (const std::size_t size : {Limit, Limit + 1, 3 * Limit, 30 * Limit}) {
        SCOPED_TRACE(size);
        TAnswer unannounced;
        unannounced.Raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        unannounced.Body = BigBody.substr(0, size);
        // The open ends with the headers and a part of the body; the rest
        // comes a moment later.
        unannounced.Stall = TAnswer::TStall::InBody;
        unannounced.StallAt = Limit / 2;
        unannounced.StallFor = 20ms;
        Server.Set("/unannounced", unannounced);
        auto request = Session->OpenUrl(Server.Url("/unannounced"), {}, Limit);
        ASSERT_NE(request, nullptr);
        std::string body;
        const bool whole = ReadToEnd(*request, 1000, body);
        EXPECT_EQ(whole, size <= Limit);
        EXPECT_EQ(request->Refused(), size > Limit);
        EXPECT_LE(body.size(), Limit);
        EXPECT_TRUE(BigBody.starts_with(body));
        EXPECT_EQ(body.size() == size, whole);
    }
}

TEST_F(InternetSessionTest, RequestsGoOutWithTheAgentAndWithoutCookiesOrCompression)
{
    for (const char* path : {"/cookie", "/cookie", "/gzip"}) {
        auto request = Session->OpenUrl(Server.Url(path));
        ASSERT_NE(request, nullptr);
        std::string body;
        ASSERT_TRUE(ReadToEnd(*request, 1024, body));
        if (std::string(path) == "/gzip") {
            EXPECT_EQ(body, "not really gzip");
        }
    }
    const auto requests = Server.SeenRequests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_FALSE(request.Header("Cookie"));
        EXPECT_FALSE(request.Header("Accept-Encoding"));
        EXPECT_EQ(request.Header("User-Agent"), "Kelvo test agent");
    }
    EXPECT_EQ(Session->ConnectionsMade(), 1);
}

TEST_F(InternetSessionTest, ProxyVariablesAreIgnored)
{
    const std::string proxy = "http://127.0.0.1:" + std::to_string(test::UnusedPort());
    const std::vector<const char*> names = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                            "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    std::vector<std::pair<bool, QByteArray>> saved;
    for (const char* name : names) {
        saved.emplace_back(qEnvironmentVariableIsSet(name), qgetenv(name));
        qputenv(name, QByteArray::fromStdString(proxy));
    }
    qunsetenv("no_proxy");

    auto request = Session->OpenUrl(Server.Url("/small"));
    std::string body;
    const bool read = request && ReadToEnd(*request, 1024, body);

    for (std::size_t i = 0; i < names.size(); ++i) {
        if (saved[i].first)
            qputenv(names[i], saved[i].second);
        else
            qunsetenv(names[i]);
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(body, "small body");
}

// A failed open or read says why, in words and by a kind that tells
// whether to try again.
TEST_F(InternetSessionTest, FailuresSayWhy)
{
    Session->Timeouts.Receive = 300ms;
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/small";
    Server.Set("/reset", TAnswer::ResetConnection());
    Server.Set("/nothing", TAnswer::Bytes(""));
    Server.Set("/cut", TAnswer::CutOff(std::string(5000, 'c'), 1000));
    Server.Set("/headers-cut", TAnswer::Bytes("HTTP/1.1 200 OK\r\nContent-Len"));
    Server.Set("/stalled", TAnswer::Stalled(std::string(5000, 's'), 1000));
    TAnswer coded = TAnswer::Page("x");
    coded.Headers = {{"Transfer-Encoding", "gzip, chunked"}};
    Server.Set("/coded", coded);
    TAnswer headers = TAnswer::Page("x");
    for (int i = 0; i < 4000; ++i)
        headers.Headers.emplace_back("X-Filler-" + std::to_string(i), std::string(100, 'h'));
    Server.Set("/headers", headers);
    struct TCase {
        std::string Url;
        bool Opens; // the failure comes with the reads
        TTransferFailure Kind;
        std::string Text;
    };
    const TCase cases[] = {
        {closed, false, TTransferFailure::Connect, "Failed to connect to 127.0.0.1 port"},
        {Server.Url("/reset"), false, TTransferFailure::Broken, "Recv failure"},
        {Server.Url("/nothing"), false, TTransferFailure::Broken, "Empty reply"},
        {Server.Url("/headers-cut"), false, TTransferFailure::CutShort, "ответ оборвался до конца заголовков"},
        {Server.Url("/silent"), false, TTransferFailure::TimedOut, "ничего не пришло за 300 мс"},
        {Server.Url("/coded"), false, TTransferFailure::Coding, "ответ в кодировании передачи «gzip, chunked»"},
        {Server.Url("/big"), false, TTransferFailure::TooLarge, "больше 1 МиБ"},
        {Server.Url("/headers"), false, TTransferFailure::TooLarge, "заголовки ответа больше 262144 байт"},
        {Server.Url("/cut"), true, TTransferFailure::CutShort, "transfer closed with 4000 bytes remaining"},
        {Server.Url("/stalled"), true, TTransferFailure::TimedOut, "ничего не пришло за 300 мс"},
        {"ftp://127.0.0.1/", false, TTransferFailure::Other, "http://"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url);
        TInternetFailure failure{TTransferFailure::Other, "stale"};
        auto request = Session->OpenUrl(c.Url, {}, 1024 * 1024, &failure);
        if (c.Opens) {
            ASSERT_NE(request, nullptr);
            EXPECT_EQ(failure.Kind, TTransferFailure::None);
            std::string body;
            EXPECT_FALSE(ReadToEnd(*request, 1024, body));
            failure = request->Failure();
        } else {
            EXPECT_EQ(request, nullptr);
        }
        EXPECT_EQ(failure.Kind, c.Kind);
        EXPECT_NE(failure.Text.find(c.Text), std::string::npos) << failure.Text;
    }
}

TEST_F(InternetSessionTest, TheFinalAnswerGivesItsStatusLineAndRetryAfter)
{
    TAnswer busy = TAnswer::Page("busy", 503);
    busy.Headers = {{"Retry-After", " 120 "}};
    Server.Set("/busy", busy);
    TAnswer moved = TAnswer::Redirect("/busy");
    moved.Headers.emplace_back("Retry-After", "5");
    Server.Set("/moved", moved);
    for (const char* path : {"/busy", "/moved"}) {
        auto request = Session->OpenUrl(Server.Url(path));
        ASSERT_NE(request, nullptr) << path;
        EXPECT_EQ(request->StatusCode(), 503);
        EXPECT_EQ(request->StatusLine(), "HTTP/1.1 503 Service Unavailable");
        EXPECT_EQ(request->RetryAfter(), "120");
        EXPECT_EQ(request->Proxy(), "");
    }
    auto plain = Session->OpenUrl(Server.Url("/small"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(plain->RetryAfter(), "");
}

// The session's proxy gets every request whose host no_proxy does not name;
// a proxy that fails is named in the failure.
TEST_F(InternetSessionTest, RequestsGoThroughTheSessionsProxy)
{
    TLoopbackServer proxy;
    proxy.SetPage(Server.Url("/small"), "from the proxy");
    Session->Proxy.Http = proxy.BaseAddress();
    for (const auto& [noProxy, expected] : std::vector<std::pair<std::string, std::string>>{
             {"", "from the proxy"}, {"localhost, 127.0.0.1", "small body"}, {"other.example", "from the proxy"}}) {
        SCOPED_TRACE(noProxy);
        Session->Proxy.NoProxy = noProxy;
        auto request = Session->OpenUrl(Server.Url("/small"));
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->Proxy(), expected == "small body" ? "" : proxy.BaseAddress());
        std::string body;
        ASSERT_TRUE(ReadToEnd(*request, 1024, body));
        EXPECT_EQ(body, expected);
    }
    EXPECT_EQ(proxy.Requests(), (std::vector<std::string>{Server.Url("/small"), Server.Url("/small")}));
    EXPECT_EQ(Server.Requests(), std::vector<std::string>{"/small"});

    const std::string dead = "http://127.0.0.1:" + std::to_string(test::UnusedPort());
    Session->Proxy = TInternetProxy{dead, "", ""};
    TInternetFailure failure;
    EXPECT_EQ(Session->OpenUrl(Server.Url("/small"), {}, MaxPageSize, &failure), nullptr);
    EXPECT_EQ(failure.Kind, TTransferFailure::Connect);
    EXPECT_TRUE(failure.Text.ends_with("; прокси " + dead)) << failure.Text;
}

TEST_F(InternetSessionTest, AWaitSpacesTheRequests)
{
    Session->Pacing.Wait = 200ms;
    int waits = 0;
    for (int i = 0; i < 3; ++i) {
        auto request = Session->OpenUrl(Server.Url("/small"), [&] { return ++waits > 0; });
        ASSERT_NE(request, nullptr);
        std::string body;
        ASSERT_TRUE(ReadToEnd(*request, 1024, body));
    }
    const auto requests = Server.SeenRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_GE(requests[1].Arrived - requests[0].Arrived, 200ms);
    EXPECT_GE(requests[2].Arrived - requests[1].Arrived, 200ms);
    EXPECT_GE(waits, 2) << "the wait is served like any other";

    // Abandoned by the callback, the open fails before any request.
    TInternetFailure failure;
    EXPECT_EQ(Session->OpenUrl(
                  Server.Url("/small"), [] { return false; }, MaxPageSize, &failure),
              nullptr);
    EXPECT_EQ(failure.Kind, TTransferFailure::Abandoned);
    EXPECT_EQ(Server.Requests().size(), 3u);
}

TEST_F(InternetSessionTest, ARateLimitHoldsTheTransferBack)
{
    // 64 KiB/s: of 192 KiB at most a bucket (16 KiB) and a piece (16 KiB)
    // come at once, the rest takes 2.5 s.
    Server.SetPage("/rated", std::string(192 * 1024, 'r'));
    Session->Pacing.RateLimit = 64 * 1024;
    const auto start = std::chrono::steady_clock::now();
    auto request = Session->OpenUrl(Server.Url("/rated"));
    ASSERT_NE(request, nullptr);
    std::string body;
    ASSERT_TRUE(ReadToEnd(*request, 4096, body));
    EXPECT_EQ(body.size(), 192u * 1024);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2400ms);
}

TEST_F(InternetSessionTest, APauseEndsWhenTheCallbackSaysSo)
{
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Session->Pause(250ms, [&] { return ++calls > 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_GE(calls, 2);
    EXPECT_FALSE(Session->Pause(std::chrono::hours(1), [] { return false; }));
}

// While the headers do not come the open calls back; it fails once the
// receive timeout is over, or at once when the callback answers false.
TEST_F(InternetSessionTest, AnAnswerThatNeverComesEndsTheOpen)
{
    struct TCase {
        const char* Name;
        std::chrono::milliseconds Receive;
        int GoOnFor; // callbacks answered true before the first false
        int Waits;   // 0: any number above 0
    };
    for (const TCase& c : {TCase{"after the receive timeout", 300ms, 1000000, 0},
                           TCase{"when the callback answers false", Session->Timeouts.Receive, 2, 3}}) {
        SCOPED_TRACE(c.Name);
        Session->Timeouts.Receive = c.Receive;
        int waits = 0;
        EXPECT_EQ(Session->OpenUrl(Server.Url("/silent"), [&] { return ++waits <= c.GoOnFor; }), nullptr);
        if (c.Waits == 0)
            EXPECT_GT(waits, 0);
        else
            EXPECT_EQ(waits, c.Waits);
    }
}

TEST_F(InternetSessionTest, RequestThatOutlivesItsSessionFails)
{
    auto request = Session->OpenUrl(Server.Url("/big"));
    ASSERT_NE(request, nullptr);
    Session.reset();
    std::string body;
    EXPECT_FALSE(ReadToEnd(*request, 65535, body));
    EXPECT_LT(body.size(), BigBody.size());
    std::uint32_t available = 0;
    EXPECT_FALSE(request->QueryDataAvailable(available));
}

} // namespace
} // namespace kelvo

namespace kelvo {
namespace {

// Requests started ahead over a limit of connections: taken over without a
// second request (the big one held back unread until then), at most the
// limit open and each connection reused; one that broke while nobody read it
// is asked for anew, one dropped is not taken over.
TEST_F(InternetSessionTest, AnswersFetchedAheadAreTakenOverWithinTheLimitOfConnections)
{
    const std::vector<std::string> targets = {"/a", "/big", "/b", "/c", "/d", "/e"};
    for (const char* target : {"/a", "/b", "/c", "/d", "/e"})
        Server.SetPage(target, std::string("body of ") + target);
    Session->SetConnectionLimit(2);
    for (const std::string& target : targets)
        ASSERT_TRUE(Session->Prefetch(Server.Url(target), MaxPageSize));
    EXPECT_EQ(Session->TransfersUnderWay(), targets.size());
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        auto request = Session->OpenUrl(Server.Url(target), {}, MaxPageSize);
        ASSERT_NE(request, nullptr);
        std::string body;
        ASSERT_TRUE(ReadToEnd(*request, 4096, body));
        EXPECT_TRUE(body == (target == "/big" ? BigBody : "body of " + target));
        EXPECT_EQ(Session->Ahead(Server.Url(target)).State, TInternetSession::TAhead::TState::None);
    }
    std::vector<std::string> requests = Server.Requests(); // each once, in libcurl's order
    std::sort(requests.begin(), requests.end());
    std::vector<std::string> sorted = targets;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(requests, sorted);
    EXPECT_LE(Server.MostConnectionsOpen(), 2u);
    EXPECT_LE(Server.ConnectionsMade(), 2u);

    Server.Set("/broken", TAnswer::CutOff("a body that never comes whole", 5));
    Server.SetPage("/dropped", "dropped body");
    ASSERT_TRUE(Session->Prefetch(Server.Url("/broken"), MaxPageSize));
    ASSERT_TRUE(Session->Prefetch(Server.Url("/dropped"), MaxPageSize));
    // Something read meanwhile drives both to their ends.
    for (int i = 0; i < 1000 && Session->TransfersUnderWay() > 0; ++i) {
        auto request = Session->OpenUrl(Server.Url("/a"), {}, MaxPageSize);
        ASSERT_NE(request, nullptr);
        std::string body;
        ASSERT_TRUE(ReadToEnd(*request, 4096, body));
    }
    EXPECT_EQ(Session->Ahead(Server.Url("/broken")).State, TInternetSession::TAhead::TState::Failed);
    const TInternetSession::TAhead dropped = Session->Ahead(Server.Url("/dropped"));
    ASSERT_EQ(dropped.State, TInternetSession::TAhead::TState::Answered);
    EXPECT_EQ(dropped.Status, 200);
    EXPECT_EQ(dropped.Body, "dropped body");
    Session->Drop(Server.Url("/dropped"));
    EXPECT_EQ(Session->Ahead(Server.Url("/dropped")).State, TInternetSession::TAhead::TState::None);
    EXPECT_EQ(Session->AnswersHeld(), 1u); // the broken one

    const std::size_t before = Server.Requests().size();
    for (const char* target : {"/broken", "/dropped"}) {
        auto request = Session->OpenUrl(Server.Url(target), {}, MaxPageSize);
        std::string body;
        EXPECT_EQ(request && ReadToEnd(*request, 4096, body), std::string(target) == "/dropped") << target;
    }
    requests = Server.Requests();
    EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
              (std::vector<std::string>{"/broken", "/dropped"}));
}

// A request opened directly while every connection holds an answer fetched
// ahead that nobody reads: those give way, and the request is answered at
// once instead of waiting for a connection that would never be freed.
TEST_F(InternetSessionTest, ADirectRequestGetsAConnectionThatUnreadAnswersAheadHold)
{
    Server.SetPage("/big2", BigBody);
    Session->SetConnectionLimit(2);
    const std::vector<std::string> ahead = {Server.Url("/big"), Server.Url("/big2")};
    for (const std::string& url : ahead)
        ASSERT_TRUE(Session->Prefetch(url, MaxPageSize));
    const auto heldBack = [&] {
        return std::all_of(ahead.begin(), ahead.end(),
                           [&](const std::string& url) { return Session->Ahead(url).HeldBack; });
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!heldBack() && std::chrono::steady_clock::now() < deadline) {
        Session->Poll();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(heldBack()) << "the answers fetched ahead never filled up";
    // A hang guard far beyond the time the answer takes.
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    auto request = Session->OpenUrl(
        Server.Url("/small"), [&] { return std::chrono::steady_clock::now() < giveUp; }, MaxPageSize);
    ASSERT_NE(request, nullptr) << "the direct request waited for connections that nobody frees";
    std::string body;
    ASSERT_TRUE(ReadToEnd(*request, 4096, body));
    EXPECT_EQ(body, "small body");
}

// A request started ahead ends by the receive floor as one waited on does,
// while the session waits on another.
TEST_F(InternetSessionTest, AnswersFetchedAheadFailByTheSameFloor)
{
    Session->Timeouts.Receive = 300ms;
    TAnswer trickle = TAnswer::Page(std::string(2000, 't'));
    trickle.TrickleBytes = 1;
    trickle.TrickleInterval = 50ms;
    Server.Set("/trickle", trickle);
    TAnswer steady = TAnswer::Page(std::string(40000, 's'));
    steady.TrickleBytes = 4000;
    steady.TrickleInterval = 100ms;
    Server.Set("/steady", steady);

    Session->SetConnectionLimit(2);
    ASSERT_TRUE(Session->Prefetch(Server.Url("/trickle"), MaxPageSize));
    auto request = Session->OpenUrl(Server.Url("/steady"), {}, MaxPageSize);
    ASSERT_NE(request, nullptr);
    std::string body;
    ASSERT_TRUE(ReadToEnd(*request, 4096, body));
    EXPECT_EQ(body.size(), 40000u);
    EXPECT_EQ(Session->Ahead(Server.Url("/trickle")).State, TInternetSession::TAhead::TState::Failed);
}

} // namespace
} // namespace kelvo
