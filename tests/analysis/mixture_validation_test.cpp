// The fit of populations against figures that do not come from its own code: an EM worked out
// in numpy (tests/analysis/mixture_reference.py, its output kept in fixtures/mixture/) on rows
// of equal weight and on length-weighted rows with censored contents; and simulated mixtures
// of known truth for censoring, the coverage of the bootstrap intervals (by rows and by whole
// holes) and the error of the threshold. The simulations print the figures they count.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/mixture.h"

namespace {

using analysis::FitMixture;
using analysis::MixtureComponent;
using analysis::MixtureOptions;
using analysis::MixtureResult;
using analysis::MixtureRows;

// Seeded draws of our own: std::mt19937_64 is fixed by the standard, the library's
// distributions are not, so every standard library sees the same rows.
class Draws {
  public:
    explicit Draws(std::uint64_t seed) : engine_(seed) {}
    // Uniform in (0, 1).
    double Uniform() { return (static_cast<double>(engine_() >> 11) + 0.5) * 0x1p-53; }
    double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
    // Standard normal by Box-Muller, both values of a pair used.
    double Normal() {
        if (spare_) {
            const double z = *spare_;
            spare_.reset();
            return z;
        }
        const double r = std::sqrt(-2.0 * std::log(Uniform()));
        const double angle = 2.0 * std::numbers::pi * Uniform();
        spare_ = r * std::sin(angle);
        return r * std::cos(angle);
    }

  private:
    std::mt19937_64 engine_;
    std::optional<double> spare_;
};

// A lognormal population by its share of the weight, median and sigma of ln x.
struct Population {
    double share, median, sigmaLn;
    MixtureComponent Component() const { return {share, std::log(median), sigmaLn}; }
};

// Drill-hole intervals of lengths 0.5 to 1.5 m, each drawn from one of the populations with
// the probability of its share (lengths do not depend on the population, so the share of the
// weight is that probability too).
MixtureRows Simulate(const std::vector<Population>& truth, int n, Draws& draws) {
    MixtureRows rows;
    for (int i = 0; i < n; ++i) {
        double u = draws.Uniform();
        size_t j = 0;
        while (j + 1 < truth.size() && u >= truth[j].share) u -= truth[j++].share;
        rows.contents.push_back(truth[j].median * std::exp(truth[j].sigmaLn * draws.Normal()));
        rows.weights.push_back(draws.Uniform(0.5, 1.5));
    }
    return rows;
}

bool Holds(const analysis::Interval& interval, double value) {
    return interval.low <= value && value <= interval.high;
}

// ---------------------------------------------------------------------------------------------
// Equal weights against the numpy EM.

// The fixture's name,value lines.
std::map<std::string, double> ReadReference(const std::string& path) {
    std::map<std::string, double> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t comma = line.find(',');
        values[line.substr(0, comma)] = std::stod(line.substr(comma + 1));
    }
    return values;
}

MixtureRows ReadRows(const std::string& path) {
    MixtureRows rows;
    std::ifstream in(path);
    double x = 0.0;
    while (in >> x) {
        rows.contents.push_back(x);
        rows.weights.push_back(1.0);
    }
    return rows;
}

std::string Key(int k, const std::string& name) { return "k" + std::to_string(k) + "." + name; }

// The reference's populations of a fit of k, in rising location.
std::vector<MixtureComponent> ComponentsOf(const std::map<std::string, double>& reference, int k) {
    std::vector<MixtureComponent> components;
    for (int j = 0; j < k; ++j) {
        const std::string c = "c" + std::to_string(j) + ".";
        components.push_back({reference.at(Key(k, c + "share")),
                              reference.at(Key(k, c + "location")),
                              reference.at(Key(k, c + "sigma"))});
    }
    return components;
}

