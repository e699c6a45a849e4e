#include "platform/canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

using i64 = std::int64_t;
__extension__ typedef __int128 i128;

// Floor and ceiling of n / d for d > 0.
i128 FloorDiv(i128 n, i128 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
i128 CeilDiv(i128 n, i128 d) { return -FloorDiv(-n, d); }

}  // namespace

BitmapCanvas::BitmapCanvas(int width, int height) : image_(width, height, QImage::Format_RGB32) {
    image_.fill(qRgb(255, 255, 255));
}

void BitmapCanvas::SetPenColor(QRgb color) {
    pen_ = qRgb(qRed(color), qGreen(color), qBlue(color));
}

QRgb BitmapCanvas::PenColor() const { return pen_; }

void BitmapCanvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

// Bresenham's line from the current position, the end pixel left out. Along the longer axis
// every pixel gets one step; the shorter axis coordinate of step i is i * dMinor / dMajor rounded
// to the nearest integer, halves towards the start point, whatever the direction of the line.
// Only the steps that land inside the bitmap are visited, so far-off coordinates cost nothing.
void BitmapCanvas::LineTo(int x, int y) {
    const i64 x0 = penX_;
    const i64 y0 = penY_;
    const i64 x1 = x;
    const i64 y1 = y;
    penX_ = x;
    penY_ = y;
    if (x0 == x1 && y0 == y1) return;

    const i64 width = image_.width();
    const i64 height = image_.height();
    if (width <= 0 || height <= 0) return;
    const QRgb pixel = pen_ | 0xFF000000u;
    // Rows by address: one detach for the whole line instead of one per scanLine call.
    uchar* const bits = image_.bits();
    const i64 stride = image_.bytesPerLine();
    auto row = [bits, stride](i64 r) { return reinterpret_cast<QRgb*>(bits + r * stride); };

    if (y0 == y1) {  // horizontal
        if (y0 < 0 || y0 >= height) return;
        i64 from = x0 < x1 ? x0 : x1 + 1;
        i64 to = x0 < x1 ? x1 - 1 : x0;
        from = std::max<i64>(from, 0);
        to = std::min<i64>(to, width - 1);
        if (from > to) return;
        QRgb* line = row(y0);
        std::fill(line + from, line + to + 1, pixel);
        return;
    }
    if (x0 == x1) {  // vertical
        if (x0 < 0 || x0 >= width) return;
        i64 from = y0 < y1 ? y0 : y1 + 1;
        i64 to = y0 < y1 ? y1 - 1 : y0;
        from = std::max<i64>(from, 0);
        to = std::min<i64>(to, height - 1);
        for (i64 r = from; r <= to; ++r) row(r)[x0] = pixel;
        return;
    }

    // General case in terms of a major axis a and a minor axis b.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const i64 a0 = xMajor ? x0 : y0;
    const i64 b0 = xMajor ? y0 : x0;
    const i64 a1 = xMajor ? x1 : y1;
    const i64 b1 = xMajor ? y1 : x1;
    const i64 aLimit = xMajor ? width : height;
    const i64 bLimit = xMajor ? height : width;
    const i64 sa = a1 > a0 ? 1 : -1;
    const i64 sb = b1 > b0 ? 1 : -1;
    const i64 dMajor = std::abs(a1 - a0);
    const i64 dMinor = std::abs(b1 - b0);

    // Steps i = 0 .. dMajor - 1; a = a0 + sa * i, b = b0 + sb * off(i) with
    // off(i) = ceil((2 i dMinor - dMajor) / (2 dMajor)), which never decreases.
    i64 first = 0;
    i64 last = dMajor - 1;
    // Inside along the major axis.
    if (sa > 0) {
        first = std::max(first, -a0);
        last = std::min(last, aLimit - 1 - a0);
    } else {
        first = std::max(first, a0 - (aLimit - 1));
        last = std::min(last, a0);
    }
    if (first > last) return;
    // Inside along the minor axis: off(i) in [kLow, kHigh].
    const i64 kLow = sb > 0 ? -b0 : b0 - (bLimit - 1);
    const i64 kHigh = sb > 0 ? bLimit - 1 - b0 : b0;
    // off(i) >= k  <=>  i >= floor((2k - 1) dMajor / (2 dMinor)) + 1
    // off(i) <= k  <=>  i <= floor((2k + 1) dMajor / (2 dMinor))
    const i128 twoMinor = static_cast<i128>(2) * dMinor;
    const i128 lowI = FloorDiv((static_cast<i128>(2) * kLow - 1) * dMajor, twoMinor) + 1;
    const i128 highI = FloorDiv((static_cast<i128>(2) * kHigh + 1) * dMajor, twoMinor);
    if (lowI > first) first = lowI > last ? last + 1 : static_cast<i64>(lowI);
    if (highI < last) last = highI < first ? first - 1 : static_cast<i64>(highI);
    if (first > last) return;

    i64 k = static_cast<i64>(
        CeilDiv(static_cast<i128>(2) * first * dMinor - dMajor, static_cast<i128>(2) * dMajor));
    // Decision value 2 (i + 1) dMinor - (2 k + 1) dMajor: positive when the next step moves on
    // the minor axis. It stays within a few times dMajor, so 64 bits hold it.
    i64 decision = static_cast<i64>(static_cast<i128>(2) * (first + 1) * dMinor -
                                    (static_cast<i128>(2) * k + 1) * dMajor);
    for (i64 i = first; i <= last; ++i) {
        const i64 a = a0 + sa * i;
        const i64 b = b0 + sb * k;
        const int px = static_cast<int>(xMajor ? a : b);
        const int py = static_cast<int>(xMajor ? b : a);
        row(py)[px] = pixel;
        if (decision > 0) {
            ++k;
            decision -= 2 * dMajor;
        }
        decision += 2 * dMinor;
    }
}

QFont BitmapCanvas::TextFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleStrategy(QFont::NoAntialias);  // plain black pixels, as on a bitmap font
        f.setHintingPreference(QFont::PreferFullHinting);
        // The pixel size whose line is 13 pixels high (11 for DejaVu Sans).
        int chosen = 11;
        for (int size = 8; size <= 16; ++size) {
            f.setPixelSize(size);
            if (QFontMetrics(f).height() == 13) {
                chosen = size;
                break;
            }
        }
        f.setPixelSize(chosen);
        return f;
    }();
    return font;
}

void BitmapCanvas::TextOut(int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    const QFont font = TextFont();
    const QFontMetrics metrics(font, &image_);
    const i64 w = metrics.horizontalAdvance(text);
    const i64 h = metrics.height();
    // The text's cell, cut to the bitmap.
    const i64 left = std::max<i64>(x, 0);
    const i64 top = std::max<i64>(y, 0);
    const i64 right = std::min<i64>(static_cast<i64>(x) + w, image_.width());
    const i64 bottom = std::min<i64>(static_cast<i64>(y) + h, image_.height());
    if (left >= right || top >= bottom) return;
    const QRect cell(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top));

    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setClipRect(cell);
    painter.fillRect(cell, Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x, static_cast<double>(y) + metrics.ascent()), text);
}

}  // namespace platform
