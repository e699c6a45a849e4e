/*
 * Measures how capping high contents changes a weighted mean, its CV and the metal (the sum of
 * weight times content), and how the metal is spread over the cumulative weight. ComputeTopCut
 * drives it: OrderTopCutSamples builds the ascending samples and their totals, and the cap, decile
 * and CV functions only read them. They rely on that order, taking the first content as the
 * smallest and the last as the largest. BootstrapMeans goes back to the raw rows, since it needs
 * each row's hole number, and spreads its resamples over threads that are joined before it
 * returns.
 */
#include "analysis/topcut.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "analysis/cumulative.h"

namespace analysis {
namespace {

// The mean and CV of the values v(i) weighted by w[i], shifted by `origin` so that equal values
// give a CV of exactly 0 and the sums keep their digits.
template <typename Value>
std::pair<double, double> MeanAndCv(const std::vector<double>& w, double total, double origin,
                                    Value v) {
    // Written as a negation so that a NaN total also ends here.
    if (!(total > 0.0)) return {0.0, 0.0};
    long double shifted = 0.0L;
    // For three values of 0.1 and the origin 0.1 every term is 0, the mean is exactly 0.1 and so
    // every deviation below is 0 too.
    for (std::size_t i = 0; i < w.size(); ++i) shifted += w[i] * (v(i) - origin);
    const double mean = origin + static_cast<double>(shifted / total);
    long double squares = 0.0L;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double d = v(i) - mean;
        squares += w[i] * (d * d);
    }
    const double sd = std::sqrt(static_cast<double>(squares / total));
    return {mean, mean != 0.0 ? sd / mean : 0.0};
}

// The part (1..parts) in which the cumulative weight `c` of a total `total` ends.
int PartOf(long double c, double total, int parts) {
    const long double scaled = c * parts / total;
    // A weight that ends exactly on a border belongs to the part it closes, and the small
    // tolerance keeps a rounding error from lifting it into the next. With total 10 and 10 parts,
    // 3 gives part 3 and 3.2 gives part 4. The clamp catches a sum that rounding carried past the
    // total.
    int part = static_cast<int>(std::ceil(scaled - 1e-9L * parts));
    return std::clamp(part, 1, parts);
}

std::string PercentName(double percent) {
    std::string text = std::to_string(percent);
    // to_string writes six decimals: 97.500000 becomes P97.5. For 90.000000 the erasing stops at
    // the point, which is then dropped, so the zero of 90 survives and the name is P90.
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return "P" + text;
}

// A stream of random numbers fixed by its seed on every machine (splitmix64).
class Stream {
  public:
    explicit Stream(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // The unsigned sum wraps on overflow by definition, so the sequence is the same on every
        // platform.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in 0 .. count - 1, without the bias of a modulo.
    std::uint32_t Below(std::uint32_t count) {
        // The largest multiple of count within 2^32; draws at or above it are repeated, so each
        // remainder is equally likely. For count 3 the limit is 4294967295 and just one value is
        // rejected. count must not be 0; BootstrapMeans returns before drawing when it has no
        // units.
        const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % count);
        for (;;) {
            const std::uint64_t r = Next() >> 32;
            if (r < limit) return static_cast<std::uint32_t>(r % count);
        }
    }

  private:
    std::uint64_t state_;
};

// The percentile interval 2.5 .. 97.5 % of values, linear between order statistics.
Interval PercentileInterval(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    auto at = [&](double p) {
        // A fractional rank from 0 to size - 1. Five values give 0.1 for p = 0.025, a tenth of the
        // way from the smallest to the second.
        const double h = p * static_cast<double>(values.size() - 1);
        const auto i = static_cast<std::size_t>(std::floor(h));
        // Keeps j inside the vector when i is already the last element, as with a single value.
        const std::size_t j = std::min(i + 1, values.size() - 1);
        return values[i] + (h - static_cast<double>(i)) * (values[j] - values[i]);
    };
    return {at(0.025), at(0.975)};
}

}  // namespace

