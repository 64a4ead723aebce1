// A new user's copy through the window on a real desktop (Xvfb, openbox,
// trayer): the built-in example address refused with its box, the site
// typed into the settings (an unusable one refused there), stored and
// copied from; a copy stopped and carried on that ends as one never
// stopped; and the copy opened with the desktop's opener.
#include "archive/ImageMap.h"
#include "demo/DemoSite.h"
#include "forms/MainForm.h"
#include "forms/SettingsForm.h"
#include "gui/DesktopTest.h"
#include "gui/ModalDriver.h"
#include "gui/PumpProbe.h"
#include "gui/QtPrinters.h"
#include "run/RunController.h"
#include "settings/PerUserStore.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/TempFolder.h"
#include "widgets/ClickLabel.h"
#include "widgets/SpinEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kelvo {
namespace {

using kelvo::demo::TDemoSite;

// Waits are on conditions; the limit only turns a fault into a failure.
constexpr int WaitMs = 10000;

bool WaitFramed(const QWidget& window)
{
    return QTest::qWaitFor(
        [&] {
            return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed()
                && window.frameGeometry() != window.geometry();
        },
        WaitMs);
}

using test::TPumpProbe;

class DesktopCopy : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::DesktopProblem.isEmpty())
            GTEST_SKIP() << "no private desktop: " << test::DesktopProblem.toStdString();
        // A new user's program: no address in the environment.
        FEnvironmentSite = qgetenv("KELVO_SITE_URL");
        qunsetenv("KELVO_SITE_URL");
        ASSERT_TRUE(FSite.Start(0));
        Settings = std::make_unique<TSettings>();
        ImageMap = std::make_unique<TImageMap>();
    }
    void TearDown() override
    {
        FForm.reset();
        ImageMap.reset();
        Settings.reset();
        FSite.Stop();
        if (!FEnvironmentSite.isEmpty())
            qputenv("KELVO_SITE_URL", FEnvironmentSite);
    }

    // The window as main makes it: the site address from the settings, else
    // the built-in one; a stand-in opener that records what it is given.
    TMainForm& MakeForm()
    {
        const TSiteAddressCheck site = ChosenSiteBaseAddress(
            std::nullopt, Settings->SiteUrl ? std::optional(Settings->SiteUrl->toStdString()) : std::nullopt);
        FForm = std::make_unique<TMainForm>(MakeRunContext(*Settings, *ImageMap, site.Address));
        FForm->UseSiteAddress(site);
        FForm->Desktop.OpenUrl = [this](const QUrl& address) { Opened.push_back(address); };
        FForm->Desktop.ChooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
        FForm->show();
        EXPECT_TRUE(WaitFramed(*FForm));
        return *FForm;
    }

    void Range(int from, int to)
    {
        FForm->FromIntervalSpinEdit->SetValue(from);
        FForm->ToIntervalSpinEdit->SetValue(to);
    }

    // Opens the settings dialog with the settings button and lets the action
    // work in it once it is framed.
    void InSettings(const std::function<void(TSettingsForm&)>& action)
    {
        bool framed = false;
        {
            test::TModalDriver driver([&](QWidget& modal) {
                framed = WaitFramed(modal);
                ASSERT_EQ(&modal, SettingsForm());
                action(*SettingsForm());
            });
            QTest::mouseClick(FForm->SettingsButton, Qt::LeftButton);
        }
        EXPECT_TRUE(framed);
    }

    TDemoSite FSite;
    std::unique_ptr<TSettings> Settings;
    std::unique_ptr<TImageMap> ImageMap;
    std::unique_ptr<TMainForm> FForm;
    std::vector<QUrl> Opened;
    test::TScopedUserFolders FUserFolders;
    QByteArray FEnvironmentSite;
};

