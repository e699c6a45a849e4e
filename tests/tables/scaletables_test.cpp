/*
 * Checks the tables behind the probability and logarithmic axes against values obtained
 * independently: decimal texts, an inverse normal function and a list of logarithms. Each fixture
 * has the builders fill fresh vectors before every test, so no test depends on another. Most
 * comparisons are exact, because a stored entry must be the very double its short decimal reads
 * as. Useful entries start at index 1; slot 0 and the tail are zero.
 */
#include "tables/scaletables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Wichura's AS 241 (PPND16): the standard normal quantile to double precision, as an
// independent check of the stored quantiles.
double InverseNormal(double p) {
    // p must lie strictly between 0 and 1; at either end the logarithm below is infinite and the
    // result is not a number.
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        // 0.180625 is 0.425 squared, so r falls from 0.180625 at the median to 0 at the edges of
        // this central range, p = 0.075 and 0.925. At p = 0.5 the factor q makes the result
        // exactly 0.
        const double r = 0.180625 - q * q;
        return q *
               (((((((2509.0809287301226727 * r + 33430.575583588128105) * r +
                     67265.770927008700853) *
                        r +
                    45921.953931549871457) *
                       r +
                   13731.693765509461125) *
                      r +
                  1971.5909503065514427) *
                     r +
                 133.14166789178437745) *
                    r +
                3.387132872796366608) /
               (((((((5226.495278852545925 * r + 28729.085735721942674) * r +
                     39307.89580009271061) *
                        r +
                    21213.794301586595867) *
                       r +
                   5394.1960214247511077) *
                      r +
                  687.1870074920579083) *
                     r +
                 42.313330701600911252) *
                    r +
                1.0);
    }
    // Works on the smaller tail, so one set of coefficients serves both sides. For p = 0.95 the
    // tail is 0.05 and r becomes sqrt(2.9957), about 1.731.
    double r = q < 0 ? p : 1.0 - p;
    r = std::sqrt(-std::log(r));
    double val;
    // The grid's last probability, 0.9998, gives r of about 2.92, so the table checks stay in this
    // branch. The other one takes tails below e^-25, about 1.4e-11.
    if (r <= 5.0) {
        r -= 1.6;
        val = (((((((7.7454501427834140764e-4 * r + 0.0227238449892691845833) * r +
                    0.24178072517745061177) *
                       r +
                   1.27045825245236838258) *
                      r +
                  3.64784832476320460504) *
                     r +
                 5.7694972214606914055) *
                    r +
                4.6303378461565452959) *
                   r +
               1.42343711074968357734) /
              (((((((1.05075007164441684324e-9 * r + 5.475938084995344946e-4) * r +
                    0.0151986665636164571966) *
                       r +
                   0.14810397642748007459) *
                      r +
                  0.68976733498510000455) *
                     r +
                 1.6763848301838038494) *
                    r +
                2.05319162663775882187) *
                   r +
               1.0);
    } else {
        r -= 5.0;
        val = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r +
                    0.0012426609473880784386) *
                       r +
                   0.026532189526576123093) *
                      r +
                  0.29656057182850489123) *
                     r +
                 1.7848265399172913358) *
                    r +
                5.4637849111641143699) *
                   r +
               6.6579046435011037772) /
              (((((((2.04426310338993978564e-15 * r + 1.4215117583164458887e-7) * r +
                    1.8463183175100546818e-5) *
                       r +
                   7.868691311456132591e-4) *
                      r +
                  0.0148753612908506148525) *
                     r +
                 0.13692988092273580531) *
                    r +
                0.59983220655588793769) *
                   r +
               1.0);
    }
    // val is the distance from the median, so the lower tail needs the minus: 0.95 gives about
    // 1.645 and 0.05 about -1.645.
    return q < 0 ? -val : val;
}

// Gives the double nearest the written decimal, which makes exact comparison possible. strtod
// follows the C locale: under a decimal comma it would stop at the point and read "0.5" as 0.
double Decimal(const char* text) { return std::strtod(text, nullptr); }

// The vectors start empty, so their lengths and zeros are the builder's work.
struct NormalTables : ::testing::Test {
    std::vector<double> prob, quantile, labels;
    void SetUp() override { tables::BuildNormalTables(prob, quantile, labels); }
};

struct TickTables : ::testing::Test {
    std::vector<double> value, log;
    void SetUp() override { tables::BuildTickTables(value, log); }
};

TEST_F(NormalTables, HaveTheirLengthsAndZeroUnfilledEntries) {
    // A wrong length ends the test here, because the loops below index up to 99.
    ASSERT_EQ(prob.size(), 100u);
    ASSERT_EQ(quantile.size(), 100u);
    ASSERT_EQ(labels.size(), 100u);
    EXPECT_EQ(prob[0], 0.0);
    EXPECT_EQ(quantile[0], 0.0);
    EXPECT_EQ(labels[0], 0.0);
    // A zero quantile alone does not mark an unfilled entry, since quantile[1] is truly 0; a zero
    // probability does.
    for (int k = 82; k < 100; ++k) {
        EXPECT_EQ(prob[k], 0.0) << k;
        EXPECT_EQ(quantile[k], 0.0) << k;
    }
    for (int k = 30; k < 100; ++k) EXPECT_EQ(labels[k], 0.0) << k;
}

