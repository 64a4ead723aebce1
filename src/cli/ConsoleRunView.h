// The run's window on a console: the run controller's view for a run from
// the command line.
//
// Progress goes to standard error.  On a terminal one line is rewritten in
// place after every number and every second (percentage, number done/total,
// pages, pictures, bytes, speed, time left, in the window's texts); elsewhere
// one plain line per saved page.  Both end with a summary line.  Quiet shows
// only the errors.  Error boxes become one line each.
//
// Nothing is pumped: the Internet layer needs no events.  ProcessMessages
// only passes a stop signal on as the stop button and ticks the statistics
// timer; Pause does not pause, as there is nothing to repaint.
#pragma once

#include "run/RunView.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>

namespace kelvo::cli {

class TConsoleRunView : public TRunView {
public:
    enum class TOutput {
        LiveLine,   // a terminal
        PlainLines, // a pipe or a file
        Quiet,      // errors only
    };

    explicit TConsoleRunView(TOutput output, int columns = 0);

    QString DirectoryText() const override { return Directory; }
    std::int32_t FromIntervalValue() const override { return From; }
    std::int32_t ToIntervalValue() const override { return To; }

    void SetLabelText(TRunLabel label, const QString& text) override;
    void SetBarPosition(TRunBar bar, int position) override;
    int BarPosition(TRunBar bar) const override;
    void SetSpeedBarColor(TSpeedBarColor) override {}
    void SetControlEnabled(TRunControl, bool) override {}
    void SetControlVisible(TRunControl control, bool visible) override;
    void SetStatisticsTimerEnabled(bool enabled) override;
    void SetApplicationTitle(const QString& title) override { FTitle = title; }
    QString ApplicationTitle() const override { return FTitle; }
    void SetTrayHint(const QString&) override {}
    void SetGraphMax(std::int32_t) override {}
    void AddGraphPoint(std::int32_t) override {}
    void ShowError(const QString& text, const QString& caption) override;
    void ProcessMessages() override;
    void Pause(int) override {}
    void PageSaved(int section, std::uint32_t number) override;

    // Prints one error line (after ending a live line).
    void PrintError(const QString& text);
    // Ends the live line and prints the summary of the run.
    void Finish();

    QString Label(TRunLabel label) const;
    // Whether the run's loop was entered (the stop button was shown).
    bool LoopEntered() const { return FLoopEntered; }
    int ErrorCount() const { return FErrors; }
    int PagesSaved() const { return FPages; }

    // Inputs.
    QString Directory;
    std::int32_t From = 1;
    std::int32_t To = 1;
    // The stop button and the statistics timer's tick of the controller.
    std::function<void()> OnStop;
    std::function<void()> OnStatisticsTick;
    std::function<bool()> StopRequested;

private:
    using TClock = std::chrono::steady_clock;

    QString LiveLine() const;
    QString SummaryLine() const;
    void DrawLiveLine();
    void EndLiveLine();
    void Write(const QString& text) const;

    TOutput FOutput;
    int FColumns;
    std::map<TRunLabel, QString> FLabels;
    int FProgress = 0;
    QString FTitle;
    bool FLoopEntered = false;
    bool FStopPassedOn = false;
    bool FTimerEnabled = false;
    TClock::time_point FNextTick;
    int FPages = 0;
    QString FPendingPage;
    qsizetype FLiveLength = 0;
    int FErrors = 0;
};

} // namespace kelvo::cli
