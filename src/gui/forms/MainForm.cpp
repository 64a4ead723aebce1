#include "forms/MainForm.h"

#include "archive/Archive.h"
#include "forms/MainFormPlaces.h"
#include "forms/SettingsForm.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "graph/HeartMachine.h"
#include "run/RunController.h"
#include "run/RunTexts.h"
#include "site/SiteAddress.h"
#include "widgets/ClickLabel.h"
#include "widgets/ControlTree.h"
#include "widgets/FitText.h"
#include "widgets/GroupBox.h"
#include "widgets/Logo.h"
#include "widgets/Place.h"
#include "widgets/ProgressBar.h"
#include "widgets/SpinEdit.h"
#include "widgets/WindowLook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>

namespace kelvo {

namespace {

const char* const TagProperty = "tag";
QLabel* PlaceLabel(QWidget* parent, const TDesignPlace& place, const QString& text,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = Place<QLabel>(parent, place, text);
    label->setAlignment(alignment);
    KeepDesignPlace(*label);
    return label;
}

QPushButton* PlaceButton(QWidget* parent, const TDesignPlace& place, const QString& text, const QString& hint, int tag)
{
    auto* button = Place<QPushButton>(parent, place, text);
    button->setToolTip(hint);
    button->setProperty(TagProperty, tag);
    button->setAutoDefault(false);
    return button;
}

void SetTextColor(QWidget* control, const QColor& color)
{
    QPalette look = control->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            look.setColor(group, role, color);
    control->setPalette(look);
}

void SetBackground(QWidget* control, const QColor& color)
{
    QPalette look = control->palette();
    look.setColor(QPalette::Window, color);
    control->setPalette(look);
    control->setAutoFillBackground(true);
}

void ShowModalError(QWidget* owner, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    // As a Russian desktop writes it (Qt's Russian texts keep the Latin "OK").
    box.button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
    box.exec();
}

} // namespace

int Tag(const QObject* object)
{
    return object ? object->property(TagProperty).toInt() : 0;
}

TDesktopHooks TDesktopHooks::Real()
{
    TDesktopHooks hooks;
    // The platform's own folder dialog where it has one.
    hooks.ChooseFolder = [](QWidget* owner, const QString& title, const QString& startFolder) {
        return QFileDialog::getExistingDirectory(owner, title, startFolder, QFileDialog::ShowDirsOnly);
    };
    hooks.OpenUrl = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    hooks.ShowError = [](QWidget* owner, const QString& text, const QString& caption) {
        ShowModalError(owner, text, caption);
    };
    hooks.TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return hooks;
}

QIcon ProgramIcon()
{
    static const QIcon icon = [] {
        const std::string bytes = ResourceBytes("FAVICON_ICO");
        QPixmap picture;
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()), "ICO");
        return picture.isNull() ? QIcon() : QIcon(picture);
    }();
    return icon;
}

