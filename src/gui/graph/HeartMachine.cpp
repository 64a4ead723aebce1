#include "graph/HeartMachine.h"

#include "graph/GraphCanvas.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QToolTip>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kelvo {

QColor ChannelColor(int Index)
{
    const int size = static_cast<int>(ChannelColorTable.size());
    const int entry = Index >= 0 ? Index % size : 0;
    return QColor::fromRgb(ChannelColorTable[static_cast<std::size_t>(entry)]);
}

namespace {

// The widget of one channel item in the menu; the control draws it.
class TChannelMenuItem : public QWidget {
public:
    TChannelMenuItem(THeartMachine& Owner, QMenu& Menu, QAction& Item)
        : FOwner(Owner)
        , FMenu(Menu)
        , FItem(Item)
    {
        setAttribute(Qt::WA_Hover);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(false); // moves and clicks go on to the menu
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        // Like the platform's menus, the menu widens an owner-drawn item by
        // the width of a check mark beyond what the item measures, so the
        // caption written at Left + 12 is never clipped.
        const int width = FOwner.MenuItemMeasure(FItem, metrics)
            + style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        return QSize(width, ProposedHeight(metrics));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter canvas(this);
        canvas.setFont(font());
        FOwner.MenuItemDraw(canvas, FItem, rect(), FMenu.activeAction() == &FItem);
    }

private:
    // The height the style gives an ordinary menu item with this caption.
    int ProposedHeight(const QFontMetrics& Metrics) const
    {
        QStyleOptionMenuItem option;
        option.initFrom(&FMenu);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.checkType = QStyleOptionMenuItem::NonExclusive;
        option.checked = FItem.isChecked();
        option.text = FItem.text();
        option.font = font();
        option.fontMetrics = Metrics;
        const QSize text(Metrics.horizontalAdvance(FItem.text()), Metrics.height());
        return style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, &FMenu).height();
    }

    THeartMachine& FOwner;
    QMenu& FMenu;
    QAction& FItem;
};

} // namespace

THeartMachine::THeartMachine(QWidget* AOwner)
    : QWidget(AOwner)
    , FColorBackground(Qt::black)
    , FColorGrid(ColorFromColorRef(0x008000))
    , FHGridCount(5)
    , FHTickCount(10)
    , FMin(1)
    , FMax(10)
    , FPoints(1, TChannelPoints{})
    , FVisible(1, true)
    , FMenu(this)
{
    // The whole picture is drawn on every paint: the parent need not erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setMouseTracking(true);
    resize(100, 100);
    WatchParent(AOwner);
    FollowParent();

    // Keep the highlighted item's look in step with the menu's selection.
    connect(&FMenu, &QMenu::hovered, this, [this] {
        for (QAction* item : FMenu.actions()) {
            if (auto* widgetItem = qobject_cast<QWidgetAction*>(item); widgetItem && widgetItem->defaultWidget())
                widgetItem->defaultWidget()->update();
        }
    });
}

THeartMachine::~THeartMachine()
{
    if (FWatchedParent)
        FWatchedParent->removeEventFilter(this);
}

void THeartMachine::SetAlign(TAlign Value)
{
    FAlign = Value;
    FollowParent();
}

void THeartMachine::SetColorBackground(const QColor& Value)
{
    if (Value != FColorBackground) {
        FColorBackground = Value;
        update();
    }
}

void THeartMachine::SetColorGrid(const QColor& Value)
{
    if (Value != FColorGrid) {
        FColorGrid = Value;
        update();
    }
}

void THeartMachine::SetHGridCount(std::uint8_t Value)
{
    if (Value != FHGridCount) {
        FHGridCount = Value;
        update();
    }
}

void THeartMachine::SetHTickCount(std::uint8_t Value)
{
    if (Value != FHTickCount) {
        FHTickCount = Value;
        update();
    }
}

