#include "analysis/topcut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using analysis::ApplyCap;
using analysis::CapRow;
using analysis::OrderTopCutSamples;
using analysis::TopCutSamples;

// Elements 1..n of an index-from-1 array.
std::vector<double> FromOne(const std::vector<double>& values) {
    std::vector<double> a(values.size() + 1, 0.0);
    for (size_t i = 0; i < values.size(); ++i) a[i + 1] = values[i];
    return a;
}

TopCutSamples Samples(const std::vector<double>& weights, const std::vector<double>& contents) {
    return OrderTopCutSamples(FromOne(weights), FromOne(contents),
                              static_cast<int>(contents.size()));
}

// Ten samples of weight 1, given out of order: 1, 2, 3, 3, 4, 5, 6, 8, 10, 20. Total metal 62,
// mean 6.2, sum of squared deviations 279.6. Each sample ends its own decile; the two 3s stand
// on both sides of the boundary between the third and the fourth decile.
const std::vector<double> kTenContents = {6, 3, 20, 1, 8, 3, 10, 2, 5, 4};
const std::vector<double> kTenWeights(10, 1.0);

TEST(TopCut, TenSamplesWorkedOutByHand) {
    const TopCutSamples s = Samples(kTenWeights, kTenContents);
    ASSERT_EQ(s.Count(), 10);
    EXPECT_DOUBLE_EQ(s.metal, 62.0);
    EXPECT_DOUBLE_EQ(s.mean, 6.2);
    EXPECT_NEAR(s.cv, std::sqrt(27.96) / 6.2, 1e-12);

    // Plotting positions 0.05, 0.15, ..., 0.95: P90 halfway between 10 (0.85) and 20 (0.95).
    EXPECT_DOUBLE_EQ(analysis::WeightedPercentile(s, 90), 15.0);
    EXPECT_DOUBLE_EQ(analysis::WeightedPercentile(s, 95), 20.0);
    EXPECT_DOUBLE_EQ(analysis::WeightedPercentile(s, 50), 4.5);
    EXPECT_DOUBLE_EQ(analysis::WeightedPercentile(s, 2), 1.0);
    const auto caps = analysis::PercentileCaps(s);
    ASSERT_EQ(caps.size(), 6u);
    EXPECT_EQ(caps[0].from, "P90");
    EXPECT_EQ(caps[2].from, "P97.5");
    EXPECT_EQ(caps[5].from, "P99.9");

    // A cap at 8, tied with one sample: 10 and 20 lie above it; capped 1 2 3 3 4 5 6 8 8 8.
    const CapRow at8 = ApplyCap(s, {8.0, "typed", std::nullopt});
    EXPECT_EQ(at8.from, "typed");
    EXPECT_EQ(at8.aboveCount, 2);
    EXPECT_DOUBLE_EQ(at8.aboveWeight, 2.0);
    EXPECT_DOUBLE_EQ(at8.mean, 4.8);
    EXPECT_NEAR(at8.metalRemovedPercent, 100.0 * 14 / 62, 1e-12);
    EXPECT_NEAR(at8.cvBefore, std::sqrt(27.96) / 6.2, 1e-12);
    EXPECT_NEAR(at8.cv, std::sqrt(6.16) / 4.8, 1e-12);

    const analysis::DecileAnalysis d = analysis::AnalyseDeciles(s);
    const double sorted[] = {1, 2, 3, 3, 4, 5, 6, 8, 10, 20};
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(d.deciles[k].count, 1);
        EXPECT_DOUBLE_EQ(d.deciles[k].mean, sorted[k]);
        EXPECT_NEAR(d.deciles[k].metalPercent, 100 * sorted[k] / 62, 1e-12);
    }
    // The top decile is the one sample 20: it ends the hundredth percentile and its top half.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(d.percentiles[k].count, 0);
    EXPECT_EQ(d.percentiles[9].count, 1);
    EXPECT_NEAR(d.percentiles[9].metalPercent, 100.0 * 20 / 62, 1e-12);
    EXPECT_EQ(d.halves[0].count, 0);
    EXPECT_EQ(d.halves[1].count, 1);
    EXPECT_FALSE(d.topDecileOver40);          // 32.3 %
    EXPECT_FALSE(d.topDecileOverTwiceNinth);  // 20 is exactly twice 10
    EXPECT_TRUE(d.percentileOver10);          // 32.3 % in one percentile
    EXPECT_FALSE(d.topPercentileShort);       // 1 sample against none
    EXPECT_TRUE(d.halfPercentileOver5);
}