TopCutSamples OrderTopCutSamples(const std::vector<double>& weights,
                                 const std::vector<double>& contents, int n, NonPositiveRule rule) {
    TopCutSamples s;
    for (const OrderedSample& sample : OrderSamples(weights, contents, std::max(n, 0), rule)) {
        // Unlike ComputeStatistics, which counts rows of weight 0 or below in n and the mean, this
        // drops them entirely, along with NaN and infinite weights. Count() is therefore the
        // number of samples that carry weight.
        if (!(sample.weight > 0.0) || !std::isfinite(sample.weight)) continue;
        s.contents.push_back(sample.content);
        s.weights.push_back(sample.weight);
    }
    // Summed in long double and rounded to double once at the end, so that many small terms lose
    // little.
    long double weight = 0.0L, metal = 0.0L;
    for (int i = 0; i < s.Count(); ++i) {
        weight += s.weights[i];
        metal += static_cast<long double>(s.weights[i]) * s.contents[i];
    }
    s.weight = static_cast<double>(weight);
    s.metal = static_cast<double>(metal);
    if (s.Count() > 0) {
        const auto [mean, cv] = MeanAndCv(s.weights, s.weight, s.contents.front(),
                                          [&](std::size_t i) { return s.contents[i]; });
        s.mean = mean;
        s.cv = cv;
    }
    return s;
}

// Walks the steps upward until the fraction is reached. Contents 1, 2, 10 of equal weight stand at
// 1/6, 1/2 and 5/6: 75 % is three quarters of the way from 2 to 10 and gives 8, while 95 % lies
// beyond the last position and gives 10.
double WeightedPercentile(const TopCutSamples& samples, double percent) {
    const int n = samples.Count();
    if (n == 0) return 0.0;
    const double fraction = percent / 100.0;
    // Plotting positions: the middle of each step.
    long double before = 0.0L;
    double previousPosition = 0.0, previousContent = samples.contents.front();
    for (int i = 0; i < n; ++i) {
        const double position =
            static_cast<double>((before + samples.weights[i] / 2.0L) / samples.weight);
        if (fraction <= position) {
            // The first step has no predecessor to interpolate from, so a fraction at or below it
            // gives the smallest content.
            if (i == 0 || position == fraction) return samples.contents[i];
            const double share = (fraction - previousPosition) / (position - previousPosition);
            return previousContent + share * (samples.contents[i] - previousContent);
        }
        before += samples.weights[i];
        previousPosition = position;
        previousContent = samples.contents[i];
    }
    return samples.contents.back();
}

std::vector<CapCandidate> PercentileCaps(const TopCutSamples& samples) {
    std::vector<CapCandidate> caps;
    for (double p : kCapPercentiles)
        caps.push_back({WeightedPercentile(samples, p), PercentName(p), std::nullopt});
    return caps;
}

CapRow ApplyCap(const TopCutSamples& samples, const CapCandidate& cap) {
    CapRow row;
    row.cap = cap.cap;
    row.from = cap.from;
    row.interval = cap.interval;
    row.cvBefore = samples.cv;
    // The row keeps its defaults without samples; front() below needs at least one.
    if (samples.Count() == 0) return row;
    // A content equal to the cap is not counted as above it, since capping leaves it unchanged.
    const auto first = std::upper_bound(samples.contents.begin(), samples.contents.end(), cap.cap);
    const auto from = static_cast<std::size_t>(first - samples.contents.begin());
    row.aboveCount = samples.Count() - static_cast<int>(from);
    long double above = 0.0L, metalAbove = 0.0L;
    // Only the excess over the cap is lost. Contents 1, 2, 10 of weight 1 under a cap of 4 give
    // one sample above, 6 of the 13 metal removed (46.2 %) and a capped mean of 7/3.
    for (std::size_t i = from; i < samples.weights.size(); ++i) {
        above += samples.weights[i];
        metalAbove +=
            static_cast<long double>(samples.weights[i]) * (samples.contents[i] - cap.cap);
    }
    row.aboveWeight = static_cast<double>(above);
    // The smallest value after capping. When the cap is at or below every content, all capped
    // values equal this origin and the CV comes out as exactly 0.
    const double origin = std::min(samples.contents.front(), cap.cap);
    const auto [mean, cv] = MeanAndCv(samples.weights, samples.weight, origin, [&](std::size_t i) {
        return std::min(samples.contents[i], cap.cap);
    });
    row.mean = mean;
    row.cv = cv;
    row.metalRemovedPercent =
        samples.metal != 0.0 ? static_cast<double>(100.0L * metalAbove / samples.metal) : 0.0;
    return row;
}

