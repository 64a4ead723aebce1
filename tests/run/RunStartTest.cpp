// The start of a run and its refusals: the folder as typed, the site
// address, the session, a start from inside a run, and the idle window.
#include "RunTest.h"

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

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
    const struct {
        int code;
        const char* status;
    } cases[] = {{12345, "Какая-то хуйня у тя с инетом, падонак! :-(("}, {2, "Error #2. "}};
    for (const auto& c : cases) {
        View = TFakeRunView();
        View.Directory = Target.Path();
        Controller.SetSessionOpener([&](const std::string& agent, int* errorCode) {
            EXPECT_EQ(agent, "Kelvo offline v0.01");
            *errorCode = c.code;
            return std::unique_ptr<TInternetSession>();
        });
        RunRange(1, 2);
        EXPECT_TRUE(View.Label(TRunLabel::StatusLabel).startsWith(QString::fromUtf8(c.status)))
            << View.Label(TRunLabel::StatusLabel).toStdString();
        EXPECT_TRUE(View.Errors.empty());
        EXPECT_TRUE(View.Visible.empty());
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(RunTest, ATrailingSeparatorOfTheFolderIsDropped)
{
    Site.SetPage("/creo/1.html", PresentPage("one"));
    View.Directory = Target.Path() + "/";
    RunRange(1, 1);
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
    // Clicked while the picture is fetched: the page is saved and the
    // picture entered in the image map by then.
    const QString picture = QString::fromStdString(Site.Url("/wog/img/a.gif"));
    int nestedStarts = 0;
    View.OnPump = [&] {
        if (nestedStarts < 3 && View.Label(TRunLabel::StatusLabel).contains(picture)) {
            ++nestedStarts;
            Controller.Start();
        }
    };
    RunRange(1, 2);
    EXPECT_EQ(nestedStarts, 3);
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(Requests(), (std::vector<std::string>{"/creo/1.html", "/wog/img/a.gif", "/creo/2.html"}));
    EXPECT_EQ(Controller.Totals().Images, 1u);
    EXPECT_EQ(ImageMap.Count(), 1u);
    EXPECT_EQ(History(TRunLabel::ProgressLabel), (std::vector<QString>{"50% [1/2]", "100% [2/2]"}));
    EXPECT_EQ(Bytes("images/a.gif"), "GIF-a");
    ExpectIdle();
}

// The idle speed text after a run is formatted like the speeds of a run,
// with the comma of the window's texts under any locale.
TEST_F(RunTest, TheIdleSpeedTextWritesTheWindowsComma)
{
    Site.SetPage("/creo/1.html", PresentPage("one"));
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Russian, QLocale::Russia)}) {
        QLocale::setDefault(locale);
        RunRange(1, 1);
        EXPECT_EQ(View.Label(TRunLabel::SpeedLabel), "Скорасть: 0,00 Кб/с") << locale.name().toStdString();
    }
}

} // namespace
