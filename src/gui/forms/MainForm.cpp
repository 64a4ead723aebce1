#include "forms/MainForm.h"

#include "archive/Archive.h"
#include "forms/SettingsForm.h"
#include "graph/HeartMachine.h"
#include "run/RunController.h"
#include "site/SiteAddress.h"
#include "widgets/FitText.h"
#include "widgets/GroupBox.h"
#include "widgets/Place.h"
#include "widgets/ClickLabel.h"
#include "widgets/ControlTree.h"
#include "widgets/Logo.h"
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
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace kelvo {


namespace {

const char* const TagProperty = "tag";
const char* const DesignGeometryProperty = "designGeometry";

// The notification area shows at most this many characters of a hint.
constexpr qsizetype TrayHintLength = 63;

QLabel* PlaceLabel(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& text,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = Place<QLabel>(parent, name, left, top, width, height, text);
    label->setAlignment(alignment);
    label->setProperty(DesignGeometryProperty, label->geometry());
    return label;
}

// A label that the run rewrites grows with its text, never below its design
// size, so that a longer status or a three-digit speed is not cut short; a
// right-aligned label grows to the left.
void FitToText(QLabel* label)
{
    const QRect design = label->property(DesignGeometryProperty).toRect();
    if (design.isNull())
        return;
    QRect fitted = design;
    fitted.setWidth(std::max(design.width(), label->sizeHint().width()));
    if (label->alignment() & Qt::AlignRight)
        fitted.moveRight(design.right());
    label->setGeometry(fitted);
}

QPushButton* PlaceButton(QWidget* parent, const char* name, int left, int top, int width, int height,
                         const QString& text, const QString& hint, int tag)
{
    auto* button = Place<QPushButton>(parent, name, left, top, width, height, text);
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
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , FSiteText(QString::fromStdString(context.SiteBaseAddress))
    , FController(std::make_unique<TRunController>(*this, std::move(context)))
    , FFormStorage(*this)
    , FApplicationTitle(QCoreApplication::applicationName())
{
    setObjectName(QStringLiteral("MainForm"));
    BuildLayout();

    // The constructor's own steps, after the layout.
    setWindowTitle(QString::fromLatin1(MainFormCaption));
    FFormStorage.SetSection(objectName());
    Graph->AddPoint(0, 0, QString());

    FFormStorage.AddProperty(
        QStringLiteral("FromIntervalSpinEdit_Value"), [this] { return QString::number(FromIntervalSpinEdit->Value()); },
        [this](const QString& text) {
            bool ok = false;
            const int value = text.trimmed().toInt(&ok);
            FromIntervalSpinEdit->SetValue(ok ? value : 0);
        });
    FFormStorage.AddProperty(
        QStringLiteral("ToIntervalSpinEdit_Value"), [this] { return QString::number(ToIntervalSpinEdit->Value()); },
        [this](const QString& text) {
            bool ok = false;
            const int value = text.trimmed().toInt(&ok);
            ToIntervalSpinEdit->SetValue(ok ? value : 0);
        });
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
    setFixedSize(537, 294);
    move(351, 349);
    setFont(WindowFont(11));
    SetBackground(this, ColorFromColorRef(ColorWindowBackground));
    SetTextColor(this, ColorFromColorRef(ColorOrangeRed));
    setWindowIcon(ProgramIcon());
    const QFont bold = WindowFont(11, true);

    KelvoImage = Place<TClickLabel>(this, "KelvoImage", 0, 0, LogoWidth, LogoHeight);
    KelvoImage->setPixmap(QPixmap::fromImage(KelvoLogo()));
    KelvoImage->setToolTip(QStringLiteral("Перейти на ") + FSiteText);
    KelvoImage->setCursor(Qt::PointingHandCursor);
    KelvoImage->OnClick = [this] { KelvoImageClick(KelvoImage); };

    KelvoLabel = PlaceLabel(this, "KelvoLabel", 0, 88, 214, 81,
                            QStringLiteral("Эта прога написана для настоящих падонков.\n"
                                           "Те, кому не нравятся слова ХУЙ и ПИЗДА, могут идти нахуй.\n"
                                           "Остальные пруцца!"),
                            Qt::AlignHCenter | Qt::AlignTop);
    KelvoLabel->setWordWrap(true);
    KelvoLabel->setFont(WindowFont(12));
    SetTextColor(KelvoLabel, Qt::black);
    SetBackground(KelvoLabel, ColorFromColorRef(ColorWindowBackground));

    GraphPanel = Place<QFrame>(this, "GraphPanel", 8, 168, 209, 33);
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
    Graph->SetOnColorQuery([this](THeartMachine* Sender, int Index, QColor AColor) {
        return GraphColorQuery(Sender, Index, AColor);
    });

    MailLabel = Place<TClickLabel>(this, "MailLabel", 8, 203, 209, 13);
    MailLabel->setText(QStringLiteral("Напесать аффтару проги"));
    MailLabel->setToolTip(QStringLiteral("Обматерить аффтара"));
    MailLabel->setAlignment(Qt::AlignCenter);
    MailLabel->setCursor(Qt::PointingHandCursor);
    QFont mailFont = bold;
    mailFont.setUnderline(true);
    MailLabel->setFont(mailFont);
    SetTextColor(MailLabel, Qt::blue);
    MailLabel->OnClick = [this] { MailLabelClick(MailLabel); };

    SettingsButton = PlaceButton(this, "SettingsButton", 8, 217, 103, 25, QStringLiteral("Сетуп"),
                                 QStringLiteral("Настроить прогу"), 0);
    ExitButton = PlaceButton(this, "ExitButton", 117, 217, 101, 25, QStringLiteral("Нахуй!"),
                             QStringLiteral("Выход нахуй"), 1);
    Label5 = PlaceLabel(this, "Label5", 8, 246, 105, 13, QStringLiteral("Шо делаю:"), Qt::AlignCenter);
    StatusLabel = PlaceLabel(this, "StatusLabel", 120, 246, 105, 13, QStringLiteral("Нихуя не делаю..."));
    StartButton = PlaceButton(this, "StartButton", 8, 262, 103, 25, QStringLiteral("Погнали!"),
                              QStringLiteral("Коннект нах!"), 0);
    StopButton = PlaceButton(this, "StopButton", 8, 262, 103, 25, QStringLiteral("Стоять бля!"),
                             QStringLiteral("Отменить фпесду :(("), 1);
    StopButton->hide();
    for (QWidget* control : {static_cast<QWidget*>(SettingsButton), static_cast<QWidget*>(ExitButton),
                             static_cast<QWidget*>(Label5), static_cast<QWidget*>(StatusLabel),
                             static_cast<QWidget*>(StartButton), static_cast<QWidget*>(StopButton)})
        control->setFont(bold);

    ProgressBar = Place<TProgressBar>(this, "ProgressBar", 117, 263, 412, 23, TBarLook::Glass);
    ProgressBar->SetBarColor(ColorFromColorRef(ColorOrangeRed));

    IntervalGroupBox = Place<TGroupBox>(this, "IntervalGroupBox", 224, 1, 304, 65, QStringLiteral(" Энтырвал: "));
    IntervalGroupBox->setFont(bold);
    Label2 = PlaceLabel(IntervalGroupBox, "Label2", 8, 32, 51, 13, QStringLiteral("Качать с"));
    FromIntervalSpinEdit = Place<TSpinEdit>(IntervalGroupBox, "FromIntervalSpinEdit", 72, 29, 61, 22);
    Label3 = PlaceLabel(IntervalGroupBox, "Label3", 136, 32, 46, 13, QStringLiteral(".html по"));
    ToIntervalSpinEdit = Place<TSpinEdit>(IntervalGroupBox, "ToIntervalSpinEdit", 192, 29, 61, 22);
    Label4 = PlaceLabel(IntervalGroupBox, "Label4", 256, 32, 29, 13, QStringLiteral(".html"));

    Label6 = PlaceLabel(this, "Label6", 224, 69, 125, 13, QStringLiteral("Куды сливать файло:"));
    Label6->setFont(bold);
    DirectoryEdit = Place<QLineEdit>(this, "DirectoryEdit", 224, 85, 281, 21);
    DirectoryEdit->setFont(bold);
    BrowseButton = PlaceButton(this, "BrowseButton", 505, 85, 25, 22, QStringLiteral("..."),
                               QStringLiteral("Задать каталог для слива"), 0);
    BrowseButton->setFont(WindowFont(11));

    StatGroupBox = Place<TGroupBox>(this, "StatGroupBox", 224, 110, 304, 131, QStringLiteral(" Стотистека: "));
    StatGroupBox->setFont(bold);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    SpeedLabel = PlaceLabel(StatGroupBox, "SpeedLabel", 15, 15, 114, 13, QStringLiteral("Скорасть: 0,00 Кб/с"));
    MaxSpeedLabel = PlaceLabel(StatGroupBox, "MaxSpeedLabel", 197, 15, 92, 13, QStringLiteral("Макс.: 0,00 Кб/с"), right);
    SpeedProgressBar = Place<TProgressBar>(StatGroupBox, "SpeedProgressBar", 16, 32, 273, 14, TBarLook::Metal);
    SpeedProgressBar->SetBarColor(Qt::red);
    DownloadedTotalLabel = PlaceLabel(StatGroupBox, "DownloadedTotalLabel", 15, 56, 117, 13,
                                      QStringLiteral("Слито всего: 0,00 Кб"));
    HtmlSizeTotalLabel = PlaceLabel(StatGroupBox, "HtmlSizeTotalLabel", 39, 72, 88, 13, QStringLiteral("Текста: 0,00 Кб"));
    ProgressLabel = PlaceLabel(StatGroupBox, "ProgressLabel", 235, 72, 53, 13, QStringLiteral("0% [0/0]"), right);
    SetBackground(ProgressLabel, ColorFromColorRef(ColorWindowBackground));
    ImagesSizeTotalLabel = PlaceLabel(StatGroupBox, "ImagesSizeTotalLabel", 39, 88, 102, 13,
                                      QStringLiteral("Картинок: 0,00 Кб"));
    ImagesTotalLabel = PlaceLabel(StatGroupBox, "ImagesTotalLabel", 249, 88, 39, 13, QStringLiteral("[0 шт.]"), right);
    SetBackground(ImagesTotalLabel, ColorFromColorRef(ColorWindowBackground));
    TimeElapsedLabel = PlaceLabel(StatGroupBox, "TimeElapsedLabel", 15, 109, 83, 13, QStringLiteral("Время: 0:00:00"));
    TimeRemainLabel = PlaceLabel(StatGroupBox, "TimeRemainLabel", 143, 109, 146, 13,
                                 QStringLiteral("Осталось где-то: 0:00:00"), right);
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

    connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(StartButton); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StartButtonClick(StopButton); });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(BrowseButton); });
    connect(SettingsButton, &QPushButton::clicked, this, [this] { SettingsButtonClick(SettingsButton); });
    connect(ExitButton, &QPushButton::clicked, this, [this] { SettingsButtonClick(ExitButton); });

    // The notification-area icon, from the window's creation to its end.
    FTrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    FTrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    FTrayIcon->setToolTip(QStringLiteral("kelvo32"));
    connect(FTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            TrayIconDblClick(FTrayIcon);
    });
    if (Desktop.TrayAvailable())
        FTrayIcon->show();

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    Timer->setProperty(TagProperty, 0);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(Timer); });

    GraphTimer = new QTimer(this);
    GraphTimer->setObjectName(QStringLiteral("GraphTimer"));
    GraphTimer->setInterval(1000);
    GraphTimer->setProperty(TagProperty, 1);
    connect(GraphTimer, &QTimer::timeout, this, [this] { TimerTimer(GraphTimer); });
    GraphTimer->start();
}