DecileAnalysis AnalyseDeciles(const TopCutSamples& samples) {
    // The parts of one division of the cumulative weight: `parts` in all, of which those from
    // `first` (1-based) are kept.
    struct Division {
        int parts, first;
        std::vector<MetalPart>* out;
        std::vector<long double> metal, weight;
    };
    DecileAnalysis d;
    d.deciles.resize(10);
    d.percentiles.resize(10);
    d.halves.resize(2);
    // In each row, first plus the size of the output minus 1 equals parts, so that part - first
    // always indexes inside the output. Change the sizes and these numbers together.
    Division divisions[] = {{10, 1, &d.deciles, {}, {}},
                            {100, 91, &d.percentiles, {}, {}},
                            {200, 199, &d.halves, {}, {}}};
    for (Division& division : divisions) {
        division.metal.resize(division.out->size());
        division.weight.resize(division.out->size());
    }
    long double cumulative = 0.0L;
    for (int i = 0; i < samples.Count(); ++i) {
        cumulative += samples.weights[i];
        const long double metal =
            static_cast<long double>(samples.weights[i]) * samples.contents[i];
        for (Division& division : divisions) {
            // A sample goes whole into the part where its step ends and is not split over the
            // borders it crosses. With total 100, a step ending at 95.5 falls in decile 10 and
            // percentile 96; as part 191 of 200 it lies before the kept halves and is skipped
            // there. One heavy sample can thus leave lower parts empty.
            const int part = PartOf(cumulative, samples.weight, division.parts);
            if (part < division.first) continue;
            const auto k = static_cast<std::size_t>(part - division.first);
            division.metal[k] += metal;
            division.weight[k] += samples.weights[i];
            ++(*division.out)[k].count;
        }
    }
    for (Division& division : divisions) {
        for (std::size_t k = 0; k < division.out->size(); ++k) {
            MetalPart& part = (*division.out)[k];
            if (samples.metal != 0.0)
                part.metalPercent = static_cast<double>(100.0L * division.metal[k] / samples.metal);
            // A part in which no step ends has weight 0 and keeps its default mean.
            if (division.weight[k] > 0)
                part.mean = static_cast<double>(division.metal[k] / division.weight[k]);
        }
    }
    // Indices count upward in grade: deciles[9] is the richest tenth of the weight and deciles[8]
    // the one below it. All the limits are strict, so exactly 40 % does not set the flag.
    d.topDecileOver40 = d.deciles[9].metalPercent > 40.0;
    d.topDecileOverTwiceNinth = d.deciles[9].metalPercent > 2.0 * d.deciles[8].metalPercent;
    for (const MetalPart& p : d.percentiles) d.percentileOver10 |= p.metalPercent > 10.0;
    // Stays true only if the top percentile holds fewer samples than each of the nine below it; a
    // single tie clears it.
    d.topPercentileShort = samples.Count() > 0;
    for (std::size_t k = 0; k < 9; ++k)
        d.topPercentileShort &= d.percentiles[9].count < d.percentiles[k].count;
    for (const MetalPart& h : d.halves) d.halfPercentileOver5 |= h.metalPercent > 5.0;
    return d;
}

