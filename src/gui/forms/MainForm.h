// The main window: the range, the target folder, the start and stop
// buttons, the statistics, the speed graph, the links, the notification-area
// icon, and the stored position and inputs.  The run itself is the run
// controller's; the window is its view.
#pragma once

#include "forms/FormStorage.h"
#include "forms/MainFormRunView.h"
#include "run/RunContext.h"
#include "site/SiteAddress.h"

#include <QIcon>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

namespace kelvo {

class TClickLabel;
class THeartMachine;
class TProgressBar;
class TRunController;
class TSpinEdit;

// The tag of a control or timer: its "tag" property, 0 when it has none.
int Tag(const QObject* object);

// The desktop services that the window calls.  Each is replaceable, so that
// tests never open a real dialog, a browser or a mail program.
struct TDesktopHooks {
    // The folder dialog, opened at the given folder; an empty text when
    // cancelled.
    std::function<QString(QWidget* owner, const QString& title, const QString& startFolder)> ChooseFolder;
    // The desktop's default handler for an address; its result is ignored.
    std::function<void(const QUrl& address)> OpenUrl;
    // A modal message box with the error icon and an OK button.
    std::function<void(QWidget* owner, const QString& text, const QString& caption)> ShowError;
    // Whether the desktop has a notification area.
    std::function<bool()> TrayAvailable;

    static TDesktopHooks Real();
};

class TMainForm : public QWidget {
public:
    // The window's runs work with the given context.
    explicit TMainForm(TRunContext context, QWidget* owner = nullptr);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Event handlers, each taking the control that raised the event.
    void StartButtonClick(QObject* Sender);
    void BrowseButtonClick(QObject* Sender);
    void KelvoImageClick(QObject* Sender);
    void SettingsButtonClick(QObject* Sender);
    void TimerTimer(QObject* Sender);
    QColor GraphColorQuery(QObject* Sender, int Index, const QColor& AColor);
    void TrayIconDblClick(QObject* Sender);
    // The application's minimise and restore events (the window's own
    // state changes stand in for the application's).
    void AppEvents1Minimize(QObject* Sender);
    void AppEvents1Restore(QObject* Sender);
    void MailLabelClick(QObject* Sender);
    // Opens the copy's index page (of the folder in the folder input) with
    // the desktop's opener.
    void OpenCopyLabelClick(QObject* Sender);

    // The site that the window's runs copy and that the logo opens.
    void UseSiteAddress(const TSiteAddressCheck& site);
    // The copy's index page of the folder in the folder input; empty when
    // the folder holds none.  The window shows OpenCopyLabel while it does.
    QString CopyIndexPath() const;

    TRunController& Controller() { return *FController; }
    // The window as its runs see it.
    TMainFormRunView& RunView() { return FRunView; }
    TFormStorage& FormStorage() { return FFormStorage; }
    QSystemTrayIcon& TrayIcon() { return *FTrayIcon; }
    // True once a close has been accepted while a run went on: the program
    // ends as soon as the run has ended.
    bool CloseRequested() const { return FCloseRequested; }

    TDesktopHooks Desktop = TDesktopHooks::Real();

    // The controls (owned by the window).
    TClickLabel* KelvoImage;
    QLabel* KelvoLabel;
    QFrame* GraphPanel;
    THeartMachine* Graph;
    TClickLabel* MailLabel;
    QPushButton* SettingsButton;
    QPushButton* ExitButton;
    QLabel* Label5; // "Шо делаю:", the caption of StatusLabel
    QLabel* StatusLabel;
    QPushButton* StartButton;
    QPushButton* StopButton;
    TProgressBar* ProgressBar;
    QGroupBox* IntervalGroupBox;
    QLabel* Label2; // "Качать с", before the first range input
    TSpinEdit* FromIntervalSpinEdit;
    QLabel* Label3; // ".html по", between the range inputs
    TSpinEdit* ToIntervalSpinEdit;
    QLabel* Label4; // ".html", after the second range input
    QLabel* Label6; // "Куды сливать файло:", the caption of DirectoryEdit
    QLineEdit* DirectoryEdit;
    QPushButton* BrowseButton;
    TClickLabel* OpenCopyLabel;
    QGroupBox* StatGroupBox;
    QLabel* SpeedLabel;
    QLabel* MaxSpeedLabel;
    TProgressBar* SpeedProgressBar;
    QLabel* DownloadedTotalLabel;
    QLabel* HtmlSizeTotalLabel;
    QLabel* ProgressLabel;
    QLabel* ImagesSizeTotalLabel;
    QLabel* ImagesTotalLabel;
    QLabel* TimeElapsedLabel;
    QLabel* TimeRemainLabel;
    QTimer* Timer;
    QTimer* GraphTimer;

    // The first showing restores the stored position and inputs first, so
    // that the window is placed before the window system frames it.
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's making, in three steps: the controls at their design
    // places with their look and focus order; the notification-area icon
    // and the two timers; the handlers bound to the controls, the icon and
    // the timers.
    void BuildLayout();
    void SetUpTrayAndTimers();
    void WireHandlers();
    // Where the folder dialog opens: the folder in the input when it
    // exists, else the user's home folder (the desktop on Windows).
    QString BrowseStartFolder() const;
    // Undoes a minimise of the open modal window and of the main window
    // behind it, and brings the modal window to the front.
    void KeepModalWindowInReach();
    // Shows OpenCopyLabel while the folder in the input holds a copy.
    void ShowCopyLink();

    QString FSiteText;    // the site base address, opened by the logo
    TSettings& FSettings; // the context's, which the settings dialog edits
    TMainFormRunView FRunView;
    std::unique_ptr<TRunController> FController;
    QSystemTrayIcon* FTrayIcon = nullptr;
    TFormStorage FFormStorage;
    bool FCloseRequested = false;
    bool FMinimizedSeen = false;
};

// The window and tray icon: the 16 x 16 icon that the program ships.
QIcon ProgramIcon();

} // namespace kelvo
