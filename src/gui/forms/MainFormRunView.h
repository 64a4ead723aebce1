// The main window as its runs see it: the run controller's view interface
// over the window's controls, its title, its notification-area icon and its
// message boxes.
#pragma once

#include "run/RunView.h"

#include <QString>

#include <cstdint>

class QLabel;
class QWidget;

namespace kelvo {

class TMainForm;
class TProgressBar;

class TMainFormRunView final : public TRunView {
public:
    explicit TMainFormRunView(TMainForm& form);

    QString DirectoryText() const override;
    std::int32_t FromIntervalValue() const override;
    std::int32_t ToIntervalValue() const override;
    void SetLabelText(TRunLabel label, const QString& text) override;
    void SetBarPosition(TRunBar bar, int position) override;
    int BarPosition(TRunBar bar) const override;
    void SetSpeedBarColor(TSpeedBarColor color) override;
    void SetControlEnabled(TRunControl control, bool enabled) override;
    void SetControlVisible(TRunControl control, bool visible) override;
    void SetStatisticsTimerEnabled(bool enabled) override;
    void SetApplicationTitle(const QString& title) override;
    QString ApplicationTitle() const override;
    void SetTrayHint(const QString& hint) override;
    void SetGraphMax(std::int32_t max) override;
    void AddGraphPoint(std::int32_t value) override;
    void ShowError(const QString& text, const QString& caption) override;
    void ProcessMessages() override;
    void Pause(int milliseconds) override;
    // The status line's hint (its tooltip).
    void SetStatusHint(const QString& hint) override;

private:
    QLabel* RunLabel(TRunLabel label) const;
    QWidget* RunControl(TRunControl control) const;
    TProgressBar* RunBar(TRunBar bar) const;
    void ShowTitle();

    TMainForm& FForm;
    QString FApplicationTitle;
};

} // namespace kelvo
