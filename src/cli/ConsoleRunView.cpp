#include "cli/ConsoleRunView.h"

#include "fs/CopyLayout.h"
#include "run/RunTexts.h"

#include <QStringList>

#include <cmath>

namespace kelvo::cli {
namespace {

constexpr std::chrono::milliseconds StatisticsInterval{1000};

// The fields of the live line, and the order in which they give way as the
// terminal narrows: the labels of the totals shorten, then those of the
// speed and the time left; then the totals go; last the speed and the time
// left take their shortest forms.  The percentage and count never change.
enum TField : int {
    ProgressField,
    PagesField,
    PicturesField,
    DownloadedField,
    SpeedField,
    LeftField,
};

std::vector<int> LiveSteps()
{
    return {PicturesField,
            DownloadedField,
            PagesField,
            LeftField,
            SpeedField,
            PicturesField,
            DownloadedField,
            PagesField,
            LeftField,
            SpeedField,
            TLiveLayout::NarrowSeparators,
            LeftField};
}

// What follows the label ("Скорасть: 1,50 Кб/с" gives "1,50 Кб/с").
QString ValueOf(const QString& label)
{
    const qsizetype colon = label.indexOf(QStringLiteral(": "));
    return colon < 0 ? label : label.mid(colon + 2);
}

// A speed text in fewer characters: whole Кб/с, or Мб/с with one decimal
// from 1000 Кб/с on ("1,50 Кб/с" gives "2 Кб/с", "1023,99 Кб/с" "1,0 Мб/с").
QString ShortSpeedText(const QString& speed)
{
    const qsizetype blank = speed.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return speed;
    bool ok = false;
    double value = QString(speed.left(blank)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return speed;
    QString unit = speed.mid(blank + 1);
    const bool kilobytes = unit == QStringLiteral("Кб/с");
    if (kilobytes && value < 999.5)
        return QStringLiteral("%1 ").arg(std::llround(value)) + unit;
    if (kilobytes) {
        value /= 1024;
        unit = QStringLiteral("Мб/с");
    }
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char(' ') + unit;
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
    , FLayout(LiveSteps())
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
    } else if (label == TRunLabel::TimeRemainLabel && !FInLibraryStep) {
        // The last label of every statistics refresh.
        DrawLiveLine();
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
        // The progress as the first number's step will show it, so that the
        // live line has its percentage and count from its first drawing.
        FLabels[TRunLabel::ProgressLabel] = QStringLiteral("0% [0/%1]")
                                                .arg(NumberCount ? NumberCount()
                                                                 : std::abs(static_cast<std::int64_t>(To) - From) + 1);
        if (StartNote)
            FPrinter.Note(StartNote());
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
    if (const int requests = StopRequests ? StopRequests() : 0; requests > FStopsPassedOn) {
        FStopsPassedOn = requests;
        if (OnStop)
            OnStop();
    }
    // A timer that ticks only when looked at, as the window's does: a late
    // tick counts as one, and ticks never queue up.
    if (FTimerEnabled && TClock::now() >= FNextTick) {
        FNextTick = TClock::now() + StatisticsInterval;
        if (OnStatisticsTick)
            OnStatisticsTick();
        DrawLiveLine(); // with the new speed, or the step's time left
    }
}

void TConsoleRunView::DrawLiveLine()
{
    if (FInLibraryStep)
        FPrinter.Live(FLibraryLine.Text(FLibraryProgress, FPrinter.LineWidth()));
    else
        FPrinter.Live(FLayout.Fit(LiveFields(), FPrinter.LineWidth()));
}

void TConsoleRunView::LibraryProgress(const TLibraryProgress& progress)
{
    if (!FInLibraryStep) {
        FInLibraryStep = true;
        if (OnLibraryStep)
            OnLibraryStep();
    }
    const bool due = FLibraryLine.Due(progress);
    FLibraryProgress = progress;
    if (due)
        DrawLiveLine();
}

void TConsoleRunView::LibraryStepEnded(const TLibraryStepResult& result)
{
    FInLibraryStep = false;
    FLibraryStepStopped = result.Stopped;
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

std::vector<TLiveField> TConsoleRunView::LiveFields() const
{
    const QString pages = QString::number(FPages);
    const QString pictures
        = Label(TRunLabel::ImagesTotalLabel).remove(QLatin1Char('[')).section(QLatin1Char(' '), 0, 0);
    const QString downloaded = ValueOf(Label(TRunLabel::DownloadedTotalLabel));
    const QString speed = ValueOf(Label(TRunLabel::SpeedLabel));
    const QString left = ValueOf(Label(TRunLabel::TimeRemainLabel));
    std::vector<TLiveField> fields(6);
    fields[ProgressField].Forms = {Label(TRunLabel::ProgressLabel)};
    fields[PagesField].Forms = {QStringLiteral("Страниц: ") + pages, QStringLiteral("стр. ") + pages, QString()};
    fields[PicturesField].Forms = {Label(TRunLabel::ImagesSizeTotalLabel) + QLatin1Char(' ')
                                       + Label(TRunLabel::ImagesTotalLabel),
                                   QStringLiteral("карт. ") + pictures, QString()};
    fields[DownloadedField].Forms = {Label(TRunLabel::DownloadedTotalLabel), QStringLiteral("слито ") + downloaded,
                                     QString()};
    fields[SpeedField].Forms = {Label(TRunLabel::SpeedLabel), speed, ShortSpeedText(speed)};
    fields[LeftField].Forms = {Label(TRunLabel::TimeRemainLabel), QStringLiteral("осталось ") + left,
                               QStringLiteral("ещё ") + left, QStringLiteral("~") + left};
    return fields;
}

QStringList TConsoleRunView::SummaryFields() const
{
    return {Label(TRunLabel::ProgressLabel),
            QStringLiteral("Страниц: %1").arg(FPages),
            Label(TRunLabel::HtmlSizeTotalLabel),
            Label(TRunLabel::ImagesSizeTotalLabel) + QLatin1Char(' ') + Label(TRunLabel::ImagesTotalLabel),
            Label(TRunLabel::DownloadedTotalLabel),
            Label(TRunLabel::TimeElapsedLabel),
            Label(TRunLabel::MaxSpeedLabel),
            FRetries > 0 ? QStringLiteral("Повторов: %1").arg(FRetries) : QString()};
}

void TConsoleRunView::Finish()
{
    if (FLoopEntered)
        FPrinter.Summary(SummaryFields());
}

} // namespace kelvo::cli
