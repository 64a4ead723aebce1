// The pictures of the demo site: drawn pixel by pixel from a hash of the
// path, GIF through our own encoder, JPEG and PNG through QImage.
#include "DemoPictures.h"

#include "DemoRandom.h"
#include "DemoSite.h"

#include "text/Cp1251.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace kelvo::demo {
namespace {

constexpr double Pi = 3.14159265358979323846;

// The channels are int and not bytes, so that grain can push them below 0 or above 255 while
// drawing. They are brought back into range only when the canvas is turned into palette indices or
// a QImage.
struct TColor {
    int R = 0, G = 0, B = 0;
};

// Gives a for t = 0 and b for t = 1, and a t outside that range counts as the nearer end.
// Fractions are cut off, so halfway from 0 to 255 is 127.
TColor Mixed(TColor a, TColor b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {static_cast<int>(a.R + (b.R - a.R) * t), static_cast<int>(a.G + (b.G - a.G) * t),
            static_cast<int>(a.B + (b.B - a.B) * t)};
}

// Unlike Mixed this does not limit its factor; one above 1 can lead out of the byte range.
TColor Scaled(TColor c, double f)
{
    return {static_cast<int>(c.R * f), static_cast<int>(c.G * f), static_cast<int>(c.B * f)};
}

TColor RandomColor(TRandom& rnd, int lo, int hi)
{
    // The values of a braced list are computed from left to right, so red, green and blue take
    // their draws in a fixed order. Passed as function arguments, they would have no such
    // guarantee.
    return {rnd.Between(lo, hi), rnd.Between(lo, hi), rnd.Between(lo, hi)};
}

// An RGB picture being drawn.
struct TCanvas {
    int Width = 0;
    int Height = 0;
    std::vector<TColor> Pixels;