void ExpectSameComponents(const std::vector<MixtureComponent>& fitted,
                          const std::vector<MixtureComponent>& expected) {
    ASSERT_EQ(fitted.size(), expected.size());
    for (size_t j = 0; j < expected.size(); ++j) {
        SCOPED_TRACE("component " + std::to_string(j));
        EXPECT_NEAR(fitted[j].share, expected[j].share, 1e-5);
        EXPECT_NEAR(fitted[j].location, expected[j].location, 1e-5);
        EXPECT_NEAR(fitted[j].sigma, expected[j].sigma, 1e-5);
    }
}

class EqualWeights : public testing::Test {
  protected:
    void SetUp() override {
        rows_ = ReadRows(VELMORA_FIXTURES "/mixture/equal_weights_rows.csv");
        reference_ = ReadReference(VELMORA_FIXTURES "/mixture/equal_weights_reference.csv");
        ASSERT_EQ(rows_.contents.size(), 400u);
        ASSERT_EQ(reference_.at("n"), 400.0);
    }
    // The reference's log-likelihood of k populations. The script gives that of the density of
    // y = ln x; the program's is that of the same density (the 1/x of x's own density is a
    // constant of the data and changes neither the fit nor the choice of k).
    double LogLikelihood(int k) const { return reference_.at(Key(k, "log_likelihood")); }
    double Bic(int k) const { return reference_.at(Key(k, "bic")); }
    std::vector<MixtureComponent> Components(int k) const { return ComponentsOf(reference_, k); }

    MixtureRows rows_;
    std::map<std::string, double> reference_;
};

TEST_F(EqualWeights, TheLikelihoodOfTheReferenceParametersIsTheReferenceLikelihood) {
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("k = " + std::to_string(k));
        EXPECT_NEAR(analysis::MixtureLogLikelihood(rows_, XScale::Logarithmic, Components(k)),
                    LogLikelihood(k), 1e-9 * std::abs(LogLikelihood(k)));
    }
}

TEST_F(EqualWeights, TwoPopulationsGiveTheReferenceFit) {
    MixtureOptions options;
    options.populations = 2;
    options.bootstrap = 0;
    const MixtureResult result = FitMixture(rows_, options);
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.samples, 400);
    EXPECT_EQ(result.censored, 0);
    EXPECT_EQ(result.k, 2);
    EXPECT_FALSE(result.fit.iterationLimit);
    EXPECT_NEAR(result.fit.logLikelihood, LogLikelihood(2), 1e-6 * std::abs(LogLikelihood(2)));
    EXPECT_NEAR(result.fit.bic, Bic(2), 1e-6 * Bic(2));
    ExpectSameComponents(result.fit.components, Components(2));
    ASSERT_EQ(result.thresholds.size(), 1u);
    ASSERT_TRUE(result.thresholds[0].value.has_value());
    const double t = reference_.at("k2.threshold");
    EXPECT_NEAR(*result.thresholds[0].value, t, 1e-4 * t);
    ASSERT_EQ(result.figures.size(), 2u);
    for (int j = 0; j < 2; ++j) {
        const double median = reference_.at(Key(2, "c" + std::to_string(j) + ".median"));
        EXPECT_NEAR(result.figures[j].median, median, 1e-5 * median);
    }
    EXPECT_GE(result.fit.startsAtBest, 1);
    EXPECT_LE(result.fit.startsAtBest, result.fit.starts);
}

// On the linear axis y is the content itself: the rows' ln x as contents (some below 0, which
// the linear axis reads as they are) give the same populations and log-likelihood.
TEST_F(EqualWeights, TheLogarithmsOnTheLinearAxisGiveTheSameFit) {
    MixtureRows logarithms = rows_;
    for (double& x : logarithms.contents) x = std::log(x);
    MixtureOptions options;
    options.axis = XScale::Linear;
    options.populations = 2;
    options.bootstrap = 0;
    const MixtureResult result = FitMixture(logarithms, options);
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.censored, 0);
    EXPECT_NEAR(result.fit.logLikelihood, LogLikelihood(2), 1e-6 * std::abs(LogLikelihood(2)));
    ExpectSameComponents(result.fit.components, Components(2));
    ASSERT_EQ(result.figures.size(), 2u);
    for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR(result.figures[j].mean, Components(2)[j].location, 1e-5);
        EXPECT_NEAR(result.figures[j].sd, Components(2)[j].sigma, 1e-5);
    }
    ASSERT_EQ(result.thresholds.size(), 1u);
    ASSERT_TRUE(result.thresholds[0].value.has_value());
    EXPECT_NEAR(*result.thresholds[0].value, std::log(reference_.at("k2.threshold")), 1e-4);
}

