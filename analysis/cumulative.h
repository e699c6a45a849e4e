#pragma once

#include <QString>
#include <vector>

#include "analysis/assayrules.h"

namespace platform {
class Grid;
}

namespace analysis {

// The weighted mean content and the cumulative fractions of one data set.
struct CumulativeResult {
    double mean = 0.0;
    // F[0..m]: F[0] = 0, F[k] = the weighted fraction of the contents up to and including the
    // upper boundary of bin k.
    std::vector<double> fractions;
};

// The samples that each bin holds, by the rule of ComputeCumulative: counts[k] and weights[k] for
// bin k = 1..m (element 0 is 0). Each bin's weight adds its samples' weights in ascending content
// order (equal contents in sample order), starting from 0.
struct BinContents {
    std::vector<int> counts;
    std::vector<double> weights;
};
BinContents SortIntoBins(const std::vector<double>& weights, const std::vector<double>& contents,
                         int n, const std::vector<double>& bounds, int m,
                         NonPositiveRule nonPositive = NonPositiveRule::BelowFirstBound);

// SortIntoBins by its definition: every sample ordered first (OrderSamples), then the bins of
// that order (BinsOfOrdered). SortIntoBins gives the same to the bit, ordering only each bin's
// samples where the bins do not overlap.
BinContents OrderedBins(const std::vector<double>& weights, const std::vector<double>& contents,
                        int n, const std::vector<double>& bounds, int m,
                        NonPositiveRule nonPositive = NonPositiveRule::BelowFirstBound);

// SortIntoBins in its two steps, for a caller that needs the order too: the samples ascending by
// content, equal contents in sample order, without the contents that are not a number (which
// lie in no bin) and, with Exclude, those at or below 0; then the bins of samples in that order.
struct OrderedSample {
    double content;
    double weight;
};
std::vector<OrderedSample> OrderSamples(const std::vector<double>& weights,
                                        const std::vector<double>& contents, int n,
                                        NonPositiveRule nonPositive);
BinContents BinsOfOrdered(const std::vector<OrderedSample>& ordered,
                          const std::vector<double>& bounds, int m, NonPositiveRule nonPositive);

// F[0..m] from the bins' weights (elements 1..m) and the total weight: each bin's weight divided
// by the total, then accumulated; F[0] = 0. A total of 0 gives infinities or NaN.
std::vector<double> CumulativeFractions(const std::vector<double>& binWeights, double total, int m);

// Computes the mean content and the cumulative fractions from plain values.
// weights and contents hold the samples in elements 1..n, bounds the upper boundaries of the bins
// in elements 1..m (element 0 of each is not read).
// Bin k holds the contents c with bounds[k-1] < c <= bounds[k]; bin 1 starts above 0. A content
// above every boundary lies in no bin, but its weight still counts in the total. A content at or
// below 0 follows `nonPositive`: with BelowFirstBound it lies in bin 1 (below the first boundary,
// so in the cumulative fraction of every boundary; bin 2 then starts above the larger of the first
// boundary and 0), with Exclude it is left out of the total weight, the mean and every bin.
// Boundaries that do not rise give bins tested on their own two boundaries only (empty, or
// overlapping an earlier bin).
// The sums are formed in a fixed order, so the result is the same to the bit on every run:
// the mean is (sum of content * weight) / (sum of weights), both summed in sample order; each
// bin's sum adds its weights in ascending content order (equal contents in sample order),
// starting from 0; every bin sum is divided by the total weight and then accumulated.
// Throws platform::Error when the total weight is 0 ("Floating point division by zero", or
// "Invalid floating point operation" when the weighted sum is 0 too, as it is for n = 0).
// O(n log n) plus the length of the bins' runs of contents (at most n when boundaries rise).
CumulativeResult ComputeCumulative(const std::vector<double>& weights,
                                   const std::vector<double>& contents, int n,
                                   const std::vector<double>& bounds, int m,
                                   NonPositiveRule nonPositive = NonPositiveRule::BelowFirstBound);

// The calculation of one data set on its grids; dataSet is its name in messages.
// Reads the boundaries from column 1 of the bin grid, rows 1..binCount without the empty rows at
// the end (see ReadBinBounds), then the samples from rows 1..n of data (weight in column 1,
// content in column 2). On success the working arrays take what was read (binBounds sized to
// m + 2, binBounds[0] = 0; workWeights, workContents sized to n + 5; elements not read keep their
// values), cumulative gets 3 columns and m + 1 rows (row k: bin number, boundary, fraction), the
// mean is stored in `mean`, and m, the number of bins calculated, is returned. Contents at or
// below 0 follow `nonPositive`, as in ComputeCumulative.
// Refuses with platform::Error, changing nothing: boundaries that ReadBinBounds refuses, a data
// cell that is no number, a total weight of 0 (no rows, or weights adding up to 0), a total
// weight, a weighted sum or a bin's fraction that no double holds. Every message names the
// data set and the place; a failed conversion's own text follows as its last line.
int RunCumulative(const QString& dataSet, const platform::Grid& data, int n,
                  const platform::Grid& bins, int binCount, std::vector<double>& workWeights,
                  std::vector<double>& workContents, std::vector<double>& binBounds, double& mean,
                  platform::Grid& cumulative,
                  NonPositiveRule nonPositive = NonPositiveRule::BelowFirstBound);

}  // namespace analysis
