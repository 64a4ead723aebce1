// Whole runs against a loopback site whose answers each test sets, observed
// through the files on disk, the requests in order and a recording window.
#include "support/FakeRunView.h"

#include "archive/ImageMap.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/LoopbackServer.h"
#include "support/TargetFolder.h"
#include "support/TempFolder.h"
#include "support/TestPages.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <new>
#include <ostream>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// The status text after a run that came to its end, was stopped, or could not save a file. A
// failed fetch leaves a text of its own in the label instead, so comparing with this one tells the
// two endings apart.
const QString Idle = QStringLiteral("Нихуя не делаю...");

class RunTest : public testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        Settings.Sections = TSectionSet::Of({0});
        View.Directory = Target.Path();
    }

    // Start returns when the run is over, so a test can look at the results on the next line.
    // Anything that has to happen during the run, such as a stop, goes through View.OnPump, which
    // must be set before this call. The two numbers may come in either order.
    void RunRange(std::int32_t from, std::int32_t to)
    {
        View.From = from;
        View.To = to;
        Controller.Start();
    }

    // The same with a controller of its own against another site.
    void RunRange(const std::string& siteAddress, std::int32_t from, std::int32_t to)
    {
        View.From = from;
        View.To = to;
        TRunController(View, MakeRunContext(Settings, ImageMap, siteAddress)).Start();
    }

    // The request targets of the site, in order.
    std::vector<std::string> Requests() const { return Site.Requests(); }

    // The status line while the run reads a page or picture of the site ("страницу", "картинку").
    QString Reading(const char* what, const std::string& path) const
    {
        return QStringLiteral("Заливаю ") + QString::fromUtf8(what) + QLatin1Char(' ')
            + QString::fromStdString(Site.BaseAddress() + path) + QStringLiteral(" - [");
    }
    // Presses the stop button from inside the pump once the status line
    // begins with status, while path is the last request (any, when empty).
    void StopAtStatus(const QString& status, const std::string& path = {})
    {
        View.OnPump = [this, status, path] {
            if (!View.Label(TRunLabel::StatusLabel).startsWith(status))
                return;
            const std::vector<std::string> requests = Site.Requests();
            if (path.empty() || (!requests.empty() && requests.back() == path))
                Controller.Stop();
        };
    }

    // Looks at existence alone. Where an earlier file was planted this is true whatever the run
    // did, so such tests compare the bytes or ask Target whether the file is unharmed.
    bool Saved(const QString& relative) const { return QFile::exists(Target.File(relative)); }
    std::string Bytes(const QString& relative) const { return TTempFolder::ReadBytes(Target.File(relative)); }

    // The texts a label was given, in order and with repeats kept. The reference points into View,
    // so it must be taken anew after a test replaces View.
    const std::vector<QString>& History(TRunLabel label) { return View.History[label]; }

    // The state after a run that did leave idle: the controls must have been switched back. Runs
    // refused before that point are checked with View.Visible.empty() instead. The status label is
    // left out because its text depends on how the run ended, so each test compares it itself.
    void ExpectIdle()
    {
        EXPECT_TRUE(View.Visible[TRunControl::StartButton]);
        EXPECT_FALSE(View.Visible[TRunControl::StopButton]);
        EXPECT_FALSE(View.Visible[TRunControl::TimeRemainLabel]);
        // The control's number is printed on failure, since the line alone would not tell which
        // pass of the loop failed.
        for (auto control : {TRunControl::SettingsButton, TRunControl::ExitButton, TRunControl::IntervalGroupBox,
                             TRunControl::DirectoryEdit, TRunControl::BrowseButton})
            EXPECT_TRUE(View.Enabled[control]) << static_cast<int>(control);
        EXPECT_FALSE(View.TimerEnabled);
        EXPECT_EQ(View.Title, "Kelvo32");
        EXPECT_EQ(View.TrayHint, "Kelvo32");
        EXPECT_EQ(View.Label(TRunLabel::SpeedLabel), "Скорасть: 0,00 Кб/с");
        EXPECT_EQ(View.BarPosition(TRunBar::ProgressBar), 0);
        EXPECT_EQ(View.BarPosition(TRunBar::SpeedProgressBar), 0);
        // The last two checks ask the fixture's own Controller. After a run by another controller
        // they say only that this one was left alone, while the checks of View above still speak
        // of that run.
        EXPECT_FALSE(Controller.SessionOpen());
        EXPECT_FALSE(Controller.Running());
    }

    TScopedUserFolders Folders;
    // The run's settings (loaded from the temporary store) and image map.
    TSettings Settings;
    TImageMap ImageMap;
    TLoopbackServer Site;
    TTargetFolder Target;
    TFakeRunView View;
    TRunController Controller{View, MakeRunContext(Settings, ImageMap, Site.BaseAddress())};
};

TEST_F(RunTest, WalksTheRangeUpwardsWhicheverWayItIsGiven)
{
    for (int n : {3, 5, 7})
        Site.SetPage("/creo/" + std::to_string(n) + ".html", PresentPage("article " + std::to_string(n)));

    // Latched over the pumps, because the running state is gone once Start has returned. One pump
    // that sees the whole state together is enough; the window need not be complete at each of
    // them.
    bool sawRunning = false;
    View.OnPump = [&] {
        sawRunning = sawRunning
            || (View.Visible[TRunControl::StopButton] && !View.Visible[TRunControl::StartButton]
                && View.Visible[TRunControl::TimeRemainLabel] && View.TimerEnabled
                && !View.Enabled[TRunControl::SettingsButton] && !View.Enabled[TRunControl::IntervalGroupBox]
                && Controller.Running());
    };
    // Given downwards on purpose: 7 to 3 has to be walked as 3, 4, 5, 6, 7.
    RunRange(7, 3);

    // 4 and 6 have no page on the site. They are still asked for once each and counted as
    // progress, so five numbers give five requests and five steps of 20%.
    EXPECT_EQ(
        Requests(),
        (std::vector<std::string>{"/creo/3.html", "/creo/4.html", "/creo/5.html", "/creo/6.html", "/creo/7.html"}));
    for (int n : {3, 5, 7})
        EXPECT_TRUE(Saved(QStringLiteral("creo/%1.html").arg(n))) << n;
    for (int n : {4, 6})
        EXPECT_FALSE(Saved(QStringLiteral("creo/%1.html").arg(n))) << n;
    // These two files are on disk although the list of requests above has no entry for them, so
    // the run supplies them without asking the site. The rewritten stylesheet link of the saved
    // pages points to the first.
    EXPECT_TRUE(Saved("images/main.css"));
    EXPECT_TRUE(Saved("images/favicon.ico"));
    EXPECT_EQ(Bytes("creo/5.html"), SavedPage("article 5"));

    EXPECT_EQ(History(TRunLabel::ProgressLabel),
              (std::vector<QString>{"20% [1/5]", "40% [2/5]", "60% [3/5]", "80% [4/5]", "100% [5/5]"}));
    EXPECT_EQ(View.Label(TRunLabel::StatusLabel), Idle);
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_TRUE(sawRunning);
    ExpectIdle();
}