TEST_F(EqualWeights, AutoChoosesTwoByTheReferenceBicOfEachK) {
    MixtureOptions options;
    options.populations = 0;
    options.bootstrap = 0;
    const MixtureResult result = FitMixture(rows_, options);
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.k, 2);
    ExpectSameComponents(result.fit.components, Components(2));
    // k = 1 is closed form and k = 2 has one maximum, reached from every start of the
    // reference.
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE("k = " + std::to_string(k));
        ASSERT_TRUE(result.logLikelihoodOfK.contains(k));
        ASSERT_TRUE(result.bicOfK.contains(k));
        EXPECT_NEAR(result.logLikelihoodOfK.at(k), LogLikelihood(k),
                    1e-6 * std::abs(LogLikelihood(k)));
        EXPECT_NEAR(result.bicOfK.at(k), Bic(k), 1e-6 * Bic(k));
    }
    // Three and four have many maxima (a narrow population on any small cluster of rows), so
    // their figures are not compared here; whichever the fit reaches, the BIC must not choose
    // them.
    for (const int k : {3, 4}) {
        ASSERT_TRUE(result.bicOfK.contains(k));
        EXPECT_GT(result.bicOfK.at(k), Bic(2));
    }
}

// The figures of the tables and the threshold of the reference's two populations, the
// threshold found by the script by bisection on the weighted densities.
TEST_F(EqualWeights, TheReferenceFitHasTheReferenceFiguresAndThreshold) {
    const std::vector<MixtureComponent> components = Components(2);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE("component " + std::to_string(j));
        const analysis::ComponentFigures f =
            analysis::FiguresOf(components[j], XScale::Logarithmic);
        const std::string c = "c" + std::to_string(j) + ".";
        EXPECT_DOUBLE_EQ(f.share, reference_.at(Key(2, c + "share")));
        EXPECT_NEAR(f.median, reference_.at(Key(2, c + "median")), 1e-12 * f.median);
        EXPECT_NEAR(f.mean, reference_.at(Key(2, c + "mean")), 1e-12 * f.mean);
        ASSERT_TRUE(f.cv.has_value());
        EXPECT_NEAR(*f.cv, reference_.at(Key(2, c + "cv")), 1e-12);
        EXPECT_NEAR(f.sigmaLn, reference_.at(Key(2, c + "sigma")), 1e-15);
        EXPECT_NEAR(f.sigmaLg, reference_.at(Key(2, c + "sigma_lg")), 1e-15);
    }
    const std::vector<analysis::Threshold> thresholds =
        analysis::ThresholdsOf(components, XScale::Logarithmic);
    ASSERT_EQ(thresholds.size(), 1u);
    ASSERT_TRUE(thresholds[0].value.has_value());
    const double t = reference_.at("k2.threshold");
    EXPECT_NEAR(*thresholds[0].value, t, 1e-10 * t);
    EXPECT_NEAR(thresholds[0].lowerAbove, reference_.at("k2.lower_above"), 1e-10);
    EXPECT_NEAR(thresholds[0].upperBelow, reference_.at("k2.upper_below"), 1e-10);
}

