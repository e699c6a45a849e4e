#pragma once

#include <vector>

namespace tables {

// Every user of the quantile table divides z by this to get the signed fraction of the half
// plot height: the largest quantile, z(0.9998) = 3.540083799, to three significant digits.
inline constexpr double ProbScaleLimit = 3.54;

inline constexpr int kNormTableLength = 100;  // elements 0..99
inline constexpr int kNormEntries = 81;       // filled: 1..81
inline constexpr int kProbLabelEntries = 29;  // filled: 1..29
inline constexpr int kTickTableLength = 300;  // elements 0..299
inline constexpr int kTickEntries = 261;      // filled: 1..261

// Sizes the three normal-scale arrays to 100 elements and fills them: cumulative probabilities
// p from 0.5 to 0.9998 (1..81), the standard normal quantile of each to 9 decimals (1..81), and
// the percent labels of the probability axis (1..29). Unfilled elements are 0.0.
void BuildNormalTables(std::vector<double>& normProb, std::vector<double>& normQuantile,
                       std::vector<double>& probAxisLabels);

// Sizes both arrays to 300 elements and fills 1..261: four decades of 65 ticks from 0.01, then
// 100; and log10 of each tick to 9 decimals. Unfilled elements are 0.0.
void BuildTickTables(std::vector<double>& tickValue, std::vector<double>& logTick);

}  // namespace tables