TEST_F(NormalTables, ProbabilityGridRunsInItsSixSteps) {
    struct Row {
        int k;
        const char* p;
    };
    // Most rows sit on either side of a change of step, such as 46 and 47, where the step drops
    // from 0.01 to 0.005.
    const Row rows[] = {{1, "0.5"},     {2, "0.51"},   {46, "0.95"},   {47, "0.955"}, {48, "0.96"},
                        {50, "0.97"},   {51, "0.972"}, {60, "0.99"},   {61, "0.991"}, {65, "0.995"},
                        {66, "0.9955"}, {73, "0.999"}, {74, "0.9991"}, {81, "0.9998"}};
    for (const Row& row : rows) EXPECT_EQ(prob[row.k], Decimal(row.p)) << "k = " << row.k;

    // Every entry is the double nearest its decimal with four places, and the steps are those
    // of the six runs.
    auto stepAt = [](int k) {
        // The step that leads from entry k - 1 to entry k, in ten-thousandths.
        return k <= 46 ? 100 : k <= 50 ? 50 : k <= 60 ? 20 : k <= 65 ? 10 : k <= 73 ? 5 : 1;
    };
    // Counting in whole ten-thousandths keeps rounding errors from adding up. units stays between
    // 5000 and 9998, always four digits, so "0." can be put straight in front: 9500 + 50 gives
    // "0.9550" at k = 47.
    int units = 5000;
    for (int k = 1; k <= 81; ++k) {
        if (k > 1) units += stepAt(k);
        const std::string text = "0." + std::to_string(units);
        EXPECT_EQ(prob[k], Decimal(text.c_str())) << "k = " << k;
    }
    EXPECT_EQ(units, 9998);
}

TEST_F(NormalTables, QuantilesAreTheInverseNormalRoundedToNineDecimals) {
    EXPECT_EQ(quantile[1], 0.0);
    EXPECT_EQ(quantile[47], Decimal("1.695397710"));
    EXPECT_EQ(quantile[81], Decimal("3.540083799"));
    for (int k = 1; k <= 81; ++k) {
        // The rounded product is a whole number that a double holds exactly, so the single
        // division gives the double nearest the nine-place decimal, fit for an exact comparison.
        // That rounding shifts a quantile by at most 5e-10 and its probability by less, within the
        // 1e-9 allowed below.
        const double rounded = std::round(InverseNormal(prob[k]) * 1e9) / 1e9;
        EXPECT_EQ(quantile[k], rounded) << "k = " << k;
        // And the quantile maps back to its probability.
        EXPECT_NEAR(0.5 * std::erfc(-quantile[k] / std::sqrt(2.0)), prob[k], 1e-9) << k;
    }
}

TEST_F(NormalTables, LabelsAreSymmetricAndSitOnGridLines) {
    const char* expected[] = {"0.02", "0.05", "0.1",  "0.2",   "0.5",  "1",  "2",  "3",
                              "4",    "5",    "10",   "20",    "30",   "40", "50", "60",
                              "70",   "80",   "90",   "95",    "96",   "97", "98", "99",
                              "99.5", "99.8", "99.9", "99.95", "99.98"};
    for (int j = 1; j <= 29; ++j) EXPECT_EQ(labels[j], Decimal(expected[j - 1])) << j;
    // Labels are percentages, and entry j pairs with entry 30 - j; the middle one, 50, pairs with
    // itself.
    for (int j = 1; j <= 29; ++j) EXPECT_NEAR(labels[j] + labels[30 - j], 100.0, 1e-12) << j;

    // The grid entry for each of the first 15 labels. The grid holds only probabilities from 0.5
    // up, so a low label is matched through its complement: label 1 is 0.02, and 100 - 0.02 is
    // 99.98, which is entry 81. Its mirror, label 29, matches that entry directly.
    const int gridEntry[] = {81, 78, 73, 71, 65, 60, 55, 50, 48, 46, 41, 31, 21, 11, 1};
    for (int j = 1; j <= 15; ++j) {
        const int k = gridEntry[j - 1];
        EXPECT_NEAR(100.0 - labels[j], 100.0 * prob[k], 1e-9) << j;
        EXPECT_NEAR(labels[30 - j], 100.0 * prob[k], 1e-9) << j;
    }
}

// The last quantile, 3.540083799, lies slightly beyond this limit.
TEST(ScaleLimit, IsTheLargestQuantileToThreeDigits) { EXPECT_EQ(tables::ProbScaleLimit, 3.54); }

