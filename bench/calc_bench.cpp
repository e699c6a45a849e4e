// Speed of the cumulative calculation of one data set, 50 bins.
//
//   BM_Calculation     the whole calculation step on the data grid as the import leaves it: the
//                      numbers kept beside its texts read, the cumulative table computed and
//                      written to its grid
//   BM_CalculationFromTexts  the same after an edit of the data grid: its texts read as numbers
//   BM_ComputeOnly     the computation from plain numbers alone
//   BM_Statistics      what follows each calculation for the "Статистика" tab: n, weight, mean,
//                      SD, CV, quartiles and the table of classes, from plain numbers
//   BM_WorkspaceCalculation  the workspace's calculation verb on a window's grids, as the tick of
//                      a data set runs it: the calculation, what fell off the paper, the
//                      statistics and the graph build with its redraw
//   BM_TopCut          the top-cut workbench without its bootstrap: the samples ordered, the
//                      percentile caps and a typed one applied, the deciles and the cumulative CV
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/cumulative.h"
#include "analysis/import.h"
#include "analysis/statistics.h"
#include "analysis/topcut.h"
#include "core/workspace.h"
#include "platform/convert.h"
#include "widgets/stringgrid.h"

namespace {

constexpr int kBins = 50;

// Lengths of 0.2 to 3 m and log-normal grades, as the import would have written them.
struct Samples {
    std::vector<double> weights{0.0};
    std::vector<double> contents{0.0};
    explicit Samples(int n) {
        std::mt19937 random(11);
        std::lognormal_distribution<double> grade(-0.5, 1.0);
        for (int i = 1; i <= n; ++i) {
            weights.push_back((20 + int(random() % 281)) / 100.0);
            contents.push_back(std::round(grade(random) * 10000) / 10000);
        }
    }
};

// 50 rising boundaries from 0.01 to 100, evenly spaced on a logarithmic scale.
std::vector<double> Bounds() {
    std::vector<double> bounds(kBins + 2, 0.0);
    for (int k = 1; k <= kBins; ++k) bounds[k] = std::pow(10.0, -2.0 + 4.0 * (k - 1) / (kBins - 1));
    return bounds;
}

// The data grid as the import leaves it: the texts with the numbers kept beside them.
void WriteAsImported(platform::StringGrid& data, const Samples& samples, int n) {
    analysis::ImportedRows rows;
    rows.weights = samples.weights;
    rows.contents = samples.contents;
    analysis::ImportTexts texts = analysis::FormatImport(rows);
    data.SetColCount(3);
    data.SetRowCount(n + 1);
    data.BeginUpdate();
    data.SetColumn(0, 1, std::move(texts.numbers));
    data.SetColumn(1, 1, std::move(texts.weights));
    data.SetColumn(2, 1, std::move(texts.contents));
    data.EndUpdate();
}

// The calculation on the data grid; with `edited`, after an edit of one cell of each column,
// which sends the calculation back to reading the texts.
void Calculation(benchmark::State& state, bool edited) {
    const int n = static_cast<int>(state.range(0));
    const Samples samples(n);
    platform::StringGrid data;
    WriteAsImported(data, samples, n);
    if (edited) {
        data.SetCell(1, n, platform::FloatToStr(samples.weights[n] + 1));
        data.SetCell(2, n, platform::FloatToStr(samples.contents[n] + 1));
    }
    platform::StringGrid bins;
    bins.SetRowCount(kBins + 1);
    const std::vector<double> bounds = Bounds();
    for (int k = 1; k <= kBins; ++k) bins.SetCell(1, k, platform::FloatToStr(bounds[k]));

    platform::StringGrid cumulative;
    std::vector<double> workWeights, workContents, binBounds;
    double mean = 0.0;
    for (auto _ : state) {
        analysis::RunCumulative(QStringLiteral("Генеральная совокупность"), data, n, bins, kBins,
                                workWeights, workContents, binBounds, mean, cumulative);
        benchmark::DoNotOptimize(mean);
    }
    state.counters["F_last"] = platform::StrToFloat(cumulative.Cell(2, kBins));
}

void BM_Calculation(benchmark::State& state) { Calculation(state, false); }
BENCHMARK(BM_Calculation)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CalculationFromTexts(benchmark::State& state) { Calculation(state, true); }
BENCHMARK(BM_CalculationFromTexts)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ComputeOnly(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Samples samples(n);
    const std::vector<double> bounds = Bounds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            analysis::ComputeCumulative(samples.weights, samples.contents, n, bounds, kBins));
    }
}
BENCHMARK(BM_ComputeOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Statistics(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Samples samples(n);
    const std::vector<double> bounds = Bounds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(analysis::ComputeDataSetStatistics(
            samples.weights, samples.contents, n, bounds, kBins));
    }
}
BENCHMARK(BM_Statistics)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_TopCut(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Samples samples(n);
    for (auto _ : state) {
        const analysis::TopCutSamples ordered =
            analysis::OrderTopCutSamples(samples.weights, samples.contents, n);
        std::vector<analysis::CapCandidate> caps = analysis::PercentileCaps(ordered);
        caps.push_back({5.0, "typed", std::nullopt});
        for (const analysis::CapCandidate& cap : caps)
            benchmark::DoNotOptimize(analysis::ApplyCap(ordered, cap));
        benchmark::DoNotOptimize(analysis::AnalyseDeciles(ordered));
        benchmark::DoNotOptimize(analysis::CumulativeCv(ordered));
    }
}
BENCHMARK(BM_TopCut)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_WorkspaceCalculation(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Samples samples(n);
    platform::StringGrid data;
    data.SetColCount(3);
    data.SetRowCount(n + 1);
    data.BeginUpdate();
    for (int i = 1; i <= n; ++i) {
        data.SetCell(0, i, platform::IntToStr(i));
        data.SetCell(1, i, platform::FloatToStr(samples.weights[i]));
        data.SetCell(2, i, platform::FloatToStr(samples.contents[i]));
    }
    data.EndUpdate();
    platform::StringGrid bins, cumulative, approximation;
    int rows = n;
    core::Workspace workspace;
    // The grids the user sees stand for the workspace's: nothing is copied.
    workspace.ShowIn({{{&data, &bins, &cumulative, &rows}, {}, {}}}, approximation, {}, {});
    std::vector<double> bounds = Bounds();
    bounds.resize(kBins + 1);  // boundaries 1..50
    workspace.SetBins(DataSetId::General, bounds);
    workspace.SetShown(DataSetId::General, true);
    for (auto _ : state) {
        workspace.Calculate(DataSetId::General);
        benchmark::DoNotOptimize(workspace.State().MeanContent1);
    }
}
BENCHMARK(BM_WorkspaceCalculation)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// --write_inputs=FOLDER: writes the million rows and the 50 boundaries of BM_Calculation for
// the comparisons outside this program (bench/numpy_calc.py, the batch runs of
// bench/ratios.py): calc-weights-1m.f64 and calc-contents-1m.f64, the rows as doubles in the
// machine's byte order, and calc-bins-50.txt, the boundaries one a line, each read back exactly.
bool WriteInputs(const std::string& folder) {
    constexpr int kRows = 1000000;
    const Samples samples(kRows);
    const auto write = [&](const std::string& name, const double* values, size_t count) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(
            std::fopen((folder + "/" + name).c_str(), "wb"), std::fclose);
        return f != nullptr && std::fwrite(values, sizeof(double), count, f.get()) == count;
    };
    if (!write("calc-weights-1m.f64", samples.weights.data() + 1, kRows) ||
        !write("calc-contents-1m.f64", samples.contents.data() + 1, kRows))
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(
        std::fopen((folder + "/calc-bins-50.txt").c_str(), "w"), std::fclose);
    if (f == nullptr) return false;
    const std::vector<double> bounds = Bounds();
    for (int k = 1; k <= kBins; ++k) std::fprintf(f.get(), "%.17g\n", bounds[k]);
    return std::ferror(f.get()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr std::string_view kWrite = "--write_inputs=";
    if (argc == 2 && std::string_view(argv[1]).starts_with(kWrite)) {
        const std::string folder(std::string_view(argv[1]).substr(kWrite.size()));
        if (WriteInputs(folder)) return 0;
        std::fprintf(stderr, "velmora_calc_bench: cannot write into %s\n", folder.c_str());
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
