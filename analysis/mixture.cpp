#include "analysis/mixture.h"

#include <algorithm>
#include <atomic>
#include <boost/math/special_functions/erf.hpp>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_map>
#include <utility>

namespace analysis {

namespace {

constexpr double kLogSqrt2Pi = 0.91893853320467274178;  // ln sqrt(2 pi)
constexpr double kInf = std::numeric_limits<double>::infinity();

// A population needs this many samples: five per population (3 figures each, and enough rows
// to tell them apart). Below that the fit of k is not tried.
constexpr int kSamplesPerPopulation = 5;

// No population may be narrower than this fraction of the standard deviation of the measured
// y (the fit runs in units of that deviation): a population that would shrink onto one
// repeated content has no finite likelihood. A hundredth keeps every real population, which
// is never that much narrower than the whole sample.
constexpr double kSigmaFloor = 0.01;

// A population whose weight, or whose weight of measured (not censored) rows, falls below one
// sample's (in weights scaled to sum to n) is one that takes no weight: its start is abandoned.
constexpr double kMinPopulationWeight = 1.0;

// EM stops when the log-likelihood changes by less than this, relative.
constexpr double kTolerance = 1e-10;

// Starts that reach the best log-likelihood to this, relative, count as having reached it.
constexpr double kSameOptimum = 1e-6;

// With more unique rows than this, the starts run on a seeded subsample of kSubsampleRows rows,
// and only the best few are refined on all of them.
constexpr std::size_t kSubsampleAbove = 50000;
constexpr std::size_t kSubsampleRows = 20000;
constexpr int kRefined = 2;
// The subsample's runs need not converge: they only choose where the refinement starts.
constexpr int kSubsampleIterations = 200;
// With more unique rows than this where the starts run, each start runs this many iterations
// first, and only the best kRefined go on.
constexpr std::size_t kBriefAbove = 5000;
constexpr int kBriefIterations = 30;

// The E-step of many rows is split into chunks of this size; their sums are added in chunk
// order, so that the fit does not depend on the number of threads.
constexpr std::size_t kChunk = 4096;

const char* PopulationsWord(int k) {
    switch (k) {
        case 1:
            return "одной";
        case 2:
            return "двух";
        case 3:
            return "трёх";
        default:
            return "четырёх";
    }
}

std::string TooFewMessage(int k, int samples) {
    // "одной совокупности", "двух (трёх, четырёх) совокупностей".
    std::string text = std::string("Для ") + PopulationsWord(k) +
                       (k == 1 ? " совокупности" : " совокупностей") + " нужно не меньше " +
                       std::to_string(k * kSamplesPerPopulation) + " проб, а в наборе " +
                       std::to_string(samples) + ". ";
    text += k == 1 ? "Добавьте пробы в набор данных." : "Возьмите меньше совокупностей или «авто».";
    return text;
}

std::string NoWeightMessage(int k) {
    return std::string("Для ") + PopulationsWord(k) +
           " совокупностей одна из них не получает веса: проб не хватает на столько "
           "совокупностей. Возьмите меньше совокупностей.";
}

std::string CensoredOnlyMessage(int k) {
    return std::string("Для ") + PopulationsWord(k) +
           " совокупностей одна из них состоит из одних проб ниже предела обнаружения: её "
           "содержание по ним не определить. Возьмите меньше совокупностей.";
}

const char* const kNoRows =
    "Нет проб: в наборе данных нет строк с весом больше 0. Выберите набор данных с пробами.";
const char* const kAllEqual =
    "Все измеренные содержания равны: по ним совокупности не оценить. Проверьте столбец "
    "содержаний.";
const char* const kAllCensored =
    "Все содержания ниже предела обнаружения: по ним совокупности не оценить. Нужны пробы с "
    "измеренным содержанием.";
const char* const kOutOfRange =
    "Содержания разбросаны на слишком много порядков: средние совокупностей не выразить "
    "числом. Проверьте столбец содержаний.";
const char* const kBadPopulations = "Число совокупностей должно быть от 1 до 4 или «авто».";

// ln Phi(z), finite far into the lower tail (where erfc underflows the asymptotic series serves).
double LogPhi(double z) {
    if (z > -30.0) return std::log(0.5 * boost::math::erfc(-z / std::sqrt(2.0)));
    const double z2 = z * z;
    // Phi(z) ~ phi(z) / -z (1 - 1/z^2 + 3/z^4 - 15/z^6)
    const double series = 1.0 - 1.0 / z2 + 3.0 / (z2 * z2) - 15.0 / (z2 * z2 * z2);
    return -0.5 * z2 - kLogSqrt2Pi - std::log(-z) + std::log(series);
}

// Phi(z) and 1 - Phi(z).
double Phi(double z) { return 0.5 * boost::math::erfc(-z / std::sqrt(2.0)); }

// ln of the sum of exp(a[j]), j < k.
double LogSumExp(const double* a, int k) {
    double top = -kInf;
    for (int j = 0; j < k; ++j) top = std::max(top, a[j]);
    if (!std::isfinite(top)) return top;
    double sum = 0.0;
    for (int j = 0; j < k; ++j) sum += std::exp(a[j] - top);
    return top + std::log(sum);
}

// The counting rows in axis units, equal (y, censored) merged into one with their summed weight;
// weights scaled to sum to the number of samples.
struct Data {
    std::vector<double> y, w;    // measured, rising y
    std::vector<double> cy, cw;  // censored below cy, rising cy
    int samples = 0;
    int censored = 0;
    std::string problem;
};

void Merge(std::vector<std::pair<double, double>>& rows, std::vector<double>& y,
           std::vector<double>& w) {
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    y.clear();
    w.clear();
    for (const auto& [value, weight] : rows) {
        if (!y.empty() && y.back() == value) {
            w.back() += weight;
        } else {
            y.push_back(value);
            w.push_back(weight);
        }
    }
}

// Rows i of `rows` listed in `pick` (all rows when it is null), a row listed twice counting twice.
Data Prepare(const MixtureRows& rows, XScale axis, const std::vector<std::int32_t>* pick) {
    Data data;
    const bool log = axis == XScale::Logarithmic;
    const std::size_t count = pick ? pick->size() : rows.contents.size();
    struct Row {
        double value;
        double weight;
        int kind;  // 0 measured, 1 censored at value, 2 at or below 0 on the logarithmic axis
    };
    std::vector<Row> kept;
    kept.reserve(count);
    double maxWeight = 0.0;
    double smallestPositive = kInf;
    for (std::size_t r = 0; r < count; ++r) {
        const std::size_t i = pick ? static_cast<std::size_t>((*pick)[r]) : r;
        if (i >= rows.weights.size() || i >= rows.contents.size()) continue;
        const double weight = rows.weights[i];
        if (!std::isfinite(weight) || weight <= 0.0) continue;
        const double limit = i < rows.limits.size() ? rows.limits[i] : 0.0;
        if (std::isfinite(limit) && limit > 0.0) {
            kept.push_back({limit, weight, 1});
            smallestPositive = std::min(smallestPositive, limit);
        } else {
            const double x = rows.contents[i];
            if (!std::isfinite(x)) continue;
            if (log && x <= 0.0) {
                kept.push_back({0.0, weight, 2});
            } else {
                kept.push_back({x, weight, 0});
                if (x > 0.0) smallestPositive = std::min(smallestPositive, x);
            }
        }
        maxWeight = std::max(maxWeight, weight);
    }
    data.samples = static_cast<int>(kept.size());
    if (kept.empty()) {
        data.problem = kNoRows;
        return data;
    }
    double total = 0.0;
    for (const Row& row : kept) total += row.weight / maxWeight;
    const double scale = static_cast<double>(kept.size()) / total;
    std::vector<std::pair<double, double>> measured, censored;
    for (const Row& row : kept) {
        const double weight = row.weight / maxWeight * scale;
        if (row.kind == 0) {
            measured.emplace_back(log ? std::log(row.value) : row.value, weight);
        } else {
            ++data.censored;
            if (row.kind == 2 && !std::isfinite(smallestPositive)) continue;
            const double limit = row.kind == 1 ? row.value : smallestPositive;
            censored.emplace_back(log ? std::log(limit) : limit, weight);
        }
    }
    Merge(measured, data.y, data.w);
    Merge(censored, data.cy, data.cw);
    if (data.y.empty()) {
        data.problem = kAllCensored;
    } else if (data.y.size() < 2) {
        data.problem = kAllEqual;
    }
    return data;
}

// y = origin + unit * u: the fit runs in units u where the measured y have mean 0 and SD 1.
struct Units {
    double origin = 0.0;
    double unit = 1.0;
};

// The data in standard units; `units` says how to go back.
Data Standardize(const Data& data, Units& units) {
    double low = data.y.front(), high = data.y.back();
    if (!data.cy.empty()) {
        low = std::min(low, data.cy.front());
        high = std::max(high, data.cy.back());
    }
    // Halves first, so that neither the middle nor the half-range overflows.
    const double middle = low / 2 + high / 2;
    const double half = high / 2 - low / 2;
    double weight = 0.0, sum = 0.0;
    for (std::size_t i = 0; i < data.y.size(); ++i) {
        weight += data.w[i];
        sum += data.w[i] * ((data.y[i] - middle) / half);
    }
    const double mean = sum / weight;
    double squares = 0.0;
    for (std::size_t i = 0; i < data.y.size(); ++i) {
        const double d = (data.y[i] - middle) / half - mean;
        squares += data.w[i] * d * d;
    }
    const double sd = std::sqrt(squares / weight);
    units.origin = middle + half * mean;
    units.unit = half * sd;
    Data out;
    out.samples = data.samples;
    out.censored = data.censored;
    out.w = data.w;
    out.cw = data.cw;
    out.y.resize(data.y.size());
    out.cy.resize(data.cy.size());
    for (std::size_t i = 0; i < data.y.size(); ++i)
        out.y[i] = ((data.y[i] - middle) / half - mean) / sd;
    for (std::size_t i = 0; i < data.cy.size(); ++i)
        out.cy[i] = ((data.cy[i] - middle) / half - mean) / sd;
    return out;
}

MixtureComponent ToUnits(const MixtureComponent& c, const Units& units) {
    return {c.share, (c.location - units.origin) / units.unit, c.sigma / units.unit};
}
MixtureComponent FromUnits(const MixtureComponent& c, const Units& units) {
    return {c.share, units.origin + units.unit * c.location, units.unit * c.sigma};
}

double MeasuredWeight(const Data& data) {
    return std::accumulate(data.w.begin(), data.w.end(), 0.0);
}

// The log-likelihood of data (in any units) under the components.
double LogLikelihood(const Data& data, const std::vector<MixtureComponent>& components) {
    const int k = static_cast<int>(components.size());
    if (k == 0) return -kInf;
    double logShare[kMaxPopulations], logSigma[kMaxPopulations], terms[kMaxPopulations];
    for (int j = 0; j < k; ++j) {
        logShare[j] = components[j].share > 0.0 ? std::log(components[j].share) : -kInf;
        logSigma[j] = std::log(components[j].sigma);
    }
    double ll = 0.0;
    for (std::size_t i = 0; i < data.y.size(); ++i) {
        for (int j = 0; j < k; ++j) {
            const double z = (data.y[i] - components[j].location) / components[j].sigma;
            terms[j] = logShare[j] - logSigma[j] - 0.5 * z * z - kLogSqrt2Pi;
        }
        ll += data.w[i] * LogSumExp(terms, k);
    }
    for (std::size_t i = 0; i < data.cy.size(); ++i) {
        for (int j = 0; j < k; ++j) {
            const double z = (data.cy[i] - components[j].location) / components[j].sigma;
            terms[j] = logShare[j] + LogPhi(z);
        }
        ll += data.cw[i] * LogSumExp(terms, k);
    }
    return ll;
}

// Sums of one E-step: per population the weight, the weighted y and y^2; and the log-likelihood.
struct Sums {
    double s0[kMaxPopulations] = {};
    double s1[kMaxPopulations] = {};
    double s2[kMaxPopulations] = {};
    double ll = 0.0;
    void Add(const Sums& other, int k) {
        for (int j = 0; j < k; ++j) {
            s0[j] += other.s0[j];
            s1[j] += other.s1[j];
            s2[j] += other.s2[j];
        }
        ll += other.ll;
    }
};

// The measured rows [begin, end), for K populations known when compiled, so that the sums stay
// in registers: each row's terms relative to its largest (which is exp(0) = 1), their sum and
// the responsibilities.
template <int K>
void MeasuredSumsOf(const double* y, const double* w, std::size_t begin, std::size_t end,
                    const double* location, const double* inverseSigma, const double* logc,
                    Sums& sums) {
    double m[K], is[K], lc[K], s0[K] = {}, s1[K] = {}, s2[K] = {};
    for (int j = 0; j < K; ++j) {
        m[j] = location[j];
        is[j] = inverseSigma[j];
        lc[j] = logc[j];
    }
    double ll = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        const double yi = y[i];
        double a[K];
        int first = 0;
        for (int j = 0; j < K; ++j) {
            const double z = (yi - m[j]) * is[j];
            a[j] = lc[j] - 0.5 * z * z;
            if (a[j] > a[first]) first = j;
        }
        // The rows are sorted by y, so the largest term changes population rarely and the
        // branch is well predicted.
        const double top = a[first];
        double sum = 0.0;
        for (int j = 0; j < K; ++j) {
            a[j] = j == first ? 1.0 : std::exp(a[j] - top);
            sum += a[j];
        }
        const double scale = w[i] / sum;
        ll += w[i] * (top + std::log(sum));
        for (int j = 0; j < K; ++j) {
            const double r = a[j] * scale;
            s0[j] += r;
            s1[j] += r * yi;
            s2[j] += r * yi * yi;
        }
    }
    sums.ll += ll;
    for (int j = 0; j < K; ++j) {
        sums.s0[j] += s0[j];
        sums.s1[j] += s1[j];
        sums.s2[j] += s2[j];
    }
}

void MeasuredSums(const Data& data, std::size_t begin, std::size_t end, int k,
                  const double* location, const double* inverseSigma, const double* logc,
                  Sums& sums) {
    const double* y = data.y.data();
    const double* w = data.w.data();
    switch (k) {
        case 1:
            return MeasuredSumsOf<1>(y, w, begin, end, location, inverseSigma, logc, sums);
        case 2:
            return MeasuredSumsOf<2>(y, w, begin, end, location, inverseSigma, logc, sums);
        case 3:
            return MeasuredSumsOf<3>(y, w, begin, end, location, inverseSigma, logc, sums);
        default:
            return MeasuredSumsOf<4>(y, w, begin, end, location, inverseSigma, logc, sums);
    }
}

// The censored rows: each population's share of a row is its probability below the limit, and
// the row adds the moments of that population truncated above at the limit.
void CensoredSums(const Data& data, int k, const std::vector<MixtureComponent>& c, Sums& sums) {
    double a[kMaxPopulations], m1[kMaxPopulations], m2[kMaxPopulations];
    for (std::size_t i = 0; i < data.cy.size(); ++i) {
        double top = -kInf;
        for (int j = 0; j < k; ++j) {
            const double alpha = (data.cy[i] - c[j].location) / c[j].sigma;
            const double logPhi = LogPhi(alpha);
            a[j] = std::log(c[j].share) + logPhi;
            top = std::max(top, a[j]);
            // The inverse Mills ratio phi(alpha) / Phi(alpha).
            const double lambda = std::exp(-0.5 * alpha * alpha - kLogSqrt2Pi - logPhi);
            const double mean = c[j].location - c[j].sigma * lambda;
            const double variance =
                std::max(0.0, c[j].sigma * c[j].sigma * (1.0 - alpha * lambda - lambda * lambda));
            m1[j] = mean;
            m2[j] = variance + mean * mean;
        }
        double sum = 0.0;
        for (int j = 0; j < k; ++j) {
            a[j] = std::exp(a[j] - top);
            sum += a[j];
        }
        sums.ll += data.cw[i] * (top + std::log(sum));
        for (int j = 0; j < k; ++j) {
            const double r = a[j] * data.cw[i] / sum;
            sums.s0[j] += r;
            sums.s1[j] += r * m1[j];
            sums.s2[j] += r * m2[j];
        }
    }
}

struct EmResult {
    std::vector<MixtureComponent> components;
    double ll = -kInf;  // in the units of the data
    int iterations = 0;
    bool iterationLimit = false;
    bool abandoned = false;     // a population took no weight
    bool censoredOnly = false;  // ... but that of censored rows
    bool cancelled = false;
};

// EM from `start` on data in standard units.
// One E-step at the components c and the M-step that follows it.
struct Step {
    std::vector<MixtureComponent> next;
    double ll = -kInf;          // of c
    bool takesAll = false;      // every population takes at least a sample's weight
    bool censoredOnly = false;  // one took weight of censored rows alone
};

class Em {
  public:
    Em(const Data& data, int threads) : data_(data), rows_(data.y.size()) {
        chunks_ = (rows_ + kChunk - 1) / kChunk;
        // Threads pay off from a few chunks each.
        workers_ = static_cast<int>(std::max<std::size_t>(
            1, std::min<std::size_t>(static_cast<std::size_t>(std::max(1, threads)), chunks_ / 2)));
        chunkSums_.resize(chunks_);
    }

