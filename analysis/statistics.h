#pragma once

// The statistics of one data set's samples and its table of classes, as geostatistics programs
// give them: weighted by the interval lengths, quantiles at the middle of each step of the
// cumulative weight. Plain functions on plain values, like the cumulative calculation, so that
// the window, its "Статистика" tab, the report and velmora-batch give the same figures.

#include <limits>
#include <vector>

#include "analysis/assayrules.h"

namespace analysis {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// A data set's samples are its rows 1..n (weights and contents as the calculation reads them);
// with NonPositiveRule::Exclude a content at or below 0 is no sample. A figure that the samples
// do not define is NaN (kNoValue).
struct Statistics {
    int n = 0;            // the samples
    double weight = 0.0;  // their total weight, summed in sample order: the mean's divisor
    // The weighted mean, sum of content * weight over the total weight, formed exactly as the
    // calculation forms it (the same bits as its mean); NaN when the total weight is 0.
    double mean = kNoValue;
    // sqrt(sum of weight * (content - mean)^2 / total weight); NaN when that is below 0 (negative
    // weights) or the mean is NaN.
    double sd = kNoValue;
    double cv = kNoValue;  // sd / mean; NaN when the mean is 0
    // The smallest content, the weighted quartiles, the median and the largest content, taken
    // over the samples whose weight is above 0 (see WeightedQuantile); NaN when there are none.
    double min = kNoValue;
    double q1 = kNoValue;
    double median = kNoValue;
    double q3 = kNoValue;
    double max = kNoValue;
};

// weights and contents hold the samples in elements 1..n (element 0 is not read).
//
// Quantiles: the samples of weight above 0 are sorted by content, ascending, equal contents in
// sample order; each holds a step of the cumulative weight, and its plotting position is the
// middle of its step, (weight of the samples before it + its weight / 2) / their total weight.
// A fraction between two positions gives the content interpolated linearly between theirs; at
// or below the first position the smallest content, at or above the last the largest.
// A row of weight 0 (or below) has no step: it is a sample (it counts in n, its weight in the
// total, the mean and the SD, as in the calculation), but it takes no part in the minimum, the
// quantiles or the maximum.
// O(n log n).
Statistics ComputeStatistics(const std::vector<double>& weights,
                             const std::vector<double>& contents, int n,
                             NonPositiveRule rule = NonPositiveRule::BelowFirstBound);

// One class of the table of classes: the bin with upper boundary `bound`.
struct ClassRow {
    double bound = 0.0;
    int count = 0;                   // the samples in the bin
    double weight = 0.0;             // their weight
    double cumulativePercent = 0.0;  // 100 * the calculation's cumulative fraction at the boundary
};

// The table of classes: one row per bin, and the samples above the last boundary, which lie in
// no bin (their weight counts in the total, so the last row's percentage stays below 100).
struct Classes {
    std::vector<ClassRow> rows;  // rows[k - 1] is bin k
    int aboveCount = 0;
    double aboveWeight = 0.0;
};

// The classes of the bins with the upper boundaries bounds[1..m], by the calculation's own rule
// (analysis::SortIntoBins): bin k holds bounds[k-1] < c <= bounds[k], bin 1 from above 0; with
// BelowFirstBound the contents at or below 0 lie in bin 1. The percentages are 100 times the
// fractions of ComputeCumulative, to the bit; NaN when the total weight is 0. Without bins
// (m = 0) every sample lies above.
Classes ComputeClasses(const std::vector<double>& weights, const std::vector<double>& contents,
                       int n, const std::vector<double>& bounds, int m,
                       NonPositiveRule rule = NonPositiveRule::BelowFirstBound);

// Both of one data set, as the window keeps them after its calculation.
struct DataSetStatistics {
    Statistics statistics;
    Classes classes;
};
DataSetStatistics ComputeDataSetStatistics(const std::vector<double>& weights,
                                           const std::vector<double>& contents, int n,
                                           const std::vector<double>& bounds, int m,
                                           NonPositiveRule rule = NonPositiveRule::BelowFirstBound);

}  // namespace analysis