TEST_F(DesktopCopy, TheExampleAddressIsRefusedAndTheSiteTypedIntoTheSettingsIsStoredAndCopiedFrom)
{
    const TSiteAddressCheck builtIn = ChosenSiteBaseAddress(std::nullopt, std::nullopt);
    test::TTempFolder target;
    TMainForm& form = MakeForm();
    form.DirectoryEdit->setText(target.Path());
    Range(1, 3);

    if (builtIn.IsPlaceholder()) {
        QString text;
        {
            test::TModalDriver driver([&](QWidget& modal) {
                EXPECT_TRUE(WaitFramed(modal));
                auto* box = qobject_cast<QMessageBox*>(&modal);
                ASSERT_NE(box, nullptr);
                text = box->text();
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            });
            QTest::mouseClick(form.StartButton, Qt::LeftButton);
        }
        EXPECT_EQ(text,
                  QStringLiteral("Адрес сайта не задан, падонак! Впеши его в Сетупе, в поле «Откуда сливать:» "
                                 "(встроенный ")
                      + QString::fromStdString(builtIn.Address) + QStringLiteral(" — только для примера)."));
        EXPECT_TRUE(FSite.Requests().empty());
        EXPECT_TRUE(test::TTempFolder::FilesUnder(target.Path()).empty());
    }

    // Typed into the settings: an unusable address is refused in the dialog,
    // the site's is taken.
    const QString site = QString::fromStdString(FSite.BaseAddress());
    bool refused = false;
    InSettings([&](TSettingsForm& dialog) {
        QTest::mouseClick(dialog.SiteUrlEdit, Qt::LeftButton);
        QTest::keyClicks(dialog.SiteUrlEdit, QStringLiteral("kelvo.ru"));
        QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
        refused = dialog.isVisible() && dialog.SiteUrlNoteLabel->text().startsWith(QStringLiteral("Ни годится: "));
        QTest::keyClick(dialog.SiteUrlEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.SiteUrlEdit, site);
        QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(Settings->SiteUrl, site);
    // Refused again and cancelled: the address taken stays.
    InSettings([&](TSettingsForm& dialog) {
        EXPECT_EQ(dialog.SiteUrlEdit->text(), site);
        dialog.SiteUrlEdit->selectAll();
        QTest::keyClicks(dialog.SiteUrlEdit, QStringLiteral("http://a b"));
        QTest::keyClick(dialog.SiteUrlEdit, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
    });
    EXPECT_EQ(Settings->SiteUrl, site);

    // The next run copies from it.
    QStringList boxes;
    form.Desktop.ShowError = [&](QWidget*, const QString& text, const QString&) { boxes << text; };
    QTest::mouseClick(form.StartButton, Qt::LeftButton);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(FSite.Requests().empty());
    EXPECT_EQ(form.StatusLabel->text(), QStringLiteral("Нихуя не делаю..."));
    EXPECT_EQ(form.ProgressLabel->text(), QStringLiteral("100% [3/3]"));
    EXPECT_EQ(form.KelvoImage->toolTip(), QStringLiteral("Перейти на ") + site);

    // Stored when the program ends, and the next start's.
    FForm->close();
    FForm.reset();
    Settings.reset();
    EXPECT_EQ(TPerUserStore().ReadString(QStringLiteral("Settings"), QStringLiteral("SiteUrl")), site);
    Settings = std::make_unique<TSettings>();
    EXPECT_EQ(MakeForm().Controller().SiteBaseAddress(), site.toStdString());
}

TEST_F(DesktopCopy, ACopyStoppedAndCarriedOnEndsAsOneNeverStoppedAndOpensInTheBrowser)
{
    Settings->Pictures = TPictureSet::Of({0, 1, 2});
    Settings->SiteUrl = QString::fromStdString(FSite.BaseAddress());
    TMainForm& form = MakeForm();
    Range(1, 12);
    QStringList boxes;
    form.Desktop.ShowError = [&](QWidget*, const QString& text, const QString&) { boxes << text; };

    test::TTempFolder unstopped, stopped;
    form.DirectoryEdit->setText(unstopped.Path());
    QTest::mouseClick(form.StartButton, Qt::LeftButton);
    const std::map<QString, std::string> expected = test::TTempFolder::FilesUnder(unstopped.Path());
    ASSERT_GT(expected.size(), 12u);

    // Stopped within the pictures of a page.
    form.DirectoryEdit->setText(stopped.Path());
    int pictures = 0;
    {
        TPumpProbe probe([&] {
            if (!form.StopButton->isHidden() && form.StatusLabel->text().startsWith(QStringLiteral("Заливаю картинку "))
                && ++pictures == 6)
                QTest::mouseClick(form.StopButton, Qt::LeftButton);
        });
        QTest::mouseClick(form.StartButton, Qt::LeftButton);
    }
    ASSERT_GE(pictures, 6) << "never stopped";
    ASSERT_NE(test::TTempFolder::FilesUnder(stopped.Path()), expected);

    // Carried on, as the settings now ask.
    InSettings([&](TSettingsForm& dialog) {
        EXPECT_FALSE(dialog.ContinueCheckBox->isChecked());
        QTest::mouseClick(dialog.ContinueCheckBox, Qt::LeftButton);
        QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
    });
    ASSERT_TRUE(Settings->ContinueCopy);
    QTest::mouseClick(form.StartButton, Qt::LeftButton);
    EXPECT_GT(form.Controller().SkippedNumbers(), 0u);
    const std::map<QString, std::string> files = test::TTempFolder::FilesUnder(stopped.Path());
    EXPECT_EQ(files.size(), expected.size());
    for (const auto& [path, bytes] : expected) {
        const auto it = files.find(path);
        EXPECT_TRUE(it != files.end() && it->second == bytes) << path.toStdString();
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();

    // The copy opens from the window.
    ASSERT_TRUE(form.OpenCopyLabel->isVisible());
    QTest::mouseClick(form.OpenCopyLabel, Qt::LeftButton);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], QUrl::fromLocalFile(stopped.File(QStringLiteral("index.html"))));
}

} // namespace
} // namespace kelvo
