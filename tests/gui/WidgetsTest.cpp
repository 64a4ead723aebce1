// The small controls of the windows: the spin edit's reading of its text,
// the progress bar's filling, the enabling of a group of controls, the logo,
// the colour values and Qt's own texts in Russian.
#include "widgets/ControlTree.h"
#include "widgets/FitText.h"
#include "widgets/GroupBox.h"
#include "widgets/Logo.h"
#include "widgets/ProgressBar.h"
#include "widgets/QtTexts.h"
#include "widgets/SpinEdit.h"
#include "widgets/WindowLook.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace kelvo {
namespace {

TEST(SpinEdit, TextReadsAsClampedWholeNumberOrOne)
{
    struct TCase {
        const char* Text;
        std::int32_t Value;
    };
    // The rows fall into groups: blanks around a number are ignored, text that is not a whole
    // number reads as 1, and a number outside 1 to 2147483647 goes to the nearer end. The two
    // longest rows do not fit 64 bits either and must still keep their sign: the positive one
    // gives the top, the negative one 1.
    const TCase cases[] = {
        {"42", 42},
        {" 7 ", 7},
        {"", 1},
        {"abc", 1},
        {"12x", 1},
        {"1.5", 1},
        {"-", 1},
        {"0", 1},
        {"-5", 1},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"-99999999999999999999999", 1},
    };
    // One control serves every row, so a reading must depend on the present text alone and not on
    // the row before.
    TSpinEdit spin;
    for (const TCase& c : cases) {
        spin.SetText(QString::fromLatin1(c.Text));
        EXPECT_EQ(spin.Value(), c.Value) << '"' << c.Text << '"';
    }
}

TEST(SpinEdit, SetValueClampsAndFocusLossWritesTheValueRead)
{
    QWidget window;
    // The window owns the control and deletes it, hence the bare new.
    auto& spin = *new TSpinEdit(&window);
    new QLineEdit(&window);
    EXPECT_EQ(spin.Value(), 1);
    spin.SetValue(0);
    EXPECT_EQ(spin.Value(), 1);
    // The argument is wider than 32 bits. Cut to 32 bits it would become 705032704, a value inside
    // the range, so this tells clamping from truncation.
    spin.SetValue(5'000'000'000LL);
    EXPECT_EQ(spin.Value(), TSpinEdit::MaxValue);

    window.show();
    spin.setFocus();
    spin.SetValue(30);
    // The text is replaced after a valid 30. Leaving the field must write what the text reads as,
    // 1, and not bring the 30 back.
    spin.SetText(QStringLiteral("junk"));
    // The event is sent straight to the control, so the check does not depend on the desktop
    // really moving the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&spin, &out);
    EXPECT_EQ(spin.Text(), QStringLiteral("1"));
    // Value and value are separate calls; after the focus is lost both have to agree with the
    // text.
    EXPECT_EQ(spin.value(), 1);
}

TEST(SpinEdit, TypingPastTheTopGivesTheTop)
{
    struct TCase {
        const char* Typed;
        const char* Text;
    };
    // The limit works on the number and not on its length. 300000000 still fits; the tenth digit
    // makes 3000000000, and the text becomes the top. A further digit gives eleven digits, which
    // is over again. Leading zeros add length but no value, so the row with four of them ends the
    // same way.
    const TCase cases[] = {
        {"2147483647", "2147483647"},
        {"2147483648", "2147483647"},
        {"3000000000", "2147483647"},
        {"99999999999999999999999", "2147483647"}, // past 64 bits too
        {"00003000000000", "2147483647"},
        {"2147483646", "2147483646"},
        {"123", "123"},
    };
    QWidget window;
    auto& spin = *new TSpinEdit(&window);
    new QLineEdit(&window);
    window.show();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        spin.setFocus();
        spin.selectAll();
        // Empties the field after the row before. The field has to stay empty until the first
        // digit: a 1 put in for the empty text would turn the typed 123 into another number.
        QTest::keyClick(&spin, Qt::Key_Delete);
        QTest::keyClicks(&spin, QLatin1String(c.Typed));
        EXPECT_EQ(spin.Text(), QLatin1String(c.Text)); // at each keystroke
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&spin, &out);
        EXPECT_EQ(spin.Text(), QLatin1String(c.Text)); // and on leaving
        EXPECT_EQ(spin.Value(), QString::fromLatin1(c.Text).toInt());
    }
}

