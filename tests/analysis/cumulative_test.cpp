/*
 * Checks the weighted mean and the cumulative weight fractions per bin on two levels. On plain
 * vectors, results are compared bit for bit with hand-worked numbers, with a slow reference loop
 * written out here, and with bins built from a stable comparison sort, because another order of
 * addition would show in the last bits. On string grids, a fixture fills rows and boundaries as
 * text, runs the calculation under a fixed locale, and checks the output table, the working
 * vectors and the exact error texts. Arrays count from 1, so element 0 is a placeholder, and the
 * locale guard has to be in place before texts are written or read.
 */
#include "analysis/cumulative.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "analysis/import.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "platform/grid.h"
#include "widgets/stringgrid.h"

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;  // weight text, content text

// Elements 1..n of an index-from-1 array.
std::vector<double> FromOne(const std::vector<double>& values) {
    // Element 0 stays 0.0, so {1, 2} becomes {0, 1, 2} and an empty input gives one element. The
    // count passed beside such an array is therefore its size less one.
    std::vector<double> a(values.size() + 1, 0.0);
    for (size_t i = 0; i < values.size(); ++i) a[i + 1] = values[i];
    return a;
}

// Turns the outcome of a call into one string, so that success and failure compare alike: the
// marker stands for a call that returned. Exceptions of other types are not caught and fail the
// test.
template <class Fn>
QString ErrorText(Fn&& fn) {
    try {
        fn();
    } catch (const platform::Error& e) {
        return e.Text();
    }
    return QStringLiteral("<no error>");
}

// Stricter than ==: 0.0 and -0.0 count as different, while two NaN of the same bit pattern count
// as equal. There is no tolerance, so one rounding done in another order is enough to fail.
bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The calculation written out loop for loop as the program once did it: the mean with the
// running weight sum, a selection pass per position (used entries marked with 100000), the
// total weight summed again, and every sample tested against every bin. With BelowFirstBound a
// content at or below 0 is tested as lying in bin 1; with Exclude it is not a sample at all.
struct Described {
    // Serves as the running sum of the weights during the first loop and holds the mean only after
    // the division.
    double mean = 0.0;
    // Indexed by bin from 1; f[0] stays 0 so that the accumulation has a term to add at bin 1.
    std::vector<double> f;
};
// Needs elements up to n in w and c, up to m in bounds, and m of at least 1. The boundaries come
// by value because element 0 is overwritten. The ordering holds only for contents below 100000,
// the value that marks used entries. Time grows with n * n + n * m, which suits small samples.
Described DescribedCalculation(
    const std::vector<double>& w, const std::vector<double>& c, int n, std::vector<double> bounds,
    int m, analysis::NonPositiveRule rule = analysis::NonPositiveRule::BelowFirstBound) {
    Described out;
    const bool exclude = rule == analysis::NonPositiveRule::Exclude;
    // Written as a negated <= rather than as > 0, so that a NaN content still counts as a sample;
    // 0, -0.0 and negative contents do not under Exclude.
    auto isSample = [&](int i) { return !exclude || !(c[i] <= 0.0); };
    double s = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (!isSample(i)) continue;
        // Products are added in input order, which the bitwise comparison of the means relies on.
        s = s + c[i] * w[i];
        out.mean = out.mean + w[i];
    }
    out.mean = platform::Divide(s, out.mean);

    // The selection below overwrites entries as it uses them, so it works on a copy and c keeps
    // its values.
    std::vector<double> scratch(c.begin(), c.end());
    // Contents in ascending order and, at the same index, the weight that belongs to each.
    std::vector<double> oc(n + 5, 0.0), ow(n + 5, 0.0);
    int p = 0;
    for (int i = 1; i <= n; ++i) {
        // Starts above the marker 100000, so marked entries can still be picked. With contents
        // {150000, 50} the second pass would meet the marker left by 50 and take it before 150000,
        // hence the limit on contents.
        double min = 100000000.0;
        for (int j = 1; j <= n; ++j) {
            // The strict comparison keeps the first of equal contents, so ties come out in input
            // order. For {1, 1, 1, 5} the passes pick entries 1, 2, 3 and 4.
            if (scratch[j] < min) {
                min = scratch[j];
                oc[i] = min;
                ow[i] = w[j];
                p = j;
            }
        }
        scratch[p] = 100000.0;
    }
    // The sum has to be taken afresh, since out.mean already holds the quotient. It repeats the
    // same additions in the same order and so gives the same divisor.
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (isSample(i)) total = total + w[i];
    }
    out.f.assign(m + 5, 0.0);
    // Gives bin 1 its lower edge for the general test, which reads bounds[k - 1] at k = 1.
    bounds[0] = 0.0;
    // The edge between bins 1 and 2 never lies below 0. With boundaries -1 and 1, top is 0: a
    // content of -0.5 lies in bin 1 although it is above -1, and bin 2 covers (0, 1]. A NaN first
    // boundary also gives 0.
    const double top = bounds[1] > 0.0 ? bounds[1] : 0.0;  // bin 1 under BelowFirstBound
    for (int k = 1; k <= m; ++k) {
        for (int j = 1; j <= n; ++j) {
            if (exclude && oc[j] <= 0.0) continue;
            // Open below and closed above. Since a sample is tested against each bin on its own,
            // boundaries that do not rise let it count in several bins or in none, and a NaN
            // boundary empties the bins that use it here.
            bool in = oc[j] > bounds[k - 1] && oc[j] <= bounds[k];
            // Bin 1 has no lower edge under this rule, so contents of -1 and 0 fall into it.
            if (!exclude && k == 1) in = oc[j] <= top;
            // Bin 2 has to start at top, or a content between a negative first boundary and 0
            // would count in both bins. With a NaN first boundary the general test stands and
            // leaves bin 2 empty.
            if (!exclude && k == 2 && !std::isnan(bounds[1]))
                in = oc[j] > top && oc[j] <= bounds[k];
            if (in) out.f[k] = out.f[k] + ow[j];
        }
        // Each bin is divided before the bins are accumulated. A fraction is thus a sum of rounded
        // quotients, which can differ in the last bit from the quotient of a sum.
        out.f[k] = out.f[k] / total;
    }
    // Runs upwards after the divisions, so f[k - 1] is already cumulative when it is added: shares
    // 0.25, 0.25, 0.5 become 0.25, 0.5, 1.
    for (int k = 1; k <= m; ++k) out.f[k] = out.f[k] + out.f[k - 1];
    return out;
}

