/*
 * Turns one data set's rows 1..n into weighted figures and a table of classes. The public
 * functions raise negative counts to 0, order the samples once through OrderSamples, and hand that
 * order to two helpers. StatisticsOf walks the raw rows for the mean and SD and the order for the
 * quartiles; ClassesOf bins the order and divides by a total weight. That total has to be summed
 * in sample order, because a floating-point sum depends on the order of its additions. Nothing is
 * kept between calls.
 */
#include "analysis/statistics.h"

#include <algorithm>
#include <cmath>

#include "analysis/cumulative.h"

namespace analysis {
namespace {

bool IsSample(double content, NonPositiveRule rule) {
    return !(rule == NonPositiveRule::Exclude && content <= 0.0);
}

// The samples' total weight, in sample order: the divisor of the calculation's mean.
double TotalWeight(const std::vector<double>& weights, const std::vector<double>& contents, int n,
                   NonPositiveRule rule) {
    double total = 0.0;
    // Same filter and order of addition as the loop in StatisticsOf, so that ComputeClasses and
    // ComputeDataSetStatistics divide by the same double and give equal percentages.
    for (int i = 1; i <= n; ++i)
        if (IsSample(contents[i], rule)) total += weights[i];
    return total;
}

// The content at `fraction` of the cumulative weight: linear between the plotting positions
// (positions[i] of contents[i], rising), the first and the last content beyond them.
double Quantile(const std::vector<double>& contents, const std::vector<double>& positions,
                double fraction) {
    if (contents.empty()) return kNoValue;
    // These two end tests leave only fractions strictly inside the positions, so lower_bound finds
    // an element of index 1 or more and j - 1 exists.
    if (fraction <= positions.front()) return contents.front();
    if (fraction >= positions.back()) return contents.back();
    const auto next = std::lower_bound(positions.begin(), positions.end(), fraction);
    const auto j = static_cast<std::size_t>(next - positions.begin());
    if (positions[j] == fraction) return contents[j];
    const std::size_t i = j - 1;
    // positions[i] < fraction < positions[j] here, so the divisor is above 0. Contents 1 and 3 of
    // equal weight stand at 0.25 and 0.75; the fraction 0.5 gives a share of 0.5 and the content
    // 2.
    const double share = (fraction - positions[i]) / (positions[j] - positions[i]);
    return contents[i] + share * (contents[j] - contents[i]);
}

// The statistics, the samples already ordered by OrderSamples.
Statistics StatisticsOf(const std::vector<double>& weights, const std::vector<double>& contents,
                        int n, NonPositiveRule rule, const std::vector<OrderedSample>& ordered) {
    Statistics s;

    // The mean as the calculation forms it: both sums in sample order, the product formed
    // before it is added.
    double weighted = 0.0;
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (!IsSample(contents[i], rule)) continue;
        ++s.n;
        const double product = contents[i] * weights[i];
        weighted += product;
        total += weights[i];
    }
    s.weight = total;
    if (total != 0.0) s.mean = weighted / total;

    // A finite mean also shows that total is not 0, so the division by it below is defined.
    if (std::isfinite(s.mean)) {
        double squares = 0.0;
        for (int i = 1; i <= n; ++i) {
            if (!IsSample(contents[i], rule)) continue;
            const double d = contents[i] - s.mean;
            squares += weights[i] * (d * d);
        }
        const double variance = squares / total;
        // The comparison is false for NaN as well as for a negative variance; sd then stays NaN
        // and passes into cv.
        if (variance >= 0.0) s.sd = std::sqrt(variance);
        if (s.mean != 0.0) s.cv = s.sd / s.mean;
    }

