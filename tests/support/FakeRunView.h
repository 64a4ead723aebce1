// A window for run tests: records everything the run does to it and lets a
// test act from inside the message pump (for example, press the stop button).
#pragma once

#include "run/RunView.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kelvo::test {

class TFakeRunView : public TRunView {
public:
    QString DirectoryText() const override { return Directory; }
    std::int32_t FromIntervalValue() const override { return From; }
    std::int32_t ToIntervalValue() const override { return To; }

    void SetLabelText(TRunLabel label, const QString& text) override
    {
        Labels[label] = text;
        History[label].push_back(text);
    }
    void SetBarPosition(TRunBar bar, int position) override { Bars[bar] = position; }
    int BarPosition(TRunBar bar) const override
    {
        auto it = Bars.find(bar);
        return it == Bars.end() ? 0 : it->second;
    }
    void SetSpeedBarColor(TSpeedBarColor color) override { SpeedBarColor = color; }
    void SetControlEnabled(TRunControl control, bool enabled) override { Enabled[control] = enabled; }
    void SetControlVisible(TRunControl control, bool visible) override { Visible[control] = visible; }
    void SetStatisticsTimerEnabled(bool enabled) override { TimerEnabled = enabled; }
    void SetApplicationTitle(const QString& title) override { Title = title; }
    QString ApplicationTitle() const override { return Title; }
    void SetTrayHint(const QString& hint) override { TrayHint = hint; }
    void SetGraphMax(std::int32_t max) override { GraphMax = max; }
    void AddGraphPoint(std::int32_t value) override { GraphPoints.push_back(value); }
    void ShowError(const QString& text, const QString& caption) override { Errors.emplace_back(text, caption); }
    void ShowNotice(const QString& text, const QString& caption) override { Notices.emplace_back(text, caption); }
    void ProcessMessages() override
    {
        ++Pumps;
        if (OnPump)
            OnPump();
    }
    void Pause(int milliseconds) override { Paused += milliseconds; }
    void FetchRetried(const TFetchTrouble& trouble) override
    {
        Retried.push_back(trouble);
        if (OnRetry)
            OnRetry();
    }
    void FetchFailed(const TFetchTrouble& trouble) override { Failed.push_back(trouble); }
    void SetStatusHint(const QString& hint) override { StatusHint = hint; }
    void LibraryProgress(const TLibraryProgress& progress) override
    {
        LibraryReports.push_back(progress);
        if (OnLibraryProgress)
            OnLibraryProgress(progress);
    }
    void LibraryStepEnded(const TLibraryStepResult& result) override { LibraryResult = result; }

    QString Label(TRunLabel label) const
    {
        auto it = Labels.find(label);
        return it == Labels.end() ? QString() : it->second;
    }

    // Inputs.
    QString Directory;
    std::int32_t From = 1;
    std::int32_t To = 1;
    std::function<void()> OnPump;
    std::function<void()> OnRetry;
    std::function<void(const TLibraryProgress&)> OnLibraryProgress;

    // What the run did.
    std::map<TRunLabel, QString> Labels;
    std::map<TRunLabel, std::vector<QString>> History;
    std::map<TRunBar, int> Bars;
    TSpeedBarColor SpeedBarColor = TSpeedBarColor::Red;
    std::map<TRunControl, bool> Enabled;
    std::map<TRunControl, bool> Visible;
    bool TimerEnabled = false;
    QString Title;
    QString TrayHint;
    std::int32_t GraphMax = 1024;
    std::vector<std::int32_t> GraphPoints;
    std::vector<std::pair<QString, QString>> Errors;
    std::vector<std::pair<QString, QString>> Notices;
    int Pumps = 0;
    int Paused = 0;
    std::vector<TFetchTrouble> Retried;
    std::vector<TFetchTrouble> Failed;
    QString StatusHint;
    std::vector<TLibraryProgress> LibraryReports;
    std::optional<TLibraryStepResult> LibraryResult;
};

} // namespace kelvo::test
