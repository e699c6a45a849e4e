#include "graph/splitlayer.h"

#include <QRgb>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "graph/plotseries.h"
#include "platform/canvas.h"
#include "platform/convert.h"

namespace graph {

namespace {

constexpr double kPlotLeft = 55;

bool Usable(const PopulationParameters& p, XScale axis) {
    if (!p.valid) return false;
    const double sigma = axis == XScale::Logarithmic ? p.sigmaLog10 : p.sd;
    const double centre = axis == XScale::Logarithmic ? p.median : p.mean;
    return std::isfinite(sigma) && sigma > 0 && std::isfinite(centre) &&
           (axis == XScale::Linear || centre > 0);
}

// z of a population at picture column x.
double PopulationZ(const PopulationParameters& p, XScale axis, double c, int graphWidth, double x) {
    if (axis == XScale::Logarithmic) {
        const double log10Grade = std::log10(c) + (x - kPlotLeft) * 3.0 / (graphWidth - 25);
        return (log10Grade - std::log10(p.median)) / p.sigmaLog10;
    }
    return (LinearPixelXToGrade(x, c, graphWidth) - p.mean) / p.sd;
}

// The straight piece from (x0, y0) to (x1, y1) inside the rectangle, by Liang and Barsky.
std::vector<QPointF> ClipSegment(QPointF a, QPointF b, double left, double right, double top,
                                 double bottom) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const std::array<double, 4> p = {-dx, dx, -dy, dy};
    const std::array<double, 4> q = {a.x() - left, right - a.x(), a.y() - top, bottom - a.y()};
    for (std::size_t i = 0; i < 4; ++i) {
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

// Nearest colour of the program's three names; nullopt keeps the pen.
std::optional<QRgb> NamedColour(const QString& name) {
    if (name == QStringLiteral("Зеленый")) return qRgb(0, 128, 0);
    if (name == QStringLiteral("Красный")) return qRgb(255, 90, 90);
    if (name == QStringLiteral("Черный")) return qRgb(0, 0, 0);
    return std::nullopt;
}

int R(double v) { return platform::RoundHalfEven(v); }

// The lines are two pixels thick: each is drawn again one pixel to the right, one down and
// both, so that a curve of any slope has the same weight.
constexpr std::array<std::array<int, 2>, 4> kBrush = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};

void Polyline(platform::Canvas& canvas, const std::vector<QPointF>& points) {
    if (points.size() < 2) return;
    for (const auto& offset : kBrush) {
        canvas.MoveTo(R(points[0].x()) + offset[0], R(points[0].y()) + offset[1]);
        for (std::size_t i = 1; i < points.size(); ++i)
            canvas.LineTo(R(points[i].x()) + offset[0], R(points[i].y()) + offset[1]);
    }
}

// Population A's dashes, and B's where the two are told apart.
struct Dashes {
    double dash, gap;
};
constexpr Dashes kLongDashes{12, 7};
constexpr Dashes kShortDashes{4, 4};

// Dashes along a straight piece, the first at its start.
void DashedLine(platform::Canvas& canvas, const std::vector<QPointF>& line,
                Dashes dashes = kLongDashes) {
    if (line.size() != 2) return;
    const QPointF from = line[0];
    const QPointF along = line[1] - line[0];
    const double length = std::hypot(along.x(), along.y());
    if (!(length > 0)) return;
    const QPointF unit = along / length;
    for (double s = 0; s < length; s += dashes.dash + dashes.gap) {
        const double e = std::min(s + dashes.dash, length);
        Polyline(canvas, {from + unit * s, from + unit * e});
    }
}

}  // namespace

SplitCurves SplitLayerCurves(const Partition& partition, XScale axis, double coefficient,
                             int graphWidth, int graphHeight, double step) {
    SplitCurves curves;
    const double plotHeight = static_cast<double>(graphHeight) - 35;
    const double right = static_cast<double>(graphWidth) + 20;
    if (!partition.bends || !(coefficient > 0) || graphWidth <= 25 || !(plotHeight > 0) ||
        !(step > 0))
        return curves;
    const int ph = graphHeight - 35;
    auto line = [&](const PopulationParameters& p) -> std::vector<QPointF> {
        if (!Usable(p, axis)) return {};
        const QPointF a(kPlotLeft,
                        ZToPixelY(PopulationZ(p, axis, coefficient, graphWidth, kPlotLeft), ph));
        const QPointF b(right, ZToPixelY(PopulationZ(p, axis, coefficient, graphWidth, right), ph));
        return ClipSegment(a, b, kPlotLeft, right, 0, plotHeight);
    };
    curves.lineA = line(partition.lower);
    curves.lineB = line(partition.upper);
    if (!Usable(partition.lower, axis) || !Usable(partition.upper, axis)) return curves;

    const double f = partition.share;
    auto y = [&](double x) {
        const double mixed =
            f * NormalCdf(PopulationZ(partition.lower, axis, coefficient, graphWidth, x)) +
            (1 - f) * NormalCdf(PopulationZ(partition.upper, axis, coefficient, graphWidth, x));
        return ZToPixelY(NormalQuantile(mixed), ph);
    };
    auto inside = [&](double v) { return v >= 0 && v <= plotHeight; };
    // Where the curve leaves the plot between an inside column and an outside one.
    auto edge = [&](double in, double out) {
        for (int i = 0; i < 40; ++i) {
            const double middle = (in + out) / 2;
            (inside(y(middle)) ? in : out) = middle;
        }
        const double v = y(in);
        return QPointF(in, std::clamp(v, 0.0, plotHeight));
    };
    std::vector<QPointF> piece;
    double previousX = kPlotLeft;
    bool previousInside = false;
    for (double x = kPlotLeft;; x = std::min(x + step, right)) {
        const double v = y(x);
        const bool now = inside(v);
        if (now && !previousInside && x > kPlotLeft) piece.push_back(edge(x, previousX));
        if (now) piece.push_back(QPointF(x, v));
        if (!now && previousInside) {
            piece.push_back(edge(previousX, x));
            curves.mixture.push_back(std::move(piece));
            piece.clear();
        }
        previousX = x;
        previousInside = now;
        if (x >= right) break;
    }
    if (piece.size() >= 2) curves.mixture.push_back(std::move(piece));
    return curves;
}

void DrawSplitLayer(platform::Canvas& canvas, const MainState& state, const SplitLayer& layer,
                    const QString& coefficientText, const QString& colourName,
                    bool distinctDashes) {
    const std::int32_t shown[] = {state.SeriesActive1 == 1, state.SeriesActive2 == 2,
                                  state.SeriesActive3 == 3};
    const std::optional<DataSetId> set = DataSetOfNumber(layer.dataSet);
    if (!set || !shown[IndexOf(*set)]) return;
    if (ScaleOfMode(state.ScaleMode) != layer.axis) return;
    const std::optional<double> c = UsableCoefficient(coefficientText);
    if (!c) return;
    const SplitCurves curves =
        SplitLayerCurves(layer.partition, layer.axis, *c, state.GraphWidth, state.GraphHeight);
    if (const std::optional<QRgb> colour = NamedColour(colourName)) canvas.SetPenColor(*colour);
    DashedLine(canvas, curves.lineA);
    DashedLine(canvas, curves.lineB, distinctDashes ? kShortDashes : kLongDashes);
    for (const std::vector<QPointF>& piece : curves.mixture) Polyline(canvas, piece);
}

void DrawSplitLegendLine(platform::Canvas& canvas, const QString& colourName, SplitLine line,
                         double x0, double x1, double y) {
    if (const std::optional<QRgb> colour = NamedColour(colourName)) canvas.SetPenColor(*colour);
    const std::vector<QPointF> piece = {QPointF(x0, y), QPointF(x1, y)};
    switch (line) {
        case SplitLine::PopulationA:
            DashedLine(canvas, piece, kLongDashes);
            break;
        case SplitLine::PopulationB:
            DashedLine(canvas, piece, kShortDashes);
            break;
        case SplitLine::Mixture:
            Polyline(canvas, piece);
            break;
    }
}

}  // namespace graph