TEST_F(RunTest, RangeEdges)
{
    // One number.
    Site.SetPage("/creo/5.html", PresentPage("five"));
    RunRange(5, 5);
    EXPECT_EQ(Requests(), std::vector<std::string>{"/creo/5.html"});
    EXPECT_EQ(View.Label(TRunLabel::ProgressLabel), "100% [1/1]");

    // A range that ends at the largest number stops after it.
    Site.SetPage("/creo/2147483647.html", PresentPage("last"));
    // The range is given downwards again and covers 2147483646 and 2147483647. The site keeps the
    // request of the first run, so 1 + 2 makes the 3 expected below.
    RunRange(2147483647, 2147483646);
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(Requests().back(), "/creo/2147483647.html");
    // After the last number the counter stands one past it, at 2147483648, which a signed 32-bit
    // integer cannot hold. A counter of the type of From and To would overflow here and the walk
    // would have no sound end condition.
    EXPECT_EQ(Controller.CurrentNumber(), 2147483648u);
    EXPECT_TRUE(Saved("creo/2147483647.html"));
    EXPECT_EQ(View.Label(TRunLabel::ProgressLabel), "100% [2/2]");
}

TEST_F(RunTest, TheSectionWalkStaysWhereThePageWasFound)
{
    Settings.Sections = TSectionSet::Of({0, 1});
    Site.SetPage("/news/11.html", PresentPage("11 in news"));
    Site.SetPage("/creo/12.html", PresentPage("12 in creo: never tried there"));
    Site.SetPage("/creo/13.html", PresentPage("13 in creo"));
    RunRange(10, 13);

    // 10 is absent in both; 11 is found in news, so 12 is tried in news
    // first, and being absent there the walk wraps to creo with 13.
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"/creo/10.html", "/news/10.html", "/creo/11.html", "/news/11.html",
                                        "/news/12.html", "/creo/13.html"}));
    EXPECT_TRUE(Saved("news/11.html"));
    EXPECT_TRUE(Saved("creo/13.html"));
    EXPECT_FALSE(Saved("creo/12.html"));
    // A move to the next section makes a progress step with the same count.
    EXPECT_EQ(History(TRunLabel::ProgressLabel),
              (std::vector<QString>{"0% [0/4]", "25% [1/4]", "25% [1/4]", "50% [2/4]", "75% [3/4]", "100% [4/4]"}));
}

TEST_F(RunTest, OneSectionFetchesEveryNumberOnce)
{
    Settings.Sections = TSectionSet::Of({9});
    Site.SetPage("/fzr/2.html", PresentPage("two"));
    RunRange(1, 3);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/fzr/1.html", "/fzr/2.html", "/fzr/3.html"}));
}

// A page can also count as absent by its text. The size limit is inclusive: with the same heading,
// 32768 bytes is taken for an error page and 32769 bytes for an article that merely mentions the
// error.
TEST_F(RunTest, AbsentPageTest)
{
    // Fills up with spaces to the exact size, so pages 1 and 2 differ in length and in nothing
    // else. The size must exceed the marker's length, or resize would cut the marker off.
    auto padded = [](std::size_t size, const std::string& marker) {
        std::string page = "<html>" + marker;
        page.resize(size, ' ');
        return page;
    };
    Site.SetPage("/creo/1.html", padded(32768, "<h1>404 Not Found</h1>"));
    Site.SetPage("/creo/2.html", padded(32769, "<h1>404 Not Found</h1>"));
    // Short enough to be judged by its text, but a 404 followed directly by a tag or by another
    // letter is not the error heading, so the page is kept.
    Site.SetPage("/creo/3.html", PresentPage("<b>404</b> is not <i>>404x</i>"));
    RunRange(1, 3);
    EXPECT_FALSE(Saved("creo/1.html"));
    EXPECT_TRUE(Saved("creo/2.html"));
    // The padded page has no link to rewrite, so it is saved with the length it was sent with.
    EXPECT_EQ(Bytes("creo/2.html").size(), 32769u);
    EXPECT_TRUE(Saved("creo/3.html"));
}

TEST_F(RunTest, WithoutPictureTypesNothingIsScannedButPagesAreStillRewritten)
{
    // The two references separate the two ways of rewriting. The full address under the site's
    // base is turned into ../images/b.gif without a scan. The one that starts with a slash needs
    // an entry in the image map, and with no scan there is none, so it stays as it was.
    Site.SetPage("/creo/1.html",
                 PresentPage("<img src=\"/wog/img/a.gif\"><td background=" + Site.BaseAddress() + "/wog/img/b.gif>"));
    RunRange(1, 1);
    EXPECT_EQ(Requests(), std::vector<std::string>{"/creo/1.html"});
    EXPECT_EQ(Bytes("creo/1.html"), SavedPage("<img src=\"/wog/img/a.gif\"><td background=../images/b.gif>"));
    // A status that begins with this word is how a scan shows itself, so none may appear in the
    // whole history, not just at the end.
    for (const QString& status : History(TRunLabel::StatusLabel))
        EXPECT_FALSE(status.startsWith(QStringLiteral("Парсинг"))) << status.toStdString();
}

TEST_F(RunTest, PicturesAreFetchedOncePerRun)
{
    Settings.Pictures = TPictureSet::Of({0, 1, 2});
    Site.SetPage("/creo/1.html", PresentPage("<img src=\"/wog/img/a.gif\">"));
    Site.SetPage("/creo/2.html",
                 PresentPage("<IMG SRC='/WOG/IMG/A.GIF'><img src=/wog/img/a.gif>"
                             "<td background=\"/wog/img/b.png\">"));
    Site.SetPage("/creo/3.html", PresentPage("<img src=\"/wog/img/a.gif\">"));
    Site.SetPage("/wog/img/a.gif", "GIF89a-a");
    Site.SetPage("/wog/img/b.png", "PNG-b");
    RunRange(1, 3);

    EXPECT_EQ(
        Requests(),
        (std::vector<std::string>{"/creo/1.html", "/wog/img/a.gif", "/creo/2.html", "/wog/img/b.png", "/creo/3.html"}));
    EXPECT_EQ(Bytes("images/a.gif"), "GIF89a-a");
    EXPECT_EQ(Bytes("images/b.png"), "PNG-b");
    EXPECT_EQ(Controller.Totals().Images, 2u);
    EXPECT_EQ(View.Label(TRunLabel::ImagesTotalLabel), "[2 шт.]");
    EXPECT_EQ(Bytes("creo/3.html"), SavedPage("<img src=\"../images/a.gif\">"));
    // The spelling in capitals is not fetched again, but it is rewritten to
    // the one file through an entry of its own.
    EXPECT_EQ(Bytes("creo/2.html"),
              SavedPage("<IMG SRC='../images/a.gif'><img src=../images/a.gif>"
                        "<td background=\"../images/b.png\">"));
    EXPECT_EQ(ImageMap.Text(),
              "/WOG/IMG/A.GIF=../images/a.gif\r\n"
              "/wog/img/a.gif=../images/a.gif\r\n"
              "/wog/img/b.png=../images/b.png\r\n");
    // "Парсинг..." comes before the scan's own reports.
    const auto& statuses = History(TRunLabel::StatusLabel);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), QStringLiteral("Парсинг...")), statuses.end());
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const QString& status) {
        return status.startsWith(QStringLiteral("Парсинг 2.html - [")) && status.endsWith(QStringLiteral("%]"));
    }));
}