    Step Run(const std::vector<MixtureComponent>& c) {
        const int k = static_cast<int>(c.size());
        double location[kMaxPopulations], inverseSigma[kMaxPopulations], logc[kMaxPopulations];
        for (int j = 0; j < k; ++j) {
            location[j] = c[j].location;
            inverseSigma[j] = 1.0 / c[j].sigma;
            logc[j] = std::log(c[j].share) - std::log(c[j].sigma);
        }
        auto runChunk = [&](std::size_t chunk) {
            chunkSums_[chunk] = Sums{};
            MeasuredSums(data_, chunk * kChunk, std::min(rows_, (chunk + 1) * kChunk), k, location,
                         inverseSigma, logc, chunkSums_[chunk]);
        };
        if (workers_ > 1) {
            std::atomic<std::size_t> next{0};
            auto work = [&] {
                for (std::size_t chunk = next++; chunk < chunks_; chunk = next++) runChunk(chunk);
            };
            std::vector<std::thread> pool;
            for (int t = 1; t < workers_; ++t) pool.emplace_back(work);
            work();
            for (std::thread& thread : pool) thread.join();
        } else {
            for (std::size_t chunk = 0; chunk < chunks_; ++chunk) runChunk(chunk);
        }
        Sums sums;
        for (const Sums& part : chunkSums_) sums.Add(part, k);
        // The measured log-likelihood lacks the constant -ln sqrt(2 pi) per unit of weight.
        double measuredWeight = 0.0;
        for (int j = 0; j < k; ++j) measuredWeight += sums.s0[j];
        sums.ll -= measuredWeight * kLogSqrt2Pi;
        // A population must hold measured rows too: one made of censored rows alone could sit
        // anywhere below their limits, and its fit would never settle.
        double measured[kMaxPopulations];
        for (int j = 0; j < k; ++j) measured[j] = sums.s0[j];
        CensoredSums(data_, k, c, sums);
        Step step;
        step.ll = sums.ll;
        step.takesAll = std::isfinite(sums.ll);
        // The shares are the weights' fractions of their sum (n but for rounding).
        double n = 0.0;
        for (int j = 0; j < k; ++j) n += sums.s0[j];
        step.next = c;
        for (int j = 0; j < k; ++j) {
            if (!(sums.s0[j] >= kMinPopulationWeight) || !(measured[j] >= kMinPopulationWeight)) {
                step.takesAll = false;
                step.censoredOnly |= sums.s0[j] >= kMinPopulationWeight;
                continue;
            }
            const double mean = sums.s1[j] / sums.s0[j];
            const double variance = sums.s2[j] / sums.s0[j] - mean * mean;
            step.next[j].share = std::min(1.0, sums.s0[j] / n);
            step.next[j].location = mean;
            step.next[j].sigma = std::max(kSigmaFloor, std::sqrt(std::max(0.0, variance)));
        }
        return step;
    }