// Element k is the CV left after the k highest samples are taken away. Element 0 is the CV of all
// of them.
std::vector<double> CumulativeCv(const TopCutSamples& samples) {
    const int n = samples.Count();
    const int last = n / 50;  // 2 % of the samples, rounded down
    std::vector<double> cvs(static_cast<std::size_t>(last) + 1, 0.0);
    if (n == 0) return cvs;
    // Sums of the lowest samples, shifted by the smallest content.
    const double origin = samples.contents.front();
    // Running sums over the lowest samples: element i covers the first i, so dropping k from the
    // top means reading element n - k instead of summing again.
    std::vector<long double> w(static_cast<std::size_t>(n) + 1), s1(w.size()), s2(w.size());
    for (int i = 0; i < n; ++i) {
        const long double d = samples.contents[i] - origin;
        w[i + 1] = w[i] + samples.weights[i];
        s1[i + 1] = s1[i] + samples.weights[i] * d;
        s2[i + 1] = s2[i] + samples.weights[i] * d * d;
    }
    for (int k = 0; k <= last; ++k) {
        const int kept = n - k;
        // Reached only for n = 1, because at most a fiftieth is removed; the single sample keeps
        // the CV 0.
        if (kept < 2) break;
        const long double mean = s1[kept] / w[kept];
        // The shift by origin does not change the variance, but the mean needs it added back
        // below. The difference can come out slightly negative by rounding, and the max keeps the
        // square root from giving NaN. Contents 1, 2, 3 of equal weight give 5/3 - 1 = 2/3, the
        // mean 2 and a CV of about 0.408.
        const long double variance = std::max(0.0L, s2[kept] / w[kept] - mean * mean);
        const long double m = mean + origin;
        cvs[static_cast<std::size_t>(k)] =
            m != 0 ? static_cast<double>(std::sqrt(variance) / m) : 0.0;
    }
    return cvs;
}

MeanBootstrap BootstrapMeans(const std::vector<double>& weights,
                             const std::vector<double>& contents, int n,
                             const std::vector<std::int32_t>& holes,
                             const std::vector<double>& caps, NonPositiveRule rule, int resamples,
                             std::uint64_t seed, int threads, const TopCutProgress& progress) {
    MeanBootstrap result;
    n = std::max(n, 0);
    // The units that resample: whole holes, or rows; each with its weight, its metal and its
    // metal under every cap.
    const bool byHole = holes.size() == static_cast<std::size_t>(n) + 1;
    // Used only when holes has n + 1 elements, element 0 being unused; with any other size each
    // row is a unit of its own.
    std::map<std::int32_t, std::size_t> unitOfHole;
    std::vector<double> unitWeight, unitMetal;
    std::vector<std::vector<double>> unitCapped(caps.size());
    for (int i = 1; i <= n; ++i) {
        const double w = weights[static_cast<std::size_t>(i)];
        const double x = contents[static_cast<std::size_t>(i)];
        if (!(w > 0.0) || !std::isfinite(w) || std::isnan(x)) continue;
        if (rule == NonPositiveRule::Exclude && x <= 0.0) continue;
        std::size_t unit = unitWeight.size();
        if (byHole) {
            // emplace offers the next free index and returns the old one for a known hole: rows of
            // holes 7, 7, 9 go to units 0, 0, 1. Rows of one hole need not be adjacent.
            const auto [it, added] = unitOfHole.emplace(holes[static_cast<std::size_t>(i)], unit);
            unit = it->second;
            if (!added) {
                unitWeight[unit] += w;
                unitMetal[unit] += w * x;
                for (std::size_t c = 0; c < caps.size(); ++c)
                    unitCapped[c][unit] += w * std::min(x, caps[c]);
                continue;
            }
        }
        unitWeight.push_back(w);
        unitMetal.push_back(w * x);
        for (std::size_t c = 0; c < caps.size(); ++c)
            unitCapped[c].push_back(w * std::min(x, caps[c]));
    }
    const auto units = static_cast<std::uint32_t>(unitWeight.size());
    if (units == 0 || resamples <= 0) return result;

    // Sized before the threads start; each resample writes only its own element b, so the writes
    // need no lock.
    std::vector<double> means(static_cast<std::size_t>(resamples));
    std::vector<std::vector<double>> cappedMeans(caps.size(), std::vector<double>(means.size()));
    std::atomic<int> next{0}, done{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        // next hands every b to exactly one thread. stop is tested before a new b is claimed, so a
        // resample already begun runs to its end.
        for (int b; !stop && (b = next++) < resamples;) {
            // The stream depends on the seed and b, not on the thread, so the results are the same
            // for any number of threads.
            Stream stream(seed ^ (0xD1B54A32D192ED03ull * (static_cast<std::uint64_t>(b) + 1)));
            long double w = 0.0L, metal = 0.0L;
            std::vector<long double> capped(caps.size());
            // Draws as many units as there are, with repetition. Weight, metal and capped metal
            // are taken from the same draw, so the capped and uncapped means of one resample are
            // comparable. The weight is summed anew because units of unequal weight make it vary
            // between resamples.
            for (std::uint32_t k = 0; k < units; ++k) {
                const std::uint32_t u = stream.Below(units);
                w += unitWeight[u];
                metal += unitMetal[u];
                for (std::size_t c = 0; c < caps.size(); ++c) capped[c] += unitCapped[c][u];
            }
            means[static_cast<std::size_t>(b)] = static_cast<double>(metal / w);
            for (std::size_t c = 0; c < caps.size(); ++c)
                cappedMeans[c][static_cast<std::size_t>(b)] = static_cast<double>(capped[c] / w);
            ++done;
        }
    };
    // hardware_concurrency may return 0 when the number is not known; at least one thread is
    // started.
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, resamples);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    // Runs in the calling thread, so progress is never called from a worker. Without a callback
    // the loop is skipped and the joins do the waiting. The last call of a full run reports d
    // equal to resamples.
    while (progress) {
        const int d = done.load();
        if (!progress(d, resamples)) {
            stop = true;
            break;
        }
        if (d >= resamples) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The joins must come before means and cappedMeans are read: they end the writing and make the
    // workers' results visible here.
    for (std::thread& t : pool) t.join();
    // After a stop some elements may never have been computed, so no interval is formed from them.
    if (stop) {
        result.cancelled = true;
        return result;
    }
    result.resamples = resamples;
    result.mean = PercentileInterval(means);
    double totalWeight = 0.0, totalMetal = 0.0;
    for (std::uint32_t u = 0; u < units; ++u) {
        totalWeight += unitWeight[u];
        totalMetal += unitMetal[u];
    }
    const double mean = totalMetal / totalWeight;
    const double halfWidth = (result.mean.high - result.mean.low) / 2;
    for (std::size_t c = 0; c < caps.size(); ++c) {
        result.capped.push_back(PercentileInterval(cappedMeans[c]));
        double cappedMetal = 0.0;
        for (std::uint32_t u = 0; u < units; ++u) cappedMetal += unitCapped[c][u];
        // A cap counts as moving the mean when it lowers it by more than half the width of the
        // uncapped interval. With the mean 5 and the interval 4 to 6.4 the limit is 1.2: a capped
        // mean of 3.5 sets the flag, 4 does not.
        result.movesMean.push_back(mean - cappedMetal / totalWeight > halfWidth);
    }
    return result;
}

