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
#include "gui/TrayIconUser.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/PerUserStore.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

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
    std::string SiteAddress = ChosenSiteBaseAddress(std::nullopt, std::nullopt).Address;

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

// The window manager's minimise, as a title bar button makes it, until
// seen() says that it came.  Now and then (more often on a loaded machine)
// openbox drops the request and the window never leaves its normal state:
// no fault of the program, so the request is sent again.
bool MinimiseByWindowManager(const QWidget& window, const std::function<bool()>& seen)
{
    constexpr int Tries = 5;
    constexpr int TryMs = 2000;
    for (int attempt = 1; attempt <= Tries; ++attempt) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(window.winId())});
        if (!xdotool.waitForFinished(WaitMs) || xdotool.exitCode() != 0)
            return false;
        if (QTest::qWaitFor(seen, TryMs))
            return true;
        std::fprintf(stderr, "the window manager did not take minimise %d; sent again\n", attempt);
    }
    return false;
}

bool Shown(const QWidget& window)
{
    return window.isVisible() && !window.isMinimized() && window.windowHandle()->isExposed();
}

// openbox draws a minimise button on every dialog, whatever its hints, and
// minimises the main window with it; while the dialog is open the tray icon
// does not answer.  Neither window may stay minimised.
TEST_F(RealDesktop, SettingsDialogCannotTakeTheWindowAway)
{
    TMainForm& form = MakeForm();
    form.show();
    ASSERT_TRUE(WaitFramed(form));
    for (const bool dialogButton : {true, false}) {
        SCOPED_TRACE(dialogButton ? "the dialog's minimise" : "the main window's minimise");
        bool framed = false;
        bool minimised = false;
        bool back = false;
        {
            test::TModalDriver driver([&](QWidget& dialog) {
                framed = WaitFramed(dialog);
                if (!framed)
                    return;
                EXPECT_EQ(dialog.windowFlags() & (Qt::WindowType_Mask | Qt::WindowMinMaxButtonsHint), Qt::Dialog);
                // The minimise may be undone before a look at the windows
                // would see it; their state changes tell that it came.
                for (QWindow* window : {dialog.windowHandle(), form.windowHandle()})
                    QObject::connect(window, &QWindow::windowStateChanged, &dialog, [&](Qt::WindowState state) {
                        minimised = minimised || state == Qt::WindowMinimized;
                    });
                ASSERT_TRUE(MinimiseByWindowManager(dialogButton ? dialog : static_cast<QWidget&>(form), [&] {
                    return minimised;
                })) << "the window manager did not minimise";
                back = QTest::qWaitFor([&] { return Shown(dialog) && Shown(form); }, WaitMs);
            });
            form.SettingsButton->click();
        }
        ASSERT_TRUE(framed);
        ASSERT_TRUE(minimised);
        EXPECT_TRUE(back);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(form); }, WaitMs)) << "lost after the dialog closed";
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

// The notification-area icon as a person uses it: the pointer resting on the
// icon, a double click about every 1.5 s, the window hidden and restored
// twenty times (every fourth hide through the window manager's minimise, as
// the title bar's button makes it), the first ten while the window is idle
// and the next ten while a run goes on; then ten quick cycles, as a hurried
// person makes them.
TEST_F(RealDesktop, TrayIconHidesAndRestoresTheWindowAtAPersonsPace)
{
    using namespace std::chrono_literals;
    test::TLoopbackServer site;
    // A page that trickles for far longer than the test: the run goes on
    // until the stop button ends it, pumping at every piece.
    test::TAnswer endless = test::TAnswer::Page(std::string());
    endless.Filler = std::size_t{16} << 20; // within the largest page the program takes
    endless.TrickleBytes = 64;
    endless.TrickleInterval = 20ms;
    site.Set("/creo/1.html", endless);
    SiteAddress = site.BaseAddress(); // for the window made below
    Settings->Sections = TSectionSet::Of({0});
    test::TTempFolder target;

    TMainForm& form = MakeForm();
    QStringList errors;
    form.Desktop.ShowError = [&](QWidget*, const QString& text, const QString&) { errors << text; };
    form.DirectoryEdit->setText(target.Path());
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, WaitMs));
    form.show();
    ASSERT_TRUE(WaitFramed(form));
    if (!form.TrayIcon().isVisible())
        form.TrayIcon().show();
    // The notification area has docked the icon once it shows the icon's
    // window; before that a click at the icon's place reaches nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return form.TrayIcon().geometry().isValid()
                && std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
                       return qstrcmp(window->metaObject()->className(), "QSystemTrayIconSys") == 0
                           && window->windowHandle() && window->windowHandle()->isExposed();
                   });
        },
        WaitMs))
        << "the notification area did not dock the icon";

    int retries = 0;
    {
        SCOPED_TRACE("idle");
        test::TTrayIconUser user(form, 1500ms);
        user.Start(test::HideRestoreCycles(10, 4));
        user.WaitUntilFinished();
        retries += user.Retries();
        ASSERT_TRUE(user.Failure().isEmpty()) << user.Failure().toStdString();
        EXPECT_EQ(user.StepsDuringRun(), 0);
    }
    {
        SCOPED_TRACE("during a run");
        test::TTrayIconUser user(form, 1500ms);
        // The person starts once the run pumps, and stops the run when done.
        QTimer::singleShot(0, &form,
                           [&] { user.Start(test::HideRestoreCycles(10, 4), [&] { form.Controller().Stop(); }); });
        form.StartButton->click(); // returns when the run has ended
        user.WaitUntilFinished();
        retries += user.Retries();
        ASSERT_TRUE(user.Failure().isEmpty()) << user.Failure().toStdString();
        EXPECT_EQ(user.StepsDuringRun(), 20)
            << "the run ended early: " << errors.join(QStringLiteral("; ")).toStdString()
            << form.StatusLabel->text().toStdString();
        EXPECT_FALSE(form.Controller().Running());
    }
    {
        SCOPED_TRACE("quick");
        // The pauses stay longer than the double-click interval, so that no
        // click pairs with one of the double click before.
        const int interval = QApplication::doubleClickInterval();
        QApplication::setDoubleClickInterval(300);
        test::TTrayIconUser user(form, 350ms);
        user.Start(test::HideRestoreCycles(10));
        user.WaitUntilFinished();
        QApplication::setDoubleClickInterval(interval);
        retries += user.Retries();
        ASSERT_TRUE(user.Failure().isEmpty()) << user.Failure().toStdString();
    }
    std::fprintf(stderr, "%d double clicks or minimises did not reach the program and were repeated\n", retries);
}

} // namespace
} // namespace kelvo