    // The width is widened before the multiplication, so the product is formed in std::size_t and
    // not in int. The pixels lie row by row, from the top.
    TCanvas(int w, int h, TColor fill)
        : Width(w)
        , Height(h)
        , Pixels(static_cast<std::size_t>(w) * h, fill)
    {
    }
    // Does not check its arguments: a drawing function must clip, or know from its sizes that it
    // stays inside.
    TColor& At(int x, int y) { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

// Per-pixel grain from a fixed hash of the position.
int Grain(int x, int y, std::uint32_t seed, int amplitude)
{
    // Also keeps the modulus below from being formed with a negative amplitude.
    if (amplitude <= 0)
        return 0;
    // Unsigned arithmetic, where overflow wraps by definition. The grain depends on position and
    // seed alone, not on the order in which the pixels are visited.
    const std::uint32_t h = Mix32(static_cast<std::uint32_t>(x) * 0x9E3779B1U
                                  ^ static_cast<std::uint32_t>(y) * 0x85EBCA77U ^ seed);
    // An amplitude of 10 takes the hash modulo 21, giving 0 to 20, and shifts it to -10 to 10, so
    // the grain leaves the mean brightness about where it was.
    return static_cast<int>(h % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
}

// A cartoon landscape: sky, sun, three rows of hills, film grain.
void DrawLandscape(TCanvas& c, TRandom& rnd, int grain)
{
    const TColor skyTop = {rnd.Between(20, 90), rnd.Between(60, 140), rnd.Between(150, 255)};
    const TColor skyBottom = {rnd.Between(180, 255), rnd.Between(170, 240), rnd.Between(150, 230)};
    const TColor sun = {255, rnd.Between(180, 240), rnd.Between(0, 90)};
    // Positions and radius are fractions of the canvas, so the same draws give the same scene at
    // any size. MakePicture counts on this when it renders a picture again with other dimensions.
    const double sunX = c.Width * (0.15 + 0.7 * rnd.Unit());
    const double sunY = c.Height * (0.12 + 0.25 * rnd.Unit());
    const double sunR = std::max(3.0, std::min(c.Width, c.Height) * (0.06 + 0.08 * rnd.Unit()));
    struct THill {
        // A crest line is Base plus two sine waves, each with an amplitude, a frequency and a
        // phase: a broad one with the suffix 1 and a finer one with the suffix 2.
        double Base, A1, F1, P1, A2, F2, P2;
        TColor Color;
    };
    std::array<THill, 3> hills{};
    for (std::size_t i = 0; i < hills.size(); ++i) {
        THill& h = hills[i];
        // Larger y is further down, so the later hills stand lower and in front. The bases start
        // at 0.45, 0.60 and 0.75 of the height.
        h.Base = c.Height * (0.45 + 0.15 * static_cast<double>(i) + 0.05 * rnd.Unit());
        h.A1 = c.Height * (0.04 + 0.06 * rnd.Unit());
        // The factor before 2 * Pi / Width is the number of waves across the picture, from 1 to 4
        // here and from 5 to 15 for the finer wave.
        h.F1 = (1.0 + 3.0 * rnd.Unit()) * 2 * Pi / c.Width;
        h.P1 = 2 * Pi * rnd.Unit();
        h.A2 = c.Height * 0.02 * rnd.Unit();
        h.F2 = (5.0 + 10.0 * rnd.Unit()) * 2 * Pi / c.Width;
        h.P2 = 2 * Pi * rnd.Unit();
        const int g = rnd.Between(90, 200);
        // The scale is 1.0, 0.8 and 0.6 from back to front, so the nearer hills are darker.
        h.Color = Scaled({rnd.Between(20, 110), g, rnd.Between(10, 80)}, 1.0 - 0.2 * static_cast<double>(i));
    }
    const std::uint32_t seed = static_cast<std::uint32_t>(rnd.Next());
    // Crest heights depend on the column only and are worked out once per column, which spares six
    // sines for every pixel. The entries of one column lie side by side, one per hill.
    std::vector<double> top(static_cast<std::size_t>(c.Width) * hills.size());
    for (int x = 0; x < c.Width; ++x)
        for (std::size_t i = 0; i < hills.size(); ++i) {
            const THill& h = hills[i];
            top[static_cast<std::size_t>(x) * hills.size() + i] = h.Base + h.A1 * std::sin(x * h.F1 + h.P1)
                + h.A2 * std::sin(x * h.F2 + h.P2);
        }
    // The glow ends at 1.6 radii. The blend below divides by the remaining 0.6 radii, so these two
    // numbers belong together: at the rim of the sun the result is the sun's colour, at the end of
    // the glow the sky's.
    const double halo = sunR * 1.6;
    for (int y = 0; y < c.Height; ++y) {
        const TColor sky = Mixed(skyTop, skyBottom, static_cast<double>(y) / c.Height);
        const double dy = y - sunY;
        for (int x = 0; x < c.Width; ++x) {
            TColor col = sky;
            // The front-most hill that reaches this row covers the sky.
            bool hill = false;
            // Counts down from the nearest hill and stops at the first hit, since that one hides
            // the others. The decrement inside the condition lets an unsigned index reach 0
            // without wrapping.
            for (std::size_t i = hills.size(); i-- > 0;) {
                const double t = top[static_cast<std::size_t>(x) * hills.size() + i];
                if (y >= t) {
                    // Full brightness at the crest, falling to 0.85 at the foot of the picture.
                    // The lower bound of 1.0 keeps the divisor from reaching zero when a crest
                    // lies at the bottom edge.
                    col = Scaled(hills[i].Color, 0.85 + 0.15 * (1.0 - (y - t) / std::max(1.0, c.Height - t)));
                    hill = true;
                    break;
                }
            }
            if (!hill) {
                const double dx = x - sunX;
                const double d2 = dx * dx + dy * dy;
                if (d2 < sunR * sunR)
                    col = sun;
                else if (d2 < halo * halo)
                    col = Mixed(sun, sky, (std::sqrt(d2) - sunR) / (sunR * 0.6));
            }
            // One value for all three channels, so the grain changes the brightness and hardly the
            // hue.
            const int n = Grain(x, y, seed, grain);
            c.At(x, y) = {col.R + n, col.G + n, col.B + n};
        }
    }
}

// Rings and stripes in a few colours.
void DrawPattern(TCanvas& c, TRandom& rnd, int grain)
{
    const TColor a = RandomColor(rnd, 40, 255), b = RandomColor(rnd, 40, 255), d = RandomColor(rnd, 0, 200);
    const double cx = c.Width * rnd.Unit(), cy = c.Height * rnd.Unit();
    // Used as the divisor inside the sine, so one full ring is 2 * Pi times as wide: a value of 4
    // gives rings about 25 pixels apart.
    const double ring = 4.0 + 20.0 * rnd.Unit();
    const int stripe = rnd.Between(3, 16);
    const std::uint32_t seed = static_cast<std::uint32_t>(rnd.Next());
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            const double r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            TColor col = Mixed(a, b, 0.5 + 0.5 * std::sin(r / ring));
            // Diagonal bands of equal x + y, of which each fifth is tinted. With a stripe of 10
            // these are the sums 0 to 9, 50 to 59 and so on.
            if (((x + y) / stripe) % 5 == 0)
                col = Mixed(col, d, 0.5);
            const int n = Grain(x, y, seed, grain);
            c.At(x, y) = {col.R + n, col.G + n, col.B + n};
        }
}

void Disc(TCanvas& c, double cx, double cy, double r, TColor color)
{
    // The loops cover the square around the disc with a pixel to spare, cut to the canvas, so a
    // disc may lie partly or wholly outside. The exact test of the distance is made for each pixel
    // inside.
    for (int y = std::max(0, static_cast<int>(cy - r - 1)); y <= std::min(c.Height - 1, static_cast<int>(cy + r + 1));
         ++y)
        for (int x = std::max(0, static_cast<int>(cx - r - 1));
             x <= std::min(c.Width - 1, static_cast<int>(cx + r + 1)); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                c.At(x, y) = color;
}

// A smiley face; the name decides the mouth.
void DrawSmiley(TCanvas& c, std::string_view name)
{
    // The centre of the pixel grid: for a width of 20 it is 9.5, between the two middle pixels,
    // which keeps the face symmetric. R is then 9.2.
    const double cx = (c.Width - 1) / 2.0, cy = (c.Height - 1) / 2.0, R = c.Width * 0.46;
    const TColor black = {0, 0, 0};
    TColor face = {255, 214, 0};
    if (name.find("angry") != std::string_view::npos)
        face = {240, 90, 40};
    // The dark disc goes first and the face, 1.2 pixels smaller, on top of it; what is left
    // uncovered is the outline.
    Disc(c, cx, cy, R, {120, 80, 0});
    Disc(c, cx, cy, R - 1.2, face);
    const bool wink = name.find("wink") != std::string_view::npos;
    const bool cool = name.find("cool") != std::string_view::npos;
    const double eyeY = cy - R * 0.28, eyeDx = R * 0.36, eyeR = std::max(1.0, R * 0.13);
    if (cool) {
        // The bar of the glasses is not clipped and relies on the size that PlanPicture sets. At
        // 20 by 20 it covers columns 3 to 15 and rows 5 to 8.
        for (int x = static_cast<int>(cx - R * 0.7); x <= static_cast<int>(cx + R * 0.7); ++x)
            for (int y = static_cast<int>(eyeY - eyeR); y <= static_cast<int>(eyeY + eyeR); ++y)
                c.At(x, y) = black;
    } else {
        Disc(c, cx - eyeDx, eyeY, eyeR, black);
        if (wink)
            for (int x = static_cast<int>(cx + eyeDx - eyeR); x <= static_cast<int>(cx + eyeDx + eyeR); ++x)
                c.At(x, static_cast<int>(eyeY)) = black;
        else
            Disc(c, cx + eyeDx, eyeY, eyeR, black);
    }
    const bool sad = name.find("sad") != std::string_view::npos || name.find("angry") != std::string_view::npos;
    const bool shock = name.find("shock") != std::string_view::npos;
    // The mouth is part of a ring around a point, cut off by a height. For the smile the point is
    // the centre of the face and the lower arc is kept; for the sad mouth it lies near the chin
    // and the upper arc is kept; shock draws a full small ring. Names that match nothing get the
    // smile.
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            bool mouth = false;
            if (shock) {
                const double d = std::hypot(x - cx, y - (cy + R * 0.4));
                mouth = d <= R * 0.22 && d >= R * 0.1;
            } else if (sad) {
                const double d = std::hypot(x - cx, y - (cy + R * 0.95));
                mouth = d >= R * 0.45 && d <= R * 0.58 && y < cy + R * 0.6;
            } else {
                const double d = std::hypot(x - cx, y - cy);
                mouth = d >= R * 0.5 && d <= R * 0.64 && y > cy + R * 0.15;
            }
            if (mouth)
                c.At(x, y) = black;
        }
}

// The site's logo: an orange band with the name in block letters.
void DrawLogo(TCanvas& c)
{
    static constexpr std::array<std::array<const char*, 7>, 5> Glyphs = {{
        {"10001", "10010", "10100", "11000", "10100", "10010", "10001"}, // K
        {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}, // E
        {"10000", "10000", "10000", "10000", "10000", "10000", "11111"}, // L
        {"10001", "10001", "10001", "10001", "10001", "01010", "00100"}, // V
        {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}, // O
    }};
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            TColor col = Mixed({255, 68, 7}, {255, 170, 0}, static_cast<double>(x) / c.Width);
            // Slanted light stripes 3 pixels wide, repeated every 23 pixels along a row and
            // shifted by 2 from one row to the next.
            if ((x + 2 * y) % 23 < 3)
                col = Mixed(col, {255, 255, 255}, 0.25);
            c.At(x, y) = col;
        }
    // The largest whole scale at which the 29 by 7 cells of the word fit with some margin. For 200
    // by 60 it is min(6, 6) = 6, so the word is 174 by 42 pixels and starts at column 13, row 9.
    const int scale = std::max(1, std::min(c.Width / 33, c.Height / 9));
    const int left = (c.Width - (5 * 6 - 1) * scale) / 2, topRow = (c.Height - 7 * scale) / 2;
    for (std::size_t g = 0; g < Glyphs.size(); ++g)
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col) {
                if (Glyphs[g][static_cast<std::size_t>(row)][col] != '1')
                    continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        // Each letter takes 6 cells, 5 for the glyph and 1 for the gap. The last
                        // gap is not counted in the width, hence 5 * 6 - 1 above.
                        const int x = left + (static_cast<int>(g) * 6 + col) * scale + dx;
                        const int y = topRow + row * scale + dy;
                        if (x >= 0 && x < c.Width && y >= 0 && y < c.Height)
                            c.At(x, y) = {255, 255, 255};
                    }
            }
}

