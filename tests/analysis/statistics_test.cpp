#include "analysis/statistics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "analysis/cumulative.h"

namespace {

using analysis::NonPositiveRule;

// Elements 1..n of an index-from-1 array.
std::vector<double> FromOne(const std::vector<double>& values) {
    std::vector<double> a(values.size() + 1, 0.0);
    for (size_t i = 0; i < values.size(); ++i) a[i + 1] = values[i];
    return a;
}

bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

struct Expected {
    int n;
    double weight, mean, sd, min, q1, median, q3, max;
};

struct Case {
    const char* name;
    std::vector<double> weights, contents;  // in sample order
    NonPositiveRule rule;
    Expected expected;
};

// Worked by hand. Sorted by content, each sample's plotting position is the middle of its step
// of the cumulative weight, (weight before + weight / 2) / total.
//
// "unequal weights": (w, c) = (1, 4) (2, 1) (1, 3) (3, 2) (1, 6), total 8.
//   mean = (4 + 2 + 3 + 6 + 6) / 8 = 21 / 8 = 2,625
//   sum of w (c - mean)^2 = 1,890625 + 2 * 2,640625 + 0,140625 + 3 * 0,390625 + 11,390625
//                         = 19,875; variance 19,875 / 8 = 2,484375
//   sorted c 1 2 3 4 6, w 2 3 1 1 1, steps before 0 2 5 6 7:
//   positions 1/8 = 0,125; 3,5/8 = 0,4375; 5,5/8 = 0,6875; 6,5/8 = 0,8125; 7,5/8 = 0,9375
//   Q1 (0,25) between 0,125 and 0,4375: 1 + 0,125 / 0,3125 * (2 - 1) = 1,4
//   median (0,5) between 0,4375 and 0,6875: 2 + 0,0625 / 0,25 = 2,25
//   Q3 (0,75) between 0,6875 and 0,8125: 3 + 0,0625 / 0,125 = 3,5
// "heavy first": (6, 1) (1, 2) (1, 3): positions 3/8 = 0,375; 0,8125; 0,9375.
//   Q1 (0,25) lies below the first position: the minimum, 1.
//   median: 1 + (0,5 - 0,375) / 0,4375 = 1 + 2/7; Q3: 1 + 0,375 / 0,4375 = 1 + 6/7
//   mean 11/8; variance (6 * (3/8)^2 + (5/8)^2 + (13/8)^2) / 8 = (54 + 25 + 169) / 512 = 248/512
// "heavy last": (1, 1) (1, 2) (6, 3): positions 0,0625; 0,1875; 5/8 = 0,625.
//   Q1: 2 + 0,0625 / 0,4375 = 2 + 1/7; median: 2 + 0,3125 / 0,4375 = 2 + 5/7;
//   Q3 (0,75) lies above the last position: the maximum, 3.
//   mean 21/8; variance ((13/8)^2 + (5/8)^2 + 6 * (3/8)^2) / 8 = 248/512
// "ties": (1, 2) (1, 1) (2, 2): sorted 1 (w 1), 2 (w 1, the first row), 2 (w 2); total 4.
//   Each tied sample keeps its own step: positions 0,125; 0,375; 0,75.
//   Q1: 1 + 0,125 / 0,25 = 1,5 (one merged step of weight 3 would give 1,25); median 2; Q3 2.
//   mean 7/4; variance (1 * (1/4)^2 + 1 * (3/4)^2 + 2 * (1/4)^2) / 4 = (12/16) / 4 = 12/64
// "zeros, below the first bound": (2, 0) (1, -1) (1, 2) (4, 4), total 8, every row a sample.
//   mean (0 - 1 + 2 + 16) / 8 = 2,125
//   sum of w (c - mean)^2 = 2 * 4,515625 + 9,765625 + 0,015625 + 4 * 3,515625 = 32,875
//   sorted -1 0 2 4, w 1 2 1 4: positions 0,0625; 0,25; 0,4375; 0,75
//   Q1 = 0 (on a position); median 2 + (0,5 - 0,4375) / 0,3125 * 2 = 2,4; Q3 = 4 (on a position)
// "zeros excluded": the same rows; samples (1, 2) (4, 4) only, total 5.
//   mean 18 / 5 = 3,6; variance (2,56 + 4 * 0,16) / 5 = 0,64
//   positions 0,5/5 = 0,1; 3/5 = 0,6: Q1 2 + 0,15 / 0,5 * 2 = 2,6; median 2 + 0,4 / 0,5 * 2 = 3,6;
//   Q3 above the last position: 4
// "weight 0": "unequal weights" with (0, 100) and (0, -5) added: both count in n, add nothing
//   to the weight or the mean and have no step, so the quantiles, minimum and maximum stay.
const Case kCases[] = {
    {"unequal weights",
     {1, 2, 1, 3, 1},
     {4, 1, 3, 2, 6},
     NonPositiveRule::BelowFirstBound,
     {5, 8, 2.625, std::sqrt(2.484375), 1, 1.4, 2.25, 3.5, 6}},
    {"heavy first",
     {6, 1, 1},
     {1, 2, 3},
     NonPositiveRule::BelowFirstBound,
     {3, 8, 11.0 / 8, std::sqrt(248.0 / 512), 1, 1, 1 + 2.0 / 7, 1 + 6.0 / 7, 3}},
    {"heavy last",
     {1, 1, 6},
     {1, 2, 3},
     NonPositiveRule::BelowFirstBound,
     {3, 8, 21.0 / 8, std::sqrt(248.0 / 512), 1, 2 + 1.0 / 7, 2 + 5.0 / 7, 3, 3}},
    {"ties",
     {1, 1, 2},
     {2, 1, 2},
     NonPositiveRule::BelowFirstBound,
     {3, 4, 1.75, std::sqrt(12.0 / 64), 1, 1.5, 2, 2, 2}},
    {"zeros, below the first bound",
     {2, 1, 1, 4},
     {0, -1, 2, 4},
     NonPositiveRule::BelowFirstBound,
     {4, 8, 2.125, std::sqrt(32.875 / 8), -1, 0, 2.4, 4, 4}},
    {"zeros excluded",
     {2, 1, 1, 4},
     {0, -1, 2, 4},
     NonPositiveRule::Exclude,
     {2, 5, 3.6, 0.8, 2, 2.6, 3.6, 4, 4}},
    {"weight 0",
     {1, 0, 2, 1, 3, 1, 0},
     {4, 100, 1, 3, 2, 6, -5},
     NonPositiveRule::BelowFirstBound,
     {7, 8, 2.625, std::sqrt(2.484375), 1, 1.4, 2.25, 3.5, 6}},
};

TEST(Statistics, MatchTheTablesWorkedByHand) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.weights.size());
        const analysis::Statistics s =
            analysis::ComputeStatistics(FromOne(c.weights), FromOne(c.contents), n, c.rule);
        const Expected& e = c.expected;
        EXPECT_EQ(s.n, e.n);
        EXPECT_DOUBLE_EQ(s.weight, e.weight);
        EXPECT_DOUBLE_EQ(s.mean, e.mean);
        EXPECT_DOUBLE_EQ(s.sd, e.sd);
        EXPECT_DOUBLE_EQ(s.cv, e.sd / e.mean);
        EXPECT_DOUBLE_EQ(s.min, e.min);
        EXPECT_DOUBLE_EQ(s.q1, e.q1);
        EXPECT_DOUBLE_EQ(s.median, e.median);
        EXPECT_DOUBLE_EQ(s.q3, e.q3);
        EXPECT_DOUBLE_EQ(s.max, e.max);
    }
}