  private:
    const Data& data_;
    std::size_t rows_;
    std::size_t chunks_ = 0;
    int workers_ = 1;
    std::vector<Sums> chunkSums_;
};

// The parameters as one vector for the extrapolation: log shares, locations, log sigmas.
std::vector<double> Flat(const std::vector<MixtureComponent>& c) {
    std::vector<double> p;
    for (const MixtureComponent& x : c) {
        p.push_back(std::log(x.share));
        p.push_back(x.location);
        p.push_back(std::log(x.sigma));
    }
    return p;
}
std::vector<MixtureComponent> Unflat(const std::vector<double>& p) {
    std::vector<MixtureComponent> c(p.size() / 3);
    double top = -kInf;
    for (std::size_t j = 0; j < c.size(); ++j) top = std::max(top, p[3 * j]);
    double total = 0.0;
    for (std::size_t j = 0; j < c.size(); ++j) total += std::exp(p[3 * j] - top);
    for (std::size_t j = 0; j < c.size(); ++j) {
        c[j].share = std::exp(p[3 * j] - top) / total;
        c[j].location = p[3 * j + 1];
        c[j].sigma = std::max(kSigmaFloor, std::exp(p[3 * j + 2]));
    }
    return c;
}

// EM from `start` on data in standard units, sped up by squared extrapolation (SQUAREM): two EM
// steps give a direction, a step along it is kept only when its likelihood is not below the
// second step's, and every kept point is followed by a plain EM step, so the likelihood never
// falls. The iterations are the updates, each extrapolation counting as one.
EmResult RunEm(const Data& data, std::vector<MixtureComponent> c, int maxIterations, int threads,
               const std::atomic<bool>* cancel) {
    Em em(data, threads);
    EmResult result;
    double previous = -kInf;
    int iterations = 0;
    auto finish = [&](const std::vector<MixtureComponent>& at, double ll, bool limit) {
        result.components = at;
        result.ll = ll;
        result.iterations = iterations;
        result.iterationLimit = limit;
        return result;
    };
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        const Step first = em.Run(c);
        if (!first.takesAll) {
            result.abandoned = true;
            result.censoredOnly = first.censoredOnly;
            return result;
        }
        if (iterations > 0 &&
            std::fabs(first.ll - previous) <= kTolerance * (std::fabs(first.ll) + 1.0))
            return finish(c, first.ll, false);
        if (iterations >= maxIterations) return finish(c, first.ll, true);
        ++iterations;
        if (iterations >= maxIterations) {
            previous = first.ll;
            c = first.next;
            continue;
        }
        const Step second = em.Run(first.next);
        ++iterations;
        if (!second.takesAll) {
            result.abandoned = true;
            result.censoredOnly = second.censoredOnly;
            return result;
        }
        previous = second.ll;
        const std::vector<double> p0 = Flat(c), p1 = Flat(first.next), p2 = Flat(second.next);
        double rr = 0.0, vv = 0.0;
        std::vector<double> r(p0.size()), v(p0.size());
        for (std::size_t i = 0; i < p0.size(); ++i) {
            r[i] = p1[i] - p0[i];
            v[i] = p2[i] - p1[i] - r[i];
            rr += r[i] * r[i];
            vv += v[i] * v[i];
        }
        c = second.next;
        if (vv > 0.0 && iterations < maxIterations) {
            const double alpha = std::min(-1.0, -std::sqrt(rr / vv));
            if (alpha < -1.0) {
                std::vector<double> p(p0.size());
                for (std::size_t i = 0; i < p0.size(); ++i)
                    p[i] = p0[i] - 2.0 * alpha * r[i] + alpha * alpha * v[i];
                const std::vector<MixtureComponent> jumped = Unflat(p);
                const Step third = em.Run(jumped);
                ++iterations;
                if (third.takesAll && third.ll >= second.ll) {
                    c = third.next;
                    previous = third.ll;
                }
            }
        }
    }
}

