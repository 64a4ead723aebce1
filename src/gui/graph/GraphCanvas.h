// Pixel arithmetic and line drawing of the speed graph.
//
// The graph's pixel positions are computed in floating point and truncated
// toward zero.  Its two step values (grid step, tick step) are rounded to
// double when they are computed, while the products of a step with a count
// are taken in 80-bit extended precision.  That combination decides edge
// pixels: in a 209 x 33 graph the tenth grid line lands on row
// trunc(9 x 3.5555555555555553582) = 31 and the newest point on column
// trunc(100 x 2.0899999999999998579) = 208; double products would round
// them up to 32 and 209 (the latter just outside the picture).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>

namespace kelvo::graph {

// Coordinates further than this from the picture are clamped to it; such
// points are far outside any control, and the clamp keeps every conversion
// to int defined.
inline constexpr int kCoordinateLimit = 1 << 24;

// trunc(value) clamped to [-limit, limit]; NaN gives 0.
long long TruncClamped(long double value, long long limit);
// The same for pixel coordinates: clamped to kCoordinateLimit.
int TruncToInt(long double value);

// numerator / denominator in extended precision, rounded to double.
double RoundedStep(long double numerator, long double denominator);

// trunc(count x step) as extended precision computes it.  Where long double
// has a 64-bit significand this is the plain product; elsewhere the exact
// product is reconstructed with a fused multiply-add.  For a count below
// 2^11 the two agree exactly: the product of a 53-bit step and such a count
// has at most 64 significant bits, so extended precision holds it exactly.
int TruncStepProduct(int count, double step);
int TruncStepProductExact(int count, double step);

// Draws a 1-pixel line from `from` to `to` in `colour` the way a canvas
// line-to does: the start pixel is painted, the end pixel is not, and a line
// to the start point itself paints nothing.  Pixels outside the image are
// skipped; the work is bounded by the image size, whatever the end points.
void LineTo(QImage& image, QPoint from, QPoint to, QRgb colour);

} // namespace kelvo::graph
