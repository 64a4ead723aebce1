// The speed graph control: its state, its points, its picture, its menu
// and its hint.
#include "graph/HeartMachine.h"

#include "graph/GraphCanvas.h"

#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidgetAction>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Readable failure messages for Qt geometry.
void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ")";
}
void PrintTo(const QSize& size, std::ostream* out)
{
    *out << "QSize(" << size.width() << " x " << size.height() << ")";
}

namespace kelvo {
namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kOrangeRed = qRgb(255, 69, 0);

const QString kMainHint = QStringLiteral("Мощщный графег :-))");

// The rows of a column that have the given colour.
std::vector<int> RowsOf(const QImage& image, int x, QRgb colour)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) == colour)
            rows.push_back(y);
    return rows;
}

// The columns that hold the given colour anywhere.
std::vector<int> ColumnsOf(const QImage& image, QRgb colour)
{
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == colour) {
                columns.push_back(x);
                break;
            }
    return columns;
}

bool Holds(const QImage& image, QRgb colour)
{
    return !ColumnsOf(image, colour).empty();
}

// The range error's message, or nothing when AddPoint accepted the value.
std::optional<std::string> AddPointError(THeartMachine& graph, int index, int value)
{
    try {
        graph.AddPoint(index, value, QString());
    } catch (const std::range_error& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// The graph as the main window sets it up, in its 209 x 33 panel, with a
// black background and a white grid so that the grid shows.
class TMainGraph : public testing::Test {
protected:
    TMainGraph()
    {
        FPanel.resize(209, 33);
        FGraph = new THeartMachine(&FPanel); // owned by the panel
        FGraph->SetColorBackground(Qt::black);
        FGraph->SetColorGrid(Qt::white);
        FGraph->SetHGridCount(10);
        FGraph->SetMin(0);
        FGraph->SetMax(1024);
        FGraph->SetHTickCount(100);
        FGraph->SetHint(kMainHint);
    }

    // Channel 0 holding 100 points of one value.
    void FillChannel0(int value)
    {
        for (int i = 0; i < THeartMachine::kPointCount; ++i)
            FGraph->AddPoint(0, value, QString());
    }

    QWidget FPanel;
    THeartMachine* FGraph;
};

// A new graph, before anything is set, shows the default look: a black face
// with a green grid and no curve (its one channel, visible, has no points).
TEST(HeartMachine, ANewGraphShowsABlackFaceWithAGreenGridAndNoCurve)
{
    THeartMachine graph;
    ASSERT_EQ(graph.size(), QSize(100, 100));
    const QImage face = graph.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> colours;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            ++colours[face.pixel(x, y)];
    const QRgb black = qRgb(0, 0, 0);
    const QRgb green = qRgb(0, 128, 0);
    EXPECT_EQ(colours.size(), 2u);
    EXPECT_GT(colours[black], colours[green]);
    EXPECT_GT(colours[green], 100);
    EXPECT_EQ(graph.ChannelCount(), 1);
    EXPECT_EQ(graph.Points(0), THeartMachine::TChannelPoints{});
    EXPECT_TRUE(graph.ChannelVisible(0));
}

TEST(HeartMachine, FillsItsParentAndFollowsItsSize)
{
    QWidget panel;
    panel.resize(209, 33);
    auto* graph = new THeartMachine(&panel); // owned by the panel
    EXPECT_EQ(graph->geometry(), QRect(0, 0, 209, 33));
    panel.show(); // a hidden widget's resizes arrive when it is shown

    panel.resize(300, 40);
    EXPECT_EQ(graph->geometry(), QRect(0, 0, 300, 40));

    graph->SetAlign(THeartMachine::TAlign::None);
    panel.resize(50, 20);
    EXPECT_EQ(graph->size(), QSize(300, 40));
}

TEST(HeartMachine, ColoursGivenAsColorRefs)
{
    EXPECT_EQ(ColorFromColorRef(16052979), QColor(0xF3, 0xF2, 0xF4));
    EXPECT_EQ(ColorFromColorRef(17919), QColor(255, 69, 0));

    // The default channel colours, as COLORREF values.
    const std::uint32_t colorRefs[] = {
        0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xC0C0C0, 0x808080, 0xFFFFFF,
        0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080, 0xC0C0C0,
    };
    ASSERT_EQ(std::size(colorRefs), ChannelColorTable.size());
    for (std::size_t c = 0; c < ChannelColorTable.size(); ++c) {
        EXPECT_EQ(ColorFromColorRef(colorRefs[c]).rgb(), ChannelColorTable[c]) << c;
        EXPECT_EQ(ChannelColor(int(c)).rgb(), ChannelColorTable[c]) << c;
    }
    // Beyond the table the colours repeat from the start.
    EXPECT_EQ(ChannelColor(17).rgb(), kRed);
    EXPECT_EQ(ChannelColor(18).rgb(), kLime);
    EXPECT_EQ(ChannelColor(17 * 3 + 16).rgb(), ChannelColorTable[16]);
}

TEST(HeartMachine, AddPointAcceptsTheRangeAndRefusesBeyondIt)
{
    struct TCase {
        int min;
        int max;
        int value;
        std::optional<std::string> error;
    };
    const TCase cases[] = {
        {1, 10, 1, std::nullopt},
        {1, 10, 10, std::nullopt},
        {1, 10, 0, "Point value out of range (0)"},
        {1, 10, 11, "Point value out of range (11)"},
        {-5, 1024, -5, std::nullopt},
        {-5, 1024, -6, "Point value out of range (-6)"},
        {0, 1024, 1025, "Point value out of range (1025)"},
        {7, 7, 7, std::nullopt},
    };
    for (const TCase& c : cases) {
        THeartMachine graph;
        graph.SetMin(c.min);
        graph.SetMax(c.max);
        graph.AddPoint(0, c.min, QStringLiteral("before"));
        const THeartMachine::TChannelPoints before = graph.Points(0);

        EXPECT_EQ(AddPointError(graph, 0, c.value), c.error) << c.value << " in " << c.min << ".." << c.max;
        if (c.error) {
            EXPECT_EQ(graph.Points(0), before);
            EXPECT_EQ(graph.Menu().actions().size(), 1);
            EXPECT_EQ(graph.Menu().actions()[0]->text(), QStringLiteral("before"));
            // A refused first point of a new channel sets nothing up either.
            EXPECT_TRUE(AddPointError(graph, 1, c.value));
            EXPECT_EQ(graph.ChannelCount(), 1);
            EXPECT_EQ(graph.LastChannel(), 0);
            EXPECT_EQ(graph.Menu().actions().size(), 1);
        } else {
            EXPECT_EQ(graph.Points(0).back(), c.value);
        }
    }
}

TEST(HeartMachine, ChannelsOutOfOrderAreRefused)
{
    THeartMachine graph;
    // Channel 1 before channel 0 has had its first point.
    EXPECT_THROW(graph.AddPoint(1, 5, QString()), std::out_of_range);
    graph.AddPoint(0, 5, QString());
    EXPECT_THROW(graph.AddPoint(2, 5, QString()), std::out_of_range);
    EXPECT_THROW(graph.AddPoint(-1, 5, QString()), std::out_of_range);
    EXPECT_EQ(graph.ChannelCount(), 1);
    EXPECT_EQ(graph.LastChannel(), 0);
    EXPECT_EQ(graph.Menu().actions().size(), 1);
    EXPECT_EQ(graph.Points(0).back(), 5);
}

TEST(HeartMachine, PointsKeepTheirOrderAndTheOldestLeaves)
{
    for (const int n : {1, 2, 37, 99, 100, 101, 250}) {
        THeartMachine graph;
        graph.SetMax(1000);
        for (int value = 1; value <= n; ++value)
            graph.AddPoint(0, value, QString());
        // Position 100 - k (k from 0) holds the k-th newest point, and the
        // positions no point has reached yet hold 0.
        THeartMachine::TChannelPoints expected{};
        for (int k = 0; k < std::min(n, THeartMachine::kPointCount); ++k)
            expected[std::size_t(THeartMachine::kPointCount - 1 - k)] = n - k;
        EXPECT_EQ(graph.Points(0), expected) << n << " points";
    }
}

TEST(HeartMachine, SecondChannelHasItsOwnPointsItemAndColour)
{
    THeartMachine graph;
    graph.SetMin(0);
    graph.SetMax(10);
    graph.AddPoint(0, 3, QStringLiteral("Первый"));
    graph.AddPoint(1, 8, QStringLiteral("Второй"));
    graph.AddPoint(1, 9, QStringLiteral("Второй!"));

    EXPECT_EQ(graph.ChannelCount(), 2);
    EXPECT_EQ(graph.LastChannel(), 1);
    EXPECT_EQ(graph.Points(0).back(), 3);
    EXPECT_EQ(graph.Points(0)[98], 0);
    EXPECT_EQ(graph.Points(1)[98], 8);
    EXPECT_EQ(graph.Points(1).back(), 9);
    EXPECT_EQ(graph.Points(1)[97], 0);
    EXPECT_TRUE(graph.ChannelVisible(1));

    const QList<QAction*> items = graph.Menu().actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Первый"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Второй!")); // the latest caption
    EXPECT_EQ(items[0]->data().toInt(), 0);
    EXPECT_EQ(items[1]->data().toInt(), 1);
    EXPECT_TRUE(items[1]->isChecked());

    // Default colours: channel 0 red, channel 1 lime.
    EXPECT_EQ(graph.ChannelDrawColor(1).rgb(), kLime);
    QImage picture = graph.Render();
    EXPECT_TRUE(Holds(picture, kRed));
    EXPECT_TRUE(Holds(picture, kLime));

    // The colour query decides both, and is told who asks and what is proposed.
    std::vector<std::pair<int, QRgb>> asked;
    graph.SetOnColorQuery([&](THeartMachine* sender, int index, QColor proposed) {
        EXPECT_EQ(sender, &graph);
        asked.emplace_back(index, proposed.rgb());
        return index == 1 ? QColor(kOrangeRed) : proposed;
    });
    picture = graph.Render();
    EXPECT_TRUE(Holds(picture, kRed));
    EXPECT_FALSE(Holds(picture, kLime));
    EXPECT_TRUE(Holds(picture, kOrangeRed));
    const std::vector<std::pair<int, QRgb>> expected{{0, kRed}, {1, kLime}};
    EXPECT_EQ(asked, expected);
}

