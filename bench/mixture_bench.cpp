// Speed of the fit of populations by maximum likelihood.
//
//   BM_FitAuto        "auto" (k from 1 to 4) on two lognormal populations of length-weighted
//                     rows, contents to four decimals as the import writes them; four threads
//   BM_FitAutoUnrounded  the same with contents at full precision, every row's content its own:
//                     nothing to merge, so every EM step reads all the rows
//   BM_Bootstrap      two populations and B = 200 resamples on two threads
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "analysis/mixture.h"

namespace {

// 80 % of the rows around 0.3, 20 % around 3; lengths of 0.2 to 3 m.
analysis::MixtureRows Rows(int n, bool rounded = true) {
    std::mt19937_64 random(5);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform;
    analysis::MixtureRows rows;
    for (int i = 0; i < n; ++i) {
        const bool high = uniform(random) < 0.2;
        const double y =
            high ? std::log(3.0) + 0.4 * normal(random) : std::log(0.3) + 0.5 * normal(random);
        rows.contents.push_back(rounded ? std::round(std::exp(y) * 10000) / 10000 : std::exp(y));
        rows.weights.push_back(0.2 + uniform(random) * 2.8);
    }
    return rows;
}

void BM_FitAuto(benchmark::State& state) {
    const analysis::MixtureRows rows = Rows(static_cast<int>(state.range(0)));
    analysis::MixtureOptions options;
    options.populations = 0;
    options.bootstrap = 0;
    options.threads = 4;
    analysis::MixtureResult result;
    for (auto _ : state) {
        result = analysis::FitMixture(rows, options);
        benchmark::DoNotOptimize(result.fit.logLikelihood);
    }
    state.counters["k"] = result.k;
    state.counters["starts_at_best"] = result.fit.startsAtBest;
}
BENCHMARK(BM_FitAuto)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FitAutoUnrounded(benchmark::State& state) {
    const analysis::MixtureRows rows = Rows(static_cast<int>(state.range(0)), false);
    analysis::MixtureOptions options;
    options.bootstrap = 0;
    options.threads = 4;
    analysis::MixtureResult result;
    for (auto _ : state) {
        result = analysis::FitMixture(rows, options);
        benchmark::DoNotOptimize(result.fit.logLikelihood);
    }
    state.counters["k"] = result.k;
}
BENCHMARK(BM_FitAutoUnrounded)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bootstrap(benchmark::State& state) {
    const analysis::MixtureRows rows = Rows(static_cast<int>(state.range(0)));
    analysis::MixtureOptions options;
    options.populations = 2;
    options.bootstrap = 200;
    options.threads = 2;
    analysis::MixtureResult result;
    for (auto _ : state) {
        result = analysis::FitMixture(rows, options);
        benchmark::DoNotOptimize(result.intervals);
    }
    state.counters["done"] = result.bootstrapDone;
}
BENCHMARK(BM_Bootstrap)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
