// What runs share and what they do not: two contexts side by side, one
// folder held by one run, and the shut-down step of the program.
#include "RunTest.h"

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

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

// The shut-down step frees the settings and the map, and writes the map as
// ImageCache.log beside the program when a run of the program began to
// copy: the log is the record of the last run's pictures, which a program
// that ran none (or only had a run refused) leaves as it was.
TEST(Lifecycle, ShutdownWritesTheImageCacheLogOfARunAndFreesTheObjects)
{
    TScopedUserFolders folders;
    TLoopbackServer site;
    site.SetPage("/creo/1.html", PresentPage("<img src=/wog/img/a.gif>"));
    TTempFolder target;
    const QString log = ProgramFolder() + QStringLiteral("/ImageCache.log");
    const std::string earlier = "/wog/img/earlier.gif=../images/earlier.gif\r\n";
    struct TCase {
        const char* Name;
        QString Folder; // of the run; none without one
        bool Written;
    };
    const TCase cases[] = {
        {"no run", {}, false},
        {"a run refused", target.File("missing"), false},
        {"a run", target.Path(), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder::WriteBytes(log, earlier);
        TProgram program = GeneralStartup(TStoreAccess::ReadOnly);
        ASSERT_TRUE(program.Settings && program.ImageMap);
        program.Settings->Sections = TSectionSet::Of({0});
        program.Settings->Pictures = TPictureSet::Of({0});
        program.SiteAddress = CheckSiteBaseAddress(site.BaseAddress());
        if (!c.Folder.isEmpty()) {
            TFakeRunView view;
            view.Directory = c.Folder;
            view.From = 1;
            view.To = 1;
            TRunController(view, ProgramRunContext(program)).Start();
        }
        GeneralShutdown(program);
        EXPECT_FALSE(program.Settings);
        EXPECT_FALSE(program.ImageMap);
        EXPECT_EQ(TTempFolder::ReadBytes(log), c.Written ? "/wog/img/a.gif=../images/a.gif\r\n" : earlier);
        EXPECT_THROW(ProgramRunContext(program), std::logic_error);
    }
    QFile::remove(log);
}

} // namespace