TEST_F(TMainGraph, GridRowsOnTheFunctionAndThePicture)
{
    const std::vector<int> rows{0, 3, 7, 10, 14, 17, 21, 24, 28, 31};
    std::vector<int> computed;
    computed.reserve(rows.size());
    for (int line = 0; line < 10; ++line)
        computed.push_back(FGraph->GridY(line));
    EXPECT_EQ(computed, rows);

    // Column 1 has no tick (the first ticks are at 0 and 2) and no channel.
    const QImage& picture = FGraph->Render();
    ASSERT_EQ(picture.size(), QSize(209, 33));
    EXPECT_EQ(RowsOf(picture, 1, kWhite), rows);
}

TEST_F(TMainGraph, GridLineCounts)
{
    struct TCase {
        int lines;
        std::vector<int> rows;
    };
    const TCase cases[] = {
        {0, {}},
        {1, {0}},
        {2, {0, 32}},
        {3, {0, 16, 32}},
    };
    for (const TCase& c : cases) {
        FGraph->SetHGridCount(std::uint8_t(c.lines));
        EXPECT_EQ(RowsOf(FGraph->Render(), 1, kWhite), c.rows) << c.lines << " lines";
    }
}

TEST_F(TMainGraph, NewestPointAndTheLineEnds)
{
    EXPECT_EQ(FGraph->TickX(100), 208);
    EXPECT_EQ(FGraph->TickX(1), 2);
    EXPECT_EQ(FGraph->TickX(0), 0);

    FGraph->AddPoint(0, 512, QString());
    const QImage& picture = FGraph->Render();
    // The newest point at column 208, on row 16; the tick there is drawn.
    EXPECT_EQ(picture.pixel(208, 16), kRed);
    EXPECT_EQ(picture.pixel(208, 5), kWhite);
    // The line ends at the 100th newest point, column 2, without painting
    // it: the tick there keeps its colour.
    EXPECT_EQ(picture.pixel(2, 32), kWhite);
    EXPECT_EQ(picture.pixel(3, 32), kRed);
    const std::vector<int> columns = ColumnsOf(picture, kRed);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front(), 3);
    EXPECT_EQ(columns.back(), 208);
}

