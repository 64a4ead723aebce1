// The walk of a run: the range upwards, the sections in order and where a
// page was found, absent pages, and each picture fetched once.
#include "RunTest.h"

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

TEST_F(RunTest, WalksTheRangeUpwardsWhicheverWayItIsGiven)
{
    for (int n : {3, 5, 7})
        Site.SetPage("/creo/" + std::to_string(n) + ".html", PresentPage("article " + std::to_string(n)));

    bool sawRunning = false;
    View.OnPump = [&] {
        sawRunning = sawRunning
            || (View.Visible[TRunControl::StopButton] && !View.Visible[TRunControl::StartButton]
                && View.Visible[TRunControl::TimeRemainLabel] && View.TimerEnabled
                && !View.Enabled[TRunControl::SettingsButton] && !View.Enabled[TRunControl::IntervalGroupBox]
                && Controller.Running());
    };
    RunRange(7, 3);

    EXPECT_EQ(
        Requests(),
        (std::vector<std::string>{"/creo/3.html", "/creo/4.html", "/creo/5.html", "/creo/6.html", "/creo/7.html"}));
    for (int n : {3, 5, 7})
        EXPECT_TRUE(Saved(QStringLiteral("creo/%1.html").arg(n))) << n;
    for (int n : {4, 6})
        EXPECT_FALSE(Saved(QStringLiteral("creo/%1.html").arg(n))) << n;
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
    RunRange(2147483647, 2147483646);
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(Requests().back(), "/creo/2147483647.html");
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

TEST_F(RunTest, AbsentPageTest)
{
    auto padded = [](std::size_t size, const std::string& marker) {
        std::string page = "<html>" + marker;
        page.resize(size, ' ');
        return page;
    };
    Site.SetPage("/creo/1.html", padded(32768, "<h1>404 Not Found</h1>"));
    Site.SetPage("/creo/2.html", padded(32769, "<h1>404 Not Found</h1>"));
    Site.SetPage("/creo/3.html", PresentPage("<b>404</b> is not <i>>404x</i>"));
    RunRange(1, 3);
    EXPECT_FALSE(Saved("creo/1.html"));
    EXPECT_TRUE(Saved("creo/2.html"));
    EXPECT_EQ(Bytes("creo/2.html").size(), 32769u);
    EXPECT_TRUE(Saved("creo/3.html"));
}

TEST_F(RunTest, WithoutPictureTypesNothingIsScannedButPagesAreStillRewritten)
{
    Site.SetPage("/creo/1.html",
                 PresentPage("<img src=\"/wog/img/a.gif\"><td background=" + Site.BaseAddress() + "/wog/img/b.gif>"));
    RunRange(1, 1);
    EXPECT_EQ(Requests(), std::vector<std::string>{"/creo/1.html"});
    EXPECT_EQ(Bytes("creo/1.html"), SavedPage("<img src=\"/wog/img/a.gif\"><td background=../images/b.gif>"));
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

} // namespace