TEST(SpinEdit, ArrowKeysStepByOneWithinTheRange)
{
    TSpinEdit spin;
    spin.SetValue(10);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.Value(), 11);
    QTest::keyClick(&spin, Qt::Key_Down);
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.Value(), 9);
    // At either end a step further leaves the value where it is: it neither wraps round to the
    // other end nor overflows 32 bits.
    spin.SetValue(1);
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.Value(), 1);
    spin.SetValue(TSpinEdit::MaxValue);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.Value(), TSpinEdit::MaxValue);
}

TEST(FitText, TightensOnlyACaptionThatDoesNotFitAndNeverByMoreThanAPixel)
{
    const QString text = QStringLiteral("Слито всего: 0,00 Кб");
    // The widths below are derived from the measured text, so the rows hold whichever font the
    // machine supplies.
    const int natural = QFontMetrics(WindowFont(11, true)).horizontalAdvance(text);
    struct TCase {
        const char* Name;
        int Width;
        bool Fits;
        bool Tightened;
    };
    // The text has 20 characters, so three missing pixels need only about 0.15 of a pixel from
    // each. Half of the width cannot be won with at most one pixel a character; that row is
    // tightened all the same and reported as not fitting.
    const TCase cases[] = {
        {"room to spare", natural + 5, true, false},
        {"exactly its width", natural, true, false},
        {"three pixels short", natural - 3, true, true},
        {"far too narrow", natural / 2, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QLabel label(text);
        label.setFont(WindowFont(11, true));
        EXPECT_EQ(TightenToFit(label, text, c.Width), c.Fits);
        const QFont font = label.font();
        // The spacing is zero in an untouched font, so a negative value shows that the caption was
        // tightened.
        EXPECT_EQ(font.letterSpacing() < 0, c.Tightened);
        EXPECT_GE(font.letterSpacing(), -1.0);
        EXPECT_EQ(font.pixelSize(), 11); // tighter, never smaller
        if (c.Fits) {
            // A true result is measured again here with the font that the label has now.
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(text), c.Width);
        }
    }
}

TEST(GroupBox, FrameLineRunsThroughTheMiddleOfTheTitle)
{
    QWidget window;
    QPalette look = window.palette();
    // The background and the line get clearly different colours, so that single pixels of the
    // picture tell them apart.
    look.setColor(QPalette::Window, QColor(243, 242, 244));
    look.setColor(QPalette::Mid, QColor(100, 100, 100));
    window.setPalette(look);
    auto& box = *new TGroupBox(QStringLiteral(" Стотистека: "), &window);
    box.setFont(WindowFont(11, true));
    box.setGeometry(0, 0, 304, 131);
    const int height = QFontMetrics(box.font()).height();
    // The line sits at half the height of the title's font: with a height of 13 it would be drawn
    // in row 6.
    EXPECT_EQ(box.FrameRect().top(), height / 2);
    // The title's rectangle starts 8 pixels in and is as wide as the whole title, its outer spaces
    // included. Those spaces make the gap between the letters and the line.
    EXPECT_EQ(box.TitleRect(), QRect(8, 0, QFontMetrics(box.font()).horizontalAdvance(box.title()), height));
    // The first row of the statistics starts at 15, below title and line.
    EXPECT_LE(box.TitleRect().bottom(), 15);

    const QImage picture = box.grab().toImage();
    const int line = box.FrameRect().top();
    EXPECT_EQ(picture.pixelColor(3, line), QColor(100, 100, 100));      // the line left of the title
    EXPECT_EQ(picture.pixelColor(9, line), QColor(243, 242, 244));      // the title's leading space covers it
    EXPECT_EQ(picture.pixelColor(200, line), QColor(100, 100, 100));    // and on to its right
    EXPECT_EQ(picture.pixelColor(0, line + 20), QColor(100, 100, 100)); // the left side
}

