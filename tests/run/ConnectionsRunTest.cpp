// Runs over several connections make the folder of a run over one: the
// same files byte for byte, the same image map (ImageCache.log), texts and
// counts, whether the run goes to its end, fails in the middle or is
// stopped (and then continued).  The site's pages move between sections,
// leave gaps, and share and clash picture names; the site counts requests
// and connections.
#include "support/FakeRunView.h"
#include "support/LoopbackServer.h"

#include "archive/ImageMap.h"
#include "run/FetchAhead.h"
#include "run/Lifecycle.h"
#include "run/RunContext.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace kelvo;
using namespace kelvo::test;

namespace {

constexpr std::int32_t LastNumber = 40;
const std::array<const char*, 3> Sections = {"creo", "news", "politsru"};

// Where number n is: one of the three sections (by a pattern with runs and
// jumps), or nowhere (every seventh).
int SectionOf(int n)
{
    if (n % 7 == 0)
        return -1;
    return (n / 3 + n % 2 * (n / 5)) % 3;
}

std::string PageBody(int n)
{
    std::string body = "<html><body><h1>article " + std::to_string(n) + "</h1>";
    // Shared by many pages, by two pages in other letter case, and one name
    // in two folders (pic.gif, pic_2.gif), a picture the site lacks.
    body += "<img src=\"/wog/img/common.gif\">";
    if (n % 4 == 0)
        body += "<img src=\"/wog/img/" + std::string(n % 8 == 0 ? "Twin.GIF" : "twin.gif") + "\">";
    body += "<img src=\"/wog/img/" + std::string(n % 3 == 0 ? "x" : "y") + "/pic.gif\">";
    body += "<td background=\"/wog/img/own" + std::to_string(n) + ".jpg\">";
    if (n % 9 == 0)
        body += "<img src=\"/wog/img/lost.png\">";
    return body + "<a href=\"/creo/" + std::to_string(n + 1) + ".html\">next</a></body></html>";
}

struct TOutcome {
    std::map<QString, std::string> Files;
    std::string ImageMapText;
    QString Status;
    QString Progress;
    std::uint64_t HtmlSize = 0;
    std::uint64_t ImagesSize = 0;
    std::uint32_t Images = 0;
    std::size_t Errors = 0;
    TFetchResult Result = TFetchResult::Ok;
    std::size_t StartedAhead = 0;
};

class ConnectionsRun : public testing::Test {
protected:
    void SetUp() override
    {
        Settings.Pictures = TPictureSet::Of({0, 1, 2});
        Settings.Sections = TSectionSet::Of({0, 1, 6});
        for (int n = 1; n <= LastNumber; ++n) {
            const int section = SectionOf(n);
            for (int s = 0; s < 3; ++s) {
                const std::string target = "/" + std::string(Sections[s]) + "/" + std::to_string(n) + ".html";
                if (s == section)
                    Site.SetPage(target, PageBody(n));
                else if ((n + s) % 2 == 0) // the site's own "not found" page, answered 200
                    Site.SetPage(target, "<html><body><b>>404 Nothing here</b></body></html>");
            }
        }
        Site.Set("/wog/img/lost.png", TAnswer::Page("gone", 404));
    }

    TOutcome Run(const QString& folder, int connections, bool continueCopy = false,
                 std::function<void(TRunController&, TFakeRunView&)> onPump = {}, TInternetPacing pacing = {})
    {
        ImageMap.Clear();
        TFakeRunView view;
        view.Directory = folder;
        view.From = 1;
        view.To = LastNumber;
        TRunController controller(view, MakeRunContext(Settings, ImageMap, Site.BaseAddress()));
        controller.SetConnections(connections);
        controller.SetContinueCopy(continueCopy);
        controller.SetInternetPacing(pacing);
        if (onPump)
            view.OnPump = [&] { onPump(controller, view); };
        controller.Start();
        TOutcome outcome;
        outcome.Files = TTempFolder::FilesUnder(folder);
        outcome.ImageMapText = ImageMap.Text();
        outcome.Status = view.Label(TRunLabel::StatusLabel);
        outcome.Progress = view.Label(TRunLabel::ProgressLabel);
        outcome.HtmlSize = controller.Totals().HtmlSize;
        outcome.ImagesSize = controller.Totals().ImagesSize;
        outcome.Images = controller.Totals().Images;
        outcome.Errors = view.Errors.size();
        outcome.Result = controller.LastFetchResult();
        outcome.StartedAhead = controller.StartedAhead();
        return outcome;
    }

