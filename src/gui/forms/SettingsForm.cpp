#include "forms/SettingsForm.h"

#include "forms/MainForm.h"
#include "forms/SettingsFormPlaces.h"

#include "settings/SettingDeclarations.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "widgets/FitText.h"
#include "widgets/GroupBox.h"
#include "widgets/Place.h"
#include "widgets/WindowLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <memory>

namespace kelvo {
namespace {

// Does not own the dialog; the unique_ptr in ShowSettingsDialog does.
TSettingsForm* CurrentForm = nullptr;

// Places the dialog so that its frame is centred over the owner's frame.
// The dialog is not framed yet, so its frame is taken to be as wide as the
// owner's; placed before its first showing, the window manager puts the
// frame there, not the client area.
void CentreOver(QWidget& dialog, const QWidget& owner)
{
    const QRect ownerFrame = owner.frameGeometry();
    const QRect ownerClient = owner.geometry();
    // The frame's thickness on each side. With borders of 8 and a title bar of 31, a 323 x 177
    // dialog counts as 339 x 216; over a 553 x 333 owner frame it starts 107 to the right and 58
    // down.
    const QMargins frame(ownerClient.left() - ownerFrame.left(), ownerClient.top() - ownerFrame.top(),
                         ownerFrame.right() - ownerClient.right(), ownerFrame.bottom() - ownerClient.bottom());
    const QSize size = dialog.size().grownBy(frame);
    QPoint place(ownerFrame.x() + (ownerFrame.width() - size.width()) / 2,
                 ownerFrame.y() + (ownerFrame.height() - size.height()) / 2);
    // Kept on the owner's screen, title bar first.
    if (const QScreen* screen = owner.screen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last column inside the area, hence the + 1: columns 0 to 1919 and
        // a width of 339 allow x up to 1581. The inner max keeps the upper bound from falling
        // below the lower one, which std::clamp does not permit; a dialog wider than the area
        // starts at its left edge.
        place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        place.setY(std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    dialog.move(place);
}

// The colour of one role of the control's palette, active or not.
void SetRoleColor(QWidget& control, QPalette::ColorRole role, const QColor& color)
{
    QPalette look = control.palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        look.setColor(group, role, color);
    control.setPalette(look);
}

} // namespace

TSettingsForm::TSettingsForm(const TSettings& settings, QWidget* owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    namespace At = SettingsFormPlaces;
    setObjectName(QLatin1String(At::Window.Name));
    setWindowTitle(QStringLiteral("Настройки"));
    setFixedSize(At::Window.Width, At::Window.Height);
    setFont(WindowFont(11, true));
    QPalette look = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            look.setColor(group, role, ColorFromColorRef(ColorOrangeRed));
    setPalette(look);

    PathsGroupBox = Place<TGroupBox>(this, At::PathsGroupBox, QStringLiteral(" Искать высеры в: "));
    PathsCheckListBox = Place<QListWidget>(PathsGroupBox, At::PathsCheckListBox);
    PathsCheckListBox->setToolTip(QStringLiteral("Отметь галками сабжы, ис каторых сливать файло."));
    PathsCheckListBox->setFont(WindowFont(11, false));
    SetRoleColor(*PathsCheckListBox, QPalette::Text, Qt::black);
    PathsCheckListBox->setUniformItemSizes(true);

    PicturesGroupBox = Place<TGroupBox>(this, At::PicturesGroupBox, QStringLiteral(" Качять кортинки: "));
    GifCheckBox = Place<QCheckBox>(PicturesGroupBox, At::GifCheckBox, QStringLiteral("*.gif"));
    JpegCheckBox = Place<QCheckBox>(PicturesGroupBox, At::JpegCheckBox, QStringLiteral("*.jpg"));
    PngCheckBox = Place<QCheckBox>(PicturesGroupBox, At::PngCheckBox, QStringLiteral("*.png"));

    Label1 = Place<QLabel>(this, At::Label1, QStringLiteral("Розмер буфира (байт):"));
    BufferSizeComboBox = Place<QComboBox>(this, At::BufferSizeComboBox);
    BufferSizeComboBox->setEditable(false);
    BufferSizeComboBox->setToolTip(
        QStringLiteral("Если у тя засратый мадэм, паставь поменьше, а если жырный шланг - пабольше!"));

    OkButton = Place<QPushButton>(this, At::OkButton, QStringLiteral("Агабля"));
    OkButton->setDefault(true);
    OkButton->setAutoDefault(true);
    CancelButton = Place<QPushButton>(this, At::CancelButton, QStringLiteral("Авотхуй!"));
    CancelButton->setAutoDefault(false);
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(ResultCancel); });

    SiteGroupBox = Place<TGroupBox>(this, At::SiteGroupBox, QStringLiteral(" Откуда сливать: "));
    SiteUrlEdit = Place<QLineEdit>(SiteGroupBox, At::SiteUrlEdit);
    SiteUrlEdit->setPlaceholderText(QStringLiteral("http://адрес.сайта"));
    SiteUrlEdit->setToolTip(QStringLiteral("Адрес сайта, с каторого сливать: http://... или https://..."));
    SiteUrlEdit->setFont(WindowFont(11, false));
    SetRoleColor(*SiteUrlEdit, QPalette::Text, Qt::black);
    SiteUrlNoteLabel = Place<QLabel>(SiteGroupBox, At::SiteUrlNoteLabel);
    SiteUrlNoteLabel->setWordWrap(true);
    SiteUrlNoteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SiteUrlNoteLabel->setFont(WindowFont(11, false));
    ShowSiteUrlNote();
    // A refusal holds until the address is changed.
    connect(SiteUrlEdit, &QLineEdit::textEdited, this, [this] { ShowSiteUrlNote(); });
    ContinueCheckBox = Place<QCheckBox>(this, At::ContinueCheckBox, QStringLiteral("Ни качать, што уже есть"));
    ContinueCheckBox->setToolTip(
        QStringLiteral("Номера, чьи страницы уже есть в каталоге, и картинки, каторые уже лежат в images, ни качать: "
                       "астановленая закачка дакачивается с того же места."));