TEST_F(RunTest, APageFetchThatFailsEndsTheRunWithoutABox)
{
    std::string closed;
    {
        TLoopbackServer gone;
        closed = gone.BaseAddress();
    }
    TRunController controller(View, MakeRunContext(Settings, ImageMap, closed));
    View.From = 1;
    View.To = 5;
    controller.Start();
    EXPECT_FALSE(controller.SessionOpen());
    EXPECT_EQ(View.Label(TRunLabel::StatusLabel), "Какая-то хуйня у тя с инетом, падонак! :-((");
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_TRUE(History(TRunLabel::ProgressLabel).empty());
    ExpectIdle();
}

// With more than one attempt (the command line's runs), a failure that may
// pass is tried again after the policy's pause or the one Retry-After asks
// for; one that will not change is asked once.  The view hears of every
// retry and of the failure that stays.
TEST_F(RunTest, AFetchThatMayPassIsTriedAgain)
{
    TAnswer busy = TAnswer::Page("busy", 503);
    TAnswer busyNow = busy;
    busyNow.Headers = {{"Retry-After", "0"}};
    TAnswer busyLong = busy;
    busyLong.Headers = {{"Retry-After", "3600"}};
    const TAnswer page = TAnswer::Page(PresentPage("one"));
    const QString failed = QStringLiteral("Какая-то хуйня у тя с инетом, падонак! :-((");
    struct TCase {
        const char* Name;
        int Tries;
        std::vector<TAnswer> Answers;
        std::vector<milliseconds> Pauses; // of the retries, in order
        bool Saved;
        QString FailedReason; // of the failure that stays (its beginning); empty without
        std::uint64_t PageSize = MaxPageSize;
    };
    const TCase cases[] = {
        {"503 twice, then the page", 3, {busy, busy, page}, {10ms, 20ms}, true, {}},
        {"Retry-After: 0", 3, {busyNow, busyNow, page}, {0ms, 0ms}, true, {}},
        {"Retry-After beyond the longest pause", 3, {busyLong, page}, {30ms}, true, {}},
        {"a reset connection", 3, {TAnswer::ResetConnection(), page}, {10ms}, true, {}},
        {"a cut answer", 2, {TAnswer::CutOff(PresentPage("one"), 10), page}, {10ms}, true, {}},
        {"503 on every attempt", 3, {busy}, {10ms, 20ms}, false, "503 Service Unavailable"},
        {"one attempt", 1, {busy, page}, {}, false, "503 Service Unavailable"},
        {"403 will not change", 3, {TAnswer::Page("no", 403), page}, {}, false, "403 Forbidden"},
        {"a stall in the body", 3, {TAnswer::Stalled(PresentPage("one"), 10), page}, {10ms}, true, {}},
        {"an answer too large will not change", 3, {page}, {}, false, "ответ объявляет 91 байт, больше 50 байт", 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoopbackServer site;
        site.Set("/creo/1.html", c.Answers);
        View = TFakeRunView();
        View.Directory = Target.Path();
        View.From = View.To = 1;
        TRunController controller(View, MakeRunContext(Settings, ImageMap, site.BaseAddress()));
        controller.SetRetryPolicy({.Tries = c.Tries, .FirstPause = 10ms, .LongestPause = 30ms});
        controller.SetInternetTimeouts({.Connect = 60s, .Receive = 300ms, .ReceiveFloor = 0});
        controller.SetInternetLimits({.PageSize = c.PageSize, .PictureSize = MaxPictureSize});
        controller.Start();

        EXPECT_EQ(site.Requests().size(), c.Pauses.size() + 1);
        std::vector<milliseconds> pauses;
        for (std::size_t i = 0; i < View.Retried.size(); ++i) {
            const TFetchTrouble& retry = View.Retried[i];
            pauses.push_back(retry.Pause);
            EXPECT_EQ(retry.Address, site.Url("/creo/1.html"));
            EXPECT_EQ(retry.Attempt, static_cast<int>(i) + 1);
            EXPECT_EQ(retry.Tries, c.Tries);
            EXPECT_FALSE(retry.Reason.isEmpty());
        }
        EXPECT_EQ(pauses, c.Pauses);
        EXPECT_EQ(Saved("creo/1.html"), c.Saved);
        if (c.Saved) {
            EXPECT_TRUE(View.Failed.empty());
            EXPECT_EQ(View.Label(TRunLabel::StatusLabel), Idle);
        } else {
            ASSERT_EQ(View.Failed.size(), 1u);
            EXPECT_TRUE(View.Failed[0].Reason.startsWith(c.FailedReason)) << View.Failed[0].Reason.toStdString();
            EXPECT_EQ(View.Failed[0].Attempt, static_cast<int>(c.Pauses.size()) + 1);
            EXPECT_EQ(View.Label(TRunLabel::StatusLabel), failed);
        }
        QFile::remove(Target.File("creo/1.html"));
    }
}

// The stop button during the pause before the next attempt ends the run at
// once, like a fetch it cut short: nothing is judged or saved.
TEST_F(RunTest, TheStopButtonCutsThePauseBeforeARetry)
{
    Target.PlantEarlierFile("creo/1.html", "the complete page of an earlier run");
    Site.Set("/creo/1.html", std::vector<TAnswer>{TAnswer::Page("busy", 503), TAnswer::Page(PresentPage("one"))});
    // The pause is far longer than a test can wait, so the test ends in time only if the pause
    // pumps the window and gives way to the stop.
    Controller.SetRetryPolicy({.Tries = 3, .FirstPause = std::chrono::hours(1), .LongestPause = std::chrono::hours(1)});
    // The retry is reported before its pause begins, so the first pump that finds it recorded
    // falls inside the pause.
    View.OnPump = [&] {
        if (!View.Retried.empty())
            Controller.Stop();
    };
    RunRange(1, 1);

    EXPECT_EQ(Requests(), std::vector<std::string>{"/creo/1.html"});
    // The retry has been announced although the stop kept it from happening, so the second answer
    // is never asked for. Nothing is reported as failed, and the end status is the idle text
    // instead of the network message.
    ASSERT_EQ(View.Retried.size(), 1u);
    EXPECT_EQ(View.Retried[0].Pause, std::chrono::hours(1));
    EXPECT_TRUE(View.Failed.empty());
    Target.ExpectUnharmed();
    EXPECT_EQ(View.Label(TRunLabel::StatusLabel), Idle);
    ExpectIdle();
}

TEST_F(RunTest, OnlyTheLastPictureFetchedDecidesWhetherTheRunGoesOn)
{
    Settings.Pictures = TPictureSet::Of({0});
    Site.SetPage("/creo/1.html",
                 PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif><img src=/wog/img/c.gif>"));
    Site.SetPage("/creo/2.html",
                 PresentPage("<img src=/wog/img/d.gif><img src=/wog/img/e.gif><img src=/wog/img/f.gif>"));
    Site.SetPage("/creo/3.html", PresentPage("three"));
    for (const char* name : {"a", "c", "d", "e"})
        Site.SetPage(std::string("/wog/img/") + name + ".gif", std::string("GIF-") + name);
    Site.SetPage("/wog/img/b.gif", ""); // no data: not found
    Site.SetPage("/wog/img/f.gif", "");
    RunRange(1, 3);

    // b fails and c succeeds: the run goes on.  f, the last of page 2, fails:
    // the run ends after page 2, with its number counted.
    EXPECT_TRUE(Saved("images/a.gif") && Saved("images/c.gif") && Saved("images/d.gif") && Saved("images/e.gif"));
    EXPECT_FALSE(Saved("images/b.gif"));
    EXPECT_FALSE(Saved("images/f.gif"));
    EXPECT_TRUE(Saved("creo/2.html"));
    EXPECT_EQ(Requests().back(), "/wog/img/f.gif");
    EXPECT_EQ(View.Label(TRunLabel::ProgressLabel), "67% [2/3]");
    EXPECT_EQ(View.Label(TRunLabel::StatusLabel), "Файло не найдено.");
    EXPECT_EQ(Controller.Totals().Images, 4u);
    EXPECT_TRUE(View.Errors.empty());
}

TEST_F(RunTest, TheStopButtonDuringThePictureLoop)
{
    Settings.Pictures = TPictureSet::Of({0});
    Site.SetPage("/creo/1.html",
                 PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif><img src=/wog/img/c.gif>"));
    Site.SetPage("/creo/2.html", PresentPage("two"));
    for (const char* name : {"a", "b", "c"})
        Site.SetPage(std::string("/wog/img/") + name + ".gif", std::string(3000, *name));
    StopAtStatus(Reading("картинку", "/wog/img/b.gif"));
    RunRange(1, 2);

    EXPECT_TRUE(Saved("images/a.gif"));
    EXPECT_FALSE(Saved("images/b.gif")); // cut short: only part of it arrived
    EXPECT_FALSE(Saved("images/c.gif"));
    EXPECT_EQ(Requests().back(), "/wog/img/b.gif");
    EXPECT_EQ(Controller.Totals().Images, 1u);
    EXPECT_EQ(View.Label(TRunLabel::ProgressLabel), "50% [1/2]");
    EXPECT_EQ(View.Label(TRunLabel::StatusLabel), Idle);
    ExpectIdle();
}

// The status of a page's answer: 200 and 203 bring the whole page; 404 and
// 410 make it absent whatever it says; any other status fails the fetch,
// the other 2xx too (no Range is ever sent, so a 206 is a fragment, and a
// 204 brings nothing), and the earlier copy stays.
TEST_F(RunTest, ThePageAnswersStatusDecides)
{
    const QString failed = QStringLiteral("Какая-то хуйня у тя с инетом, падонак! :-((");
    const struct {
        int Status;
        std::vector<std::string> Requests;
        QString EndStatus;
        QString EndProgress;
        bool Taken = false;
    } cases[] = {
        {203, {"/creo/1.html", "/creo/2.html"}, Idle, "100% [2/2]", true},
        {404, {"/creo/1.html", "/news/1.html", "/creo/2.html"}, Idle, "100% [2/2]"},
        {410, {"/creo/1.html", "/news/1.html", "/creo/2.html"}, Idle, "100% [2/2]"},
        {206, {"/creo/1.html"}, failed, ""},
        {204, {"/creo/1.html"}, failed, ""},
        {205, {"/creo/1.html"}, failed, ""},
        {201, {"/creo/1.html"}, failed, ""},
        {299, {"/creo/1.html"}, failed, ""},
        {503, {"/creo/1.html"}, failed, ""},
        {500, {"/creo/1.html"}, failed, ""},
        {403, {"/creo/1.html"}, failed, ""},
    };
    Settings.Sections = TSectionSet::Of({0, 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        TLoopbackServer site;
        View = TFakeRunView();
        View.Directory = Target.Path();
        Target.PlantEarlierFile("creo/1.html", "the complete page of an earlier run");
        site.Set("/creo/1.html", TAnswer::Page(PresentPage("an error page that looks like an article"), c.Status));
        site.SetPage("/creo/2.html", PresentPage("two"));
        RunRange(site.BaseAddress(), 1, 2);

        EXPECT_EQ(site.Requests(), c.Requests);
        if (c.Taken) {
            EXPECT_EQ(Bytes("creo/1.html"), SavedPage("an error page that looks like an article"));
            Target.ExpectUnharmed({"creo/1.html"});
        } else {
            Target.ExpectUnharmed();
        }
        EXPECT_EQ(View.Label(TRunLabel::StatusLabel), c.EndStatus);
        EXPECT_EQ(View.Label(TRunLabel::ProgressLabel), c.EndProgress);
        EXPECT_TRUE(View.Errors.empty());
        ExpectIdle();
    }
}

// The status of a picture's answer: 200 and 203 bring the whole picture;
// 404 and 410 skip it like a success (a picture missing on the site does
// not end the run); any other status fails it, the other 2xx too (a 206 is
// a fragment, a 204 brings nothing), and the last picture of a page decides
// as ever.  Nothing of such an answer is saved over an earlier picture.
TEST_F(RunTest, ThePictureAnswersStatusDecides)
{
    const QString failed = QStringLiteral("Какая-то хуйня у тя с инетом, падонак! :-((");
    const struct {
        int StatusA;
        int StatusB; // the last picture of page 1
        bool RunGoesOn;
        QString EndStatus;
        std::uint32_t Saved;
    } cases[] = {
        {200, 404, true, Idle, 1},    {200, 410, true, Idle, 1},    {404, 200, true, Idle, 1},
        {200, 503, false, failed, 1}, {500, 200, true, Idle, 1},    {404, 404, true, Idle, 0},
        {203, 200, true, Idle, 2},    {200, 206, false, failed, 1}, {206, 200, true, Idle, 1},
        {200, 204, false, failed, 1}, {205, 200, true, Idle, 1},
    };
    Settings.Pictures = TPictureSet::Of({0});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.StatusA) + " " + std::to_string(c.StatusB));
        TLoopbackServer site;
        View = TFakeRunView();
        View.Directory = Target.Path();
        for (const char* name : {"a", "b"})
            Target.PlantEarlierFile(QStringLiteral("images/%1.gif").arg(name),
                                    std::string("picture ") + name + " of an earlier run");
        site.SetPage("/creo/1.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
        site.SetPage("/creo/2.html", PresentPage("two"));
        site.Set("/wog/img/a.gif", TAnswer::Page("GIF-a", c.StatusA));
        site.Set("/wog/img/b.gif", TAnswer::Page("GIF-b", c.StatusB));
        TRunController controller(View, MakeRunContext(Settings, ImageMap, site.BaseAddress()));
        View.From = 1;
        View.To = 2;
        controller.Start();

        const auto whole = [](int status) { return status == 200 || status == 203; };
        EXPECT_EQ(Bytes("images/a.gif"), whole(c.StatusA) ? "GIF-a" : "picture a of an earlier run");
        EXPECT_EQ(Bytes("images/b.gif"), whole(c.StatusB) ? "GIF-b" : "picture b of an earlier run");
        Target.ExpectNothingOutsideAndNoPartialFiles();
        EXPECT_EQ(controller.Totals().Images, c.Saved);
        EXPECT_EQ(Bytes("creo/1.html"), SavedPage("<img src=../images/a.gif><img src=../images/b.gif>"));
        EXPECT_EQ(site.Requests().back(), c.RunGoesOn ? "/creo/2.html" : "/wog/img/b.gif");
        EXPECT_EQ(View.Label(TRunLabel::ProgressLabel), c.RunGoesOn ? "100% [2/2]" : "50% [1/2]");
        EXPECT_EQ(View.Label(TRunLabel::StatusLabel), c.EndStatus);
        EXPECT_TRUE(View.Errors.empty());
    }
}

// The stop button while a page is being scanned: the scan knows only part
// of the page's references, so the page is not saved over the earlier copy
// and none of its pictures is fetched or entered in the image map.
// The stop button while page 2 is at hand: while it arrives, while it is
// scanned, and while a long page is still being split before the scan's
// first report.  Each time nothing of the page is saved (the earlier copy
// stays), none of its pictures enters the map or is asked for, and the stop
// takes effect where it was pressed: a fetch or split cut short shows no
// scan report of the page.
struct TStopCase {
    const char* Name;
    TAnswer Page;
    const char* StopStatus; // the status line at which the stop is pressed ("" for the page's reading)
    bool ScanReports;       // whether the scan of the page reports before the stop
};

std::string ManyReferences()
{
    std::string references;
    for (int i = 0; i < 200; ++i)
        references += "<img src=/wog/img/p" + std::to_string(i) + ".gif>";
    return references;
}

std::string LongPage()
{
    std::string page;
    while (page.size() < (std::size_t{3} << 20))
        page += "<img src=/wog/img/p.gif>text\r";
    return page;
}

void PrintTo(const TStopCase& stop, std::ostream* out)
{
    *out << stop.Name;
}

class RunStopTest : public RunTest, public testing::WithParamInterface<TStopCase> { };

TEST_P(RunStopTest, AStopSavesNothingOfThePageAtHand)
{
    const TStopCase& stop = GetParam();
    Settings.Pictures = TPictureSet::Of({0});
    Target.PlantEarlierFile("creo/2.html", "the complete page of an earlier run");
    Site.SetPage("/creo/1.html", PresentPage("one"));
    Site.Set("/creo/2.html", stop.Page);
    StopAtStatus(*stop.StopStatus ? QString::fromUtf8(stop.StopStatus) : Reading("страницу", "/creo/2.html"),
                 "/creo/2.html");
    RunRange(1, 3);

    Target.ExpectUnharmed();
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/creo/1.html", "/creo/2.html"}));
    EXPECT_EQ(ImageMap.Count(), 0u);
    EXPECT_FALSE(QDir(Target.File("images")).exists("p0.gif"));
    const std::vector<QString>& statuses = History(TRunLabel::StatusLabel);
    EXPECT_EQ(std::any_of(statuses.begin(), statuses.end(),
                          [](const QString& status) { return status.startsWith(QStringLiteral("Парсинг 2.html")); }),
              stop.ScanReports);
    EXPECT_EQ(View.Label(TRunLabel::ProgressLabel), "33% [1/3]");
    EXPECT_EQ(View.Label(TRunLabel::StatusLabel), Idle);
    EXPECT_EQ(QDir(Target.File("creo")).entryList(QDir::Files), (QStringList{"1.html", "2.html", "index.html"}));
    EXPECT_TRUE(View.Errors.empty());
    ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    RunTest, RunStopTest,
    testing::Values(TStopCase{"WhileThePageArrives",
                              TAnswer::Stalled(PresentPage(std::string(20000, 'x')), 1000, 300ms), "", false},
                    TStopCase{"WhileItIsScanned", TAnswer::Page(PresentPage(ManyReferences())), "Парсинг 2.html - [",
                              true},
                    TStopCase{"WhileALongPageIsSplit", TAnswer::Page(PresentPage(LongPage())), "Парсинг...", false}),
    [](const testing::TestParamInfo<TStopCase>& info) { return std::string(info.param.Name); });

// Whether a run ends at its end or at the stop button, the idle window
// holds neither the last content nor the picture list.
TEST_F(RunTest, AnIdleWindowHoldsNoContentOrPictureList)
{
    Settings.Pictures = TPictureSet::Of({0});
    Site.SetPage("/creo/1.html", PresentPage(std::string(100000, 'x') + "<img src=/wog/img/a.gif>"));
    Site.SetPage("/wog/img/a.gif", std::string(50000, 'a'));
    Site.Set("/creo/2.html", TAnswer::Stalled(PresentPage(std::string(20000, 'x')), 1000, 300ms));
    const std::size_t empty = std::string().capacity();
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "to its end");
        View.OnPump = {};
        if (stopped)
            StopAtStatus(Reading("страницу", "/creo/2.html"));
        RunRange(stopped ? 2 : 1, stopped ? 3 : 1);
        EXPECT_EQ(Controller.ContentCapacity(), empty);
        EXPECT_EQ(Controller.PictureListCapacity(), 0u);
        ExpectIdle();
    }
}

