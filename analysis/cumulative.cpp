#include "analysis/cumulative.h"

#include <algorithm>
#include <cmath>

#include "analysis/bins.h"
#include "analysis/calcmessages.h"
#include "platform/convert.h"
#include "platform/grid.h"

namespace analysis {
namespace {

// Keeps the grid's view from repainting between many cell writes.
class UpdateGuard {
  public:
    explicit UpdateGuard(platform::Grid& grid) : grid_(grid) { grid_.BeginUpdate(); }
    ~UpdateGuard() { grid_.EndUpdate(); }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

  private:
    platform::Grid& grid_;
};

// Makes `read` (elements 1..n read, sized n + 5) the working array, with the elements of the old
// working array that the read leaves alone: element 0 and those above n.
void KeepUnread(std::vector<double>& work, std::vector<double>& read, int n) {
    const size_t kept = std::min(work.size(), read.size());
    if (kept > 0) read[0] = work[0];
    for (size_t i = static_cast<size_t>(n) + 1; i < kept; ++i) read[i] = work[i];
    work.swap(read);
}

}  // namespace

std::vector<OrderedSample> OrderSamples(const std::vector<double>& weights,
                                        const std::vector<double>& contents, int n,
                                        NonPositiveRule nonPositive) {
    n = std::max(n, 0);
    const bool exclude = nonPositive == NonPositiveRule::Exclude;
    // Ascending by content, equal contents in sample order. A content that is not a number lies
    // in no bin; it is left out so that the order stays a strict one.
    std::vector<OrderedSample> ordered;
    ordered.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        if (std::isnan(contents[i]) || (exclude && contents[i] <= 0.0)) continue;
        ordered.push_back({contents[i], weights[i]});
    }
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const OrderedSample& a, const OrderedSample& b) { return a.content < b.content; });
    return ordered;
}

BinContents SortIntoBins(const std::vector<double>& weights, const std::vector<double>& contents,
                         int n, const std::vector<double>& bounds, int m,
                         NonPositiveRule nonPositive) {
    return BinsOfOrdered(OrderSamples(weights, contents, n, nonPositive), bounds, m, nonPositive);
}

BinContents BinsOfOrdered(const std::vector<OrderedSample>& ordered,
                          const std::vector<double>& bounds, int m, NonPositiveRule nonPositive) {
    m = std::max(m, 0);
    const bool exclude = nonPositive == NonPositiveRule::Exclude;
    BinContents bins;
    bins.counts.assign(static_cast<size_t>(m) + 1, 0);
    bins.weights.assign(static_cast<size_t>(m) + 1, 0.0);
    using Iterator = std::vector<OrderedSample>::const_iterator;
    const auto above = [&ordered](Iterator from, double bound) {
        return std::upper_bound(
            from, ordered.cend(), bound,
            [](double value, const OrderedSample& s) { return value < s.content; });
    };
    const auto add = [&bins](int k, Iterator first, Iterator last) {
        double sum = 0.0;
        for (auto it = first; it != last; ++it) sum += it->weight;
        bins.counts[static_cast<size_t>(k)] = static_cast<int>(last - first);
        bins.weights[static_cast<size_t>(k)] = sum;
    };

    double lower = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double upper = bounds[k];
        if (k == 1 && !exclude) {
            // Contents at or below 0 lie below the first boundary: bin 1 holds every content up
            // to the larger of its boundary and 0, and the next bin starts above that.
            const double top = upper > 0.0 ? upper : 0.0;
            add(k, ordered.cbegin(), above(ordered.cbegin(), top));
            lower = std::isnan(upper) ? upper : top;
            continue;
        }
        // The contents with lower < c <= upper form one run of the ordered samples; it is empty
        // when the boundaries do not rise (or one of them is not a number).
        if (lower < upper) {
            const auto first = above(ordered.cbegin(), lower);
            add(k, first, above(first, upper));
        }
        lower = upper;
    }
    return bins;
}

