/*
 * Turns a two-population split into picture geometry and strokes it on a canvas. The geometry step
 * computes each population's z at a pixel column, maps z to a row and cuts the result to the plot.
 * The drawing step first checks that the picture's state suits the layer, then sets the pen and
 * strokes the pieces. The legend strokes share the same dash tables and line helpers. Nothing is
 * kept between calls, but drawing leaves the pen in the colour it set.
 */
#include "graph/splitlayer.h"

#include <QRgb>
#include <cmath>
#include <optional>

#include "graph/layerlines.h"
#include "graph/plotseries.h"
#include "platform/canvas.h"

namespace graph {

namespace {

using linework::kPlotLeft;

// Must hold before PopulationZ is called: the spread is a divisor there, and the logarithmic axis
// takes the logarithm of the centre.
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
        // Three decades span graphWidth - 25 pixels: with c = 0.01 and graphWidth 825, x = 455 is
        // 400 pixels in, so log10 of the grade is -2 + 1.5 = -0.5.
        const double log10Grade = std::log10(c) + (x - kPlotLeft) * 3.0 / (graphWidth - 25);
        return (log10Grade - std::log10(p.median)) / p.sigmaLog10;
    }
    return (LinearPixelXToGrade(x, c, graphWidth) - p.mean) / p.sd;
}

// Population A's dashes, and B's where the two are told apart.
const std::vector<linework::DashPair> kLongDashes = {{12, 7}};
const std::vector<linework::DashPair> kShortDashes = {{4, 4}};

}  // namespace

SplitCurves SplitLayerCurves(const Partition& partition, XScale axis, double coefficient,
                             int graphWidth, int graphHeight, double step) {
    SplitCurves curves;
    const double plotHeight = static_cast<double>(graphHeight) - 35;
    const double right = static_cast<double>(graphWidth) + 20;
    // The negated comparisons also turn away NaN. A width of 25 would make the divisor in
    // PopulationZ zero.
    if (!partition.bends || !(coefficient > 0) || graphWidth <= 25 || !(plotHeight > 0) ||
        !(step > 0))
        return curves;
    const int ph = graphHeight - 35;
    auto line = [&](const PopulationParameters& p) -> std::vector<QPointF> {
        if (!Usable(p, axis)) return {};
        const QPointF a(kPlotLeft,
                        ZToPixelY(PopulationZ(p, axis, coefficient, graphWidth, kPlotLeft), ph));
        const QPointF b(right, ZToPixelY(PopulationZ(p, axis, coefficient, graphWidth, right), ph));
        return linework::ClipSegment(a, b, kPlotLeft, right, 0, plotHeight);
    };
    curves.lineA = line(partition.lower);
    curves.lineB = line(partition.upper);
    // The mixture needs both populations; a single usable one still keeps its own line.
    if (!Usable(partition.lower, axis) || !Usable(partition.upper, axis)) return curves;

    const double f = partition.share;
    auto y = [&](double x) {
        // Shares are mixed as probabilities, not as z: with f = 0.5, z of 0 and 2 give about
        // 0.739, which is z 0.64 and not 1. The result is therefore curved and has to be sampled.
        const double mixed =
            f * NormalCdf(PopulationZ(partition.lower, axis, coefficient, graphWidth, x)) +
            (1 - f) * NormalCdf(PopulationZ(partition.upper, axis, coefficient, graphWidth, x));
        return ZToPixelY(NormalQuantile(mixed), ph);
    };
    curves.mixture = linework::CurvePieces(y, kPlotLeft, right, plotHeight, step);
    return curves;
}

void DrawSplitLayer(platform::Canvas& canvas, const MainState& state, const SplitLayer& layer,
                    const QString& coefficientText, const QString& colourName,
                    bool distinctDashes) {
    const std::int32_t shown[] = {state.SeriesActive1 == 1, state.SeriesActive2 == 2,
                                  state.SeriesActive3 == 3};
    const std::optional<DataSetId> set = DataSetOfNumber(layer.dataSet);
    if (!set || !shown[IndexOf(*set)]) return;
    // A mode without a grade axis gives an empty optional, which compares unequal to either axis
    // and so also ends here.
    if (ScaleOfMode(state.ScaleMode) != layer.axis) return;
    const std::optional<double> c = UsableCoefficient(coefficientText);
    if (!c) return;
    const SplitCurves curves =
        SplitLayerCurves(layer.partition, layer.axis, *c, state.GraphWidth, state.GraphHeight);
    if (const std::optional<QRgb> colour = linework::NamedColour(colourName))
        canvas.SetPenColor(*colour);
    linework::DashedLine(canvas, curves.lineA, kLongDashes);
    linework::DashedLine(canvas, curves.lineB, distinctDashes ? kShortDashes : kLongDashes);
    for (const std::vector<QPointF>& piece : curves.mixture) linework::ThickPolyline(canvas, piece);
}

void DrawSplitLegendLine(platform::Canvas& canvas, const QString& colourName, SplitLine line,
                         double x0, double x1, double y) {
    if (const std::optional<QRgb> colour = linework::NamedColour(colourName))
        canvas.SetPenColor(*colour);
    const std::vector<QPointF> piece = {QPointF(x0, y), QPointF(x1, y)};
    switch (line) {
        case SplitLine::PopulationA:
            linework::DashedLine(canvas, piece, kLongDashes);
            break;
        case SplitLine::PopulationB:
            // Matches the picture only where the layer was drawn with distinctDashes.
            linework::DashedLine(canvas, piece, kShortDashes);
            break;
        case SplitLine::Mixture:
            linework::ThickPolyline(canvas, piece);
            break;
    }
}

}  // namespace graph
