/*
 * Checks the mixture fit against answers reached by other routes: closed forms, equivalent data
 * sets, a separate optimiser and small nudges of the result. Fixtures come from a seeded
 * generator, so each test sees the same rows on every run. Most tests build rows, take the
 * one-thread, no-bootstrap options and change just what they study, then read the fit, its
 * thresholds or its problem text. A problem is asserted empty before the figures are used, since a
 * refused fit has no components. The last tests turn the bootstrap on and check its repeatability,
 * its progress calls and cancelling.
 */
#include "analysis/mixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

using analysis::FitMixture;
using analysis::MixtureComponent;
using analysis::MixtureOptions;
using analysis::MixtureResult;
using analysis::MixtureRows;

// A fixed-output draw of normal variates (Box-Muller on a 64-bit LCG), so that the fixtures are
// the same with every standard library.
class Draws {
  public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}
    // The state wraps modulo 2^64 by the rules of unsigned arithmetic. The top 53 bits plus a half
    // are scaled by 2^-53, so the smallest result is 2^-54 and never 0, which keeps the logarithm
    // in Normal() finite.
    double Uniform() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state_ >> 11) + 0.5) * 0x1.0p-53;
    }
    double Normal() {
        // u is drawn before v, because declarators in one declaration are evaluated in order.
        // Passing two Uniform() calls as arguments of one function would leave their order to the
        // compiler and could change the fixtures.
        const double u = Uniform(), v = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

  private:
    std::uint64_t state_;
};

// Lognormal rows of two populations: a share `upper` of them around a higher median.
MixtureRows TwoPopulations(int n, double upper, std::uint64_t seed) {
    // Each row takes four uniform draws whichever population it falls in: one for the choice, two
    // for the normal and one for the weight. Adding or removing a draw changes all the rows after
    // it, and with them the data behind the tolerances below.
    Draws draws(seed);
    MixtureRows rows;
    for (int i = 0; i < n; ++i) {
        const bool high = draws.Uniform() < upper;
        const double y =
            high ? std::log(3.0) + 0.4 * draws.Normal() : std::log(0.3) + 0.5 * draws.Normal();
        // Rounding to thousandths makes repeated contents likely, as in real assay tables. It
        // can't give 0: a normal from Draws stays within about 8.7 of zero, so the lowest content
        // is near 0.3 * exp(-4.33) = 0.004.
        rows.contents.push_back(std::round(std::exp(y) * 1000) / 1000);
        // Weights go up in halves from 0.5: a draw of 0.6 gives floor(2.4) = 2 and a weight of
        // 1.5. Limits and holes stay empty, for the tests that need them to fill in.
        rows.weights.push_back(0.5 + std::floor(draws.Uniform() * 4) / 2);
    }
    return rows;
}

// With k = 0 the fit chooses the number of populations itself. No bootstrap and one thread keep
// the tests quick; those that study either one set it afterwards.
MixtureOptions Fixed(int k) {
    MixtureOptions options;
    options.populations = k;
    options.bootstrap = 0;
    options.threads = 1;
    return options;
}

// Components are matched by index, so both sides must list the populations in the same order. A
// failed ASSERT_EQ leaves just this helper, not the test that called it, but it does stop the loop
// from reading past the shorter list.
void ExpectSameComponents(const std::vector<MixtureComponent>& a,
                          const std::vector<MixtureComponent>& b, double tolerance) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t j = 0; j < a.size(); ++j) {
        EXPECT_NEAR(a[j].share, b[j].share, tolerance) << "population " << j;
        EXPECT_NEAR(a[j].location, b[j].location, tolerance) << "population " << j;
        EXPECT_NEAR(a[j].sigma, b[j].sigma, tolerance) << "population " << j;
    }
}

// A missing threshold passes, since two populations may have none. The bootstrap intervals are not
// looked at.
bool AllFinite(const MixtureResult& r) {
    bool ok = std::isfinite(r.fit.logLikelihood) && std::isfinite(r.fit.bic);
    for (const auto& c : r.fit.components)
        ok = ok && std::isfinite(c.share) && std::isfinite(c.location) && std::isfinite(c.sigma);
    for (const auto& f : r.figures)
        ok = ok && std::isfinite(f.median) && std::isfinite(f.mean) && std::isfinite(f.sd);
    for (const auto& t : r.thresholds) ok = ok && (!t.value || std::isfinite(*t.value));
    for (const auto& [k, v] : r.bicOfK) ok = ok && std::isfinite(v);
    return ok;
}

