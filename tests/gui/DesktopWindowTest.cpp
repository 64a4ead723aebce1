// The windows as a user sees them on a real X desktop (Xvfb with openbox and
// trayer): where the window manager puts the framed windows, whether every
// design text fits its control with the fonts at hand, and the hiding and
// restoring through the notification-area icon.
//
// KELVO_DESKTOP_SHOTS=<folder> also saves a picture of the screen after
// each test, for looking at.
#include "archive/ImageMap.h"
#include "forms/MainForm.h"
#include "forms/SettingsForm.h"
#include "gui/DesignChecks.h"
#include "gui/DesktopTest.h"
#include "gui/ModalDriver.h"
#include "gui/QtPrinters.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/PerUserStore.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/TempFolder.h"

#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>

#include <memory>

namespace kelvo {
namespace {

// Waits are on conditions; the limits are only there so that a fault
// fails the test instead of hanging it.
constexpr int WaitMs = 10000;

bool Framed(const QWidget& window)
{
    return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed()
        && window.frameGeometry() != window.geometry();
}

bool WaitFramed(const QWidget& window)
{
    return QTest::qWaitFor([&] { return Framed(window); }, WaitMs);
}

QPointF FrameCentre(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    return {frame.x() + frame.width() / 2.0, frame.y() + frame.height() / 2.0};
}

class RealDesktop : public testing::Test {
protected:
    // The window's settings and image map, made for each test, and the site
    // address a window of the program gets without one given.
    std::unique_ptr<TSettings> Settings;
    std::unique_ptr<TImageMap> ImageMap;
    const std::string SiteAddress = ChosenSiteBaseAddress(std::nullopt, std::nullopt).Address;

    void SetUp() override
    {
        if (!test::DesktopProblem.isEmpty())
            GTEST_SKIP() << "no private desktop: " << test::DesktopProblem.toStdString();
        Settings = std::make_unique<TSettings>();
        ImageMap = std::make_unique<TImageMap>();
    }
    void TearDown() override
    {
        if (const QString shots = qEnvironmentVariable("KELVO_DESKTOP_SHOTS"); !shots.isEmpty() && Shot)
            Shot->grabWindow(0).save(
                QStringLiteral("%1/%2%3.png")
                    .arg(shots, QLatin1String(testing::UnitTest::GetInstance()->current_test_info()->name()),
                         test::CoreFontsOnly ? QStringLiteral("-core") : QString()));
        Forms.clear();
        ImageMap.reset();
        Settings.reset();
    }

    TMainForm& MakeForm()
    {
        auto form = std::make_unique<TMainForm>(MakeRunContext(*Settings, *ImageMap, SiteAddress));
        form->Desktop.OpenUrl = [](const QUrl&) {};
        form->Desktop.ChooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
        Forms.push_back(std::move(form));
        Shot = QGuiApplication::primaryScreen();
        return *Forms.back();
    }

    // Closes the window as its close box would and lets it go.
    void CloseForm(TMainForm& form)
    {
        form.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, WaitMs));
        std::erase_if(Forms, [&](const std::unique_ptr<TMainForm>& f) { return f.get() == &form; });
    }

    test::TScopedUserFolders FUserFolders;
    std::vector<std::unique_ptr<TMainForm>> Forms;
    QScreen* Shot = nullptr;
};

TEST_F(RealDesktop, WindowReopensWhereItWasLeftAcrossFiveRestarts)
{
    {
        TMainForm& form = MakeForm();
        form.show();
        ASSERT_TRUE(WaitFramed(form));
        // Nothing stored yet: the frame at the design place.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry().topLeft() == QPoint(351, 349); }, WaitMs))
            << "frame at " << testing::PrintToString(form.frameGeometry().topLeft());
        form.move(200, 60); // the user drags it there
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry().topLeft() == QPoint(200, 60); }, WaitMs))
            << "frame at " << testing::PrintToString(form.frameGeometry().topLeft());
        CloseForm(form);
    }
    for (int start = 1; start <= 5; ++start) {
        SCOPED_TRACE(testing::Message() << "restart " << start);
        TMainForm& form = MakeForm();
        form.show();
        ASSERT_TRUE(WaitFramed(form));
        static_cast<void>(QTest::qWaitFor([&] { return form.frameGeometry().topLeft() == QPoint(200, 60); }, WaitMs));
        EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(200, 60));
        EXPECT_EQ(form.size(), QSize(537, 294));
        CloseForm(form);
        const QString stored
            = TPerUserStore().ReadString(QStringLiteral("MainForm"), QStringLiteral("NormPos")).value_or(QString());
        EXPECT_TRUE(stored.startsWith(QLatin1String("200,60,"))) << stored.toStdString();
    }
}