// ---- handlers ----------------------------------------------------------

void TMainForm::StartButtonClick(QObject* Sender)
{
    const int tag = Tag(Sender);
    switch (tag) {
    case 0:
        FController->Start();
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

void TMainForm::SettingsButtonClick(QObject* Sender)
{
    switch (Tag(Sender)) {
    case 0:
        ShowSettingsDialog(this);
        break;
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
        // The window system may still hold the window as minimised although
        // the window already heard otherwise (a window hidden while
        // minimised is withdrawn, which clears the state it reports).  Shown
        // so, it would be mapped minimised and hidden again by the minimise
        // handling.  Going through the minimised state first makes the
        // normal state reach the window system before the window shows.
        if (isHidden() && !isMinimized())
            setWindowState(windowState() | Qt::WindowMinimized);
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        AppEvents1Restore(this);
    } else {
        showMinimized();
    }
}

void TMainForm::AppEvents1Minimize(QObject*)
{
    // Without a notification area a hidden window could not be reached
    // again: minimising then stays an ordinary minimise.
    if (!Desktop.TrayAvailable())
        return;
    // A notification area that appeared after the start gets the icon now.
    if (!FTrayIcon->isVisible())
        FTrayIcon->show();
    QTimer::singleShot(0, this, [this] {
        if (isMinimized())
            hide();
    });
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
    if (visible && !FFormStorage.Restored())
        FFormStorage.Restore();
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

// ---- the run's view ----------------------------------------------------

QString TMainForm::DirectoryText() const
{
    return DirectoryEdit->text();
}

std::int32_t TMainForm::FromIntervalValue() const
{
    return FromIntervalSpinEdit->Value();
}

std::int32_t TMainForm::ToIntervalValue() const
{
    return ToIntervalSpinEdit->Value();
}

QLabel* TMainForm::RunLabel(TRunLabel label) const
{
    switch (label) {
    case TRunLabel::StatusLabel: return StatusLabel;
    case TRunLabel::ProgressLabel: return ProgressLabel;
    case TRunLabel::DownloadedTotalLabel: return DownloadedTotalLabel;
    case TRunLabel::HtmlSizeTotalLabel: return HtmlSizeTotalLabel;
    case TRunLabel::ImagesSizeTotalLabel: return ImagesSizeTotalLabel;
    case TRunLabel::ImagesTotalLabel: return ImagesTotalLabel;
    case TRunLabel::TimeElapsedLabel: return TimeElapsedLabel;
    case TRunLabel::TimeRemainLabel: return TimeRemainLabel;
    case TRunLabel::SpeedLabel: return SpeedLabel;
    case TRunLabel::MaxSpeedLabel: return MaxSpeedLabel;
    }
    return nullptr;
}

QWidget* TMainForm::RunControl(TRunControl control) const
{
    switch (control) {
    case TRunControl::SettingsButton: return SettingsButton;
    case TRunControl::ExitButton: return ExitButton;
    case TRunControl::IntervalGroupBox: return IntervalGroupBox;
    case TRunControl::DirectoryEdit: return DirectoryEdit;
    case TRunControl::BrowseButton: return BrowseButton;
    case TRunControl::StartButton: return StartButton;
    case TRunControl::StopButton: return StopButton;
    case TRunControl::TimeRemainLabel: return TimeRemainLabel;
    }
    return nullptr;
}

TProgressBar* TMainForm::RunBar(TRunBar bar) const
{
    return bar == TRunBar::ProgressBar ? ProgressBar : SpeedProgressBar;
}

void TMainForm::SetLabelText(TRunLabel label, const QString& text)
{
    if (QLabel* control = RunLabel(label)) {
        control->setText(text);
        FitToText(control);
    }
}

void TMainForm::SetBarPosition(TRunBar bar, int position)
{
    RunBar(bar)->SetPosition(position);
}

int TMainForm::BarPosition(TRunBar bar) const
{
    return RunBar(bar)->Position();
}

void TMainForm::SetSpeedBarColor(TSpeedBarColor color)
{
    switch (color) {
    case TSpeedBarColor::Red: SpeedProgressBar->SetBarColor(QColor(255, 0, 0)); break;
    case TSpeedBarColor::Yellow: SpeedProgressBar->SetBarColor(QColor(255, 255, 0)); break;
    case TSpeedBarColor::Lime: SpeedProgressBar->SetBarColor(QColor(0, 255, 0)); break;
    }
}

void TMainForm::SetControlEnabled(TRunControl control, bool enabled)
{
    if (control == TRunControl::IntervalGroupBox)
        EnableControlTree(IntervalGroupBox, enabled);
    else if (QWidget* widget = RunControl(control))
        widget->setEnabled(enabled);
}

void TMainForm::SetControlVisible(TRunControl control, bool visible)
{
    if (QWidget* widget = RunControl(control))
        widget->setVisible(visible);
    if (control == TRunControl::StopButton)
        ShowTitle();
}

void TMainForm::SetStatisticsTimerEnabled(bool enabled)
{
    if (enabled)
        Timer->start();
    else
        Timer->stop();
}

void TMainForm::ShowTitle()
{
    // One title per window: the application title while a run goes on (the
    // stop button shows then), the caption between runs.
    setWindowTitle(StopButton->isHidden() ? QString::fromLatin1(MainFormCaption) : FApplicationTitle);
}

void TMainForm::SetApplicationTitle(const QString& title)
{
    FApplicationTitle = title;
    ShowTitle();
}

QString TMainForm::ApplicationTitle() const
{
    return FApplicationTitle;
}

void TMainForm::SetTrayHint(const QString& hint)
{
    FTrayIcon->setToolTip(hint.left(TrayHintLength));
}

void TMainForm::SetGraphMax(std::int32_t max)
{
    Graph->SetMax(max);
}

void TMainForm::AddGraphPoint(std::int32_t value)
{
    Graph->AddPoint(0, value, QString());
}

void TMainForm::ShowError(const QString& text, const QString& caption)
{
    Desktop.ShowError(this, text, caption);
}

void TMainForm::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TMainForm::Pause(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

} // namespace kelvo
