#include "analysis/populations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "graph/plotseries.h"
#include "tables/scaletables.h"

namespace {

using graph::NormalCdf;
using graph::NormalQuantile;
using graph::Partition;
using graph::PopulationParameters;

const double kLn10 = std::log(10.0);

::testing::AssertionResult Near(double actual, double expected, double relative) {
    if (std::fabs(actual - expected) <= relative * std::fabs(expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual << " is not within " << relative << " (relative) of " << expected;
}

// ---- Axes -------------------------------------------------------------------------------------

TEST(Axes, PlaceKnownGradesAndQuantilesOnTheirPixels) {
    for (const double c : {0.001, 0.01, 1.0}) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(graph::LogGradeToPixelX(c, c, 800), 55, 1e-12);
        EXPECT_NEAR(graph::LogGradeToPixelX(10 * c, c, 800), 55 + 775.0 / 3, 1e-12);
        EXPECT_NEAR(graph::LogGradeToPixelX(1000 * c, c, 800), 830, 1e-12);
        EXPECT_NEAR(graph::LinearGradeToPixelX(0, c, 800), 55, 1e-12);
        EXPECT_NEAR(graph::LinearGradeToPixelX(60.5 * c, c, 800), 55 + 775.0 / 122 * 121, 1e-9);
    }
    EXPECT_EQ(graph::ZToPixelY(0, 665), 332.5);
    EXPECT_EQ(graph::ZToPixelY(tables::ProbScaleLimit, 665), 0);
    EXPECT_EQ(graph::ZToPixelY(-tables::ProbScaleLimit, 665), 665);
}

TEST(Axes, InversesUndoTheMappings) {
    struct Case {
        double grade, c;
        int width;
    };
    for (const Case& k : {Case{0.0137, 0.01, 800}, Case{2.5, 0.1, 640}, Case{730, 1, 800},
                          Case{0.5, 1, 800}, Case{1e4, 1, 900}}) {
        SCOPED_TRACE(k.grade);
        const double lx = graph::LogGradeToPixelX(k.grade, k.c, k.width);
        EXPECT_TRUE(Near(graph::LogPixelXToGrade(lx, k.c, k.width), k.grade, 1e-13));
        const double nx = graph::LinearGradeToPixelX(k.grade, k.c, k.width);
        EXPECT_TRUE(Near(graph::LinearPixelXToGrade(nx, k.c, k.width), k.grade, 1e-13));
    }
    for (const double z : {-3.54, -1.0, 0.0, 0.25, 2.9}) {
        EXPECT_NEAR(graph::PixelYToZ(graph::ZToPixelY(z, 665), 665), z, 1e-14);
        EXPECT_NEAR(graph::PixelYToZ(graph::ZToPixelY(z, 500), 500), z, 1e-14);
    }
}

// The continuous axes pass through the renderer's own ticks and levels where those carry the
// plain 30-pixel offset: every tick with coefficient 1, every half step of the linear axis,
// every level of the probability axis.
TEST(Axes, PassThroughTheRenderersTicksAndLevels) {
    std::vector<double> tick, logTick, prob, quantile, labels;
    tables::BuildTickTables(tick, logTick);
    tables::BuildNormalTables(prob, quantile, labels);
    for (int t = 66; t <= 261; t += 13) {
        const double b = tick[t] * 10;
        EXPECT_NEAR(graph::LogGradeToPixelX(b, 1, 800),
                    graph::LogScalePixelX(b, 1, 800, tick, logTick), 1e-6)
            << "tick " << t;
    }
    for (int k = 2; k <= 121; k += 17) {
        EXPECT_NEAR(graph::LinearGradeToPixelX(0.01 * k / 2, 0.01, 800),
                    graph::LinearScalePixelX(0.01 * k / 2, 0.01, 800), 1e-9)
            << "half step " << k;
    }
    for (int j = 1; j <= 81; j += 8) {
        EXPECT_NEAR(graph::ZToPixelY(NormalQuantile(prob[j]), 665),
                    graph::ProbabilityToPixelY(prob[j], 665, prob, quantile), 1e-6)
            << "level " << j;
    }
}

// ---- The standard normal distribution ---------------------------------------------------------

TEST(NormalDistribution, QuantileHitsKnownValues) {
    EXPECT_NEAR(NormalQuantile(0.975), 1.959963984540054, 1e-15);  // two units in the last place
    EXPECT_NEAR(NormalQuantile(0.8413447460685429), 1.0, 1e-15);
    EXPECT_NEAR(NormalQuantile(0.001), -3.090232306167813, 1e-15);
    EXPECT_EQ(NormalQuantile(0.5), 0.0);
    EXPECT_EQ(NormalQuantile(0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(NormalQuantile(1), std::numeric_limits<double>::infinity());
    for (const double p : {-0.1, 1.1, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(std::isnan(NormalQuantile(p))) << p;
}

TEST(NormalDistribution, QuantileIsSymmetric) {
    // Fractions whose complements are exact, in the centre and in both tail pieces.
    for (const double p : {0.375, 0.125, 0.0625, std::ldexp(1.0, -20), std::ldexp(1.0, -40)})
        EXPECT_EQ(NormalQuantile(p), -NormalQuantile(1 - p)) << p;
}

TEST(NormalDistribution, CdfUndoesTheQuantileInEveryPiece) {
    // Centre (|p - 0.5| <= 0.425), near tail (r <= 5) and far tail (r > 5).
    for (const double p : {0.5, 0.3, 0.9, 0.07, 0.93, 1e-3, 1e-10, 1e-12, 1e-20, 1e-100, 1e-300}) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(Near(NormalCdf(NormalQuantile(p)), p, 2e-12));
    }
    EXPECT_EQ(NormalCdf(0), 0.5);
    EXPECT_NEAR(NormalCdf(1), 0.8413447460685429, 2e-16);
    EXPECT_NEAR(NormalCdf(-1.959963984540054), 0.025, 1e-16);
    EXPECT_TRUE(Near(NormalCdf(-10), 7.619853024160527e-24, 1e-13));
}

// ---- Segments ---------------------------------------------------------------------------------

// The pixel line through (grade1, z1) and (grade2, z2) as the graph draws it.
struct PixelLine {
    double slope, intercept;
};

PixelLine LineThrough(double x1, double z1, double x2, double z2, int graphHeight) {
    const double y1 = graph::ZToPixelY(z1, graphHeight - 35);
    const double y2 = graph::ZToPixelY(z2, graphHeight - 35);
    const double slope = (y2 - y1) / (x2 - x1);
    return {slope, y1 - slope * x1};
}

TEST(ReadSegment, ReadsAHandDrawnLineOnTheLogarithmicAxis) {
    // 200 pixels a decade (graph width 625); z = -1 at grade 1 (x 255), z = 2 at grade 10
    // (x 455): 3 z a decade, so sigma is a third of a decade and the median 10^(1/3).
    const PixelLine l = LineThrough(255, -1, 455, 2, 700);
    const graph::SegmentReading r =
        graph::ReadSegment(l.slope, l.intercept, 255, 455, XScale::Logarithmic, 0.1, 625, 700);
    EXPECT_TRUE(Near(r.gradeFrom, 1, 1e-14));
    EXPECT_TRUE(Near(r.gradeTo, 10, 1e-14));
    EXPECT_NEAR(r.percentFrom, 15.865525393145705, 1e-12);
    EXPECT_NEAR(r.percentTo, 97.72498680518208, 1e-12);
    const PopulationParameters& p = r.population;
    ASSERT_TRUE(p.valid);
    EXPECT_TRUE(Near(p.median, std::cbrt(10.0), 1e-12));
    EXPECT_TRUE(Near(p.sigmaLog10, 1.0 / 3, 1e-12));
    EXPECT_TRUE(Near(p.sigmaLn, kLn10 / 3, 1e-12));
    EXPECT_TRUE(Near(p.mean, 2.892375854459158, 1e-12));  // 2.1544 x exp(0.76753^2 / 2)
    EXPECT_TRUE(Near(p.cv, 0.8957483897943944, 1e-12));   // sqrt(exp(0.76753^2) - 1)
}

TEST(ReadSegment, GivesBackTheLognormalThroughTwoOfItsPoints) {
    struct Case {
        double median, sigmaLn, c;
        int width, height;
        double z1, z2;
    };
    for (const Case& k :
         {Case{2.5, 0.6, 0.1, 800, 700, -1.0, 1.5}, Case{0.04, 1.1, 0.01, 640, 500, -2.0, 0.3},
          Case{150, 0.3, 1, 800, 700, 0.5, 2.8}, Case{7, 2.0, 0.1, 900, 760, -0.7, 0.1}}) {
        SCOPED_TRACE(k.median);
        const double g1 = k.median * std::exp(k.sigmaLn * k.z1);
        const double g2 = k.median * std::exp(k.sigmaLn * k.z2);
        const double x1 = graph::LogGradeToPixelX(g1, k.c, k.width);
        const double x2 = graph::LogGradeToPixelX(g2, k.c, k.width);
        const PixelLine l = LineThrough(x1, k.z1, x2, k.z2, k.height);
        const int from = static_cast<int>(x1);
        const int to = static_cast<int>(std::ceil(x2));
        const graph::SegmentReading r = graph::ReadSegment(
            l.slope, l.intercept, from, to, XScale::Logarithmic, k.c, k.width, k.height);
        const PopulationParameters& p = r.population;
        ASSERT_TRUE(p.valid);
        EXPECT_TRUE(Near(p.median, k.median, 1e-9));
        EXPECT_TRUE(Near(p.sigmaLn, k.sigmaLn, 1e-9));
        EXPECT_TRUE(Near(p.sigmaLog10, k.sigmaLn / kLn10, 1e-9));
        EXPECT_TRUE(Near(p.mean, k.median * std::exp(k.sigmaLn * k.sigmaLn / 2), 1e-9));
        EXPECT_TRUE(Near(p.cv, std::sqrt(std::exp(k.sigmaLn * k.sigmaLn) - 1), 1e-9));
        // The drag ends lie a fraction of a pixel outside the points the line was drawn through.
        const double zPerPixel = (k.z2 - k.z1) / (x2 - x1);
        EXPECT_TRUE(
            Near(r.gradeFrom, g1 * std::pow(10.0, (from - x1) * 3 / (k.width - 25)), 1e-12));
        EXPECT_TRUE(Near(r.gradeTo, g2 * std::pow(10.0, (to - x2) * 3 / (k.width - 25)), 1e-12));
        EXPECT_NEAR(r.percentFrom, 100 * NormalCdf(k.z1 + (from - x1) * zPerPixel), 1e-9);
        EXPECT_NEAR(r.percentTo, 100 * NormalCdf(k.z2 + (to - x2) * zPerPixel), 1e-9);
    }
}

TEST(ReadSegment, GivesBackTheNormalOnTheLinearAxis) {
    struct Case {
        double mean, sd, c;
        int width, height;
    };
    for (const Case& k : {Case{3, 0.8, 0.1, 800, 700}, Case{40, 7, 1, 640, 500},
                          Case{0.02, 0.005, 0.001, 800, 700}}) {
        SCOPED_TRACE(k.mean);
        const double x1 = graph::LinearGradeToPixelX(k.mean - 1.2 * k.sd, k.c, k.width);
        const double x2 = graph::LinearGradeToPixelX(k.mean + 2 * k.sd, k.c, k.width);
        const PixelLine l = LineThrough(x1, -1.2, x2, 2, k.height);
        const PopulationParameters p = graph::ReadSegment(l.slope, l.intercept, 100, 300,
                                                          XScale::Linear, k.c, k.width, k.height)
                                           .population;
        ASSERT_TRUE(p.valid);
        EXPECT_TRUE(Near(p.mean, k.mean, 1e-9));
        EXPECT_EQ(p.median, p.mean);
        EXPECT_TRUE(Near(p.sd, k.sd, 1e-9));
        EXPECT_TRUE(Near(p.cv, k.sd / k.mean, 1e-9));
        EXPECT_EQ(p.sigmaLn, 0);
    }
}

TEST(ReadSegment, GivesNoPopulationForALineThatDoesNotRiseOrRunsAway) {
    struct Case {
        const char* what;
        double slope, intercept;
        XScale axis;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& k :
         {Case{"level", 0, 300, XScale::Logarithmic}, Case{"level, linear", 0, 300, XScale::Linear},
          Case{"y grows with x", 0.4, 100, XScale::Logarithmic},
          Case{"y grows with x, linear", 0.4, 100, XScale::Linear},
          Case{"median beyond every number", -1e-300, 300, XScale::Logarithmic},
          Case{"mean below zero", -0.5, 0, XScale::Linear},
          Case{"vertical", -inf, 300, XScale::Logarithmic},
          Case{"no number", nan, 300, XScale::Logarithmic}}) {
        SCOPED_TRACE(k.what);
        const graph::SegmentReading r =
            graph::ReadSegment(k.slope, k.intercept, 100, 400, k.axis, 0.1, 800, 700);
        const PopulationParameters& p = r.population;
        EXPECT_FALSE(p.valid);
        for (const double v : {p.median, p.mean, p.sigmaLog10, p.sigmaLn, p.sd, p.cv, r.percentFrom,
                               r.percentTo, r.gradeFrom, r.gradeTo})
            EXPECT_TRUE(std::isfinite(v)) << v;
        EXPECT_EQ(p.median, 0);
        EXPECT_EQ(p.cv, 0);
    }
}

// ---- Two populations --------------------------------------------------------------------------

struct Mixture {
    double share;            // of the lower population
    double center1, sigma1;  // median and natural-log sigma (normal: mean and sd)
    double center2, sigma2;
};

// 100 boundaries, logarithmically even from 0.01 to 1000.
std::vector<double> LogBounds() {
    std::vector<double> b(101, 0.0);
    for (int i = 1; i <= 100; ++i) b[i] = std::pow(10.0, -2 + 5.0 * (i - 1) / 99);
    return b;
}

// 100 boundaries 0.1 .. 10.
std::vector<double> LinearBounds() {
    std::vector<double> b(101, 0.0);
    for (int i = 1; i <= 100; ++i) b[i] = 0.1 * i;
    return b;
}

// Lognormal populations for the logarithmic axis, normal ones for the linear axis.
double MixtureCdf(const Mixture& m, double x, XScale axis) {
    if (axis == XScale::Logarithmic) {
        const double lx = std::log(x);
        return m.share * NormalCdf((lx - std::log(m.center1)) / m.sigma1) +
               (1 - m.share) * NormalCdf((lx - std::log(m.center2)) / m.sigma2);
    }
    return m.share * NormalCdf((x - m.center1) / m.sigma1) +
           (1 - m.share) * NormalCdf((x - m.center2) / m.sigma2);
}

std::vector<double> ExactFractions(const Mixture& m, const std::vector<double>& bounds,
                                   XScale axis) {
    std::vector<double> f(bounds.size(), 0.0);
    for (std::size_t i = 1; i < bounds.size(); ++i) f[i] = MixtureCdf(m, bounds[i], axis);
    return f;
}

// A generator of our own (splitmix64) and Box-Muller, so that the samples are the same with
// every compiler and library.
class Samples {
  public:
    explicit Samples(std::uint64_t seed) : state_(seed) {}
    double Uniform() {  // in (0, 1)
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
    }
    double Normal() {
        if (haveSpare_) {
            haveSpare_ = false;
            return spare_;
        }
        const double r = std::sqrt(-2 * std::log(Uniform()));
        const double angle = 2 * 3.14159265358979323846 * Uniform();
        spare_ = r * std::sin(angle);
        haveSpare_ = true;
        return r * std::cos(angle);
    }

  private:
    std::uint64_t state_;
    double spare_ = 0;
    bool haveSpare_ = false;
};

// Each boundary's fraction of `count` samples drawn from the mixture at or below it.
std::vector<double> SampledFractions(const Mixture& m, const std::vector<double>& bounds,
                                     XScale axis, int count, std::uint64_t seed) {
    Samples s(seed);
    std::vector<double> x(static_cast<std::size_t>(count));
    for (double& v : x) {
        const bool lower = s.Uniform() < m.share;
        const double z = s.Normal();
        const double center = lower ? m.center1 : m.center2;
        const double sigma = lower ? m.sigma1 : m.sigma2;
        v = axis == XScale::Logarithmic ? center * std::exp(sigma * z) : center + sigma * z;
    }
    std::sort(x.begin(), x.end());
    std::vector<double> f(bounds.size(), 0.0);
    for (std::size_t i = 1; i < bounds.size(); ++i)
        f[i] = static_cast<double>(std::upper_bound(x.begin(), x.end(), bounds[i]) - x.begin()) /
               count;
    return f;
}

void ExpectPopulations(const Partition& p, const Mixture& m, XScale axis) {
    ASSERT_TRUE(p.bends) << p.reason;
    EXPECT_NEAR(p.share, m.share, 0.03);
    EXPECT_TRUE(Near(p.lower.median, m.center1, 0.10));
    EXPECT_TRUE(Near(p.upper.median, m.center2, 0.10));
    if (axis == XScale::Logarithmic) {
        EXPECT_TRUE(Near(p.lower.sigmaLn, m.sigma1, 0.15));
        EXPECT_TRUE(Near(p.upper.sigmaLn, m.sigma2, 0.15));
        EXPECT_EQ(p.lower.sigmaLog10, p.lower.sigmaLn / kLn10);
        EXPECT_EQ(p.lower.mean, p.lower.median * std::exp(p.lower.sigmaLn * p.lower.sigmaLn / 2));
    } else {
        EXPECT_TRUE(Near(p.lower.sd, m.sigma1, 0.15));
        EXPECT_TRUE(Near(p.upper.sd, m.sigma2, 0.15));
        EXPECT_EQ(p.upper.mean, p.upper.median);
    }
    EXPECT_LT(p.misfitPercent, 2.0);
    EXPECT_GT(p.misfitPercent, 0.0);
    EXPECT_GE(p.lower.points, 10);
    EXPECT_GE(p.upper.points, 10);
    EXPECT_GE(p.inflection, 1);
    EXPECT_LE(p.inflection, 100);
}

// Shares 70/30, 50/50 and 85/15 of lognormal populations with natural-log sigmas 0.7 and 0.6,
// 0.5 and 0.5, 0.6 and 0.5; and a small lower population, 15/85 with sigmas 0.5 and 0.6, whose
// inflection lies low on the paper.
const Mixture kLognormalMixtures[] = {{0.70, 0.5, 0.7, 8, 0.6},
                                      {0.50, 1, 0.5, 5, 0.5},
                                      {0.85, 0.3, 0.6, 3, 0.5},
                                      {0.15, 0.3, 0.5, 3, 0.6}};

TEST(PartitionTwoPopulations, SplitsTheExactCurveOfTwoLognormalPopulations) {
    const std::vector<double> bounds = LogBounds();
    for (const Mixture& m : kLognormalMixtures) {
        SCOPED_TRACE(m.share);
        const std::vector<double> f = ExactFractions(m, bounds, XScale::Logarithmic);
        const Partition p =
            graph::PartitionTwoPopulations(bounds, f, XScale::Logarithmic, std::nullopt);
        ExpectPopulations(p, m, XScale::Logarithmic);
        EXPECT_EQ(p.share, f[p.inflection]);
    }
}

TEST(PartitionTwoPopulations, SplitsTheSampledCurveOfTwoLognormalPopulations) {
    const std::vector<double> bounds = LogBounds();
    for (const Mixture& m : kLognormalMixtures) {
        for (const std::uint64_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(::testing::Message() << m.share << " seed " << seed);
            const std::vector<double> f =
                SampledFractions(m, bounds, XScale::Logarithmic, 20000, seed);
            const Partition p =
                graph::PartitionTwoPopulations(bounds, f, XScale::Logarithmic, std::nullopt);
            ExpectPopulations(p, m, XScale::Logarithmic);
        }
    }
}

TEST(PartitionTwoPopulations, SplitsTwoNormalPopulationsOnTheLinearAxis) {
    // 60/40, means 2 and 6, sd 0.6 and 0.8.
    const Mixture m{0.6, 2, 0.6, 6, 0.8};
    const std::vector<double> bounds = LinearBounds();
    for (const std::vector<double>& f : {ExactFractions(m, bounds, XScale::Linear),
                                         SampledFractions(m, bounds, XScale::Linear, 20000, 7)}) {
        const Partition p = graph::PartitionTwoPopulations(bounds, f, XScale::Linear, std::nullopt);
        ExpectPopulations(p, m, XScale::Linear);
        EXPECT_TRUE(Near(p.lower.cv, p.lower.sd / p.lower.mean, 1e-15));
    }
}

void ExpectNoBend(const Partition& p) {
    EXPECT_FALSE(p.bends);
    EXPECT_EQ(std::string(p.reason), "Кривая не изгибается: одна совокупность");
    EXPECT_EQ(p.share, 0);
    EXPECT_FALSE(p.lower.valid);
    EXPECT_FALSE(p.upper.valid);
}

TEST(PartitionTwoPopulations, SaysASingleLognormalDoesNotBend) {
    const std::vector<double> bounds = LogBounds();
    const Mixture single[] = {{1, 1, 0.7, 1, 0.7}, {1, 0.2, 0.5, 1, 0.5}, {1, 12, 0.8, 1, 0.8}};
    for (const Mixture& m : single) {
        SCOPED_TRACE(m.center1);
        ExpectNoBend(graph::PartitionTwoPopulations(bounds,
                                                    ExactFractions(m, bounds, XScale::Logarithmic),
                                                    XScale::Logarithmic, std::nullopt));
        ExpectNoBend(graph::PartitionTwoPopulations(
            bounds, SampledFractions(m, bounds, XScale::Logarithmic, 20000, 11),
            XScale::Logarithmic, std::nullopt));
    }
    // A single normal population on the linear axis.
    const std::vector<double> lb = LinearBounds();
    ExpectNoBend(graph::PartitionTwoPopulations(
        lb, SampledFractions({1, 5, 1.2, 5, 1.2}, lb, XScale::Linear, 20000, 13), XScale::Linear,
        std::nullopt));
}

TEST(PartitionTwoPopulations, SaysASparseSampleOfOnePopulationDoesNotBend) {
    // 300 samples over 100 bins: the local slopes scatter and one of them is bound to look flat,
    // but two populations fit no better than one line.
    const std::vector<double> bounds = LogBounds();
    for (std::uint64_t seed = 21; seed <= 28; ++seed) {
        SCOPED_TRACE(seed);
        ExpectNoBend(graph::PartitionTwoPopulations(
            bounds, SampledFractions({1, 1, 0.7, 1, 0.7}, bounds, XScale::Logarithmic, 300, seed),
            XScale::Logarithmic, std::nullopt));
    }
}

TEST(PartitionTwoPopulations, SaysACurveBentOneWayOnlyDoesNotBend) {
    // A normal population on the logarithmic axis and a lognormal one on the linear axis curve
    // without an inflection; two populations fit them better than one line all the same.
    const std::vector<double> lb = LogBounds();
    ExpectNoBend(
        graph::PartitionTwoPopulations(lb, ExactFractions({1, 5, 2.5, 5, 2.5}, lb, XScale::Linear),
                                       XScale::Logarithmic, std::nullopt));
    const std::vector<double> nb = LinearBounds();
    ExpectNoBend(graph::PartitionTwoPopulations(
        nb, ExactFractions({1, 3, 0.6, 3, 0.6}, nb, XScale::Logarithmic), XScale::Linear,
        std::nullopt));
}

TEST(PartitionTwoPopulations, TakesTheUsersShareAsGiven) {
    const std::vector<double> bounds = LogBounds();
    const std::vector<double> f =
        ExactFractions(kLognormalMixtures[0], bounds, XScale::Logarithmic);
    const Partition estimated =
        graph::PartitionTwoPopulations(bounds, f, XScale::Logarithmic, std::nullopt);
    const Partition given = graph::PartitionTwoPopulations(bounds, f, XScale::Logarithmic, 0.6);
    ASSERT_TRUE(given.bends) << given.reason;
    EXPECT_EQ(given.share, 0.6);
    EXPECT_EQ(given.inflection, 0);
    // A share 10 points short of the truth leaves the top of A in B: B's median falls, and the
    // two fit the curve worse.
    EXPECT_LT(given.upper.median, 0.8 * estimated.upper.median);
    EXPECT_GT(given.misfitPercent, estimated.misfitPercent + 1);

    // The user's share splits even a straight curve: the user has decided there are two.
    const std::vector<double> single =
        ExactFractions({1, 1, 0.7, 1, 0.7}, bounds, XScale::Logarithmic);
    const Partition forced =
        graph::PartitionTwoPopulations(bounds, single, XScale::Logarithmic, 0.5);
    EXPECT_TRUE(forced.bends) << forced.reason;
    EXPECT_EQ(forced.share, 0.5);

    for (const double bad : {0.0, 1.0, -0.2, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        const Partition p = graph::PartitionTwoPopulations(bounds, f, XScale::Logarithmic, bad);
        EXPECT_FALSE(p.bends) << bad;
        EXPECT_EQ(std::string(p.reason),
                  "Доля нижней совокупности должна быть больше 0 и меньше 1");
    }
}

TEST(PartitionTwoPopulations, SaysWhenThereAreTooFewPoints) {
    // Nothing between 5 % and 95 %: the curve jumps from 1 % to 99 %.
    const Partition jump = graph::PartitionTwoPopulations(
        {0, 1, 2, 3, 4, 5}, {0, 0, 0.01, 0.99, 1, 1}, XScale::Logarithmic, std::nullopt);
    EXPECT_FALSE(jump.bends);
    EXPECT_EQ(std::string(jump.reason), "Нет точек между 5 % и 95 %: перегиб не найти");

    // Eight boundaries of a bent curve, all strictly between 0 and 1: the estimated share takes a
    // point of its own and each side loses the point next to it, so 3 + 1 + 1 + 1 + 3 = 9 are
    // needed.
    const Mixture m = kLognormalMixtures[0];
    std::vector<double> bounds = {0, 0.2, 0.4, 0.8, 1.6, 3.2, 6.4, 12.8, 25.6};
    const Partition few = graph::PartitionTwoPopulations(
        bounds, ExactFractions(m, bounds, XScale::Logarithmic), XScale::Logarithmic, std::nullopt);
    EXPECT_FALSE(few.bends);
    EXPECT_EQ(few.reason,
              "Слишком мало точек: для разделения нужно не меньше 9 карманов на графике с "
              "накопленной частотой больше 0 и меньше 100 % (сейчас 8). Добавьте границы "
              "карманов.");

    // The user's share lies between points: 3 + 1 + 1 + 3 = 8.
    const Partition none = graph::PartitionTwoPopulations({0}, {0}, XScale::Linear, 0.5);
    EXPECT_FALSE(none.bends);
    EXPECT_EQ(none.reason,
              "Слишком мало точек: для разделения нужно не меньше 8 карманов на графике с "
              "накопленной частотой больше 0 и меньше 100 % (сейчас 0). Добавьте границы "
              "карманов.");
}

TEST(PartitionTwoPopulations, SaysWhichPopulationIsShortOfPoints) {
    // Enough points on the paper, but the user's share leaves one side short. Counted by hand:
    // A takes the points below the share but the nearest, with F / f <= 0.95; B the points above
    // it but the nearest, with (F - f) / (1 - f) >= 0.05.
    struct Case {
        std::vector<double> fractions;
        double share;
        const char* reason;
    };
    const Case cases[] = {
        // A: 0,01 and 0,02 (0,03 is next to 0,05); B: the six from 0,2 up.
        {{0, 0.01, 0.02, 0.03, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7},
         0.05,
         "Слишком мало точек: для нижней совокупности остаётся точек: 2, нужно не меньше 3. "
         "Добавьте границы карманов в нижней части кривой или увеличьте долю нижней "
         "совокупности."},
        // A: the seven from 0,01 to 0,4; B: only 0,7 (0,6 is next to 0,55).
        {{0, 0.01, 0.02, 0.03, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7},
         0.55,
         "Слишком мало точек: для верхней совокупности остаётся точек: 1, нужно не меньше 3. "
         "Добавьте границы карманов в верхней части кривой или уменьшите долю нижней "
         "совокупности."},
        // A: 0,01 and 0,02 (0,48 / 0,5 is above 0,95); B: 0,98 and 0,99 ((0,52 - 0,5) / 0,5 is
        // below 0,05).
        {{0, 0.01, 0.02, 0.48, 0.49, 0.51, 0.52, 0.98, 0.99},
         0.5,
         "Слишком мало точек: для нижней совокупности остаётся точек: 2, для верхней: 2, нужно "
         "не меньше 3 для каждой. Добавьте границы карманов в нижней и верхней частях кривой."},
    };
    for (const Case& c : cases) {
        std::vector<double> bounds;
        for (std::size_t k = 0; k < c.fractions.size(); ++k) bounds.push_back(k);
        const Partition p =
            graph::PartitionTwoPopulations(bounds, c.fractions, XScale::Linear, c.share);
        EXPECT_FALSE(p.bends) << c.share;
        EXPECT_EQ(p.reason, c.reason) << c.share;
    }
}

TEST(PartitionTwoPopulations, LeavesBoundariesOffTheLogarithmicAxisOut) {
    // Boundaries of -1 and 0 (no place on the axis) before the others, with a few samples at or
    // below them, change nothing but the bin numbers.
    const std::vector<double> bounds = LogBounds();
    const std::vector<double> f =
        ExactFractions(kLognormalMixtures[0], bounds, XScale::Logarithmic);
    std::vector<double> withZero = bounds, fWithZero = f;
    withZero.insert(withZero.begin() + 1, {-1.0, 0.0});
    fWithZero.insert(fWithZero.begin() + 1, {1e-6, 2e-6});
    const Partition a =
        graph::PartitionTwoPopulations(bounds, f, XScale::Logarithmic, std::nullopt);
    const Partition b =
        graph::PartitionTwoPopulations(withZero, fWithZero, XScale::Logarithmic, std::nullopt);
    ASSERT_TRUE(a.bends);
    ASSERT_TRUE(b.bends) << b.reason;
    EXPECT_EQ(b.share, a.share);
    EXPECT_EQ(b.inflection, a.inflection + 2);
    EXPECT_EQ(b.lower.median, a.lower.median);
    EXPECT_EQ(b.upper.sigmaLn, a.upper.sigmaLn);
    EXPECT_EQ(b.misfitPercent, a.misfitPercent);
}

// ---- Off the paper ----------------------------------------------------------------------------

TEST(CountOffPaper, CountsAndWeighsWhatFallsOffAndListsClampedBins) {
    const std::vector<double> contents = {0, 0.0, -1.5, 2.0, 10.0, 10.5, 0.3, 1e9, -0.0};
    const std::vector<double> weights = {0, 1.5, 2.0, 3.0, 0.25, 4.0, 1.0, 0.5, 8.0};
    const std::vector<double> bounds = {0, 0.1, 1, 5, 10, 10, 10, 10};
    const std::vector<double> fractions = {0, 0, 0.00015, 0.0002, 0.5, 0.9998, 0.99985, 1};
    const graph::OffPaper o = graph::CountOffPaper(weights, contents, 8, bounds, fractions, 7);
    EXPECT_EQ(o.atOrBelowZeroCount, 3);  // 0, -1.5 and -0
    EXPECT_EQ(o.atOrBelowZeroWeight, 1.5 + 2.0 + 8.0);
    EXPECT_EQ(o.aboveLastCount, 2);  // 10.5 and 1e9; 10 is on the last boundary
    EXPECT_EQ(o.aboveLastWeight, 4.0 + 0.5);
    EXPECT_EQ(o.clampedBins, (std::vector<int>{1, 2, 6, 7}));

    // Only the first n samples and m bins count.
    const graph::OffPaper part = graph::CountOffPaper(weights, contents, 4, bounds, fractions, 3);
    EXPECT_EQ(part.atOrBelowZeroCount, 2);
    EXPECT_EQ(part.aboveLastCount, 1);  // 10 above the third boundary, 5
    EXPECT_EQ(part.aboveLastWeight, 0.25);
    EXPECT_EQ(part.clampedBins, (std::vector<int>{1, 2}));
}

// The boundaries that the axis in force has no place for: the builders draw them on its edges,
// and the off-paper line counts them. A boundary at an end stays on the axis, also where the
// builder's end misses it in the last bit (0,1 x 0,1 x 10 for the coefficient 0,1).
TEST(CountBeyondAxis, CountsTheBoundariesDrawnOnTheEdgesOfTheAxis) {
    std::vector<double> tick, log;
    tables::BuildTickTables(tick, log);
    struct Case {
        XScale scale;
        double c;
        std::vector<double> bounds;  // without element 0
        graph::BeyondAxis left, right;
    };
    const Case cases[] = {
        {XScale::Logarithmic,
         0.1,
         {0.06, 0.08, 0.1, 1, 100, 150, 200},
         {2, 0.06, 0.08},
         {2, 150, 200}},
        {XScale::Logarithmic, 2, {1, 2, 2000, 2500}, {1, 1, 1}, {1, 2500, 2500}},
        {XScale::Logarithmic, 1, {1, 5, 1000}, {0, 0, 0}, {0, 0, 0}},
        {XScale::Linear, 1, {0.5, 1, 60.5, 61}, {1, 0.5, 0.5}, {1, 61, 61}},
        {XScale::Linear, 0.1, {0.05, 0.1, 6.05, 6.1}, {1, 0.05, 0.05}, {1, 6.1, 6.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        std::vector<double> bounds = {0};
        bounds.insert(bounds.end(), c.bounds.begin(), c.bounds.end());
        const int m = static_cast<int>(c.bounds.size());
        const graph::PlacedGrades placed = graph::PlacedGradesOf(c.scale, c.c);
        graph::OffPaper out;
        out.rightOfAxis = {7, 1, 2};  // from an earlier calculation
        graph::CountBeyondAxis(bounds, m, placed.low, placed.high, out);
        EXPECT_EQ(out.leftOfAxis.count, c.left.count);
        EXPECT_EQ(out.leftOfAxis.low, c.left.low);
        EXPECT_EQ(out.leftOfAxis.high, c.left.high);
        EXPECT_EQ(out.rightOfAxis.count, c.right.count);
        EXPECT_EQ(out.rightOfAxis.low, c.right.low);
        EXPECT_EQ(out.rightOfAxis.high, c.right.high);

        // Those counted stand where the end of the axis stands.
        const auto x = [&](double b) {
            return c.scale == XScale::Logarithmic ? graph::LogScalePixelX(b, c.c, 800, tick, log)
                                                  : graph::LinearScalePixelX(b, c.c, 800);
        };
        for (const double b : c.bounds) {
            if (c.left.count > 0 && b <= c.left.high) {
                EXPECT_EQ(x(b), x(placed.low)) << b;
            }
            if (c.right.count > 0 && b >= c.right.low) {
                EXPECT_EQ(x(b), x(placed.high)) << b;
            }
        }
    }
    // Only the boundaries 1..m count.
    graph::OffPaper out;
    graph::CountBeyondAxis({0, 0.5, 2, 5000}, 2, 1, 1000, out);
    EXPECT_EQ(out.leftOfAxis.count, 1);
    EXPECT_EQ(out.rightOfAxis.count, 0);
}

}  // namespace