void THeartMachine::AddPoint(int Index, std::int32_t Value, const QString& Caption)
{
    if (Value > FMax || Value < FMin)
        throw std::range_error("Point value out of range (" + std::to_string(Value) + ")");
    // Every channel that has had a point has its menu item, so the item
    // count is the index the next new channel must have.
    const auto items = FMenu.actions().size();
    if (Index < 0 || Index > items)
        throw std::out_of_range("Channel index out of order (" + std::to_string(Index) + ")");

    if (Index > FLastChannel) {
        ++FLastChannel;
        FPoints.resize(static_cast<std::size_t>(Index) + 1, TChannelPoints{});
        FVisible.resize(static_cast<std::size_t>(Index) + 1, true);
    }

    if (items < Index + 1) {
        // The action belongs to the menu and its widget to the action; the
        // menu is a member of the control, so both go with it.
        auto* item = new QWidgetAction(&FMenu);
        item->setCheckable(true);
        item->setChecked(true);
        item->setData(Index);
        item->setText(Caption);
        item->setDefaultWidget(new TChannelMenuItem(*this, FMenu, *item));
        connect(item, &QAction::triggered, this, [this, item] { MenuItemClick(item); });
        FMenu.addAction(item);
    }
    FMenu.actions()[Index]->setText(Caption);

    TChannelPoints& points = FPoints[static_cast<std::size_t>(Index)];
    std::copy(points.begin() + 1, points.end(), points.begin());
    points.back() = Value;

    repaint();
}

const THeartMachine::TChannelPoints& THeartMachine::Points(int Channel) const
{
    return FPoints.at(static_cast<std::size_t>(Channel));
}

bool THeartMachine::ChannelVisible(int Channel) const
{
    return FVisible.at(static_cast<std::size_t>(Channel));
}

QColor THeartMachine::ChannelDrawColor(int Index)
{
    const QColor proposed = ChannelColor(Index);
    return FOnColorQuery ? FOnColorQuery(this, Index, proposed) : proposed;
}

int THeartMachine::ValueToY(std::int32_t Value) const
{
    const int rows = height() - 1;
    // Max - Min taken exactly: a 32-bit difference would wrap for a range
    // wider than 2^31.
    const long double span = static_cast<long double>(FMax) - FMin;
    if (span == 0)
        return rows; // no scale: everything sits on the bottom row
    const long double scale = rows / span;
    return graph::TruncToInt(rows - scale * (static_cast<long double>(Value) - FMin));
}

std::int32_t THeartMachine::YToValue(int Y) const
{
    const int rows = height() - 1;
    if (rows <= 0)
        return FMax; // a single row is the top row
    const long double span = static_cast<long double>(FMax) - FMin;
    const long double fraction = static_cast<long double>(Y) / rows;
    const long long scaled = graph::TruncClamped(fraction * span + FMin, 1LL << 62);
    // Max + Min - scaled in 32-bit arithmetic; whenever the answer fits
    // (always for a pointer on the control) it is the exact one.
    return static_cast<std::int32_t>(static_cast<long long>(FMax) + FMin - scaled);
}

int THeartMachine::GridY(int Line) const
{
    if (FHGridCount <= 1)
        return 0; // a single grid line is the top row
    const double step = graph::RoundedStep(height() - 1, FHGridCount - 1);
    return graph::TruncStepProduct(Line, step);
}

int THeartMachine::TickX(int Tick) const
{
    if (FHTickCount == 0)
        return 0; // a single tick line at the left edge
    const double step = graph::RoundedStep(width(), FHTickCount);
    return graph::TruncStepProduct(Tick, step);
}

const QImage& THeartMachine::Render()
{
    const int w = width();
    const int h = height();
    if (FBitmap.size() != QSize(w, h))
        FBitmap = w > 0 && h > 0 ? QImage(w, h, QImage::Format_RGB32) : QImage();
    if (FBitmap.isNull())
        return FBitmap;

    FBitmap.fill(FColorBackground.rgb());

    const QRgb gridPen = FColorGrid.rgb();
    for (int line = 0; line < FHGridCount; ++line) {
        const int y = GridY(line);
        graph::LineTo(FBitmap, QPoint(0, y), QPoint(w, y), gridPen);
    }
    for (int tick = FHTickCount; tick >= 0; --tick) {
        const int x = TickX(tick);
        graph::LineTo(FBitmap, QPoint(x, 0), QPoint(x, h), gridPen);
    }

    // An empty value range gives no scale to draw the channels on.
    if (FMax == FMin)
        return FBitmap;

    // Only 100 points are kept: a larger tick count draws them over the
    // right-hand ticks.
    const int drawn = std::min<int>(FHTickCount, kPointCount);
    for (int channel = 0; channel < ChannelCount(); ++channel) {
        if (!FVisible[static_cast<std::size_t>(channel)])
            continue;
        const QRgb pen = ChannelDrawColor(channel).rgb();
        const TChannelPoints& points = FPoints[static_cast<std::size_t>(channel)];
        QPoint position(TickX(FHTickCount), ValueToY(points[kPointCount - 1]));
        for (int k = 0; k < drawn; ++k) {
            const QPoint next(TickX(FHTickCount - k), ValueToY(points[static_cast<std::size_t>(kPointCount - 1 - k)]));
            graph::LineTo(FBitmap, position, next, pen);
            position = next;
        }
    }
    return FBitmap;
}