// ---- the core on plain values ----

struct CoreCase {
    // Also becomes the last part of the test's name, so it has to be unique in the suite and made
    // of letters, digits or underscores.
    const char* name;
    // The vectors here count from 0; the test shifts them with FromOne and takes n and m from
    // their sizes, so weights and contents need equal lengths, as do bounds and fractions.
    std::vector<double> weights;
    std::vector<double> contents;
    std::vector<double> bounds;
    double mean;
    std::vector<double> fractions;  // F[1..m]
};
// GoogleTest finds this by the argument's type and prints the case name in failures instead of the
// raw bytes of the struct.
void PrintTo(const CoreCase& c, std::ostream* os) { *os << c.name; }

class CoreCases : public ::testing::TestWithParam<CoreCase> {};

// Runs one case through ComputeCumulative and compares it with the expected numbers, then, where
// the contents allow, with DescribedCalculation. The second check guards against an error made
// while working out a case by hand.
TEST_P(CoreCases, GivesMeanAndFractionsToTheBit) {
    const CoreCase& t = GetParam();
    const auto w = FromOne(t.weights), c = FromOne(t.contents), b = FromOne(t.bounds);
    const int n = static_cast<int>(t.weights.size()), m = static_cast<int>(t.bounds.size());
    const analysis::CumulativeResult r = analysis::ComputeCumulative(w, c, n, b, m);
    EXPECT_TRUE(SameBits(r.mean, t.mean)) << r.mean << " vs " << t.mean;
    // Stops the test here if the size is wrong, because the loop below indexes up to m.
    ASSERT_EQ(r.fractions.size(), static_cast<size_t>(m) + 1);
    EXPECT_EQ(r.fractions[0], 0.0);
    for (int k = 1; k <= m; ++k) {
        EXPECT_TRUE(SameBits(r.fractions[k], t.fractions[k - 1]))
            << "bin " << k << ": " << r.fractions[k] << " vs " << t.fractions[k - 1];
    }
    // Below 100000 the sample-by-sample program gives the same bits.
    if (std::all_of(t.contents.begin(), t.contents.end(), [](double x) { return x < 100000; })) {
        // Gets the same shifted arrays, so only the way of calculating differs between the two
        // results.
        const Described d = DescribedCalculation(w, c, n, b, m);
        for (int k = 1; k <= m; ++k) {
            EXPECT_TRUE(SameBits(r.fractions[k], d.f[k])) << "bin " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cumulative, CoreCases,
    ::testing::Values(
        CoreCase{"WorkedExample", {1, 1, 2}, {0.5, 1.5, 2.5}, {1, 2, 3}, 1.75, {0.25, 0.5, 1}},
        // 1 lies in (0, 1], 2 in (1, 2]: a boundary closes the bin it bounds.
        CoreCase{"BoundaryBelongsToItsBin", {1, 3}, {1, 2}, {1, 2}, 1.75, {0.25, 1}},
        // -1 and 0 lie below the first boundary; 5 above the last lies in no bin but weighs in
        // the total.
        CoreCase{"AtOrBelowZeroLiesBelowTheFirstBoundary",
                 {1, 1, 1, 1},
                 {-1, 0, 0.5, 5},
                 {1, 2},
                 1.125,
                 {0.75, 0.75}},
        CoreCase{"EmptyBinsRepeatTheFractionBefore", {1}, {2.5}, {1, 2, 3}, 2.5, {0, 0, 1}},
        CoreCase{"OneBin", {1, 3}, {0.5, 1}, {1}, 0.875, {1}},
        CoreCase{"ZeroAndNegativeWeights", {0, -1, 3}, {0.5, 1.5, 2.5}, {1, 2, 3}, 3, {0, -0.5, 1}},
        // Equal contents are added in input order: 1 + 1e16 rounds the 1 away before -1e16 ...
        CoreCase{"TiesAddInInputOrder", {1, 1e16, -1e16, 2}, {1, 1, 1, 5}, {2}, 10.0 / 2, {0}},
        // ... while 1e16 - 1e16 + 1 keeps it.
        CoreCase{"TiesAddInInputOrderOtherWay",
                 {1e16, -1e16, 1, 2},
                 {1, 1, 1, 5},
                 {2},
                 11.0 / 3,
                 {1.0 / 3}},
        // (0, 2] holds 0.5 and 1.5, (2, 1] nothing, (1, 3] holds 1.5 and 2.5 again.
        CoreCase{"BoundsThatDoNotRise",
                 {1, 1, 1},
                 {0.5, 1.5, 2.5},
                 {2, 1, 3, 3},
                 1.5,
                 {2.0 / 3, 2.0 / 3, 2.0 / 3 + 2.0 / 3, 2.0 / 3 + 2.0 / 3}},
        // No used-entry marker gets in the way of large contents.
        CoreCase{"ContentsOfAHundredThousandAndMore",
                 {1, 2, 3, 4},
                 {150000, 1e8, 2e9, 50},
                 {100, 2e5, 1e10},
                 (150000.0 + 2e8 + 6e9 + 200) / 10,
                 {4.0 / 10, 4.0 / 10 + 1.0 / 10, 4.0 / 10 + 1.0 / 10 + 5.0 / 10}}),
    [](const auto& p) { return std::string(p.param.name); });

// Four zeros in five samples (a gold table of unmineralised intervals): below the first
// boundary the curve reaches 100 % and the mean keeps the zeros; excluded, both leave them out.
TEST(CumulativeCore, ZerosFollowTheDataSetsRule) {
    // One expected outcome per rule for the same five samples.
    struct Case {
        analysis::NonPositiveRule rule;
        double mean;
        std::vector<double> fractions;  // F[1..3]
    };
    const auto w = FromOne({1, 1, 1, 1, 1}), c = FromOne({0, 0, -0.5, 0, 2}),
               b = FromOne({1, 2, 3});
    // With the contents kept, the mean is (-0.5 + 2) / 5 = 0.3 and bin 1 holds 4 of 5 weights.
    // Excluded, only the content 2 is left: it is the mean, bin 1 is empty and bin 2 brings the
    // curve to 1.
    for (const Case& t : {Case{analysis::NonPositiveRule::BelowFirstBound, 0.3, {0.8, 1, 1}},
                          Case{analysis::NonPositiveRule::Exclude, 2, {0, 1, 1}}}) {
        const analysis::CumulativeResult r = analysis::ComputeCumulative(w, c, 5, b, 3, t.rule);
        // Allows a few units in the last place, since decimal literals such as 0.3 need not have
        // the bits of the calculated quotient.
        EXPECT_DOUBLE_EQ(r.mean, t.mean);
        for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(r.fractions[k], t.fractions[k - 1]) << k;
    }
    // Nothing but zeros, excluded: no weight is left.
    EXPECT_THROW(analysis::ComputeCumulative(w, FromOne({0, 0, 0, 0, 0}), 5, b, 3,
                                             analysis::NonPositiveRule::Exclude),
                 platform::Error);
}

// Runs both calculations on 3000 small random inputs and demands the same bits, or the same error
// text where one of them refuses the input.
TEST(CumulativeCore, MatchesTheSampleBySampleLoopOnRandomData) {
    // The fixed seed makes a failing round repeatable with the same standard library; the engine's
    // sequence is standardised, but what the distributions make of it is not.
    std::mt19937 rng(20240611);
    // Few distinct values, so that contents tie with each other and with the boundaries.
    const std::vector<double> pool = {-1, 0, 0.1, 0.5, 1, 1.5, 2, 2.5, 3, 10, 99999.5};
    // One draw in three is uniform between -spread / 10 and spread, for 12 between -1.2 and 12;
    // the others come from the pool. Its largest value, 99999.5, stays below the 100000 that the
    // reference loop uses as a marker.
    auto pick = [&](double spread) {
        if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
            return std::uniform_real_distribution<double>(-spread / 10, spread)(rng);
        }
        return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)];
    };
    int compared = 0, failed = 0;
    for (int round = 0; round < 3000; ++round) {
        const int n = std::uniform_int_distribution<int>(1, 40)(rng);
        const int m = std::uniform_int_distribution<int>(1, 9)(rng);
        std::vector<double> w(n + 5, 0.0), c(n + 5, 0.0), b(m + 2, 0.0);
        for (int i = 1; i <= n; ++i) {
            c[i] = pick(12);
            // Weights of very different sizes, some 0 and negative: the order of addition shows.
            const int e = std::uniform_int_distribution<int>(-3, 17)(rng);
            // The factor runs from -2 to 9, so about one weight in twelve is 0. Dividing by 7
            // fills the low bits, so that sums have something to round.
            w[i] = std::uniform_int_distribution<int>(-2, 9)(rng) * std::pow(10.0, e) / 7;
        }
        for (int k = 1; k <= m; ++k) b[k] = pick(12);
        // Odd rounds keep the boundaries unsorted and so test overlapping and empty bins. The
        // sorted range leaves out the placeholder at 0 and the spare element at the end.
        if (round % 2 == 0) std::sort(b.begin() + 1, b.begin() + m + 1);  // rising, with ties

        // Taking every third round against every second above lets both rules meet both sorted and
        // unsorted boundaries.
        const auto rule = round % 3 == 0 ? analysis::NonPositiveRule::Exclude
                                         : analysis::NonPositiveRule::BelowFirstBound;
        Described d;
        const QString describedError =
            ErrorText([&] { d = DescribedCalculation(w, c, n, b, m, rule); });
        analysis::CumulativeResult r;
        const QString error =
            ErrorText([&] { r = analysis::ComputeCumulative(w, c, n, b, m, rule); });
        // Both texts are the success marker when neither call fails, so this also catches an error
        // raised on one side only.
        ASSERT_EQ(error, describedError) << "round " << round;
        // After an error neither r nor d was assigned, so there is nothing to compare in this
        // round.
        if (error != QStringLiteral("<no error>")) {
            ++failed;
            continue;
        }
        ++compared;
        ASSERT_TRUE(SameBits(r.mean, d.mean)) << "round " << round;
        for (int k = 1; k <= m; ++k) {
            ASSERT_TRUE(SameBits(r.fractions[k], d.f[k]))
                << "round " << round << " bin " << k << ": " << r.fractions[k] << " vs " << d.f[k];
        }
    }
    EXPECT_GT(compared, 2000);  // the data must mostly have a nonzero total weight
}