TEST_F(TMainGraph, ValueRowsOnTheFunctionAndThePicture)
{
    const std::pair<int, int> cases[] = {{0, 32}, {512, 16}, {1024, 0}, {1, 31}, {33, 30}, {1023, 0}};
    for (const auto& [value, row] : cases) {
        EXPECT_EQ(FGraph->ValueToY(value), row) << value;
        FillChannel0(value);
        EXPECT_EQ(RowsOf(FGraph->Render(), 101, kRed), std::vector<int>{row}) << value;
    }
}

TEST_F(TMainGraph, ValuesUnderThePointer)
{
    const std::pair<int, int> cases[] = {{16, 512}, {0, 1024}, {32, 0}, {31, 32}, {1, 992}};
    for (const auto& [row, value] : cases)
        EXPECT_EQ(FGraph->YToValue(row), value) << row;
}

TEST_F(TMainGraph, MenuClickHidesAndShowsTheChannel)
{
    FGraph->AddPoint(0, 512, QString());
    ASSERT_EQ(FGraph->Menu().actions().size(), 1);
    QAction* item = FGraph->Menu().actions()[0];
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(Holds(FGraph->Render(), kRed));

    item->trigger();
    EXPECT_FALSE(FGraph->ChannelVisible(0));
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(Holds(FGraph->Render(), kRed));

    item->trigger();
    EXPECT_TRUE(FGraph->ChannelVisible(0));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(Holds(FGraph->Render(), kRed));

    // The handler on its own does the same.
    FGraph->MenuItemClick(item);
    EXPECT_FALSE(FGraph->ChannelVisible(0));
    EXPECT_FALSE(item->isChecked());
}