TEST_F(TickTables, HaveTheirLengthsAndZeroUnfilledEntries) {
    ASSERT_EQ(value.size(), 300u);
    ASSERT_EQ(log.size(), 300u);
    EXPECT_EQ(value[0], 0.0);
    EXPECT_EQ(log[0], 0.0);
    // Four decades of 65 ticks and the closing 100 fill entries 1 to 261. Here too a zero
    // logarithm can be real, at value 1 in entry 131.
    for (int i = 262; i < 300; ++i) {
        EXPECT_EQ(value[i], 0.0) << i;
        EXPECT_EQ(log[i], 0.0) << i;
    }
}

TEST_F(TickTables, TellingRows) {
    struct Row {
        int i;
        const char* value;
        const char* log;
    };
    // Covers the start of every decade and the change of step at mantissa 5, entries 40 to 42.
    const Row rows[] = {
        {1, "0.01", "-2"},
        {2, "0.011", "-1.958607315"},
        {40, "0.049", "-1.30980392"},
        {41, "0.05", "-1.301029996"},
        {42, "0.052", "-1.283996656"},
        {65, "0.098", "-1.008773924"},
        {66, "0.1", "-1"},
        {106, "0.5", "-0.301029996"},
        {130, "0.98", "-0.008773924"},
        {131, "1", "0"},
        {132, "1.1", "0.041392685"},
        {196, "10", "1"},
        {236, "50", "1.698970004"},
        {260, "98", "1.991226076"},
        {261, "100", "2"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(value[row.i], Decimal(row.value)) << "i = " << row.i;
        EXPECT_EQ(log[row.i], Decimal(row.log)) << "i = " << row.i;
    }
}

TEST_F(TickTables, EveryTickIsItsShortDecimalAndDecadesRepeat) {
    for (int n = 0; n < 4; ++n) {
        // Decades start at entries 1, 66, 131 and 196. The closing 100 in entry 261 is outside
        // this loop and is checked in the rows above.
        const int s = 1 + 65 * n;
        for (int m = 0; m < 65; ++m) {
            // Mantissa in tenths: 10..49 step 1, then 50..98 step 2.
            const int tenths = m < 40 ? 10 + m : 50 + 2 * (m - 40);
            char text[32];
            // The text is a whole number with an exponent, so the value is rounded once, on
            // reading: n = 0, m = 41 gives "52e-3", or 0.052, at entry 42.
            std::snprintf(text, sizeof text, "%de%d", tenths, n - 3);
            EXPECT_EQ(value[s + m], Decimal(text)) << "i = " << s + m;
        }
    }
    // log10 of the 65 mantissas to nine decimals, in billionths, worked out apart from this
    // program with 50-digit decimal arithmetic: log10(1.0), log10(1.1), ..., log10(9.8).
    const long long kMantissaLog[65] = {
        0,         41392685,  79181246,  113943352, 146128036, 176091259, 204119983, 230448921,
        255272505, 278753601, 301029996, 322219295, 342422681, 361727836, 380211242, 397940009,
        414973348, 431363764, 447158031, 462397998, 477121255, 491361694, 505149978, 518513940,
        531478917, 544068044, 556302501, 568201724, 579783597, 591064607, 602059991, 612783857,
        623249290, 633468456, 643452676, 653212514, 662757832, 672097858, 681241237, 690196080,
        698970004, 716003344, 732393760, 748188027, 763427994, 778151250, 792391689, 806179974,
        819543936, 832508913, 845098040, 857332496, 869231720, 880813592, 892094603, 903089987,
        913813852, 924279286, 934498451, 944482672, 954242509, 963787827, 973127854, 982271233,
        991226076};
    for (int i = 1; i <= 261; ++i) {
        const int n = (i - 1) / 65;
        // A decade adds only a whole number to the logarithm. Entry 2 is -2000000000 + 41392685 =
        // -1958607315, read as -1.958607315.
        const long long billionths = (n - 2) * 1000000000LL + kMantissaLog[(i - 1) % 65];
        char text[32];
        // The sign is written apart because the whole part may be 0 and would lose it: entry 130
        // is -8773924 billionths, or "-0.008773924". The nine-digit padding keeps the zeros after
        // the point.
        std::snprintf(text, sizeof text, "%s%lld.%09lld", billionths < 0 ? "-" : "",
                      std::llabs(billionths) / 1000000000LL, std::llabs(billionths) % 1000000000LL);
        EXPECT_EQ(log[i], Decimal(text)) << "i = " << i << ", log10 " << text;
    }
    // Stops at 196 because i + 65 then reaches the last filled entry, 261. Comparing whole
    // billionths avoids the error of subtracting doubles.
    for (int i = 1; i <= 196; ++i) {
        EXPECT_EQ(std::llround(log[i + 65] * 1e9) - std::llround(log[i] * 1e9), 1000000000LL) << i;
    }
}

}  // namespace