TopCutResult ComputeTopCut(const std::vector<double>& weights, const std::vector<double>& contents,
                           int n, const std::vector<std::int32_t>& holes, NonPositiveRule rule,
                           const TopCutOptions& options, const TopCutProgress& progress) {
    TopCutResult result;
    const TopCutSamples samples = OrderTopCutSamples(weights, contents, n, rule);
    result.samples = samples.Count();
    // Everything below needs at least one sample; contents.back() is undefined on an empty vector.
    if (samples.Count() == 0) {
        result.problem =
            "Нет проб: в наборе данных нет строк с весом больше 0. Выберите набор данных с "
            "пробами.";
        return result;
    }
    result.weight = samples.weight;
    result.mean = samples.mean;
    result.cv = samples.cv;
    result.max = samples.contents.back();
    std::vector<CapCandidate> caps = PercentileCaps(samples);
    // The percentile caps come first, then the caller's. values follows the same order, so in a
    // finished bootstrap capped[i] and movesMean[i] belong to result.caps[i].
    caps.insert(caps.end(), options.caps.begin(), options.caps.end());
    std::vector<double> values;
    for (const CapCandidate& cap : caps) {
        result.caps.push_back(ApplyCap(samples, cap));
        values.push_back(cap.cap);
    }
    result.deciles = AnalyseDeciles(samples);
    result.cumulativeCv = CumulativeCv(samples);
    if (options.bootstrap > 0) {
        result.bootstrap =
            BootstrapMeans(weights, contents, n, holes, values, rule, options.bootstrap,
                           options.seed, options.threads, progress);
        // A cancelled bootstrap leaves the other figures in place, as they were complete before it
        // began.
        result.cancelled = result.bootstrap.cancelled;
    }
    return result;
}

}  // namespace analysis
