/*
 * Turns the result of a mixture analysis into lines and bands on the plot. MixtureLayerOf keeps
 * what is drawn, MixtureLayerCurves and MarkThresholds convert it to picture pixels without
 * touching a canvas, and the Draw functions paint it. Bands and lines are painted by separate
 * calls, bands first, so that the lines lie on top. Both draw only if the layer's data set is
 * shown on the axis it was fitted on. The legend uses the same dashes and tint as the plot.
 */
#include "graph/mixturelayer.h"

#include <algorithm>
#include <cmath>

#include "analysis/populations.h"
#include "graph/layerlines.h"
#include "graph/plotseries.h"
#include "platform/canvas.h"
#include "platform/convert.h"

namespace graph {

namespace {

using linework::kPlotLeft;

int R(double v) { return platform::RoundHalfEven(v); }

// Sigma must be positive because z divides by it. A share of 0 passes: that population still gets
// its own line but adds nothing to the mixture.
bool Usable(const analysis::MixtureComponent& p) {
    return std::isfinite(p.location) && std::isfinite(p.sigma) && p.sigma > 0 &&
           std::isfinite(p.share) && p.share >= 0;
}

// The axis variable y (ln x or x) at picture column x.
double AxisValueAt(XScale axis, double c, int graphWidth, double x) {
    // Three decades span graphWidth - 25 pixels, so callers must rule out a width of 25. With c =
    // 1 and a width of 325, column 155 is 100 pixels in, one decade, and gives ln 10, about 2.303.
    // The factor log(10) turns the decimal logarithm into the natural one the fit uses.
    if (axis == XScale::Logarithmic)
        return (std::log10(c) + (x - kPlotLeft) * 3.0 / (graphWidth - 25)) * std::log(10.0);
    return LinearPixelXToGrade(x, c, graphWidth);
}

// The column of a content; none for a content the axis cannot place.
std::optional<double> ColumnOf(XScale axis, double c, int graphWidth, double content) {
    if (!std::isfinite(content)) return std::nullopt;
    if (axis == XScale::Logarithmic) {
        if (!(content > 0)) return std::nullopt;
        return LogGradeToPixelX(content, c, graphWidth);
    }
    return LinearGradeToPixelX(content, c, graphWidth);
}

// The populations' dashes, by their number from 1.
const std::vector<linework::DashPair>& PopulationDashes(int population) {
    static const std::vector<std::vector<linework::DashPair>> patterns = {
        {{12, 7}}, {{4, 4}}, {{12, 4}, {3, 4}}, {{2, 4}}};
    const int n = static_cast<int>(patterns.size());
    // The number wraps round the list, also below 1: population 5 takes the first pattern again,
    // and population 0 the fourth.
    return patterns[static_cast<std::size_t>(((population - 1) % n + n) % n)];
}

// Columns from x0 to x1 (both painted), rows from top to bottom (both painted).
void Columns(platform::Canvas& canvas, int x0, int x1, int top, int bottom) {
    for (int x = x0; x <= x1; ++x) {
        canvas.MoveTo(x, top);
        // The pixel a line ends on is not painted, so the end is given one row further.
        canvas.LineTo(x, bottom + 1);
    }
}

// The same pixels row by row, as a bitmap lays them out: for a wide area.
void Rows(platform::Canvas& canvas, int x0, int x1, int top, int bottom) {
    for (int y = top; y <= bottom; ++y) {
        canvas.MoveTo(x0, y);
        canvas.LineTo(x1 + 1, y);
    }
}

// The layer's data set is shown on the layer's axis, and the coefficient can draw.
std::optional<double> DrawingCoefficient(const MainState& state, const MixtureLayer& layer,
                                         const QString& coefficientText) {
    // A shown data set's field holds the set's own number, not 1 for each, hence the different
    // comparisons.
    const std::int32_t shown[] = {state.SeriesActive1 == 1, state.SeriesActive2 == 2,
                                  state.SeriesActive3 == 3};
    const std::optional<DataSetId> set = DataSetOfNumber(layer.dataSet);
    if (!set || !shown[IndexOf(*set)]) return std::nullopt;
    // Locations and sigmas are in the units of the layer's axis, ln x or x, and would land in
    // wrong places on the other one.
    if (ScaleOfMode(state.ScaleMode) != layer.axis) return std::nullopt;
    return UsableCoefficient(coefficientText);
}

void SetNamedPen(platform::Canvas& canvas, const QString& colourName) {
    if (const std::optional<QRgb> colour = linework::NamedColour(colourName))
        canvas.SetPenColor(*colour);
}

// The thresholds' columns and their intervals' bands of the curves, cut to the plot.
void MarkThresholds(MixtureCurves& curves, const MixtureLayer& layer, double coefficient,
                    int graphWidth) {
    const double right = static_cast<double>(graphWidth) + 20;
    const XScale axis = layer.axis;
    auto onPlot = [&](double x) { return x >= kPlotLeft && x <= right; };
    // Each threshold adds one entry to both lists, empty when there is nothing to draw, so the
    // indices keep matching layer.thresholds.
    for (const MixtureThreshold& t : layer.thresholds) {
        std::optional<double> column =
            t.value ? ColumnOf(axis, coefficient, graphWidth, *t.value) : std::nullopt;
        curves.thresholds.push_back(column && onPlot(*column) ? column : std::nullopt);

        std::optional<MixtureBand> band;
        if (t.interval && std::isfinite(t.interval->low) && std::isfinite(t.interval->high) &&
            t.interval->low <= t.interval->high) {
            // On the logarithmic axis a low end of 0 or less has no column, yet the interval
            // reaches beyond the left edge, so the band starts there. A high end of 0 or less
            // leaves no band at all.
            const std::optional<double> low =
                axis == XScale::Logarithmic && !(t.interval->low > 0)
                    ? std::optional<double>(kPlotLeft)
                    : ColumnOf(axis, coefficient, graphWidth, t.interval->low);
            const std::optional<double> high =
                ColumnOf(axis, coefficient, graphWidth, t.interval->high);
            // The band must touch the plot before it is cut. With a width of 400 the right edge is
            // 420: columns 30 to 100 become 55 to 100, while 430 to 500 give no band.
            if (low && high && *high >= kPlotLeft && *low <= right)
                band = MixtureBand{std::max(*low, kPlotLeft), std::min(*high, right)};
        }
        curves.bands.push_back(band);
    }
}

}  // namespace

std::optional<MixtureLayer> MixtureLayerOf(int dataSet, const analysis::MixtureResult& result) {
    // A failed or cancelled analysis, or one without components, gives no layer, so the code below
    // can count on at least one population.
    if (!result.problem.empty() || result.cancelled || result.fit.components.empty())
        return std::nullopt;
    MixtureLayer layer;
    layer.dataSet = dataSet;
    layer.axis = result.axis;
    layer.components = result.fit.components;
    for (std::size_t i = 0; i < result.thresholds.size(); ++i) {
        MixtureThreshold t;
        t.value = result.thresholds[i].value;
        // The list of intervals may be shorter than the thresholds, or empty; the thresholds left
        // over are drawn without a band.
        if (i < result.thresholdIntervals.size()) t.interval = result.thresholdIntervals[i];
        layer.thresholds.push_back(t);
    }
    return layer;
}

MixtureCurves MixtureLayerCurves(const MixtureLayer& layer, double coefficient, int graphWidth,
                                 int graphHeight, double step) {
    MixtureCurves curves;
    const double plotHeight = static_cast<double>(graphHeight) - 35;
    const double right = static_cast<double>(graphWidth) + 20;
    // Written as !(a > b) so that a NaN coefficient or step is refused too. The width test keeps
    // the divisor in AxisValueAt positive.
    if (!(coefficient > 0) || graphWidth <= 25 || !(plotHeight > 0) || !(step > 0)) return curves;
    const int ph = graphHeight - 35;
    const XScale axis = layer.axis;
    auto z = [&](const analysis::MixtureComponent& p, double x) {
        return (AxisValueAt(axis, coefficient, graphWidth, x) - p.location) / p.sigma;
    };

    bool allUsable = !layer.components.empty();
    double total = 0;
    for (const analysis::MixtureComponent& p : layer.components) {
        if (!Usable(p)) {
            // The empty piece holds the place, because DrawMixtureLayer picks the dashes by index.
            // One unusable population also drops the mixture curve, which would otherwise leave
            // out its share.
            curves.populations.emplace_back();
            allUsable = false;
            continue;
        }
        total += p.share;
        // Each population is taken as a straight line on this plot, so its heights at the two plot
        // edges are enough; the clipping then cuts it to the plot's height.
        const QPointF a(kPlotLeft, ZToPixelY(z(p, kPlotLeft), ph));
        const QPointF b(right, ZToPixelY(z(p, right), ph));
        curves.populations.push_back(linework::ClipSegment(a, b, kPlotLeft, right, 0, plotHeight));
    }
    if (allUsable && total > 0) {
        auto y = [&](double x) {
            const double v = AxisValueAt(axis, coefficient, graphWidth, x);
            double mixed = 0;
            // Dividing by the total lets the shares add up to something other than 1. Shares 0.6
            // and 0.2 with probabilities 0.5 and 1 give 0.5 / 0.8 = 0.625. The clamp stops
            // rounding from pushing the quotient past 1. A height that is not finite counts as
            // outside the plot in CurvePieces.
            for (const analysis::MixtureComponent& p : layer.components)
                mixed += p.share * NormalCdf((v - p.location) / p.sigma);
            return ZToPixelY(NormalQuantile(std::clamp(mixed / total, 0.0, 1.0)), ph);
        };
        curves.mixture = linework::CurvePieces(y, kPlotLeft, right, plotHeight, step);
    }

    MarkThresholds(curves, layer, coefficient, graphWidth);
    return curves;
}

QRgb MixtureBandTint(QRgb colour) {
    // Keeps a fifth of the colour's distance from white, in whole numbers: black becomes 204, 204,
    // 204 and the red 255, 90, 90 becomes 255, 222, 222.
    auto tint = [](int c) { return 255 - (255 - c) / 5; };
    return qRgb(tint(qRed(colour)), tint(qGreen(colour)), tint(qBlue(colour)));
}

void DrawMixtureBands(platform::Canvas& canvas, const MainState& state, const MixtureLayer& layer,
                      const QString& coefficientText, const QString& colourName) {
    const std::optional<double> c = DrawingCoefficient(state, layer, coefficientText);
    if (!c) return;
    // MarkThresholds does not check the size itself, unlike MixtureLayerCurves, so it is checked
    // here.
    if (state.GraphWidth <= 25 || state.GraphHeight <= 35) return;
    MixtureCurves curves;  // the bands only: the lines come last
    MarkThresholds(curves, layer, *c, state.GraphWidth);
    const QRgb before = canvas.PenColor();
    // An unknown colour name gives the tint of black, not of the current pen, whose colour the
    // lines would keep.
    const QRgb tint = MixtureBandTint(linework::NamedColour(colourName).value_or(qRgb(0, 0, 0)));
    const int bottom = state.GraphHeight - 35;
    canvas.SetPenColor(tint);
    for (const std::optional<MixtureBand>& band : curves.bands)
        if (band) Rows(canvas, R(band->left), R(band->right), 0, bottom);
    // The steps after this one draw with the pen they found.
    canvas.SetPenColor(before);
}

void DrawMixtureLayer(platform::Canvas& canvas, const MainState& state, const MixtureLayer& layer,
                      const QString& coefficientText, const QString& colourName) {
    const std::optional<double> c = DrawingCoefficient(state, layer, coefficientText);
    if (!c) return;
    const MixtureCurves curves = MixtureLayerCurves(layer, *c, state.GraphWidth, state.GraphHeight);
    // The pen stays in this colour after the call; only DrawMixtureBands puts the old one back.
    SetNamedPen(canvas, colourName);
    for (std::size_t i = 0; i < curves.populations.size(); ++i)
        linework::DashedLine(canvas, curves.populations[i],
                             PopulationDashes(static_cast<int>(i) + 1));
    for (const std::vector<QPointF>& piece : curves.mixture) linework::ThickPolyline(canvas, piece);
    const int bottom = state.GraphHeight - 35;
    // Two columns wide, to match the two-pixel weight of the other lines.
    for (const std::optional<double>& x : curves.thresholds)
        if (x) Columns(canvas, R(*x), R(*x) + 1, 0, bottom);
}

void DrawMixtureLegendLine(platform::Canvas& canvas, const QString& colourName, MixtureLine line,
                           int population, double x0, double x1, double y, double top,
                           double bottom) {
    SetNamedPen(canvas, colourName);
    const std::vector<QPointF> piece = {QPointF(x0, y), QPointF(x1, y)};
    switch (line) {
        case MixtureLine::Population:
            linework::DashedLine(canvas, piece, PopulationDashes(population));
            break;
        case MixtureLine::Mixture:
            linework::ThickPolyline(canvas, piece);
            break;
        case MixtureLine::Threshold: {
            // The named colour was set above, so this keeps it for the threshold's line while the
            // tint paints the sample band beneath.
            const QRgb pen = canvas.PenColor();
            canvas.SetPenColor(
                MixtureBandTint(linework::NamedColour(colourName).value_or(qRgb(0, 0, 0))));
            Columns(canvas, R(x0), R(x1), R(top), R(bottom));
            canvas.SetPenColor(pen);
            // For x0 = 10 and x1 = 40 the line takes columns 25 and 26.
            const int middle = R((x0 + x1) / 2);
            Columns(canvas, middle, middle + 1, R(top), R(bottom));
            break;
        }
    }
}

}  // namespace graph