void THeartMachine::MenuItemClick(QAction* Item)
{
    if (!Item)
        return;
    bool ok = false;
    const int channel = Item->data().toInt(&ok);
    if (!ok || channel < 0 || channel >= ChannelCount())
        return;
    const bool visible = !FVisible[static_cast<std::size_t>(channel)];
    FVisible[static_cast<std::size_t>(channel)] = visible;
    Item->setChecked(visible);
    repaint();
}

int THeartMachine::MenuItemMeasure(const QAction& Item, const QFontMetrics& Metrics) const
{
    return Metrics.horizontalAdvance(Item.text()) + 10;
}

void THeartMachine::MenuItemDraw(QPainter& Canvas, const QAction& Item, const QRect& Rect, bool Selected)
{
    const QPalette& palette = FMenu.palette();
    Canvas.fillRect(Rect, palette.color(Selected ? QPalette::Highlight : QPalette::Button));

    Canvas.setPen(ChannelDrawColor(Item.data().toInt()));
    const QFontMetrics metrics = Canvas.fontMetrics();
    // The caption's top edge at Top + 3.
    Canvas.drawText(QPoint(Rect.left() + 12, Rect.top() + 3 + metrics.ascent()), Item.text());

    if (Item.isChecked()) {
        Canvas.setRenderHint(QPainter::Antialiasing, false);
        Canvas.setPen(QPen(palette.color(Selected ? QPalette::HighlightedText : QPalette::Text), 2));
        const QPoint mark[] = {
            QPoint(Rect.left() + 1, Rect.top() + 9),
            QPoint(Rect.left() + 4, Rect.top() + 12),
            QPoint(Rect.left() + 9, Rect.top() + 6),
        };
        Canvas.drawPolyline(mark, 3);
    }
}

QString THeartMachine::HintText() const
{
    QString hint = Hint();
    if (!FAppendValueToHint)
        return hint;
    const QString value = QString::number(FMouseValue);
    return hint.isEmpty() ? QStringLiteral("Value=") + value : hint + QStringLiteral("(Value=") + value + u')';
}

bool THeartMachine::event(QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(Event);
        const QString text = HintText();
        if (FShowHint && !text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, this);
            FHintShown = true;
        } else {
            QToolTip::hideText();
            FHintShown = false;
            Event->ignore();
        }
        return true;
    }
    case QEvent::Leave:
        FHintShown = false;
        break;
    case QEvent::ParentChange:
        WatchParent(parentWidget());
        FollowParent();
        break;
    default:
        break;
    }
    return QWidget::event(Event);
}

bool THeartMachine::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FWatchedParent && Event->type() == QEvent::Resize)
        FollowParent();
    return QWidget::eventFilter(Watched, Event);
}

void THeartMachine::paintEvent(QPaintEvent*)
{
    Render();
    QPainter screen(this);
    screen.drawImage(0, 0, FBitmap);
}

void THeartMachine::mouseMoveEvent(QMouseEvent* Event)
{
    if (FShowHint && FAppendValueToHint) {
        FMouseValue = YToValue(static_cast<int>(std::floor(Event->position().y())));
        // A hint on show follows the pointer's value.
        if (FHintShown && QToolTip::isVisible())
            QToolTip::showText(Event->globalPosition().toPoint(), HintText(), this);
    }
    QWidget::mouseMoveEvent(Event);
}

void THeartMachine::contextMenuEvent(QContextMenuEvent* Event)
{
    if (FMenu.isEmpty()) {
        Event->ignore();
        return;
    }
    FMenu.popup(Event->globalPos());
    Event->accept();
}

void THeartMachine::FollowParent()
{
    if (FAlign == TAlign::Client && parentWidget())
        setGeometry(parentWidget()->rect());
}

void THeartMachine::WatchParent(QWidget* Parent)
{
    if (FWatchedParent == Parent)
        return;
    if (FWatchedParent)
        FWatchedParent->removeEventFilter(this);
    FWatchedParent = Parent;
    if (FWatchedParent)
        FWatchedParent->installEventFilter(this);
}

} // namespace kelvo