// A button: a grey-blue plate with a frame and an arrow.
void DrawButton(TCanvas& c, bool up)
{
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            TColor col = Mixed({230, 236, 245}, {150, 170, 200}, static_cast<double>(y) / c.Height);
            if (x == 0 || y == 0 || x == c.Width - 1 || y == c.Height - 1)
                col = {60, 70, 90};
            c.At(x, y) = col;
        }
    const int cx = c.Width / 2, h = c.Height / 2, top = c.Height / 4;
    // The triangle widens by one pixel on each side every two rows. At 88 by 31 it has 15 rows,
    // from 7 to 21, and ends 15 pixels wide. For the other direction the same rows are placed from
    // the bottom up.
    for (int row = 0; row < h; ++row) {
        const int y = up ? top + row : top + h - 1 - row;
        for (int x = cx - row / 2; x <= cx + row / 2; ++x)
            if (x >= 0 && x < c.Width)
                c.At(x, y) = {255, 68, 7};
    }
}

// The backgrounds of the layout: gradients, lines and a dotted rule.
void DrawBackground(TCanvas& c, std::string_view name)
{
    TColor from = {255, 120, 40}, to = {255, 255, 255};
    if (name.find("grad1") != std::string_view::npos)
        from = {190, 190, 190};
    else if (name.find("grad2") != std::string_view::npos)
        from = {255, 230, 140};
    const bool vline = name.find("line_v") != std::string_view::npos;
    const bool hline = name.find("line_h") != std::string_view::npos;
    const bool dots = name.find("pnt") != std::string_view::npos;
    // A '2' anywhere in the name picks the orange line, so line_v2 and line_h2 are orange and
    // line_v1 and line_h1 grey.
    const TColor line = name.find('2') != std::string_view::npos ? TColor{255, 68, 7} : TColor{150, 150, 150};
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            // Names that are neither lines nor dots take the last branch, the 1 by 1 counter and
            // spacer included. The divisor of at least 1 there is for them: a height of 1 would
            // otherwise divide zero by zero.
            TColor col;
            if (vline)
                col = (x == 0 || x == c.Width - 1) ? line : Mixed({250, 250, 250}, {240, 240, 240}, y % 8 / 8.0);
            else if (hline)
                col = (y == 0 || y == c.Height - 1) ? line : Mixed({250, 250, 250}, {240, 240, 240}, x % 8 / 8.0);
            else if (dots)
                col = (y % 2 == 0) ? TColor{120, 120, 120} : TColor{255, 255, 255};
            else
                col = Mixed(from, to, static_cast<double>(y) / std::max(1, c.Height - 1));
            c.At(x, y) = col;
        }
}