TEST_F(EqualWeights, StartedAtTheReferenceOptimumOfThreeTheFitStaysThere) {
    MixtureOptions options;
    options.populations = 3;
    options.bootstrap = 0;
    options.starts = {Components(3)};
    const MixtureResult result = FitMixture(rows_, options);
    ASSERT_EQ(result.problem, "");
    EXPECT_NEAR(result.fit.logLikelihood, LogLikelihood(3), 1e-6 * std::abs(LogLikelihood(3)));
    EXPECT_NEAR(result.fit.bic, Bic(3), 1e-6 * Bic(3));
    ExpectSameComponents(result.fit.components, Components(3));
}

// ---------------------------------------------------------------------------------------------
// Lengths and censoring against the numpy EM: 300 length-weighted rows, 33 of them "<0.3" and
// three at 0 or below (censored below the smallest positive content, 0.3 here too).

TEST(CensoredWeights, TheFitIsTheReferenceFit) {
    MixtureRows rows;
    std::ifstream in(VELMORA_FIXTURES "/mixture/censored_rows.csv");
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string content, weight, limit;
        std::getline(fields, content, ',');
        std::getline(fields, weight, ',');
        std::getline(fields, limit, ',');
        rows.contents.push_back(std::stod(content));
        rows.weights.push_back(std::stod(weight));
        rows.limits.push_back(std::stod(limit));
    }
    ASSERT_EQ(rows.contents.size(), 300u);
    const std::map<std::string, double> reference =
        ReadReference(VELMORA_FIXTURES "/mixture/censored_reference.csv");
    auto components = [&reference](int k) { return ComponentsOf(reference, k); };
    auto ll = [&reference](int k) { return reference.at(Key(k, "log_likelihood")); };
    for (int k = 1; k <= 2; ++k)
        EXPECT_NEAR(analysis::MixtureLogLikelihood(rows, XScale::Logarithmic, components(k)), ll(k),
                    1e-9 * std::abs(ll(k)));

    MixtureOptions options;
    options.populations = 0;
    options.bootstrap = 0;
    const MixtureResult result = FitMixture(rows, options);
    ASSERT_EQ(result.problem, "");
    EXPECT_EQ(result.samples, 300);
    EXPECT_EQ(result.censored, static_cast<int>(reference.at("censored")));
    EXPECT_EQ(result.k, 2);
    EXPECT_NEAR(result.fit.logLikelihood, ll(2), 1e-6 * std::abs(ll(2)));
    ExpectSameComponents(result.fit.components, components(2));
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE("k = " + std::to_string(k));
        ASSERT_TRUE(result.bicOfK.contains(k));
        const double bic = reference.at(Key(k, "bic"));
        EXPECT_NEAR(result.bicOfK.at(k), bic, 1e-6 * bic);
    }
}

// ---------------------------------------------------------------------------------------------
// Censoring: a fifth of the samples below the detection limit.

// 80 % around 1 and 20 % around 10. A limit 0.674 sigma below the lower median puts a quarter
// of that population, a fifth of all samples, below it.
const std::vector<Population> kCensoredTruth = {{0.8, 1.0, 0.6}, {0.2, 10.0, 0.5}};
const double kLimit = std::exp(0.6 * -0.6744897501960817);

// The same simulated rows twice: those below the limit censored at it, as the import reads
// "<x", and with x/2 put in their place.
struct BelowTheLimit {
    MixtureRows censored, halved;
    int below = 0;
};
BelowTheLimit SimulateBelowTheLimit(std::uint64_t seed, int n) {
    Draws draws(seed);
    BelowTheLimit out;
    const MixtureRows measured = Simulate(kCensoredTruth, n, draws);
    out.censored = measured;
    out.halved = measured;
    out.censored.limits.assign(measured.contents.size(), 0.0);
    for (size_t i = 0; i < measured.contents.size(); ++i) {
        if (measured.contents[i] >= kLimit) continue;
        ++out.below;
        out.censored.limits[i] = kLimit;
        out.censored.contents[i] = kLimit;  // "<x" keeps x; the fit must not read it
        out.halved.contents[i] = kLimit / 2;
    }
    return out;
}

