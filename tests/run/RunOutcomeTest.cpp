// What a view hears of a run beyond its labels: the hint of the status line
// at the end (why the run failed, where the copy's index is), the library
// step as it goes and what a stop does to it, and the site a run copies:
// the built-in example refused with where to set a real one, an address
// changed between runs taken by the next.
#include "support/FakeRunView.h"

#include "archive/ImageMap.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/LibraryStep.h"
#include "run/RunController.h"
#include "run/RunTexts.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/LoopbackServer.h"
#include "support/TargetFolder.h"
#include "support/TempFolder.h"
#include "support/TestPages.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kelvo;
using namespace kelvo::test;

namespace {

class RunOutcome : public testing::Test {
protected:
    void SetUp() override
    {
        Settings.Sections = TSectionSet::Of({0});
        Settings.Pictures = TPictureSet::Of({0});
        View.Directory = Target.Path();
        for (int n = 1; n <= 40; ++n)
            Site.SetPage("/creo/" + std::to_string(n) + ".html",
                         PresentPage("<img src=/wog/img/" + std::to_string(n) + ".gif>"));
    }

    void RunRange(std::int32_t from, std::int32_t to)
    {
        View.From = from;
        View.To = to;
        Controller.Start();
    }

    TScopedUserFolders Folders;
    TSettings Settings;
    TImageMap ImageMap;
    TLoopbackServer Site;
    TTargetFolder Target;
    TFakeRunView View;
    TRunController Controller{View, MakeRunContext(Settings, ImageMap, Site.BaseAddress())};
};

TEST_F(RunOutcome, TheStatusHintSaysWhyTheRunFailedAndWhereTheCopyIs)
{
    struct TCase {
        const char* Name;
        std::string FailingTarget; // answered 500; none: the run ends well
        bool Library;
        QString Status;
    };
    const TCase cases[] = {
        {"a run that ends well", {}, true, QStringLiteral("Нихуя не делаю...")},
        {"the run's last picture fails", "/wog/img/3.gif", true,
         QStringLiteral("Какая-то хуйня у тя с инетом, падонак! :-((")},
        {"a page fails, no library", "/creo/2.html", false,
         QStringLiteral("Какая-то хуйня у тя с инетом, падонак! :-((")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTargetFolder folder;
        View = TFakeRunView();
        View.Directory = folder.Path();
        Settings.OfflineLibrary = c.Library;
        // A failed picture that is not the page's last leaves no hint.
        Site.SetPage("/creo/3.html", PresentPage("<img src=/wog/img/gone.gif><img src=/wog/img/3.gif>"));
        Site.Set("/wog/img/gone.gif", TAnswer::Page("", 500));
        Site.Set("/wog/img/3.gif",
                 c.FailingTarget == "/wog/img/3.gif" ? TAnswer::Page("", 500) : TAnswer::Page("GIF89a three"));
        Site.Set("/creo/2.html",
                 c.FailingTarget == "/creo/2.html" ? TAnswer::Page("", 500)
                                                   : TAnswer::Page(PresentPage("<img src=/wog/img/2.gif>")));
        bool emptiedAtTheStart = false;
        View.StatusHint = QStringLiteral("the hint of the run before");
        View.OnPump = [&] { emptiedAtTheStart = emptiedAtTheStart || View.StatusHint.isEmpty(); };
        RunRange(1, 3);

        EXPECT_TRUE(emptiedAtTheStart);
        EXPECT_EQ(View.Label(TRunLabel::StatusLabel), c.Status);
        QStringList expected;
        if (!c.FailingTarget.empty()) {
            ASSERT_FALSE(View.Failed.empty());
            EXPECT_EQ(View.Failed.back().Address, Site.Url(c.FailingTarget));
            ASSERT_TRUE(Controller.EndingFailure());
            EXPECT_EQ(Controller.EndingFailure()->Address, Site.Url(c.FailingTarget));
            expected << QString::fromStdString(Site.Url(c.FailingTarget)) + QStringLiteral(": ")
                    + View.Failed.back().Reason;
            EXPECT_TRUE(View.Failed.back().Reason.contains(QLatin1String("500")))
                << View.Failed.back().Reason.toStdString();
        } else {
            EXPECT_FALSE(Controller.EndingFailure());
        }
        const QString index = RootIndexPath(folder.Path());
        EXPECT_EQ(QFile::exists(index), c.Library);
        if (c.Library)
            expected << QStringLiteral("Слитое лежит тут: ") + NativePath(index);
        EXPECT_EQ(View.StatusHint, expected.join(QLatin1Char('\n')));
    }
}

// The library step reports every page and every file of the search to the
// view, writes them into the status line and pumps after each; a stop
// asked before the step lets it run, one asked during it ends it.
TEST_F(RunOutcome, TheLibraryStepShowsItsProgressAndTheStopButtonEndsIt)
{
    struct TCase {
        const char* Name;
        TLibraryStage StopIn; // Listing: the stop button is pressed before the step, during the loop
        std::size_t StopAt;
        bool StepStopped;
    };
    const TCase cases[] = {
        {"not stopped", TLibraryStage::Listing, 0, false},
        {"stopped during the run", TLibraryStage::Listing, 1, false},
        {"stopped among the pages", TLibraryStage::Pages, 3, true},
        {"stopped among the search's files", TLibraryStage::Search, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTargetFolder folder;
        View = TFakeRunView();
        View.Directory = folder.Path();
        bool stepping = false;
        View.OnPump = [&] {
            if (!stepping && c.StopIn == TLibraryStage::Listing && c.StopAt > 0
                && View.Label(TRunLabel::ProgressLabel).startsWith(QStringLiteral("50%")))
                Controller.Stop();
        };
        View.OnLibraryProgress = [&](const TLibraryProgress& progress) {
            stepping = true;
            // The status line says it before the pump that follows.
            EXPECT_EQ(View.Label(TRunLabel::StatusLabel), LibraryProgressText(progress));
            if (c.StopIn != TLibraryStage::Listing && progress.Stage == c.StopIn && progress.Done == c.StopAt)
                View.OnPump = [&] { Controller.Stop(); };
        };
        RunRange(1, 40);

        ASSERT_TRUE(View.LibraryResult);
        EXPECT_EQ(View.LibraryResult->Stopped, c.StepStopped);
        ASSERT_FALSE(View.LibraryReports.empty());
        EXPECT_EQ(View.LibraryReports.front(), (TLibraryProgress{TLibraryStage::Listing, 0, 0}));
        const auto reported = [&](TLibraryStage stage, std::size_t done) {
            return std::any_of(View.LibraryReports.begin(), View.LibraryReports.end(),
                               [&](const TLibraryProgress& p) { return p.Stage == stage && p.Done == done; });
        };
        const std::size_t pages = View.LibraryResult->PagesDue;
        EXPECT_EQ(pages, c.StopAt == 1 && c.StopIn == TLibraryStage::Listing ? 20u : 40u);
        EXPECT_EQ(reported(TLibraryStage::Pages, pages), c.StopIn != TLibraryStage::Pages);
        if (c.StopIn == TLibraryStage::Pages) {
            EXPECT_TRUE(reported(TLibraryStage::Pages, c.StopAt));
            EXPECT_FALSE(reported(TLibraryStage::Pages, c.StopAt + 1)) << "a page read after the stop";
        }
        if (c.StopIn == TLibraryStage::Search) {
            EXPECT_FALSE(reported(TLibraryStage::Search, c.StopAt + 1)) << "a file written after the stop";
        }
        EXPECT_EQ(View.Label(TRunLabel::StatusLabel), QStringLiteral("Нихуя не делаю..."));
        EXPECT_TRUE(View.Errors.empty());
        EXPECT_TRUE(QFile::exists(RootIndexPath(folder.Path()))) << "the index is written however the step ends";
    }
}

TEST_F(RunOutcome, TheBuiltInExampleIsRefusedAndAnAddressGivenLaterIsTheNextRunsSite)
{
    TSiteAddressCheck example = CheckSiteBaseAddress("http://kelvo.example");
    example.Source = TSiteAddressSource::BuiltIn;
    ASSERT_TRUE(example.IsPlaceholder());
    Controller.SetSiteAddress(example);
    RunRange(1, 2);
    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_EQ(View.Errors[0].first,
              QStringLiteral("Адрес сайта не задан, падонак! Впеши его в Сетупе, в поле «Откуда сливать:» "
                             "(встроенный http://kelvo.example — только для примера)."));
    EXPECT_EQ(View.Errors[0].second, QStringLiteral("Ашыпка"));
    EXPECT_TRUE(View.Visible.empty()); // the window never left idle
    EXPECT_FALSE(QFile::exists(Target.File(QStringLiteral("images"))));
    EXPECT_TRUE(Site.Requests().empty());

    // An address given later is the next run's site.
    TSiteAddressCheck stored = CheckSiteBaseAddress(Site.BaseAddress());
    stored.Source = TSiteAddressSource::Stored;
    Controller.SetSiteAddress(stored);
    View.Errors.clear();
    RunRange(1, 2);
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(Site.Requests().front(), "/creo/1.html");
    EXPECT_TRUE(QFile::exists(Target.File(QStringLiteral("creo/2.html"))));
}

} // namespace