void SortByLocation(std::vector<MixtureComponent>& c) {
    std::sort(c.begin(), c.end(), [](const MixtureComponent& a, const MixtureComponent& b) {
        return a.location < b.location;
    });
}

// The starts of k populations from the data in standard units: the sorted y cut into k groups of
// given shares of the weight, each group's weighted mean and SD. Censored rows sit at their
// limit.
std::vector<std::vector<MixtureComponent>> QuantileStarts(const Data& data, int k) {
    std::vector<std::pair<double, double>> rows;
    rows.reserve(data.y.size() + data.cy.size());
    for (std::size_t i = 0; i < data.y.size(); ++i) rows.emplace_back(data.y[i], data.w[i]);
    for (std::size_t i = 0; i < data.cy.size(); ++i) rows.emplace_back(data.cy[i], data.cw[i]);
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    double total = 0.0;
    for (const auto& row : rows) total += row.second;

    std::vector<std::vector<double>> shareSets;
    shareSets.push_back(std::vector<double>(k, 1.0 / k));
    if (k > 1) {
        // A small upper population (0.2, 0.1, 0.05 of the weight), a small lower one, and shares
        // halving upwards and downwards.
        for (double small : {0.2, 0.1, 0.05}) {
            std::vector<double> upper(k, (1.0 - small) / (k - 1));
            upper.back() = small;
            shareSets.push_back(upper);
        }
        std::vector<double> lower(k, 0.9 / (k - 1));
        lower.front() = 0.1;
        shareSets.push_back(lower);
        if (k > 2) {
            std::vector<double> halving(k);
            double sum = 0.0;
            for (int j = 0; j < k; ++j) sum += (halving[j] = std::pow(0.5, j));
            for (double& s : halving) s /= sum;
            shareSets.push_back(halving);
            std::reverse(halving.begin(), halving.end());
            shareSets.push_back(halving);
        }
    }
    std::vector<std::vector<MixtureComponent>> starts;
    for (const std::vector<double>& shares : shareSets) {
        std::vector<MixtureComponent> start;
        std::size_t i = 0;
        double cumulative = 0.0, target = 0.0;
        for (int j = 0; j < k; ++j) {
            target += shares[j] * total;
            double w = 0.0, s1 = 0.0, s2 = 0.0;
            while (i < rows.size() && (j == k - 1 || cumulative + rows[i].second / 2 < target)) {
                w += rows[i].second;
                s1 += rows[i].second * rows[i].first;
                s2 += rows[i].second * rows[i].first * rows[i].first;
                cumulative += rows[i].second;
                ++i;
            }
            if (w <= 0.0) break;
            const double mean = s1 / w;
            const double sd = std::sqrt(std::max(0.0, s2 / w - mean * mean));
            start.push_back({w / total, mean, std::max(sd, 0.05)});
        }
        if (static_cast<int>(start.size()) == k) starts.push_back(start);
    }
    return starts;
}