// The GIF palette: a 6x6x6 colour cube and 40 greys.
const std::vector<std::uint8_t>& GifPalette()
{
    // Built on the first call and kept for the life of the program; callers get a reference to the
    // one table.
    static const std::vector<std::uint8_t> palette = [] {
        std::vector<std::uint8_t> p;
        p.reserve(768);
        // The nesting makes the index of a cube colour r * 36 + g * 6 + b, the formula that
        // ToPaletteIndices uses. The levels are 51 apart, so the sixth is 255.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) {
                    p.push_back(static_cast<std::uint8_t>(r * 51));
                    p.push_back(static_cast<std::uint8_t>(g * 51));
                    p.push_back(static_cast<std::uint8_t>(b * 51));
                }
        // Entries 216 to 255. They fill the table to 256 entries, 768 bytes, the size that the GIF
        // header written by EncodeGif declares. The dither uses only the cube, whose highest index
        // is 215.
        for (int i = 0; i < 40; ++i)
            for (int k = 0; k < 3; ++k)
                p.push_back(static_cast<std::uint8_t>(i * 255 / 39));
        return p;
    }();
    return palette;
}

int Clamped(int v)
{
    return std::clamp(v, 0, 255);
}

// Ordered dither onto the colour cube.
std::vector<std::uint8_t> ToPaletteIndices(const TCanvas& c)
{
    static constexpr int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<std::uint8_t> out(c.Pixels.size());
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            const TColor p = c.Pixels[static_cast<std::size_t>(y) * c.Width + x];
            // Turns the matrix value into an offset from -25 to 22, about half a colour step each
            // way.
            const int t = Bayer[y & 3][x & 3] * 51 / 16 - 25;
            // For the value 100, just below level 2 at 102, 15 of the 16 offsets give 2 and one
            // gives 1, so an area averages close to 100. An exact multiple of 51 gets the same
            // level from all offsets, so pure cube colours stay flat.
            auto level = [&](int v) { return std::clamp((Clamped(v) + t + 25) / 51, 0, 5); };
            out[static_cast<std::size_t>(y) * c.Width + x] = static_cast<std::uint8_t>(level(p.R) * 36 + level(p.G) * 6
                                                                                       + level(p.B));
        }
    return out;
}