TEST(ProgressBar, PositionIsClampedAndFillsInProportion)
{
    TProgressBar bar(TBarLook::Glass);
    // With the outline taken off, 100 pixels stand for a maximum of 100, so the filled width
    // equals the position: 37 gives 37.
    bar.resize(102, 23); // 100 pixels inside the outline
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.FilledWidth(), 0);
    bar.SetPosition(37);
    EXPECT_EQ(bar.FilledWidth(), 37);
    // Positions beyond either end are stored clamped and not merely drawn so: 150 reads back as
    // 100, and -3 as 0.
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 100);
    EXPECT_EQ(bar.FilledWidth(), 100);
    bar.SetPosition(-3);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.BackgroundColor(), QColor(243, 242, 244));
    EXPECT_EQ(bar.OutlineColor(), QColor(206, 207, 206));
}

TEST(ProgressBar, PaintsTheBarColourOnlyOverTheFilledPart)
{
    for (const TBarLook look : {TBarLook::Glass, TBarLook::Metal}) {
        TProgressBar bar(look);
        // 200 pixels lie inside the outline, and position 50 fills half of them. The samples at x
        // 50 and x 150 are thus well within the filled and the empty half, in the middle row.
        bar.resize(202, 14);
        bar.SetBarColor(QColor(0, 255, 0));
        bar.SetPosition(50);
        const QImage picture = bar.grab().toImage();
        const QColor inside = picture.pixelColor(50, 7);
        const QColor outside = picture.pixelColor(150, 7);
        // The filled part is held to bounds and not to one exact colour, which leaves room for
        // shading; the empty part must be exactly the background.
        EXPECT_GT(inside.green(), 150);
        EXPECT_LT(inside.red(), 120);
        EXPECT_EQ(outside, QColor(243, 242, 244));
    }
}

TEST(ControlTree, EnablesTheWholeTreeAndNestedPanels)
{
    QWidget window;
    auto* box = new QGroupBox(&window);
    auto* label = new QLabel(box);
    auto* spin = new TSpinEdit(box);
    auto* inner = new QGroupBox(box);
    auto* innerLabel = new QLabel(inner);
    auto* outside = new QLabel(&window);
    innerLabel->setEnabled(false); // switched like the others, whatever it was

    EnableControlTree(box, false);
    for (QWidget* control : {static_cast<QWidget*>(box), static_cast<QWidget*>(label), static_cast<QWidget*>(spin),
                             static_cast<QWidget*>(inner), static_cast<QWidget*>(innerLabel)}) {
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
        // Qt sets this attribute on a widget that was disabled itself, and not on one that is
        // disabled only through its parent. It shows that the call went to each control of the
        // tree.
        EXPECT_TRUE(control->testAttribute(Qt::WA_ForceDisabled));
    }
    EXPECT_TRUE(outside->isEnabled());

    // Enabling does not bring back earlier states: the inner label, disabled by hand before the
    // first call, is enabled with the rest.
    EnableControlTree(box, true);
    for (QWidget* control : {static_cast<QWidget*>(box), static_cast<QWidget*>(label), static_cast<QWidget*>(spin),
                             static_cast<QWidget*>(inner), static_cast<QWidget*>(innerLabel)})
        EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();

    EnableControlTree(nullptr, false); // nothing happens
    // A group box counts as a holder of controls, while a spin edit and a label count as single
    // controls.
    EXPECT_TRUE(HoldsControls(box));
    EXPECT_FALSE(HoldsControls(spin));
    EXPECT_FALSE(HoldsControls(label));
}

