// What a run writes and holds: pages and pictures that cannot be saved,
// pictures that share a name, many pictures on a page, and the memory
// held between pictures and after the run.
#include "RunTest.h"

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

TEST_F(RunTest, APageThatCannotBeSavedStopsTheRunWithItsMessage)
{
    TTempFolder::WriteBytes(Target.File("creo"), "a file where the section folder goes");
    Site.SetPage("/creo/1.html", PresentPage("one"));
    RunRange(1, 3);
    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_EQ(View.Errors[0].first,
              QStringLiteral("Бля, не могу скинуть на винт ") + Target.Path() + QStringLiteral("/creo/1.html."));
    EXPECT_EQ(View.Errors[0].second, "Ашыпка!");
    EXPECT_EQ(Requests(), std::vector<std::string>{"/creo/1.html"});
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

} // namespace
