// The main window: its layout as a user sees it, the switch between idle
// and running, the stored position and inputs, the folder dialog, the
// links, the buttons and the notification-area icon.
#include "forms/MainForm.h"
#include "archive/ImageMap.h"
#include "forms/MainFormPlaces.h"
#include "forms/SettingsForm.h"
#include "fs/FileSystem.h"
#include "graph/HeartMachine.h"
#include "gui/DesignChecks.h"
#include "gui/ModalDriver.h"
#include "gui/QtPrinters.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "run/RunTexts.h"
#include "settings/PerUserStore.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/TempFolder.h"
#include "widgets/ClickLabel.h"
#include "widgets/ProgressBar.h"
#include "widgets/SpinEdit.h"
#include "widgets/WindowLook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

// Tries the widget types in turn, so one table of expected texts can cover labels, buttons, group
// boxes and line edits. A widget of none of these types, such as a plain panel, gives a null
// string, which compares equal to an empty one.
QString TextOf(const QWidget* control)
{
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto* box = qobject_cast<const QGroupBox*>(control))
        return box->title();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    return {};
}

class MainWindow : public testing::Test {
protected:
    // The window's settings and image map, made for each test, and the site
    // address a window of the program gets without one given.
    std::unique_ptr<TSettings> Settings;
    std::unique_ptr<TImageMap> ImageMap;
    const std::string SiteAddress = ChosenSiteBaseAddress(std::nullopt, std::nullopt).Address;

    // Both objects live outside the fixture and are replaced for each test, so no test sees the
    // settings or image map another one left behind.
    void SetUp() override
    {
        Settings = std::make_unique<TSettings>();
        ImageMap = std::make_unique<TImageMap>();
    }
    void TearDown() override
    {
        // Released in the reverse order of their creation, after the test body has destroyed its
        // forms.
        ImageMap.reset();
        Settings.reset();
    }

    // A window whose desktop services only record what they are asked.
    std::unique_ptr<TMainForm> MakeForm()
    {
        auto form = std::make_unique<TMainForm>(MakeRunContext(*Settings, *ImageMap, SiteAddress));
        form->Desktop.OpenUrl = [this](const QUrl& address) { FOpened.push_back(address); };
        form->Desktop.ChooseFolder = [this](QWidget*, const QString& title, const QString& startFolder) {
            FFolderTitles.push_back(title);
            FStartFolders.push_back(startFolder);
            return FChosenFolder;
        };
        form->Desktop.TrayAvailable = [this] { return FTrayAvailable; };
        return form;
    }

    static QString Stored(const QString& name)
    {
        return TPerUserStore().ReadString(QStringLiteral("MainForm"), name).value_or(QStringLiteral("<none>"));
    }

    // Holds the per-user folders for the length of one test. Some tests delete or write the file
    // at its IniPath directly to start from a known state.
    test::TScopedUserFolders FUserFolders;
    std::vector<QUrl> FOpened;
    std::vector<QString> FFolderTitles;
    std::vector<QString> FStartFolders;
    QString FChosenFolder;
    // False by default, so a minimised form stays an ordinary minimised window unless a test asks
    // for a tray.
    bool FTrayAvailable = false;
};

TEST_F(MainWindow, EveryControlSitsAtItsDesignPlace)
{
    auto form = MakeForm();
    EXPECT_EQ(form->size(), QSize(MainFormPlaces::Window.Width, MainFormPlaces::Window.Height));
    test::ExpectAtDesignPlaces(*form, MainFormPlaces::Controls);
    // Laid out and painted, nothing has moved; the graph fills its panel.
    form->show();
    QCoreApplication::processEvents();
    test::ExpectAtDesignPlaces(*form, MainFormPlaces::Controls);
    // geometry() is in the panel's coordinates and rect() starts at 0,0, so the two are equal only
    // if the graph sits in the panel's corner and has its full size.
    EXPECT_EQ(form->Graph->geometry(), form->GraphPanel->rect());
}

TEST_F(MainWindow, NoControlCoversAnotherIdleOrRunning)
{
    // The motto's last pixel row runs under the graph panel by design.
    const std::vector<std::pair<std::string, std::string>> designOverlaps = {{"KelvoLabel", "GraphPanel"}};
    auto form = MakeForm();
    form->show();
    {
        SCOPED_TRACE("idle");
        test::ExpectNoOverlaps(*form, MainFormPlaces::Controls, designOverlaps);
    }
    form->RunView().SetControlVisible(TRunControl::StartButton, false);
    form->RunView().SetControlVisible(TRunControl::StopButton, true);
    form->RunView().SetControlVisible(TRunControl::TimeRemainLabel, true);
    {
        SCOPED_TRACE("running");
        test::ExpectNoOverlaps(*form, MainFormPlaces::Controls, designOverlaps);
    }
}

TEST_F(MainWindow, EveryDesignTextFitsItsControl)
{
    auto form = MakeForm();
    form->show();
    test::ExpectDesignTextsFit(*form);
}

