// What a fetch's answer makes of a run: failures, retries and their pauses,
// the status of a page's and a picture's answer, a fetch that raises.
#include "RunTest.h"

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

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
    Controller.SetRetryPolicy({.Tries = 3, .FirstPause = std::chrono::hours(1), .LongestPause = std::chrono::hours(1)});
    View.OnPump = [&] {
        if (!View.Retried.empty())
            Controller.Stop();
    };
    RunRange(1, 1);

    EXPECT_EQ(Requests(), std::vector<std::string>{"/creo/1.html"});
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

// A fetch that raises (memory running out while the content grows, say)
// ends the run with the program error, 2.
TEST_F(RunTest, AFetchThatRaisesEndsTheRunWithAProgramError)
{
    Site.SetPage("/creo/1.html", PresentPage("one"));
    Site.SetPage("/creo/2.html", PresentPage("two"));
    bool raised = false;
    View.OnPump = [&] {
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
    EXPECT_EQ(Requests(), std::vector<std::string>{"/creo/1.html"});
    EXPECT_FALSE(Saved("creo/1.html"));
    EXPECT_TRUE(View.Errors.empty());
    ExpectIdle();
}

} // namespace
