/*
 * Carries a window's position and named inputs between runs through the per-user store. Inputs are
 * registered first as reader and writer pairs, then Restore passes stored texts to the writers,
 * and Save collects texts from the readers. Both walk the same list under the same section, so the
 * section and the properties must be set before Restore. The callbacks touch the window's
 * controls, which must still exist when Save runs.
 */
#include "forms/FormStorage.h"

#include "settings/PerUserStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace kelvo {
namespace {

const QString NormPosName = QStringLiteral("NormPos");
const QString ShowCmdName = QStringLiteral("ShowCmd");
const QString VisibleName = QStringLiteral("Visible");
const QString PixelsPerInchName = QStringLiteral("PixelsPerInch");

// The show commands of a window placement.
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;

// Tests a single point, so a window whose top left corner is on a screen counts even if the rest
// hangs over the edge.
bool OnSomeScreen(const QPoint& point)
{
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().contains(point))
            return true;
    return false;
}

} // namespace

TFormStorage::TFormStorage(QWidget& form)
    : FForm(form)
    , FSection(form.objectName())
{
}

void TFormStorage::AddProperty(const QString& valueName, TReader read, TWriter write)
{
    FProperties.push_back({valueName, std::move(read), std::move(write)});
}

int TFormStorage::PixelsPerInch(const QWidget& form)
{
    const QScreen* screen = form.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Falls back to 96 when there is no screen at all; otherwise 143.9 becomes 144, so stored and
    // current values compare as whole numbers.
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

QString TFormStorage::RectText(int left, int top, int right, int bottom)
{
    return QStringLiteral("%1,%2,%3,%4").arg(left).arg(top).arg(right).arg(bottom);
}

bool TFormStorage::ParseRect(const QString& text, int& left, int& top, int& right, int& bottom)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    // Parsed into a local array first, so a refused text such as "10,20,x,40" leaves the caller's
    // four numbers untouched.
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    left = values[0];
    top = values[1];
    right = values[2];
    bottom = values[3];
    return true;
}

void TFormStorage::Restore()
{
    // Set even if the store turns out empty, since Save does nothing without it.
    FRestored = true;
    const TPerUserStore store;

    const std::optional<QString> position = store.ReadString(FSection, NormPosName);
    const std::optional<std::int32_t> pixelsPerInch = store.ReadInteger(FSection, PixelsPerInchName);
    int left = 0, top = 0, right = 0, bottom = 0;
    if (position && pixelsPerInch && *pixelsPerInch == PixelsPerInch(FForm)
        && ParseRect(*position, left, top, right, bottom) && OnSomeScreen(QPoint(left, top)))
        FForm.move(left, top);
    if (FForm.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        FForm.setWindowState(Qt::WindowNoState);

    // A property with no stored text keeps the value the window already has.
    for (const TProperty& property : FProperties)
        if (const std::optional<QString> text = store.ReadString(FSection, property.Name))
            property.Write(*text);
}

void TFormStorage::Save()
{
    if (!FRestored)
        return;
    FSaved = true;
    TPerUserStore store;

    // right() of a QRect is left + width - 1, so the edges are summed here: a 640x480 frame at
    // 100,50 gives "100,50,740,530".
    const QRect frame = FForm.frameGeometry();
    const QString position = RectText(frame.left(), frame.top(), frame.left() + frame.width(),
                                      frame.top() + frame.height());
    store.WriteString(FSection, NormPosName, position);
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QSize size = primary->geometry().size();
        store.WriteString(FSection, QStringLiteral("%1(%2x%3)").arg(NormPosName).arg(size.width()).arg(size.height()),
                          position);
    }
    // Minimised is tested first, so a window both minimised and maximised is stored as 2.
    const Qt::WindowStates state = FForm.windowState();
    const int showCmd = (state & Qt::WindowMinimized) ? ShowMinimized
        : (state & Qt::WindowMaximized)               ? ShowMaximized
                                                      : ShowNormal;
    store.WriteString(FSection, ShowCmdName, QString::number(showCmd));
    store.WriteString(FSection, VisibleName, QString::number(FForm.isVisible() ? 1 : 0));
    store.WriteString(FSection, PixelsPerInchName, QString::number(PixelsPerInch(FForm)));

    for (const TProperty& property : FProperties)
        store.WriteString(FSection, property.Name, property.Read());
    // Flushed last, after every value has been handed to the store.
    store.Flush();
}

} // namespace kelvo