TEST_F(MainWindow, DesignTextsHintsAndWhatShowsAtStart)
{
    auto form = MakeForm();
    struct TRow {
        const char* Name;
        QString Text;
        QString Hint;
        bool Shown;
    };
    const QString site = QString::fromStdString(SiteAddress);
    const TRow rows[] = {
        {"KelvoImage", {}, QStringLiteral("Перейти на ") + site, true},
        {"KelvoLabel",
         QStringLiteral("Эта прога написана для настоящих падонков.\n"
                        "Те, кому не нравятся слова ХУЙ и ПИЗДА, могут идти нахуй.\nОстальные пруцца!"),
         {},
         true},
        {"GraphPanel", {}, {}, true},
        {"Graph", {}, QStringLiteral("Мощщный графег :-))"), true},
        {"MailLabel", QStringLiteral("Напесать аффтару проги"), QStringLiteral("Обматерить аффтара"), true},
        {"SettingsButton", QStringLiteral("Сетуп"), QStringLiteral("Настроить прогу"), true},
        {"ExitButton", QStringLiteral("Нахуй!"), QStringLiteral("Выход нахуй"), true},
        {"Label5", QStringLiteral("Шо делаю:"), {}, true},
        {"StatusLabel", QStringLiteral("Нихуя не делаю..."), {}, true},
        {"StartButton", QStringLiteral("Погнали!"), QStringLiteral("Коннект нах!"), true},
        {"StopButton", QStringLiteral("Стоять бля!"), QStringLiteral("Отменить фпесду :(("), false},
        {"ProgressBar", {}, {}, true},
        {"IntervalGroupBox", QStringLiteral(" Энтырвал: "), {}, true},
        {"Label2", QStringLiteral("Качать с"), {}, true},
        {"FromIntervalSpinEdit", {}, {}, true},
        {"Label3", QStringLiteral(".html по"), {}, true},
        {"ToIntervalSpinEdit", {}, {}, true},
        {"Label4", QStringLiteral(".html"), {}, true},
        {"Label6", QStringLiteral("Куды сливать файло:"), {}, true},
        {"DirectoryEdit", QString(), {}, true},
        {"BrowseButton", QStringLiteral("..."), QStringLiteral("Задать каталог для слива"), true},
        {"OpenCopyLabel", QStringLiteral("Зырить слитое"), {}, false},
        {"StatGroupBox", QStringLiteral(" Стотистека: "), {}, true},
        {"SpeedLabel", QStringLiteral("Скорасть: 0,00 Кб/с"), {}, true},
        {"MaxSpeedLabel", QStringLiteral("Макс.: 0,00 Кб/с"), {}, true},
        {"SpeedProgressBar", {}, {}, true},
        {"DownloadedTotalLabel", QStringLiteral("Слито всего: 0,00 Кб"), {}, true},
        {"HtmlSizeTotalLabel", QStringLiteral("Текста: 0,00 Кб"), {}, true},
        {"ProgressLabel", QStringLiteral("0% [0/0]"), {}, true},
        {"ImagesSizeTotalLabel", QStringLiteral("Картинок: 0,00 Кб"), {}, true},
        {"ImagesTotalLabel", QStringLiteral("[0 шт.]"), {}, true},
        {"TimeElapsedLabel", QStringLiteral("Время: 0:00:00"), {}, true},
        {"TimeRemainLabel", QStringLiteral("Осталось где-то: 0:00:00"), {}, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto* control = form->findChild<QWidget*>(QLatin1String(row.Name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TextOf(control), row.Text);
        EXPECT_EQ(control->toolTip(), row.Hint);
        EXPECT_EQ(!control->isHidden(), row.Shown);
    }
}

TEST_F(MainWindow, WindowLookTagsAndFocusOrder)
{
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kelvo offline v0.01"));
    EXPECT_EQ(form->pos(), QPoint(351, 349));
    EXPECT_EQ(form->size(), QSize(537, 294));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(243, 242, 244));
    EXPECT_EQ(form->palette().color(QPalette::WindowText), QColor(255, 69, 0));
    EXPECT_EQ(form->font().family(), WindowFontFamily());
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_FALSE(form->font().bold());
    EXPECT_EQ(form->KelvoLabel->font().pixelSize(), 12);
    EXPECT_EQ(form->KelvoLabel->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_TRUE(form->KelvoLabel->wordWrap());
    EXPECT_EQ(form->MailLabel->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(form->MailLabel->font().underline());
    // The casts give the list a single element type; the controls are of different widget classes
    // and the list could not be deduced without them.
    for (QWidget* bold : {static_cast<QWidget*>(form->StartButton), static_cast<QWidget*>(form->StatusLabel),
                          static_cast<QWidget*>(form->DirectoryEdit), static_cast<QWidget*>(form->Label2),
                          static_cast<QWidget*>(form->SpeedLabel), static_cast<QWidget*>(form->MailLabel)})
        EXPECT_TRUE(bold->font().bold()) << bold->objectName().toStdString();
    EXPECT_FALSE(form->BrowseButton->font().bold());
    EXPECT_EQ(form->KelvoImage->pixmap().size(), QSize(214, 82));
    EXPECT_EQ(form->KelvoImage->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(form->ProgressBar->Look(), TBarLook::Glass);
    EXPECT_EQ(form->ProgressBar->BarColor(), QColor(255, 69, 0));
    EXPECT_EQ(form->SpeedProgressBar->Look(), TBarLook::Metal);
    EXPECT_EQ(form->SpeedProgressBar->BarColor(), QColor(255, 0, 0));
    // First start, nothing stored: the range 1 to 1 and no folder.
    EXPECT_EQ(form->FromIntervalSpinEdit->Value(), 1);
    EXPECT_EQ(form->ToIntervalSpinEdit->Value(), 1);
    EXPECT_TRUE(form->DirectoryEdit->text().isEmpty());

    // The tags let one handler serve two senders: SettingsButtonClick opens the settings for 0 and
    // closes the window for 1, and TimerTimer updates the statistics for 0 and the graph for 1.
    // Changing a tag changes what its button or timer does.
    EXPECT_EQ(Tag(form->StartButton), 0);
    EXPECT_EQ(Tag(form->StopButton), 1);
    EXPECT_EQ(Tag(form->SettingsButton), 0);
    EXPECT_EQ(Tag(form->ExitButton), 1);
    EXPECT_EQ(Tag(form->Timer), 0);
    EXPECT_EQ(Tag(form->GraphTimer), 1);
    EXPECT_EQ(form->Timer->interval(), 1000);
    // The statistics timer waits for a run, while the graph timer below ticks from construction
    // on, so the graph also moves between runs.
    EXPECT_FALSE(form->Timer->isActive());
    EXPECT_EQ(form->GraphTimer->interval(), 1000);
    EXPECT_TRUE(form->GraphTimer->isActive());

    // This spelling holds only until the controls are first switched; after a run the hint reads
    // "Kelvo32", as SwitchesBetweenIdleAndRunning checks.
    EXPECT_EQ(form->TrayIcon().toolTip(), QStringLiteral("kelvo32"));
    // Window and tray show the shipped 16 x 16 icon.
    EXPECT_TRUE(ProgramIcon().availableSizes().contains(QSize(16, 16)));
    // Equal cache keys mean that the icons share the same data, a stricter check than comparing
    // sizes.
    EXPECT_EQ(form->windowIcon().cacheKey(), ProgramIcon().cacheKey());
    EXPECT_EQ(form->TrayIcon().icon().cacheKey(), ProgramIcon().cacheKey());

    // The focus order, walking the chain from the first range input.
    const std::vector<QWidget*> expected = {form->FromIntervalSpinEdit, form->ToIntervalSpinEdit, form->DirectoryEdit,
                                            form->BrowseButton,         form->SettingsButton,     form->StartButton,
                                            form->ExitButton,           form->StopButton};
    std::vector<QWidget*> order;
    QWidget* current = expected.front();
    // The focus chain is a ring through all widgets of the window, labels and panels included.
    // Only the expected controls are kept, each at its first appearance, and the walk ends when it
    // is back at its start.
    do {
        if (std::find(expected.begin(), expected.end(), current) != expected.end()
            && std::find(order.begin(), order.end(), current) == order.end())
            order.push_back(current);
        current = current->nextInFocusChain();
    } while (current != expected.front());
    EXPECT_EQ(order, expected);
}

// Calls TimerTimer by hand with the timer as sender, so the test needs no waiting and decides
// itself which tick comes next.
TEST_F(MainWindow, GraphIsSetUpAndFedByTheGraphTimer)
{
    auto form = MakeForm();
    THeartMachine& graph = *form->Graph;
    EXPECT_EQ(graph.ColorBackground(), QColor(243, 242, 244));
    EXPECT_EQ(graph.ColorGrid(), QColor(243, 242, 244));
    EXPECT_EQ(graph.HGridCount(), 10);
    EXPECT_EQ(graph.HTickCount(), 100);
    EXPECT_EQ(graph.Min(), 0);
    EXPECT_EQ(graph.Max(), 1024);
    EXPECT_TRUE(graph.ShowHint());
    EXPECT_FALSE(graph.AppendValueToHint());
    // The constructor's first point made the menu item of channel 0.
    EXPECT_EQ(graph.Menu().actions().size(), 1);
    EXPECT_EQ(graph.ChannelDrawColor(0), QColor(255, 69, 0));

    form->TimerTimer(form->GraphTimer); // between runs: a zero, Max kept
    EXPECT_EQ(graph.Max(), 1024);
    EXPECT_EQ(graph.Points(0).back(), 0);

    // A statistics tick of 4096 bytes, then one of 1500: speed 1500, highest 4096.
    form->Controller().Statistics().AddHtmlBytes(4096);
    // A statistics tick turns the bytes added since the previous one into the speed. The calls
    // follow each other at once and the speed is still exactly 1500 below, so it does not depend
    // on measured time.
    form->TimerTimer(form->Timer);
    form->Controller().Statistics().AddHtmlBytes(1500);
    form->TimerTimer(form->Timer);
    form->TimerTimer(form->GraphTimer);
    // The scale follows the highest speed, 4096, and not the latest, 1500. It had stayed at 1024
    // while there was no speed to show.
    EXPECT_EQ(graph.Max(), 4096);
    EXPECT_EQ(graph.Points(0).back(), 1500);

    // Tag 5 belongs to neither timer, so the handler must ignore this sender.
    QObject untagged;
    untagged.setProperty("tag", 5);
    form->TimerTimer(&untagged); // no such timer: nothing
    EXPECT_EQ(graph.Points(0).back(), 1500);
    // The point before the newest is still the zero of the first graph tick. So neither the two
    // statistics ticks nor the untagged sender has added a point; only the graph timer does.
    EXPECT_EQ(graph.Points(0)[THeartMachine::kPointCount - 2], 0);
}

TEST_F(MainWindow, StatisticsOfANewWindowWriteTheDesignCommaUnderAnyLocale)
{
    // Under any locale a new window shows the design texts, and the speed
    // labels do not change their form between the first start and the end
    // of a run: no label writes a point beside one that writes a comma.
    const QLocale before;
    // Russian writes a decimal comma and US English a decimal point, so a label formatted by the
    // default locale would fail in one of the two passes.
    for (const QLocale& locale :
         {QLocale(QLocale::Russian, QLocale::Russia), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // Set before the form is made, so that construction already runs under this locale. The
        // default locale belongs to the whole process and is put back at the end. The checks in
        // between are EXPECTs, which do not leave the test early and so always reach that line.
        QLocale::setDefault(locale);
        auto form = MakeForm();
        const std::pair<QLabel*, const char*> atStart[] = {
            {form->SpeedLabel, "Скорасть: 0,00 Кб/с"},
            {form->MaxSpeedLabel, "Макс.: 0,00 Кб/с"},
            {form->DownloadedTotalLabel, "Слито всего: 0,00 Кб"},
            {form->HtmlSizeTotalLabel, "Текста: 0,00 Кб"},
            {form->ImagesSizeTotalLabel, "Картинок: 0,00 Кб"},
        };
        for (const auto& [label, text] : atStart)
            EXPECT_EQ(label->text(), QString::fromUtf8(text));
        // A start and an end with no download between them make the controller rewrite the speed
        // labels, which must give the same text as the design.
        form->Controller().EnableControls(false);
        form->Controller().EnableControls(true);
        EXPECT_EQ(form->SpeedLabel->text(), QStringLiteral("Скорасть: 0,00 Кб/с"));
        EXPECT_EQ(form->MaxSpeedLabel->text(), QStringLiteral("Макс.: 0,00 Кб/с"));
    }
    QLocale::setDefault(before);
}

TEST_F(MainWindow, SwitchesBetweenIdleAndRunning)
{
    auto form = MakeForm();
    form->show();
    std::vector<QWidget*> inputs = {
        form->SettingsButton, form->ExitButton,  form->IntervalGroupBox,     form->Label2,
        form->Label3,         form->Label4,      form->FromIntervalSpinEdit, form->ToIntervalSpinEdit,
        form->DirectoryEdit,  form->BrowseButton};
    form->SpeedProgressBar->SetPosition(60);
    form->ProgressBar->SetPosition(40);

    form->Controller().EnableControls(false);
    for (QWidget* input : inputs)
        EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString();
    EXPECT_TRUE(form->StopButton->isVisible());
    EXPECT_FALSE(form->StartButton->isVisible());
    EXPECT_TRUE(form->TimeRemainLabel->isVisible());
    EXPECT_TRUE(form->Timer->isActive());
    EXPECT_EQ(form->ProgressBar->Position(), 0);
    EXPECT_EQ(form->SpeedProgressBar->Position(), 0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kelvo32 - 0%"));
    EXPECT_EQ(form->TrayIcon().toolTip(), QStringLiteral("Kelvo32 - 0%"));
    EXPECT_EQ(form->TimeRemainLabel->text(), QStringLiteral("Осталось где-то: ?:??:??"));
    // The links stay usable during a run.
    EXPECT_TRUE(form->MailLabel->isEnabled());
    EXPECT_TRUE(form->KelvoImage->isEnabled());

    form->Controller().EnableControls(true);
    for (QWidget* input : inputs)
        EXPECT_TRUE(input->isEnabled()) << input->objectName().toStdString();
    EXPECT_FALSE(form->StopButton->isVisible());
    EXPECT_TRUE(form->StartButton->isVisible());
    EXPECT_FALSE(form->TimeRemainLabel->isVisible());
    EXPECT_FALSE(form->Timer->isActive());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Kelvo offline v0.01"));
    EXPECT_EQ(form->RunView().ApplicationTitle(), QStringLiteral("Kelvo32"));
    EXPECT_EQ(form->TrayIcon().toolTip(), QStringLiteral("Kelvo32"));
    EXPECT_EQ(form->SpeedLabel->text(), QStringLiteral("Скорасть: 0,00 Кб/с"));

    // The tray hint keeps at most 63 characters of the title.
    form->RunView().SetTrayHint(QString(100, QLatin1Char('x')));
    EXPECT_EQ(form->TrayIcon().toolTip(), QString(63, QLatin1Char('x')));
}

TEST_F(MainWindow, LabelsTheRunRewritesGrowWithTheirText)
{
    auto form = MakeForm();
    const QRect status = form->StatusLabel->geometry();
    const QRect progress = form->ProgressLabel->geometry();

    form->RunView().SetLabelText(
        TRunLabel::StatusLabel,
        QStringLiteral("Заливаю страницу http://127.0.0.1:44491/politsru/2147483647.html - [59 Кб]"));
    form->RunView().SetLabelText(TRunLabel::ProgressLabel, QStringLiteral("100% [2147483647/2147483647]"));
    EXPECT_GT(form->StatusLabel->width(), status.width());
    EXPECT_EQ(form->StatusLabel->geometry().topLeft(), status.topLeft());
    EXPECT_GT(form->ProgressLabel->width(), progress.width());
    EXPECT_EQ(form->ProgressLabel->geometry().topRight(), progress.topRight()); // right-aligned: grows leftwards

    // Never below the design size.
    form->RunView().SetLabelText(TRunLabel::StatusLabel, QStringLiteral("."));
    form->RunView().SetLabelText(TRunLabel::ProgressLabel, QStringLiteral("0%"));
    EXPECT_EQ(form->StatusLabel->geometry(), status);
    EXPECT_EQ(form->ProgressLabel->geometry(), progress);
}

TEST_F(MainWindow, StoredInputsRoundTrip)
{
    // The comma checks that the path comes back as one text and is not split like a list of
    // values.
    const QString folder = QStringLiteral("/some/folder, with a comma");
    QRect frame;
    {
        auto form = MakeForm();
        form->show();
        // The range is given the wrong way round, from 20 to 10, to show that both ends are stored
        // and restored as typed, without being swapped.
        form->FromIntervalSpinEdit->SetValue(20);
        form->ToIntervalSpinEdit->SetValue(10);
        form->DirectoryEdit->setText(folder);
        // Moved after showing, because showing the form is what places the window.
        form->move(100, 120);
        // Taken while the window is still open, for the expected position below.
        frame = form->frameGeometry();
        EXPECT_TRUE(form->close());
    }
    EXPECT_EQ(Stored(QStringLiteral("FromIntervalSpinEdit_Value")), QStringLiteral("20"));
    EXPECT_EQ(Stored(QStringLiteral("ToIntervalSpinEdit_Value")), QStringLiteral("10"));
    EXPECT_EQ(Stored(QStringLiteral("DirectoryEdit_Text")), folder);
    // The position is left, top, right, bottom of the frame. With a frame of 537 x 294, for
    // example, it would be 100,120,637,414.
    EXPECT_EQ(Stored(QStringLiteral("NormPos")),
              QStringLiteral("100,120,%1,%2").arg(100 + frame.width()).arg(120 + frame.height()));
    // Only its presence is checked, since the value depends on the screen the test runs on.
    EXPECT_NE(Stored(QStringLiteral("PixelsPerInch")), QStringLiteral("<none>"));
    {
        auto form = MakeForm();
        EXPECT_EQ(form->FromIntervalSpinEdit->Value(), 1); // restored only when shown
        form->show();
        EXPECT_EQ(form->FromIntervalSpinEdit->Value(), 20);
        EXPECT_EQ(form->ToIntervalSpinEdit->Value(), 10);
        EXPECT_EQ(form->DirectoryEdit->text(), folder);
        EXPECT_EQ(form->pos(), QPoint(100, 120));
    }
}

// A stored range value is read as a typed one: beyond the range it is the
// nearer end, and a text that is no whole number is the minimum.
TEST_F(MainWindow, StoredRangeValuesOutsideTheRangeTakeTheNearerEnd)
{
    // 3000000000 does not fit 32 bits and the 23-digit number does not fit 64 bits either, yet
    // both must end at the maximum and not wrap round or count as no number. Spaces around a
    // number are ignored, but "4x" is not read as 4: the whole text has to be a number.
    const struct {
        const char* Stored;
        std::int32_t Value;
    } cases[] = {
        {"3000000000", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"2147483647", 2147483647},
        {"-3000000000", 1},
        {"0", 1},
        {" 42 ", 42},
        {"4x", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        {
            // Written and flushed in a scope of its own, so the value is in place before the form
            // reads it on showing.
            TPerUserStore store;
            store.WriteString(QStringLiteral("MainForm"), QStringLiteral("FromIntervalSpinEdit_Value"),
                              QString::fromLatin1(c.Stored));
            store.Flush();
        }
        auto form = MakeForm();
        form->show();
        EXPECT_EQ(form->FromIntervalSpinEdit->Value(), c.Value);
    }
}

TEST_F(MainWindow, WindowOpensInItsNormalStateWhateverTheFirstShowingAsks)
{
    // A launcher may ask for the first showing minimised, and the stored
    // placement says minimised as well.
    struct TCase {
        const char* Name;
        // A pointer to the QWidget method, so that both ways of first showing the window run
        // through the same checks.
        void (QWidget::*Show)();
    };
    const TCase cases[] = {
        {"shown", &QWidget::show},
        {"shown minimised", &QWidget::showMinimized},
    };
    {
        TPerUserStore store;
        // 2 is the value the form itself writes when it is left minimised, as the next test shows.
        store.WriteString(QStringLiteral("MainForm"), QStringLiteral("ShowCmd"), QStringLiteral("2"));
        store.Flush();
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto form = MakeForm();
        (form.get()->*c.Show)();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->windowState(), Qt::WindowNoState);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->pos(), QPoint(351, 349));
    }
}

// Covers the stored pair ShowCmd and Visible: ShowCmd is 2 for minimised and 1 otherwise, Visible
// is 0 only for a window left hidden. A closed window counts as visible, although closing hides
// it.
TEST_F(MainWindow, StoredWindowStateSaysHowTheWindowWasLeft)
{
    struct TCase {
        const char* Name;
        // How the window is left. Only the first case closes it; in the others the form is
        // destroyed at the end of the block, and that writes the store. No tray is available here,
        // so the minimised window is not hidden and still counts as visible.
        std::function<void(TMainForm&)> Leave;
        QString ShowCmd;
        QString Visible;
    };
    const TCase cases[] = {
        {"closed", [](TMainForm& form) { form.close(); }, QStringLiteral("1"), QStringLiteral("1")},
        {"ended while minimised", [](TMainForm& form) { form.showMinimized(); }, QStringLiteral("2"),
         QStringLiteral("1")},
        {"ended while hidden", [](TMainForm& form) { form.hide(); }, QStringLiteral("1"), QStringLiteral("0")},
    };
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The entry's name carries the screen size; a screen of 1920 x 1080 gives
    // "NormPos(1920x1080)".
    const QString screenPosition = QStringLiteral("NormPos(%1x%2)").arg(screen.width()).arg(screen.height());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this a case could pass on the values the case before it has stored.
        QFile::remove(FUserFolders.IniPath());
        {
            auto form = MakeForm();
            form->show();
            // Moved before the window is left, so the minimised and hidden cases show that the
            // normal place is what gets stored.
            form->move(60, 70);
            c.Leave(*form);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(Stored(QStringLiteral("ShowCmd")), c.ShowCmd);
        EXPECT_EQ(Stored(QStringLiteral("Visible")), c.Visible);
        EXPECT_TRUE(Stored(QStringLiteral("NormPos")).startsWith(QLatin1String("60,70,")));
        // The place once more under the screen's size.
        EXPECT_EQ(Stored(screenPosition), Stored(QStringLiteral("NormPos")));
    }
}

TEST_F(MainWindow, StoredValuesThatDoNotFit)
{
    // The stored texts of one case, then the values and the place the window should have. Inputs
    // and place are judged apart: a place that is refused does not keep the range from being
    // restored.
    struct TCase {
        const char* Name;
        QString From, To, Position, PixelsPerInch;
        int FromValue, ToValue;
        QPoint Place;
    };
    // A stored place is used only if its PixelsPerInch is that of the present screen, so the cases
    // that test something else need the real value. The case with "1" is the one that differs.
    const QString screenPpi = [] {
        QWidget probe;
        return QString::number(TFormStorage::PixelsPerInch(probe));
    }();
    // 10,20,547,314 is the window's 537 x 294 put at 10,20. Refused places fall back to the design
    // place, 351,349.
    const TCase cases[] = {
        {"texts that are not numbers",
         QStringLiteral("abc"),
         QString(),
         QStringLiteral("10,20,547,314"),
         screenPpi,
         1,
         1,
         {10, 20}},
        {"numbers out of range",
         QStringLiteral("0"),
         QStringLiteral("-7"),
         QStringLiteral("10,20,547,314"),
         screenPpi,
         1,
         1,
         {10, 20}},
        {"another resolution keeps the design place",
         QStringLiteral("3"),
         QStringLiteral("4"),
         QStringLiteral("10,20,547,314"),
         QStringLiteral("1"),
         3,
         4,
         {351, 349}},
        {"a place on no screen",
         QStringLiteral("3"),
         QStringLiteral("4"),
         QStringLiteral("-30000,-30000,0,0"),
         screenPpi,
         3,
         4,
         {351, 349}},
        {"a broken position",
         QStringLiteral("5"),
         QStringLiteral("6"),
         QStringLiteral("10,x,3"),
         screenPpi,
         5,
         6,
         {351, 349}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TPerUserStore store;
            const QString group = QStringLiteral("MainForm");
            store.WriteString(group, QStringLiteral("FromIntervalSpinEdit_Value"), c.From);
            store.WriteString(group, QStringLiteral("ToIntervalSpinEdit_Value"), c.To);
            store.WriteString(group, QStringLiteral("NormPos"), c.Position);
            store.WriteString(group, QStringLiteral("PixelsPerInch"), c.PixelsPerInch);
            store.Flush();
        }
        auto form = MakeForm();
        form->show();
        EXPECT_EQ(form->FromIntervalSpinEdit->Value(), c.FromValue);
        EXPECT_EQ(form->ToIntervalSpinEdit->Value(), c.ToValue);
        EXPECT_EQ(form->pos(), c.Place);
        EXPECT_TRUE(form->DirectoryEdit->text().isEmpty());
        // The form has to go before the file is removed: destroying a form that was shown writes
        // its values, and they would otherwise be in the store for the next case.
        form.reset();
        QFile::remove(FUserFolders.IniPath());
    }
}

TEST_F(MainWindow, StoragePositionWrittenWithoutQuotesIsRead)
{
    {
        // Writes the file directly and not through TPerUserStore, so that the commas of the
        // position stand there without quotes.
        QFile ini(FUserFolders.IniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // 40,50,577,344 is the 537 x 294 window at 40,50. The real PixelsPerInch goes along, as
        // the place would be ignored under another one.
        ini.write("[MainForm]\nNormPos=40,50,577,344\nPixelsPerInch=" + QByteArray::number([] {
                      QWidget probe;
                      return TFormStorage::PixelsPerInch(probe);
                  }())
                  + "\n");
    }
    auto form = MakeForm();
    form->show();
    EXPECT_EQ(form->pos(), QPoint(40, 50));
}

// The stored inputs are restored only on showing, so a form that wrote its values without ever
// being shown would replace them with its defaults.
TEST_F(MainWindow, NothingIsStoredBeforeTheFirstShowing)
{
    {
        auto form = MakeForm();
        form->FromIntervalSpinEdit->SetValue(99);
    }
    // Looks for the whole group, so this fails for any entry and not just for the changed range
    // value.
    EXPECT_FALSE(TPerUserStore().HasGroup(QStringLiteral("MainForm")));
    {
        // Destroyed after showing without a close: written then.
        auto form = MakeForm();
        form->show();
        form->FromIntervalSpinEdit->SetValue(77);
    }
    EXPECT_EQ(Stored(QStringLiteral("FromIntervalSpinEdit_Value")), QStringLiteral("77"));
}

TEST_F(MainWindow, FolderDialogFillsTheFolderInputOrKeepsIt)
{
    auto form = MakeForm();
    form->show();
    form->DirectoryEdit->setText(QStringLiteral("kept"));
    // Moves the focus away first, so that the check after the click proves that the handler puts
    // it into the folder input, even after a cancelled dialog.
    form->StartButton->setFocus();

    FChosenFolder.clear(); // cancelled
    QTest::mouseClick(form->BrowseButton, Qt::LeftButton);
    EXPECT_EQ(form->DirectoryEdit->text(), QStringLiteral("kept"));
    // focusWidget() names the child that last took the focus in this window, so the check does not
    // depend on the window being the active one.
    EXPECT_EQ(form->focusWidget(), form->DirectoryEdit);

    form->StartButton->setFocus();
    FChosenFolder = QStringLiteral("/chosen/folder");
    QTest::mouseClick(form->BrowseButton, Qt::LeftButton);
    // The input shows the path with the platform's separators, which on Windows turns the slashes
    // into backslashes.
    EXPECT_EQ(form->DirectoryEdit->text(), QDir::toNativeSeparators(FChosenFolder));
    EXPECT_EQ(form->focusWidget(), form->DirectoryEdit);
    EXPECT_EQ(FFolderTitles,
              (std::vector<QString>{QStringLiteral("Выбирай, падонак!"), QStringLiteral("Выбирай, падонак!")}));
}

// The typed text is used as the start only if it names an existing folder; nothing, a missing path
// or a file leads to the home folder. FChosenFolder stays empty throughout, so each dialog counts
// as cancelled.
TEST_F(MainWindow, FolderDialogOpensAtTheTypedFolderOrAtHome)
{
    auto form = MakeForm();
    form->show();
    test::TTempFolder existing;
    struct TCase {
        const char* Name;
        QString Typed;
        QString Start;
    };
    // In the second case the spaces are dropped for finding the folder, but the input keeps them,
    // as the last check of the loop shows.
    const TCase cases[] = {
        {"an existing folder", existing.Path(), QFileInfo(existing.Path()).absoluteFilePath()},
        {"an existing folder with spaces around", QStringLiteral("  ") + existing.Path() + QStringLiteral(" "),
         QFileInfo(existing.Path()).absoluteFilePath()},
        {"nothing typed", QString(), QDir::homePath()},
        {"a folder that does not exist", existing.File(QStringLiteral("missing")), QDir::homePath()},
        {"a file, not a folder",
         [&] {
             // The lambda runs while the table is being built, so the file exists before any case
             // is tried.
             test::TTempFolder::WriteBytes(existing.File(QStringLiteral("file")), "x");
             return existing.File(QStringLiteral("file"));
         }(),
         QDir::homePath()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Emptied for each case, so that a size of 1 means exactly one dialog for this click.
        FStartFolders.clear();
        form->DirectoryEdit->setText(c.Typed);
        QTest::mouseClick(form->BrowseButton, Qt::LeftButton);
        ASSERT_EQ(FStartFolders.size(), 1u);
        EXPECT_EQ(FStartFolders[0], c.Start);
        EXPECT_EQ(form->DirectoryEdit->text(), c.Typed); // cancelled: kept
    }
}

TEST_F(MainWindow, LinksOpenTheSiteAndAMailToTheAuthor)
{
    auto form = MakeForm();
    form->show();
    QTest::mouseClick(form->KelvoImage, Qt::LeftButton);
    QTest::mouseClick(form->MailLabel, Qt::LeftButton);
    ASSERT_EQ(FOpened.size(), 2u);
    EXPECT_EQ(FOpened[0].toString(), QString::fromStdString(SiteAddress));
    EXPECT_EQ(FOpened[1].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(FOpened[1].toString(), QStringLiteral("mailto:") + QString::fromStdString(AuthorEmailAddress()));
}

// The link beside the folder's caption shows while the folder in the input
// holds a copy's index page, says where it is, and has the desktop's opener
// open it; a folder without one hides it.
TEST_F(MainWindow, TheCopyLinkShowsWhileTheFolderHoldsACopyAndOpensItsIndex)
{
    test::TTempFolder copy, empty;
    test::TTempFolder::WriteBytes(copy.File(QStringLiteral("index.html")), "<html></html>");
    auto form = MakeForm();
    form->show();
    for (const QString& folder : {empty.Path(), copy.Path() + QLatin1Char('/'), QString(), copy.Path()}) {
        SCOPED_TRACE(folder.toStdString());
        form->DirectoryEdit->setText(folder);
        const bool held = folder.startsWith(copy.Path());
        EXPECT_EQ(form->OpenCopyLabel->isVisible(), held);
        if (held) {
            EXPECT_EQ(form->OpenCopyLabel->toolTip(),
                      QStringLiteral("Аткрыть в браузере ") + NativePath(copy.File(QStringLiteral("index.html"))));
        }
    }
    QTest::mouseClick(form->OpenCopyLabel, Qt::LeftButton);
    ASSERT_EQ(FOpened.size(), 1u);
    EXPECT_EQ(FOpened[0], QUrl::fromLocalFile(QFileInfo(copy.File(QStringLiteral("index.html"))).absoluteFilePath()));

    // A copy removed meanwhile opens nothing, and the link goes.
    QFile::remove(copy.File(QStringLiteral("index.html")));
    QTest::mouseClick(form->OpenCopyLabel, Qt::LeftButton);
    EXPECT_EQ(FOpened.size(), 1u);
    EXPECT_FALSE(form->OpenCopyLabel->isVisible());

    // A folder stored with a copy shows the link at the first showing.
    test::TTempFolder::WriteBytes(copy.File(QStringLiteral("index.html")), "<html></html>");
    form->close();
    auto again = MakeForm();
    again->show();
    EXPECT_EQ(again->DirectoryEdit->text(), copy.Path());
    EXPECT_TRUE(again->OpenCopyLabel->isVisible());
}

TEST_F(MainWindow, SettingsAndExitButtonsShareTheirHandlerByTag)
{
    auto form = MakeForm();
    form->show();
    bool dialogSeen = false;
    {
        // The driver has to exist before the click: the dialog runs its own event loop inside the
        // click, and the test gets on only once the driver's callback has cancelled it.
        test::TModalDriver driver([&](QWidget& modal) {
            // Compares the modal window with SettingsForm(), so a message box or another dialog
            // would not count as the settings.
            dialogSeen = SettingsForm() == &modal;
            SettingsForm()->CancelButton->click();
        });
        QTest::mouseClick(form->SettingsButton, Qt::LeftButton);
    }
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(form->isVisible());

    // Called directly with a button that has neither tag, to show that the handler ignores it and
    // does not treat it as Exit.
    QPushButton other;
    other.setProperty("tag", 7);
    form->SettingsButtonClick(&other); // no such tag: nothing
    EXPECT_TRUE(form->isVisible());

    form->FromIntervalSpinEdit->SetValue(5);
    QTest::mouseClick(form->ExitButton, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    // The form still exists here, so closing has already written the value and its destruction is
    // not needed for that.
    EXPECT_EQ(Stored(QStringLiteral("FromIntervalSpinEdit_Value")), QStringLiteral("5"));
}

TEST_F(MainWindow, MinimisingHidesTheWindowOnlyWhereATrayIconCanBringItBack)
{
    {
        FTrayAvailable = true;
        auto form = MakeForm();
        form->show();
        form->showMinimized();
        // A window state change reaches the form as an event, so the queue is emptied before each
        // check.
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isHidden());
        EXPECT_TRUE(form->TrayIcon().isVisible()); // the way back
        // The signal is emitted by hand, which tests the reaction to a double click without a real
        // notification area.
        emit form->TrayIcon().activated(QSystemTrayIcon::DoubleClick);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isMinimized());
        // On a visible window the same double click hides it, so the icon works as a switch.
        emit form->TrayIcon().activated(QSystemTrayIcon::DoubleClick);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isHidden());
        EXPECT_FALSE(form->isMinimized());                         // withdrawn straight away, never iconified
        emit form->TrayIcon().activated(QSystemTrayIcon::Trigger); // a single click does nothing
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isHidden());
        emit form->TrayIcon().activated(QSystemTrayIcon::DoubleClick);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isMinimized());
    }
    {
        // Without a tray nothing could bring a hidden window back, so it must stay an ordinary
        // minimised one.
        FTrayAvailable = false;
        auto form = MakeForm();
        form->show();
        form->showMinimized();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isMinimized());
        EXPECT_FALSE(form->isHidden());
    }
}

// A window manager may minimise a modal dialog (openbox draws the button on
// every dialog and takes the main window along), or the main window behind
// it; the tray icon does not answer while a modal window is open.  Both come
// back at once, and the main window never goes into the tray meanwhile.
TEST_F(MainWindow, NothingIsMinimisedWhileTheSettingsDialogIsOpen)
{
    FTrayAvailable = true;
    auto form = MakeForm();
    form->show();
    const std::vector<std::pair<const char*, std::function<void(QWidget & dialog)>>> minimises = {
        {"the dialog", [](QWidget& dialog) { dialog.showMinimized(); }},
        {"the main window", [&](QWidget&) { form->showMinimized(); }},
        {"both",
         [&](QWidget& dialog) {
             dialog.showMinimized();
             form->showMinimized();
         }},
    };
    for (const auto& entry : minimises) {
        SCOPED_TRACE(entry.first);
        const std::function<void(QWidget & dialog)>& minimise = entry.second; // a lambda may take it
        bool dialogBack = false;
        {
            test::TModalDriver driver([&](QWidget& dialog) {
                minimise(dialog);
                dialogBack = QTest::qWaitFor([&] { return !dialog.isMinimized() && !form->isMinimized(); }, 5000);
                // Whatever was still to come of the minimise has come.
                QCoreApplication::processEvents();
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_FALSE(dialog.isMinimized());
                EXPECT_TRUE(form->isVisible());
            });
            form->SettingsButton->click();
        }
        EXPECT_TRUE(dialogBack);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isMinimized());
    }
}

} // namespace
} // namespace kelvo