QImage ToImage(const TCanvas& c)
{
    QImage image(c.Width, c.Height, QImage::Format_RGB32);
    for (int y = 0; y < c.Height; ++y) {
        // Each row is fetched through scanLine, since QImage defines where a row starts; a pixel
        // of Format_RGB32 is one QRgb.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < c.Width; ++x) {
            const TColor p = c.Pixels[static_cast<std::size_t>(y) * c.Width + x];
            line[x] = qRgb(Clamped(p.R), Clamped(p.G), Clamped(p.B));
        }
    }
    return image;
}

std::string Encode(const QImage& image, TPictureKind kind)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kind == TPictureKind::Jpeg ? "jpeg" : "png");
    // JPEG at the quality of a typical photo; PNG with fast compression
    // (the writer turns a high quality into a low zlib level).
    writer.setQuality(kind == TPictureKind::Jpeg ? 85 : 90);
    // On failure the reason goes to stderr and the result is empty. PadPicture leaves empty data
    // alone and MakePicture hands it on, so the caller must expect an empty string.
    if (!writer.write(image)) {
        std::fprintf(stderr, "kelvo-demo-site: cannot write %s pictures: %s\n",
                     kind == TPictureKind::Jpeg ? "JPEG" : "PNG", writer.errorString().toLocal8Bit().constData());
        return {};
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Most significant byte first, the order PNG uses for lengths and checksums; the GIF code has its
// own helper for the opposite order.
void PutBig32(std::string& s, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

// The CRC that PNG requires for a chunk, driven by a table built on first use: one step per byte
// instead of one per bit.
std::uint32_t Crc32(std::string_view data)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFU;
    // The cast to unsigned char matters where char is signed: a byte above 127 would otherwise be
    // widened with its sign before it is combined with the checksum.
    for (char ch : data)
        c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

// Pads a JPEG (a comment segment after SOI) or a PNG (a tEXt chunk after
// IHDR) up to the smallest picture size.
void PadPicture(std::string& bytes, TPictureKind kind)
{
    // The second test is for the fixed place at which the PNG chunk is inserted: with fewer than
    // 33 bytes there would be no such position. It also lets an empty result of Encode through
    // unchanged.
    if (bytes.size() >= TDemoSite::MinPictureSize || bytes.size() < 33)
        return;
    const std::size_t missing = TDemoSite::MinPictureSize - bytes.size();
    if (kind == TPictureKind::Jpeg) {
        // The length field of a JPEG segment counts its own two bytes but not the marker, so the
        // segment takes length + 2 bytes in all, and length - 2 of them are filler.
        const std::size_t length = std::max<std::size_t>(missing, 4);
        std::string segment = "\xFF\xFE";
        segment += static_cast<char>((length >> 8) & 0xFF);
        segment += static_cast<char>(length & 0xFF);
        segment.append(length - 2, ' ');
        bytes.insert(2, segment);
    } else {
        // A chunk has 12 bytes besides its content: length, type and checksum. If 100 bytes are
        // missing the text is 88 long, of which "Comment" and its zero byte take 8 and the spaces
        // 80. The minimum of 20 keeps both subtractions from going below zero.
        const std::size_t textLength = std::max<std::size_t>(missing, 20) - 12;
        std::string data = "tEXt";
        data += "Comment";
        data += '\0';
        data.append(textLength - 8, ' ');
        std::string chunk;
        // The length leaves out the four letters of the type, while the checksum below covers
        // them.
        PutBig32(chunk, static_cast<std::uint32_t>(data.size() - 4));
        chunk += data;
        PutBig32(chunk, Crc32(data));
        bytes.insert(33, chunk); // after the signature (8) and IHDR (25)
    }
}

enum class TDrawing { Smiley, Logo, Button, Background, Landscape, Pattern };

// Either Width and Height are set and MakePicture renders once, or they stay 0 and it searches for
// dimensions that give TargetSize bytes.
struct TPicturePlan {
    TDrawing Drawing = TDrawing::Pattern;
    int Width = 0, Height = 0; // fixed size; 0 when chosen from TargetSize
    std::size_t TargetSize = 0;
};

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

TPicturePlan PlanPicture(std::string_view lowerPath, std::string_view lowerName, TPictureKind kind, TRandom& rnd)
{
    TPicturePlan p;
    // Drawn before any test, so it is used up even where the size is fixed. MakePicture takes the
    // drawing seed from the same generator afterwards, so a change in the number of draws here
    // changes the picture too.
    const double u = rnd.Unit();
    // The first match wins, so everything under /smiles/ is a smiley whatever its name. A call of
    // rfind with position 0 can match only at the start and serves as a test for a prefix. Both
    // arguments must be in lower case already.
    if (Contains(lowerPath, "/smiles/") || lowerName.rfind("smile", 0) == 0) {
        p.Drawing = TDrawing::Smiley;
        p.Width = p.Height = 20;
    } else if (lowerName.rfind("logo", 0) == 0) {
        p.Drawing = TDrawing::Logo;
        p.Width = 200;
        p.Height = 60;
    } else if (lowerName.rfind("up.", 0) == 0 || lowerName.rfind("btn", 0) == 0 || lowerName.rfind("down.", 0) == 0) {
        p.Drawing = TDrawing::Button;
        p.Width = 88;
        p.Height = 31;
    } else if (lowerName.rfind("grad", 0) == 0) {
        p.Drawing = TDrawing::Background;
        p.Width = 16;
        p.Height = 60;
    } else if (lowerName.rfind("line_v", 0) == 0) {
        p.Drawing = TDrawing::Background;
        p.Width = 6;
        p.Height = 200;
    } else if (lowerName.rfind("line_h", 0) == 0) {
        p.Drawing = TDrawing::Background;
        p.Width = 200;
        p.Height = 6;
    } else if (lowerName.rfind("pnt", 0) == 0) {
        p.Drawing = TDrawing::Background;
        p.Width = 1;
        p.Height = 9;
    } else if (lowerName.rfind("count", 0) == 0 || lowerName.rfind("spacer", 0) == 0) {
        p.Drawing = TDrawing::Background;
        p.Width = p.Height = 1;
    } else if (lowerName.rfind("rate", 0) == 0) {
        p.Drawing = TDrawing::Pattern;
        p.Width = 50;
        p.Height = 10;
    } else if (Contains(lowerPath, "/art/")) {
        p.Drawing = kind == TPictureKind::Gif ? TDrawing::Pattern : TDrawing::Landscape;
        // The draw stands first, so it is made for every picture of an article and not skipped
        // when the name already decides.
        const bool big = rnd.Percent(5) || Contains(lowerName, ".jpeg");
        // Ranges in kilobytes: up to 190 for big ones, 6 to 76 for JPEG, 8 to 58 for PNG and 3 to
        // 33 for GIF. The square favours the lower end: a draw of 0.5 gives a JPEG of 6 + 17.5 =
        // 23.5.
        double kb = 0;
        if (big)
            kb = 90 + 100 * u;
        else if (kind == TPictureKind::Jpeg)
            kb = 6 + 70 * u * u;
        else if (kind == TPictureKind::Png)
            kb = 8 + 50 * u * u;
        else
            kb = 3 + 30 * u * u;
        p.TargetSize = static_cast<std::size_t>(kb * 1024);
    } else {
        p.Drawing = kind == TPictureKind::Gif ? TDrawing::Pattern : TDrawing::Landscape;
        p.TargetSize = static_cast<std::size_t>((2 + 38 * u * u) * 1024);
    }
    return p;
}

// Width and height for about this many pixels, 4:3.
void SizeFor(double pixels, int& width, int& height)
{
    // A target smaller than the assumed overhead would lead to a negative count; the minimum
    // catches that before the square root. For 10000 pixels the width is 115 and the height 10000
    // / 115 = 86, both cut to whole numbers.
    pixels = std::max(pixels, 64.0);
    width = std::max(8, static_cast<int>(std::sqrt(pixels * 4.0 / 3.0)));
    height = std::max(6, static_cast<int>(pixels / width));
}

TCanvas Draw(const TPicturePlan& plan, int width, int height, std::string_view lowerName, std::uint64_t seed,
             TPictureKind kind)
{
    // A fresh generator from the same seed for every call, so drawing again at another size
    // repeats the composition and does not continue the sequence.
    TRandom rnd(seed);
    TCanvas c(width, height, {255, 255, 255});
    switch (plan.Drawing) {
    case TDrawing::Smiley:
        DrawSmiley(c, lowerName);
        break;
    case TDrawing::Logo:
        DrawLogo(c);
        break;
    case TDrawing::Button:
        DrawButton(c, !Contains(lowerName, "down"));
        break;
    case TDrawing::Background:
        DrawBackground(c, lowerName);
        break;
    case TDrawing::Landscape:
        // Grain costs many bytes in PNG, which keeps it exactly, so it gets less than JPEG.
        DrawLandscape(c, rnd, kind == TPictureKind::Png ? 4 : 10);
        break;
    case TDrawing::Pattern:
        DrawPattern(c, rnd, kind == TPictureKind::Gif ? 0 : 6);
        break;
    }
    return c;
}

std::string Render(const TPicturePlan& plan, int width, int height, std::string_view lowerName, std::uint64_t seed,
                   TPictureKind kind)
{
    const TCanvas canvas = Draw(plan, width, height, lowerName, seed, kind);
    // A GIF is filled up to the smallest size inside the encoder, the other kinds by PadPicture
    // afterwards. Either way the result has at least that size unless encoding failed.
    if (kind == TPictureKind::Gif)
        return EncodeGif(width, height, ToPaletteIndices(canvas), GifPalette(), TDemoSite::MinPictureSize);
    std::string bytes = Encode(ToImage(canvas), kind);
    PadPicture(bytes, kind);
    return bytes;
}

} // namespace

std::optional<TPictureKind> PictureKindOf(std::string_view path)
{
    // The length is tested first because substr would otherwise yield a shorter piece. A query is
    // not cut off here: a path ending in ".gif?n=5" matches no extension and has no kind.
    if (path.size() < 9 || !SameText1251(path.substr(0, 9), "/wog/img/"))
        return std::nullopt;
    const std::size_t slash = path.rfind('/');
    const std::string name = AsciiLowerCase(path.substr(slash + 1));
    auto endsWith = [&](std::string_view tail) {
        // Strictly longer, so a name that consists of the extension alone is no picture.
        return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".gif"))
        return TPictureKind::Gif;
    if (endsWith(".jpg") || endsWith(".jpeg"))
        return TPictureKind::Jpeg;
    if (endsWith(".png"))
        return TPictureKind::Png;
    return std::nullopt;
}