TEST(MixtureThreshold, ClosedFormBetweenTheMedians) {
    using analysis::ThresholdBetween;
    const auto log = XScale::Logarithmic;
    // Equal sigma and shares: the middle of the locations, the geometric mean of the medians.
    const MixtureComponent a{0.5, std::log(0.2), 0.5}, b{0.5, std::log(5.0), 0.5};
    ASSERT_TRUE(ThresholdBetween(a, b, log));
    EXPECT_NEAR(*ThresholdBetween(a, b, log), std::sqrt(0.2 * 5.0), 1e-12);
    // On the linear axis the threshold stays in the units of the locations. Here ln 0.2 + ln 5 =
    // 0, so it is 0, while the logarithmic axis gives exp(0) = 1.
    EXPECT_NEAR(*ThresholdBetween(a, b, XScale::Linear), (std::log(0.2) + std::log(5.0)) / 2,
                1e-12);

    // Unequal sigmas and shares: the weighted densities are equal at the root, which lies
    // between the locations; swapping the populations gives the same threshold.
    struct Pair {
        MixtureComponent a, b;
    };
    // The third pair is nearly degenerate: the sigmas differ by 1e-14, so the quadratic for equal
    // densities has a leading coefficient of about 1e-13 and its textbook root formula loses its
    // digits. The root must still fall between locations 0.001 apart.
    for (const Pair& p :
         {Pair{{0.9, 0.0, 0.6}, {0.1, 2.0, 0.3}}, Pair{{0.3, -1.0, 0.2}, {0.7, 1.5, 1.1}},
          Pair{{0.5, 1.0, 0.5}, {0.5, 1.0 + 1e-3, 0.5 + 1e-14}}}) {
        const auto t = ThresholdBetween(p.a, p.b, XScale::Linear);
        ASSERT_TRUE(t);
        EXPECT_GE(*t, p.a.location);
        EXPECT_LE(*t, p.b.location);
        // The factor 1/sqrt(2 pi) is left out because it cancels in the ratio below. A ratio also
        // makes the tolerance relative, so it means the same for high and low densities.
        auto density = [&](const MixtureComponent& c) {
            const double z = (*t - c.location) / c.sigma;
            return c.share / c.sigma * std::exp(-0.5 * z * z);
        };
        EXPECT_NEAR(density(p.a) / density(p.b), 1.0, 1e-9);
        const auto swapped = ThresholdBetween(p.b, p.a, XScale::Linear);
        ASSERT_TRUE(swapped);
        EXPECT_NEAR(*swapped, *t, 1e-12);
    }

    // A small narrow population inside a large wide one: the large one is above it everywhere
    // between the two locations, "нет порога".
    EXPECT_FALSE(ThresholdBetween({0.01, 0.0, 0.1}, {0.99, 0.05, 1.0}, log));
    // With equal locations there is no stretch between them to hold a threshold, though the
    // narrower population is twice as high at that point.
    EXPECT_FALSE(ThresholdBetween({0.5, 1.0, 0.3}, {0.5, 1.0, 0.6}, log));
}

TEST(MixtureThreshold, WrongSideSharesAreTheTails) {
    const std::vector<MixtureComponent> c{{0.5, 0.0, 1.0}, {0.5, 2.0, 1.0}};
    const auto thresholds = analysis::ThresholdsOf(c, XScale::Linear);
    ASSERT_EQ(thresholds.size(), 1u);
    ASSERT_TRUE(thresholds[0].value);
    EXPECT_NEAR(*thresholds[0].value, 1.0, 1e-12);
    // The threshold 1 lies one sigma from either location, so each tail is about 0.159. It is a
    // share of its own population: it isn't multiplied by the mixture share, which would give
    // 0.079.
    const double tail = 0.5 * std::erfc(1.0 / std::sqrt(2.0));  // 1 - Phi(1)
    EXPECT_NEAR(thresholds[0].lowerAbove, tail, 1e-12);
    EXPECT_NEAR(thresholds[0].upperBelow, tail, 1e-12);
    // A pair without a threshold still gets its entry, so the entries stay in step with the pairs
    // of neighbouring populations.
    const auto none = analysis::ThresholdsOf({{0.01, 0.0, 0.1}, {0.99, 0.05, 1.0}}, XScale::Linear);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none[0].value);
    EXPECT_EQ(none[0].lowerAbove, 0.0);
}