TEST_F(TMainGraph, ClickInTheOpenMenu)
{
    FPanel.show();
    auto openMenu = [&] {
        const QPoint at(10, 10);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, FGraph->mapToGlobal(at));
        QApplication::sendEvent(FGraph, &request);
    };
    // No channel has had a point yet: no menu.
    openMenu();
    EXPECT_FALSE(FGraph->Menu().isVisible());

    FGraph->AddPoint(0, 100, QStringLiteral("Скорость"));
    FGraph->AddPoint(1, 200, QStringLiteral("Другая"));
    openMenu(); // pops up without waiting
    QMenu& menu = FGraph->Menu();
    ASSERT_TRUE(menu.isVisible());

    auto* item = qobject_cast<QWidgetAction*>(menu.actions()[1]);
    ASSERT_TRUE(item && item->defaultWidget());
    QWidget* itemWidget = item->defaultWidget();
    EXPECT_EQ(menu.actionGeometry(item).size(), itemWidget->size());
    const QPoint centre = itemWidget->rect().center();
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, centre, itemWidget->mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(itemWidget, &click);
    }
    EXPECT_FALSE(FGraph->ChannelVisible(1));
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(FGraph->ChannelVisible(0));
    EXPECT_FALSE(menu.isVisible());
    menu.close();
}

