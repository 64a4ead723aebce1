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
#include "gui/DesktopTest.h"
#include "gui/ModalDriver.h"
#include "gui/QtPrinters.h"
#include "run/RunController.h"
#include "settings/PerUserStore.h"
#include "run/Lifecycle.h"
#include "settings/Settings.h"
#include "support/TempFolder.h"
#include "widgets/GroupBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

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
            Shot->grabWindow(0).save(QStringLiteral("%1/%2%3.png")
                                         .arg(shots,
                                              QLatin1String(testing::UnitTest::GetInstance()->current_test_info()->name()),
                                              test::CoreFontsOnly ? QStringLiteral("-core") : QString()));
        Forms.clear();
        ImageMap.reset();
        Settings.reset();
    }

    TMainForm& MakeForm()
    {
        auto form = std::make_unique<TMainForm>(ProgramRunContext());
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
        static_cast<void>(
            QTest::qWaitFor([&] { return form.frameGeometry().topLeft() == QPoint(200, 60); }, WaitMs));
        EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(200, 60));
        EXPECT_EQ(form.size(), QSize(537, 294));
        CloseForm(form);
        const QString stored =
            TPerUserStore().ReadString(QStringLiteral("MainForm"), QStringLiteral("NormPos")).value_or(QString());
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

// The width a control needs to show its own text in one line, and the
// width it has for it.
struct TFit {
    QString Text;
    int Needed = 0;
    int Available = 0;
    int InkHeight = 0;
    int Height = 0;
};

TFit FitOf(const QWidget& control)
{
    TFit fit;
    const QFontMetrics metrics(control.font());
    QRect room = control.contentsRect();
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        fit.Text = label->text();
    } else if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        fit.Text = box->text();
        const int indicator = control.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control)
            + control.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &control);
        room.setLeft(room.left() + indicator);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        fit.Text = button->text();
        room.adjust(2, 0, -2, 0);
    } else if (const auto* group = dynamic_cast<const TGroupBox*>(&control)) {
        fit.Text = group->title();
        room = group->FrameRect().adjusted(8, 0, -8, 0);
    }
    fit.Needed = metrics.horizontalAdvance(fit.Text);
    fit.Available = room.width();
    fit.InkHeight = metrics.tightBoundingRect(fit.Text).height();
    fit.Height = room.height();
    return fit;
}

// Every one-line text of a window against its control, and the group
// titles against the first row of their contents.
void ExpectDesignTextsFit(const QWidget& window)
{
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(control);
        if (label && label->wordWrap()) {
            // The three lines of the window's motto.
            const int needed = label->heightForWidth(label->contentsRect().width());
            EXPECT_LE(needed, label->contentsRect().height()) << control->objectName().toStdString();
            continue;
        }
        if (!label && !qobject_cast<const QAbstractButton*>(control) && !dynamic_cast<const TGroupBox*>(control))
            continue;
        const TFit fit = FitOf(*control);
        if (fit.Text.isEmpty())
            continue;
        SCOPED_TRACE(control->objectName().toStdString() + " \"" + fit.Text.toStdString() + "\" in "
                     + QFontInfo(control->font()).family().toStdString() + " "
                     + QFontInfo(control->font()).styleName().toStdString());
        EXPECT_LE(fit.Needed, fit.Available);
        if (!dynamic_cast<const TGroupBox*>(control)) {
            EXPECT_LE(fit.InkHeight, fit.Height);
        }
    }
    const auto groups = window.findChildren<QGroupBox*>();
    EXPECT_FALSE(groups.isEmpty());
    for (const QGroupBox* box : groups) {
        const auto* group = dynamic_cast<const TGroupBox*>(box);
        ASSERT_NE(group, nullptr) << box->objectName().toStdString() << " is drawn by the style";
        const QRect title = group->TitleRect();
        const QRect frame = group->FrameRect();
        for (const QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            SCOPED_TRACE(group->objectName().toStdString() + " over " + child->objectName().toStdString());
            // The frame's top line and the title lie above the first row.
            EXPECT_LT(frame.top(), child->geometry().top());
            EXPECT_LE(title.bottom(), child->geometry().top());
        }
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
        ExpectDesignTextsFit(form);
    }
    bool seen = false;
    {
        test::TModalDriver driver([&](QWidget& modal) {
            seen = WaitFramed(modal);
            SCOPED_TRACE("settings dialog");
            ExpectDesignTextsFit(modal);
        });
        form.SettingsButton->click();
    }
    EXPECT_TRUE(seen);

    // The texts that a run writes fit as well, while it goes on and after.
    form.Controller().EnableControls(false);
    {
        SCOPED_TRACE("running");
        ExpectDesignTextsFit(form);
    }
    form.Controller().EnableControls(true);
    {
        SCOPED_TRACE("after the run");
        ExpectDesignTextsFit(form);
    }
}

// A double click of the left button at a place of the screen, through the X
// server's input, as a user's mouse makes it.
bool DoubleClickAt(const QPoint& place)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(place.x()),
                   QString::number(place.y()), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                   QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("1")});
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
    QApplication::setDoubleClickInterval(200);
    const auto shown = [&] {
        return form.isVisible() && !form.isMinimized() && form.windowHandle()->isExposed();
    };
    for (int cycle = 1; cycle <= 50; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        const QPoint icon = form.TrayIcon().geometry().center();
        ASSERT_TRUE(DoubleClickAt(icon));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.isHidden(); }, WaitMs)) << "not hidden";
        QTest::qWait(250);
        ASSERT_TRUE(form.isHidden()) << "came back by itself";

        ASSERT_TRUE(DoubleClickAt(icon));
        ASSERT_TRUE(QTest::qWaitFor(shown, WaitMs)) << "not restored";
        QTest::qWait(250); // a late minimise would hide it again now
        ASSERT_TRUE(shown()) << "hidden again after the restore";
    }
}

} // namespace
} // namespace kelvo