TEST(TopCut, CapsAtTheEnds) {
    const TopCutSamples s = Samples({1, 2, 0.5, 3, 1}, {0.3, 1.7, 12.5, 0.3, 4});
    const CapRow atMax = ApplyCap(s, {12.5, "typed", std::nullopt});
    EXPECT_EQ(atMax.aboveCount, 0);
    EXPECT_EQ(atMax.metalRemovedPercent, 0.0);
    EXPECT_DOUBLE_EQ(atMax.mean, s.mean);
    EXPECT_DOUBLE_EQ(atMax.cv, s.cv);
    const CapRow atMin = ApplyCap(s, {0.3, "typed", std::nullopt});
    EXPECT_EQ(atMin.cv, 0.0);
    EXPECT_EQ(atMin.mean, 0.3);
    EXPECT_EQ(atMin.aboveCount, 3);
    EXPECT_DOUBLE_EQ(atMin.aboveWeight, 3.5);
}

TEST(TopCut, WeightsMoveTheDecileBoundaries) {
    // Weights 4, 1, 5 (contents 1, 2, 3): cumulative 4, 5, 10 of 10. The first sample ends in
    // the fourth decile, the second exactly on the fifth's upper boundary, the third in the tenth.
    const analysis::DecileAnalysis d = analysis::AnalyseDeciles(Samples({4, 1, 5}, {1, 2, 3}));
    const int counts[] = {0, 0, 0, 1, 1, 0, 0, 0, 0, 1};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(d.deciles[k].count, counts[k]) << k;
    EXPECT_NEAR(d.deciles[9].metalPercent, 100.0 * 15 / 21, 1e-12);
    EXPECT_EQ(d.deciles[0].mean, 0.0);
}

// Each rule of the decile analysis at its boundary (not tripped: every rule is "more than") and
// just past it.
struct RuleCase {
    const char* name;
    std::vector<double> contents;  // weight 1 each unless weights are given
    std::vector<double> weights;
    bool analysis::DecileAnalysis::*rule;
    bool tripped;
};

std::vector<double> Repeated(std::vector<std::pair<int, double>> runs) {
    std::vector<double> v;
    for (auto [count, value] : runs) v.insert(v.end(), static_cast<std::size_t>(count), value);
    return v;
}