// The samples ordered by the digits of their contents come in the order of a stable comparison
// sort, and each bin ordered alone, where the bins do not overlap, gives the bins of that order
// to the bit: bins of hundreds of samples (past the short ones ordered by insertion), contents on
// the boundaries, both zeros, below the first and above the last boundary, ties, NaN and
// infinite contents, and weights of every size, so that another order of addition shows.
TEST(CumulativeCore, BinsOrderedAloneGiveTheBinsOfEverySampleOrdered) {
    struct Case {
        const char* name;
        // Here the placeholder at index 0 is written out, so m is the size less one.
        std::vector<double> bounds;  // bounds[1..m]
        // Gets the generator and the sample number; a case may use either, as the one with i % 7
        // does.
        std::function<double(std::mt19937&, int)> content;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Fifty boundaries evenly spaced on a log scale: the exponent runs from -2 at k = 1 to -2 + 4
    // * 49 / 49 = 2 at k = 50, that is from 0.01 to 100.
    const auto logBounds = [] {
        std::vector<double> b(1, 0.0);
        for (int k = 1; k <= 50; ++k) b.push_back(std::pow(10.0, -2.0 + 4.0 * (k - 1) / 49));
        return b;
    }();
    // The returned function holds its own copy of the pool, since the parameter is gone by the
    // time samples are drawn.
    const auto pickFrom = [](std::vector<double> pool) {
        return [pool](std::mt19937& r, int) { return pool[r() % pool.size()]; };
    };
    const std::vector<Case> cases = {
        {"LogNormalGradesOnFiftyBins", logBounds,
         [](std::mt19937& r, int) {
             // Built anew for each draw, so no state of the distribution carries over and the
             // sample depends on the engine alone.
             std::lognormal_distribution<double> grade(-0.5, 1.0);
             // Rounding to four decimals makes equal contents common, which is what tests the
             // order of ties.
             return std::round(grade(r) * 10000) / 10000;
         }},
        {"OnTheBoundariesAndBetween",
         {0, 1, 2, 3, 10},
         pickFrom({1, 2, 3, 10, 1.5, std::nextafter(1.0, 2.0), std::nextafter(2.0, 0.0), 11})},
        {"BothZerosAndBelowTheFirstBoundary",
         {0, 1, 2},
         pickFrom({0.0, -0.0, -1, -1e-300, 0.5, 1, 2, -inf})},
        {"NotANumberAndInfinities", {0, 1, inf}, pickFrom({nan, inf, -inf, 0.5, 2, 1e308})},
        {"ABoundaryNotANumber", {0, 1, nan, 3, 4}, pickFrom({0.5, 1, 2, 3, 3.5, 4, 5})},
        {"NegativesAndZeroWithoutItsMinus",
         {0, -1, 1e-300, 2},
         pickFrom({-2, -1, -1e-300, 0.0, 1e-300, 1, 2, 3})},
        {"AFirstBoundaryBelowZero", {0, -1, 1, 2}, pickFrom({-2, -1, -0.5, 0, -0.0, 0.5, 1, 2})},
        {"SpreadOverEveryExponent",
         {0, 1e-300, 1e-10, 1, 1e10, 1e300},
         [](std::mt19937& r, int) {
             // Two 32-bit draws form the bit pattern of a double, so sign and exponent vary over
             // their whole range. Infinities and NaN become 0 here; another case covers them.
             const double v = std::bit_cast<double>((std::uint64_t{r()} << 32) | r());
             return std::isfinite(v) ? v : 0.0;
         }},
        {"AllInOneBin", {0, 5}, [](std::mt19937&, int i) { return (i % 7) * 0.5; }},
        {"ManyShortBinsWithTies",
         [] {
             // Boundaries 1 to 300 with contents in steps of 0.5 up to 300. Bin k takes k - 0.5
             // and k, about 10 of 3000 samples, so the bins are short and full of ties.
             std::vector<double> b(1, 0.0);
             for (int k = 1; k <= 300; ++k) b.push_back(k);
             return b;
         }(),
         [](std::mt19937& r, int) { return static_cast<int>(r() % 601) * 0.5; }},
    };
    // 3,000 samples search the bins from end to end, 70,000 by the first bits of the contents.
    for (const Case& c : cases) {
        for (const auto& [rule, n] : {std::pair(analysis::NonPositiveRule::BelowFirstBound, 3000),
                                      std::pair(analysis::NonPositiveRule::Exclude, 3000),
                                      std::pair(analysis::NonPositiveRule::BelowFirstBound, 70000),
                                      std::pair(analysis::NonPositiveRule::Exclude, 70000)}) {
            SCOPED_TRACE(
                testing::Message()
                << c.name << ", " << n
                << (rule == analysis::NonPositiveRule::Exclude ? " excluded" : " below the first"));
            // Seeded anew for each combination, so both rules see the same samples at a given
            // size.
            std::mt19937 r(27);
            std::vector<double> w(n + 1, 0.0), x(n + 1, 0.0);
            for (int i = 1; i <= n; ++i) {
                x[i] = c.content(r, i);
                // Sums in the millions with every bit of them used: any other order of
                // addition changes their last bits.
                w[i] = std::uniform_real_distribution<double>(-0.2, 1.0)(r) *
                       std::pow(10.0, static_cast<int>(r() % 7));
            }
            const int m = static_cast<int>(c.bounds.size()) - 1;
            // The samples ordered by comparison, equal contents in sample order.
            std::vector<analysis::OrderedSample> expected;
            for (int i = 1; i <= n; ++i) {
                // NaN contents are left out under both rules. They also have to go before the
                // sort, because a comparison with NaN gives no valid ordering.
                if (std::isnan(x[i]) || (rule == analysis::NonPositiveRule::Exclude && x[i] <= 0.0))
                    continue;
                expected.push_back({x[i], w[i]});
            }
            // Stability keeps equal contents in sample order. 0.0 and -0.0 compare equal, so they
            // stay mixed as drawn, and the bitwise check below notices an order that separates
            // them.
            std::stable_sort(expected.begin(), expected.end(),
                             [](const auto& a, const auto& b) { return a.content < b.content; });
            const std::vector<analysis::OrderedSample> order =
                analysis::OrderSamples(w, x, n, rule);
            ASSERT_EQ(order.size(), expected.size());
            for (size_t i = 0; i < order.size(); ++i) {
                ASSERT_TRUE(SameBits(order[i].content, expected[i].content) &&
                            SameBits(order[i].weight, expected[i].weight))
                    << "sample " << i << " of the order";
            }

            // Starts from the unsorted samples, while the other side gets the order built by the
            // comparison sort, not the one from OrderSamples. A fault in the ordering therefore
            // cannot hide in both results.
            const analysis::BinContents fast = analysis::SortIntoBins(w, x, n, c.bounds, m, rule);
            const analysis::BinContents ordered =
                analysis::BinsOfOrdered(expected, c.bounds, m, rule);
            EXPECT_EQ(fast.counts, ordered.counts);
            ASSERT_EQ(fast.weights.size(), ordered.weights.size());
            // Starts at 0, so the elements below the first bin have to agree as well.
            for (int k = 0; k <= m; ++k) {
                EXPECT_TRUE(SameBits(fast.weights[k], ordered.weights[k]))
                    << "bin " << k << ": " << fast.weights[k] << " vs " << ordered.weights[k];
            }
        }
    }
}

// ---- the calculation on grids ----

struct Grids {
    // Inputs and outputs of RunCumulative in one place, so that a test can prefill the outputs and
    // see afterwards what a run replaced.
    platform::StringGrid data, bins, cumulative;
    std::vector<double> weights, contents, bounds;
    // A value the tests' data do not produce; finding it after a run shows that the mean was not
    // written.
    double mean = 42.5;

    // Row 0 is left for the header: pair i - 1 goes to row i, weight in column 1 and content in
    // column 2. Boundaries go to column 1 of the bins, and rows left there by an earlier call are
    // not cleared.
    void Fill(const Pairs& rows, const std::vector<QString>& boundaries) {
        data.SetColCount(3);
        data.SetRowCount(static_cast<int>(rows.size()) + 1);
        for (int i = 1; i <= static_cast<int>(rows.size()); ++i) {
            data.SetCell(1, i, rows[i - 1].first);
            data.SetCell(2, i, rows[i - 1].second);
        }
        for (int k = 1; k <= static_cast<int>(boundaries.size()); ++k) {
            bins.SetCell(1, k, boundaries[k - 1]);
        }
    }
    // n and m are given apart from the grids, so a run may use fewer rows than are filled. The
    // title passed here is what the expected error texts begin with. Returns the number of bins
    // used, which can be less than m.
    int Run(int n, int m) {
        return analysis::RunCumulative(QStringLiteral("Выборка 1"), data, n, bins, m, weights,
                                       contents, bounds, mean, cumulative);
    }
};

struct LocaleCase {
    const char* name;
    QLocale locale;
    Pairs rows;
    std::vector<QString> fractions;
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class WorkedExample : public ::testing::TestWithParam<LocaleCase> {};

// Checks the whole output of one small run: the table as text in the locale and the vectors as
// numbers.
TEST_P(WorkedExample, WritesTheCumulativeTableInTheLocale) {
    const LocaleCase& t = GetParam();
    // Has to come before the run, which reads and writes decimal texts with the separator of the
    // locale in force.
    LocaleGuard locale(t.locale);
    Grids g;
    g.weights.assign(9, 7.0);  // sized to n + 5, keeping the elements it has
    g.Fill(t.rows, {"1", "2", "3"});
    g.Run(3, 3);

    EXPECT_EQ(g.mean, 1.75);
    EXPECT_EQ(g.cumulative.ColCount(), 3);
    EXPECT_EQ(g.cumulative.RowCount(), 4);
    // The boundaries 1, 2, 3 equal their row numbers, so columns 0 and 1 both expect k.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(g.cumulative.Cell(0, k), QString::number(k));
        EXPECT_EQ(g.cumulative.Cell(1, k), QString::number(k));
        EXPECT_EQ(g.cumulative.Cell(2, k), t.fractions[k - 1]);
    }
    EXPECT_EQ(g.cumulative.Cell(2, 0), QString());  // the header row is not written
    // Elements 1 to 3 come from the rows. Element 0 and elements 4 to 7 keep the 7 from before,
    // and the ninth is cut off because n + 5 is 8. The contents started empty, so their unused
    // elements are 0.
    EXPECT_EQ(g.weights, (std::vector<double>{7, 1, 1, 2, 7, 7, 7, 7}));
    EXPECT_EQ(g.contents, (std::vector<double>{0, 0.5, 1.5, 2.5, 0, 0, 0, 0}));
    // Sized to m + 2, here 5, with the boundaries at 1 to 3.
    EXPECT_EQ(g.bounds, (std::vector<double>{0, 1, 2, 3, 0}));
}

// The same numbers in both notations; the texts change with the separator while the mean and the
// vectors do not.
INSTANTIATE_TEST_SUITE_P(Cumulative, WorkedExample,
                         ::testing::Values(LocaleCase{"DecimalComma",
                                                      LocaleGuard::DecimalComma(),
                                                      {{"1", "0,5"}, {"1", "1,5"}, {"2", "2,5"}},
                                                      {"0,25", "0,5", "1"}},
                                           LocaleCase{"DecimalPoint",
                                                      LocaleGuard::DecimalPoint(),
                                                      {{"1", "0.5"}, {"1", "1.5"}, {"2", "2.5"}},
                                                      {"0.25", "0.5", "1"}}),
                         [](const auto& p) { return std::string(p.param.name); });

struct FailureCase {
    const char* name;
    Pairs rows;
    std::vector<QString> boundaries;
    int n, m;
    // The complete text, compared for equality, so a change in wording or punctuation of a message
    // has to be made here too.
    QString message;
    // Left out in most cases, which then run with a decimal comma.
    bool decimalPoint = false;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RefusedInputs : public ::testing::TestWithParam<FailureCase> {};

// A refused input has to leave the results of an earlier run as they were. The outputs are filled
// with recognisable values first and checked after the error, so RunCumulative may write them only
// once its checks have passed.
TEST_P(RefusedInputs, NameThePlaceAndChangeNothing) {
    const FailureCase& t = GetParam();
    LocaleGuard locale(t.decimalPoint ? LocaleGuard::DecimalPoint() : LocaleGuard::DecimalComma());
    Grids g;
    // Stands for the table of an earlier run: two rows with one fraction in it.
    g.cumulative.SetColCount(3);
    g.cumulative.SetRowCount(2);
    g.cumulative.SetCell(2, 1, "0,75");
    g.weights.assign(3, 7.0);
    g.contents.assign(3, 8.0);
    g.bounds.assign(3, 9.0);
    g.Fill(t.rows, t.boundaries);

    EXPECT_EQ(ErrorText([&] { g.Run(t.n, t.m); }), t.message);
    EXPECT_EQ(g.mean, 42.5);
    EXPECT_EQ(g.cumulative.RowCount(), 2);
    EXPECT_EQ(g.cumulative.Cell(2, 1), "0,75");
    // A table written before the error would have put a boundary into this cell.
    EXPECT_EQ(g.cumulative.Cell(1, 1), QString());
    EXPECT_EQ(g.weights, std::vector<double>(3, 7.0));
    EXPECT_EQ(g.contents, std::vector<double>(3, 8.0));
    EXPECT_EQ(g.bounds, std::vector<double>(3, 9.0));
}

// Second line of the messages about a text that cannot be read; %1 takes the refused text, and an
// empty cell gives two quotes with nothing between them.
const QString kNotFloat = QStringLiteral("\n'%1' is not a valid floating point value");

// Some cases hold two errors to fix the order of the checks: the weight x is not reported while
// the boundary y is wrong, and the content in row 2 comes before the weight in row 3. A boundary
// is quoted without its surrounding blanks, so " 1,0" appears as 1,0. In the overflow cases each
// input is finite by itself: 1e308 + 1e308 exceeds the largest double, about 1.8e308, and so does
// 1e308 + 10 * 1e308, although those weights sum to only 11.
INSTANTIATE_TEST_SUITE_P(
    Cumulative, RefusedInputs,
    ::testing::Values(
        // The bins, checked before any row is read.
        FailureCase{"NoBoundaries",
                    {{"1", "0,5"}},
                    {"", "  "},
                    1,
                    2,
                    "Выборка 1, карманы, столбец «Границы»: границы не введены — введите границы "
                    "карманов по возрастанию, начиная со строки 1."},
        FailureCase{"EmptyRowBetweenBoundaries",
                    {{"1", "0,5"}},
                    {"1", "", "3"},
                    1,
                    3,
                    "Выборка 1, карманы, строка 2, столбец «Границы»: строка пуста, а ниже есть "
                    "границы — введите границу в эту строку." +
                        kNotFloat.arg("")},
        FailureCase{"BoundaryThatIsNoNumber",
                    {{"x", "0,5"}},
                    {"1", "2", "y", "4"},
                    1,
                    4,
                    "Выборка 1, карманы, строка 3, столбец «Границы»: «y» — не число; введите "
                    "число." +
                        kNotFloat.arg("y")},
        FailureCase{"BoundaryWithTheOtherSeparator",
                    {{"1", "0,5"}},
                    {"0.5"},
                    1,
                    1,
                    "Выборка 1, карманы, строка 1, столбец «Границы»: «0.5» — не число; "
                    "десятичный разделитель — запятая." +
                        kNotFloat.arg("0.5")},
        // A typo of 1 for 10: the bins would overlap.
        FailureCase{"BoundaryBelowTheOneBefore",
                    {{"1", "0,5"}},
                    {"5", "10", "1", "20"},
                    1,
                    4,
                    "Выборка 1, карманы, строка 3, столбец «Границы»: граница «1» не больше "
                    "границы «10» строки 2 — границы карманов должны возрастать сверху вниз; "
                    "исправьте одну из них."},
        FailureCase{"BoundaryEqualToTheOneBefore",
                    {{"1", "0,5"}},
                    {"1", " 1,0"},
                    1,
                    2,
                    "Выборка 1, карманы, строка 2, столбец «Границы»: граница «1,0» не больше "
                    "границы «1» строки 1 — границы карманов должны возрастать сверху вниз; "
                    "исправьте одну из них."},
        // The rows, in order, weight before content.
        FailureCase{"ContentWithTheOtherSeparator",
                    {{"1", "0,5"}, {"2", "0.489"}, {"y", "1"}},
                    {"1"},
                    3,
                    1,
                    "Выборка 1, данные, строка 2, столбец «Сод.»: «0.489» — не число; десятичный "
                    "разделитель — запятая." +
                        kNotFloat.arg("0.489")},
        FailureCase{"WeightWithTheOtherSeparatorUnderADecimalPoint",
                    {{"1", "0.5"}, {"2,5", "1"}},
                    {"1"},
                    2,
                    1,
                    "Выборка 1, данные, строка 2, столбец «Интерв.»: «2,5» — не число; десятичный "
                    "разделитель — точка." +
                        kNotFloat.arg("2,5"),
                    true},
        FailureCase{"EmptyWeight",
                    {{"1", "0,5"}, {"", "1"}},
                    {"1"},
                    2,
                    1,
                    "Выборка 1, данные, строка 2, столбец «Интерв.»: ячейка пуста — введите "
                    "число." +
                        kNotFloat.arg("")},
        // Texts that would read as an infinity or NaN never reach the calculation.
        FailureCase{"NanContent",
                    {{"1", "0,5"}, {"1", "NaN"}},
                    {"1"},
                    2,
                    1,
                    "Выборка 1, данные, строка 2, столбец «Сод.»: «NaN» — не число; введите "
                    "число." +
                        kNotFloat.arg("NaN")},
        // The sums.
        FailureCase{"NoRows",
                    {},
                    {"1"},
                    0,
                    1,
                    "Выборка 1, данные: нет данных — загрузите их кнопкой «Открыть Excel» на "
                    "вкладке «Загрузка».\nInvalid floating point operation"},
        FailureCase{"WeightsSummingToZero",
                    {{"1", "1"}, {"-1", "2"}},
                    {"1"},
                    2,
                    1,
                    "Выборка 1, данные, столбец «Интерв.»: сумма весов равна 0 — исправьте длины "
                    "интервалов так, чтобы их сумма не была равна 0.\nFloating point division by "
                    "zero"},
        // Without the check the contents all above the bin give a curve of zeros and a mean of 0.
        FailureCase{"TotalWeightOverflows",
                    {{"1e308", "0,5"}, {"1e308", "0,5"}},
                    {"0,1"},
                    2,
                    1,
                    "Выборка 1, данные, столбец «Интерв.»: сумма весов не умещается в число — "
                    "уменьшите веса (например, переведите длины в другие единицы) или исправьте "
                    "ошибочные значения."},
        FailureCase{"WeightedSumOverflows",
                    {{"1", "1e308"}, {"10", "1e308"}},
                    {"1"},
                    2,
                    1,
                    "Выборка 1, данные: сумма произведений весов на содержания не умещается в "
                    "число — уменьшите веса или содержания (например, переведите их в другие "
                    "единицы) или исправьте ошибочные значения."},
        // Weights that nearly cancel leave a tiny total; the first bin's share is 1e310.
        FailureCase{"BinShareOverflows",
                    {{"1e300", "0,5"}, {"-1e300", "5"}, {"1e-10", "0,5"}},
                    {"1", "10"},
                    3,
                    2,
                    "Выборка 1, карманы, строка 1: доля кармана не умещается в число — сумма "
                    "весов кармана несоизмеримо больше общей суммы весов; проверьте "
                    "отрицательные и очень большие веса в столбце «Интерв.» данных."}),
    [](const auto& p) { return std::string(p.param.name); });

// A data set as the import writes it, and the same texts typed into a grid of their own.
struct Imported {
    // One grid, row count and pair of vectors for each of three data sets; the test reads the
    // General set from index 0.
    platform::MemoryGrid grids[3];
    int rows[3] = {0, 0, 0};
    std::vector<double> weights[3], contents[3];

    explicit Imported(const analysis::ImportedRows& read) {
        // Holds pointers to this object's members and is needed only during the call. All three
        // entries are connected, although only one data set is imported.
        analysis::ImportLinks links;
        for (int d = 0; d < 3; ++d) {
            links.grids[d] = &grids[d];
            links.rowCounts[d] = &rows[d];
            links.weights[d] = &weights[d];
            links.contents[d] = &contents[d];
        }
        analysis::ApplyImport(links, DataSetId::General, read);
    }
};

// Passes on the shown texts alone, after sizing the target. Numbers kept beside the texts do not
// come along, which is what makes the copy equal to a grid filled by typing.
void CopyTexts(const platform::Grid& from, platform::Grid& to) {
    to.SetColCount(from.ColCount());
    to.SetRowCount(from.RowCount());
    for (int col = 0; col < from.ColCount(); ++col) {
        for (int row = 0; row < from.RowCount(); ++row) to.SetCell(col, row, from.Cell(col, row));
    }
}

struct Figures {
    double mean = 0.0;
    // The four cumulative fractions as the table shows them.
    QStringList table;
    std::vector<double> weights, contents;
};
// Runs the calculation with boundaries of about 0.3, 0.6, 0.9 and 1.2, written as text in the
// current locale, so a locale guard has to be alive. Vectors and grids are new on each call, so
// nothing from an earlier run reaches the figures.
Figures Calculate(const platform::Grid& data, int n) {
    platform::MemoryGrid bins, cumulative;
    for (int k = 1; k <= 4; ++k) bins.SetCell(1, k, platform::FloatToStr(0.3 * k));
    Figures f;
    std::vector<double> bounds;
    analysis::RunCumulative(QStringLiteral("Генеральная совокупность"), data, n, bins, 4, f.weights,
                            f.contents, bounds, f.mean, cumulative);
    for (int k = 1; k <= 4; ++k) f.table << cumulative.Cell(2, k);
    return f;
}

void ExpectSameFigures(const Figures& a, const Figures& b) {
    EXPECT_TRUE(SameBits(a.mean, b.mean)) << a.mean << " vs " << b.mean;
    EXPECT_EQ(a.table, b.table);
    // Leaves this helper before the loop can read past the shorter vector; the calling test goes
    // on. The contents share the index because a run sizes them like the weights.
    ASSERT_EQ(a.weights.size(), b.weights.size());
    for (size_t i = 0; i < a.weights.size(); ++i) {
        EXPECT_TRUE(SameBits(a.weights[i], b.weights[i])) << "weight " << i;
        EXPECT_TRUE(SameBits(a.contents[i], b.contents[i])) << "content " << i;
    }
}

// The calculation reads the numbers the import kept, and they give the figures of the texts the
// grid shows: 0.1 + 0.2 is written "0,3" and lies on the first boundary as its text does, not
// above it as the imported double would.
TEST(Calculation, AnImportedDataSetGivesTheFiguresOfItsTexts) {
    // The kept numbers are asked for by separator, so both separators are tried.
    for (const QLocale& l : {LocaleGuard::DecimalComma(), LocaleGuard::DecimalPoint()}) {
        LocaleGuard locale(l);
        SCOPED_TRACE(l.name().toStdString());
        analysis::ImportedRows read;
        // Element 0 is a placeholder. The values include ones that a short text cannot carry
        // exactly: thirds, the double next above 2, a number below the normal range, and -0.0.
        read.weights = {0, 1.0 / 3, 0.1 + 0.2, 2, 1e-320, 7.25, 1};
        read.contents = {0, 0.1 + 0.2, 0.6, 1.0 / 3, 0.9, 2.0000000000000004, -0.0};
        const int n = read.Count();
        Imported imported(read);
        const platform::Grid& data = imported.grids[0];
        // A precondition of the test: without kept numbers in both columns the two calculations
        // would read the same texts and the comparison would show nothing.
        ASSERT_NE(data.Store().KeptNumbers(1, 1, n, platform::DecimalSeparator()), nullptr);
        ASSERT_NE(data.Store().KeptNumbers(2, 1, n, platform::DecimalSeparator()), nullptr);
        platform::MemoryGrid typed;
        CopyTexts(data, typed);
        // The opposite precondition: the copy has only texts to read.
        ASSERT_EQ(typed.Store().KeptNumbers(2, 1, n, platform::DecimalSeparator()), nullptr);

        const Figures fromNumbers = Calculate(data, n);
        ExpectSameFigures(fromNumbers, Calculate(typed, n));
        // Bin 1, up to 0.3: the "0,3" row and the -0 row, (1/3 + 1) of the total.
        const double total = ((((1.0 / 3 + (0.1 + 0.2)) + 2) + 1e-320) + 7.25) + 1;
        // The -0 row is ordered first, so the bin adds 1 + 1/3 where this adds 1/3 + 1; a sum of
        // two terms is the same either way. The total is written in row order, as the calculation
        // adds it.
        EXPECT_EQ(fromNumbers.table[0], platform::FloatToStr((1.0 / 3 + 1) / total));

        // An edit of a content: that column is read from its texts again, the weights still
        // from their numbers, and the figures follow the edit.
        imported.grids[0].SetCell(2, 1, platform::FloatToStr(2.5));
        typed.SetCell(2, 1, platform::FloatToStr(2.5));
        // data refers to the edited grid, so the change shows here without fetching it again.
        EXPECT_EQ(data.Store().KeptNumbers(2, 1, n, platform::DecimalSeparator()), nullptr);
        EXPECT_NE(data.Store().KeptNumbers(1, 1, n, platform::DecimalSeparator()), nullptr);
        const Figures edited = Calculate(data, n);
        ExpectSameFigures(edited, Calculate(typed, n));
        // The edited content 2.5 lies above the last boundary, 1.2, so its weight of 1/3 leaves
        // bin 1 and only the weight 1 of the -0 row remains there.
        EXPECT_NE(edited.table[0], fromNumbers.table[0]);
        EXPECT_EQ(edited.contents[1], 2.5);
    }
}

// Blank rows below the last boundary are not bins, whereas a blank row between boundaries is
// refused, as a case of RefusedInputs shows.
TEST(Calculation, LeavesOutTheEmptyRowsAtTheEndOfTheBins) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    Grids exact, trailing;
    const Pairs rows = {{"1", "0,5"}, {"1", "1,5"}, {"2", "2,5"}};
    exact.Fill(rows, {"1", "2", "3"});
    trailing.Fill(rows, {"1", "2", "3", "", " \t"});
    // The return value tells the caller how many of the requested bins were used: 3 of 3 here, 3
    // of 5 below.
    EXPECT_EQ(exact.Run(3, 3), 3);
    EXPECT_EQ(trailing.Run(3, 5), 3);
    EXPECT_EQ(trailing.cumulative.RowCount(), 4);
    for (int k = 1; k <= 3; ++k) {
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(trailing.cumulative.Cell(col, k), exact.cumulative.Cell(col, k));
    }
    // Equal sizes too: the vector follows the three bins used, not the five asked for.
    EXPECT_EQ(trailing.bounds, exact.bounds);
    EXPECT_TRUE(SameBits(trailing.mean, exact.mean));
}

TEST(Calculation, ReplacesTheTableOfAnEarlierRun) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    Grids g;
    g.Fill({{"1", "0,5"}, {"1", "1,5"}, {"2", "2,5"}}, {"1", "2", "3"});
    g.Run(3, 3);
    g.Run(2, 1);  // fewer rows and bins: the table shrinks, the mean follows the rows read
    // Only the first two rows are read: (0.5 + 1.5) / 2 = 1. The single bin up to 1 holds one of
    // the two weights, hence 0,5 in the table.
    EXPECT_EQ(g.mean, 1.0);
    EXPECT_EQ(g.cumulative.RowCount(), 2);
    EXPECT_EQ(g.cumulative.Cell(2, 1), "0,5");
    // 2 + 5 elements, and 1 + 2 for the boundaries below: the vectors shrink with the run as the
    // table does.
    EXPECT_EQ(g.weights.size(), 7u);
    EXPECT_EQ(g.bounds.size(), 3u);
}

}  // namespace