// A seeded random stream whose output is fixed: xoshiro256** seeded through splitmix64.
class Random {
  public:
    explicit Random(std::uint64_t seed) {
        for (std::uint64_t& word : state_) word = SplitMix(seed);
    }
    std::uint64_t Next() {
        const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = Rotl(state_[3], 45);
        return result;
    }
    // Uniform in [0, n), n > 0, without bias.
    std::uint64_t Below(std::uint64_t n) {
        const std::uint64_t reject = (0 - n) % n;  // 2^64 mod n
        for (;;) {
            const std::uint64_t x = Next();
            if (x >= reject) return x % n;
        }
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    static std::uint64_t SplitMix(std::uint64_t& x) {
        std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

  private:
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t state_[4];
};

// A subsample of `count` rows drawn by weight from the data (in standard units), merged, each
// draw of weight 1.
Data Subsample(const Data& data, std::size_t count, std::uint64_t seed) {
    std::vector<double> cumulative;
    cumulative.reserve(data.y.size() + data.cy.size());
    double total = 0.0;
    for (double w : data.w) cumulative.push_back(total += w);
    for (double w : data.cw) cumulative.push_back(total += w);
    Random random(seed);
    std::vector<std::pair<double, double>> measured, censored;
    for (std::size_t d = 0; d < count; ++d) {
        const double u = random.Uniform() * total;
        std::size_t i = static_cast<std::size_t>(
            std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin());
        i = std::min(i, cumulative.size() - 1);
        if (i < data.y.size()) {
            measured.emplace_back(data.y[i], 1.0);
        } else {
            censored.emplace_back(data.cy[i - data.y.size()], 1.0);
        }
    }
    Data out;
    out.samples = static_cast<int>(count);
    out.censored = static_cast<int>(censored.size());
    Merge(measured, out.y, out.w);
    Merge(censored, out.cy, out.cw);
    return out;
}

struct KFit {
    std::optional<MixtureFit> fit;  // in axis units
    std::string problem;
};

// The fit of k populations to the data (standard units) from the given starts (standard units)
// and the quantile starts.
// fn(i) for i < count, over at most `threads` threads.
template <typename Fn>
void ParallelFor(std::size_t count, int threads, Fn fn) {
    const std::size_t workers =
        std::min<std::size_t>(count, static_cast<std::size_t>(std::max(1, threads)));
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) fn(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) fn(i);
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
}

// The best `count` results of distinct log-likelihoods (to kSameOptimum), best first.
std::vector<std::size_t> BestDistinct(const std::vector<EmResult>& results, int count) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (!results[i].abandoned) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return results[a].ll > results[b].ll; });
    std::vector<std::size_t> picked;
    for (std::size_t i : order) {
        bool distinct = true;
        for (std::size_t p : picked)
            if (std::fabs(results[p].ll - results[i].ll) <= kSameOptimum * std::fabs(results[p].ll))
                distinct = false;
        if (distinct) picked.push_back(i);
        if (static_cast<int>(picked.size()) == count) break;
    }
    return picked;
}

