#include "gui/TrayIconUser.h"

#include "forms/MainForm.h"
#include "run/RunController.h"

#include <QApplication>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace kelvo::test {
namespace {

// Limits only, so that a fault fails the test instead of hanging it.
constexpr qint64 OutcomeLimitMs = 10000;
// Clicks that went out and of which nothing arrived for this long were
// lost; so was a window manager's minimise that has not minimised the
// window by then.
constexpr qint64 LostAfterMs = 3000;
// The longest that a person's steps may take altogether.
constexpr int StepsLimitMs = 240000;
// A double click is tried this many times before the icon counts as deaf.
constexpr int TriesPerStep = 8;

QString ReasonName(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return QStringLiteral("click");
    case QSystemTrayIcon::DoubleClick:
        return QStringLiteral("double click");
    case QSystemTrayIcon::Context:
        return QStringLiteral("context");
    case QSystemTrayIcon::MiddleClick:
        return QStringLiteral("middle click");
    case QSystemTrayIcon::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

// The list alternates hide and restore, starting from a shown window, and has 2 * count steps. The
// restore is a double click on the icon even after a hide through the window manager.
std::vector<TTrayStep> HideRestoreCycles(int count, int hideByWindowManager)
{
    std::vector<TTrayStep> steps;
    for (int cycle = 1; cycle <= count; ++cycle) {
        // Zero is tested first, since it means "none" and would otherwise be the divisor. With
        // count 3 and hideByWindowManager 2, only the second cycle hides through the window
        // manager.
        const bool byWindowManager = hideByWindowManager > 0 && cycle % hideByWindowManager == 0;
        steps.push_back(
            {byWindowManager ? TTrayStep::TAction::WindowManagerMinimise : TTrayStep::TAction::IconDoubleClick, false});
        steps.push_back({TTrayStep::TAction::IconDoubleClick, true});
    }
    return steps;
}

TTrayIconUser::TTrayIconUser(TMainForm& form, std::chrono::milliseconds pace)
    : FForm(form)
    , FPace(pace)
{
    // Connected after the window's own handler, so an activation is recorded
    // once the window has answered it.
    connect(&form.TrayIcon(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { FHeard.push_back(reason); });
    if (QWindow* window = form.windowHandle())
        connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            FMinimisedSinceAct = FMinimisedSinceAct || state == Qt::WindowMinimized;
        });
    FTimer.setInterval(50);
    connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
}

// Needs at least one step, since Poll reads the current step before it looks at the phase. FHeard
// keeps its older entries; Act marks where those of a try begin.
void TTrayIconUser::Start(std::vector<TTrayStep> steps, std::function<void()> finished)
{
    FSteps = std::move(steps);
    FFinishedHandler = std::move(finished);
    FStepsDone = FStepsDuringRun = FRetries = FStepRetries = 0;
    FFinished = false;
    FFailure.clear();
    FPhase = TPhase::Act;
    FClock.start();

    const QPoint icon = IconPlace();
    QProcess pointer;
    pointer.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y())});
    // The wait also returns false when the process could not be started, so a missing xdotool ends
    // here too.
    if (!pointer.waitForFinished(static_cast<int>(OutcomeLimitMs)) || pointer.exitCode() != 0) {
        Fail(QStringLiteral("xdotool could not move the pointer"));
        return;
    }
    FTimer.start();
}

void TTrayIconUser::WaitUntilFinished()
{
    // Start may have failed already. Finish then found no loop to quit, and exec would run on
    // until the time limit.
    if (FFinished)
        return;
    QEventLoop loop;
    FLoop = &loop;
    // The loop is the context of this single shot, so the limit dies with the loop and cannot fail
    // steps that have finished.
    QTimer::singleShot(StepsLimitMs, &loop, [this] { Fail(QStringLiteral("the steps took too long")); });
    loop.exec();
    // The loop lives on the stack, and Finish must not reach it through this pointer once it is
    // gone.
    FLoop = nullptr;
}

void TTrayIconUser::Poll()
{
    if (FFinished)
        return;
    const TTrayStep& step = FSteps[static_cast<std::size_t>(FStepsDone)];
    switch (FPhase) {
    case TPhase::Act:
        Act();
        break;
    case TPhase::AwaitInput:
        AwaitInput();
        break;
    case TPhase::AwaitOutcome:
        if (Reached(step.Shown))
            FPhase = TPhase::Rest;
        else if (MinimiseDropped())
            Missed(HeardSinceAct());
        else if (Elapsed(FInputAt) > OutcomeLimitMs)
            Fail(step.Shown ? QStringLiteral("not restored") : QStringLiteral("not hidden"));
        break;
    case TPhase::Rest:
        // The person waits from the last click on before the next step; what
        // the window shows must last meanwhile (a late minimise or a late
        // showing would undo it).
        if (!Reached(step.Shown)) {
            Fail(step.Shown ? QStringLiteral("hidden again after the restore") : QStringLiteral("came back by itself"));
        } else if (Elapsed(FInputAt) >= FPace.count()) {
            FStepRetries = 0;
            if (++FStepsDone == static_cast<int>(FSteps.size()))
                Finish();
            else
                FPhase = TPhase::Act;
        }
        break;
    case TPhase::Settle:
        // No click of the next try may pair with one of the last.  What was
        // taken for lost may still come, late: then it is the step's input.
        if (step.Action == TTrayStep::TAction::WindowManagerMinimise ? FMinimisedSinceAct : HeardDoubleClick())
            FPhase = TPhase::AwaitOutcome;
        else if (!Reached(!step.Shown))
            Fail(QStringLiteral("the window changed before the double click arrived"));
        else if (Elapsed(FInputAt) > 2 * QApplication::doubleClickInterval())
            FPhase = TPhase::Act;
        break;
    }
}

