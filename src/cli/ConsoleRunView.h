// The run's window on a console: the run controller's view for a run from
// the command line.
//
// It keeps the labels that the run writes and prints them through a
// TProgressPrinter: on a terminal the live line after every number and every
// second (percentage, number done/total, pages, pictures, bytes, speed, time
// left, in the window's texts, shortened or left out as the terminal
// narrows, the first four never), then during the library step the step's
// own line (TLibraryLine); elsewhere one plain line per saved page; in the
// end a summary.  Error boxes become error lines; so do the fetches that
// failed (address and reason) and, unless quiet, those tried again.
//
// Nothing is pumped: the Internet layer needs no events.  ProcessMessages
// only passes every new stop request on as the stop button (one during the
// download, and one more during the library step) and ticks the statistics
// timer; Pause does not pause, as there is nothing to repaint.
#pragma once

#include "cli/LibraryLine.h"
#include "cli/LiveLine.h"
#include "cli/ProgressPrinter.h"
#include "run/RunView.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>

namespace kelvo::cli {

class TConsoleRunView : public TRunView {
public:
    explicit TConsoleRunView(TProgressPrinter& printer);

    QString DirectoryText() const override { return Directory; }
    std::int32_t FromIntervalValue() const override { return From; }
    std::int32_t ToIntervalValue() const override { return To; }

    void SetLabelText(TRunLabel label, const QString& text) override;
    void SetBarPosition(TRunBar bar, int position) override;
    int BarPosition(TRunBar bar) const override;
    void SetSpeedBarColor(TSpeedBarColor) override { }
    void SetControlEnabled(TRunControl, bool) override { }
    void SetControlVisible(TRunControl control, bool visible) override;
    void SetStatisticsTimerEnabled(bool enabled) override;
    void SetApplicationTitle(const QString& title) override { FTitle = title; }
    QString ApplicationTitle() const override { return FTitle; }
    void SetTrayHint(const QString&) override { }
    void SetGraphMax(std::int32_t) override { }
    void AddGraphPoint(std::int32_t) override { }
    void ShowError(const QString& text, const QString& caption) override;
    void ShowNotice(const QString& text, const QString& caption) override;
    void ProcessMessages() override;
    void Pause(int) override { }
    void PageSaved(int section, std::uint32_t number) override;
    void FetchRetried(const TFetchTrouble& trouble) override;
    void FetchFailed(const TFetchTrouble& trouble) override;
    void LibraryProgress(const TLibraryProgress& progress) override;
    void LibraryStepEnded(const TLibraryStepResult& result) override;

    // Prints the summary of the run, when its loop was entered.
    void Finish();

    QString Label(TRunLabel label) const;
    // Whether the run's loop was entered (the stop button was shown).
    bool LoopEntered() const { return FLoopEntered; }
    int ErrorCount() const { return FErrors; }
    // Whether the library step after the loop was stopped before its end.
    bool LibraryStepStopped() const { return FLibraryStepStopped; }
    // The pages saved.
    int Pages() const { return FPages; }

    // Inputs.
    QString Directory;
    std::int32_t From = 1;
    std::int32_t To = 1;
    // The stop requests so far, asked at every pump; whenever they are more
    // than before, OnStop (the stop button) is called.
    std::function<int()> StopRequests;
    std::function<void()> OnStop;
    // The library step begins (its first report).
    std::function<void()> OnLibraryStep;
    // The statistics timer's tick.
    std::function<void()> OnStatisticsTick;
    // Printed when the run's loop is entered (what it copies, and where to).
    std::function<QString()> StartNote;
    // The numbers of the range, when the run's loop is entered (the
    // controller's for a range it finds itself); unset: the inputs'.
    std::function<std::int64_t()> NumberCount;

private:
    using TClock = std::chrono::steady_clock;

    std::vector<TLiveField> LiveFields() const;
    QStringList SummaryFields() const;
    void DrawLiveLine();

    TProgressPrinter& FPrinter;
    std::map<TRunLabel, QString> FLabels;
    int FProgress = 0;
    QString FTitle;
    bool FLoopEntered = false;
    int FStopsPassedOn = 0;
    bool FTimerEnabled = false;
    TClock::time_point FNextTick;
    int FPages = 0;
    QString FPendingPage;
    int FErrors = 0;
    int FRetries = 0;
    TLiveLayout FLayout;
    // The library step: under way (its line is the live line), and how it ended.
    bool FInLibraryStep = false;
    bool FLibraryStepStopped = false;
    TLibraryProgress FLibraryProgress;
    TLibraryLine FLibraryLine;
};

} // namespace kelvo::cli
