// The bitmap canvas: line pixels, clipping, pen colour and text cells.
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

using platform::BitmapCanvas;

namespace {

using Pixel = std::pair<int, int>;
// Opaque white, alpha 0xFF included. QImage::pixel reports full alpha for an RGB32 image, so whole
// values can be compared directly.
constexpr QRgb kWhite = 0xFFFFFFFFu;

// Every pixel of the image that is not white.
std::set<Pixel> Painted(const QImage& image) {
    // The set drops drawing order, repeats and colour. A test that cares about the exact colour
    // has to read the pixel as well.
    std::set<Pixel> result;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != kWhite) result.insert({x, y});
        }
    }
    return result;
}

TEST(BitmapCanvas, StartsWhiteAt870By720) {
    BitmapCanvas canvas;
    EXPECT_EQ(canvas.Image().size(), QSize(870, 720));
    EXPECT_EQ(canvas.Image().format(), QImage::Format_RGB32);
    EXPECT_TRUE(Painted(canvas.Image()).empty());
    EXPECT_EQ(canvas.PenColor(), qRgb(0, 0, 0));
}

// dx and dy are the offset handed to LineTo. pixels leaves out the end pixel and is listed from
// the start onwards only for reading, since the comparison is between sets.
struct LineCase {
    const char* name;
    int dx, dy;  // from (20, 20)
    std::vector<Pixel> pixels;
};