TEST(TopCut, EachRuleAtItsBoundary) {
    using D = analysis::DecileAnalysis;
    const RuleCase cases[] = {
        // Nine samples of metal 60 and the top one of 40: 40 % of 100.
        {"40 % at", {5, 5, 5, 5, 5, 5, 10, 10, 10, 40}, {}, &D::topDecileOver40, false},
        {"40 % below", {5, 5, 5, 5, 5, 5, 10, 10, 10, 39.99}, {}, &D::topDecileOver40, false},
        {"40 % past", {5, 5, 5, 5, 5, 5, 10, 10, 10, 40.01}, {}, &D::topDecileOver40, true},
        {"twice at", {1, 1, 1, 1, 1, 1, 1, 1, 3, 6}, {}, &D::topDecileOverTwiceNinth, false},
        {"twice below", {1, 1, 1, 1, 1, 1, 1, 1, 3, 5.99}, {}, &D::topDecileOverTwiceNinth, false},
        {"twice past", {1, 1, 1, 1, 1, 1, 1, 1, 3, 6.01}, {}, &D::topDecileOverTwiceNinth, true},
        // 20 samples, the top one alone in the hundredth percentile: 2 of 20 is 10 %.
        {"10 % at", Repeated({{1, 0.0}, {18, 1.0}, {1, 2.0}}), {}, &D::percentileOver10, false},
        {"10 % below",
         Repeated({{1, 0.0}, {18, 1.0}, {1, 1.999}}),
         {},
         &D::percentileOver10,
         false},
        {"10 % past", Repeated({{1, 0.0}, {18, 1.0}, {1, 2.001}}), {}, &D::percentileOver10, true},
        // 200 samples: every percentile holds two, unless the last weighs 2 and stands alone.
        {"short at", Repeated({{200, 1.0}}), {}, &D::topPercentileShort, false},
        {"short past", Repeated({{199, 1.0}}), Repeated({{198, 1.0}, {1, 2.0}}),
         &D::topPercentileShort, true},
        // 180 samples of 0 and 20 of 1: each half percentile holds one sample, 5 % of the metal.
        {"5 % at", Repeated({{180, 0.0}, {20, 1.0}}), {}, &D::halfPercentileOver5, false},
        {"5 % below", Repeated({{180, 0.0001}, {20, 1.0}}), {}, &D::halfPercentileOver5, false},
        {"5 % past",
         Repeated({{180, 0.0}, {19, 1.0}, {1, 1.001}}),
         {},
         &D::halfPercentileOver5,
         true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> weights =
            c.weights.empty() ? std::vector<double>(c.contents.size(), 1.0) : c.weights;
        const D d = analysis::AnalyseDeciles(Samples(weights, c.contents));
        EXPECT_EQ(d.*c.rule, c.tripped);
    }
}

TEST(TopCut, CumulativeCvTakesAwayTheHighest) {
    std::vector<double> contents;
    for (int i = 1; i <= 120; ++i) contents.push_back(i == 120 ? 500.0 : i % 7 + 1.0);
    std::vector<double> weights(contents.size(), 1.5);
    const TopCutSamples s = Samples(weights, contents);
    const std::vector<double> cv = analysis::CumulativeCv(s);
    ASSERT_EQ(cv.size(), 3u);  // k = 0, 1, 2 of 120 samples
    EXPECT_NEAR(cv[0], s.cv, 1e-12);
    contents.pop_back();
    weights.pop_back();
    EXPECT_NEAR(cv[1], Samples(weights, contents).cv, 1e-12);
    EXPECT_GT(cv[0], 3 * cv[1]);  // the one high sample carries the CV
}

TEST(TopCut, MeanBootstrapResamplesHoles) {
    // Two holes of 50 rows each, one of content 1 and one of 3: rows resampled give means near
    // 2, whole holes means of 1, 2 or 3.
    std::vector<double> weights(101, 1.0), contents(101, 1.0);
    std::vector<std::int32_t> holes(101, 1);
    for (int i = 51; i <= 100; ++i) {
        contents[i] = 3.0;
        holes[i] = 2;
    }
    const auto byRows = analysis::BootstrapMeans(
        weights, contents, 100, {}, {2.0}, analysis::NonPositiveRule::BelowFirstBound, 200, 7, 2);
    const auto byHoles =
        analysis::BootstrapMeans(weights, contents, 100, holes, {2.0},
                                 analysis::NonPositiveRule::BelowFirstBound, 200, 7, 2);
    EXPECT_EQ(byRows.resamples, 200);
    EXPECT_GT(byRows.mean.low, 1.6);
    EXPECT_LT(byRows.mean.high, 2.4);
    EXPECT_EQ(byHoles.mean.low, 1.0);
    EXPECT_EQ(byHoles.mean.high, 3.0);
    // The cap at 2 takes the mean from 2 to 1.5: more than the rows' uncertainty, less than the
    // holes'.
    ASSERT_EQ(byRows.movesMean.size(), 1u);
    EXPECT_TRUE(byRows.movesMean[0]);
    EXPECT_FALSE(byHoles.movesMean[0]);
    EXPECT_LE(byHoles.capped[0].high, 2.0);

    // The same seed gives the same intervals on any number of threads; another seed others.
    const auto again = analysis::BootstrapMeans(
        weights, contents, 100, {}, {2.0}, analysis::NonPositiveRule::BelowFirstBound, 200, 7, 5);
    EXPECT_EQ(again.mean.low, byRows.mean.low);
    EXPECT_EQ(again.mean.high, byRows.mean.high);
    const auto other = analysis::BootstrapMeans(
        weights, contents, 100, {}, {2.0}, analysis::NonPositiveRule::BelowFirstBound, 200, 8, 2);
    EXPECT_NE(other.mean.low, byRows.mean.low);

    // Stopped by its progress.
    const auto stopped = analysis::BootstrapMeans(weights, contents, 100, {}, {},
                                                  analysis::NonPositiveRule::BelowFirstBound,
                                                  100000, 7, 2, [](int, int) { return false; });
    EXPECT_TRUE(stopped.cancelled);
}

TEST(TopCut, NoSamples) {
    const TopCutSamples s = Samples({0.0, -1.0}, {3.0, 4.0});  // no weight above 0
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(analysis::WeightedPercentile(s, 95), 0.0);
    const CapRow row = ApplyCap(s, {1.0, "typed", std::nullopt});
    EXPECT_EQ(row.metalRemovedPercent, 0.0);
    EXPECT_EQ(row.aboveCount, 0);
    const analysis::DecileAnalysis d = analysis::AnalyseDeciles(s);
    EXPECT_FALSE(d.topPercentileShort);
    EXPECT_EQ(analysis::CumulativeCv(s), std::vector<double>{0.0});
}

}  // namespace