TMainForm::TMainForm(TRunContext context, QWidget* owner)
    : QWidget(owner,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , FSiteText(QString::fromStdString(context.SiteBaseAddress))
    , FSettings(context.Settings)
    , FRunView(*this)
    , FController(std::make_unique<TRunController>(FRunView, std::move(context)))
    , FFormStorage(*this)
{
    setObjectName(QLatin1String(MainFormPlaces::Window.Name));
    // Watches the state of the modal windows (see eventFilter).
    qApp->installEventFilter(this);
    BuildLayout();
    SetUpTrayAndTimers();
    WireHandlers();

    // The constructor's own steps, after the layout.
    setWindowTitle(QString::fromLatin1(MainFormCaption));
    FFormStorage.SetSection(objectName());
    Graph->AddPoint(0, 0, QString());

    FFormStorage.AddProperty(
        QStringLiteral("FromIntervalSpinEdit_Value"), [this] { return QString::number(FromIntervalSpinEdit->Value()); },
        [this](const QString& text) { FromIntervalSpinEdit->SetValue(TSpinEdit::ValueOfText(text)); });
    FFormStorage.AddProperty(
        QStringLiteral("ToIntervalSpinEdit_Value"), [this] { return QString::number(ToIntervalSpinEdit->Value()); },
        [this](const QString& text) { ToIntervalSpinEdit->SetValue(TSpinEdit::ValueOfText(text)); });
    FFormStorage.AddProperty(
        QStringLiteral("DirectoryEdit_Text"), [this] { return DirectoryEdit->text(); },
        [this](const QString& text) { DirectoryEdit->setText(text); });
}

TMainForm::~TMainForm()
{
    if (FFormStorage.Restored() && !FFormStorage.Saved())
        FFormStorage.Save();
    GraphTimer->stop();
    Timer->stop();
}

void TMainForm::BuildLayout()
{
    namespace At = MainFormPlaces;
    setFixedSize(At::Window.Width, At::Window.Height);
    move(At::Window.Left, At::Window.Top);
    setFont(WindowFont(11));
    SetBackground(this, ColorFromColorRef(ColorWindowBackground));
    SetTextColor(this, ColorFromColorRef(ColorOrangeRed));
    setWindowIcon(ProgramIcon());
    const QFont bold = WindowFont(11, true);

    // The picture takes the size of the logo.
    static_assert(At::KelvoImage.Width == LogoWidth && At::KelvoImage.Height == LogoHeight);
    KelvoImage = Place<TClickLabel>(this, At::KelvoImage);
    KelvoImage->setPixmap(QPixmap::fromImage(KelvoLogo()));
    KelvoImage->setToolTip(QStringLiteral("Перейти на ") + FSiteText);
    KelvoImage->setCursor(Qt::PointingHandCursor);

    KelvoLabel = PlaceLabel(this, At::KelvoLabel,
                            QStringLiteral("Эта прога написана для настоящих падонков.\n"
                                           "Те, кому не нравятся слова ХУЙ и ПИЗДА, могут идти нахуй.\n"
                                           "Остальные пруцца!"),
                            Qt::AlignHCenter | Qt::AlignTop);
    KelvoLabel->setWordWrap(true);
    KelvoLabel->setFont(WindowFont(12));
    SetTextColor(KelvoLabel, Qt::black);
    SetBackground(KelvoLabel, ColorFromColorRef(ColorWindowBackground));

    GraphPanel = Place<QFrame>(this, At::GraphPanel);
    GraphPanel->setFrameShape(QFrame::NoFrame);
    Graph = new THeartMachine(GraphPanel); // fills the panel
    Graph->setObjectName(QStringLiteral("Graph"));
    Graph->SetColorBackground(ColorFromColorRef(ColorWindowBackground));
    Graph->SetColorGrid(ColorFromColorRef(ColorWindowBackground));
    Graph->SetHGridCount(10);
    Graph->SetMin(0);
    Graph->SetMax(1024);
    Graph->SetHTickCount(100);
    Graph->SetHint(QStringLiteral("Мощщный графег :-))"));
    Graph->SetShowHint(true);
    Graph->SetAppendValueToHint(false);

    MailLabel = Place<TClickLabel>(this, At::MailLabel);
    MailLabel->setText(QStringLiteral("Напесать аффтару проги"));
    MailLabel->setToolTip(QStringLiteral("Обматерить аффтара"));
    MailLabel->setAlignment(Qt::AlignCenter);
    MailLabel->setCursor(Qt::PointingHandCursor);
    QFont mailFont = bold;
    mailFont.setUnderline(true);
    MailLabel->setFont(mailFont);
    SetTextColor(MailLabel, Qt::blue);

    SettingsButton = PlaceButton(this, At::SettingsButton, QStringLiteral("Сетуп"), QStringLiteral("Настроить прогу"),
                                 0);
    ExitButton = PlaceButton(this, At::ExitButton, QStringLiteral("Нахуй!"), QStringLiteral("Выход нахуй"), 1);
    Label5 = PlaceLabel(this, At::Label5, QStringLiteral("Шо делаю:"), Qt::AlignCenter);
    StatusLabel = PlaceLabel(this, At::StatusLabel, QStringLiteral("Нихуя не делаю..."));
    StartButton = PlaceButton(this, At::StartButton, QStringLiteral("Погнали!"), QStringLiteral("Коннект нах!"), 0);
    StopButton = PlaceButton(this, At::StopButton, QStringLiteral("Стоять бля!"), QStringLiteral("Отменить фпесду :(("),
                             1);
    StopButton->hide();
    for (QWidget* control :
         {static_cast<QWidget*>(SettingsButton), static_cast<QWidget*>(ExitButton), static_cast<QWidget*>(Label5),
          static_cast<QWidget*>(StatusLabel), static_cast<QWidget*>(StartButton), static_cast<QWidget*>(StopButton)})
        control->setFont(bold);

    ProgressBar = Place<TProgressBar>(this, At::ProgressBar, TBarLook::Glass);
    ProgressBar->SetBarColor(ColorFromColorRef(ColorOrangeRed));

    IntervalGroupBox = Place<TGroupBox>(this, At::IntervalGroupBox, QStringLiteral(" Энтырвал: "));
    IntervalGroupBox->setFont(bold);
    Label2 = PlaceLabel(IntervalGroupBox, At::Label2, QStringLiteral("Качать с"));
    FromIntervalSpinEdit = Place<TSpinEdit>(IntervalGroupBox, At::FromIntervalSpinEdit);
    Label3 = PlaceLabel(IntervalGroupBox, At::Label3, QStringLiteral(".html по"));
    ToIntervalSpinEdit = Place<TSpinEdit>(IntervalGroupBox, At::ToIntervalSpinEdit);
    Label4 = PlaceLabel(IntervalGroupBox, At::Label4, QStringLiteral(".html"));

    Label6 = PlaceLabel(this, At::Label6, QStringLiteral("Куды сливать файло:"));
    Label6->setFont(bold);
    DirectoryEdit = Place<QLineEdit>(this, At::DirectoryEdit);
    DirectoryEdit->setFont(bold);
    BrowseButton = PlaceButton(this, At::BrowseButton, QStringLiteral("..."),
                               QStringLiteral("Задать каталог для слива"), 0);
    BrowseButton->setFont(WindowFont(11));
    OpenCopyLabel = Place<TClickLabel>(this, At::OpenCopyLabel);
    OpenCopyLabel->setText(QStringLiteral("Зырить слитое"));
    OpenCopyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    OpenCopyLabel->setCursor(Qt::PointingHandCursor);
    OpenCopyLabel->setFont(mailFont);
    SetTextColor(OpenCopyLabel, Qt::blue);
    OpenCopyLabel->hide();

    StatGroupBox = Place<TGroupBox>(this, At::StatGroupBox, QStringLiteral(" Стотистека: "));
    StatGroupBox->setFont(bold);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The design texts, built with the run's formatting: "0,00 Кб" is the
    // two decimals of a speed or a size in kilobytes, nothing received yet.
    const QString noKilobytes = HundredthsText(0) + QStringLiteral(" Кб");
    SpeedLabel = PlaceLabel(StatGroupBox, At::SpeedLabel, QStringLiteral("Скорасть: ") + SpeedText(0));
    MaxSpeedLabel = PlaceLabel(StatGroupBox, At::MaxSpeedLabel, QStringLiteral("Макс.: ") + SpeedText(0), right);
    SpeedProgressBar = Place<TProgressBar>(StatGroupBox, At::SpeedProgressBar, TBarLook::Metal);
    SpeedProgressBar->SetBarColor(Qt::red);
    DownloadedTotalLabel = PlaceLabel(StatGroupBox, At::DownloadedTotalLabel,
                                      QStringLiteral("Слито всего: ") + noKilobytes);
    HtmlSizeTotalLabel = PlaceLabel(StatGroupBox, At::HtmlSizeTotalLabel, QStringLiteral("Текста: ") + noKilobytes);
    ProgressLabel = PlaceLabel(StatGroupBox, At::ProgressLabel, QStringLiteral("0% [0/0]"), right);
    SetBackground(ProgressLabel, ColorFromColorRef(ColorWindowBackground));
    ImagesSizeTotalLabel = PlaceLabel(StatGroupBox, At::ImagesSizeTotalLabel,
                                      QStringLiteral("Картинок: ") + noKilobytes);
    ImagesTotalLabel = PlaceLabel(StatGroupBox, At::ImagesTotalLabel, QStringLiteral("[0 шт.]"), right);
    SetBackground(ImagesTotalLabel, ColorFromColorRef(ColorWindowBackground));
    const QString noTime = TimeText(std::chrono::milliseconds(0));
    TimeElapsedLabel = PlaceLabel(StatGroupBox, At::TimeElapsedLabel, QStringLiteral("Время: ") + noTime);
    TimeRemainLabel = PlaceLabel(StatGroupBox, At::TimeRemainLabel, QStringLiteral("Осталось где-то: ") + noTime,
                                 right);
    TimeRemainLabel->hide();
    // Every design text shows whole from the first paint, whatever face
    // stands in for Tahoma.
    TightenCaptions(*this);

    setTabOrder(FromIntervalSpinEdit, ToIntervalSpinEdit);
    setTabOrder(ToIntervalSpinEdit, DirectoryEdit);
    setTabOrder(DirectoryEdit, BrowseButton);
    setTabOrder(BrowseButton, SettingsButton);
    setTabOrder(SettingsButton, StartButton);
    setTabOrder(StartButton, ExitButton);
    setTabOrder(ExitButton, StopButton);
}

void TMainForm::SetUpTrayAndTimers()
{
    // The notification-area icon, from the window's creation to its end.
    FTrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    FTrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    FTrayIcon->setToolTip(QStringLiteral("kelvo32"));
    if (Desktop.TrayAvailable())
        FTrayIcon->show();

    // The statistics tick only while a run goes on; the graph ticks from the
    // window's creation to its end.
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    Timer->setProperty(TagProperty, 0);

    GraphTimer = new QTimer(this);
    GraphTimer->setObjectName(QStringLiteral("GraphTimer"));
    GraphTimer->setInterval(1000);
    GraphTimer->setProperty(TagProperty, 1);
    GraphTimer->start();
}

void TMainForm::WireHandlers()
{
    // Nothing is signalled before the message loop runs, so the icon shown
    // and the timer started above miss nothing.
    KelvoImage->OnClick = [this] { KelvoImageClick(KelvoImage); };
    MailLabel->OnClick = [this] { MailLabelClick(MailLabel); };
    OpenCopyLabel->OnClick = [this] { OpenCopyLabelClick(OpenCopyLabel); };
    connect(DirectoryEdit, &QLineEdit::textChanged, this, [this] { ShowCopyLink(); });
    Graph->SetOnColorQuery(
        [this](THeartMachine* Sender, int Index, QColor AColor) { return GraphColorQuery(Sender, Index, AColor); });

    connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(StartButton); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StartButtonClick(StopButton); });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(BrowseButton); });
    connect(SettingsButton, &QPushButton::clicked, this, [this] { SettingsButtonClick(SettingsButton); });
    connect(ExitButton, &QPushButton::clicked, this, [this] { SettingsButtonClick(ExitButton); });

    connect(FTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            TrayIconDblClick(FTrayIcon);
    });
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(Timer); });
    connect(GraphTimer, &QTimer::timeout, this, [this] { TimerTimer(GraphTimer); });
}

