// A person at the notification area of a real desktop: double clicks on the
// program's tray icon through the X server's input with the pointer resting
// on the icon, or minimises the window through the window manager, one step
// after another at a person's pace.
//
// It records every activation that the program's icon receives, so that it
// tells its own misses from the program's faults: a double click that never
// reached the program as one (under load the X server may deliver it as two
// single clicks, or a click may land before the icon is docked) is reported
// and tried again; a double click that arrived and was not answered, or an
// answer that does not last, fails.  In the same way a window manager's
// minimise that never minimised the window (openbox drops one now and then)
// is sent again; one that did and was not answered fails.
//
// It runs from the event loop (a timer and asynchronous xdotool processes),
// so it acts from the message pumps of a run just as from an idle window's
// event loop.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace kelvo {
class TMainForm;
}

namespace kelvo::test {

struct TTrayStep {
    enum class TAction { IconDoubleClick, WindowManagerMinimise };
    TAction Action = TAction::IconDoubleClick;
    bool Shown = false; // the outcome: shown and exposed, or hidden in the tray
};

// Hide and restore, count times; every hideByWindowManager-th hide (0: none)
// goes through the window manager's minimise instead of the icon.
std::vector<TTrayStep> HideRestoreCycles(int count, int hideByWindowManager = 0);

class TTrayIconUser : public QObject {
public:
    TTrayIconUser(TMainForm& form, std::chrono::milliseconds pace);

    // Moves the pointer onto the icon and begins the steps; returns at once.
    // `finished` is called from the event loop after the last step or the
    // first failure.
    void Start(std::vector<TTrayStep> steps, std::function<void()> finished = {});

    // Runs the event loop until the last step or the first failure, as the
    // program's own loop runs: without the pauses between rounds of events
    // that a polling wait makes, which would change how soon the window
    // answers the window manager and hide faults that depend on it.
    void WaitUntilFinished();

    bool Finished() const { return FFinished; }
    // Empty when every step had its outcome.
    const QString& Failure() const { return FFailure; }
    int StepsDone() const { return FStepsDone; }
    // Steps acted while the window's run went on.
    int StepsDuringRun() const { return FStepsDuringRun; }
    // Double clicks that did not reach the program as one, and window
    // manager's minimises that did not come, repeated.
    int Retries() const { return FRetries; }

private:
    enum class TPhase { Act, AwaitInput, AwaitOutcome, Rest, Settle };

    void Poll();
    void Act();
    void AwaitInput();
    void Missed(const QString& heard);
    bool Reached(bool shown) const;
    // The window manager's minimise of the step has not come.
    bool MinimiseDropped() const;
    void Fail(const QString& what);
    void Finish();
    QString HeardSinceAct() const;
    bool HeardDoubleClick() const;
    qint64 Elapsed(qint64 since) const { return FClock.elapsed() - since; }

    // Where the icon is now (the notification area may move it).
    QPoint IconPlace() const;

    TMainForm& FForm;
    std::chrono::milliseconds FPace;
    std::vector<TTrayStep> FSteps;
    std::function<void()> FFinishedHandler;
    QTimer FTimer;
    QEventLoop* FLoop = nullptr;
    QProcess FXdotool;
    QElapsedTimer FClock;
    std::vector<QSystemTrayIcon::ActivationReason> FHeard;
    std::size_t FHeardAtAct = 0;
    bool FMinimisedSinceAct = false;
    TPhase FPhase = TPhase::Act;
    qint64 FActedAt = 0;
    qint64 FInputAt = -1;
    int FStepsDone = 0;
    int FStepsDuringRun = 0;
    int FRetries = 0;
    int FStepRetries = 0;
    bool FFinished = false;
    QString FFailure;
};

} // namespace kelvo::test