TEST(MixtureFit, IntegerWeightsAreRepeatedRows) {
    MixtureRows weighted = TwoPopulations(300, 0.3, 7);
    MixtureRows repeated;
    for (std::size_t i = 0; i < weighted.contents.size(); ++i) {
        // The multiplicities run 1, 2, 3, 1, ... and replace the drawn weights, so the 300
        // weighted rows become 600 rows of weight 1.
        const int times = 1 + static_cast<int>(i % 3);
        weighted.weights[i] = times;
        for (int t = 0; t < times; ++t) {
            repeated.contents.push_back(weighted.contents[i]);
            repeated.weights.push_back(1.0);
        }
    }
    const MixtureResult a = FitMixture(weighted, Fixed(2));
    const MixtureResult b = FitMixture(repeated, Fixed(2));
    ASSERT_EQ(a.problem, "");
    ASSERT_EQ(b.problem, "");
    // Just the components are compared. BIC has a term in the number of rows, and that is 300 on
    // one side and 600 on the other.
    ExpectSameComponents(a.fit.components, b.fit.components, 1e-7);
}

TEST(MixtureFit, MetresAndFeetGiveTheSameFitAndK) {
    MixtureRows metres = TwoPopulations(400, 0.2, 11);
    MixtureRows feet = metres;
    // Intervals in feet multiply every weight by one factor. It has to cancel out, or the
    // likelihood would grow against the BIC penalty and the chosen k would depend on the unit of
    // length.
    for (double& w : feet.weights) w *= 3.280839895;
    MixtureOptions options = Fixed(0);
    const MixtureResult a = FitMixture(metres, options);
    const MixtureResult b = FitMixture(feet, options);
    ASSERT_EQ(a.problem, "");
    EXPECT_EQ(a.k, 2);
    EXPECT_EQ(a.k, b.k);
    ExpectSameComponents(a.fit.components, b.fit.components, 1e-8);
    EXPECT_NEAR(a.fit.logLikelihood, b.fit.logLikelihood, 1e-8 * std::fabs(a.fit.logLikelihood));
    ASSERT_EQ(a.bicOfK.size(), 4u);
    for (const auto& [k, bic] : a.bicOfK) EXPECT_NEAR(bic, b.bicOfK.at(k), 1e-7 * std::fabs(bic));
}

// Nelder-Mead on unconstrained parameters of two populations: the logit of the first share, the
// locations and the logs of the sigmas. Restarted from its own best until it stops improving.
std::vector<MixtureComponent> Components(const std::array<double, 5>& p) {
    // The logistic function keeps the share between 0 and 1 and exp keeps the sigmas positive, so
    // the simplex may step anywhere without a bounds check. For example p[0] = 0.3 gives shares of
    // 0.574 and 0.426.
    const double share = 1.0 / (1.0 + std::exp(-p[0]));
    return {{share, p[1], std::exp(p[3])}, {1.0 - share, p[2], std::exp(p[4])}};
}