TEST_F(TMainGraph, MenuItemDrawing)
{
    FGraph->AddPoint(0, 0, QStringLiteral("Ж"));
    FGraph->SetOnColorQuery([](THeartMachine*, int, QColor) { return QColor(kOrangeRed); });
    QAction* item = FGraph->Menu().actions()[0];
    const QPalette& palette = FGraph->Menu().palette();

    QFont font = FGraph->Menu().font();
    font.setStyleStrategy(QFont::NoAntialias); // whole pixels in the caption's colour
    const QFontMetrics metrics(font);
    EXPECT_EQ(FGraph->MenuItemMeasure(*item, metrics), metrics.horizontalAdvance(QStringLiteral("Ж")) + 10);

    struct TCase {
        bool selected;
        bool checked;
        QPalette::ColorRole background;
        QPalette::ColorRole mark;
    };
    const TCase cases[] = {
        {false, true, QPalette::Button, QPalette::Text},
        {true, true, QPalette::Highlight, QPalette::HighlightedText},
        {false, false, QPalette::Button, QPalette::Text},
    };
    for (const TCase& c : cases) {
        item->setChecked(c.checked);
        QImage image(40, 24, QImage::Format_RGB32);
        image.fill(kBlack);
        {
            QPainter canvas(&image);
            canvas.setFont(font);
            FGraph->MenuItemDraw(canvas, *item, QRect(0, 0, 40, 24), c.selected);
        }
        const QRgb background = palette.color(c.background).rgb();
        const QRgb mark = palette.color(c.mark).rgb();
        EXPECT_EQ(image.pixel(39, 23), background);
        // The caption from column 12, in the channel's colour.
        const std::vector<int> caption = ColumnsOf(image, kOrangeRed);
        ASSERT_FALSE(caption.empty());
        EXPECT_GE(caption.front(), 12);
        // The check mark within (1, 6) .. (10, 13), only when checked.
        const QImage markBox = image.copy(0, 5, 12, 9);
        EXPECT_EQ(Holds(markBox, mark), c.checked) << c.selected << c.checked;
        EXPECT_FALSE(Holds(image.copy(0, 14, 12, 10), mark));
    }

    // The item's own widget is drawn the same way and leaves room for its
    // caption beyond Left + 12.
    auto* widgetItem = qobject_cast<QWidgetAction*>(item);
    ASSERT_TRUE(widgetItem && widgetItem->defaultWidget());
    QWidget& itemWidget = *widgetItem->defaultWidget();
    EXPECT_GE(itemWidget.sizeHint().width(), 12 + itemWidget.fontMetrics().horizontalAdvance(QStringLiteral("Ж")));
    itemWidget.resize(itemWidget.sizeHint());
    const QImage grabbed = itemWidget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(grabbed.pixel(grabbed.width() - 1, grabbed.height() - 1), palette.color(QPalette::Button).rgb());
}

TEST_F(TMainGraph, HintCarriesTheValueUnderThePointer)
{
    FPanel.show();
    FGraph->SetAppendValueToHint(true);

    auto moveTo = [&](int y) {
        const QPoint local(50, y);
        QMouseEvent move(QEvent::MouseMove, local, FGraph->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(FGraph, &move);
    };
    auto askForHint = [&] {
        QHelpEvent help(QEvent::ToolTip, QPoint(50, 16), FGraph->mapToGlobal(QPoint(50, 16)));
        QApplication::sendEvent(FGraph, &help);
    };

    // Without ShowHint there is no hint and the pointer is not followed.
    FGraph->SetShowHint(false);
    moveTo(16);
    EXPECT_EQ(FGraph->MouseValue(), 0);
    askForHint();
    EXPECT_FALSE(QToolTip::isVisible());
    FGraph->SetShowHint(true);

    moveTo(16);
    EXPECT_EQ(FGraph->MouseValue(), 512);
    EXPECT_EQ(FGraph->HintText(), kMainHint + QStringLiteral("(Value=512)"));
    askForHint();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), kMainHint + QStringLiteral("(Value=512)"));

    // The hint on show follows the pointer.
    moveTo(0);
    EXPECT_EQ(QToolTip::text(), kMainHint + QStringLiteral("(Value=1024)"));

    FGraph->SetHint(QString());
    EXPECT_EQ(FGraph->HintText(), QStringLiteral("Value=1024"));

    // Without AppendValueToHint the hint is the plain text.
    FGraph->SetHint(kMainHint);
    FGraph->SetAppendValueToHint(false);
    moveTo(32);
    EXPECT_EQ(FGraph->MouseValue(), 1024);
    EXPECT_EQ(FGraph->HintText(), kMainHint);
    QToolTip::hideText();
}

TEST(HeartMachine, DestroyedGraphLeavesOtherHintsAlone)
{
    QWidget window;
    window.resize(200, 100);
    auto* other = new QWidget(&window);
    other->setGeometry(0, 0, 50, 50);
    other->setToolTip(QStringLiteral("other"));
    {
        auto graph = std::make_unique<THeartMachine>(&window);
        graph->SetAlign(THeartMachine::TAlign::None);
        graph->setGeometry(100, 0, 100, 100);
        graph->SetAppendValueToHint(true);
        graph->SetHint(QStringLiteral("graph"));
    }
    window.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), other->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(other, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("other"));
    QToolTip::hideText();
}