TEST(Statistics, FiguresTheSamplesDoNotDefineAreNoValue) {
    // No rows; only contents at or below 0 under Exclude; weights that add up to 0; a mean of 0.
    struct Undefined {
        std::vector<double> weights, contents;
        NonPositiveRule rule;
        int n;
        bool quantiles;  // some weight above 0: the quantiles are defined
    };
    const Undefined cases[] = {
        {{}, {}, NonPositiveRule::BelowFirstBound, 0, false},
        {{1, 2}, {0, -3}, NonPositiveRule::Exclude, 0, false},
        {{1, -1}, {2, 3}, NonPositiveRule::BelowFirstBound, 2, true},
    };
    for (const Undefined& c : cases) {
        const int n = static_cast<int>(c.weights.size());
        const analysis::Statistics s =
            analysis::ComputeStatistics(FromOne(c.weights), FromOne(c.contents), n, c.rule);
        EXPECT_EQ(s.n, c.n);
        EXPECT_EQ(s.weight, 0.0);
        for (double v : {s.mean, s.sd, s.cv}) EXPECT_TRUE(std::isnan(v)) << v;
        EXPECT_EQ(std::isnan(s.median), !c.quantiles);
    }
    // Contents -1 and 1 with equal weights: the mean is 0 and has no CV; the SD is 1.
    const analysis::Statistics zeroMean =
        analysis::ComputeStatistics(FromOne({1, 1}), FromOne({-1, 1}), 2);
    EXPECT_EQ(zeroMean.mean, 0.0);
    EXPECT_EQ(zeroMean.sd, 1.0);
    EXPECT_TRUE(std::isnan(zeroMean.cv));
}