void TTrayIconUser::Act()
{
    const TTrayStep& step = FSteps[static_cast<std::size_t>(FStepsDone)];
    if (FStepRetries == 0 && FForm.Controller().Running())
        ++FStepsDuringRun;
    FHeardAtAct = FHeard.size();
    FMinimisedSinceAct = false;
    FActedAt = FClock.elapsed();
    FInputAt = -1;
    if (step.Action == TTrayStep::TAction::IconDoubleClick) {
        // Aimed at where the icon is now; the pointer is there already
        // unless the notification area has moved the icon.
        const QPoint icon = IconPlace();
        FXdotool.start(QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()),
                        QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                        QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("1")});
    } else
        FXdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(FForm.winId())});
    FPhase = TPhase::AwaitInput;
}

void TTrayIconUser::AwaitInput()
{
    const TTrayStep& step = FSteps[static_cast<std::size_t>(FStepsDone)];
    if (FXdotool.state() != QProcess::NotRunning) {
        if (Elapsed(FActedAt) > OutcomeLimitMs)
            Fail(QStringLiteral("xdotool did not finish"));
        return;
    }
    if (FInputAt < 0) {
        // The X server has taken the input once xdotool has ended.
        FInputAt = FClock.elapsed();
        if (FXdotool.exitStatus() != QProcess::NormalExit || FXdotool.exitCode() != 0) {
            Fail(QStringLiteral("xdotool failed"));
            return;
        }
    }
    if (step.Action == TTrayStep::TAction::WindowManagerMinimise) {
        FPhase = TPhase::AwaitOutcome;
        return;
    }
    const auto first = FHeard.begin() + static_cast<std::ptrdiff_t>(FHeardAtAct);
    if (HeardDoubleClick())
        FPhase = TPhase::AwaitOutcome;
    else if (!Reached(!step.Shown))
        Fail(QStringLiteral("the window changed before the double click arrived"));
    else if (std::count(first, FHeard.end(), QSystemTrayIcon::Trigger) >= 2 || Elapsed(FInputAt) > LostAfterMs)
        Missed(HeardSinceAct());
}

void TTrayIconUser::Missed(const QString& heard)
{
    ++FRetries;
    const bool byWindowManager = FSteps[static_cast<std::size_t>(FStepsDone)].Action
        == TTrayStep::TAction::WindowManagerMinimise;
    if (byWindowManager)
        std::fprintf(stderr, "step %d: the window manager did not minimise the window; tried again\n", FStepsDone + 1);
    else
        std::fprintf(stderr, "step %d: the double click reached the program as [%s]; tried again\n", FStepsDone + 1,
                     heard.toLocal8Bit().constData());
    if (++FStepRetries >= TriesPerStep) {
        Fail(byWindowManager ? QStringLiteral("the window manager never minimised the window")
                             : QStringLiteral("the icon never received a double click"));
        return;
    }
    FPhase = TPhase::Settle;
}

bool TTrayIconUser::MinimiseDropped() const
{
    const TTrayStep& step = FSteps[static_cast<std::size_t>(FStepsDone)];
    return step.Action == TTrayStep::TAction::WindowManagerMinimise && !FMinimisedSinceAct && Reached(true)
        && Elapsed(FInputAt) > LostAfterMs;
}

QPoint TTrayIconUser::IconPlace() const
{
    return FForm.TrayIcon().geometry().center();
}

// The two answers are not opposites. A window that is minimised but not hidden, or shown but not
// yet exposed, gives false for both, so a step waits through such states. A window without a
// native handle counts as not exposed.
bool TTrayIconUser::Reached(bool shown) const
{
    const QWindow* window = FForm.windowHandle();
    const bool exposed = window && window->isExposed();
    if (shown)
        return FForm.isVisible() && !FForm.isMinimized() && exposed;
    return FForm.isHidden() && !exposed;
}

bool TTrayIconUser::HeardDoubleClick() const
{
    return std::find(FHeard.begin() + static_cast<std::ptrdiff_t>(FHeardAtAct), FHeard.end(),
                     QSystemTrayIcon::DoubleClick)
        != FHeard.end();
}

QString TTrayIconUser::HeardSinceAct() const
{
    QStringList names;
    for (std::size_t i = FHeardAtAct; i < FHeard.size(); ++i)
        names << ReasonName(FHeard[i]);
    return names.join(QStringLiteral(", "));
}

void TTrayIconUser::Fail(const QString& what)
{
    // The last three texts go in through one arg call, so a percent sign in one of them is not
    // taken for a place marker. The step is looked up only while FStepsDone is within the list.
    FFailure = QStringLiteral("step %1 of %2 (%3): %4; the program heard [%5]")
                   .arg(FStepsDone + 1)
                   .arg(FSteps.size())
                   .arg(FStepsDone < static_cast<int>(FSteps.size())
                                && FSteps[static_cast<std::size_t>(FStepsDone)].Shown
                            ? QStringLiteral("restore")
                            : QStringLiteral("hide"),
                        what, HeardSinceAct());
    Finish();
}

// The result is set before the handler runs, so the handler can read Finished and Failure. The
// loop is told to quit after that, and there is none when nobody waits.
void TTrayIconUser::Finish()
{
    FTimer.stop();
    FFinished = true;
    if (FFinishedHandler)
        FFinishedHandler();
    if (FLoop)
        FLoop->quit();
}

} // namespace kelvo::test
