// The stop button during a run: in the picture loop, and while a page
// arrives, is scanned or is split.
#include "RunTest.h"

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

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

} // namespace
