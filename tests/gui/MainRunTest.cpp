// Whole runs through the main window against the demo site on 127.0.0.1:
// started by clicking the start button, refused with a real message box,
// stopped by the stop button, and closed while they go on.
#include "archive/ImageMap.h"
#include "demo/DemoSite.h"
#include "forms/MainForm.h"
#include "fs/FileSystem.h"
#include "gui/ModalDriver.h"
#include "gui/PumpProbe.h"
#include "gui/QtPrinters.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/PerUserStore.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/TempFolder.h"
#include "text/Cp1251.h"
#include "widgets/SpinEdit.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace kelvo {
namespace {

using test::TPumpProbe;

class WindowRun : public testing::Test {
protected:
    // The window's settings and image map, made for each test.
    std::unique_ptr<TSettings> Settings;
    std::unique_ptr<TImageMap> ImageMap;

    void SetUp() override
    {
        ASSERT_TRUE(FSite.Start(0));
        Settings = std::make_unique<TSettings>();
        ImageMap = std::make_unique<TImageMap>();
        Settings->Pictures = TPictureSet::Of({0, 1, 2});
        for (int i = 0; i < SectionCount; ++i)
            Settings->Sections.Include(i);

        FForm = std::make_unique<TMainForm>(MakeRunContext(*Settings, *ImageMap, FSite.BaseAddress()));
        FForm->Desktop.OpenUrl = [](const QUrl&) {};
        FForm->Desktop.ChooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
        FForm->Desktop.TrayAvailable = [] { return false; };
        FForm->show();
        FForm->DirectoryEdit->setText(FTarget.Path());
    }

    void TearDown() override
    {
        FForm.reset();
        ImageMap.reset();
        Settings.reset();
        FSite.Stop();
    }

    // Fills the edits as given, without sorting them, so a test can enter a range backwards.
    void Range(int from, int to)
    {
        FForm->FromIntervalSpinEdit->SetValue(from);
        FForm->ToIntervalSpinEdit->SetValue(to);
    }

    // The click returns only when the run has ended or has been refused. Anything that must look
    // at or act on the window before then has to be set up first, as a TPumpProbe or a modal
    // driver.
    void ClickStart() { QTest::mouseClick(FForm->StartButton, Qt::LeftButton); }

    // The counterpart of RunningLook, checked after the click has returned. isHidden() reports a
    // widget's own state, whether or not its window is on screen.
    void ExpectIdle()
    {
        EXPECT_FALSE(FForm->Controller().Running());
        EXPECT_FALSE(FForm->StartButton->isHidden());
        EXPECT_TRUE(FForm->StopButton->isHidden());
        EXPECT_TRUE(FForm->TimeRemainLabel->isHidden());
        EXPECT_TRUE(FForm->SettingsButton->isEnabled());
        EXPECT_TRUE(FForm->FromIntervalSpinEdit->isEnabled());
        EXPECT_TRUE(FForm->DirectoryEdit->isEnabled());
        EXPECT_FALSE(FForm->Timer->isActive());
        EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Kelvo offline v0.01"));
    }

    // Yields one answer for the whole look, so a probe passes over a pump at which the window is
    // only partly switched to running and tries again at the next one.
    bool RunningLook() const
    {
        return FForm->Controller().Running() && !FForm->StopButton->isHidden() && FForm->StartButton->isHidden()
            && !FForm->SettingsButton->isEnabled() && !FForm->ExitButton->isEnabled()
            && !FForm->FromIntervalSpinEdit->isEnabled() && !FForm->DirectoryEdit->isEnabled()
            && !FForm->BrowseButton->isEnabled() && FForm->Timer->isActive();
    }

