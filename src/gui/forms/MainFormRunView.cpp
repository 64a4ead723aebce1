#include "forms/MainFormRunView.h"

#include "forms/MainForm.h"
#include "graph/HeartMachine.h"
#include "run/RunController.h"
#include "widgets/ControlTree.h"
#include "widgets/FitText.h"
#include "widgets/ProgressBar.h"
#include "widgets/SpinEdit.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

namespace kelvo {
namespace {

// The notification area shows at most this many characters of a hint.
constexpr qsizetype TrayHintLength = 63;

} // namespace

TMainFormRunView::TMainFormRunView(TMainForm& form)
    : FForm(form)
    , FApplicationTitle(QCoreApplication::applicationName())
{
}

QString TMainFormRunView::DirectoryText() const
{
    return FForm.DirectoryEdit->text();
}

std::int32_t TMainFormRunView::FromIntervalValue() const
{
    return FForm.FromIntervalSpinEdit->Value();
}

std::int32_t TMainFormRunView::ToIntervalValue() const
{
    return FForm.ToIntervalSpinEdit->Value();
}

QLabel* TMainFormRunView::RunLabel(TRunLabel label) const
{
    switch (label) {
    case TRunLabel::StatusLabel:
        return FForm.StatusLabel;
    case TRunLabel::ProgressLabel:
        return FForm.ProgressLabel;
    case TRunLabel::DownloadedTotalLabel:
        return FForm.DownloadedTotalLabel;
    case TRunLabel::HtmlSizeTotalLabel:
        return FForm.HtmlSizeTotalLabel;
    case TRunLabel::ImagesSizeTotalLabel:
        return FForm.ImagesSizeTotalLabel;
    case TRunLabel::ImagesTotalLabel:
        return FForm.ImagesTotalLabel;
    case TRunLabel::TimeElapsedLabel:
        return FForm.TimeElapsedLabel;
    case TRunLabel::TimeRemainLabel:
        return FForm.TimeRemainLabel;
    case TRunLabel::SpeedLabel:
        return FForm.SpeedLabel;
    case TRunLabel::MaxSpeedLabel:
        return FForm.MaxSpeedLabel;
    }
    return nullptr;
}

QWidget* TMainFormRunView::RunControl(TRunControl control) const
{
    switch (control) {
    case TRunControl::SettingsButton:
        return FForm.SettingsButton;
    case TRunControl::ExitButton:
        return FForm.ExitButton;
    case TRunControl::IntervalGroupBox:
        return FForm.IntervalGroupBox;
    case TRunControl::DirectoryEdit:
        return FForm.DirectoryEdit;
    case TRunControl::BrowseButton:
        return FForm.BrowseButton;
    case TRunControl::StartButton:
        return FForm.StartButton;
    case TRunControl::StopButton:
        return FForm.StopButton;
    case TRunControl::TimeRemainLabel:
        return FForm.TimeRemainLabel;
    }
    return nullptr;
}

TProgressBar* TMainFormRunView::RunBar(TRunBar bar) const
{
    return bar == TRunBar::ProgressBar ? FForm.ProgressBar : FForm.SpeedProgressBar;
}

void TMainFormRunView::SetLabelText(TRunLabel label, const QString& text)
{
    if (QLabel* control = RunLabel(label)) {
        control->setText(text);
        FitToText(*control);
    }
}

void TMainFormRunView::SetBarPosition(TRunBar bar, int position)
{
    RunBar(bar)->SetPosition(position);
}

int TMainFormRunView::BarPosition(TRunBar bar) const
{
    return RunBar(bar)->Position();
}

void TMainFormRunView::SetSpeedBarColor(TSpeedBarColor color)
{
    switch (color) {
    case TSpeedBarColor::Red:
        FForm.SpeedProgressBar->SetBarColor(QColor(255, 0, 0));
        break;
    case TSpeedBarColor::Yellow:
        FForm.SpeedProgressBar->SetBarColor(QColor(255, 255, 0));
        break;
    case TSpeedBarColor::Lime:
        FForm.SpeedProgressBar->SetBarColor(QColor(0, 255, 0));
        break;
    }
}

void TMainFormRunView::SetControlEnabled(TRunControl control, bool enabled)
{
    if (control == TRunControl::IntervalGroupBox)
        EnableControlTree(FForm.IntervalGroupBox, enabled);
    else if (QWidget* widget = RunControl(control))
        widget->setEnabled(enabled);
}

void TMainFormRunView::SetControlVisible(TRunControl control, bool visible)
{
    if (QWidget* widget = RunControl(control))
        widget->setVisible(visible);
    if (control == TRunControl::StopButton)
        ShowTitle();
}

void TMainFormRunView::SetStatisticsTimerEnabled(bool enabled)
{
    if (enabled)
        FForm.Timer->start();
    else
        FForm.Timer->stop();
}

void TMainFormRunView::ShowTitle()
{
    // One title per window: the application title while a run goes on (the
    // stop button shows then), the caption between runs.
    FForm.setWindowTitle(FForm.StopButton->isHidden() ? QString::fromLatin1(MainFormCaption) : FApplicationTitle);
}

void TMainFormRunView::SetApplicationTitle(const QString& title)
{
    FApplicationTitle = title;
    ShowTitle();
}

QString TMainFormRunView::ApplicationTitle() const
{
    return FApplicationTitle;
}

void TMainFormRunView::SetTrayHint(const QString& hint)
{
    FForm.TrayIcon().setToolTip(hint.left(TrayHintLength));
}

void TMainFormRunView::SetGraphMax(std::int32_t max)
{
    FForm.Graph->SetMax(max);
}

void TMainFormRunView::AddGraphPoint(std::int32_t value)
{
    FForm.Graph->AddPoint(0, value, QString());
}

void TMainFormRunView::ShowError(const QString& text, const QString& caption)
{
    FForm.Desktop.ShowError(&FForm, text, caption);
}

void TMainFormRunView::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TMainFormRunView::Pause(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void TMainFormRunView::SetStatusHint(const QString& hint)
{
    FForm.StatusLabel->setToolTip(hint);
}

} // namespace kelvo
