// The settings dialog: what it shows of Settings, and what confirming and
// cancelling it do to them.
#include "forms/SettingsForm.h"
#include "forms/SettingsFormPlaces.h"
#include "gui/DesignChecks.h"
#include "gui/ModalDriver.h"
#include "gui/QtPrinters.h"
#include "settings/SettingDeclarations.h"
#include "settings/Settings.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

using test::TModalDriver;

// The settings the dialog edits in these tests (the window's in the program).
std::unique_ptr<TSettings> Settings;

class SettingsDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // The dialog speaks of the environment's address when there is one.
        FEnvironmentSite = qgetenv("KELVO_SITE_URL");
        qunsetenv("KELVO_SITE_URL");
        Settings = std::make_unique<TSettings>();
    }
    void TearDown() override
    {
        Settings.reset();
        if (FEnvironmentSite.isEmpty())
            qunsetenv("KELVO_SITE_URL");
        else
            qputenv("KELVO_SITE_URL", FEnvironmentSite);
    }

    // Runs the dialog; the action sees it while it is open and ends it.
    void Run(const std::function<void(TSettingsForm&)>& action)
    {
        TSettingsForm* seen = nullptr;
        // ShowSettingsDialog blocks until the dialog ends, so the action runs from the driver's
        // timer. An action that leaves the dialog open gets it rejected by the driver, which
        // counts as cancelling.
        TModalDriver driver([&](QWidget& modal) {
            seen = SettingsForm();
            ASSERT_EQ(seen, &modal);
            action(*seen);
        });
        ShowSettingsDialog(*Settings);
        // The pointer is only compared with null here, to prove that the action was reached; the
        // dialog itself is no longer open, and SettingsForm() must say so.
        EXPECT_NE(seen, nullptr);
        EXPECT_EQ(SettingsForm(), nullptr);
    }

    // The row of an item is its section number, so the result compares directly with a list of
    // sections in ascending order.
    static std::vector<int> CheckedSections(const TSettingsForm& form)
    {
        std::vector<int> checked;
        for (int i = 0; i < form.PathsCheckListBox->count(); ++i)
            if (form.PathsCheckListBox->item(i)->checkState() == Qt::Checked)
                checked.push_back(i);
        return checked;
    }

    // The controls of the list in the order of the focus chain from the first.
    static std::vector<QWidget*> FocusOrder(QWidget* first, const std::vector<QWidget*>& controls)
    {
        std::vector<QWidget*> order;
        QWidget* current = first;
        // The focus chain is a ring, so the walk ends when it is back at the first widget, or
        // earlier once every listed control is found. Widgets outside the list are passed over. A
        // control missing from the chain makes the result shorter, and the comparison fails.
        do {
            if (std::find(controls.begin(), controls.end(), current) != controls.end()
                && std::find(order.begin(), order.end(), current) == order.end())
                order.push_back(current);
            current = current->nextInFocusChain();
        } while (current != first && order.size() < controls.size());
        return order;
    }

    test::TScopedUserFolders FUserFolders;
    QByteArray FEnvironmentSite;
};