TEST(BitmapCanvas, LinePaintsStartPixelNotEndPixelInEveryDirection) {
    // The minor coordinate is rounded to nearest at each step. In octant 1 (5, 2) the exact
    // offsets 0, 0.4, 0.8, 1.2, 1.6 become 0, 0, 1, 1, 2, giving rows 20, 20, 21, 21, 22. The
    // other octants are mirrors or transposes of this one.
    const LineCase cases[] = {
        {"E", 4, 0, {{20, 20}, {21, 20}, {22, 20}, {23, 20}}},
        {"W", -4, 0, {{20, 20}, {19, 20}, {18, 20}, {17, 20}}},
        {"S", 0, 3, {{20, 20}, {20, 21}, {20, 22}}},
        {"N", 0, -3, {{20, 20}, {20, 19}, {20, 18}}},
        {"SE diagonal", 3, 3, {{20, 20}, {21, 21}, {22, 22}}},
        {"SW diagonal", -3, 3, {{20, 20}, {19, 21}, {18, 22}}},
        {"NW diagonal", -3, -3, {{20, 20}, {19, 19}, {18, 18}}},
        {"NE diagonal", 3, -3, {{20, 20}, {21, 19}, {22, 18}}},
        {"octant 1", 5, 2, {{20, 20}, {21, 20}, {22, 21}, {23, 21}, {24, 22}}},
        {"octant 2", 2, 5, {{20, 20}, {20, 21}, {21, 22}, {21, 23}, {22, 24}}},
        {"octant 3", -2, 5, {{20, 20}, {20, 21}, {19, 22}, {19, 23}, {18, 24}}},
        {"octant 4", -5, 2, {{20, 20}, {19, 20}, {18, 21}, {17, 21}, {16, 22}}},
        {"octant 5", -5, -2, {{20, 20}, {19, 20}, {18, 19}, {17, 19}, {16, 18}}},
        {"octant 6", -2, -5, {{20, 20}, {20, 19}, {19, 18}, {19, 17}, {18, 16}}},
        {"octant 7", 2, -5, {{20, 20}, {20, 19}, {21, 18}, {21, 17}, {22, 16}}},
        {"octant 8", 5, -2, {{20, 20}, {21, 20}, {22, 19}, {23, 19}, {24, 18}}},
        // Exact halves stay on the start point's side, whichever way the line runs.
        {"tie forward", 4, 2, {{20, 20}, {21, 20}, {22, 21}, {23, 21}}},
        {"tie backward", -4, -2, {{20, 20}, {19, 20}, {18, 19}, {17, 19}}},
        {"tie steep", 1, -2, {{20, 20}, {20, 19}}},
        {"one step", 1, 1, {{20, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh canvas for each case, because all the lines start at (20, 20) and earlier pixels
        // would count against later cases.
        BitmapCanvas canvas(40, 40);
        canvas.SetPenColor(qRgb(0, 128, 0));
        canvas.MoveTo(20, 20);
        canvas.LineTo(20 + c.dx, 20 + c.dy);
        EXPECT_EQ(Painted(canvas.Image()), std::set<Pixel>(c.pixels.begin(), c.pixels.end()));
        // The set comparison above only proves that the pixels are not white; this loop checks
        // that they have the pen's colour.
        for (const auto& [x, y] : c.pixels) EXPECT_EQ(canvas.Image().pixel(x, y), qRgb(0, 128, 0));
        // The pen stands on the end point even though that pixel was left unpainted, which is what
        // lets the next LineTo begin there.
        EXPECT_EQ(canvas.PenX(), 20 + c.dx);
        EXPECT_EQ(canvas.PenY(), 20 + c.dy);
    }
}

TEST(BitmapCanvas, LineToTheCurrentPointPaintsNothingAndMoveToDrawsNothing) {
    BitmapCanvas canvas(20, 20);
    // A line of no length has its start on its end, and the end pixel is not painted, so not even
    // a dot may appear.
    canvas.MoveTo(5, 5);
    canvas.LineTo(5, 5);
    canvas.MoveTo(7, 3);
    EXPECT_TRUE(Painted(canvas.Image()).empty());
    EXPECT_EQ(canvas.PenX(), 7);
    EXPECT_EQ(canvas.PenY(), 3);
}

TEST(BitmapCanvas, PolylineCornersArePaintedByTheNextLine) {
    BitmapCanvas canvas(20, 20);
    canvas.MoveTo(2, 2);
    canvas.LineTo(5, 2);
    canvas.LineTo(5, 4);
    // The corner (5, 2) is left out by the first line as its end and painted by the second as its
    // start. The last point (5, 4) has no following line and stays white.
    EXPECT_EQ(Painted(canvas.Image()), (std::set<Pixel>{{2, 2}, {3, 2}, {4, 2}, {5, 2}, {5, 3}}));
}

TEST(BitmapCanvas, PenColourStaysUntilSetAgainAndIsOpaque) {
    BitmapCanvas canvas(20, 20);
    // Alpha 0 is passed on purpose. qRgb gives alpha 255, so the next check holds only if the
    // canvas replaces the alpha it was given.
    canvas.SetPenColor(qRgba(255, 90, 90, 0));
    EXPECT_EQ(canvas.PenColor(), qRgb(255, 90, 90));
    canvas.MoveTo(0, 0);
    canvas.LineTo(3, 0);
    // Text is written between two lines to show that it leaves the pen colour alone. Its cell
    // starts at row 5, clear of the rows 0 and 1 that are read below.
    canvas.TextOut(0, 5, QStringLiteral("x"));
    canvas.MoveTo(0, 1);
    canvas.LineTo(3, 1);
    EXPECT_EQ(canvas.Image().pixel(2, 0), qRgb(255, 90, 90));
    EXPECT_EQ(canvas.Image().pixel(2, 1), qRgb(255, 90, 90));
    canvas.SetPenColor(qRgb(100, 100, 220));
    // Runs from (3, 1), where the previous LineTo left the pen, so column 3 is painted in rows 1
    // to 3 in the new colour.
    canvas.LineTo(3, 4);
    EXPECT_EQ(canvas.Image().pixel(3, 2), qRgb(100, 100, 220));
}

// The pixels of a line worked out one by one: step i along the longer axis, the other coordinate
// i * dMinor / dMajor rounded to nearest with halves towards the start.
std::set<Pixel> ExpectedLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int w, int h) {
    // The coordinates may be as far apart as INT_MIN and INT_MAX, so i and m can both come near
    // 2^32 and 2 * i * m near 2^65, too much for 64 bits.
    __extension__ typedef __int128 i128;
    std::set<Pixel> result;
    // Equal distances count as x-major. From here a is the coordinate along the longer axis and b
    // the other one, whichever of x and y they are.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const int64_t a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    const int64_t dA = (xMajor ? x1 : y1) - a0, dB = (xMajor ? y1 : x1) - b0;
    // n is also the number of pixels on the unclipped line, for i from 0 to n - 1, and m is how
    // far the other coordinate travels. When m is 0 the sign sb has no effect, since the offset
    // comes out as 0.
    const int64_t n = std::abs(dA), m = std::abs(dB);
    const int64_t sa = dA > 0 ? 1 : -1, sb = dB > 0 ? 1 : -1;
    // Walks the bitmap's own columns or rows and not the line, so a line of four thousand million
    // steps still costs at most w or h rounds.
    for (int64_t a = 0; a < (xMajor ? w : h); ++a) {
        const int64_t i = (a - a0) * sa;
        // Skips what lies before the start, and the end pixel with all beyond it. With n equal to
        // 0 every round stops here, so the division below never sees a zero divisor.
        if (i < 0 || i >= n) continue;
        // off = ceil((2 i m - n) / (2 n)), n > 0
        const i128 num = static_cast<i128>(2) * i * m - n;
        const i128 den = static_cast<i128>(2) * n;
        // Integer division truncates towards zero, which is already the ceiling for a negative
        // num; a positive one needs den - 1 added first. For the line (4, 2), den is 8 and i = 1,
        // 2, 3 give num 0, 4, 8 and offsets 0, 1, 1, so the halves 0.5 and 1.5 go down to 0 and 1.
        const i128 off = num >= 0 ? (num + den - 1) / den : -((-num) / den);
        const i128 b = b0 + sb * off;
        // The range check is made while b is still 128 bits wide; narrowing to int comes after it,
        // when the value is known to fit.
        if (b < 0 || b >= (xMajor ? h : w)) continue;
        const int bi = static_cast<int>(b);
        const int ai = static_cast<int>(a);
        // Turns the major and minor coordinates back into x and y.
        result.insert(xMajor ? Pixel{ai, bi} : Pixel{bi, ai});
    }
    return result;
}

// Lines through, into, out of and far beyond a 37 x 23 bitmap, and 300 random ones around it.
std::vector<std::array<int64_t, 4>> ClippingLines() {
    std::vector<std::array<int64_t, 4>> lines = {
        {-50, 10, 80, 12},    // through, nearly horizontal
        {10, -40, 14, 90},    // through, steep
        {-10, -10, 100, 60},  // in at a corner
        {30, 5, 200, -300},   // leaving at the top
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {INT_MAX, 0, INT_MIN, 22},  // very long, nearly horizontal
        {5, INT_MIN, 6, INT_MAX},   // very long, nearly vertical
        {-1000003, 999999, 1000001, -999998},
        {100000, -3000000, -2000000000, 1999999999},
    };
    // The fixed seed makes the lines the same on each run with a given standard library, so a
    // failing line reported by its coordinates can be reproduced.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> coordinate(-120, 160);
    for (int k = 0; k < 300; ++k) {
        // The values inside braces are evaluated left to right, so the four draws fill x0, y0, x1,
        // y1 in that order.
        lines.push_back(
            {coordinate(random), coordinate(random), coordinate(random), coordinate(random)});
    }
    return lines;
}

TEST(BitmapCanvas, LinesReachingOutsideAreClippedToTheirInsidePixels) {
    constexpr int kW = 37;
    constexpr int kH = 23;
    const std::vector<std::array<int64_t, 4>> lines = ClippingLines();
    for (const auto& l : lines) {
        SCOPED_TRACE(::testing::Message() << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3]);
        BitmapCanvas canvas(kW, kH);
        // The lines are kept as 64-bit values for the arithmetic of ExpectedLine, but each
        // coordinate lies within the range of int, so these casts lose nothing.
        canvas.MoveTo(static_cast<int>(l[0]), static_cast<int>(l[1]));
        canvas.LineTo(static_cast<int>(l[2]), static_cast<int>(l[3]));
        const std::set<Pixel> expected = l[0] == l[2] && l[1] == l[3]
                                             ? std::set<Pixel>{}
                                             : ExpectedLine(l[0], l[1], l[2], l[3], kW, kH);
        ASSERT_EQ(Painted(canvas.Image()), expected);
    }
}

TEST(BitmapCanvas, LinesOutsideTheBitmapPaintNothingAndDoNotWrap) {
    BitmapCanvas canvas(30, 20);
    const std::array<int, 4> outside[] = {
        {-5, -1, 50, -1},  // the row above: must not wrap onto row 0 or the last row
        {-5, 20, 50, 20},  // the row below
        {30, -5, 30, 50},  // the column right of the bitmap: must not reach column 0 of a row
        {-1, -5, -1, 50},  // the column left of it
        {-100, -100, -10, 5000}, {31, 0, 100, 19}, {INT_MIN, INT_MAX, INT_MAX, INT_MAX},
        {-40, 10, -10, -30},
    };
    // All these lines share one canvas, so a single stray pixel from any of them fails the check
    // after the loop.
    for (const auto& l : outside) {
        canvas.MoveTo(l[0], l[1]);
        canvas.LineTo(l[2], l[3]);
    }
    EXPECT_TRUE(Painted(canvas.Image()).empty());

    // Lines that start inside and leave by the right and bottom edges must paint right up to the
    // edge: columns 27 to 29 of 30, and rows 17 to 19 of 20.
    canvas.MoveTo(27, 5);
    canvas.LineTo(60, 5);
    canvas.MoveTo(4, 17);
    canvas.LineTo(4, 60);
    EXPECT_EQ(Painted(canvas.Image()),
              (std::set<Pixel>{{27, 5}, {28, 5}, {29, 5}, {4, 17}, {4, 18}, {4, 19}}));
}

TEST(BitmapCanvas, TextFontIsDejaVuSansWithA13PixelLine) {
    const QFont font = BitmapCanvas::TextFont();
    // QFontInfo describes the font really in use, not the one asked for, so a substituted font is
    // noticed here.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontMetrics(font).height(), 13);
}

// Fills the image with a colour that neither the cell nor the text uses.
void FillRed(BitmapCanvas& canvas) { canvas.Image().fill(qRgb(255, 0, 0)); }

TEST(BitmapCanvas, TextSitsOnAnOpaqueWhiteCellOfItsSizeAndNothingElseChanges) {
    BitmapCanvas canvas(120, 60);
    FillRed(canvas);
    // Gives the pen a known place away from the text, for the check at the end that TextOut has
    // not moved it.
    canvas.MoveTo(3, 4);
    // Stacked accents reach above the line: the ink beyond the cell is cut off.
    const QString text = QStringLiteral("j0,25 Wjf \u00C5\u0303\u0303");
    const QFontMetrics metrics(BitmapCanvas::TextFont());
    const QRect cell(10, 20, metrics.horizontalAdvance(text), metrics.height());
    canvas.TextOut(cell.x(), cell.y(), text);

    int black = 0;
    for (int y = 0; y < canvas.Image().height(); ++y) {
        for (int x = 0; x < canvas.Image().width(); ++x) {
            const QRgb p = canvas.Image().pixel(x, y);
            if (cell.contains(x, y)) {
                // Only pure black or white is accepted, so smoothed glyph edges fail, and so does
                // any red showing through the cell.
                ASSERT_TRUE(p == kWhite || p == qRgb(0, 0, 0)) << x << "," << y;
                black += p == qRgb(0, 0, 0) ? 1 : 0;
            } else {
                ASSERT_EQ(p, qRgb(255, 0, 0)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(black, 20);
    EXPECT_LT(black, cell.width() * cell.height() / 2);  // the rest of the cell is white
    // Writing does not move the pen.
    EXPECT_EQ(canvas.PenX(), 3);
    EXPECT_EQ(canvas.PenY(), 4);
}

TEST(BitmapCanvas, TextCutByTheEdgesKeepsItsCellOpaqueInside) {
    BitmapCanvas canvas(40, 30);
    FillRed(canvas);
    const QString text = QStringLiteral("88888");
    const QFontMetrics metrics(BitmapCanvas::TextFont());
    // The first cell hangs over the top left corner and the second over the bottom right one, so
    // each edge of the bitmap cuts a cell.
    canvas.TextOut(-7, -5, text);
    canvas.TextOut(30, 24, text);
    // With a position at INT_MAX, adding the cell's width or height would overflow an int. These
    // three calls must leave the image untouched.
    canvas.TextOut(INT_MAX, INT_MAX, text);
    canvas.TextOut(INT_MIN, 10, text);
    canvas.TextOut(10, INT_MIN, text);
    const QRect first = QRect(-7, -5, metrics.horizontalAdvance(text), metrics.height());
    const QRect second = QRect(30, 24, metrics.horizontalAdvance(text), metrics.height());
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QRgb p = canvas.Image().pixel(x, y);
            const bool inCell = first.contains(x, y) || second.contains(x, y);
            // The comparison works both ways: no red may remain inside a cell's visible part, and
            // nothing but red may be found elsewhere.
            ASSERT_EQ(p != qRgb(255, 0, 0), inCell) << x << "," << y;
        }
    }
}

// ---- the painter canvas ------------------------------------------------------------------------

using platform::PainterCanvas;

// An image of the given size in one colour, with a painter canvas drawing the picture onto
// `target` of it.
struct PainterOn {
    PainterOn(QSize size, QSize picture, QRectF target, bool antialias, QRgb background = kWhite)
        : image(size, QImage::Format_RGB32) {
        image.fill(background);
        // The painter keeps the address of the image member, so a PainterOn must stay where it was
        // built and not be moved.
        painter = std::make_unique<QPainter>(&image);
        PainterCanvas::Options options;
        options.picture = picture;
        options.target = target;
        options.antialias = antialias;
        canvas = std::make_unique<PainterCanvas>(*painter, options);
    }
    // The picture drawn so far.
    const QImage& Image() {
        // Flushing first brings drawing the canvas may still hold back into the image. Tests
        // should read through this method and not through the member.
        canvas->Flush();
        return image;
    }
    // The order of these members matters. They are destroyed in reverse, so the canvas goes before
    // the painter it draws with, and the painter before the image it paints on.
    QImage image;
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<PainterCanvas> canvas;
};

TEST(PainterCanvas, AtThePictureSizeWithoutAntialiasingLinesHaveTheBitmapPixels) {
    constexpr int kW = 37;
    constexpr int kH = 23;
    // The picture at (5, 4) of a larger image: the same pixels, shifted, and none outside it.
    for (const auto& l : ClippingLines()) {
        SCOPED_TRACE(::testing::Message() << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3]);
        // The image is 10 pixels larger each way and the picture starts at (5, 4), which leaves a
        // margin on all four sides where a stray pixel would show.
        PainterOn on(QSize(kW + 10, kH + 10), QSize(kW, kH), QRectF(5, 4, kW, kH), false);
        ASSERT_TRUE(on.canvas->PixelExact());
        on.canvas->MoveTo(static_cast<int>(l[0]), static_cast<int>(l[1]));
        on.canvas->LineTo(static_cast<int>(l[2]), static_cast<int>(l[3]));
        std::set<Pixel> expected;
        if (l[0] != l[2] || l[1] != l[3])
            for (const auto& [x, y] : ExpectedLine(l[0], l[1], l[2], l[3], kW, kH))
                expected.insert({x + 5, y + 4});
        ASSERT_EQ(Painted(on.Image()), expected);
    }
}

TEST(PainterCanvas, ScaledLinesAreShapesOfTheirPixelsScaled) {
    // Scale 3 on whole device pixels, no antialiasing: a shape's edges fall between pixels.
    PainterOn on(QSize(60, 60), QSize(20, 20), QRectF(0, 0, 60, 60), false);
    EXPECT_FALSE(on.canvas->PixelExact());
    EXPECT_EQ(on.canvas->ScaleX(), 3);
    on.canvas->SetPenColor(qRgb(0, 0, 255));
    on.canvas->MoveTo(2, 1);
    on.canvas->LineTo(6, 1);  // pixels 2 .. 5 of row 1
    on.canvas->MoveTo(10, 12);
    on.canvas->LineTo(10, 9);  // pixels 12, 11, 10 of column 10
    std::set<Pixel> expected;
    // Each picture pixel becomes a 3 x 3 block, so pixels 2 to 5 of row 1 cover device columns 6
    // to 17 and rows 3 to 5.
    for (int y = 3; y < 6; ++y)
        for (int x = 6; x < 18; ++x) expected.insert({x, y});
    // The line was drawn upwards from row 12 to row 9, which is left out, so rows 10 to 12 cover
    // device rows 30 to 38.
    for (int y = 30; y < 39; ++y)
        for (int x = 30; x < 33; ++x) expected.insert({x, y});
    EXPECT_EQ(Painted(on.Image()), expected);

    // A slanted line covers its start and end pixels whole and runs between them.
    PainterOn slant(QSize(60, 60), QSize(20, 20), QRectF(0, 0, 60, 60), false);
    slant.canvas->MoveTo(2, 2);
    slant.canvas->LineTo(12, 7);
    // Unlike the straight lines above, a slanted one is expected to cover its end pixel too, so
    // only chosen points are checked and not the full set.
    const std::set<Pixel> painted = Painted(slant.Image());
    for (int d = 0; d < 3; ++d) {
        EXPECT_TRUE(painted.count({6 + d, 6 + d}));    // pixel (2, 2)
        EXPECT_TRUE(painted.count({36 + d, 21 + d}));  // pixel (12, 7)
        EXPECT_TRUE(painted.count({21 + d, 13 + d}));  // pixel (7, 4.5), half way
    }
    // Two points inside the line's bounding box but far from the line: they would be painted if
    // the box were filled.
    EXPECT_FALSE(painted.count({6, 20}));
    EXPECT_FALSE(painted.count({38, 6}));
}

TEST(PainterCanvas, LinesSideBySideShowNoSeamWhenAntialiased) {
    // At scale 2.7 the edge between the rows 3 and 4 of the picture falls inside device row 10:
    // each line covers part of it, the two together all of it.
    PainterOn on(QSize(27, 27), QSize(10, 10), QRectF(0, 0, 27, 27), true);
    on.canvas->SetPenColor(qRgb(0, 128, 0));
    on.canvas->MoveTo(0, 3);
    on.canvas->LineTo(10, 3);
    on.canvas->MoveTo(0, 4);
    on.canvas->LineTo(10, 4);
    // Row 3 ends at 4 * 2.7 = 10.8, so the lines cover 0.8 and 0.2 of device row 10. Blended one
    // after the other they would leave 0.2 * 0.8 = 0.16 of the white; the exact colour requires
    // them to be filled as one shape.
    EXPECT_EQ(on.Image().pixel(13, 10), qRgb(0, 128, 0));
    // Device row 9 lies wholly within the first line, which spans 8.1 to 10.8.
    EXPECT_EQ(on.Image().pixel(13, 9), qRgb(0, 128, 0));
}

TEST(PainterCanvas, NothingLandsOutsideThePicture) {
    const QRgb grey = qRgb(200, 200, 200);
    for (bool antialias : {false, true}) {
        SCOPED_TRACE(antialias);
        // The picture 20 x 10 drawn at scale 2 into the middle of a grey 80 x 60 image.
        PainterOn on(QSize(80, 60), QSize(20, 10), QRectF(20, 20, 40, 20), antialias, grey);
        on.canvas->SetPenColor(qRgb(255, 0, 0));
        for (const auto& l : ClippingLines()) {
            on.canvas->MoveTo(static_cast<int>(l[0]), static_cast<int>(l[1]));
            on.canvas->LineTo(static_cast<int>(l[2]), static_cast<int>(l[3]));
        }
        on.canvas->TextOut(15, 5, QStringLiteral("888"));
        on.canvas->TextOut(-50, -50, QStringLiteral("888"));
        const QImage& image = on.Image();
        int inside = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 80; ++x) {
                // The target rectangle in device pixels, 40 x 20 from (20, 20). Pixels in it are
                // only counted, while each one outside must still be exactly the grey background.
                if (x >= 20 && x < 60 && y >= 20 && y < 40) {
                    inside += image.pixel(x, y) != grey ? 1 : 0;
                    continue;
                }
                ASSERT_EQ(image.pixel(x, y), grey) << x << "," << y;
            }
        }
        // More than half of the 800 pixels, which guards against the test passing because nothing
        // was drawn.
        EXPECT_GT(inside, 400);
        ASSERT_EQ(on.canvas->TextCells().size(), 1u);  // the one whose cell is on the picture
        // The text starts at device x = 20 + 15 * 2 = 50 and runs past the picture, so the
        // recorded cell is the part cut off at the right edge, 20 + 40 = 60.
        EXPECT_EQ(on.canvas->TextCells()[0].right(), 60);
    }
}