const char* PictureContentType(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Gif:
        return "image/gif";
    case TPictureKind::Jpeg:
        return "image/jpeg";
    case TPictureKind::Png:
        return "image/png";
    }
    return "application/octet-stream";
}

std::string MakePicture(std::string_view path, TPictureKind kind)
{
    // The seed comes from the path as passed, before it is lower-cased, while the choice of the
    // drawing uses the lower-case form. The path is the only source of randomness, so the same
    // path and kind give the same picture.
    const std::uint64_t seed = HashText(path);
    TRandom rnd(seed);
    const std::string lowerPath = AsciiLowerCase(path);
    const std::string lowerName = lowerPath.substr(lowerPath.rfind('/') + 1);
    const TPicturePlan plan = PlanPicture(lowerPath, lowerName, kind, rnd);
    // Planning and drawing have separate generators. The drawing can thus start anew from this
    // seed for each attempt below.
    const std::uint64_t drawSeed = rnd.Next();

    if (plan.Width > 0)
        return Render(plan, plan.Width, plan.Height, lowerName, drawSeed, kind);

    // Sized pictures: a first guess of the pixel count from the target size,
    // then one correction from what the encoder made of it.
    const double target = static_cast<double>(plan.TargetSize);
    // First estimates. For GIF it is nearly exact, since EncodeGif spends 9 bits on each pixel
    // whatever it shows; the other two depend on the content and are corrected below.
    const double bytesPerPixel = kind == TPictureKind::Gif ? 9.0 / 8.0 : kind == TPictureKind::Jpeg ? 0.22 : 2.9;
    // For GIF this is mainly the 768 bytes of the palette. A target of 10240 leaves 9440 bytes,
    // which at 9/8 each is 8391 pixels, so 105 by 79.
    const double overhead = kind == TPictureKind::Gif ? 800.0 : 600.0;
    int width = 0, height = 0;
    SizeFor((target - overhead) / bytesPerPixel, width, height);
    std::string bytes = Render(plan, width, height, lowerName, drawSeed, kind);
    if (bytes.empty())
        return bytes;
    const double actual = static_cast<double>(bytes.size());
    // One correction only, and only when the size is off by more than a factor of 1.3. GIF is left
    // out, since its size follows from the pixel count.
    if (kind != TPictureKind::Gif && (actual > target * 1.3 || actual < target / 1.3)) {
        // Scales the pixel count by the ratio of the sizes without overhead: a target of 20600
        // against an actual 40600 gives 20000 / 40000, half the pixels. The floors prevent a
        // division by zero and a cut below a twentieth.
        const double pixels = static_cast<double>(width) * height
            * std::max(0.05, (target - overhead) / std::max(1.0, actual - overhead));
        SizeFor(pixels, width, height);
        bytes = Render(plan, width, height, lowerName, drawSeed, kind);
    }
    // Never above the largest size.
    while (bytes.size() > TDemoSite::MaxPictureSize && width > 16) {
        // Aims a tenth below the limit, so each round cuts the pixel count by more than a tenth
        // and the loop comes to an end. The width in its condition stops it even if the size did
        // not follow.
        const double shrink = 0.9 * static_cast<double>(TDemoSite::MaxPictureSize) / static_cast<double>(bytes.size());
        SizeFor(static_cast<double>(width) * height * shrink, width, height);
        bytes = Render(plan, width, height, lowerName, drawSeed, kind);
    }
    return bytes;
}

