/*
 * Turns a data set's cumulative table into plot pixels, and converts between coefficient texts and
 * numbers. The axis conversions share NearestIndex: a value is first snapped to an entry of its
 * axis, and the pixel comes from that entry, so points land only on a fixed set of positions.
 * BuildPlotSeries reads all cells, then writes the labels, then fills Y, and reads the coefficient
 * for X last. It depends on the plot size and scale tables already held in the state;
 * PrepareGraphCanvas supplies the size.
 */
#include "graph/plotseries.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>

#include "platform/convert.h"
#include "platform/grid.h"
#include "tables/scaletables.h"

namespace graph {

namespace {

// The bounds of the searches below are table indices, not values, so they must change together
// with the tables they index.
constexpr int kFirstLevel = 1;
constexpr int kLastLevel = 81;
constexpr int kFirstTick = 66;  // tick value 0.1
constexpr int kTickOne = 131;   // 1.0
constexpr int kTickTwentyFour = 210;
constexpr int kLastTick = 261;  // 100
constexpr int kFirstStep = 2;   // half steps of the linear axis: c .. 60.5 c
constexpr int kLastStep = 121;

// Index of the entry nearest to b among first..last, whose values rise or fall steadily.
// The scan goes upwards and only a strictly smaller distance replaces the best, so ties keep
// the lower index. A b beyond either end of the entries takes that end: its distances to all
// entries may be equal in floating point, and the nearest end must still win.
template <typename Value>
int NearestIndex(int first, int last, double b, Value value) {
    const double v1 = value(first);
    const double v2 = value(last);
    // Equal ends, as with a coefficient of 0, leave no direction to clamp in; the scan then finds
    // only ties and returns `first`.
    if (v1 != v2) {
        // The larger end may be either index, because the mirrored probabilities below 0.5 are
        // searched as 1 - value, which runs the other way.
        if (b > std::max(v1, v2)) return v1 > v2 ? first : last;
        if (b < std::min(v1, v2)) return v1 < v2 ? first : last;
    }
    // A NaN b never compares smaller, so it also ends at `first`.
    int best = first;
    double bestDistance = std::fabs(v1 - b);
    for (int i = first + 1; i <= last; ++i) {
        const double d = std::fabs(value(i) - b);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

double ProbabilityToPixelY(double p, int plotHeight, const std::vector<double>& normProb,
                           const std::vector<double>& normQuantile) {
    const double half = plotHeight / 2.0;
    // Pixel rows grow downwards, so the upper half subtracts from the middle row and the lower
    // half adds. With plotHeight 665 the middle is 332.5; a z of half the scale limit gives 166.25
    // here and 498.75 in the mirrored branch.
    if (p >= 0.5) {
        const int j = NearestIndex(kFirstLevel, kLastLevel, p, [&](int i) { return normProb[i]; });
        const double z = normQuantile[j];
        return half - half * z / tables::ProbScaleLimit;
    }
    const int j = NearestIndex(kFirstLevel, kLastLevel, p, [&](int i) { return 1 - normProb[i]; });
    const double z = normQuantile[j];
    return half + half * z / tables::ProbScaleLimit;
}

double LogScalePixelX(double b, double c, int graphWidth, const std::vector<double>& tickValue,
                      const std::vector<double>& logTick) {
    const int t =
        NearestIndex(kFirstTick, kLastTick, b, [&](int i) { return c * tickValue[i] * 10; });
    // The three decades share the width after the first 25 pixels: at width 800 a logTick of 0
    // gives 775 / 3 + 25 = 283.33, before the offset.
    const double x0 = (1 + logTick[t]) / 3 * (graphWidth - 25) + 25;
    if (c >= 1) return x0 + 30;  // a coefficient above 1 (typed by hand) is placed like 1
    // The shrinking offset keeps points near the grid lines, which DrawLogAxis places with the
    // rounded factors 0.333 and 0.66. At width 800 and a logTick of 2 the grid position is about
    // 824.6, and 800 + 26 gives 826.
    if (t <= kTickOne) return x0 + 30;
    if (t <= kTickTwentyFour) return x0 + 28;
    return x0 + 26;
}

double LinearScalePixelX(double b, double c, int graphWidth) {
    const int k =
        NearestIndex(kFirstStep, kLastStep, b, [&](int i) { return c * (i / 120.0 * 60); });
    // For c = 1 and b = 10 the nearest step is k = 20, so at width 800 x is 775 / 122 * 20 + 55,
    // about 182.05.
    return (graphWidth - 25) / 122.0 * k + 25 + 30;
}

PlacedGrades PlacedGradesOf(XScale scale, double c) {
    // The values the builders snap to, computed as they compute them.
    if (scale == XScale::Logarithmic) return {c * 0.1 * 10, c * 100.0 * 10};
    // Keep the order of the operations as in LinearScalePixelX: a simplified formula could differ
    // in the last bit and make a boundary exactly on the limit compare as outside.
    return {c * (kFirstStep / 120.0 * 60), c * (kLastStep / 120.0 * 60)};
}

// Parsing the decimal text gives the nearest double, which repeated multiplication would not
// guarantee; PowerOfTenExponent relies on this for its exact comparison.
double PowerOfTen(int k) { return (QByteArray("1e") + QByteArray::number(k)).toDouble(); }

std::optional<int> PowerOfTenExponent(double c) {
    // Written as a negation so that NaN is rejected too.
    if (!(c > 0) || !std::isfinite(c)) return std::nullopt;
    // The logarithm is only a guess, so its neighbours are tried as well. For c = 2 the guess is
    // 0; 0.1, 1 and 10 all differ from 2, and the result is nullopt.
    const int guess = static_cast<int>(std::lround(std::log10(c)));
    for (int k = guess - 1; k <= guess + 1; ++k)
        if (PowerOfTen(k) == c) return k;
    return std::nullopt;
}

QString PowerOfTenText(int k) {
    static const char* const kListTexts[] = {"1", "0,1", "0,01", "0,001"};
    // The exponent negated is the list index: k = -2 gives "0,01". The comma is kept in every
    // locale because ListCoefficient compares these exact texts.
    if (k <= 0 && k >= -3) return QString::fromLatin1(kListTexts[-k]);
    return platform::FloatToStr(PowerOfTen(k));
}

std::optional<double> ListCoefficient(const QString& text) {
    if (text == QLatin1String("1")) return 1;
    if (text == QLatin1String("0,1")) return 0.1;
    if (text == QLatin1String("0,01")) return 0.01;
    if (text == QLatin1String("0,001")) return 0.001;
    return std::nullopt;
}

double CoefficientValue(const QString& text) {
    // The list texts go first, since a locale with another decimal sign may not read "0,1" as a
    // tenth.
    if (const std::optional<double> listed = ListCoefficient(text)) return *listed;
    return platform::StrToFloat(text);
}

std::optional<double> UsableCoefficient(const QString& text) {
    try {
        const double c = CoefficientValue(text);
        if (c > 0) return c;
    } catch (const platform::Error&) {
    }
    return std::nullopt;
}

void BuildPlotSeries(MainState& state, const platform::Grid& cumulative, int binCount,
                     DoubleArray& plotX, DoubleArray& plotY, XScale scale,
                     const QString& coefficientText, platform::Canvas& canvas) {
    // This and the resizing below happen before any cell is read, so they remain even when a cell
    // throws.
    state.DrawMode = 2;
    const int n = binCount < 0 ? 0 : binCount;
    DoubleArray fractions;
    DoubleArray bounds;
    SetLength(fractions, n + 1);
    SetLength(bounds, n + 1);
    SetLength(plotX, n + 1);
    SetLength(plotY, n + 1);

    // Every cell is converted before anything is drawn, so a bad cell leaves no labels behind.
    for (int i = 1; i <= n; ++i) {
        fractions[i] = platform::StrToFloat(cumulative.Cell(2, i));
        bounds[i] = platform::StrToFloat(cumulative.Cell(1, i));
    }

    double largest = -1000000000;
    for (int i = 1; i <= n; ++i)
        if (bounds[i] > largest) largest = bounds[i];

    // Boundary labels under the plot, placed linearly whatever the scale; the next redraw
    // paints over them.
    const int labelY = state.GraphHeight - 55;
    for (int i = 1; i <= n; ++i) {
        // The largest boundary lands at GraphWidth: with a largest of 100 and width 800, a
        // boundary of 50 is labelled at 400.
        const double x = platform::Divide(bounds[i] * 100, largest) / 100 * state.GraphWidth;
        canvas.TextOut(platform::RoundHalfEven(x), labelY, platform::FloatToStr(bounds[i]));
    }

    const int plotHeight = state.GraphHeight - 35;
    for (int i = 1; i <= n; ++i)
        plotY[i] = ProbabilityToPixelY(fractions[i], plotHeight, state.NormProbTable,
                                       state.NormQuantileTable);

    // Without rows the coefficient text is never parsed, so an unreadable one does not throw.
    if (n == 0) return;
    const double c = CoefficientValue(coefficientText);
    for (int i = 1; i <= n; ++i) {
        plotX[i] = scale == XScale::Logarithmic
                       ? LogScalePixelX(bounds[i], c, state.GraphWidth, state.TickValueTable,
                                        state.LogTickTable)
                       : LinearScalePixelX(bounds[i], c, state.GraphWidth);
    }
}

void PrepareGraphCanvas(MainState& state, platform::Canvas& canvas) {
    // The size must be set first, as the erasing and the axis lines below use it.
    state.GraphWidth = 800;
    state.GraphHeight = 700;
    canvas.SetPenColor(qRgb(255, 255, 255));
    for (int y = 0; y <= state.GraphHeight + 165; ++y) {
        canvas.MoveTo(0, y);
        canvas.LineTo(state.GraphWidth - 10, y);
    }
    // The pen is left black for whatever is drawn next.
    canvas.SetPenColor(qRgb(0, 0, 0));
    canvas.MoveTo(25, 0);
    canvas.LineTo(25, state.GraphHeight);
    canvas.MoveTo(24, 0);
    canvas.LineTo(24, state.GraphHeight);
}

}  // namespace graph