    static void ExpectSame(const TOutcome& one, const TOutcome& many)
    {
        EXPECT_EQ(many.Files, one.Files);
        EXPECT_EQ(many.ImageMapText, one.ImageMapText);
        EXPECT_EQ(many.Status, one.Status);
        EXPECT_EQ(many.Progress, one.Progress);
        EXPECT_EQ(many.HtmlSize, one.HtmlSize);
        EXPECT_EQ(many.ImagesSize, one.ImagesSize);
        EXPECT_EQ(many.Images, one.Images);
        EXPECT_EQ(many.Errors, one.Errors);
        EXPECT_EQ(many.Result, one.Result);
    }

    // No more connections open at once than asked for, every one kept for
    // reuse (unless the site closes one), no page asked for twice but one
    // whose answer broke (what was fetched ahead of a broken answer is not
    // trusted: the run asks again when it comes to it), and the guesses
    // within bounds over a whole range (requestsOfOne, when not 0).  (A
    // picture may be asked for twice: guessed for a page off the walk,
    // dropped, then wanted by a later page.)
    void ExpectConnectionsAndRequests(std::size_t connections, const std::string& broken, std::size_t requestsOfOne)
    {
        EXPECT_LE(Site.MostConnectionsOpen(), connections);
        if (broken.empty()) {
            EXPECT_LE(Site.ConnectionsMade(), connections);
        }
        const std::vector<std::string> requests = Site.Requests();
        std::map<std::string, int> asked;
        for (const std::string& request : requests)
            if (request.ends_with(".html"))
                ++asked[request];
        for (const auto& [request, times] : asked)
            EXPECT_LE(times, request == broken ? 2 : 1) << request;
        if (requestsOfOne > 0) {
            EXPECT_LE(requests.size(), 2 * requestsOfOne);
        }
    }