TEST(MixtureCensoring, CensoringRecoversTheLowerMedianWhereHalfTheLimitDoesNot) {
    const BelowTheLimit rows = SimulateBelowTheLimit(25, 2000);
    ASSERT_NEAR(rows.below / 2000.0, 0.2, 0.02);

    MixtureOptions options;
    options.populations = 2;
    options.bootstrap = 200;
    options.seed = 7;
    options.threads = 4;
    const MixtureResult withLimits = FitMixture(rows.censored, options);
    const MixtureResult withHalves = FitMixture(rows.halved, options);
    ASSERT_EQ(withLimits.problem, "");
    ASSERT_EQ(withHalves.problem, "");
    EXPECT_EQ(withLimits.censored, rows.below);
    EXPECT_EQ(withHalves.censored, 0);
    ASSERT_EQ(withLimits.intervals.size(), 2u);
    ASSERT_EQ(withHalves.intervals.size(), 2u);

    const analysis::Interval& recovered = withLimits.intervals[0].median;
    const analysis::Interval& biased = withHalves.intervals[0].median;
    std::printf("lower median 1: censored %.4f [%.4f, %.4f], x/2 %.4f [%.4f, %.4f]\n",
                withLimits.figures[0].median, recovered.low, recovered.high,
                withHalves.figures[0].median, biased.low, biased.high);
    EXPECT_TRUE(Holds(recovered, kCensoredTruth[0].median));
    EXPECT_NEAR(withLimits.figures[0].median, kCensoredTruth[0].median, 0.05);
    EXPECT_FALSE(Holds(biased, kCensoredTruth[0].median));
    // The upper population, all above the limit, is found either way.
    EXPECT_TRUE(Holds(withLimits.intervals[1].median, kCensoredTruth[1].median));
}

// The same over many data sets: how often the lower median's interval holds the truth.
TEST(MixtureCensoring, OverManyMixturesOnlyCensoringKeepsTheLowerMedianCovered) {
    constexpr int kSets = 100;
    int censoredHeld = 0, halvedHeld = 0;
    for (int i = 0; i < kSets; ++i) {
        const BelowTheLimit rows =
            SimulateBelowTheLimit(3000 + static_cast<std::uint64_t>(i), 1000);
        MixtureOptions options;
        options.populations = 2;
        options.bootstrap = 200;
        options.seed = 40 + static_cast<std::uint64_t>(i);
        options.threads = 4;
        const MixtureResult withLimits = FitMixture(rows.censored, options);
        const MixtureResult withHalves = FitMixture(rows.halved, options);
        ASSERT_EQ(withLimits.intervals.size(), 2u) << "set " << i << ": " << withLimits.problem;
        ASSERT_EQ(withHalves.intervals.size(), 2u) << "set " << i << ": " << withHalves.problem;
        censoredHeld += Holds(withLimits.intervals[0].median, kCensoredTruth[0].median);
        halvedHeld += Holds(withHalves.intervals[0].median, kCensoredTruth[0].median);
    }
    std::printf(
        "lower median held over %d sets of 1000 rows, a fifth below the limit: censored "
        "%d %%, x/2 %d %%\n",
        kSets, censoredHeld * 100 / kSets, halvedHeld * 100 / kSets);
    EXPECT_GE(censoredHeld, 88);
    EXPECT_LE(censoredHeld, 99);
    EXPECT_LT(halvedHeld, 50);
}

// ---------------------------------------------------------------------------------------------
// The simulation: 100 mixtures of 90 % and 10 %, 600 length-weighted intervals each. A
// background around 1 and an anomaly around 8, both of sigma ln 0.4: the threshold between
// them lies near 3.35 content units.

const std::vector<Population> kSimulated = {{0.9, 1.0, 0.4}, {0.1, 8.0, 0.4}};
constexpr int kMixtures = 100;
constexpr int kIntervals = 600;
// The coverage is counted over more of the same mixtures: a rate near 95 % has a binomial
// standard error of 1.1 % over 400 of them, against 2.2 % over 100.
constexpr int kCoverageMixtures = 400;

