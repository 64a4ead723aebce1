// Pixel arithmetic and line drawing of the speed graph.
#include "graph/GraphCanvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace kelvo::graph {
namespace {

// Checks the graph's drawing primitives against tables of small cases. The arithmetic tests cover
// the conversion of a count times a rounded step into a whole pixel coordinate, including huge and
// undefined inputs. The line tests share one path: Blank supplies a black 8 x 6 image, LineTo
// paints white on it, and Painted reads the result back as a set of coordinates, so the order of
// painting does not matter.
struct TStepCase {
    int count;
    int numerator;
    int denominator;
    int expected;
};

TEST(GraphArithmetic, StepProductsTruncateTheExtendedProduct)
{
    // The step is rounded to double, the product is not: 32 / 9 and
    // 209 / 100 round down, so the last grid row and the newest point's
    // column stay below 32 and 209.
    const TStepCase cases[] = {
        {9, 32, 9, 31},   {3, 32, 9, 10},      {0, 32, 9, 0},      {100, 209, 100, 208},
        {1, 209, 100, 2}, {50, 209, 100, 104}, {10, 100, 10, 100}, {4, -12, 4, -12},
    };
    for (const TStepCase& c : cases) {
        const double step = RoundedStep(c.numerator, c.denominator);
        // Both variants must give the same answers. For 9 x 32/9 the stored step lies just under
        // 3.5556, so the exact product is just under 32 and truncates to 31; a product rounded to
        // double would come back as 32.
        EXPECT_EQ(TruncStepProduct(c.count, step), c.expected)
            << c.count << " x " << c.numerator << "/" << c.denominator;
        EXPECT_EQ(TruncStepProductExact(c.count, step), c.expected)
            << c.count << " x " << c.numerator << "/" << c.denominator;
    }
}

TEST(GraphArithmetic, ExactProductMatchesExtendedPrecisionForEveryControlSize)
{
    // The reference below is only exact with a 64-bit significand: a count up to 255 takes 8 bits
    // and the step 53, so the product needs at most 61.
    if constexpr (std::numeric_limits<long double>::digits < 64)
        GTEST_SKIP() << "long double has no 64-bit significand here";
    // Every size and count a graph can meet (counts are 8-bit).
    for (int size = 0; size <= 400; ++size) {
        // Checks each count up to 110, then samples 139, 168, 197, 226 and 255, so the largest
        // 8-bit count is still included.
        for (int count = 1; count <= 255; count += (count < 110 ? 1 : 29)) {
            const double step = RoundedStep(size, count);
            for (int i = 0; i <= count; ++i) {
                const long double extended = static_cast<long double>(i) * static_cast<long double>(step);
                const int expected = static_cast<int>(extended);
                ASSERT_EQ(TruncStepProductExact(i, step), expected) << i << " x " << size << "/" << count;
            }
        }
    }
}

TEST(GraphArithmetic, TruncationGoesTowardZeroAndStaysInRange)
{
    // Converting a floating value that int cannot hold is undefined in C++, so huge values and
    // infinity must stop at the limit and NaN must give 0.
    const std::pair<long double, int> cases[] = {
        {31.999L, 31},
        {-0.5L, 0},
        {-1.7L, -1},
        {1e30L, kCoordinateLimit},
        {-1e30L, -kCoordinateLimit},
        {std::numeric_limits<long double>::infinity(), kCoordinateLimit},
        {std::numeric_limits<long double>::quiet_NaN(), 0},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(TruncToInt(value), expected) << static_cast<double>(value);
}

using TPixels = std::set<std::pair<int, int>>;

TPixels Painted(const QImage& image)
{
    TPixels pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                pixels.insert({x, y});
    return pixels;
}

QImage Blank()
{
    QImage image(8, 6, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, and Painted counts everything that is not black.
    image.fill(qRgb(0, 0, 0));
    return image;
}

struct TLineCase {
    const char* name;
    QPoint from;
    QPoint to;
    TPixels expected;
};

TEST(GraphLineTo, PaintsTheStartButNotTheEnd)
{
    // Expected sets hold only pixels inside columns 0 to 7 and rows 0 to 5, however far away the
    // ends are.
    const TLineCase cases[] = {
        {"right", {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"left", {5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {"down", {2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
        {"up", {2, 3}, {2, 0}, {{2, 3}, {2, 2}, {2, 1}}},
        {"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {"to itself", {3, 3}, {3, 3}, {}},
        {"one step", {3, 3}, {4, 3}, {{3, 3}}},
        {"across the whole row", {-10, 2}, {20, 2}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}},
        {"grid line to the right edge",
         {0, 5},
         {8, 5},
         {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
        {"from far above", {3, -1000000}, {3, 2}, {{3, 0}, {3, 1}}},
        {"to far below", {0, 0}, {0, kCoordinateLimit}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}},
        {"wholly outside", {-5, -5}, {-1, 30}, {}},
    };
    for (const TLineCase& c : cases) {
        QImage image = Blank();
        LineTo(image, c.from, c.to, qRgb(255, 255, 255));
        EXPECT_EQ(Painted(image), c.expected) << c.name;
    }
}

TEST(GraphLineTo, SlopedLinesPaintOnePixelPerStepNearTheIdealLine)
{
    // The segments cover both major axes and both directions, and stay inside the image so that
    // clipping cannot lower the pixel count.
    const std::pair<QPoint, QPoint> segments[] = {
        {{0, 0}, {7, 2}}, {{7, 5}, {0, 1}}, {{1, 5}, {3, 0}}, {{6, 0}, {2, 5}}, {{0, 3}, {7, 4}},
    };
    for (const auto& [from, to] : segments) {
        QImage image = Blank();
        LineTo(image, from, to, qRgb(255, 255, 255));
        const TPixels pixels = Painted(image);
        const int dx = to.x() - from.x();
        const int dy = to.y() - from.y();
        // The end is left out, so the count is the longer distance without adding one: (0, 0) to
        // (7, 2) paints 7 pixels.
        const int steps = std::max(std::abs(dx), std::abs(dy));
        EXPECT_EQ(static_cast<int>(pixels.size()), steps);
        EXPECT_TRUE(pixels.count({from.x(), from.y()}));
        EXPECT_FALSE(pixels.count({to.x(), to.y()}));
        // The longer distance is the divisor, which is never zero here. On (0, 0) to (7, 2),
        // column 3 is ideally at 0.857, so row 1 is off by 0.143.
        for (const auto& [x, y] : pixels) {
            // Distance along the minor axis from the ideal line.
            const double off = std::abs(dx) >= std::abs(dy) ? std::abs(from.y() + double(dy) * (x - from.x()) / dx - y)
                                                            : std::abs(from.x() + double(dx) * (y - from.y()) / dy - x);
            EXPECT_LE(off, 0.5) << x << "," << y;
        }
    }
}

} // namespace
} // namespace kelvo::graph
