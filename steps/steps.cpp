/*
 * Links the grids and control texts of the program with the graph and analysis routines.
 * BuildShownSeries draws the data sets that are switched on, and the other functions read columns
 * of a grid or the working arrays to supply counts, coefficients and weights. Columns read by
 * CumulativeColumn are counted from 1, like the arrays they are passed along with. Numbers in text
 * form are converted here, so a bad cell can surface as a platform::Error.
 */
#include "steps/steps.h"

#include <algorithm>
#include <vector>

#include "analysis/bins.h"
#include "analysis/calcmessages.h"
#include "platform/convert.h"

namespace steps {

namespace {

// Drops rows from the end while both tables are blank there: of 5 bins with rows 4 and 5 blank, 3
// remain. A blank row between filled ones stays. Spaces count as blank in the bins' table but not
// in the calculated one.
int ShownBins(const platform::Grid& bins, const platform::Grid& table, int count) {
    while (count > 0 && bins.Cell(1, count).trimmed().isEmpty() && table.Cell(1, count).isEmpty())
        --count;
    return count;
}

}  // namespace

// The two axes start with the same coefficient but keep separate texts.
graph::ControlTexts StartControlTexts() {
    graph::ControlTexts texts;
    texts.logCoefficient = texts.linearCoefficient = QString::fromUtf8(StartControls::kCoefficient);
    for (std::size_t i = 0; i < 3; ++i) {
        texts.colour[i] = QString::fromUtf8(StartControls::kColour[i]);
        texts.marker[i] = QString::fromUtf8(StartControls::kMarker[i]);
        texts.width[i] = QString::fromUtf8(StartControls::kWidth[i]);
    }
    return texts;
}

// Builds the active series in the order of the sources. The first failure leaves the loop as an
// exception, so later series are not built, while what was done for earlier ones is not undone
// here.
void BuildShownSeries(MainState& state, const std::array<SeriesSource, 3>& sources, XScale scale,
                      const QString& coefficient, platform::Canvas& canvas) {
    // Counts are taken for all three sources before any series is built, so the bins and
    // cumulative pointers must be valid for an inactive data set as well.
    std::array<int, 3> bins{};
    for (std::size_t i = 0; i < 3; ++i)
        bins[i] = ShownBins(*sources[i].bins, *sources[i].cumulative, sources[i].binCount);
    for (std::size_t i = 0; i < 3; ++i) {
        const SeriesSource& s = sources[i];
        // A source counts as switched on only when its active value equals the number of its own
        // data set.
        if (s.active != NumberOf(s.id)) continue;
        try {
            graph::BuildPlotSeries(state, *s.cumulative, bins[i], *s.x, *s.y, scale, coefficient,
                                   canvas);
        } catch (const platform::Error& e) {
            // The boundaries are placed under the plot in proportion to the largest one.
            const bool noLargest = e.Kind() == platform::ErrorKind::DivisionByZero ||
                                   e.Kind() == platform::ErrorKind::InvalidOperation;
            // Replaces the bare error with the data set's name and advice for the user, and keeps
            // the original text on a second line. Division by zero and an invalid operation point
            // to the largest boundary; other kinds point to a table that no longer fits the bins.
            throw platform::Error(
                analysis::DataSetTitle(s.id) + QStringLiteral(", график: ") +
                (noLargest ? QStringLiteral("наибольшая граница карманов не больше 0 — введите "
                                            "границы больше 0.")
                           : QStringLiteral("таблица расчёта не совпадает с карманами — "
                                            "рассчитайте набор заново: снимите и снова "
                                            "поставьте его галочку.")) +
                QLatin1Char('\n') + e.Text());
        }
    }
}

// Element k holds row k, and element 0 is a filler of 0. A count of 0 or less gives that single
// element, and a cell that is no number makes StrToFloat throw.
std::vector<double> CumulativeColumn(const platform::Grid& cumulative, int column, int count) {
    std::vector<double> values(static_cast<std::size_t>(std::max(count, 0)) + 1, 0.0);
    for (int k = 1; k <= count; ++k) values[k] = platform::StrToFloat(cumulative.Cell(column, k));
    return values;
}

// Two columns of the table serve two counts: column 2 goes to CountOffPaper and column 1, the
// boundaries, to CountBeyondAxis, which adds to the same result. Without a usable coefficient the
// ends of the axis are unknown, so the second count is skipped.
graph::OffPaper OffPaperOfCalculation(const MainState& state, const platform::Grid& cumulative,
                                      int rows, int bins, XScale scale,
                                      const QString& coefficient) {
    graph::OffPaper out =
        graph::CountOffPaper(state.WorkWeights, state.WorkContents, rows, state.BinBounds,
                             CumulativeColumn(cumulative, 2, bins), bins);
    // The boundaries as the graph builder reads them, from the table's first column.
    if (const std::optional<double> c = graph::UsableCoefficient(coefficient)) {
        const graph::PlacedGrades placed = graph::PlacedGradesOf(scale, *c);
        graph::CountBeyondAxis(CumulativeColumn(cumulative, 1, bins), bins, placed.low, placed.high,
                               out);
    }
    return out;
}

// The current coefficient is passed on as an exponent of ten, or as nullopt when its text is not
// usable; the answer is turned back into text.
QString LogCoefficientForData(const std::vector<double>& weights,
                              const std::vector<double>& contents, int n, const QString& current) {
    const std::optional<double> c = graph::UsableCoefficient(current);
    return graph::PowerOfTenText(analysis::BestLogExponent(
        weights, contents, n, c ? graph::PowerOfTenExponent(*c) : std::nullopt));
}

// Reads from element 0, as the weights are only summed and need no row index. If any of the n
// cells cannot be read the total is 0, not the sum of those before it.
double TotalWeight(const platform::Grid& data, int n) {
    n = std::max(n, 0);
    std::vector<double> weights(static_cast<std::size_t>(n));
    if (data.Store().ReadNumbers(1, 1, n, platform::DecimalSeparator(), weights.data()) < n)
        return 0.0;
    double total = 0.0;
    for (const double w : weights) total += w;
    return total;
}

}  // namespace steps
