// The window as the run controller sees it: the narrow set of things a run
// reads from and does to its window.  The main window implements it; tests
// implement it with a recording fake, so that whole runs can be driven and
// observed without a real window.
#pragma once

#include "library/LibraryStep.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

namespace kelvo {

// Controls whose enabled or visible state the run switches.
enum class TRunControl {
    SettingsButton,
    ExitButton,
    IntervalGroupBox, // with everything inside it (the range inputs and their labels)
    DirectoryEdit,
    BrowseButton,
    StartButton,
    StopButton,
    TimeRemainLabel,
};

// The labels that the run writes.
enum class TRunLabel {
    StatusLabel,
    ProgressLabel,
    DownloadedTotalLabel,
    HtmlSizeTotalLabel,
    ImagesSizeTotalLabel,
    ImagesTotalLabel,
    TimeElapsedLabel,
    TimeRemainLabel,
    SpeedLabel,
    MaxSpeedLabel,
};

enum class TRunBar {
    ProgressBar,
    SpeedProgressBar,
};

enum class TSpeedBarColor {
    Red,
    Yellow,
    Lime,
};

// A fetch that failed: the address, the reason in words, the attempt that
// failed of the attempts allowed, and (when it is tried again) the pause
// before the next one.
struct TFetchTrouble {
    std::string Address;
    QString Reason;
    int Attempt = 1;
    int Tries = 1;
    std::chrono::milliseconds Pause{0};
};

class TRunView {
public:
    virtual ~TRunView() = default;

    // The inputs of a run.  The range inputs give their value: a text that is
    // not a whole number reads as 1, and values lie within 1..2147483647.
    virtual QString DirectoryText() const = 0;
    virtual std::int32_t FromIntervalValue() const = 0;
    virtual std::int32_t ToIntervalValue() const = 0;

    virtual void SetLabelText(TRunLabel label, const QString& text) = 0;
    virtual void SetBarPosition(TRunBar bar, int position) = 0;
    virtual int BarPosition(TRunBar bar) const = 0;
    virtual void SetSpeedBarColor(TSpeedBarColor color) = 0;

    // IntervalGroupBox switches the box and everything inside it.
    virtual void SetControlEnabled(TRunControl control, bool enabled) = 0;
    virtual void SetControlVisible(TRunControl control, bool visible) = 0;

    // The statistics timer (one second, ticking only during a run).
    virtual void SetStatisticsTimerEnabled(bool enabled) = 0;

    // The application title (the task-bar text) and the notification-area hint.
    virtual void SetApplicationTitle(const QString& title) = 0;
    virtual QString ApplicationTitle() const = 0;
    virtual void SetTrayHint(const QString& hint) = 0;

    // The speed graph: its Max, and a new newest point of channel 0.
    virtual void SetGraphMax(std::int32_t max) = 0;
    virtual void AddGraphPoint(std::int32_t value) = 0;

    // A modal message box with the error icon and an OK button.
    virtual void ShowError(const QString& text, const QString& caption) = 0;
    // The same box for something the user should know that does not end
    // the run; a view without boxes says it without counting a failure.
    virtual void ShowNotice(const QString& text, const QString& caption) { ShowError(text, caption); }

    // Dispatches every waiting message of the window, then returns.
    virtual void ProcessMessages() = 0;
    // Pauses for the given number of milliseconds.
    virtual void Pause(int milliseconds) = 0;

    // A present page has just been written as <section path>/<number>.html
    // (its pictures follow).  The window has no use for it.
    virtual void PageSaved(int /*section*/, std::uint32_t /*number*/) { }

    // A fetch failed and is tried again after the pause; and a fetch failed
    // for good (its result is the run's to judge).  The window has no use
    // for them: it tries once and shows the result's text at the end.
    virtual void FetchRetried(const TFetchTrouble& /*trouble*/) { }
    virtual void FetchFailed(const TFetchTrouble& /*trouble*/) { }

    // The hint of the status line, for what its text does not say: emptied
    // when a run's loop starts; when it ends, the address and the reason of
    // the failure that ended it (FetchFailureText), or where the copy's
    // index is (IndexHintText).
    virtual void SetStatusHint(const QString& /*hint*/) { }

    // The library step after the loop, when the settings ask for it: where
    // it is, at its start and after every page and every file of the search
    // (the run writes the status line for it too, LibraryProgressText, and
    // pumps after each), and what it did.
    virtual void LibraryProgress(const TLibraryProgress& /*progress*/) { }
    virtual void LibraryStepEnded(const TLibraryStepResult& /*result*/) { }
};

} // namespace kelvo
