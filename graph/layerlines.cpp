/*
 * Computes lines in picture pixels and strokes them on a canvas for the layers over the points.
 * ClipSegment and CurvePieces only return point lists; ThickPolyline and DashedLine paint such
 * lists with whatever pen the canvas has, so a caller sets the colour first. Coordinates stay
 * fractional until ThickPolyline rounds them, and DashedLine paints its dashes through it.
 */
#include "graph/layerlines.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/canvas.h"
#include "platform/convert.h"

namespace graph::linework {

namespace {

int R(double v) { return platform::RoundHalfEven(v); }

constexpr std::array<std::array<int, 2>, 4> kBrush = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};

}  // namespace

std::vector<QPointF> ClipSegment(QPointF a, QPointF b, double left, double right, double top,
                                 double bottom) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const std::array<double, 4> p = {-dx, dx, -dy, dy};
    const std::array<double, 4> q = {a.x() - left, right - a.x(), a.y() - top, bottom - a.y()};
    // Points of the segment are a + t(b - a), and the edges in turn raise t0 or lower t1. From (0,
    // 10) to (100, 10) with left = 55, p is -100 and q is -55, so t0 becomes 0.55 and the piece
    // starts at x = 55.
    for (std::size_t i = 0; i < 4; ++i) {
        // Parallel to this edge there is no crossing to divide for: the segment is out if a lies
        // beyond the edge, otherwise the edge sets no limit.
        if (p[i] == 0) {
            if (q[i] < 0) return {};
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return {};
    }
    if (!std::isfinite(t0) || !std::isfinite(t1)) return {};
    return {QPointF(a.x() + t0 * dx, a.y() + t0 * dy), QPointF(a.x() + t1 * dx, a.y() + t1 * dy)};
}

std::optional<QRgb> NamedColour(const QString& name) {
    if (name == QStringLiteral("Зеленый")) return qRgb(0, 128, 0);
    if (name == QStringLiteral("Красный")) return qRgb(255, 90, 90);
    if (name == QStringLiteral("Черный")) return qRgb(0, 0, 0);
    return std::nullopt;
}

void ThickPolyline(platform::Canvas& canvas, const std::vector<QPointF>& points) {
    if (points.size() < 2) return;
    for (const auto& offset : kBrush) {
        // Rounding before the offset is added keeps the passes exact copies of each other, shifted
        // by whole pixels.
        canvas.MoveTo(R(points[0].x()) + offset[0], R(points[0].y()) + offset[1]);
        for (std::size_t i = 1; i < points.size(); ++i)
            canvas.LineTo(R(points[i].x()) + offset[0], R(points[i].y()) + offset[1]);
    }
}

void DashedLine(platform::Canvas& canvas, const std::vector<QPointF>& line,
                const std::vector<DashPair>& pattern) {
    // An empty result of ClipSegment ends here and draws nothing.
    if (line.size() != 2 || pattern.empty()) return;
    const QPointF from = line[0];
    const QPointF along = line[1] - line[0];
    const double length = std::hypot(along.x(), along.y());
    if (!(length > 0)) return;
    const QPointF unit = along / length;
    std::size_t i = 0;
    // s advances by the current pair before i moves on. With the single pair {12, 7} and a length
    // of 30 the dashes run from 0 to 12 and from 19 to 30, the last one cut short.
    for (double s = 0; s < length;
         s += pattern[i].dash + pattern[i].gap, i = (i + 1) % pattern.size()) {
        // A pair that does not advance s would keep the loop from ending.
        if (!(pattern[i].dash + pattern[i].gap > 0)) return;
        const double e = std::min(s + pattern[i].dash, length);
        ThickPolyline(canvas, {from + unit * s, from + unit * e});
    }
}

std::vector<std::vector<QPointF>> CurvePieces(const std::function<double(double)>& y, double left,
                                              double right, double plotHeight, double step) {
    std::vector<std::vector<QPointF>> pieces;
    if (!(step > 0) || !(right > left)) return pieces;
    auto inside = [&](double v) { return v >= 0 && v <= plotHeight; };
    // Where the curve leaves the plot between an inside column and an outside one.
    auto edge = [&](double in, double out) {
        // `in` holds an inside column throughout, so the point returned is on the plot, never just
        // past it.
        for (int i = 0; i < 40; ++i) {
            const double middle = (in + out) / 2;
            (inside(y(middle)) ? in : out) = middle;
        }
        const double v = y(in);
        return QPointF(in, std::clamp(v, 0.0, plotHeight));
    };
    std::vector<QPointF> piece;
    double previousX = left;
    bool previousInside = false;
    // The last sample falls exactly on `right`, even when the step does not divide the width. An
    // excursion that starts and ends between two samples goes unseen.
    for (double x = left;; x = std::min(x + step, right)) {
        const double v = y(x);
        const bool now = inside(v);
        if (now && !previousInside && x > left) piece.push_back(edge(x, previousX));
        if (now) piece.push_back(QPointF(x, v));
        if (!now && previousInside) {
            piece.push_back(edge(previousX, x));
            pieces.push_back(std::move(piece));
            // A moved-from vector has unspecified contents; the next piece must start empty.
            piece.clear();
        }
        previousX = x;
        previousInside = now;
        if (x >= right) break;
    }
    if (piece.size() >= 2) pieces.push_back(std::move(piece));
    return pieces;
}

}  // namespace graph::linework
