#include "cli/ConsoleRunView.h"

#include "fs/CopyLayout.h"
#include "run/RunTexts.h"

#include <QStringList>

namespace kelvo::cli {
namespace {

constexpr std::chrono::milliseconds StatisticsInterval{1000};

// The parts that have a text, two blanks apart.
QString Joined(QStringList parts)
{
    parts.removeAll(QString());
    return parts.join(QStringLiteral("  "));
}

QString PauseText(std::chrono::milliseconds pause)
{
    if (pause.count() % 1000 == 0)
        return QStringLiteral("%1 с").arg(pause.count() / 1000);
    return QStringLiteral("%1 мс").arg(pause.count());
}

} // namespace

TConsoleRunView::TConsoleRunView(TProgressPrinter& printer)
    : FPrinter(printer)
{
    // The idle window's speed, until the first tick of the statistics timer.
    FLabels[TRunLabel::SpeedLabel] = QStringLiteral("Скорасть: ") + SpeedText(0);
}

void TConsoleRunView::SetLabelText(TRunLabel label, const QString& text)
{
    FLabels[label] = text;
    if (!FTimerEnabled)
        return; // not inside the run's loop
    if (label == TRunLabel::ProgressLabel) {
        // The progress step of a number, after its page and pictures.
        if (!FPendingPage.isEmpty())
            FPrinter.Line(text + QLatin1Char(' ') + FPendingPage);
        FPendingPage.clear();
    } else if (label == TRunLabel::TimeRemainLabel) {
        // The last label of every statistics refresh.
        FPrinter.Live(LiveLine());
    }
}

QString TConsoleRunView::Label(TRunLabel label) const
{
    auto it = FLabels.find(label);
    return it == FLabels.end() ? QString() : it->second;
}

void TConsoleRunView::SetBarPosition(TRunBar bar, int position)
{
    if (bar == TRunBar::ProgressBar)
        FProgress = position;
}

int TConsoleRunView::BarPosition(TRunBar bar) const
{
    return bar == TRunBar::ProgressBar ? FProgress : 0;
}

void TConsoleRunView::SetControlVisible(TRunControl control, bool visible)
{
    if (control == TRunControl::StopButton && visible && !FLoopEntered) {
        FLoopEntered = true;
        if (!StartNote.isEmpty())
            FPrinter.Note(StartNote);
    }
}

void TConsoleRunView::SetStatisticsTimerEnabled(bool enabled)
{
    FTimerEnabled = enabled;
    FNextTick = TClock::now() + StatisticsInterval;
}

void TConsoleRunView::ShowError(const QString& text, const QString& /*caption*/)
{
    ++FErrors;
    FPrinter.Error(text);
}

void TConsoleRunView::ShowNotice(const QString& text, const QString& /*caption*/)
{
    FPrinter.Error(text); // a line of its own on standard error, though the run goes on
}

void TConsoleRunView::ProcessMessages()
{
    if (!FStopPassedOn && StopRequested && StopRequested()) {
        FStopPassedOn = true;
        if (OnStop)
            OnStop();
    }
    // A timer that ticks only when looked at, as the window's does: a late
    // tick counts as one, and ticks never queue up.
    if (FTimerEnabled && TClock::now() >= FNextTick) {
        FNextTick = TClock::now() + StatisticsInterval;
        if (OnStatisticsTick)
            OnStatisticsTick();
        FPrinter.Live(LiveLine()); // with the new speed
    }
}

void TConsoleRunView::PageSaved(int section, std::uint32_t number)
{
    ++FPages;
    FPendingPage = QString::fromStdString(PageRelativePath(TArticle{section, number}));
}

void TConsoleRunView::FetchRetried(const TFetchTrouble& trouble)
{
    ++FRetries;
    // The address and the reason are the server's words: no placeholders in them.
    FPrinter.Warning(ShownAddress(trouble.Address) + QStringLiteral(": ") + trouble.Reason
                     + QStringLiteral("; попытка %1 из %2 через %3")
                           .arg(trouble.Attempt + 1)
                           .arg(trouble.Tries)
                           .arg(PauseText(trouble.Pause)));
}

void TConsoleRunView::FetchFailed(const TFetchTrouble& trouble)
{
    FPrinter.Error(FetchFailureText(trouble));
}

QString TConsoleRunView::LiveLine() const
{
    return Joined({Label(TRunLabel::ProgressLabel), QStringLiteral("Страниц: %1").arg(FPages),
                   Label(TRunLabel::ImagesSizeTotalLabel) + QLatin1Char(' ') + Label(TRunLabel::ImagesTotalLabel),
                   Label(TRunLabel::DownloadedTotalLabel), Label(TRunLabel::SpeedLabel),
                   Label(TRunLabel::TimeRemainLabel)});
}

QString TConsoleRunView::SummaryLine() const
{
    return Joined({Label(TRunLabel::ProgressLabel), QStringLiteral("Страниц: %1").arg(FPages),
                   Label(TRunLabel::HtmlSizeTotalLabel),
                   Label(TRunLabel::ImagesSizeTotalLabel) + QLatin1Char(' ') + Label(TRunLabel::ImagesTotalLabel),
                   Label(TRunLabel::DownloadedTotalLabel), Label(TRunLabel::TimeElapsedLabel),
                   Label(TRunLabel::MaxSpeedLabel),
                   FRetries > 0 ? QStringLiteral("Повторов: %1").arg(FRetries) : QString()});
}

void TConsoleRunView::Finish()
{
    if (FLoopEntered)
        FPrinter.Summary(SummaryLine());
}

} // namespace kelvo::cli
