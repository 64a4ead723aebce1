// A window without a screen for whole runs in benchmarks and the long run.
// It pumps the Qt event loop as the real window does, keeps the last status
// line and title and the error boxes, and can keep the addresses the run
// asked for (taken from the downloaders' first status text of every fetch)
// and report every progress text.
#pragma once

#include "run/RunView.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

namespace kelvo::bench {

class THeadlessRunView : public TRunView {
public:
    QString DirectoryText() const override { return Directory; }
    std::int32_t FromIntervalValue() const override { return From; }
    std::int32_t ToIntervalValue() const override { return To; }

    void SetLabelText(TRunLabel label, const QString& text) override
    {
        if (label == TRunLabel::ProgressLabel && OnProgressText)
            OnProgressText(text);
        if (label != TRunLabel::StatusLabel)
            return;
        Status = text;
        if (!RecordRequests)
            return;
        for (const QString& prefix : {QStringLiteral("Клянчу страницу "), QStringLiteral("Клянчу картинку ")}) {
            if (text.startsWith(prefix) && text.endsWith(QStringLiteral("...")))
                Requested.push_back(text.mid(prefix.size(), text.size() - prefix.size() - 3).toStdString());
        }
    }
    void SetBarPosition(TRunBar bar, int position) override
    {
        if (bar == TRunBar::ProgressBar)
            Progress = position;
    }
    int BarPosition(TRunBar bar) const override { return bar == TRunBar::ProgressBar ? Progress : 0; }
    void SetSpeedBarColor(TSpeedBarColor) override { }
    void SetControlEnabled(TRunControl, bool) override { }
    void SetControlVisible(TRunControl, bool) override { }
    void SetStatisticsTimerEnabled(bool) override { }
    void SetApplicationTitle(const QString& title) override { Title = title; }
    QString ApplicationTitle() const override { return Title; }
    void SetTrayHint(const QString&) override { }
    void SetGraphMax(std::int32_t) override { }
    void AddGraphPoint(std::int32_t) override { }
    void ShowError(const QString& text, const QString& caption) override
    {
        Errors.push_back(caption + QStringLiteral(": ") + text);
    }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    // The window pauses after every report of the page scan; with
    // SkipPauses the pauses are only added up.
    void Pause(int milliseconds) override
    {
        PausedMs += milliseconds;
        if (!SkipPauses)
            QThread::msleep(static_cast<unsigned long>(milliseconds));
    }

    // Inputs.
    QString Directory;
    std::int32_t From = 1;
    std::int32_t To = 1;
    bool RecordRequests = true;
    bool SkipPauses = false;
    std::function<void(const QString& progressText)> OnProgressText;

    // What the run did.
    QString Status;
    QString Title;
    int Progress = 0;
    long long PausedMs = 0;
    std::vector<std::string> Requested;
    std::vector<QString> Errors;
};

} // namespace kelvo::bench