    TightenCaptions(*this);

    setTabOrder(GifCheckBox, JpegCheckBox);
    setTabOrder(JpegCheckBox, PngCheckBox);
    setTabOrder(PngCheckBox, OkButton);
    setTabOrder(OkButton, CancelButton);
    setTabOrder(CancelButton, BufferSizeComboBox);
    setTabOrder(BufferSizeComboBox, PathsCheckListBox);
    setTabOrder(PathsCheckListBox, SiteUrlEdit);
    setTabOrder(SiteUrlEdit, ContinueCheckBox);
    GifCheckBox->setFocus();

    // The buffer sizes offered, each carrying its number.
    for (const std::int32_t size : OfferedBufferSizes)
        BufferSizeComboBox->addItem(QString::number(size), size);
    // The sections in index order, checked when enabled.
    for (int i = 0; i < SectionCount; ++i) {
        auto* item = new QListWidgetItem(
            QString::fromUtf8(SectionTitles[i].data(), static_cast<qsizetype>(SectionTitles[i].size())),
            PathsCheckListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setSizeHint(QSize(0, 13));
        const bool enabled = settings.Sections.Contains(i);
        item->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    }
}

void TSettingsForm::reject()
{
    // QDialog's own version would end with Rejected, which is 0 and not one of this dialog's
    // results.
    done(ResultCancel);
}

void TSettingsForm::ShowSiteUrlNote()
{
    // The environment's address is the one a run takes (the demo's).
    const std::optional<std::string> fromEnvironment = SiteAddressFromEnvironment();
    SiteUrlNoteLabel->setText(fromEnvironment ? QStringLiteral("Щас рулит KELVO_SITE_URL: ")
                                      + QString::fromStdString(*fromEnvironment)
                                              : QString());
    SetRoleColor(*SiteUrlNoteLabel, QPalette::WindowText, Qt::black);
}

QString TSettingsForm::SiteUrlText() const
{
    return SiteUrlEdit->text().trimmed();
}

void TSettingsForm::OkButtonClick()
{
    const QString typed = SiteUrlText();
    if (!typed.isEmpty()) {
        const TSiteAddressCheck check = CheckSiteBaseAddress(typed.toStdString());
        if (!check.Ok()) {
            SiteUrlNoteLabel->setText(QStringLiteral("Ни годится: ") + check.Why);
            SetRoleColor(*SiteUrlNoteLabel, QPalette::WindowText, Qt::red);
            SiteUrlEdit->setFocus(Qt::OtherFocusReason);
            SiteUrlEdit->selectAll();
            return;
        }
    }
    done(ResultOk);
}

TSettingsForm* SettingsForm()
{
    return CurrentForm;
}

bool ShowSettingsDialog(TSettings& settings, QWidget* owner)
{
    std::unique_ptr<TSettingsForm> form;
    if (!CurrentForm) {
        // Owned by the main window, over which it is centred.
        form = std::make_unique<TSettingsForm>(settings, owner ? owner : QApplication::activeWindow());
        CurrentForm = form.get();
    }
    struct TRelease {
        std::unique_ptr<TSettingsForm>& Form;
        ~TRelease()
        {
            Form.reset();
            CurrentForm = nullptr;
        }
    } release{form};
    TSettingsForm& dialog = *CurrentForm;

    dialog.GifCheckBox->setChecked(settings.Pictures.Contains(0));
    dialog.JpegCheckBox->setChecked(settings.Pictures.Contains(1));
    dialog.PngCheckBox->setChecked(settings.Pictures.Contains(2));
    dialog.BufferSizeComboBox->setCurrentIndex(dialog.BufferSizeComboBox->findData(settings.BufferSize));
    dialog.SiteUrlEdit->setText(settings.SiteUrl.value_or(QString()));
    dialog.ContinueCheckBox->setChecked(settings.ContinueCopy);

    if (const QWidget* owner = dialog.parentWidget())
        CentreOver(dialog, *owner->window());
    if (dialog.exec() != TSettingsForm::ResultOk)
        return false;

    settings.Pictures = {};
    if (dialog.GifCheckBox->isChecked())
        settings.Pictures.Include(0);
    if (dialog.JpegCheckBox->isChecked())
        settings.Pictures.Include(1);
    if (dialog.PngCheckBox->isChecked())
        settings.Pictures.Include(2);
    if (const int selected = dialog.BufferSizeComboBox->currentIndex(); selected >= 0)
        settings.BufferSize = dialog.BufferSizeComboBox->itemData(selected).toInt();
    settings.Sections = {};
    for (int i = 0; i < SectionCount; ++i)
        if (dialog.PathsCheckListBox->item(i)->checkState() == Qt::Checked)
            settings.Sections.Include(i);
    const QString siteUrl = dialog.SiteUrlText();
    settings.SiteUrl = siteUrl.isEmpty() ? std::nullopt : std::optional(siteUrl);
    settings.ContinueCopy = dialog.ContinueCheckBox->isChecked();
    return true;
}

} // namespace kelvo