std::array<double, 5> NelderMead(const MixtureRows& rows, std::array<double, 5> x) {
    // The sign is turned because the simplex looks for a minimum.
    auto f = [&](const std::array<double, 5>& p) {
        return -analysis::MixtureLogLikelihood(rows, XScale::Logarithmic, Components(p));
    };
    constexpr int n = 5;
    double best = f(x);
    // A simplex can flatten and stall short of the optimum, so each round builds a new one around
    // the best point so far.
    for (int restart = 0; restart < 50; ++restart) {
        std::array<std::array<double, 5>, n + 1> simplex;
        std::array<double, n + 1> value;
        // Vertex 0 is x itself and the others move one parameter each by 0.05. As the best vertex
        // is never replaced by a worse one, a round can't end above the value it began with.
        for (int i = 0; i <= n; ++i) {
            simplex[i] = x;
            if (i > 0) simplex[i][i - 1] += 0.05;
            value[i] = f(simplex[i]);
        }
        for (int step = 0; step < 4000; ++step) {
            std::array<int, n + 1> order;
            for (int i = 0; i <= n; ++i) order[i] = i;
            // Indices are sorted instead of vertices, so simplex and value stay paired.
            std::sort(order.begin(), order.end(),
                      [&](int a, int b) { return value[a] < value[b]; });
            const int worst = order[n], second = order[n - 1], top = order[0];
            std::array<double, 5> centre{};
            // The centre is the mean of the five best vertices; the worst is left out because the
            // move goes through the centre away from it.
            for (int i = 0; i < n; ++i)
                for (int d = 0; d < n; ++d) centre[d] += simplex[order[i]][d] / n;
            // t is the position on the line from the centre (0) to the worst vertex (1). With the
            // centre at 2 and the worst at 3, -1 reflects to 1, -2 expands to 0 and 0.5 contracts
            // to 2.5.
            auto along = [&](double t) {
                std::array<double, 5> p;
                for (int d = 0; d < n; ++d) p[d] = centre[d] + t * (simplex[worst][d] - centre[d]);
                return p;
            };
            const auto reflected = along(-1.0);
            const double fr = f(reflected);
            if (fr < value[top]) {
                const auto expanded = along(-2.0);
                const double fe = f(expanded);
                simplex[worst] = fe < fr ? expanded : reflected;
                value[worst] = std::min(fe, fr);
            } else if (fr < value[second]) {
                // The reflected point has to beat the second worst. Otherwise it would be the
                // worst vertex of the next step and be reflected straight back.
                simplex[worst] = reflected;
                value[worst] = fr;
            } else {
                const auto contracted = along(0.5);
                const double fc = f(contracted);
                if (fc < value[worst]) {
                    simplex[worst] = contracted;
                    value[worst] = fc;
                } else {
                    // When contraction fails too, the other vertices move halfway to the best one.
                    // The best is skipped: it is the fixed point of the move, and its value still
                    // holds.
                    for (int i = 0; i <= n; ++i) {
                        if (i == top) continue;
                        for (int d = 0; d < n; ++d)
                            simplex[i][d] =
                                simplex[top][d] + 0.5 * (simplex[i][d] - simplex[top][d]);
                        value[i] = f(simplex[i]);
                    }
                }
            }
        }
        const int top =
            static_cast<int>(std::min_element(value.begin(), value.end()) - value.begin());
        // This must be compared before best is overwritten. At least four rounds run whatever the
        // gain, since the break needs restart > 2.
        const bool improved = value[top] < best - 1e-13 * std::fabs(best);
        x = simplex[top];
        best = value[top];
        if (!improved && restart > 2) break;
    }
    return x;
}