    TDemoSite FSite;
    test::TTempFolder FTarget;
    std::unique_ptr<TMainForm> FForm;
};

TEST_F(WindowRun, StartButtonRunsTheRangeIntoTheTargetFolder)
{
    constexpr int Last = 6;
    Range(Last, 1); // the smaller input is the first number
    bool sawRunning = false;
    QString titleDuring;
    QString hintDuring;
    {
        // The first full running look is kept and later pumps are ignored. Title and hint are read
        // at the same moment, which lets them be compared for equality below, and both have other
        // texts once the run is over.
        TPumpProbe probe([&] {
            if (!sawRunning && RunningLook()) {
                sawRunning = true;
                titleDuring = FForm->windowTitle();
                hintDuring = FForm->TrayIcon().toolTip();
            }
        });
        ClickStart();
    }
    EXPECT_TRUE(sawRunning);
    EXPECT_TRUE(titleDuring.startsWith(QStringLiteral("Kelvo32 - "))) << titleDuring.toStdString();
    EXPECT_EQ(hintDuring, titleDuring);
    ExpectIdle();
    // The range entered as 6 to 1 counts as the six numbers 1 to 6.
    EXPECT_EQ(FForm->ProgressLabel->text(), QStringLiteral("100% [6/6]"));
    EXPECT_EQ(FForm->StatusLabel->text(), QStringLiteral("Нихуя не делаю..."));
    EXPECT_EQ(FForm->TrayIcon().toolTip(), QStringLiteral("Kelvo32"));

    // The section walk with every section enabled: a present page keeps the
    // walk in its section, an absent one moves it on, wrapping to the first.
    std::set<QString> expected;
    // The section is not reset for each number: if 2 is absent from section 0 but present in
    // section 1, number 3 starts in section 1. A number absent from there to the last section is
    // skipped, even though the sections before its starting one were not tried for it.
    int section = 0;
    for (std::uint32_t number = 1; number <= Last;) {
        if (TDemoSite::IsPresent(section, number)) {
            const QString path = QStringLiteral("%1/%2.html")
                                     .arg(QString::fromLatin1(SectionPaths[section].data(),
                                                              static_cast<qsizetype>(SectionPaths[section].size())))
                                     .arg(number);
            expected.insert(path);
            // Only a page with accepted picture references has to contain a link into the local
            // picture folder.
            if (!TDemoSite::AcceptedReferences(number, FSite.BaseAddress()).empty()) {
                EXPECT_NE(test::TTempFolder::ReadBytes(FTarget.File(path)).find("../images/"), std::string::npos)
                    << path.toStdString();
            }
            ++number;
        } else if (section + 1 < SectionCount) {
            ++section;
        } else {
            section = 0;
            ++number;
        }
    }
    std::set<QString> saved;
    // Pages are collected from the disk by their path relative to the target, the same form as in
    // the expected set. Comparing the sets catches missing pages and surplus ones alike.
    QDirIterator pages(FTarget.Path(), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext())
        if (const QString page = QDir(FTarget.Path()).relativeFilePath(pages.next()); test::IsArticlePath(page))
            saved.insert(page);
    EXPECT_EQ(saved, expected);
    const int pagesSaved = static_cast<int>(saved.size());
    // Guards against two empty sets passing as equal.
    EXPECT_GT(pagesSaved, 0);
    EXPECT_TRUE(QFileInfo::exists(FTarget.File(QStringLiteral("images/main.css"))));
    EXPECT_TRUE(QFileInfo::exists(FTarget.File(QStringLiteral("images/favicon.ico"))));
    // Every picture that the pages now point to is in the picture folder.
    ASSERT_GT(ImageMap->Count(), 0u);
    for (std::size_t i = 0; i < ImageMap->Count(); ++i) {
        const std::string line = ImageMap->Line(i);
        // The cut falls just after the equals sign: "a.gif=../images/b.gif" gives
        // "../images/b.gif". Put behind "images/" it becomes "images/../images/b.gif", which
        // resolves to the file in the picture folder, as the link does from a section folder.
        const std::string local = line.substr(line.find("=../images/") + 1);
        EXPECT_TRUE(QFileInfo::exists(FTarget.File(QStringLiteral("images/") + QString::fromStdString(local)))) << line;
    }
    // One picture fetched for each name, whatever its spellings in other
    // letter case (each has an entry of its own).
    std::set<std::string> names;
    for (std::size_t i = 0; i < ImageMap->Count(); ++i) {
        const std::string line = ImageMap->Line(i);
        // Entries "A.gif" and "a.gif" are two lines of the map but one name here, so the label is
        // compared with the size of this set and not with the map's count.
        names.insert(LowerCase1251(line.substr(0, line.find("=../images/"))));
    }
    EXPECT_EQ(FForm->ImagesTotalLabel->text(), QStringLiteral("[%1 шт.]").arg(names.size()));
}

// A start refused before the run shows one modal box of the window, which
// the test closes; the window stays idle and the site is never asked.
TEST_F(WindowRun, RefusalsShowABoxThatTheTestCloses)
{
    struct TCase {
        const char* Name;
        QString Folder;
        bool HeldByAnotherRun;
        QString Text;
    };
    const TCase cases[] = {
        {"missing folder", FTarget.File(QStringLiteral("no such folder")), false,
         QStringLiteral("Чото не нахажу каталог, куды сливать.")},
        {"folder that another run holds", FTarget.Path(), true,
         QStringLiteral("В каталог ") + NativePath(FTarget.Path())
             + QStringLiteral(" уже сливает другой Kelvo32, бля. Падажди, пака он закончит.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FForm->DirectoryEdit->setText(c.Folder);
        // The claim another run's start would take (another process's, as
        // the command-line tests show, is refused alike).
        std::unique_ptr<TFolderLock> held = c.HeldByAnotherRun ? TFolderLock::Acquire(c.Folder) : nullptr;
        // Tells a claim that failed, which is also null, from a case that makes none. The claim
        // lasts until the end of the loop body and so covers the click.
        ASSERT_EQ(held != nullptr, c.HeldByAnotherRun);
        QString text, caption, button;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool ownedByWindow = false;
        {
            // The click below blocks in the box's own event loop, where the driver finds it. What
            // the box shows is copied out while it is open and checked after the click. A failed
            // assertion leaves only this lambda, and the driver then closes the box.
            test::TModalDriver driver([&](QWidget& modal) {
                auto* box = qobject_cast<QMessageBox*>(&modal);
                ASSERT_NE(box, nullptr);
                text = box->text();
                caption = box->windowTitle();
                icon = box->icon();
                ownedByWindow = box->parentWidget() == FForm.get();
                button = box->button(QMessageBox::Ok)->text();
                box->button(QMessageBox::Ok)->click();
            });
            ClickStart();
            // The driver counts each modal window it meets and closes it, so a second box would
            // make this 2.
            EXPECT_EQ(driver.Seen(), 1);
        }
        EXPECT_EQ(text, c.Text);
        EXPECT_EQ(caption, QStringLiteral("Ашыпка"));
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_EQ(button, QStringLiteral("ОК")); // Cyrillic, as a Russian desktop writes it
        EXPECT_TRUE(ownedByWindow);
        ExpectIdle();
        // A refusal comes before any request and before the picture folder is created.
        EXPECT_TRUE(FSite.Requests().empty());
        EXPECT_FALSE(QFileInfo::exists(FTarget.File(QStringLiteral("images"))));
    }
}

TEST_F(WindowRun, StopButtonEndsTheRunEarly)
{
    // The range is long so that the stop comes well before its end.
    Range(1, 2000);
    bool clicked = false;
    {
        TPumpProbe probe([&] {
            // The flag keeps later pumps from clicking again while the run winds down.
            if (!clicked && RunningLook()) {
                clicked = true;
                QTest::mouseClick(FForm->StopButton, Qt::LeftButton);
            }
        });
        ClickStart();
    }
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(FForm->Controller().StopRequested());
    // A current number below the end of the range, with no 100% in the progress text, shows that
    // the run was cut short and did not just finish.
    EXPECT_LT(FForm->Controller().CurrentNumber(), 2000u);
    EXPECT_FALSE(FForm->ProgressLabel->text().startsWith(QStringLiteral("100%")));
    EXPECT_EQ(FForm->StatusLabel->text(), QStringLiteral("Нихуя не делаю..."));
    ExpectIdle();
}

// The status line keeps the failure's own text; its hint says which address
// failed and why, and where the copy is.
TEST_F(WindowRun, AFailedRunSaysInTheStatusHintWhichAddressFailedAndWhy)
{
    const std::string site = FSite.BaseAddress();
    FSite.Stop(); // nothing answers there now
    Range(1, 3);
    ClickStart();
    EXPECT_EQ(FForm->StatusLabel->text(), QStringLiteral("Какая-то хуйня у тя с инетом, падонак! :-(("));
    const QStringList hint = FForm->StatusLabel->toolTip().split(QLatin1Char('\n'));
    ASSERT_EQ(hint.size(), 2) << FForm->StatusLabel->toolTip().toStdString();
    const QString failed = QString::fromStdString(site) + QStringLiteral("/creo/1.html: ");
    EXPECT_TRUE(hint[0].startsWith(failed) && hint[0].size() > failed.size()) << hint[0].toStdString();
    EXPECT_EQ(hint[1], QStringLiteral("Слитое лежит тут: ") + NativePath(FTarget.File(QStringLiteral("index.html"))));
    ExpectIdle();
}

TEST_F(WindowRun, CloseDuringARunEndsTheProgramWhenTheRunHasEnded)
{
    // Entered backwards, so the stored value checked below is what the edit holds, 3, and not the
    // lower end of the range, 1.
    Range(3, 1);
    bool closeTried = false;
    bool stayedDuringRun = false;
    QString storedDuringRun;
    {
        TPumpProbe probe([&] {
            if (!closeTried && RunningLook()) {
                closeTried = true;
                FForm->close();
                // Closing during a run only records the request: the window stays up and the run
                // continues. The form's values are already stored at this point, which is why they
                // are read inside the probe.
                stayedDuringRun = FForm->isVisible() && FForm->CloseRequested() && FForm->Controller().Running();
                storedDuringRun = TPerUserStore()
                                      .ReadString(QStringLiteral("MainForm"),
                                                  QStringLiteral("FromIntervalSpinEdit_Value"))
                                      .value_or(QString());
            }
        });
        ClickStart();
    }
    EXPECT_TRUE(closeTried);
    EXPECT_TRUE(stayedDuringRun);
    EXPECT_EQ(storedDuringRun, QStringLiteral("3"));
    // The run went on to its end, and then the window closed.
    EXPECT_EQ(FForm->ProgressLabel->text(), QStringLiteral("100% [3/3]"));
    EXPECT_FALSE(FForm->isVisible());
}

} // namespace
} // namespace kelvo