TEST_F(RealDesktop, SettingsDialogIsCentredOverTheMainWindowFrameIncluded)
{
    TMainForm& form = MakeForm();
    form.show();
    ASSERT_TRUE(WaitFramed(form));
    for (const QPoint place : {QPoint(300, 200), QPoint(40, 500)}) {
        SCOPED_TRACE(testing::PrintToString(place));
        form.move(place);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry().topLeft() == place; }, WaitMs));
        QPointF dialogCentre;
        bool framed = false;
        {
            test::TModalDriver driver([&](QWidget& modal) {
                framed = WaitFramed(modal);
                // Let the window manager finish placing it.
                static_cast<void>(QTest::qWaitFor(
                    [&] { return (FrameCentre(modal) - FrameCentre(form)).manhattanLength() <= 2; }, WaitMs));
                dialogCentre = FrameCentre(modal);
            });
            form.SettingsButton->click();
        }
        ASSERT_TRUE(framed);
        const QPointF mainCentre = FrameCentre(form);
        EXPECT_LE(std::abs(dialogCentre.x() - mainCentre.x()), 1.0) << dialogCentre.x() << " vs " << mainCentre.x();
        EXPECT_LE(std::abs(dialogCentre.y() - mainCentre.y()), 1.0) << dialogCentre.y() << " vs " << mainCentre.y();
    }
}

TEST_F(RealDesktop, EveryDesignTextFitsFromTheFirstPaint)
{
    const QStringList families = QFontDatabase::families();
    const bool condensedFace = [] {
        for (const QString& style : QFontDatabase::styles(QStringLiteral("DejaVu Sans")))
            if (style.contains(QLatin1String("Condensed")))
                return true;
        return false;
    }();
    if (test::CoreFontsOnly)
        ASSERT_FALSE(condensedFace) << "the core-font setup still holds a condensed face";
    else if (!condensedFace)
        GTEST_SKIP() << "fonts-dejavu-extra is not installed";

    TMainForm& form = MakeForm();
    form.show();
    ASSERT_TRUE(WaitFramed(form));
    {
        SCOPED_TRACE("main window");
        test::ExpectDesignTextsFit(form);
    }
    bool seen = false;
    {
        test::TModalDriver driver([&](QWidget& modal) {
            seen = WaitFramed(modal);
            SCOPED_TRACE("settings dialog");
            test::ExpectDesignTextsFit(modal);
        });
        form.SettingsButton->click();
    }
    EXPECT_TRUE(seen);

    // The texts that a run writes fit as well, while it goes on and after.
    form.Controller().EnableControls(false);
    {
        SCOPED_TRACE("running");
        test::ExpectDesignTextsFit(form);
    }
    form.Controller().EnableControls(true);
    {
        SCOPED_TRACE("after the run");
        test::ExpectDesignTextsFit(form);
    }
}

// A double click of the left button at a place of the screen, through the X
// server's input, as a user's mouse makes it.
bool DoubleClickAt(const QPoint& place)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(place.x()), QString::number(place.y()),
                   QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                   QStringLiteral("40"), QStringLiteral("1")});
    return xdotool.waitForFinished(WaitMs) && xdotool.exitCode() == 0;
}

TEST_F(RealDesktop, FiftyTrayDoubleClicksHideAndFiftyRestore)
{
    TMainForm& form = MakeForm();
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, WaitMs));
    form.show();
    ASSERT_TRUE(WaitFramed(form));
    if (!form.TrayIcon().isVisible())
        form.TrayIcon().show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.TrayIcon().geometry().isValid(); }, WaitMs));
    // Short pauses between the clicks of the test keep the run short; the
    // pauses between two double clicks stay longer than this interval, so
    // that no click pairs with one of the double click before.
    QApplication::setDoubleClickInterval(300);
    const auto shown = [&] { return form.isVisible() && !form.isMinimized() && form.windowHandle()->isExposed(); };
    // The notification area gives the icon its place before it has docked
    // it: until then a click at that place reaches nothing.  The first hide
    // is therefore tried until the icon answers; the cycles below count
    // every click.
    QPoint icon;
    bool docked = false;
    for (int attempt = 0; attempt < 20 && !docked; ++attempt) {
        icon = form.TrayIcon().geometry().center();
        ASSERT_TRUE(DoubleClickAt(icon));
        docked = QTest::qWaitFor([&] { return form.isHidden(); }, 1000);
        if (!docked)
            std::fprintf(stderr, "attempt %d at %d,%d: no answer\n", attempt, icon.x(), icon.y());
    }
    ASSERT_TRUE(docked) << "the tray icon never answered";
    QTest::qWait(350);
    ASSERT_TRUE(DoubleClickAt(icon));
    ASSERT_TRUE(QTest::qWaitFor(shown, WaitMs)) << "not restored after docking";
    QTest::qWait(350);

    for (int cycle = 1; cycle <= 50; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        ASSERT_EQ(form.TrayIcon().geometry().center(), icon);
        ASSERT_TRUE(DoubleClickAt(icon));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.isHidden(); }, WaitMs)) << "not hidden";
        QTest::qWait(350);
        ASSERT_TRUE(form.isHidden()) << "came back by itself";

        ASSERT_TRUE(DoubleClickAt(icon));
        ASSERT_TRUE(QTest::qWaitFor(shown, WaitMs)) << "not restored";
        QTest::qWait(350); // a late minimise would hide it again now
        ASSERT_TRUE(shown()) << "hidden again after the restore";
    }
}

} // namespace
} // namespace kelvo
