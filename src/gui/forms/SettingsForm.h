// The settings dialog: which sections a run searches, which picture types it
// downloads, the read buffer size of a transfer, the site's address and
// whether a run carries on the copy in its folder.  Built anew for every
// use, it copies its state back into the settings it is given (the main
// window's) only when confirmed, and it is confirmed only with a usable
// site address (or none).
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kelvo {

class TSettings;

class TSettingsForm : public QDialog {
public:
    // The dialog's results.
    static constexpr int ResultOk = 1;
    static constexpr int ResultCancel = 2;

    // Builds the layout, then fills the buffer sizes and the sections (with
    // their check marks from settings).
    explicit TSettingsForm(const TSettings& settings, QWidget* owner = nullptr);

    // Escape and the close box end the dialog as the cancel button does.
    void reject() override;

    // The OK button: ends the dialog as confirmed when the site address
    // typed is usable or empty; otherwise says why in the dialog, which
    // stays open.
    void OkButtonClick();
    // The address typed, without the blanks around it.
    QString SiteUrlText() const;

    // The controls (owned by the dialog).
    QGroupBox* PathsGroupBox;
    QListWidget* PathsCheckListBox;
    QGroupBox* PicturesGroupBox;
    QCheckBox* GifCheckBox;
    QCheckBox* JpegCheckBox;
    QCheckBox* PngCheckBox;
    QLabel* Label1; // "Розмер буфира (байт):", the caption of BufferSizeComboBox
    QComboBox* BufferSizeComboBox;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    QGroupBox* SiteGroupBox;
    QLineEdit* SiteUrlEdit;
    QLabel* SiteUrlNoteLabel;
    QCheckBox* ContinueCheckBox;

private:
    // The note under the address when nothing was refused: the address of
    // the environment, which overrides the one stored, or nothing.
    void ShowSiteUrlNote();
};

// Runs the whole dialog over settings and returns when it is closed: true
// when it was confirmed.  The dialog is owned by owner (the main window) and
// centred over it; without one, by the active window.
bool ShowSettingsDialog(TSettings& settings, QWidget* owner = nullptr);

// The dialog while ShowSettingsDialog runs, otherwise null.
TSettingsForm* SettingsForm();

} // namespace kelvo