// ---- handlers ----------------------------------------------------------

void TMainForm::StartButtonClick(QObject* Sender)
{
    const int tag = Tag(Sender);
    switch (tag) {
    case 0:
        FController->SetContinueCopy(FSettings.ContinueCopy);
        FController->Start();
        ShowCopyLink();
        break;
    case 1:
        FController->Stop();
        break;
    default:
        break;
    }
    // A close accepted during the run ends the program now that it is over.
    if (tag == 0 && FCloseRequested && !FController->Running())
        close();
}

QString TMainForm::BrowseStartFolder() const
{
    const QString typed = DirectoryEdit->text().trimmed();
    if (!typed.isEmpty() && QFileInfo(typed).isDir())
        return QFileInfo(typed).absoluteFilePath();
#ifdef Q_OS_WIN
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty())
        return desktop;
#endif
    return QDir::homePath();
}

void TMainForm::BrowseButtonClick(QObject*)
{
    const QString folder = Desktop.ChooseFolder(this, QStringLiteral("Выбирай, падонак!"), BrowseStartFolder());
    if (!folder.isEmpty())
        DirectoryEdit->setText(QDir::toNativeSeparators(folder));
    if (DirectoryEdit->isEnabled() && DirectoryEdit->focusPolicy() != Qt::NoFocus)
        DirectoryEdit->setFocus(Qt::OtherFocusReason);
}