TEST(HeartMachine, OpenCasesDrawWhatIsDefined)
{
    struct TCase {
        const char* name;
        QSize size;
        int grid;
        int ticks;
        int min;
        int max;
        // Columns of the horizontal channel line, when one is drawn.
        std::optional<std::pair<int, int>> line;
    };
    const TCase cases[] = {
        {"default ticks", {100, 100}, 5, 10, 0, 10, std::pair{11, 99}},
        {"one grid line", {100, 100}, 1, 10, 0, 10, std::pair{11, 99}},
        {"no ticks", {100, 100}, 0, 0, 0, 10, std::nullopt},
        {"empty range", {100, 100}, 5, 10, 4, 4, std::nullopt},
        {"one row", {100, 1}, 5, 10, 0, 10, std::pair{11, 99}},
        {"more ticks than points", {300, 20}, 0, 150, 0, 10, std::pair{103, 299}},
        {"more ticks than columns", {50, 20}, 0, 100, 0, 10, std::pair{1, 49}},
        {"no area", {0, 0}, 5, 10, 0, 10, std::nullopt},
    };
    for (const TCase& c : cases) {
        THeartMachine graph;
        graph.resize(c.size);
        graph.SetColorGrid(Qt::white);
        graph.SetHGridCount(std::uint8_t(c.grid));
        graph.SetHTickCount(std::uint8_t(c.ticks));
        graph.SetMin(c.min);
        graph.SetMax(c.max);
        for (int i = 0; i < THeartMachine::kPointCount; ++i)
            graph.AddPoint(0, c.min, QString());

        const QImage& picture = graph.Render();
        EXPECT_EQ(picture.size(), c.size) << c.name;
        const std::vector<int> columns = ColumnsOf(picture, kRed);
        if (c.line) {
            ASSERT_FALSE(columns.empty()) << c.name;
            EXPECT_EQ(columns.front(), c.line->first) << c.name;
            EXPECT_EQ(columns.back(), c.line->second) << c.name;
        } else {
            EXPECT_TRUE(columns.empty()) << c.name;
        }
    }

    // A single grid line is the top row, a single tick the left column.
    THeartMachine graph;
    graph.SetColorGrid(Qt::white);
    graph.SetHGridCount(1);
    graph.SetHTickCount(0);
    const QImage& picture = graph.Render();
    EXPECT_EQ(RowsOf(picture, 50, kWhite), std::vector<int>{0});
    EXPECT_EQ(int(ColumnsOf(picture, kWhite).size()), picture.width());
    EXPECT_EQ(int(RowsOf(picture, 0, kWhite).size()), picture.height());

    // One row: every pointer position answers Max.
    graph.resize(100, 1);
    EXPECT_EQ(graph.YToValue(0), graph.Max());
    // An empty range puts every value on the bottom row.
    graph.resize(100, 100);
    graph.SetMin(4);
    graph.SetMax(4);
    EXPECT_EQ(graph.ValueToY(4), 99);
    EXPECT_EQ(graph.YToValue(50), 4);
}

TEST(HeartMachine, ExtremeRangesStayDefined)
{
    THeartMachine graph;
    graph.resize(209, 33);
    graph.SetMin(std::numeric_limits<std::int32_t>::min());
    graph.SetMax(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(graph.ValueToY(graph.Min()), 32);
    EXPECT_EQ(graph.ValueToY(graph.Max()), 0);
    // 2^31 / (2^32 - 1) is a little above one half.
    EXPECT_EQ(graph.ValueToY(0), 15);
    EXPECT_EQ(graph.YToValue(0), graph.Max());
    EXPECT_EQ(graph.YToValue(32), graph.Min());
    graph.AddPoint(0, graph.Max(), QString());
    EXPECT_TRUE(Holds(graph.Render(), kRed));

    // Old points far outside a narrow range lie far outside the picture,
    // above it for values over Max, below it for values under Min.
    graph.SetMin(-2000000001);
    graph.SetMax(-2000000000);
    EXPECT_EQ(graph.ValueToY(std::numeric_limits<std::int32_t>::max()), -graph::kCoordinateLimit);
    EXPECT_EQ(graph.ValueToY(std::numeric_limits<std::int32_t>::min()), graph::kCoordinateLimit);
    EXPECT_FALSE(Holds(graph.Render(), kRed));
    // A pointer far below the control; Max + Min alone would not fit 32 bits.
    EXPECT_EQ(graph.YToValue(1000000), -2000031250);
}

} // namespace
} // namespace kelvo
