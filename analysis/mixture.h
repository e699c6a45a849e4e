#pragma once

// Populations by maximum likelihood: a mixture of 1 to 4 lognormal populations (logarithmic
// axis) or normal ones (linear axis) fitted by EM to the weighted rows themselves, contents
// below a detection limit censored; the thresholds between neighbouring populations; percentile
// bootstrap intervals over rows or whole holes. Plain functions on plain values, no Qt: they may
// run on any thread.
//
// The axis variable y is ln x on the logarithmic axis and x on the linear one; a population is
// normal in y with its location (mean of y) and sigma (standard deviation of y).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "state/scale.h"

namespace analysis {

// The most populations a fit takes.
inline constexpr int kMaxPopulations = 4;

// One data set's rows as the fit reads them, element i for row i (from 0).
struct MixtureRows {
    std::vector<double> contents;
    // Frequency weights (interval lengths); rows of weight at or below 0, or not finite, do not
    // count.
    std::vector<double> weights;
    // The detection limit x of a content read from "<x" (x > 0), 0 for a content measured.
    // Such a row is censored: its term is the mixture's probability below x, and its content is
    // not read. Empty: no row censored.
    std::vector<double> limits;
    // The hole of each row: rows with equal numbers belong to one hole and are resampled
    // together. Empty: rows are resampled alone.
    std::vector<std::int32_t> holes;
};

// One population in axis units.
struct MixtureComponent {
    double share = 0.0;     // of the total weight, 0..1
    double location = 0.0;  // mean of y
    double sigma = 0.0;     // standard deviation of y
    bool operator==(const MixtureComponent&) const = default;
};

// A population's figures as the tables show them. Logarithmic axis: median exp(location),
// sigmaLn = sigma, sigmaLg = sigma / ln 10, mean = median exp(sigma^2 / 2), cv =
// sqrt(exp(sigma^2) - 1), sd = mean cv. Linear axis: median = mean = location, sd = sigma,
// cv = sd / mean (none when the mean is not above 0), sigmaLn and sigmaLg 0.
struct ComponentFigures {
    double share = 0.0;
    double median = 0.0;
    double sigmaLn = 0.0;
    double sigmaLg = 0.0;
    double mean = 0.0;
    double sd = 0.0;
    std::optional<double> cv;
    bool operator==(const ComponentFigures&) const = default;
};
ComponentFigures FiguresOf(const MixtureComponent& component, XScale axis);

// The content between two neighbouring populations (a below b) where their weighted densities
// are equal: the root of a quadratic in y that lies between the two locations. None when no
// root lies there. On the logarithmic axis the content is exp(y).
std::optional<double> ThresholdBetween(const MixtureComponent& a, const MixtureComponent& b,
                                       XScale axis);

// A threshold and the share of each population on its wrong side.
struct Threshold {
    std::optional<double> value;  // none: "нет порога"
    double lowerAbove = 0.0;      // the lower population's own weight above it, 0..1
    double upperBelow = 0.0;      // the upper population's own weight below it, 0..1
    bool operator==(const Threshold&) const = default;
};
// The k - 1 thresholds of components in rising location.
std::vector<Threshold> ThresholdsOf(const std::vector<MixtureComponent>& components, XScale axis);

// The log-likelihood of the rows under the mixture, with the weights scaled to sum to the
// number of rows that count (so that it does not depend on the unit of the lengths). Contents at
// or below 0 on the logarithmic axis are censored below the smallest positive content.
double MixtureLogLikelihood(const MixtureRows& rows, XScale axis,
                            const std::vector<MixtureComponent>& components);

// A fit of k populations.
struct MixtureFit {
    std::vector<MixtureComponent> components;  // in rising location
    double logLikelihood = 0.0;                // as MixtureLogLikelihood gives it
    double bic = 0.0;                          // -2 logLikelihood + (3k - 1) ln n
    int iterations = 0;                        // EM iterations of the best start
    bool iterationLimit = false;               // the best start stopped at the limit
    int starts = 0;                            // starts tried
    int startsAtBest = 0;  // starts that reached the best log-likelihood (to 1e-6 relative)
    bool operator==(const MixtureFit&) const = default;
};

// A 95 % percentile interval of the bootstrap.
struct Interval {
    double low = 0.0;
    double high = 0.0;
    bool operator==(const Interval&) const = default;
};

// The intervals of a population's figures (cv only where every resample has one).
struct FigureIntervals {
    Interval share, median, sigmaLn, sigmaLg, mean, sd;
    std::optional<Interval> cv;
    bool operator==(const FigureIntervals&) const = default;
};

struct MixtureOptions {
    XScale axis = XScale::Logarithmic;
    int populations = 0;  // 1..4; 0: "auto", k by the lowest BIC of 1..4
    int bootstrap = 200;  // resamples; 0: none
    std::uint64_t seed = 1;
    int threads = 0;           // 0: the machine's cores
    int maxIterations = 1000;  // EM iterations per start
    // Starts besides the program's own quantile starts: the segments the user drew, the split.
    // A start of j populations is tried for k = j.
    std::vector<std::vector<MixtureComponent>> starts;
};

// Told how many resamples of the bootstrap are done, on the calling thread; returning false
// stops the fit, which then returns with `cancelled`.
using MixtureProgress = std::function<bool(int done, int total)>;

struct MixtureResult {
    // Why there is no fit, and what to do, in Russian (UTF-8); empty when there is one.
    std::string problem;
    bool cancelled = false;
    XScale axis = XScale::Logarithmic;
    int samples = 0;   // rows that count (weight above 0)
    int censored = 0;  // of them censored: "<x", or at or below 0 on the logarithmic axis
    int k = 0;         // the populations of `fit`
    MixtureFit fit;
    std::vector<ComponentFigures> figures;  // of fit.components
    std::vector<Threshold> thresholds;      // k - 1
    // Every k tried: its log-likelihood and BIC, or why it was not fitted.
    std::map<int, double> logLikelihoodOfK;
    std::map<int, double> bicOfK;
    std::map<int, std::string> problemOfK;
    // The bootstrap: resamples asked and those that fitted; the intervals (empty without it).
    int bootstrapAsked = 0;
    int bootstrapDone = 0;
    std::vector<FigureIntervals> intervals;                   // per component
    std::vector<std::optional<Interval>> thresholdIntervals;  // per threshold
    bool operator==(const MixtureResult&) const = default;
};

// The fit of the rows by the options: k, the figures, the thresholds and the bootstrap. Never
// throws for bad rows: `problem` says what is wrong (too few samples for the populations, all
// contents equal, every content censored, a population that takes no weight).
MixtureResult FitMixture(const MixtureRows& rows, const MixtureOptions& options,
                         const MixtureProgress& progress = {});

}  // namespace analysis