void TMainForm::KelvoImageClick(QObject*)
{
    const QUrl address(FSiteText, QUrl::StrictMode);
    if (address.isValid() && !address.isEmpty())
        Desktop.OpenUrl(address);
}

void TMainForm::MailLabelClick(QObject*)
{
    QUrl address;
    address.setScheme(QStringLiteral("mailto"));
    address.setPath(QString::fromStdString(AuthorEmailAddress()));
    Desktop.OpenUrl(address);
}

QString TMainForm::CopyIndexPath() const
{
    const QString folder = DirectoryEdit->text();
    if (folder.trimmed().isEmpty())
        return {};
    // As a run takes the folder: a trailing separator names the same folder.
    const QString index = RootIndexPath(WithoutTrailingSeparator(folder));
    return FileExists(index) ? index : QString();
}

void TMainForm::ShowCopyLink()
{
    const QString index = CopyIndexPath();
    OpenCopyLabel->setVisible(!index.isEmpty());
    OpenCopyLabel->setToolTip(index.isEmpty() ? QString() : QStringLiteral("Аткрыть в браузере ") + NativePath(index));
}

void TMainForm::OpenCopyLabelClick(QObject*)
{
    // Looked at anew: the folder may have changed since the link showed.
    const QString index = CopyIndexPath();
    if (!index.isEmpty())
        Desktop.OpenUrl(QUrl::fromLocalFile(QFileInfo(index).absoluteFilePath()));
    ShowCopyLink();
}

