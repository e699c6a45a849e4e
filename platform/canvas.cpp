/*
 * Draws lines and texts into an RGB image in memory. Lines run from a pen position that MoveTo and
 * LineTo keep, and are written straight into the image's rows; texts go through a QPainter in
 * black on white, whatever the pen colour. TextSize and TextOut measure with the same font on the
 * same image, so labels can be laid out by the one and drawn by the other.
 */
#include "platform/canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "platform/linepixels.h"

namespace platform {

using detail::i64;

BitmapCanvas::BitmapCanvas(int width, int height) : image_(width, height, QImage::Format_RGB32) {
    image_.fill(qRgb(255, 255, 255));
}

// Drops the colour's alpha: qRgb makes the stored pen opaque, and PenColor returns it that way.
void BitmapCanvas::SetPenColor(QRgb color) {
    pen_ = qRgb(qRed(color), qGreen(color), qBlue(color));
}

QRgb BitmapCanvas::PenColor() const { return pen_; }

void BitmapCanvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

// The line's pixels (see ForEachLineRun) in the pen colour; the end pixel is left out.
void BitmapCanvas::LineTo(int x, int y) {
    const i64 x0 = penX_;
    const i64 y0 = penY_;
    // The position moves before the early return, so it is right even when nothing is painted.
    penX_ = x;
    penY_ = y;
    if ((x0 == x && y0 == y) || image_.isNull()) return;
    const QRgb pixel = pen_ | 0xFF000000u;
    // Rows by address: one detach for the whole line instead of one per scanLine call.
    uchar* const bits = image_.bits();
    const i64 stride = image_.bytesPerLine();
    auto row = [bits, stride](i64 r) { return reinterpret_cast<QRgb*>(bits + r * stride); };
    detail::ForEachLineRun(x0, y0, x, y, image_.width(), image_.height(),
                           [&](i64 left, i64 top, i64 w, i64 h) {
                               // A run is one pixel high or one pixel wide; the loop below relies
                               // on that and writes only the column `left`.
                               if (h == 1) {
                                   QRgb* line = row(top) + left;
                                   std::fill(line, line + w, pixel);
                                   return;
                               }
                               for (i64 r = top; r < top + h; ++r) row(r)[left] = pixel;
                           });
}

QFont BitmapCanvas::TextFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleStrategy(QFont::NoAntialias);  // plain black pixels, as on a bitmap font
        f.setHintingPreference(QFont::PreferFullHinting);
        // The pixel size whose line is 13 pixels high (11 for DejaVu Sans).
        int chosen = 11;
        // The smallest size with a 13 pixel line wins; if none has one, 11 stays.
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

QSizeF BitmapCanvas::TextSize(const QString& text) const {
    // The metrics constructor takes a non-const device, but measuring does not change the image.
    const QFontMetrics metrics(TextFont(), const_cast<QImage*>(&image_));
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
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
    // Summed in 64 bits, so a far-off x cannot overflow. A text 40 wide at x = -5 gets a cell from
    // 0 to 35, while its glyphs are still drawn from -5 and lose their first five columns.
    const i64 right = std::min<i64>(static_cast<i64>(x) + w, image_.width());
    const i64 bottom = std::min<i64>(static_cast<i64>(y) + h, image_.height());
    if (left >= right || top >= bottom) return;
    const QRect cell(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top));

    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    // Keeps glyph parts that reach beyond the cell off the picture around it.
    painter.setClipRect(cell);
    painter.fillRect(cell, Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText places the baseline, so the ascent is added to make y the top of the cell.
    painter.drawText(QPointF(x, static_cast<double>(y) + metrics.ascent()), text);
}

}  // namespace platform
