// The speed graph: a self-drawn control that shows channels of integer
// points as line graphs scrolling from right to left over a background,
// horizontal grid lines and vertical tick lines.
//
// Each channel keeps its newest 100 points.  A context menu lists the
// channels, each in the channel's colour with a check mark, and switches
// their visibility.  The control can append the value under the pointer to
// its hint.
#pragma once

#include "widgets/ColorRef.h"

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QFontMetrics;
class QPainter;

namespace kelvo {

class THeartMachine;

// Asked for the colour of a channel: gets the control, the channel index and
// the colour the control proposes, answers the colour to use.
using TOnColorQuery = std::function<QColor(THeartMachine* Sender, int Index, QColor AColor)>;

// Default colours of the channels, indexed by channel from 0.
inline constexpr std::array<QRgb, 17> ChannelColorTable{
    qRgb(255, 0, 0),     // red
    qRgb(0, 255, 0),     // lime
    qRgb(255, 255, 0),   // yellow
    qRgb(0, 0, 255),     // blue
    qRgb(255, 0, 255),   // fuchsia
    qRgb(0, 255, 255),   // aqua
    qRgb(192, 192, 192), // silver
    qRgb(128, 128, 128), // grey
    qRgb(255, 255, 255), // white
    qRgb(128, 0, 0),     // maroon
    qRgb(0, 128, 0),     // green
    qRgb(128, 128, 0),   // olive
    qRgb(0, 0, 128),     // navy
    qRgb(128, 0, 128),   // purple
    qRgb(0, 128, 128),   // teal
    qRgb(128, 128, 128), // grey
    qRgb(192, 192, 192), // silver
};

// Default colour of a channel.  Channels beyond the table repeat it from
// the start: channel 17 is red again, 18 lime, and so on.
QColor ChannelColor(int Index);

class THeartMachine : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPointCount = 100;
    using TChannelPoints = std::array<std::int32_t, kPointCount>;

    enum class TAlign { None, Client };

    // A new control fills its parent (when it has one), otherwise it is
    // 100 x 100 pixels.  It holds channel 0 with 100 points of 0, visible;
    // the menu is empty until the first AddPoint.
    explicit THeartMachine(QWidget* AOwner = nullptr);
    ~THeartMachine() override;

    THeartMachine(const THeartMachine&) = delete;
    THeartMachine& operator=(const THeartMachine&) = delete;

    // Client: the control keeps the whole area of its parent.
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);

    QColor ColorBackground() const { return FColorBackground; }
    void SetColorBackground(const QColor& Value);
    QColor ColorGrid() const { return FColorGrid; }
    void SetColorGrid(const QColor& Value);
    std::uint8_t HGridCount() const { return FHGridCount; }
    void SetHGridCount(std::uint8_t Value);
    // Min and Max take effect at the next paint.
    std::int32_t Min() const { return FMin; }
    void SetMin(std::int32_t Value) { FMin = Value; }
    std::int32_t Max() const { return FMax; }
    void SetMax(std::int32_t Value) { FMax = Value; }
    std::uint8_t HTickCount() const { return FHTickCount; }
    void SetHTickCount(std::uint8_t Value);
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& Value) { setToolTip(Value); }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }
    bool AppendValueToHint() const { return FAppendValueToHint; }
    void SetAppendValueToHint(bool Value) { FAppendValueToHint = Value; }
    const TOnColorQuery& OnColorQuery() const { return FOnColorQuery; }
    void SetOnColorQuery(TOnColorQuery Value) { FOnColorQuery = std::move(Value); }

    // Adds Value as the newest point of channel Index and repaints at once;
    // Caption becomes the caption of the channel's menu item.  A value
    // outside Min..Max throws std::range_error "Point value out of range
    // (<value>)".  Channels come in order: the first point of channel n
    // only after channel n - 1 has had one; a channel index that breaks the
    // order or is negative throws std::out_of_range.  Nothing changes when
    // it throws.
    void AddPoint(int Index, std::int32_t Value, const QString& Caption);

    // Channels, their points (oldest first, newest last) and visibility.
    int LastChannel() const { return FLastChannel; }
    int ChannelCount() const { return static_cast<int>(FPoints.size()); }
    const TChannelPoints& Points(int Channel) const;
    bool ChannelVisible(int Channel) const;

    // The colour channel Index is drawn in: OnColorQuery's answer when it
    // is assigned, else the channel's default colour.
    QColor ChannelDrawColor(int Index);

    // The pixel arithmetic of the picture at the control's current size.
    int ValueToY(std::int32_t Value) const;
    std::int32_t YToValue(int Y) const;
    int GridY(int Line) const; // row of horizontal grid line 0 .. HGridCount - 1
    int TickX(int Tick) const; // column of vertical tick line 0 .. HTickCount

    // Draws the whole picture into the off-screen image (resized to the
    // control) and returns it; a paint copies that image onto the screen.
    const QImage& Render();
    const QImage& Bitmap() const { return FBitmap; }

    // The channel menu (the control's context menu), one item per channel
    // that has had a point, in channel order.  Each item's data is its
    // channel index.
    QMenu& Menu() { return FMenu; }
    void MenuItemClick(QAction* Item);
    int MenuItemMeasure(const QAction& Item, const QFontMetrics& Metrics) const;
    void MenuItemDraw(QPainter& Canvas, const QAction& Item, const QRect& Rect, bool Selected);

    // The value under the pointer as last computed, and the hint text the
    // control shows now.
    std::int32_t MouseValue() const { return FMouseValue; }
    QString HintText() const;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void FollowParent();
    void WatchParent(QWidget* Parent);

    QColor FColorBackground;
    QColor FColorGrid;
    std::uint8_t FHGridCount;
    std::uint8_t FHTickCount;
    std::int32_t FMin;
    std::int32_t FMax;
    std::vector<TChannelPoints> FPoints;
    std::vector<bool> FVisible;
    int FLastChannel = 0;
    QMenu FMenu;
    std::int32_t FMouseValue = 0;
    bool FAppendValueToHint = false;
    TOnColorQuery FOnColorQuery;
    QImage FBitmap;

    TAlign FAlign = TAlign::Client;
    bool FShowHint = true;
    bool FHintShown = false;
    QPointer<QWidget> FWatchedParent; // the parent whose area the control fills
};

} // namespace kelvo