TEST_F(SettingsDialog, ShowsTheDefaultsWithItsLayout)
{
    Run([](TSettingsForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройки"));
        EXPECT_EQ(form.size(), QSize(SettingsFormPlaces::Window.Width, SettingsFormPlaces::Window.Height));
        // As shown: every control at its design place, none covering
        // another, every caption whole.
        test::ExpectAtDesignPlaces(form, SettingsFormPlaces::Controls);
        test::ExpectNoOverlaps(form, SettingsFormPlaces::Controls);
        test::ExpectDesignTextsFit(form);
        EXPECT_FALSE(form.GifCheckBox->isChecked());
        EXPECT_FALSE(form.JpegCheckBox->isChecked());
        EXPECT_FALSE(form.PngCheckBox->isChecked());
        EXPECT_EQ(form.BufferSizeComboBox->currentText(), QStringLiteral("1024"));
        EXPECT_EQ(CheckedSections(form), (std::vector<int>{0, 1, 6}));
        EXPECT_EQ(form.PathsCheckListBox->item(0)->text(), QStringLiteral("Креативы"));
        EXPECT_EQ(form.PathsCheckListBox->item(1)->text(), QStringLiteral("Новости"));
        EXPECT_EQ(form.PathsCheckListBox->item(6)->text(), QStringLiteral("Полит.сру"));
        ASSERT_EQ(form.PathsCheckListBox->count(), SectionCount);
        ASSERT_EQ(form.BufferSizeComboBox->count(), 10);
        ASSERT_EQ(OfferedBufferSizes.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(form.BufferSizeComboBox->itemData(i).toInt(), 64 << i);
            EXPECT_EQ(form.BufferSizeComboBox->itemText(i), QString::number(64 << i));
            EXPECT_EQ(form.BufferSizeComboBox->itemData(i).toInt(), OfferedBufferSizes[static_cast<std::size_t>(i)]);
        }
        EXPECT_TRUE(form.OkButton->isDefault());
        EXPECT_EQ(form.focusWidget(), form.GifCheckBox);
        EXPECT_TRUE(form.SiteUrlEdit->text().isEmpty());
        EXPECT_EQ(form.SiteUrlEdit->placeholderText(), QStringLiteral("http://адрес.сайта"));
        EXPECT_TRUE(form.SiteUrlNoteLabel->text().isEmpty());
        EXPECT_FALSE(form.ContinueCheckBox->isChecked());

        // The texts of the design.
        const std::pair<QWidget*, QString> texts[] = {
            {form.PathsGroupBox, QStringLiteral(" Искать высеры в: ")},
            {form.PicturesGroupBox, QStringLiteral(" Качять кортинки: ")},
            {form.GifCheckBox, QStringLiteral("*.gif")},
            {form.JpegCheckBox, QStringLiteral("*.jpg")},
            {form.PngCheckBox, QStringLiteral("*.png")},
            {form.Label1, QStringLiteral("Розмер буфира (байт):")},
            {form.OkButton, QStringLiteral("Агабля")},
            {form.CancelButton, QStringLiteral("Авотхуй!")},
            {form.SiteGroupBox, QStringLiteral(" Откуда сливать: ")},
            {form.ContinueCheckBox, QStringLiteral("Ни качать, што уже есть")},
        };
        for (const auto& [control, expected] : texts) {
            QString text;
            if (auto* box = qobject_cast<QGroupBox*>(control))
                text = box->title();
            else if (auto* button = qobject_cast<QAbstractButton*>(control))
                text = button->text();
            else if (auto* label = qobject_cast<QLabel*>(control))
                text = label->text();
            EXPECT_EQ(text, expected) << control->objectName().toStdString();
        }

        // The focus order from the first check box on.
        const std::vector<QWidget*> order = {form.GifCheckBox,       form.JpegCheckBox, form.PngCheckBox,
                                             form.OkButton,          form.CancelButton, form.BufferSizeComboBox,
                                             form.PathsCheckListBox, form.SiteUrlEdit,  form.ContinueCheckBox};
        EXPECT_EQ(FocusOrder(form.GifCheckBox, order), order);
        form.OkButton->click();
    });
    EXPECT_TRUE(Settings->Pictures.Empty());
    EXPECT_EQ(Settings->BufferSize, 1024);
    EXPECT_EQ(Settings->Sections, TSectionSet::Of({0, 1, 6}));
    EXPECT_FALSE(Settings->SiteUrl);
    EXPECT_FALSE(Settings->ContinueCopy);
}