namespace {

TEST(TopCut, TheWholeWorkbench) {
    const std::vector<double> weights = FromOne(kTenWeights), contents = FromOne(kTenContents);
    analysis::TopCutOptions options;
    options.caps = {{12.0, "threshold", analysis::Interval{9.0, 15.0}},
                    {8.0, "typed", std::nullopt}};
    options.bootstrap = 50;
    options.threads = 2;
    const analysis::TopCutResult r = analysis::ComputeTopCut(
        weights, contents, 10, {}, analysis::NonPositiveRule::BelowFirstBound, options);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.samples, 10);
    EXPECT_DOUBLE_EQ(r.mean, 6.2);
    EXPECT_EQ(r.max, 20.0);
    ASSERT_EQ(r.caps.size(), 8u);  // six percentiles, then the threshold and the typed cap
    EXPECT_EQ(r.caps[0].from, "P90");
    EXPECT_EQ(r.caps[6].from, "threshold");
    ASSERT_TRUE(r.caps[6].interval.has_value());
    EXPECT_EQ(r.caps[6].interval->low, 9.0);
    EXPECT_DOUBLE_EQ(r.caps[7].mean, 4.8);
    EXPECT_EQ(r.cumulativeCv.size(), 1u);  // 2 % of ten samples is none
    EXPECT_EQ(r.bootstrap.resamples, 50);
    EXPECT_EQ(r.bootstrap.capped.size(), r.caps.size());
    EXPECT_EQ(r.bootstrap.movesMean.size(), r.caps.size());

    options.bootstrap = 0;
    const analysis::TopCutResult none = analysis::ComputeTopCut(
        FromOne({0.0}), FromOne({1.0}), 1, {}, analysis::NonPositiveRule::BelowFirstBound, options);
    EXPECT_EQ(none.problem,
              "Нет проб: в наборе данных нет строк с весом больше 0. Выберите набор данных с "
              "пробами.");
    EXPECT_TRUE(none.caps.empty());
}

}  // namespace