// EM from where `from` stopped, for the iterations left.
EmResult Continue(const Data& data, const EmResult& from, int maxIterations, int threads) {
    EmResult more = RunEm(data, from.components, std::max(0, maxIterations - from.iterations),
                          threads, nullptr);
    more.iterations += from.iterations;
    return more;
}

// The fit of k populations to the data (standard units) from the given starts (standard units)
// and the quantile starts. Many rows: the starts run on a subsample, and only the best few are
// refined on all rows. Many rows of the subsample too: every start runs kBriefIterations first,
// and only the best few go on to convergence. The starts at best are those whose runs reached
// the best log-likelihood of the rows they ran on; a start left behind after its first
// iterations does not count.
KFit FitK(const Data& data, const Units& units, double measuredWeight, int k,
          std::vector<std::vector<MixtureComponent>> starts, int maxIterations, int threads) {
    KFit out;
    if (data.samples < k * kSamplesPerPopulation) {
        out.problem = TooFewMessage(k, data.samples);
        return out;
    }
    for (auto& start : QuantileStarts(data, k)) starts.push_back(std::move(start));

    const bool sub = data.y.size() + data.cy.size() > kSubsampleAbove;
    const Data subsample = sub ? Subsample(data, kSubsampleRows, 0x5EEDULL + k) : Data{};
    const Data& first = sub ? subsample : data;
    const bool brief = first.y.size() + first.cy.size() > kBriefAbove;

    // The starts run side by side, each on one thread: their results do not depend on how many.
    std::vector<EmResult> results(starts.size());
    ParallelFor(starts.size(), threads, [&](std::size_t i) {
        results[i] =
            RunEm(first, starts[i],
                  brief ? std::min(kBriefIterations, maxIterations) : maxIterations, 1, nullptr);
    });
    if (brief) {
        const std::vector<std::size_t> going = BestDistinct(results, kRefined);
        ParallelFor(going.size(), threads, [&](std::size_t g) {
            EmResult& r = results[going[g]];
            if (r.iterationLimit)
                r = Continue(first, r,
                             sub ? std::min(kSubsampleIterations, maxIterations) : maxIterations,
                             1);
        });
    }
    double best = -kInf;
    for (const EmResult& r : results)
        if (!r.abandoned) best = std::max(best, r.ll);
    if (!std::isfinite(best)) {
        const bool censoredOnly = std::any_of(results.begin(), results.end(),
                                              [](const EmResult& r) { return r.censoredOnly; });
        out.problem = censoredOnly ? CensoredOnlyMessage(k) : NoWeightMessage(k);
        return out;
    }
    // In the units of the rows: the measured rows' densities differ by the unit.
    const double shift = -(sub ? MeasuredWeight(first) : measuredWeight) * std::log(units.unit);
    const double bestRows = best + shift;
    int atBest = 0;
    for (const EmResult& r : results)
        if (!r.abandoned &&
            std::fabs(r.ll + shift - bestRows) <= kSameOptimum * std::fabs(bestRows))
            ++atBest;

    EmResult chosen;
    if (!sub) {
        for (const EmResult& r : results)
            if (!r.abandoned && r.ll == best) {
                chosen = r;
                break;
            }
    } else {
        // The best distinct optima of the subsample, refined on all rows.
        for (std::size_t i : BestDistinct(results, kRefined)) {
            EmResult refined = RunEm(data, results[i].components, maxIterations, threads, nullptr);
            if (!refined.abandoned && refined.ll > chosen.ll) chosen = refined;
        }
        if (chosen.components.empty()) {
            out.problem = NoWeightMessage(k);
            return out;
        }
    }
    MixtureFit fit;
    for (const MixtureComponent& c : chosen.components)
        fit.components.push_back(FromUnits(c, units));
    SortByLocation(fit.components);
    fit.iterations = chosen.iterations;
    fit.iterationLimit = chosen.iterationLimit;
    fit.starts = static_cast<int>(starts.size());
    fit.startsAtBest = atBest;
    out.fit = fit;
    return out;
}

// The bootstrap's figures of one resample.
struct Resample {
    std::vector<ComponentFigures> figures;
    std::vector<std::optional<double>> thresholds;
};

// The 2.5 and 97.5 percentiles of the values (linear between order statistics).
Interval PercentileInterval(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto at = [&](double p) {
        const double position = p * static_cast<double>(values.size() - 1);
        const std::size_t below = static_cast<std::size_t>(std::floor(position));
        const std::size_t above = std::min(values.size() - 1, below + 1);
        const double t = position - static_cast<double>(below);
        return values[below] + t * (values[above] - values[below]);
    };
    return {at(0.025), at(0.975)};
}

bool FiniteFigures(const ComponentFigures& f) {
    return std::isfinite(f.share) && std::isfinite(f.median) && std::isfinite(f.sigmaLn) &&
           std::isfinite(f.sigmaLg) && std::isfinite(f.mean) && std::isfinite(f.sd) &&
           (!f.cv || std::isfinite(*f.cv));
}