// A picture on disk is not held while the next one arrives, so two of the
// largest pictures are never in memory at once.
TEST_F(RunTest, ASavedPictureIsNotHeldWhileTheNextOneArrives)
{
    Settings.Pictures = TPictureSet::Of({0});
    Site.SetPage("/creo/1.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
    Site.SetPage("/wog/img/a.gif", std::string(200000, 'a'));
    Site.SetPage("/wog/img/b.gif", std::string(1000, 'b'));
    const QString askingForB = QStringLiteral("Клянчу картинку ") + QString::fromStdString(Site.BaseAddress())
        + QStringLiteral("/wog/img/b.gif...");
    std::size_t heldWhileB = 0;
    View.OnPump = [&] {
        if (View.Label(TRunLabel::StatusLabel) == askingForB)
            heldWhileB = std::max(heldWhileB, Controller.ContentCapacity());
    };
    RunRange(1, 1);
    EXPECT_EQ(Bytes("images/a.gif"), std::string(200000, 'a'));
    EXPECT_EQ(heldWhileB, std::string().capacity());
}

// The idle speed text after a run is formatted like the speeds of a run,
// with the comma of the window's texts under any locale.
TEST_F(RunTest, TheIdleSpeedTextWritesTheWindowsComma)
{
    Site.SetPage("/creo/1.html", PresentPage("one"));
    // An English locale would write the number with a point, 0.00. Both passes expect the same
    // text, so the comma cannot come from the default locale.
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Russian, QLocale::Russia)}) {
        QLocale::setDefault(locale);
        RunRange(1, 1);
        EXPECT_EQ(View.Label(TRunLabel::SpeedLabel), "Скорасть: 0,00 Кб/с") << locale.name().toStdString();
    }
}