TEST(MixtureFit, EmReachesTheMaximumOfTheLikelihood) {
    // 80 rows, a few of them "<0.1" and two at 0, which are censored too.
    MixtureRows rows = TwoPopulations(80, 0.35, 3);
    // A limit of 0 means the row has none. Rows 5 and 6 get that limit back after their contents
    // are changed, so it is the content at or below 0 alone that makes them censored.
    rows.limits.assign(rows.contents.size(), 0.0);
    for (std::size_t i = 0; i < rows.contents.size(); ++i)
        if (rows.contents[i] < 0.1) rows.limits[i] = 0.1;
    rows.contents[5] = 0.0;
    rows.contents[6] = -1.0;
    rows.limits[5] = rows.limits[6] = 0.0;
    MixtureOptions options = Fixed(2);
    // The limit is set high so that EM ends by converging; stopping early would leave it short of
    // the optimum it is compared with.
    options.maxIterations = 100000;
    const MixtureResult em = FitMixture(rows, options);
    ASSERT_EQ(em.problem, "");
    EXPECT_GE(em.censored, 3);
    EXPECT_FALSE(em.fit.iterationLimit);
    const auto& c = em.fit.components;
    // The optimiser starts away from the EM answer.
    const std::array<double, 5> start{0.3, c[0].location - 0.2, c[1].location + 0.2,
                                      std::log(c[0].sigma) + 0.2, std::log(c[1].sigma) - 0.2};
    const std::vector<MixtureComponent> direct = Components(NelderMead(rows, start));
    const double ll = analysis::MixtureLogLikelihood(rows, XScale::Logarithmic, direct);
    EXPECT_NEAR(em.fit.logLikelihood, ll, 1e-6 * std::fabs(ll));
    // The line above allows a gap either way; this one is tighter and one-sided, so EM may beat
    // the direct search but hardly fall below it.
    EXPECT_GE(em.fit.logLikelihood, ll - 1e-9 * std::fabs(ll));
    ExpectSameComponents(c, direct, 1e-4);
    EXPECT_NEAR(em.fit.logLikelihood, analysis::MixtureLogLikelihood(rows, XScale::Logarithmic, c),
                1e-12 * std::fabs(ll));
    // Two populations have 5 free parameters: two locations, two sigmas and one share, the other
    // share being what is left of 1. The censored rows count among the 80.
    EXPECT_NEAR(em.fit.bic, -2 * em.fit.logLikelihood + 5 * std::log(80.0), 1e-9);
}