TEST(PainterCanvas, LaterColoursLieOverEarlierOnes) {
    PainterOn on(QSize(40, 40), QSize(20, 20), QRectF(0, 0, 40, 40), true);
    on.canvas->SetPenColor(qRgb(255, 0, 0));
    on.canvas->MoveTo(0, 10);
    on.canvas->LineTo(20, 10);
    on.canvas->SetPenColor(qRgb(0, 0, 255));
    on.canvas->MoveTo(10, 0);
    on.canvas->LineTo(10, 20);
    // Going back to the first colour without drawing must not lift the earlier red line above the
    // blue one.
    on.canvas->SetPenColor(qRgb(255, 0, 0));
    EXPECT_EQ(on.canvas->PenColor(), qRgb(255, 0, 0));
    // Picture pixel (10, 10), where the lines cross, covers device pixels 20 and 21 both ways, so
    // (21, 21) shows which lies on top. The next check reads the red line away from the crossing.
    EXPECT_EQ(on.Image().pixel(21, 21), qRgb(0, 0, 255));
    EXPECT_EQ(on.Image().pixel(5, 21), qRgb(255, 0, 0));
}

TEST(PainterCanvas, TextUsesTheGivenFontOnAWhiteCellAtTheScaledPlace) {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    QPainter painter(&image);
    PainterCanvas::Options options;
    options.picture = QSize(100, 50);
    options.target = QRectF(0, 0, 200, 100);
    options.font = QFont(QStringLiteral("DejaVu Sans"));
    options.font.setPixelSize(30);
    PainterCanvas canvas(painter, options);
    const QString text = QStringLiteral("0,25");
    // Measured against the image, the device the canvas paints on, so that both use the same
    // resolution.
    const QFontMetricsF metrics(options.font, &image);
    const QSizeF size = canvas.TextSize(text);
    // TextSize answers in picture units, so the device measure is divided by the scale of 2, while
    // the font's 30 pixels are device pixels.
    EXPECT_DOUBLE_EQ(size.width(), metrics.horizontalAdvance(text) / 2);
    EXPECT_DOUBLE_EQ(size.height(), metrics.height() / 2);
    canvas.TextOut(10, 5, text);
    canvas.Flush();
    ASSERT_EQ(canvas.TextCells().size(), 1u);
    const QRectF cell = canvas.TextCells()[0];
    // TextCells are in device coordinates: (10, 5) at scale 2 gives (20, 10), and the width is the
    // full font measure, not halved.
    EXPECT_EQ(cell.topLeft(), QPointF(20, 10));
    EXPECT_DOUBLE_EQ(cell.width(), metrics.horizontalAdvance(text));
    int black = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QRgb p = image.pixel(x, y);
            // The cell's edges may fall between pixels, so a band of one pixel on either side of
            // them is left unchecked. Adding 0.5 tests the centre of the pixel.
            const bool inCell = cell.adjusted(1, 1, -1, -1).contains(x + 0.5, y + 0.5);
            if (!cell.adjusted(-1, -1, 1, 1).contains(x + 0.5, y + 0.5)) {
                ASSERT_EQ(p, qRgb(255, 0, 0)) << x << "," << y;
            }
            if (inCell) {
                // Smoothed text may give greys, so equal red and green is all that is asked. The
                // red background, with 255 against 0, would fail.
                ASSERT_EQ(qRed(p), qGreen(p)) << "grey or white in the cell";
                black += qRed(p) < 80 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(black, 100);  // a 30-pixel font, not the 11-pixel one
}

}  // namespace