TEST(Logo, IsTheOrangeRedBarAboveABlackAndWhiteHand)
{
    const QImage logo = KelvoLogo();
    EXPECT_EQ(logo.size(), QSize(LogoWidth, LogoHeight));
    // 24 bits are three colour bytes for a pixel, with no alpha channel.
    EXPECT_EQ(logo.depth(), 24);
    EXPECT_EQ(logo.pixelColor(1, 1), QColor(255, 69, 0));
    int white = 0, black = 0, other = 0;
    // Counting starts at row 30, below the coloured bar. No pixel from there down may have a
    // colour between black and white, so smoothed edges would fail the test.
    for (int y = 30; y < LogoHeight; ++y)
        for (int x = 0; x < LogoWidth; ++x) {
            const QColor c = logo.pixelColor(x, y);
            if (c == Qt::white)
                ++white;
            else if (c == Qt::black)
                ++black;
            else
                ++other;
        }
    EXPECT_GT(black, 100);
    EXPECT_EQ(other, 0);
}

TEST(WindowLook, WindowsColourValuesConvertBothWays)
{
    EXPECT_EQ(ColorFromColorRef(ColorWindowBackground), QColor(243, 242, 244));
    EXPECT_EQ(ColorFromColorRef(ColorOrangeRed), QColor(255, 69, 0));
    EXPECT_EQ(ColorFromColorRef(ColorOutline), QColor(206, 207, 206));
    // Such a value holds red in its lowest byte, then green, then blue: 255 + 69 * 256 = 17919.
    // With red and blue exchanged the number would be 16729344.
    EXPECT_EQ(ColorToColorRef(QColor(255, 69, 0)), 17919u);
    EXPECT_EQ(WindowFont(11).pixelSize(), 11);
    EXPECT_TRUE(WindowFont(11, true).bold());
}

// Qt's own texts in the program's windows (the folder dialog, the buttons
// that Qt names, the context menu of an input field) are Russian under an
// English locale too, once the program has loaded Qt's Russian texts.
TEST(QtTexts, QtsOwnTextsAreRussianUnderAnyLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Its destructor also runs when the ASSERT below leaves the test early, so the tests after
    // this one get the former locale and no Russian texts. It deletes the translators that are
    // direct children of the application.
    struct TRestore {
        QLocale Locale;
        ~TRestore()
        {
            for (QTranslator* translator : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly))
                delete translator; // which uninstalls it
            QLocale::setDefault(Locale);
        }
    } restore{before};
    ASSERT_TRUE(UseRussianQtTexts(*qApp)) << "Qt's Russian texts (Debian: qt6-translations-l10n) are missing";

    // The widgets are made after the translators are loaded, because they take their texts when
    // they are built.
    QFileDialog folders;
    // A dialog of the platform would show texts that do not come from Qt's translation.
    folders.setOption(QFileDialog::DontUseNativeDialog);
    folders.setFileMode(QFileDialog::Directory);
    folders.setOption(QFileDialog::ShowDirsOnly);
    const QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::Cancel);
    QLineEdit edit;
    // The caller owns the menu that this call returns.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList menuTexts;
    // An action's text may carry its shortcut after a tab, which is cut off here. Separators have
    // an empty text and appear as the doubled bars in the expected string.
    for (const QAction* action : menu->actions())
        menuTexts << action->text().section(QLatin1Char('\t'), 0, 0);

    const std::pair<QString, const char*> texts[] = {
        {folders.labelText(QFileDialog::LookIn), "Перейти к:"},
        {folders.labelText(QFileDialog::Accept), "&Выбрать"},
        {folders.labelText(QFileDialog::Reject), "Отмена"},
        {buttons.button(QDialogButtonBox::Yes)->text(), "&Да"},
        {buttons.button(QDialogButtonBox::Cancel)->text(), "Отмена"},
        {menuTexts.join(QLatin1Char('|')),
         "&Отменить действие|&Повторить действие||&Вырезать|&Копировать|В&ставить|Удалить||Выделить всё"},
    };
    for (const auto& [text, russian] : texts)
        EXPECT_EQ(text, QString::fromUtf8(russian));
}

} // namespace
} // namespace kelvo