void TMainForm::UseSiteAddress(const TSiteAddressCheck& site)
{
    FSiteText = QString::fromStdString(site.Address);
    KelvoImage->setToolTip(QStringLiteral("Перейти на ") + FSiteText);
    FController->SetSiteAddress(site);
}

void TMainForm::SettingsButtonClick(QObject* Sender)
{
    switch (Tag(Sender)) {
    case 0: {
        const std::optional<QString> siteUrl = FSettings.SiteUrl;
        // A new address is the next run's (unless the environment's overrides it).
        if (ShowSettingsDialog(FSettings, this) && FSettings.SiteUrl != siteUrl)
            UseSiteAddress(ChosenSiteBaseAddress(
                std::nullopt, FSettings.SiteUrl ? std::optional(FSettings.SiteUrl->toStdString()) : std::nullopt));
        break;
    }
    case 1:
        close();
        break;
    default:
        break;
    }
}

void TMainForm::TimerTimer(QObject* Sender)
{
    switch (Tag(Sender)) {
    case 0:
        FController->StatisticsTimerTick();
        break;
    case 1:
        FController->GraphTimerTick();
        break;
    default:
        break;
    }
}

QColor TMainForm::GraphColorQuery(QObject*, int Index, const QColor& AColor)
{
    return ColorFromColorRef(FController->GraphColorQuery(Index, ColorToColorRef(AColor)));
}

void TMainForm::TrayIconDblClick(QObject*)
{
    if (isMinimized() || isHidden()) {
        // A window that the window manager minimised (its title bar button)
        // and that then went into the tray is minimised still: it leaves that
        // state first, which maps it as a normal window, then shows.
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        AppEvents1Restore(this);
    } else {
        // Into the tray: withdrawn at once, never minimised by the program
        // itself.  The program's own minimise asks the window manager to
        // iconify the window and marks the window to start iconic (WM_HINTS
        // on X11); the withdrawn window keeps that mark and its minimised
        // state.  Leaving the state at the next restore maps the window
        // before the mark is cleared, so the window manager may take the
        // window in iconic again: the window took that for a new minimise
        // and hid, and every later restore did the same.
        hide();
    }
}

void TMainForm::AppEvents1Minimize(QObject*)
{
    // While a modal window is open the icon does not answer, so the window
    // would be out of reach: it comes back at once instead.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(0, this, [this] { KeepModalWindowInReach(); });
        return;
    }
    // Without a notification area a hidden window could not be reached
    // again: minimising then stays an ordinary minimise.
    if (!Desktop.TrayAvailable())
        return;
    // A notification area that appeared after the start gets the icon now.
    if (!FTrayIcon->isVisible())
        FTrayIcon->show();
    QTimer::singleShot(0, this, [this] {
        if (isMinimized() && !QApplication::activeModalWidget())
            hide();
    });
}

void TMainForm::KeepModalWindowInReach()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (modal->isMinimized())
        modal->setWindowState(modal->windowState() & ~Qt::WindowMinimized);
    modal->raise();
    modal->activateWindow();
}

void TMainForm::AppEvents1Restore(QObject*)
{
    show();
    raise();
    activateWindow();
}

// ---- window events -----------------------------------------------------

void TMainForm::setVisible(bool visible)
{
    if (visible && !FFormStorage.Restored()) {
        FFormStorage.Restore();
        ShowCopyLink();
    }
    QWidget::setVisible(visible);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A close accepted during a run has written the inputs already.
    if (!FCloseRequested)
        FFormStorage.Save();
    if (FController->Running()) {
        // Accepted, but the run goes on to its end; StartButtonClick closes
        // the window for real when it returns.
        FCloseRequested = true;
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // A modal window that was minimised (by its own title bar button, or
    // with the main window) comes back at once: the main window waits
    // behind it, and the icon does not answer while it is open.
    if (event->type() == QEvent::WindowStateChange && watched != this && watched->isWidgetType()) {
        const auto* window = static_cast<const QWidget*>(watched);
        if (window->isWindow() && window->isModal() && window->isMinimized())
            QTimer::singleShot(0, this, [this] { KeepModalWindowInReach(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool minimized = isMinimized();
    if (minimized && !FMinimizedSeen) {
        FMinimizedSeen = true;
        AppEvents1Minimize(this);
    } else if (!minimized && FMinimizedSeen) {
        FMinimizedSeen = false;
        // A window hidden from the task bar comes back only through the
        // tray icon, which restores it itself; a late echo of an earlier
        // state from the window system must not show it.
        if (!isHidden())
            AppEvents1Restore(this);
    }
}

} // namespace kelvo