bool Finite(const MixtureComponent& c) {
    return std::isfinite(c.share) && std::isfinite(c.location) && std::isfinite(c.sigma) &&
           c.sigma > 0.0 && c.share > 0.0;
}

}  // namespace

ComponentFigures FiguresOf(const MixtureComponent& component, XScale axis) {
    ComponentFigures f;
    f.share = component.share;
    if (axis == XScale::Logarithmic) {
        const double s2 = component.sigma * component.sigma;
        f.median = std::exp(component.location);
        f.sigmaLn = component.sigma;
        f.sigmaLg = component.sigma / std::log(10.0);
        f.mean = f.median * std::exp(s2 / 2);
        f.cv = std::sqrt(std::expm1(s2));
        f.sd = f.mean * *f.cv;
    } else {
        f.median = component.location;
        f.mean = component.location;
        f.sd = component.sigma;
        if (f.mean > 0.0) f.cv = f.sd / f.mean;
    }
    return f;
}

std::optional<double> ThresholdBetween(const MixtureComponent& a, const MixtureComponent& b,
                                       XScale axis) {
    if (!Finite(a) || !Finite(b)) return std::nullopt;
    const double low = std::min(a.location, b.location);
    const double high = std::max(a.location, b.location);
    if (!(low < high)) return std::nullopt;
    // ln(pa/sa) - (y-ma)^2/(2sa^2) = ln(pb/sb) - (y-mb)^2/(2sb^2): A y^2 + B y + C = 0.
    const double ia = 1.0 / (a.sigma * a.sigma), ib = 1.0 / (b.sigma * b.sigma);
    const double quadratic = 0.5 * (ib - ia);
    const double linear = a.location * ia - b.location * ib;
    const double constant = 0.5 * (b.location * b.location * ib - a.location * a.location * ia) +
                            std::log(a.share / a.sigma) - std::log(b.share / b.sigma);
    std::vector<double> roots;
    if (std::fabs(quadratic) <= 1e-12 * 0.5 * (ia + ib)) {
        if (linear != 0.0) roots.push_back(-constant / linear);
    } else {
        const double discriminant = linear * linear - 4.0 * quadratic * constant;
        if (discriminant >= 0.0) {
            const double q = -0.5 * (linear + std::copysign(std::sqrt(discriminant), linear));
            if (q != 0.0) {
                roots.push_back(q / quadratic);
                roots.push_back(constant / q);
            } else {
                roots.push_back(0.0);
            }
        }
    }
    for (double y : roots) {
        if (std::isfinite(y) && y >= low && y <= high)
            return axis == XScale::Logarithmic ? std::exp(y) : y;
    }
    return std::nullopt;
}

std::vector<Threshold> ThresholdsOf(const std::vector<MixtureComponent>& components, XScale axis) {
    std::vector<Threshold> out;
    for (std::size_t j = 1; j < components.size(); ++j) {
        const MixtureComponent& a = components[j - 1];
        const MixtureComponent& b = components[j];
        Threshold t;
        t.value = ThresholdBetween(a, b, axis);
        if (t.value) {
            const double y = axis == XScale::Logarithmic ? std::log(*t.value) : *t.value;
            t.lowerAbove = 1.0 - Phi((y - a.location) / a.sigma);
            t.upperBelow = Phi((y - b.location) / b.sigma);
        }
        out.push_back(t);
    }
    return out;
}

double MixtureLogLikelihood(const MixtureRows& rows, XScale axis,
                            const std::vector<MixtureComponent>& components) {
    const Data data = Prepare(rows, axis, nullptr);
    if (data.samples == 0) return 0.0;
    for (const MixtureComponent& c : components)
        if (!(c.sigma > 0.0)) return -kInf;
    return LogLikelihood(data, components);
}

