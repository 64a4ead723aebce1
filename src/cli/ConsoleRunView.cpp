#include "cli/ConsoleRunView.h"

#include "settings/Settings.h"

#include <QStringList>

#include <cstdio>

namespace kelvo::cli {
namespace {

constexpr std::chrono::milliseconds StatisticsInterval{1000};

// The parts that have a text, two blanks apart.
QString Joined(QStringList parts)
{
    parts.removeAll(QString());
    return parts.join(QStringLiteral("  "));
}

} // namespace

TConsoleRunView::TConsoleRunView(TOutput output, int columns)
    : FOutput(output)
    , FColumns(columns)
{
}

void TConsoleRunView::SetLabelText(TRunLabel label, const QString& text)
{
    FLabels[label] = text;
    if (!FTimerEnabled)
        return; // not inside the run's loop
    if (label == TRunLabel::ProgressLabel) {
        // The progress step of a number, after its page and pictures.
        if (FOutput == TOutput::PlainLines && !FPendingPage.isEmpty())
            Write(text + QLatin1Char(' ') + FPendingPage + QLatin1Char('\n'));
        FPendingPage.clear();
    } else if (label == TRunLabel::TimeRemainLabel && FOutput == TOutput::LiveLine) {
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
    if (control == TRunControl::StopButton && visible)
        FLoopEntered = true;
}

void TConsoleRunView::SetStatisticsTimerEnabled(bool enabled)
{
    FTimerEnabled = enabled;
    FNextTick = TClock::now() + StatisticsInterval;
}

void TConsoleRunView::ShowError(const QString& text, const QString& /*caption*/)
{
    PrintError(text);
}

void TConsoleRunView::PrintError(const QString& text)
{
    ++FErrors;
    EndLiveLine();
    Write(QStringLiteral("kelvo32: ") + text + QLatin1Char('\n'));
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
        if (FOutput == TOutput::LiveLine)
            DrawLiveLine();
    }
}

void TConsoleRunView::PageSaved(int section, std::uint32_t number)
{
    ++FPages;
    const std::string_view path = SectionPaths.at(static_cast<std::size_t>(section));
    FPendingPage = QString::fromLatin1(path.data(), static_cast<qsizetype>(path.size())) + QLatin1Char('/')
        + QString::number(number) + QStringLiteral(".html");
}

QString TConsoleRunView::LiveLine() const
{
    return Joined({Label(TRunLabel::ProgressLabel),
                       QStringLiteral("Страниц: %1").arg(FPages),
                       Label(TRunLabel::ImagesSizeTotalLabel) + QLatin1Char(' ') + Label(TRunLabel::ImagesTotalLabel),
                       Label(TRunLabel::DownloadedTotalLabel),
                       Label(TRunLabel::SpeedLabel),
                       Label(TRunLabel::TimeRemainLabel)});
}

QString TConsoleRunView::SummaryLine() const
{
    return Joined({Label(TRunLabel::ProgressLabel),
                       QStringLiteral("Страниц: %1").arg(FPages),
                       Label(TRunLabel::HtmlSizeTotalLabel),
                       Label(TRunLabel::ImagesSizeTotalLabel) + QLatin1Char(' ') + Label(TRunLabel::ImagesTotalLabel),
                       Label(TRunLabel::DownloadedTotalLabel),
                       Label(TRunLabel::TimeElapsedLabel),
                       Label(TRunLabel::MaxSpeedLabel)});
}

void TConsoleRunView::DrawLiveLine()
{
    QString line = LiveLine();
    if (FColumns > 1 && line.size() > FColumns - 1)
        line.truncate(FColumns - 1);
    const qsizetype length = line.size();
    if (length < FLiveLength)
        line += QString(FLiveLength - length, QLatin1Char(' '));
    FLiveLength = length;
    Write(QLatin1Char('\r') + line);
}

void TConsoleRunView::EndLiveLine()
{
    if (FLiveLength == 0)
        return;
    Write(QStringLiteral("\n"));
    FLiveLength = 0;
}

void TConsoleRunView::Finish()
{
    if (FOutput == TOutput::Quiet || !FLoopEntered)
        return;
    if (FOutput == TOutput::LiveLine && FLiveLength > 0) {
        // The summary takes the live line's place.
        QString line = SummaryLine();
        if (line.size() < FLiveLength)
            line += QString(FLiveLength - line.size(), QLatin1Char(' '));
        Write(QLatin1Char('\r') + line + QLatin1Char('\n'));
        FLiveLength = 0;
        return;
    }
    Write(SummaryLine() + QLatin1Char('\n'));
}

void TConsoleRunView::Write(const QString& text) const
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace kelvo::cli