    // The steps of the cumulative weight: the ordered samples of weight above 0.
    double stepTotal = 0.0;
    std::size_t steps = 0;
    for (const OrderedSample& sample : ordered) {
        // stepTotal is kept apart from total: rows of negative weight count in total but have no
        // step, and dividing by total would put the positions on another scale.
        if (!(sample.weight > 0.0)) continue;
        stepTotal += sample.weight;
        ++steps;
    }
    std::vector<double> sorted, positions;
    sorted.reserve(steps);
    positions.reserve(steps);
    double before = 0.0;
    for (const OrderedSample& sample : ordered) {
        if (!(sample.weight > 0.0)) continue;
        sorted.push_back(sample.content);
        // Weights 1, 2, 1 give the positions 0.125, 0.5 and 0.875; q1 at 0.25 then lies a third of
        // the way from the first content to the second.
        positions.push_back((before + sample.weight / 2) / stepTotal);
        before += sample.weight;
    }
    if (!sorted.empty()) {
        s.min = sorted.front();
        s.max = sorted.back();
        s.q1 = Quantile(sorted, positions, 0.25);
        s.median = Quantile(sorted, positions, 0.5);
        s.q3 = Quantile(sorted, positions, 0.75);
    }
    return s;
}

// The classes, the samples already ordered by OrderSamples; total: their total weight.
Classes ClassesOf(const std::vector<double>& bounds, int m, NonPositiveRule rule,
                  const std::vector<OrderedSample>& ordered, double total) {
    Classes classes;
    const BinContents bins = BinsOfOrdered(ordered, bounds, m, rule);
    const std::vector<double> fractions = CumulativeFractions(bins.weights, total, m);
    classes.rows.reserve(static_cast<std::size_t>(m));
    for (int k = 1; k <= m; ++k) {
        const auto i = static_cast<std::size_t>(k);
        classes.rows.push_back({bounds[k], bins.counts[i], bins.weights[i],
                                total != 0.0 ? 100 * fractions[i] : kNoValue});
    }
    // Above the last boundary: the end of the order.
    auto first = ordered.cbegin();
    // Element 0 of bounds is no boundary, so without bins the search is skipped and first stays at
    // the beginning: every ordered sample counts as above.
    if (m > 0) {
        // upper_bound passes over contents equal to the boundary, which belong to the last bin.
        // With the last boundary 5 and contents 4, 5, 6 only the 6 is above.
        first = std::upper_bound(
            ordered.cbegin(), ordered.cend(), bounds[m],
            [](double value, const OrderedSample& s) { return value < s.content; });
    }
    classes.aboveCount = static_cast<int>(ordered.cend() - first);
    for (auto it = first; it != ordered.cend(); ++it) classes.aboveWeight += it->weight;
    return classes;
}

}  // namespace

Statistics ComputeStatistics(const std::vector<double>& weights,
                             const std::vector<double>& contents, int n, NonPositiveRule rule) {
    n = std::max(n, 0);
    return StatisticsOf(weights, contents, n, rule, OrderSamples(weights, contents, n, rule));
}

Classes ComputeClasses(const std::vector<double>& weights, const std::vector<double>& contents,
                       int n, const std::vector<double>& bounds, int m, NonPositiveRule rule) {
    n = std::max(n, 0);
    m = std::max(m, 0);
    return ClassesOf(bounds, m, rule, OrderSamples(weights, contents, n, rule),
                     TotalWeight(weights, contents, n, rule));
}

DataSetStatistics ComputeDataSetStatistics(const std::vector<double>& weights,
                                           const std::vector<double>& contents, int n,
                                           const std::vector<double>& bounds, int m,
                                           NonPositiveRule rule) {
    n = std::max(n, 0);
    m = std::max(m, 0);
    // One ordering for both.
    const std::vector<OrderedSample> ordered = OrderSamples(weights, contents, n, rule);
    DataSetStatistics d;
    d.statistics = StatisticsOf(weights, contents, n, rule, ordered);
    // statistics.weight is the sum TotalWeight would form, so it is reused here.
    d.classes = ClassesOf(bounds, m, rule, ordered, d.statistics.weight);
    return d;
}

}  // namespace analysis
