#include "analysis/cumulative.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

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

namespace {

// The content as a key whose unsigned order is the order of the numbers (not NaN), both zeros
// alike.
uint64_t OrderKey(double c) {
    if (c == 0.0) c = 0.0;  // -0 compares equal to 0: the same key keeps their sample order
    const uint64_t bits = std::bit_cast<uint64_t>(c);
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// The number of a key of OrderKey (not NaN keys: NaN).
double FromKey(uint64_t key) {
    constexpr uint64_t kSign = uint64_t{1} << 63;
    return std::bit_cast<double>((key & kSign) != 0 ? key & ~kSign : ~key);
}

// The bins as BinsOfOrdered forms them, each the contents c with lower < c <= upper (bin 1 with
// BelowFirstBound: every c <= upper), when the bins that hold anything follow one another without
// overlapping: then each content lies in at most one bin, found by its upper boundary.
struct DisjointBins {
    std::vector<double> lowers;   // rising, one per bin that can hold contents
    std::vector<double> uppers;   // rising
    std::vector<int> bins;        // their numbers k
    bool unboundedFirst = false;  // the first has no lower boundary (bin 1, BelowFirstBound)

    // Where the search for a content starts and ends, by the first 16 bits of its OrderKey:
    // the bins from starts[p] to starts[p + 1] hold the first upper boundary at or above every
    // content of prefix p (an index of count: none). Empty: the whole range.
    std::vector<uint32_t> starts;

    // Makes the starts, for many contents to find.
    void Index() {
        constexpr uint32_t kPrefixes = 1 << 16;
        const auto count = static_cast<uint32_t>(uppers.size());
        starts.assign(kPrefixes + 1, count);
        uint32_t j = 0;
        for (uint32_t p = 0; p < kPrefixes; ++p) {
            const double lowest = FromKey(uint64_t{p} << 48);  // the least content of prefix p
            if (std::isnan(lowest)) {
                // Below every number the search starts at the first bin, above every one it
                // finds none.
                starts[p] = p < kPrefixes / 2 ? 0 : count;
                continue;
            }
            while (j < count && uppers[j] < lowest) ++j;
            starts[p] = j;
        }
    }

    // The index of the bin that holds c (not NaN), or -1.
    int Find(double c) const {
        size_t low = 0;
        size_t high = uppers.size();
        if (!starts.empty()) {
            const uint64_t prefix = OrderKey(c) >> 48;
            low = starts[prefix];
            high = starts[prefix + 1];
        }
        // The first upper boundary at or above c, between the two.
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (uppers[middle] < c) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        const size_t j = low;
        if (j == uppers.size()) return -1;  // above every bin
        if (c > lowers[j] || (j == 0 && unboundedFirst)) return static_cast<int>(j);
        return -1;
    }
};

// The bins of the boundaries, by the rules of BinsOfOrdered; none when two bins that can hold
// contents overlap (boundaries that do not rise after their first bins).
std::optional<DisjointBins> BinsOfBounds(const std::vector<double>& bounds, int m, bool exclude) {
    DisjointBins bins;
    const auto add = [&bins](int k, double lower, double upper) {
        if (!bins.uppers.empty() && !(lower >= bins.uppers.back())) return false;
        bins.lowers.push_back(lower);
        bins.uppers.push_back(upper);
        bins.bins.push_back(k);
        return true;
    };
    double lower = 0.0;
    for (int k = 1; k <= m; ++k) {
        const double upper = bounds[k];
        if (k == 1 && !exclude) {
            const double top = upper > 0.0 ? upper : 0.0;
            bins.unboundedFirst = true;
            add(k, -std::numeric_limits<double>::infinity(), top);
            lower = std::isnan(upper) ? upper : top;
            continue;
        }
        if (lower < upper && !add(k, lower, upper)) return std::nullopt;
        lower = upper;
    }
    return bins;
}

struct KeyedWeight {
    uint64_t key;
    double weight;
};

// The passes of SortByKey, one per digit of kBits bits in which the keys differ.
template <int kBits>
void RadixPasses(KeyedWeight* items, size_t count, KeyedWeight* temp, uint64_t differ) {
    constexpr uint64_t kMask = (uint64_t{1} << kBits) - 1;
    KeyedWeight* from = items;
    KeyedWeight* to = temp;
    std::vector<size_t> offsets(size_t{1} << kBits);
    for (int shift = 0; shift < 64; shift += kBits) {
        if (((differ >> shift) & kMask) == 0) continue;
        std::fill(offsets.begin(), offsets.end(), 0);
        for (size_t i = 0; i < count; ++i) ++offsets[(from[i].key >> shift) & kMask];
        size_t at = 0;
        for (size_t& o : offsets) at += std::exchange(o, at);
        for (size_t i = 0; i < count; ++i) to[offsets[(from[i].key >> shift) & kMask]++] = from[i];
        std::swap(from, to);
    }
    if (from != items) std::copy(from, from + count, items);
}

// Orders items by key, equal keys in the order given: least significant digit first, each pass
// stable, passes over the bytes that all keys share left out. temp has room for as many items.
void SortByKey(KeyedWeight* items, size_t count, KeyedWeight* temp) {
    if (count < 2) return;
    if (count <= 32) {
        for (size_t i = 1; i < count; ++i) {
            const KeyedWeight item = items[i];
            size_t j = i;
            for (; j > 0 && item.key < items[j - 1].key; --j) items[j] = items[j - 1];
            items[j] = item;
        }
        return;
    }
    uint64_t differ = 0;
    for (size_t i = 1; i < count; ++i) differ |= items[i].key ^ items[0].key;
    // Digits of 8 bits, of 11 for many items: fewer passes, each over a larger count table.
    if (count >= 4096) {
        RadixPasses<11>(items, count, temp, differ);
    } else {
        RadixPasses<8>(items, count, temp, differ);
    }
}

// BinsOfOrdered(OrderSamples(...)) for disjoint bins, without ordering every sample: each
// sample goes to its bin in sample order, then each bin alone is ordered by content (equal
// contents in sample order) and its weights are added in that order, from 0.
BinContents BinsOfDisjoint(const std::vector<double>& weights, const std::vector<double>& contents,
                           int n, DisjointBins& disjoint, int m, bool exclude) {
    BinContents bins;
    bins.counts.assign(static_cast<size_t>(m) + 1, 0);
    bins.weights.assign(static_cast<size_t>(m) + 1, 0.0);
    const size_t count = disjoint.uppers.size();
    if (count == 0 || n <= 0) return bins;

    // The bin of each sample (-1: none) and the size of each bin.
    if (n >= 1 << 16) disjoint.Index();  // a table of 65,536 starts pays for itself
    std::vector<int32_t> binOf(static_cast<size_t>(n) + 1);
    std::vector<size_t> starts(count + 1, 0);
    for (int i = 1; i <= n; ++i) {
        const double c = contents[static_cast<size_t>(i)];
        int j = -1;
        if (!std::isnan(c) && !(exclude && c <= 0.0)) j = disjoint.Find(c);
        binOf[static_cast<size_t>(i)] = j;
        if (j >= 0) ++starts[static_cast<size_t>(j) + 1];
    }
    size_t largest = 0;
    for (size_t j = 1; j <= count; ++j) {
        largest = std::max(largest, starts[j]);
        starts[j] += starts[j - 1];
    }
    std::vector<KeyedWeight> items(starts[count]);
    std::vector<size_t> next(starts.begin(), starts.end() - 1);
    for (int i = 1; i <= n; ++i) {
        const int j = binOf[static_cast<size_t>(i)];
        if (j < 0) continue;
        items[next[static_cast<size_t>(j)]++] = {OrderKey(contents[static_cast<size_t>(i)]),
                                                 weights[static_cast<size_t>(i)]};
    }
    std::vector<KeyedWeight> temp(largest);
    for (size_t j = 0; j < count; ++j) {
        KeyedWeight* first = items.data() + starts[j];
        const size_t size = starts[j + 1] - starts[j];
        SortByKey(first, size, temp.data());
        double sum = 0.0;
        for (size_t i = 0; i < size; ++i) sum += first[i].weight;
        const auto k = static_cast<size_t>(disjoint.bins[j]);
        bins.counts[k] = static_cast<int>(size);
        bins.weights[k] = sum;
    }
    return bins;
}

}  // namespace

std::vector<OrderedSample> OrderSamples(const std::vector<double>& weights,
                                        const std::vector<double>& contents, int n,
                                        NonPositiveRule nonPositive) {
    n = std::max(n, 0);
    const bool exclude = nonPositive == NonPositiveRule::Exclude;
    // Ascending by content, equal contents in sample order. A content that is not a number lies
    // in no bin; it is left out so that the order stays a strict one.
    std::vector<KeyedWeight> items;
    items.reserve(static_cast<size_t>(n));
    bool negativeZero = false;
    for (int i = 1; i <= n; ++i) {
        const double c = contents[static_cast<size_t>(i)];
        if (std::isnan(c) || (exclude && c <= 0.0)) continue;
        negativeZero = negativeZero || (c == 0.0 && std::signbit(c));
        items.push_back({OrderKey(c), weights[static_cast<size_t>(i)]});
    }
    std::vector<OrderedSample> ordered(items.size());
    if (negativeZero) {
        // The key makes -0 a 0: the contents as they are, by comparison.
        size_t at = 0;
        for (int i = 1; i <= n; ++i) {
            const double c = contents[static_cast<size_t>(i)];
            if (std::isnan(c) || (exclude && c <= 0.0)) continue;
            ordered[at++] = {c, weights[static_cast<size_t>(i)]};
        }
        std::stable_sort(
            ordered.begin(), ordered.end(),
            [](const OrderedSample& a, const OrderedSample& b) { return a.content < b.content; });
        return ordered;
    }
    // By the digits of the keys, each pass stable: the order of the comparison sort.
    std::vector<KeyedWeight> temp(items.size());
    SortByKey(items.data(), items.size(), temp.data());
    for (size_t i = 0; i < items.size(); ++i) ordered[i] = {FromKey(items[i].key), items[i].weight};
    return ordered;
}

BinContents SortIntoBins(const std::vector<double>& weights, const std::vector<double>& contents,
                         int n, const std::vector<double>& bounds, int m,
                         NonPositiveRule nonPositive) {
    const bool exclude = nonPositive == NonPositiveRule::Exclude;
    if (std::optional<DisjointBins> disjoint = BinsOfBounds(bounds, std::max(m, 0), exclude))
        return BinsOfDisjoint(weights, contents, n, *disjoint, std::max(m, 0), exclude);
    return OrderedBins(weights, contents, n, bounds, m, nonPositive);
}

BinContents OrderedBins(const std::vector<double>& weights, const std::vector<double>& contents,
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
