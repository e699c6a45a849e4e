#include "analysis/cumulative.h"

#include <algorithm>
#include <cmath>

#include "platform/convert.h"
#include "platform/stringgrid.h"

namespace analysis {
namespace {

struct Sample {
    double content;
    double weight;
};

// Keeps the grid's view from repainting between many cell writes.
class UpdateGuard {
  public:
    explicit UpdateGuard(platform::StringGrid& grid) : grid_(grid) { grid_.BeginUpdate(); }
    ~UpdateGuard() { grid_.EndUpdate(); }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

  private:
    platform::StringGrid& grid_;
};

}  // namespace

CumulativeResult ComputeCumulative(const std::vector<double>& weights,
                                   const std::vector<double>& contents, int n,
                                   const std::vector<double>& bounds, int m) {
    n = std::max(n, 0);
    m = std::max(m, 0);
    CumulativeResult result;

    // Mean: both sums in sample order, the product formed before it is added.
    double weighted = 0.0;
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double product = contents[i] * weights[i];
        weighted += product;
        total += weights[i];
    }
    result.mean = platform::Divide(weighted, total);

    // Ascending by content, equal contents in sample order. A content that is not a number lies
    // in no bin; it is left out so that the order stays a strict one.
    std::vector<Sample> ordered;
    ordered.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        if (!std::isnan(contents[i])) ordered.push_back({contents[i], weights[i]});
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Sample& a, const Sample& b) { return a.content < b.content; });
    const auto above = [&ordered](std::vector<Sample>::const_iterator from, double bound) {
        return std::upper_bound(from, ordered.cend(), bound,
                                [](double value, const Sample& s) { return value < s.content; });
    };

    // The total weight is the divisor of the mean: the same sum in the same order.
    std::vector<double>& f = result.fractions;
    f.assign(static_cast<size_t>(m) + 1, 0.0);
    double lower = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double upper = bounds[k];
        double sum = 0.0;
        // The contents with lower < c <= upper form one run of the ordered samples; it is empty
        // when the boundaries do not rise (or one of them is not a number).
        if (lower < upper) {
            const auto first = above(ordered.cbegin(), lower);
            const auto last = above(first, upper);
            for (auto it = first; it != last; ++it) sum += it->weight;
        }
        f[k] = sum / total;
        lower = upper;
    }
    for (int k = 1; k <= m; ++k) f[k] = f[k] + f[k - 1];
    return result;
}

void RunCumulative(const platform::StringGrid& data, int n, const platform::StringGrid& bins, int m,
                   std::vector<double>& workWeights, std::vector<double>& workContents,
                   std::vector<double>& binBounds, double& mean, platform::StringGrid& cumulative) {
    n = std::max(n, 0);
    m = std::max(m, 0);
    binBounds.resize(static_cast<size_t>(m) + 2);
    workContents.resize(static_cast<size_t>(n) + 5);
    workWeights.resize(static_cast<size_t>(n) + 5);

    for (int k = 1; k <= m; ++k) binBounds[k] = platform::StrToFloat(bins.Cell(1, k));
    // A million rows: one text buffer for all, the separator looked up once.
    const QChar separator = platform::DecimalSeparator();
    const platform::CellStore& cells = data.Store();
    QString text;
    for (int i = 1; i <= n; ++i) {
        cells.CellInto(1, i, text);
        workWeights[i] = platform::StrToFloat(text, separator);
        cells.CellInto(2, i, text);
        workContents[i] = platform::StrToFloat(text, separator);
    }

    const CumulativeResult result = ComputeCumulative(workWeights, workContents, n, binBounds, m);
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
    // Only a calculation that ran to its end replaces the data set's mean.
    mean = result.mean;
}

}  // namespace analysis