TEST_F(RunTest, RefusalsBeforeTheRunStarts)
{
    const QString missing = Target.File("missing");
    struct TCase {
        const char* what;
        std::function<void()> arrange;
        const char* message;
    } cases[] = {
        {"no folder", [&] { View.Directory = missing; }, "Чото не нахажу каталог, куды сливать."},
        {"empty folder input", [&] { View.Directory.clear(); }, "Чото не нахажу каталог, куды сливать."},
        {"no section", [&] { Settings.Sections = TSectionSet(); }, "Задай сабжы в настройках, мудило!"},
        {"picture folder in the way",
         [&] { TTempFolder::WriteBytes(Target.File("images"), "a file where the picture folder goes"); },
         "Не могу сохранить рисурсы. Ачисть каталог назначения, бля."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        View = TFakeRunView();
        View.Directory = Target.Path();
        Settings.Sections = TSectionSet::Of({0});
        ImageMap.Add("/wog/img/old.gif", "../images/old.gif");
        Controller.Statistics().AddHtmlBytes(77);
        c.arrange();
        RunRange(1, 2);
        ASSERT_EQ(View.Errors.size(), 1u);
        EXPECT_EQ(View.Errors[0].first, QString::fromUtf8(c.message));
        EXPECT_EQ(View.Errors[0].second, "Ашыпка");
        EXPECT_TRUE(View.Visible.empty()); // the window never left idle
        EXPECT_EQ(ImageMap.Count(), 0u);
        EXPECT_EQ(Controller.Totals().HtmlSize, 0u);
        QFile::remove(Target.File("images"));
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(RunTest, ASessionThatCannotBeOpenedLeavesTheWindowIdle)
{
    // Two error codes and the status each must give: 12345 gets the general network message, 2
    // gets a text with its number. Only the beginning is compared, so what follows the number is
    // left open.
    const struct {
        int code;
        const char* status;
    } cases[] = {{12345, "Какая-то хуйня у тя с инетом, падонак! :-(("}, {2, "Error #2. "}};
    for (const auto& c : cases) {
        View = TFakeRunView();
        View.Directory = Target.Path();
        // Takes the place of the real opening of a session. It reports failure by returning null
        // with the code filled in, and it checks the program's agent name on the way.
        Controller.SetSessionOpener([&](const std::string& agent, int* errorCode) {
            EXPECT_EQ(agent, "Kelvo offline v0.01");
            *errorCode = c.code;
            return std::unique_ptr<TInternetSession>();
        });
        RunRange(1, 2);
        EXPECT_TRUE(View.Label(TRunLabel::StatusLabel).startsWith(QString::fromUtf8(c.status)))
            << View.Label(TRunLabel::StatusLabel).toStdString();
        EXPECT_TRUE(View.Errors.empty());
        // The session is opened before the window is switched to its running state, so there is
        // nothing to switch back. The failure is told in the status label alone, without a box.
        EXPECT_TRUE(View.Visible.empty());
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(RunTest, APageThatCannotBeSavedStopsTheRunWithItsMessage)
{
    // A file with the section folder's name keeps that folder from being made, so the page arrives
    // but cannot be written.
    TTempFolder::WriteBytes(Target.File("creo"), "a file where the section folder goes");
    Site.SetPage("/creo/1.html", PresentPage("one"));
    RunRange(1, 3);
    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_EQ(View.Errors[0].first,
              QStringLiteral("Бля, не могу скинуть на винт ") + Target.Path() + QStringLiteral("/creo/1.html."));
    // With an exclamation mark, unlike the title of the boxes that refuse a run before it starts.
    EXPECT_EQ(View.Errors[0].second, "Ашыпка!");
    EXPECT_EQ(Requests(), std::vector<std::string>{"/creo/1.html"});
    // The fetch itself went well, so the idle text returns; the failure to save is told by the
    // box.
    EXPECT_EQ(View.Label(TRunLabel::StatusLabel), Idle);
    EXPECT_EQ(Bytes("creo"), "a file where the section folder goes");
    ExpectIdle();
}

TEST_F(RunTest, APictureThatCannotBeSavedStopsTheRunAfterItsPage)
{
    Settings.Pictures = TPictureSet::Of({0});
    QDir(Target.Path()).mkpath("images/b.gif"); // a folder where the picture goes
    Site.SetPage("/creo/1.html",
                 PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif><img src=/wog/img/c.gif>"));
    for (const char* name : {"a", "b", "c"})
        Site.SetPage(std::string("/wog/img/") + name + ".gif", std::string("GIF-") + name);
    RunRange(1, 2);

    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_EQ(View.Errors[0].first,
              QStringLiteral("Бля, не могу скинуть на винт ") + Target.Path() + QStringLiteral("/images/b.gif."));
    EXPECT_EQ(View.Errors[0].second, "Ашыпка!");
    EXPECT_EQ(Bytes("images/a.gif"), "GIF-a");
    EXPECT_FALSE(Saved("images/c.gif"));
    EXPECT_EQ(Requests().back(), "/wog/img/b.gif");
    EXPECT_EQ(Controller.Totals().Images, 1u);
    EXPECT_TRUE(Saved("creo/1.html"));
    EXPECT_EQ(View.Label(TRunLabel::ProgressLabel), "50% [1/2]");
    EXPECT_EQ(View.Label(TRunLabel::StatusLabel), Idle);
    ExpectIdle();
}

TEST_F(RunTest, ThePictureSaveMessageNamesTheFileThatWasWritten)
{
    // A folder stands where the picture's file goes; the message names that
    // file as the archive names it, not the address's raw file name.
    const struct {
        const char* Page;
        const char* InTheWay;
    } cases[] = {
        {"<img src=/wog/img/a:b.gif>", "images/a_b.gif"},
        {"<img src=/wog/img/a%20b.gif>", "images/a b.gif"},
        {"<img src=/wog/img/a/x.gif><img src=/wog/img/b/x.gif>", "images/x_2.gif"},
    };
    Settings.Pictures = TPictureSet::Of({0});
    Site.SetPage("/wog/img/a:b.gif", "GIF");
    Site.SetPage("/wog/img/a%20b.gif", "GIF"); // as the target goes out
    Site.SetPage("/wog/img/a/x.gif", "GIF-a");
    Site.SetPage("/wog/img/b/x.gif", "GIF-b");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Page);
        TTempFolder target;
        View = TFakeRunView();
        View.Directory = target.Path();
        QDir(target.Path()).mkpath(QString::fromUtf8(c.InTheWay));
        Site.SetPage("/creo/1.html", PresentPage(c.Page));
        RunRange(1, 1);
        ASSERT_EQ(View.Errors.size(), 1u);
        EXPECT_EQ(View.Errors[0].first,
                  QStringLiteral("Бля, не могу скинуть на винт ")
                      + QDir::toNativeSeparators(target.File(QString::fromUtf8(c.InTheWay))) + QStringLiteral("."));
    }
}

TEST_F(RunTest, TwoPicturesWithOneFileNameBothSurvive)
{
    Settings.Pictures = TPictureSet::Of({0});
    Site.SetPage("/creo/1.html", PresentPage("<img src=/wog/img/a/x.gif>"));
    Site.SetPage("/creo/2.html", PresentPage("<img src=/wog/img/b/x.gif><img src=/wog/img/a/x.gif>"));
    Site.SetPage("/wog/img/a/x.gif", "GIF-a");
    Site.SetPage("/wog/img/b/x.gif", "GIF-b");
    RunRange(1, 2);

    EXPECT_EQ(Bytes("images/x.gif"), "GIF-a");
    EXPECT_EQ(Bytes("images/x_2.gif"), "GIF-b");
    EXPECT_EQ(Bytes("creo/1.html"), SavedPage("<img src=../images/x.gif>"));
    EXPECT_EQ(Bytes("creo/2.html"), SavedPage("<img src=../images/x_2.gif><img src=../images/x.gif>"));
    EXPECT_EQ(Controller.Totals().Images, 2u);
    EXPECT_TRUE(View.Errors.empty());
}

TEST_F(RunTest, APageOfManyPicturesIsServedWhileItsPicturesAreEntered)
{
    Settings.Pictures = TPictureSet::Of({0});
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += "<img src=/wog/img/" + std::to_string(i) + ".gif>";
    Site.SetPage("/creo/1.html", PresentPage(body));
    // Pumps after the scan's last report that set no status of their own,
    // before the first picture is fetched: the registration's.  The stop
    // button then spares the test the 5000 fetches.
    const QString scanned = QStringLiteral("Парсинг 1.html - [100%]");
    int registrationPumps = 0;
    std::size_t statuses = 0;
    View.OnPump = [&] {
        const auto& history = History(TRunLabel::StatusLabel);
        registrationPumps += history.size() == statuses && history.back() == scanned;
        statuses = history.size();
        if (history.back().startsWith(QStringLiteral("Заливаю картинку")))
            Controller.Stop();
    };
    RunRange(1, 1);
    EXPECT_GE(registrationPumps, 5000 / 1024);
    EXPECT_EQ(ImageMap.Count(), 5000u);
    EXPECT_TRUE(Saved("creo/1.html"));
}

TEST_F(RunTest, ATrailingSeparatorOfTheFolderIsDropped)
{
    Site.SetPage("/creo/1.html", PresentPage("one"));
    View.Directory = Target.Path() + "/";
    RunRange(1, 1);
    // Controller keeps the folder without the separator, and the text in the view is only the
    // input for it. File paths are put together from this value.
    EXPECT_EQ(Controller.Directory(), Target.Path());
    EXPECT_TRUE(Saved("creo/1.html"));
}

// Exactly one separator goes, and a folder of one character keeps it.  The
// folder is taken before the site address is judged, so a refused run shows
// it without touching any disk.
TEST_F(RunTest, OnlyOneTrailingSeparatorIsDropped)
{
    const struct {
        const char* typed;
        const char* taken;
    } cases[] = {
        {"/tmp/a/", "/tmp/a"}, {"C:\\a\\", "C:\\a"}, {"/tmp/a//", "/tmp/a/"}, {"/", "/"}, {"\\", "\\"}, {"", ""},
    };
    TRunController refused(View, MakeRunContext(Settings, ImageMap, ""));
    for (const auto& c : cases) {
        View.Directory = QString::fromUtf8(c.typed);
        refused.Start();
        EXPECT_EQ(refused.Directory(), QString::fromUtf8(c.taken)) << c.typed;
    }
}

TEST_F(RunTest, AnUnusableSiteAddressIsRefusedBeforeTheRun)
{
    for (const char* address : {"", "ftp://127.0.0.1", "http://", "http://host/a b"}) {
        SCOPED_TRACE(address);
        View = TFakeRunView();
        View.Directory = Target.Path();
        ImageMap.Add("/wog/img/old.gif", "../images/old.gif");
        const TRunContext context = MakeRunContext(Settings, ImageMap, address);
        ASSERT_TRUE(context.SiteBaseAddress.empty());
        TRunController controller(View, context);
        View.From = 1;
        View.To = 2;
        controller.Start();
        ASSERT_EQ(View.Errors.size(), 1u);
        EXPECT_EQ(View.Errors[0].first, context.SiteBaseAddressError);
        EXPECT_TRUE(View.Errors[0].first.startsWith(QStringLiteral("Адрес сайта «")));
        EXPECT_EQ(View.Errors[0].second, "Ашыпка");
        EXPECT_TRUE(View.Visible.empty()); // the window never left idle
        EXPECT_EQ(ImageMap.Count(), 0u);   // the run's start went as far as that
        EXPECT_FALSE(Saved("images/main.css"));
    }
    EXPECT_TRUE(Requests().empty());
}

// Every progress callback pumps the window, whose start button may be
// clicked from there: that click must leave the run alone.
TEST_F(RunTest, AStartFromInsideARunDoesNothing)
{
    Settings.Pictures = TPictureSet::Of({0});
    Site.SetPage("/creo/1.html", PresentPage("<img src=/wog/img/a.gif>"));
    Site.SetPage("/wog/img/a.gif", "GIF-a");
    Site.SetPage("/creo/2.html", PresentPage("two"));
    int nestedStarts = 0;
    View.OnPump = [&] {
        if (Controller.Running() && nestedStarts < 3) {
            ++nestedStarts;
            Controller.Start();
        }
    };
    RunRange(1, 2);
    EXPECT_EQ(nestedStarts, 3);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/creo/1.html", "/wog/img/a.gif", "/creo/2.html"}));
    EXPECT_EQ(Controller.Totals().Images, 1u);
    EXPECT_EQ(ImageMap.Count(), 1u);
    EXPECT_EQ(History(TRunLabel::ProgressLabel), (std::vector<QString>{"50% [1/2]", "100% [2/2]"}));
    EXPECT_EQ(Bytes("images/a.gif"), "GIF-a");
    ExpectIdle();
}

// A fetch that raises (memory running out while the content grows, say)
// ends the run with the program error, 2.
TEST_F(RunTest, AFetchThatRaisesEndsTheRunWithAProgramError)
{
    Site.SetPage("/creo/1.html", PresentPage("one"));
    Site.SetPage("/creo/2.html", PresentPage("two"));
    bool raised = false;
    View.OnPump = [&] {
        // The status marks a page fetch in progress, so the exception passes up through the
        // fetching code and has to be caught there or above. The flag lets it be thrown a single
        // time, leaving the pumps that follow undisturbed.
        if (!raised && View.Label(TRunLabel::StatusLabel).startsWith(QStringLiteral("Заливаю страницу "))) {
            raised = true;
            throw std::bad_alloc();
        }
    };
    RunRange(1, 2);
    EXPECT_TRUE(raised);
    EXPECT_EQ(Controller.LastFetchResult(), TFetchResult::ProgramError);
    EXPECT_EQ(static_cast<int>(Controller.LastFetchResult()), 2);
    EXPECT_EQ(View.Label(TRunLabel::StatusLabel), "Праграмныя ашыпка! :-((");
    // Page 2 is served but never asked for: this result ends the run like a failed connection
    // does, with a text in the status label and no box.
    EXPECT_EQ(Requests(), std::vector<std::string>{"/creo/1.html"});
    EXPECT_FALSE(Saved("creo/1.html"));
    EXPECT_TRUE(View.Errors.empty());
    ExpectIdle();
}

// Two runs, each with its own settings, image map, site and folder, one
// started from inside the other: neither sees anything of the other.
TEST(RunContext, TwoRunsSideBySideShareNothing)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TScopedUserFolders folders;
    struct TRun {
        TSettings Settings{TStoreAccess::ReadOnly};
        TImageMap Map;
        TLoopbackServer Site;
        TTempFolder Target;
        TFakeRunView View;
    } a, b;
    a.Settings.Sections = TSectionSet::Of({0});
    b.Settings.Sections = TSectionSet::Of({1});
    a.Settings.Pictures = TPictureSet::Of({0});
    b.Settings.Pictures = TPictureSet::Of({0});
    a.Site.SetPage("/creo/1.html", PresentPage("A<img src=/wog/img/a.gif><img src=/wog/img/same.gif>"));
    a.Site.SetPage("/wog/img/a.gif", "GIF-a");
    a.Site.SetPage("/wog/img/same.gif", "GIF-same-of-a");
    b.Site.SetPage("/news/1.html", PresentPage("B<img src=/wog/img/b.gif><img src=/wog/img/same.gif>"));
    b.Site.SetPage("/news/2.html", PresentPage("B2"));
    b.Site.SetPage("/wog/img/b.gif", "GIF-b");
    b.Site.SetPage("/wog/img/same.gif", "GIF-same-of-b");
    for (TRun* run : {&a, &b}) {
        run->View.Directory = run->Target.Path();
        run->View.From = 1;
        run->View.To = 2;
    }
    TRunController first(a.View, MakeRunContext(a.Settings, a.Map, a.Site.BaseAddress()));
    TRunController second(b.View, MakeRunContext(b.Settings, b.Map, b.Site.BaseAddress()));

    // The second run goes whole while the first is fetching its first picture.
    bool secondRan = false;
    a.View.OnPump = [&] {
        if (!secondRan && a.View.Label(TRunLabel::StatusLabel).startsWith(QStringLiteral("Заливаю картинку "))) {
            secondRan = true;
            second.Start();
            EXPECT_TRUE(first.Running());
            EXPECT_FALSE(second.Running());
        }
    };
    first.Start();
    ASSERT_TRUE(secondRan);

    EXPECT_EQ(a.Site.Requests(),
              (std::vector<std::string>{"/creo/1.html", "/wog/img/a.gif", "/wog/img/same.gif", "/creo/2.html"}));
    EXPECT_EQ(b.Site.Requests(),
              (std::vector<std::string>{"/news/1.html", "/wog/img/b.gif", "/wog/img/same.gif", "/news/2.html"}));
    EXPECT_EQ(TTempFolder::ReadBytes(a.Target.File("images/same.gif")), "GIF-same-of-a");
    EXPECT_EQ(TTempFolder::ReadBytes(b.Target.File("images/same.gif")), "GIF-same-of-b");
    EXPECT_TRUE(QFile::exists(a.Target.File("creo/1.html")));
    EXPECT_FALSE(QFile::exists(a.Target.File("news")));
    EXPECT_FALSE(QFile::exists(a.Target.File("images/b.gif")));
    EXPECT_TRUE(QFile::exists(b.Target.File("news/2.html")));
    EXPECT_FALSE(QFile::exists(b.Target.File("creo")));
    EXPECT_FALSE(QFile::exists(b.Target.File("images/a.gif")));
    EXPECT_EQ(a.Map.Count(), 2u);
    EXPECT_EQ(b.Map.Count(), 2u);
    EXPECT_NE(a.Map.Find("/wog/img/a.gif"), nullptr);
    EXPECT_EQ(a.Map.Find("/wog/img/b.gif"), nullptr);
    EXPECT_NE(b.Map.Find("/wog/img/b.gif"), nullptr);
    EXPECT_EQ(b.Map.Find("/wog/img/a.gif"), nullptr);
    EXPECT_EQ(first.Totals().Images, 2u);
    EXPECT_EQ(second.Totals().Images, 2u);
    EXPECT_EQ(a.View.Label(TRunLabel::StatusLabel), Idle);
    EXPECT_EQ(b.View.Label(TRunLabel::StatusLabel), Idle);
    EXPECT_EQ(a.View.Label(TRunLabel::ProgressLabel), "100% [2/2]");
    EXPECT_EQ(b.View.Label(TRunLabel::ProgressLabel), "100% [2/2]");
}

// A second run into the folder that a run is copying into is refused with
// its box before it writes or asks for anything; the first run goes on
// unharmed (its partial files too), and once it has ended the folder takes
// the next run, whose clean-up removes what the first one left.
TEST(FolderInUse, ASecondRunIntoTheFolderIsRefusedBeforeAnyRequest)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TScopedUserFolders folders;
    TSettings settings{TStoreAccess::ReadOnly};
    settings.Sections = TSectionSet::Of({0});
    settings.Pictures = TPictureSet::Of({0});
    TTargetFolder target;
    TLoopbackServer siteA;
    TLoopbackServer siteB;
    siteA.SetPage("/creo/1.html", PresentPage("A<img src=/wog/img/a.gif>"));
    siteB.SetPage("/creo/1.html", PresentPage("B"));
    TImageMap mapA;
    TImageMap mapB;
    TFakeRunView viewA;
    TFakeRunView viewB;
    for (TFakeRunView* view : {&viewA, &viewB}) {
        view->Directory = target.Path();
        view->From = 1;
        view->To = 1;
    }
    TRunController first(viewA, MakeRunContext(settings, mapA, siteA.BaseAddress()));
    TRunController second(viewB, MakeRunContext(settings, mapB, siteB.BaseAddress()));

    // A partial file of the first run's, as it stands while a picture is written.
    const QString partial = target.File("images/.kelvo32-0123456789abcdef.part");
    bool secondTried = false;
    viewA.OnPump = [&] {
        if (!secondTried && viewA.Label(TRunLabel::StatusLabel).startsWith(QStringLiteral("Заливаю картинку "))) {
            secondTried = true;
            TTempFolder::WriteBytes(partial, "half of a picture being written");
            second.Start();
        }
    };
    first.Start();
    ASSERT_TRUE(secondTried);

    const QString inUse = QStringLiteral("В каталог ") + NativePath(target.Path())
        + QStringLiteral(" уже сливает другой Kelvo32, бля. Падажди, пака он закончит.");
    EXPECT_EQ(viewB.Errors, (std::vector<std::pair<QString, QString>>{{inUse, QStringLiteral("Ашыпка")}}));
    EXPECT_TRUE(viewB.Visible.empty()); // never left idle
    EXPECT_TRUE(siteB.Requests().empty());
    EXPECT_TRUE(QFile::exists(partial));
    EXPECT_EQ(siteA.Requests(), (std::vector<std::string>{"/creo/1.html", "/wog/img/a.gif"}));
    EXPECT_EQ(TTempFolder::ReadBytes(target.File("creo/1.html")), SavedPage("A<img src=../images/a.gif>"));
    EXPECT_TRUE(viewA.Errors.empty());
    EXPECT_FALSE(QFile::exists(target.File(LockFileName)));

    viewB = TFakeRunView();
    viewB.Directory = target.Path();
    second.Start();
    EXPECT_TRUE(viewB.Errors.empty());
    EXPECT_EQ(siteB.Requests(), std::vector<std::string>{"/creo/1.html"});
    EXPECT_FALSE(QFile::exists(partial));
    target.ExpectNothingOutsideAndNoPartialFiles();
}

// The shut-down step writes the program's image map as ImageCache.log beside
// the program and frees the settings and the map.
TEST(Lifecycle, ShutdownWritesTheImageCacheLogAndFreesTheObjects)
{
    TScopedUserFolders folders;
    const QString log = ProgramFolder() + QStringLiteral("/ImageCache.log");
    QFile::remove(log);
    TProgram program = GeneralStartup(TStoreAccess::ReadOnly);
    ASSERT_TRUE(program.Settings && program.ImageMap);
    program.ImageMap->Add("/wog/img/a.gif", "../images/a.gif");
    program.ImageMap->Add("/wog/img/B.gif", "../images/B.gif");
    GeneralShutdown(program);
    EXPECT_FALSE(program.Settings);
    EXPECT_FALSE(program.ImageMap);
    EXPECT_EQ(TTempFolder::ReadBytes(log), "/wog/img/a.gif=../images/a.gif\r\n/wog/img/B.gif=../images/B.gif\r\n");
    QFile::remove(log);
    EXPECT_THROW(ProgramRunContext(program), std::logic_error);
}

} // namespace
