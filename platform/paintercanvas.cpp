#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/canvas.h"
#include "platform/linepixels.h"

namespace platform {

namespace {

using detail::i64;

// The part of a convex polygon inside a rectangle (Sutherland and Hodgman).
QPolygonF ClipToRect(const QPolygonF& polygon, const QRectF& rect) {
    QPolygonF current = polygon;
    auto clipEdge = [&current](auto inside, auto cross) {
        if (current.isEmpty()) return;
        QPolygonF next;
        QPointF previous = current.back();
        bool previousInside = inside(previous);
        for (const QPointF& point : current) {
            const bool pointInside = inside(point);
            if (pointInside != previousInside) next << cross(previous, point);
            if (pointInside) next << point;
            previous = point;
            previousInside = pointInside;
        }
        current = next;
    };
    auto atX = [](const QPointF& a, const QPointF& b, double x) {
        const double t = (x - a.x()) / (b.x() - a.x());
        return QPointF(x, a.y() + t * (b.y() - a.y()));
    };
    auto atY = [](const QPointF& a, const QPointF& b, double y) {
        const double t = (y - a.y()) / (b.y() - a.y());
        return QPointF(a.x() + t * (b.x() - a.x()), y);
    };
    const double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    clipEdge([left](const QPointF& p) { return p.x() >= left; },
             [&](const QPointF& a, const QPointF& b) { return atX(a, b, left); });
    clipEdge([right](const QPointF& p) { return p.x() <= right; },
             [&](const QPointF& a, const QPointF& b) { return atX(a, b, right); });
    clipEdge([top](const QPointF& p) { return p.y() >= top; },
             [&](const QPointF& a, const QPointF& b) { return atY(a, b, top); });
    clipEdge([bottom](const QPointF& p) { return p.y() <= bottom; },
             [&](const QPointF& a, const QPointF& b) { return atY(a, b, bottom); });
    return current;
}

// The line from pixel (x0, y0) to pixel (x1, y1) as a vector shape. A horizontal or vertical
// line is the rectangle of its pixels, the end pixel left out, as on the bitmap. Any other is
// the path of a pixel-sized square brush from the start pixel to the end pixel, end included:
// where a line goes on from the end of the one before, the two meet without a notch, and
// outlines drawn one inside another close up without holes.
QPolygonF LineShape(i64 x0, i64 y0, i64 x1, i64 y1) {
    const double ax = static_cast<double>(x0), ay = static_cast<double>(y0);
    const double bx = static_cast<double>(x1), by = static_cast<double>(y1);
    if (y0 == y1) {
        const double left = std::min(ax, bx + 1), right = std::max(ax + 1, bx);
        return QPolygonF(QRectF(left, ay, right - left, 1));
    }
    if (x0 == x1) {
        const double top = std::min(ay, by + 1), bottom = std::max(ay + 1, by);
        return QPolygonF(QRectF(ax, top, 1, bottom - top));
    }
    // The convex hull of the two pixels' corners: a hexagon, clockwise on screen.
    const double sx = x1 > x0 ? 1 : -1;
    const double sy = y1 > y0 ? 1 : -1;
    auto corner = [](double x, double y, double cx, double cy) {
        return QPointF(x + (cx > 0 ? 1 : 0), y + (cy > 0 ? 1 : 0));
    };
    QPolygonF hull;
    hull << corner(ax, ay, -sx, -sy) << corner(ax, ay, sx, -sy) << corner(bx, by, sx, -sy)
         << corner(bx, by, sx, sy) << corner(bx, by, -sx, sy) << corner(ax, ay, -sx, sy);
    // The same turn for every shape, so that where two overlap the fill's winding adds up
    // instead of cancelling out into a hole.
    double area = 0;
    for (int i = 0; i < hull.size(); ++i) {
        const QPointF& p = hull[i];
        const QPointF& q = hull[(i + 1) % hull.size()];
        area += p.x() * q.y() - q.x() * p.y();
    }
    if (area < 0) std::reverse(hull.begin(), hull.end());
    return hull;
}

bool IsWhole(double value) { return std::floor(value) == value; }

}  // namespace

PainterCanvas::PainterCanvas(QPainter& painter, const Options& options)
    : painter_(painter),
      picture_(options.picture),
      target_(options.target.isEmpty() ? QRectF(QPointF(0, 0), QSizeF(options.picture))
                                       : options.target),
      base_(painter.worldTransform()),
      antialias_(options.antialias),
      font_(options.font) {
    const double sx = target_.width() / picture_.width();
    const double sy = target_.height() / picture_.height();
    toTarget_ = QTransform(sx, 0, 0, sy, target_.x(), target_.y());
    const QTransform toDevice = toTarget_ * base_;
    exact_ = !antialias_ && toDevice.type() <= QTransform::TxTranslate && IsWhole(toDevice.dx()) &&
             IsWhole(toDevice.dy());
    held_.setFillRule(Qt::WindingFill);
    painter_.save();
    painter_.setClipRect(target_, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

PainterCanvas::~PainterCanvas() {
    Flush();
    painter_.restore();
}

void PainterCanvas::SetPenColor(QRgb color) {
    const QRgb opaque = qRgb(qRed(color), qGreen(color), qBlue(color));
    if (opaque != pen_) Flush();
    pen_ = opaque;
}

QRgb PainterCanvas::PenColor() const { return pen_; }

void PainterCanvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void PainterCanvas::LineTo(int x, int y) {
    const i64 x0 = penX_;
    const i64 y0 = penY_;
    penX_ = x;
    penY_ = y;
    if (x0 == x && y0 == y) return;
    if (exact_) {
        detail::ForEachLineRun(
            x0, y0, x, y, picture_.width(), picture_.height(),
            [this](i64 left, i64 top, i64 w, i64 h) {
                held_.addRect(QRectF(static_cast<double>(left), static_cast<double>(top),
                                     static_cast<double>(w), static_cast<double>(h)));
            });
        return;
    }
    // Lines wholly outside the picture are left out before any shape is made of them.
    const QRectF inside(QPointF(0, 0), QSizeF(picture_));
    if (std::max<i64>(x0, x) + 1 < 0 || std::min<i64>(x0, x) > picture_.width() ||
        std::max<i64>(y0, y) + 1 < 0 || std::min<i64>(y0, y) > picture_.height())
        return;
    const QPolygonF shape = ClipToRect(LineShape(x0, y0, x, y), inside);
    if (shape.size() < 3) return;
    held_.addPolygon(shape);
    held_.closeSubpath();
}

void PainterCanvas::Flush() {
    if (held_.isEmpty()) return;
    painter_.setWorldTransform(toTarget_ * base_);
    painter_.setRenderHint(QPainter::Antialiasing, antialias_);
    painter_.fillPath(held_, QColor::fromRgb(pen_));
    held_ = QPainterPath();
    held_.setFillRule(Qt::WindingFill);
}

QSizeF PainterCanvas::TextSize(const QString& text) const {
    if (exact_) {
        const QFontMetrics metrics(font_, painter_.device());
        return QSizeF(metrics.horizontalAdvance(text), metrics.height());
    }
    const QFontMetricsF metrics(font_, painter_.device());
    return QSizeF(metrics.horizontalAdvance(text) / ScaleX(), metrics.height() / ScaleY());
}

void PainterCanvas::TextOut(int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    Flush();
    const QPointF at = toTarget_.map(QPointF(x, y));
    QRectF cell;
    double ascent = 0;
    if (exact_) {
        const QFontMetrics metrics(font_, painter_.device());
        cell = QRectF(at, QSizeF(metrics.horizontalAdvance(text), metrics.height()));
        ascent = metrics.ascent();
    } else {
        const QFontMetricsF metrics(font_, painter_.device());
        cell = QRectF(at, QSizeF(metrics.horizontalAdvance(text), metrics.height()));
        ascent = metrics.ascent();
    }
    cell = cell.intersected(target_);
    if (cell.isEmpty()) return;
    textCells_.push_back(cell);
    painter_.save();
    painter_.setWorldTransform(base_);
    painter_.setClipRect(cell, Qt::IntersectClip);
    painter_.setRenderHint(QPainter::Antialiasing, antialias_);
    painter_.setRenderHint(QPainter::TextAntialiasing, antialias_);
    painter_.fillRect(cell, Qt::white);
    painter_.setFont(font_);
    painter_.setPen(Qt::black);
    painter_.drawText(QPointF(at.x(), at.y() + ascent), text);
    painter_.restore();
}

}  // namespace platform
