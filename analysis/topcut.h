#pragma once

// The top-cut workbench of one data set: candidate caps and what each does to the mean, the
// metal and the CV; the decile analysis of the metal; the CV as the highest samples are taken
// away; and the bootstrap of the mean, capped and not. A cap is a what-if: the data are never
// changed. Plain functions on plain values, no Qt: they may run on any thread.
//
// The samples are a data set's rows as its calculation reads them: weights and contents in
// elements 1..n (element 0 not read), contents that are not a number left out, and with
// NonPositiveRule::Exclude contents at or below 0 too. A row of weight at or below 0 holds no
// metal and no step of the cumulative weight: it is left out here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/assayrules.h"
#include "analysis/mixture.h"

namespace analysis {

// The samples ordered by content, ascending (equal contents in row order), with what every cap
// needs: their total weight and metal.
struct TopCutSamples {
    std::vector<double> contents;
    std::vector<double> weights;
    double weight = 0.0;  // total
    double metal = 0.0;   // sum of weight * content
    double mean = 0.0;    // metal / weight; 0 without samples
    double cv = 0.0;      // of the samples as they are
    int Count() const { return static_cast<int>(contents.size()); }
};
TopCutSamples OrderTopCutSamples(const std::vector<double>& weights,
                                 const std::vector<double>& contents, int n,
                                 NonPositiveRule rule = NonPositiveRule::BelowFirstBound);

// The content at `percent` (0..100) of the cumulative weight by the rule of the statistics: the
// middle of each sample's step of the cumulative weight, linear between them, the smallest and
// the largest content beyond them. 0 without samples.
double WeightedPercentile(const TopCutSamples& samples, double percent);

// The percentiles offered as caps, in this order.
inline constexpr double kCapPercentiles[] = {90.0, 95.0, 97.5, 99.0, 99.5, 99.9};

// Where a cap came from: "P95" (a percentile), "threshold" (the upper threshold of the fitted
// populations), "segment" (the upper end of a segment drawn) or "typed".
struct CapCandidate {
    double cap = 0.0;
    std::string from;
    std::optional<Interval> interval;  // the threshold's bootstrap interval, if it has one
};
// The percentile candidates, "P90" .. "P99.9".
std::vector<CapCandidate> PercentileCaps(const TopCutSamples& samples);

// What one cap does.
struct CapRow {
    double cap = 0.0;
    std::string from;
    std::optional<Interval> interval;  // the candidate's
    int aboveCount = 0;                // samples strictly above the cap
    double aboveWeight = 0.0;          // their weight
    double mean = 0.0;                 // sum of w min(x, cap) / sum of w
    double metalRemovedPercent = 0.0;  // 100 (sum w x - sum w min(x, cap)) / sum w x
    double cvBefore = 0.0;
    double cv = 0.0;  // of min(x, cap)
};
CapRow ApplyCap(const TopCutSamples& samples, const CapCandidate& cap);

// One part of the decile analysis: its share of the metal in %, its samples and their mean.
struct MetalPart {
    double metalPercent = 0.0;
    int count = 0;
    double mean = 0.0;  // 0 for a part without samples
};

// A sample belongs to the part of the cumulative weight (tenths, hundredths) in which its
// cumulative weight, itself included, ends: part d of N holds the samples whose cumulative
// weight c has (d - 1) W / N < c <= d W / N, compared to a relative 1e-9 of W so that weights
// summed in floating point land on their boundary.
struct DecileAnalysis {
    std::vector<MetalPart> deciles;      // 1..10 in elements 0..9
    std::vector<MetalPart> percentiles;  // percentiles 91..100 in elements 0..9
    std::vector<MetalPart> halves;       // the top percentile's halves: 99-99.5, 99.5-100
    // The rules of the analysis, each strictly past its boundary.
    bool topDecileOver40 = false;          // the top decile holds more than 40 % of the metal
    bool topDecileOverTwiceNinth = false;  // more than twice the ninth decile's metal
    bool percentileOver10 = false;         // a percentile of the top decile holds more than 10 %
    bool topPercentileShort = false;       // the top percentile has fewer samples than each
                                           // of the top decile's other percentiles
    bool halfPercentileOver5 = false;      // a half of the top percentile holds more than 5 %
};
DecileAnalysis AnalyseDeciles(const TopCutSamples& samples);

// The CV after the k highest samples are taken away, for k = 0 up to 2 % of the samples
// (rounded down): element k. 0 once one sample or none is left.
std::vector<double> CumulativeCv(const TopCutSamples& samples);

// The bootstrap of the mean, uncapped and under each cap: B resamples of whole holes (holes
// given: element i for row i, equal numbers one hole) or of rows, reproducible from the seed
// whatever the thread count, on `threads` threads (0: the machine's cores).
struct MeanBootstrap {
    int resamples = 0;
    Interval mean;                 // uncapped
    std::vector<Interval> capped;  // per cap, in the caps' order
    // Whether each cap moves the mean by more than its uncertainty: the uncapped mean less the
    // capped one is more than half the width of the uncapped mean's interval.
    std::vector<bool> movesMean;
    bool cancelled = false;
};
// Told the resamples done, on the calling thread; false stops the bootstrap.
using TopCutProgress = std::function<bool(int done, int total)>;
MeanBootstrap BootstrapMeans(const std::vector<double>& weights,
                             const std::vector<double>& contents, int n,
                             const std::vector<std::int32_t>& holes,
                             const std::vector<double>& caps, NonPositiveRule rule, int resamples,
                             std::uint64_t seed, int threads, const TopCutProgress& progress = {});

// The whole workbench of a data set.
struct TopCutOptions {
    // Caps besides the percentiles, in this order after them: the upper threshold of the fitted
    // populations ("threshold"), the upper ends of the segments drawn ("segment"), the values
    // typed ("typed").
    std::vector<CapCandidate> caps;
    int bootstrap = 200;  // resamples of the mean; 0: none
    std::uint64_t seed = 1;
    int threads = 0;  // 0: the machine's cores
};
struct TopCutResult {
    // Why there is nothing to show, in Russian (UTF-8); empty when there is.
    std::string problem;
    int samples = 0;
    double weight = 0.0;
    double mean = 0.0;
    double cv = 0.0;
    double max = 0.0;
    std::vector<CapRow> caps;  // the percentiles', then the options' caps
    DecileAnalysis deciles;
    std::vector<double> cumulativeCv;
    MeanBootstrap bootstrap;  // resamples 0 without it; `capped` and `movesMean` follow `caps`
    bool cancelled = false;
};
// weights and contents in elements 1..n, holes (element i for row i) or none.
TopCutResult ComputeTopCut(const std::vector<double>& weights, const std::vector<double>& contents,
                           int n, const std::vector<std::int32_t>& holes, NonPositiveRule rule,
                           const TopCutOptions& options, const TopCutProgress& progress = {});

}  // namespace analysis