// Weights and contents with untidy decimals, some contents at or below 0, ties and some contents
// above the last boundary (12,8), so that the order of the sums shows in the last bits.
struct Untidy {
    std::vector<double> weights{0.0}, contents{0.0}, bounds{0.0};
    int n = 3000, m = 9;
    Untidy() {
        std::mt19937 random(5);
        std::lognormal_distribution<double> grade(-0.3, 1.2);
        for (int i = 1; i <= n; ++i) {
            weights.push_back((13 + int(random() % 287)) / 100.0);
            const double c = std::round(grade(random) * 1000) / 1000;
            contents.push_back(i % 17 == 0 ? 0.0 : i % 29 == 0 ? -1.0 : c);
        }
        for (int k = 1; k <= m; ++k) bounds.push_back(0.05 * std::pow(2.0, k - 1));
    }
};

TEST(Statistics, MeanAndClassesAgreeWithTheCalculationToTheBit) {
    const Untidy u;
    for (NonPositiveRule rule : {NonPositiveRule::BelowFirstBound, NonPositiveRule::Exclude}) {
        const analysis::CumulativeResult calc =
            analysis::ComputeCumulative(u.weights, u.contents, u.n, u.bounds, u.m, rule);
        const analysis::DataSetStatistics d =
            analysis::ComputeDataSetStatistics(u.weights, u.contents, u.n, u.bounds, u.m, rule);
        EXPECT_TRUE(SameBits(d.statistics.mean, calc.mean));
        ASSERT_EQ(d.classes.rows.size(), static_cast<size_t>(u.m));
        int inBins = 0;
        for (int k = 1; k <= u.m; ++k) {
            const analysis::ClassRow& row = d.classes.rows[static_cast<size_t>(k - 1)];
            EXPECT_EQ(row.bound, u.bounds[k]);
            EXPECT_TRUE(SameBits(row.cumulativePercent, 100 * calc.fractions[k])) << k;
            inBins += row.count;
        }
        // Every sample lies in a bin or above the last boundary.
        EXPECT_EQ(inBins + d.classes.aboveCount, d.statistics.n);
        EXPECT_GT(d.classes.aboveCount, 0);
    }
}

TEST(Statistics, ClassesCountContentsAtOrBelowZeroByTheRule) {
    // The rows of "zeros, below the first bound": (2, 0) (1, -1) (1, 2) (4, 4), bounds 1, 2, 3.
    const std::vector<double> w = FromOne({2, 1, 1, 4});
    const std::vector<double> c = FromOne({0, -1, 2, 4});
    const std::vector<double> bounds = FromOne({1, 2, 3});
    struct Row {
        int count;
        double weight, percent;
    };
    struct RuleCase {
        NonPositiveRule rule;
        std::vector<Row> rows;
    };
    const RuleCase cases[] = {
        // Below the first boundary: 0 and -1 in class 1 (weight 3 of 8).
        {NonPositiveRule::BelowFirstBound, {{2, 3, 37.5}, {1, 1, 50}, {0, 0, 50}}},
        // Left out: the total is 5, class 1 is empty.
        {NonPositiveRule::Exclude, {{0, 0, 0}, {1, 1, 20}, {0, 0, 20}}},
    };
    for (const RuleCase& rc : cases) {
        SCOPED_TRACE(static_cast<int>(rc.rule));
        const analysis::Classes classes = analysis::ComputeClasses(w, c, 4, bounds, 3, rc.rule);
        ASSERT_EQ(classes.rows.size(), rc.rows.size());
        for (size_t k = 0; k < rc.rows.size(); ++k) {
            EXPECT_EQ(classes.rows[k].bound, bounds[k + 1]);
            EXPECT_EQ(classes.rows[k].count, rc.rows[k].count) << k;
            EXPECT_EQ(classes.rows[k].weight, rc.rows[k].weight) << k;
            EXPECT_DOUBLE_EQ(classes.rows[k].cumulativePercent, rc.rows[k].percent) << k;
        }
        EXPECT_EQ(classes.aboveCount, 1);  // the content 4, above the boundary 3
        EXPECT_EQ(classes.aboveWeight, 4.0);
    }
}

}  // namespace