double TrueThreshold() {
    const std::optional<double> t = analysis::ThresholdBetween(
        kSimulated[0].Component(), kSimulated[1].Component(), XScale::Logarithmic);
    return t.value_or(std::nan(""));
}

MixtureRows SimulatedMixture(int i) {
    Draws draws(1000 + static_cast<std::uint64_t>(i));
    return Simulate(kSimulated, kIntervals, draws);
}

TEST(MixtureSimulation, TheTrueThresholdIsWhereTheWeightedDensitiesMeet) {
    const double t = TrueThreshold();
    ASSERT_TRUE(std::isfinite(t));
    // Weighted densities of ln x at ln t, each population in turn.
    auto density = [t](const Population& p) {
        const double z = (std::log(t) - std::log(p.median)) / p.sigmaLn;
        return p.share * std::exp(-0.5 * z * z) / p.sigmaLn;
    };
    EXPECT_NEAR(density(kSimulated[0]) / density(kSimulated[1]), 1.0, 1e-9);
    EXPECT_GT(t, kSimulated[0].median);
    EXPECT_LT(t, kSimulated[1].median);
}

TEST(MixtureSimulation, TheThresholdOfTheFitMissesTheTruthByLittle) {
    const double truth = TrueThreshold();
    double squares = 0.0;
    int fitted = 0;
    for (int i = 0; i < kMixtures; ++i) {
        MixtureOptions options;
        options.populations = 2;
        options.bootstrap = 0;
        const MixtureResult result = FitMixture(SimulatedMixture(i), options);
        ASSERT_EQ(result.problem, "") << "mixture " << i;
        ASSERT_EQ(result.thresholds.size(), 1u) << "mixture " << i;
        ASSERT_TRUE(result.thresholds[0].value.has_value()) << "mixture " << i;
        const double miss = *result.thresholds[0].value - truth;
        squares += miss * miss;
        ++fitted;
    }
    const double rmse = std::sqrt(squares / fitted);
    std::printf("threshold %.4f: RMSE of the fit over %d mixtures %.4f\n", truth, fitted, rmse);
    EXPECT_LT(rmse, 0.5);
}

TEST(MixtureSimulation, TheIntervalsHoldTheTruthNearlyNineteenTimesInTwenty) {
    const double truthThreshold = TrueThreshold();
    int share = 0, lowerMedian = 0, upperMedian = 0, lowerSigma = 0, upperSigma = 0, threshold = 0;
    for (int i = 0; i < kCoverageMixtures; ++i) {
        MixtureOptions options;
        options.populations = 2;
        options.bootstrap = 200;
        options.seed = 500 + static_cast<std::uint64_t>(i);
        options.threads = 4;
        const MixtureResult result = FitMixture(SimulatedMixture(i), options);
        ASSERT_EQ(result.problem, "") << "mixture " << i;
        ASSERT_EQ(result.intervals.size(), 2u) << "mixture " << i;
        ASSERT_EQ(result.thresholdIntervals.size(), 1u) << "mixture " << i;
        share += Holds(result.intervals[1].share, kSimulated[1].share);
        lowerMedian += Holds(result.intervals[0].median, kSimulated[0].median);
        upperMedian += Holds(result.intervals[1].median, kSimulated[1].median);
        lowerSigma += Holds(result.intervals[0].sigmaLn, kSimulated[0].sigmaLn);
        upperSigma += Holds(result.intervals[1].sigmaLn, kSimulated[1].sigmaLn);
        const std::optional<analysis::Interval>& t = result.thresholdIntervals[0];
        threshold += t.has_value() && Holds(*t, truthThreshold);
    }
    auto percent = [](int held) { return 100.0 * held / kCoverageMixtures; };
    std::printf(
        "95 %% intervals holding the truth over %d mixtures (B = 200): share of the upper "
        "%.1f %%, lower median %.1f %%, upper median %.1f %%, lower sigma ln %.1f %%, upper "
        "sigma ln %.1f %%, threshold %.1f %%\n",
        kCoverageMixtures, percent(share), percent(lowerMedian), percent(upperMedian),
        percent(lowerSigma), percent(upperSigma), percent(threshold));
    const std::pair<const char*, int> figures[] = {{"share of the upper", share},
                                                   {"lower median", lowerMedian},
                                                   {"upper median", upperMedian},
                                                   {"threshold", threshold}};
    for (const auto& [name, held] : figures) {
        SCOPED_TRACE(name);
        EXPECT_GE(percent(held), 90.0);
        EXPECT_LE(percent(held), 98.0);
    }
    // A percentile interval of a spread falls short of 95 % with few samples: for the SD of 60
    // normal values alone it holds the truth about 90 % of the time, and the anomaly here has
    // some 60 samples.
    EXPECT_GE(percent(lowerSigma), 88.0);
    EXPECT_LE(percent(lowerSigma), 98.0);
    EXPECT_GE(percent(upperSigma), 85.0);
    EXPECT_LE(percent(upperSigma), 98.0);
}