MixtureResult FitMixture(const MixtureRows& rows, const MixtureOptions& options,
                         const MixtureProgress& progress) {
    MixtureResult result;
    result.axis = options.axis;
    if (options.populations < 0 || options.populations > kMaxPopulations) {
        result.problem = kBadPopulations;
        return result;
    }
    const Data raw = Prepare(rows, options.axis, nullptr);
    result.samples = raw.samples;
    result.censored = raw.censored;
    if (!raw.problem.empty()) {
        result.problem = raw.problem;
        return result;
    }
    Units units;
    const Data data = Standardize(raw, units);
    const double measuredWeight = MeasuredWeight(raw);
    const int threads = options.threads > 0
                            ? options.threads
                            : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int maxIterations = std::max(1, options.maxIterations);

    std::vector<int> ks;
    if (options.populations > 0) {
        ks.push_back(options.populations);
    } else {
        for (int k = 1; k <= kMaxPopulations; ++k)
            if (k == 1 || raw.samples >= k * kSamplesPerPopulation) ks.push_back(k);
    }
    std::optional<MixtureFit> best;
    for (int k : ks) {
        std::vector<std::vector<MixtureComponent>> starts;
        for (const auto& start : options.starts) {
            if (static_cast<int>(start.size()) != k) continue;
            std::vector<MixtureComponent> s;
            double total = 0.0;
            for (const MixtureComponent& c : start)
                if (Finite(c)) total += c.share;
            for (const MixtureComponent& c : start)
                if (Finite(c)) s.push_back(ToUnits({c.share / total, c.location, c.sigma}, units));
            bool usable = static_cast<int>(s.size()) == k;
            for (const MixtureComponent& c : s) usable = usable && Finite(c);
            if (usable) {
                for (MixtureComponent& c : s) c.sigma = std::max(c.sigma, kSigmaFloor);
                starts.push_back(s);
            }
        }
        KFit fitted = FitK(data, units, measuredWeight, k, starts, maxIterations, threads);
        if (!fitted.fit) {
            result.problemOfK[k] = fitted.problem;
            continue;
        }
        MixtureFit& fit = *fitted.fit;
        bool finite = true;
        for (const MixtureComponent& c : fit.components)
            finite = finite && FiniteFigures(FiguresOf(c, options.axis));
        if (!finite) {
            result.problemOfK[k] = kOutOfRange;
            continue;
        }
        fit.logLikelihood = LogLikelihood(raw, fit.components);
        fit.bic =
            -2.0 * fit.logLikelihood + (3.0 * k - 1.0) * std::log(static_cast<double>(raw.samples));
        result.logLikelihoodOfK[k] = fit.logLikelihood;
        result.bicOfK[k] = fit.bic;
        if (!best || fit.bic < best->bic) best = fit;
    }
    if (!best) {
        result.problem = result.problemOfK.begin()->second;
        return result;
    }
    result.fit = *best;
    result.k = static_cast<int>(best->components.size());
    for (const MixtureComponent& c : best->components)
        result.figures.push_back(FiguresOf(c, options.axis));
    result.thresholds = ThresholdsOf(best->components, options.axis);

    // The bootstrap.
    const int total = std::max(0, options.bootstrap);
    result.bootstrapAsked = total;
    if (total == 0) return result;
    const int k = result.k;
    std::vector<std::vector<std::int32_t>> groups;  // rows of each hole, or each row alone
    {
        const bool byHole = rows.holes.size() == rows.contents.size();
        std::unordered_map<std::int32_t, std::size_t> hole;
        for (std::size_t i = 0; i < rows.contents.size(); ++i) {
            if (i >= rows.weights.size() || !std::isfinite(rows.weights[i]) ||
                rows.weights[i] <= 0.0)
                continue;
            if (byHole) {
                auto [it, added] = hole.emplace(rows.holes[i], groups.size());
                if (added) groups.emplace_back();
                groups[it->second].push_back(static_cast<std::int32_t>(i));
            } else {
                groups.push_back({static_cast<std::int32_t>(i)});
            }
        }
    }
    std::vector<std::optional<Resample>> resamples(static_cast<std::size_t>(total));
    std::atomic<int> next{0}, done{0};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable finished;
    auto work = [&] {
        for (int b = next++; b < total; b = next++) {
            if (cancel.load()) break;
            std::uint64_t streamSeed =
                options.seed ^ (0xA0761D6478BD642FULL * (static_cast<std::uint64_t>(b) + 1));
            Random random(Random::SplitMix(streamSeed));
            std::vector<std::int32_t> pick;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                const auto& group = groups[random.Below(groups.size())];
                pick.insert(pick.end(), group.begin(), group.end());
            }
            const Data rawB = Prepare(rows, options.axis, &pick);
            if (rawB.problem.empty() && rawB.samples >= k * kSamplesPerPopulation) {
                Units unitsB;
                const Data dataB = Standardize(rawB, unitsB);
                std::vector<MixtureComponent> start;
                for (const MixtureComponent& c : best->components) {
                    MixtureComponent s = ToUnits(c, unitsB);
                    s.sigma = std::max(s.sigma, kSigmaFloor);
                    start.push_back(s);
                }
                const EmResult em = RunEm(dataB, start, maxIterations, 1, &cancel);
                if (!em.abandoned && !em.cancelled) {
                    std::vector<MixtureComponent> c;
                    for (const MixtureComponent& s : em.components)
                        c.push_back(FromUnits(s, unitsB));
                    SortByLocation(c);
                    Resample sample;
                    bool finite = true;
                    for (const MixtureComponent& s : c) {
                        sample.figures.push_back(FiguresOf(s, options.axis));
                        finite = finite && FiniteFigures(sample.figures.back());
                    }
                    for (const Threshold& t : ThresholdsOf(c, options.axis))
                        sample.thresholds.push_back(t.value);
                    if (finite) resamples[static_cast<std::size_t>(b)] = std::move(sample);
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++done;
            }
            finished.notify_one();
        }
    };
    const int workers = std::max(1, std::min(threads, total));
    std::vector<std::thread> pool;
    for (int t = 0; t < workers; ++t) pool.emplace_back(work);
    int reported = -1;
    for (;;) {
        int now;
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return done.load() != reported; });
            now = done.load();
        }
        if (now != reported) {
            reported = now;
            if (progress && !progress(now, total)) {
                cancel = true;
                break;
            }
        }
        if (now == total) break;
    }
    for (std::thread& thread : pool) thread.join();
    if (cancel) {
        result.cancelled = true;
        return result;
    }

    std::vector<const Resample*> fitted;
    for (const auto& r : resamples)
        if (r) fitted.push_back(&*r);
    result.bootstrapDone = static_cast<int>(fitted.size());
    if (fitted.empty()) return result;
    for (int j = 0; j < k; ++j) {
        auto pick = [&](auto field) {
            std::vector<double> values;
            for (const Resample* r : fitted) values.push_back(field(r->figures[j]));
            return PercentileInterval(values);
        };
        FigureIntervals fi;
        fi.share = pick([](const ComponentFigures& f) { return f.share; });
        fi.median = pick([](const ComponentFigures& f) { return f.median; });
        fi.sigmaLn = pick([](const ComponentFigures& f) { return f.sigmaLn; });
        fi.sigmaLg = pick([](const ComponentFigures& f) { return f.sigmaLg; });
        fi.mean = pick([](const ComponentFigures& f) { return f.mean; });
        fi.sd = pick([](const ComponentFigures& f) { return f.sd; });
        bool everyCv = true;
        for (const Resample* r : fitted) everyCv = everyCv && r->figures[j].cv.has_value();
        if (everyCv) fi.cv = pick([](const ComponentFigures& f) { return *f.cv; });
        result.intervals.push_back(fi);
    }
    for (int t = 0; t + 1 < k; ++t) {
        std::vector<double> values;
        for (const Resample* r : fitted)
            if (r->thresholds[t]) values.push_back(*r->thresholds[t]);
        result.thresholdIntervals.push_back(
            values.empty() ? std::nullopt : std::optional(PercentileInterval(values)));
    }
    return result;
}

}  // namespace analysis