// Expects width * height indices and a palette of 256 colours with 3 bytes each; neither is
// checked. The size of the result depends on the counts and on minSize, not on what the picture
// shows.
std::string EncodeGif(int width, int height, const std::vector<std::uint8_t>& pixels,
                      const std::vector<std::uint8_t>& palette, std::size_t minSize)
{
    // GIF stores its 16-bit numbers with the low byte first.
    auto put16 = [](std::string& s, int v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };

    // The image data: 9-bit codes, each pixel a literal, with a clear code
    // every 250 pixels so that the code table never outgrows 9 bits.
    std::string image;
    image += ',';
    put16(image, 0);
    put16(image, 0);
    put16(image, width);
    put16(image, height);
    image += '\0';                 // no local colour table, not interlaced
    image += static_cast<char>(8); // LZW minimum code size

    std::string block;
    std::uint32_t bits = 0;
    int bitCount = 0;
    // Image data is cut into blocks, each led by a byte with its length. One byte can count to
    // 255, hence the flush at that size.
    auto flushBlock = [&] {
        image += static_cast<char>(block.size());
        image += block;
        block.clear();
    };
    auto putCode = [&](std::uint32_t code) {
        // Codes are packed from the lowest bit up. At most 7 bits wait from before, so 16 are in
        // use at a time. The first code, 256, gives the byte 0 and leaves a single 1 bit, which
        // becomes the lowest bit of the next byte.
        bits |= code << bitCount;
        bitCount += 9;
        while (bitCount >= 8) {
            block += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            bitCount -= 8;
            if (block.size() == 255)
                flushBlock();
        }
    };
    // Fixed by the minimum code size of 8: the 256 literals come first, then these two, and free
    // table entries start at 258.
    constexpr std::uint32_t Clear = 256, End = 257;
    // A decoder adds an entry for each code after the first one following a clear. 250 literals
    // add 249 entries, up to index 506, still below 511, at which the codes would grow to 10 bits.
    constexpr int LiteralsPerClear = 250;
    putCode(Clear);
    int sinceClear = 0;
    for (std::uint8_t p : pixels) {
        if (sinceClear == LiteralsPerClear) {
            putCode(Clear);
            sinceClear = 0;
        }
        putCode(p);
        ++sinceClear;
    }
    putCode(End);
    // The last bits go out in a byte filled up with zeros. That byte may complete a block of 255,
    // so the same limit is tested again.
    if (bitCount > 0) {
        block += static_cast<char>(bits & 0xFF);
        if (block.size() == 255)
            flushBlock();
    }
    // A block of length 0 would read as the end of the data, so an empty one is not written; the
    // terminator follows on its own.
    if (!block.empty())
        flushBlock();
    image += '\0'; // block terminator

    std::string out = "GIF89a";
    put16(out, width);
    put16(out, height);
    out += static_cast<char>(0xF7); // global colour table of 256 entries, 8 bits
    out += '\0';                    // background colour index
    out += '\0';                    // square pixels
    out.append(reinterpret_cast<const char*>(palette.data()), palette.size());

    // A comment block, long enough to bring the file to minSize.
    std::string text = "Kelvo demo site";
    // The image data was encoded first because its size is needed here, though the comment stands
    // before it in the file.
    const std::size_t fixed = out.size() + image.size() + 1 /* trailer */ + 3 /* 0x21 0xFE ... 0x00 */;
    std::size_t blocks = (text.size() + 254) / 255;
    // The text grows by at most 255 characters a round, and its length bytes are counted anew each
    // time because a longer text may need another block. A file that is large enough already keeps
    // just the short text.
    while (fixed + text.size() + blocks < minSize) {
        text.append(std::min<std::size_t>(minSize - (fixed + text.size() + blocks), 255), '.');
        blocks = (text.size() + 254) / 255;
    }
    out += '\x21';
    out += '\xFE';
    // The same block form as the image data: a length byte, then up to 255 characters, with an
    // empty block after the last.
    for (std::size_t at = 0; at < text.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, text.size() - at);
        out += static_cast<char>(n);
        out.append(text, at, n);
    }
    out += '\0';

    out += image;
    out += ';';
    return out;
}

} // namespace kelvo::demo