// Holes: 30 holes of 20 intervals each, half of them with a mineralised zone of 4 intervals running
// together, so that the anomaly's share is still a tenth of the weight but varies from hole to
// hole more than rows drawn alone would. Resampling whole holes sees that spread; resampling
// rows alone does not, and its intervals of the share are too narrow.
MixtureRows SimulatedHoles(int i) {
    Draws draws(7000 + static_cast<std::uint64_t>(i));
    MixtureRows rows;
    for (std::int32_t hole = 0; hole < 30; ++hole) {
        const bool zone = draws.Uniform() < 0.5;
        const int top = static_cast<int>(draws.Uniform() * 17.0);
        for (int interval = 0; interval < 20; ++interval) {
            const bool inZone = zone && interval >= top && interval < top + 4;
            const Population& p = kSimulated[inZone ? 1 : 0];
            rows.contents.push_back(p.median * std::exp(p.sigmaLn * draws.Normal()));
            rows.weights.push_back(draws.Uniform(0.5, 1.5));
            rows.holes.push_back(hole);
        }
    }
    return rows;
}

TEST(MixtureSimulation, ResamplingWholeHolesKeepsTheShareCoveredWhereRowsAloneDoNot) {
    constexpr int kHoleMixtures = 200;
    int byHoles = 0, byRows = 0;
    for (int i = 0; i < kHoleMixtures; ++i) {
        MixtureOptions options;
        options.populations = 2;
        options.bootstrap = 200;
        options.seed = 900 + static_cast<std::uint64_t>(i);
        options.threads = 4;
        MixtureRows rows = SimulatedHoles(i);
        const MixtureResult holes = FitMixture(rows, options);
        rows.holes.clear();
        const MixtureResult alone = FitMixture(rows, options);
        ASSERT_EQ(holes.problem, "") << "mixture " << i;
        ASSERT_EQ(alone.problem, "") << "mixture " << i;
        ASSERT_EQ(holes.intervals.size(), 2u);
        ASSERT_EQ(alone.intervals.size(), 2u);
        byHoles += Holds(holes.intervals[1].share, kSimulated[1].share);
        byRows += Holds(alone.intervals[1].share, kSimulated[1].share);
    }
    const double holesPercent = 100.0 * byHoles / kHoleMixtures;
    const double rowsPercent = 100.0 * byRows / kHoleMixtures;
    std::printf(
        "95 %% intervals of the share holding the truth over %d mixtures of holes: "
        "resampling holes %.1f %%, rows alone %.1f %%\n",
        kHoleMixtures, holesPercent, rowsPercent);
    EXPECT_GE(holesPercent, 90.0);
    EXPECT_LE(holesPercent, 98.0);
    EXPECT_LT(rowsPercent, 88.0);
}

}  // namespace