TEST(MixtureFit, BadInputSaysWhatToDo) {
    MixtureRows few = TwoPopulations(12, 0.3, 5);
    MixtureRows equal{{2.0, 2.0, 2.0, 2.0, 2.0, 2.0}, {1, 1, 1, 1, 1, 1}, {}, {}};
    MixtureRows censored{
        {0.1, 0.1, 0.2, 0.1, 0.3, 0.1}, {1, 1, 1, 1, 1, 1}, {0.1, 0.1, 0.2, 0.1, 0.3, 0.1}, {}};
    MixtureRows atZero{{0.0, 0.0, -1.0, 0.0, 0.0, 0.0}, {1, 1, 1, 1, 1, 1}, {}, {}};
    // The logarithms are about -691, 0 and 691, two of each, so sigma squared is near 318,000. A
    // lognormal mean is exp(location + sigma^2 / 2), here about exp(159,000), while a double ends
    // near exp(709).
    MixtureRows spread{{1e-300, 1e300, 1e-300, 1e300, 1.0, 1.0}, {1, 1, 1, 1, 1, 1}, {}, {}};
    MixtureRows noWeight = TwoPopulations(40, 0.3, 5);
    for (double& w : noWeight.weights) w = 0.0;
    struct Case {
        const char* name;
        MixtureRows rows;
        int k;
        std::string problem;
    };
    const std::vector<Case> cases{
        {"three populations of 12 rows", few, 3,
         "Для трёх совокупностей нужно не меньше 15 проб, а в наборе 12. Возьмите меньше "
         "совокупностей или «авто»."},
        {"one population of 3 rows", TwoPopulations(3, 0.3, 5), 0,
         "Для одной совокупности нужно не меньше 5 проб, а в наборе 3. Добавьте пробы в набор "
         "данных."},
        {"no rows", MixtureRows{}, 0,
         "Нет проб: в наборе данных нет строк с весом больше 0. Выберите набор данных с пробами."},
        {"every weight 0", noWeight, 2,
         "Нет проб: в наборе данных нет строк с весом больше 0. Выберите набор данных с пробами."},
        {"all contents equal", equal, 1,
         "Все измеренные содержания равны: по ним совокупности не оценить. Проверьте столбец "
         "содержаний."},
        {"every content censored", censored, 0,
         "Все содержания ниже предела обнаружения: по ним совокупности не оценить. Нужны пробы с "
         "измеренным содержанием."},
        {"contents over 600 orders of magnitude: the mean is past any number", spread, 1,
         "Содержания разбросаны на слишком много порядков: средние совокупностей не выразить "
         "числом. Проверьте столбец содержаний."},
        {"every content at or below 0", atZero, 0,
         "Все содержания ниже предела обнаружения: по ним совокупности не оценить. Нужны пробы с "
         "измеренным содержанием."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixtureOptions options = Fixed(c.k);
        // Intervals are asked for, so the check that they are empty shows that a refused fit skips
        // the bootstrap as well.
        options.bootstrap = 20;
        const MixtureResult r = FitMixture(c.rows, options);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(r.k, 0);
        EXPECT_TRUE(r.fit.components.empty());
        EXPECT_TRUE(r.intervals.empty());
    }
}

TEST(MixtureFit, TheLinearAxisOnLnXIsTheLogarithmicAxisOnX) {
    // Contents in thousandths, a sixth of them "<" a limit: their logarithms on the
    // linear axis are the contents on the logarithmic one, censoring included.
    const MixtureRows base = TwoPopulations(300, 0.3, 17);
    MixtureRows onX, onLnX;
    for (std::size_t i = 0; i < base.contents.size(); ++i) {
        const double x = base.contents[i] * 1000;
        // Contents above 1 have positive logarithms, so no row of the linear set is at or below 0.
        if (x <= 1.0) continue;
        const double limit = x < 200.0 ? 200.0 : 0.0;
        onX.contents.push_back(x);
        onX.weights.push_back(base.weights[i]);
        onX.limits.push_back(limit);
        onLnX.contents.push_back(std::log(x));
        onLnX.weights.push_back(base.weights[i]);
        // A limit of 0 stays 0, meaning none; its logarithm would be minus infinity.
        onLnX.limits.push_back(limit > 0.0 ? std::log(limit) : 0.0);
    }
    MixtureOptions options = Fixed(2);
    const MixtureResult log = FitMixture(onX, options);
    options.axis = XScale::Linear;
    const MixtureResult linear = FitMixture(onLnX, options);
    ASSERT_EQ(log.problem, "");
    ASSERT_EQ(linear.problem, "");
    EXPECT_GT(log.censored, 20);
    EXPECT_EQ(log.censored, linear.censored);
    ExpectSameComponents(log.fit.components, linear.fit.components, 1e-7);
    // The two agree without a correction term, so the logarithmic axis uses the density of ln x. A
    // density of x itself would differ by the weighted sum of ln x.
    EXPECT_NEAR(log.fit.logLikelihood, linear.fit.logLikelihood, 1e-8);
    EXPECT_NEAR(*log.thresholds[0].value, std::exp(*linear.thresholds[0].value), 1e-6);
    EXPECT_DOUBLE_EQ(linear.figures[1].mean, linear.fit.components[1].location);
    EXPECT_DOUBLE_EQ(linear.figures[1].sd, linear.fit.components[1].sigma);
}

TEST(MixtureFit, FindsASmallUpperPopulation) {
    // 4 % of the rows around a median ten times the main one.
    const MixtureRows rows = TwoPopulations(2000, 0.04, 23);
    const MixtureResult r = FitMixture(rows, Fixed(0));
    ASSERT_EQ(r.problem, "");
    ASSERT_EQ(r.k, 2);
    // About 80 of the 2000 rows are high. The share has a sampling spread near 0.004, so 0.015
    // leaves room for chance and for the unequal weights.
    EXPECT_NEAR(r.fit.components[1].share, 0.04, 0.015);
    EXPECT_NEAR(r.figures[1].median, 3.0, 0.5);
    EXPECT_NEAR(r.figures[0].median, 0.3, 0.03);
    EXPECT_LT(r.bicOfK.at(2), r.bicOfK.at(1));
}

TEST(MixtureFit, ManyRowsEndAtTheMaximumOfAllOfThem) {
    // 70,000 unique contents: the starts run on a subsample, and the fit must still end at the
    // maximum of the likelihood of all the rows, not of the subsample.
    Draws draws(31);
    MixtureRows rows;
    for (int i = 0; i < 70000; ++i) {
        const bool high = draws.Uniform() < 0.3;
        // Contents are not rounded here, unlike in TwoPopulations, where rounding would merge many
        // of them into far fewer unique values.
        rows.contents.push_back(
            std::exp(high ? 1.0 + 0.4 * draws.Normal() : -1.0 + 0.5 * draws.Normal()));
        rows.weights.push_back(0.5 + draws.Uniform());
    }
    MixtureOptions options = Fixed(2);
    options.threads = 4;
    const MixtureResult r = FitMixture(rows, options);
    ASSERT_EQ(r.problem, "");
    const auto& best = r.fit.components;
    const double ll = analysis::MixtureLogLikelihood(rows, XScale::Logarithmic, best);
    EXPECT_NEAR(r.fit.logLikelihood, ll, 1e-9 * std::fabs(ll));
    for (int j = 0; j < 2; ++j) {
        for (int what = 0; what < 3; ++what) {
            for (double step : {-2e-3, 2e-3}) {
                std::vector<MixtureComponent> c = best;
                if (what == 0) {
                    // What one share gains the other loses, so the shares still sum to 1. Without
                    // that the likelihood could rise merely because the total did.
                    c[j].share += step;
                    c[1 - j].share -= step;
                } else if (what == 1) {
                    c[j].location += step;
                } else {
                    c[j].sigma += step;
                }
                // Every single nudge must lower the likelihood of the full set. A fit left at the
                // optimum of a subsample would be off to one side, and a step towards the true
                // maximum would raise it.
                EXPECT_LT(analysis::MixtureLogLikelihood(rows, XScale::Logarithmic, c), ll)
                    << "population " << j << ", figure " << what << ", step " << step;
            }
        }
    }
}

TEST(MixtureFit, SaysWhenTheIterationLimitStoppedIt) {
    const MixtureRows rows = TwoPopulations(300, 0.4, 9);
    MixtureOptions options = Fixed(2);
    options.maxIterations = 3;
    const MixtureResult stopped = FitMixture(rows, options);
    ASSERT_EQ(stopped.problem, "");
    EXPECT_TRUE(stopped.fit.iterationLimit);
    EXPECT_EQ(stopped.fit.iterations, 3);
    EXPECT_TRUE(AllFinite(stopped));
    options.maxIterations = 1000;
    const MixtureResult full = FitMixture(rows, options);
    EXPECT_FALSE(full.fit.iterationLimit);
    EXPECT_GT(full.fit.iterations, 3);
    // An EM iteration can't lower the likelihood, so the longer run ends at least as high as the
    // one cut off after 3.
    EXPECT_GE(full.fit.logLikelihood, stopped.fit.logLikelihood);
    EXPECT_EQ(full.fit.starts, 5);
    EXPECT_GE(full.fit.startsAtBest, 1);
    // A start the user drew is tried besides the program's own.
    options.starts = {{{0.6, std::log(0.3), 0.5}, {0.4, std::log(3.0), 0.4}}, {{1.0, 0.0, 1.0}}};
    EXPECT_EQ(FitMixture(rows, options).fit.starts, 6);
}

TEST(MixtureFit, PopulationThatTakesNoWeight) {
    // One row carries almost all the weight: a second population can take less than a sample's.
    MixtureRows rows{{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0},
                     {1e-9, 1e-9, 1e-9, 1e-9, 1e6, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9},
                     {},
                     {}};
    const MixtureResult fixed = FitMixture(rows, Fixed(2));
    EXPECT_EQ(fixed.problem,
              "Для двух совокупностей одна из них не получает веса: проб не хватает на столько "
              "совокупностей. Возьмите меньше совокупностей.");
    EXPECT_TRUE(fixed.fit.components.empty());
    // "auto" keeps the one population that fits, and says why two did not.
    const MixtureResult automatic = FitMixture(rows, Fixed(0));
    EXPECT_EQ(automatic.problem, "");
    EXPECT_EQ(automatic.k, 1);
    EXPECT_EQ(automatic.problemOfK.at(2), fixed.problem);
    EXPECT_TRUE(AllFinite(automatic));
}

TEST(MixtureFit, APopulationOfCensoredRowsAloneIsRefused) {
    // Eleven rows "<0.01" far below both populations: a third population could take them, but
    // it could sit anywhere below the limit. The fit says so and "auto" keeps two.
    MixtureRows rows = TwoPopulations(400, 0.25, 5);
    rows.limits.assign(rows.contents.size(), 0.0);
    // Only the limit is set; the contents stay as drawn, around 0.3 or 3.
    for (std::size_t i = 0; i < 11; ++i) rows.limits[i] = 0.01;
    const MixtureResult three = FitMixture(rows, Fixed(3));
    EXPECT_EQ(three.problem,
              "Для трёх совокупностей одна из них состоит из одних проб ниже предела "
              "обнаружения: её содержание по ним не определить. Возьмите меньше совокупностей.");
    const MixtureResult automatic = FitMixture(rows, Fixed(0));
    EXPECT_EQ(automatic.k, 2);
    EXPECT_EQ(automatic.problemOfK.at(3), three.problem);
    EXPECT_TRUE(AllFinite(automatic));
}

// Each run of perHole neighbouring rows shares a hole number: with 10 per hole, row 23 is in hole
// 2. perHole must be above 0, and rows.holes must come in empty because the numbers are appended.
MixtureRows WithHoles(MixtureRows rows, int perHole) {
    for (std::size_t i = 0; i < rows.contents.size(); ++i)
        rows.holes.push_back(static_cast<std::int32_t>(i / perHole));
    return rows;
}

TEST(MixtureBootstrap, SameSeedSameIntervalsOnAnyThreads) {
    const MixtureRows rows = WithHoles(TwoPopulations(500, 0.25, 21), 10);
    MixtureOptions options = Fixed(2);
    options.bootstrap = 40;
    options.seed = 12345;
    options.threads = 1;
    const MixtureResult one = FitMixture(rows, options);
    options.threads = 4;
    const MixtureResult four = FitMixture(rows, options);
    ASSERT_EQ(one.problem, "");
    EXPECT_EQ(one.bootstrapAsked, 40);
    EXPECT_EQ(one.bootstrapDone, 40);
    ASSERT_EQ(one.intervals.size(), 2u);
    ASSERT_EQ(one.thresholdIntervals.size(), 1u);
    EXPECT_TRUE(one.thresholdIntervals[0]);
    // The whole results are compared exactly, without a tolerance. That holds only if neither the
    // random draws of a replicate nor the order of summing depends on which thread ran it.
    EXPECT_EQ(one, four);
    for (std::size_t j = 0; j < 2; ++j) {
        const auto& f = one.figures[j];
        const auto& i = one.intervals[j];
        EXPECT_LT(i.median.low, f.median);
        EXPECT_GT(i.median.high, f.median);
        EXPECT_LT(i.share.low, i.share.high);
        EXPECT_TRUE(i.cv);
    }
    options.seed = 54321;
    const MixtureResult other = FitMixture(rows, options);
    EXPECT_NE(other.intervals, one.intervals);
    // The seed reaches the resampling alone: the intervals move, but the fit to the rows
    // themselves stays identical.
    EXPECT_EQ(other.fit, one.fit);
}

TEST(MixtureBootstrap, ReportsOnTheCallingThreadAndStopsWhenCancelled) {
    const MixtureRows rows = TwoPopulations(500, 0.25, 21);
    MixtureOptions options = Fixed(2);
    options.bootstrap = 30;
    options.threads = 3;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> seen;
    bool sameThread = true;
    // The callback writes to seen and sameThread without a lock, which relies on the very thing
    // being tested: progress is reported on the caller's thread even with three workers.
    const MixtureResult full = FitMixture(rows, options, [&](int done, int total) {
        sameThread = sameThread && std::this_thread::get_id() == caller;
        EXPECT_EQ(total, 30);
        seen.push_back(done);
        return true;
    });
    EXPECT_TRUE(sameThread);
    ASSERT_FALSE(seen.empty());
    // Sorted order allows a count to repeat, so reports may be merged or repeated but must not go
    // back, and the last one has to reach the total.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 30);
    EXPECT_FALSE(full.cancelled);

    int calls = 0;
    const MixtureResult stopped = FitMixture(rows, options, [&](int, int) {
        ++calls;
        return false;
    });
    // After the first false there must be no further call. The intervals are dropped as a whole,
    // not built from the replicates finished by then.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.intervals.empty());
}

}  // namespace