TEST_F(SettingsDialog, ConfirmAndCancelCases)
{
    struct TCase {
        const char* Name;
        std::function<void()> Before;
        std::function<void(TSettingsForm&)> Action;
        std::function<void()> Check;
    };
    const TCase cases[] = {
        {"a size no item carries selects nothing and survives confirming", [] { Settings->BufferSize = 1000; },
         [](TSettingsForm& form) {
             EXPECT_EQ(form.BufferSizeComboBox->currentIndex(), -1);
             form.OkButton->click();
         },
         [] { EXPECT_EQ(Settings->BufferSize, 1000); }},
        {"the largest size and two picture types, confirmed with Enter", nullptr,
         [](TSettingsForm& form) {
             form.BufferSizeComboBox->setCurrentIndex(form.BufferSizeComboBox->findText(QStringLiteral("32768")));
             form.GifCheckBox->setChecked(true);
             form.PngCheckBox->setChecked(true);
             QTest::keyClick(form.GifCheckBox, Qt::Key_Return);
         },
         [] {
             EXPECT_EQ(Settings->BufferSize, 32768);
             EXPECT_EQ(Settings->Pictures, TPictureSet::Of({0, 2}));
         }},
        {"every section cleared and confirmed", nullptr,
         [](TSettingsForm& form) {
             for (int i = 0; i < form.PathsCheckListBox->count(); ++i)
                 form.PathsCheckListBox->item(i)->setCheckState(Qt::Unchecked);
             form.OkButton->click();
         },
         [] {
             EXPECT_TRUE(Settings->Sections.Empty());
             int section = 0;
             EXPECT_FALSE(FirstSection(Settings->Sections, section));
         }},
        {"changes then the cancel button", nullptr,
         [](TSettingsForm& form) {
             form.JpegCheckBox->setChecked(true);
             form.PathsCheckListBox->item(3)->setCheckState(Qt::Checked);
             form.BufferSizeComboBox->setCurrentIndex(0);
             form.CancelButton->click();
             EXPECT_EQ(form.result(), TSettingsForm::ResultCancel);
         },
         [] {
             EXPECT_TRUE(Settings->Pictures.Empty());
             EXPECT_EQ(Settings->BufferSize, 1024);
             EXPECT_EQ(Settings->Sections, TSectionSet::Of({0, 1, 6}));
         }},
        {"changes then Escape", nullptr,
         [](TSettingsForm& form) {
             form.GifCheckBox->setChecked(true);
             QTest::keyClick(form.GifCheckBox, Qt::Key_Escape);
             EXPECT_EQ(form.result(), TSettingsForm::ResultCancel);
         },
         [] { EXPECT_TRUE(Settings->Pictures.Empty()); }},
        {"an address with blanks around it and carrying on, confirmed", nullptr,
         [](TSettingsForm& form) {
             form.SiteUrlEdit->setText(QStringLiteral("  https://mirror.example/kelvo/  "));
             form.ContinueCheckBox->setChecked(true);
             form.OkButton->click();
         },
         [] {
             EXPECT_EQ(Settings->SiteUrl, QStringLiteral("https://mirror.example/kelvo/"));
             EXPECT_TRUE(Settings->ContinueCopy);
         }},
        {"an address emptied and confirmed is no address",
         [] { Settings->SiteUrl = QStringLiteral("http://old.example"); },
         [](TSettingsForm& form) {
             EXPECT_EQ(form.SiteUrlEdit->text(), QStringLiteral("http://old.example"));
             form.SiteUrlEdit->setText(QStringLiteral("   "));
             form.OkButton->click();
         },
         [] { EXPECT_FALSE(Settings->SiteUrl); }},
        {"an address and carrying on changed, then cancelled",
         [] {
             Settings->SiteUrl = QStringLiteral("http://old.example");
             Settings->ContinueCopy = true;
         },
         [](TSettingsForm& form) {
             EXPECT_TRUE(form.ContinueCheckBox->isChecked());
             form.SiteUrlEdit->setText(QStringLiteral("http://new.example"));
             form.ContinueCheckBox->setChecked(false);
             form.CancelButton->click();
         },
         [] {
             EXPECT_EQ(Settings->SiteUrl, QStringLiteral("http://old.example"));
             EXPECT_TRUE(Settings->ContinueCopy);
         }},
        {"changes then the close box", nullptr,
         [](TSettingsForm& form) {
             form.PathsCheckListBox->item(0)->setCheckState(Qt::Unchecked);
             form.close();
             EXPECT_EQ(form.result(), TSettingsForm::ResultCancel);
         },
         [] {
             EXPECT_EQ(Settings->Sections, TSectionSet::Of({0, 1, 6}));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Settings->Pictures = {};
        Settings->BufferSize = DefaultReadBufferSize;
        Settings->Sections = TSectionSet::Of({0, 1, 6});
        Settings->SiteUrl.reset();
        Settings->ContinueCopy = false;
        if (c.Before)
            c.Before();
        Run(c.Action);
        c.Check();
    }
}

// OK with an unusable address keeps the dialog open and says why under the
// field; changing the address takes the complaint away, and only a usable
// address (or none) ends the dialog.
TEST_F(SettingsDialog, AnUnusableSiteAddressIsRefusedAndTheOldOneKept)
{
    const struct {
        const char* Typed;
        const char* Why;
    } cases[] = {
        {"kelvo.ru", "нужен абсолютный адрес"}, {"ftp://kelvo.ru", "нужен абсолютный адрес"},
        {"http://", "нет имени сервера"},       {"http://kelvo ru", "пробелы"},
        {"http://kelvo.ru/?page=1", "запроса"}, {"http://кельво.рф", "не-ASCII"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        Settings->SiteUrl = QStringLiteral("http://old.example");
        Run([&](TSettingsForm& form) {
            form.SiteUrlEdit->setText(QString::fromUtf8(c.Typed));
            QTest::keyClick(form.SiteUrlEdit, Qt::Key_Return); // the default button
            EXPECT_TRUE(form.isVisible()) << "an unusable address ended the dialog";
            EXPECT_EQ(form.result(), 0);
            EXPECT_TRUE(form.SiteUrlNoteLabel->text().startsWith(QStringLiteral("Ни годится: ")))
                << form.SiteUrlNoteLabel->text().toStdString();
            EXPECT_TRUE(form.SiteUrlNoteLabel->text().contains(QString::fromUtf8(c.Why)))
                << form.SiteUrlNoteLabel->text().toStdString();
            test::ExpectDesignTextsFit(form);
            EXPECT_EQ(form.focusWidget(), form.SiteUrlEdit);
            EXPECT_EQ(form.SiteUrlEdit->selectedText(), QString::fromUtf8(c.Typed));
            QTest::keyClick(form.SiteUrlEdit, Qt::Key_Backspace);
            EXPECT_TRUE(form.SiteUrlNoteLabel->text().isEmpty()) << "the complaint outlived the address";
            form.CancelButton->click();
        });
        EXPECT_EQ(Settings->SiteUrl, QStringLiteral("http://old.example"));
    }
}

// The environment's address overrides the one stored: the dialog says so.
TEST_F(SettingsDialog, SaysWhenTheEnvironmentsAddressOverridesTheStoredOne)
{
    qputenv("KELVO_SITE_URL", "http://127.0.0.1:8080");
    Run([](TSettingsForm& form) {
        EXPECT_EQ(form.SiteUrlNoteLabel->text(), QStringLiteral("Щас рулит KELVO_SITE_URL: http://127.0.0.1:8080"));
        test::ExpectDesignTextsFit(form);
        form.CancelButton->click();
    });
}

TEST_F(SettingsDialog, EveryOpeningShowsTheCurrentSettings)
{
    // Three openings in a row: a cancelled change must not reappear, a confirmed one must, and a
    // value set directly between openings must show as well.
    Run([](TSettingsForm& form) {
        form.PngCheckBox->setChecked(true);
        form.CancelButton->click();
    });
    Run([](TSettingsForm& form) {
        // Looks for a tick left over from the cancelled opening before making new changes.
        EXPECT_FALSE(form.PngCheckBox->isChecked());
        form.JpegCheckBox->setChecked(true);
        form.PathsCheckListBox->item(9)->setCheckState(Qt::Checked);
        form.OkButton->click();
    });
    // Changed without the dialog, so the next opening has to read the settings afresh and cannot
    // rely on what it showed last.
    Settings->BufferSize = 8192;
    Run([](TSettingsForm& form) {
        EXPECT_TRUE(form.JpegCheckBox->isChecked());
        EXPECT_EQ(form.PathsCheckListBox->item(9)->checkState(), Qt::Checked);
        EXPECT_EQ(form.BufferSizeComboBox->currentText(), QStringLiteral("8192"));
        form.CancelButton->click();
    });
    // Section 9 from the second opening has joined the default three, and cancelling the third
    // opening did not take it away.
    EXPECT_EQ(Settings->Sections, TSectionSet::Of({0, 1, 6, 9}));
}

} // namespace
} // namespace kelvo