    TScopedUserFolders Folders;
    // The runs' settings (loaded from the temporary store) and image map.
    TSettings Settings;
    TImageMap ImageMap;
    TLoopbackServer Site;
};

// Presses the stop button at the first pump that shows the text.
std::function<void(TRunController&, TFakeRunView&)> StopAt(const QString& text)
{
    return [text](TRunController& controller, TFakeRunView& view) {
        if (view.Label(TRunLabel::StatusLabel).contains(text) || view.Label(TRunLabel::ProgressLabel) == text)
            controller.Stop();
    };
}

TEST_F(ConnectionsRun, AnyNumberOfConnectionsMakesTheFolderOfOne)
{
    const QString picture = QStringLiteral("Клянчу картинку ") + QString::fromStdString(Site.BaseAddress());
    struct TCase {
        const char* Name;
        std::string Broken;  // a target answered with a broken answer
        std::string Failing; // a target answered 503
        std::function<void(TRunController&, TFakeRunView&)> OnPump;
    };
    const TCase cases[] = {
        {"the whole range", {}, {}, {}},
        {"a page fetch fails in the middle", {}, "/politsru/26.html", {}},
        {"a page cut off in the middle", "/news/31.html", {}, {}},
        {"stopped between two numbers", {}, {}, StopAt(QStringLiteral("30% [12/40]"))},
        {"stopped among a page's pictures", {}, {}, StopAt(picture + QStringLiteral("/wog/img/own20.jpg"))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Broken.empty())
            Site.Set(c.Broken, TAnswer::CutOff(PageBody(31), 20));
        if (!c.Failing.empty())
            Site.Set(c.Failing, TAnswer::Page("<html>busy</html>", 503));
        TTempFolder oneFolder;
        Site.ResetCounts();
        const TOutcome one = Run(oneFolder.Path(), 1, false, c.OnPump);
        ASSERT_GT(one.Images, 3u);
        // Over a whole range the guesses are a share; a run that ends early
        // may have guessed far beyond its end.
        const bool whole = !c.OnPump && c.Broken.empty() && c.Failing.empty();
        const std::size_t requestsOfOne = whole ? Site.Requests().size() : 0;
        for (const int connections : {2, 4, 16}) {
            SCOPED_TRACE(connections);
            TTempFolder folder;
            Site.ResetCounts();
            const TOutcome many = Run(folder.Path(), connections, false, c.OnPump);
            ExpectSame(one, many);
            EXPECT_GT(many.StartedAhead, 0u);
            ExpectConnectionsAndRequests(static_cast<std::size_t>(connections), c.Broken, requestsOfOne);
        }
        if (!c.Broken.empty())
            Site.SetPage(c.Broken, PageBody(31));
        if (!c.Failing.empty())
            Site.SetPage(c.Failing, PageBody(26));
    }
}

// A pause between requests asks for one at a time: nothing is fetched ahead.
TEST_F(ConnectionsRun, APauseBetweenRequestsFetchesNothingAhead)
{
    TTempFolder oneFolder;
    Site.ResetCounts();
    const TOutcome one = Run(oneFolder.Path(), 1);
    const std::vector<std::string> requestsOfOne = Site.Requests();
    TTempFolder folder;
    Site.ResetCounts();
    const TOutcome paused = Run(folder.Path(), 4, false, {}, TInternetPacing{std::chrono::milliseconds{1}, 0});
    ExpectSame(one, paused);
    EXPECT_EQ(paused.StartedAhead, 0u);
    EXPECT_EQ(Site.Requests(), requestsOfOne);
}

// What waits fetched ahead is bounded, however much lies ahead of the walk:
// while the walk waits for a page's first picture, the pictures after it
// are fetched ahead until four answers per connection wait unread, and no
// further.
TEST_F(ConnectionsRun, AnswersHeldAheadAreBoundedWhateverAPageHolds)
{
    constexpr int Pictures = 300;
    std::string body = "<html><body>";
    for (int i = 0; i < Pictures; ++i)
        body += "<img src=\"/wog/img/many" + std::to_string(i) + ".gif\">";
    Site.SetPage("/creo/1.html", body + "</body></html>");
    Site.Set("/wog/img/many0.gif", TAnswer::Late("GIF89a-first"));
    Settings.Sections = TSectionSet::Of({0});
    constexpr int Connections = 2;
    constexpr std::size_t Bound = TFetchAhead::AnswersPerConnection * Connections;
    TTempFolder folder;
    TFakeRunView view;
    view.Directory = folder.Path();
    view.From = 1;
    view.To = 1;
    TRunController controller(view, MakeRunContext(Settings, ImageMap, Site.BaseAddress()));
    controller.SetConnections(Connections);
    TInternetSession* session = nullptr;
    controller.SetSessionOpener([&session](const std::string& agent, int* errorCode) {
        std::unique_ptr<TInternetSession> opened = TInternetSession::Open(agent, errorCode);
        session = opened.get();
        return opened;
    });
    // The first picture comes once as many answers wait as may (or, should
    // fetching ahead fall short, after a good while of ticks).
    std::size_t mostHeld = 0;
    int ticks = 0;
    view.OnPump = [&] {
        if (!session || !controller.SessionOpen())
            return;
        mostHeld = std::max(mostHeld, session->AnswersHeld());
        if (mostHeld >= Bound || ++ticks > 300)
            Site.Release();
    };
    controller.Start();
    EXPECT_EQ(controller.Totals().Images, static_cast<std::uint32_t>(Pictures));
    EXPECT_EQ(mostHeld, Bound);
}

TEST_F(ConnectionsRun, AStoppedRunContinuedEndsWithTheFilesOfOneNeverStopped)
{
    TTempFolder whole;
    const TOutcome unstopped = Run(whole.Path(), 1);
    const QString picture = QStringLiteral("Клянчу картинку ") + QString::fromStdString(Site.BaseAddress());
    for (const QString& stop : {QStringLiteral("2% [1/40]"), QStringLiteral("Клянчу страницу"),
                                QStringLiteral("52% [21/40]"), picture + QStringLiteral("/wog/img/own33.jpg")}) {
        SCOPED_TRACE(stop.toStdString());
        TTempFolder folder;
        const TOutcome stopped = Run(folder.Path(), 4, false, StopAt(stop));
        ASSERT_NE(stopped.Progress, unstopped.Progress);
        EXPECT_EQ(Run(folder.Path(), 4, true).Files, unstopped.Files);
    }
}

} // namespace
