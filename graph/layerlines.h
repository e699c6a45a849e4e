#pragma once

#include <QPointF>
#include <QRgb>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace platform {
class Canvas;
}

// The pieces the layers over the points (the split, the mixture) draw their lines with, in
// picture pixels.
namespace graph::linework {

// The plot's left edge, x = 55; its right edge is graphWidth + 20, its bottom graphHeight - 35.
inline constexpr double kPlotLeft = 55;

// The straight piece from a to b inside the rectangle, by Liang and Barsky; none when it misses.
std::vector<QPointF> ClipSegment(QPointF a, QPointF b, double left, double right, double top,
                                 double bottom);

// The colour of one of the program's three colour names; nullopt keeps the pen.
std::optional<QRgb> NamedColour(const QString& name);

// A polyline two pixels thick: drawn again one pixel to the right, one down and both, so that
// a curve of any slope has the same weight.
void ThickPolyline(platform::Canvas& canvas, const std::vector<QPointF>& points);

// Dashes along a straight piece, the first at its start: the pattern's pairs of a dash's length
// and the gap after it, repeated.
struct DashPair {
    double dash, gap;
};
void DashedLine(platform::Canvas& canvas, const std::vector<QPointF>& line,
                const std::vector<DashPair>& pattern);

// The pieces of the curve y(x) that lie on the plot's height (0 to plotHeight), sampled every
// `step` pixels from `left` to `right`; where the curve leaves the plot between two samples the
// piece ends on the edge, found by bisection.
std::vector<std::vector<QPointF>> CurvePieces(const std::function<double(double)>& y, double left,
                                              double right, double plotHeight, double step);

}  // namespace graph::linework