std::vector<double> CumulativeFractions(const std::vector<double>& binWeights, double total,
                                        int m) {
    m = std::max(m, 0);
    std::vector<double> f(static_cast<size_t>(m) + 1, 0.0);
    for (int k = 1; k <= m; ++k) f[k] = binWeights[k] / total;
    for (int k = 1; k <= m; ++k) f[k] = f[k] + f[k - 1];
    return f;
}

CumulativeResult ComputeCumulative(const std::vector<double>& weights,
                                   const std::vector<double>& contents, int n,
                                   const std::vector<double>& bounds, int m,
                                   NonPositiveRule nonPositive) {
    n = std::max(n, 0);
    m = std::max(m, 0);
    CumulativeResult result;
    const bool exclude = nonPositive == NonPositiveRule::Exclude;

    // Mean: both sums in sample order, the product formed before it is added.
    double weighted = 0.0;
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (exclude && contents[i] <= 0.0) continue;
        const double product = contents[i] * weights[i];
        weighted += product;
        total += weights[i];
    }
    result.mean = platform::Divide(weighted, total);

    const BinContents bins = SortIntoBins(weights, contents, n, bounds, m, nonPositive);
    result.fractions = CumulativeFractions(bins.weights, total, m);
    return result;
}

int RunCumulative(const QString& dataSet, const platform::Grid& data, int n,
                  const platform::Grid& bins, int binCount, std::vector<double>& workWeights,
                  std::vector<double>& workContents, std::vector<double>& binBounds, double& mean,
                  platform::Grid& cumulative, NonPositiveRule nonPositive) {
    n = std::max(n, 0);
    const std::vector<double> bounds = ReadBinBounds(bins, binCount, dataSet);
    const int m = static_cast<int>(bounds.size()) - 1;

    // The rows go to arrays of their own first, so that a refused calculation changes nothing:
    // the numbers the import kept beside the columns, or the texts read in the locale.
    std::vector<double> weights(static_cast<size_t>(n) + 5, 0.0);
    std::vector<double> contents(static_cast<size_t>(n) + 5, 0.0);
    ReadDataRows(data, n, dataSet, weights.data() + 1, contents.data() + 1);
    // The two sums of the mean, in the same order as the calculation forms them.
    double weighted = 0.0;
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (nonPositive == NonPositiveRule::Exclude && contents[i] <= 0.0) continue;
        weighted += contents[i] * weights[i];
        total += weights[i];
    }
    if (!std::isfinite(total)) {
        throw platform::Error(OverflowMessage(dataSet, OverflowingSum::TotalWeight));
    }
    if (!std::isfinite(weighted)) {
        throw platform::Error(OverflowMessage(dataSet, OverflowingSum::WeightedContents));
    }

    CumulativeResult result;
    try {
        result = ComputeCumulative(weights, contents, n, bounds, m, nonPositive);
    } catch (const platform::Error& e) {
        // With both sums finite, only a total weight of 0 is left to refuse.
        throw platform::Error(ZeroTotalWeightMessage(dataSet, n, e.Text()));
    }
    for (int k = 1; k <= m; ++k) {
        if (!std::isfinite(result.fractions[k])) {
            throw platform::Error(OverflowMessage(dataSet, OverflowingSum::BinShare, k));
        }
    }

    // Only a calculation that ran to its end replaces the working arrays, the table and the mean.
    KeepUnread(workWeights, weights, n);
    KeepUnread(workContents, contents, n);
    binBounds.resize(static_cast<size_t>(m) + 2);
    std::copy(bounds.begin() + 1, bounds.end(), binBounds.begin() + 1);
    binBounds[0] = 0.0;
    {
        UpdateGuard guard(cumulative);
        cumulative.SetColCount(3);
        cumulative.SetRowCount(m + 1);
        for (int k = 1; k <= m; ++k) {
            cumulative.SetCell(0, k, platform::IntToStr(k));
            cumulative.SetCell(1, k, platform::FloatToStr(binBounds[k]));
            cumulative.SetCell(2, k, platform::FloatToStr(result.fractions[k]));
        }
    }
    mean = result.mean;
    return m;
}

}  // namespace analysis
