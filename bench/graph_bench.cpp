// Speed of the graph's own work: the line fit after a release and one whole redraw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>

#include "graph/linefit.h"
#include "graph/redraw.h"
#include "tables/scaletables.h"

namespace {

// 50 points near a falling line, as a range over a long series gives them.
std::vector<graph::PixelPoint> FiftyPoints() {
    std::vector<graph::PixelPoint> points;
    for (int i = 0; i < 50; ++i) {
        const double x = 60 + i * 15.3;
        points.push_back({x, 600 - 0.7 * x + 9 * std::sin(i * 0.7)});
    }
    return points;
}

void BM_FitLineBySearch50(benchmark::State& state) {
    const std::vector<graph::PixelPoint> points = FiftyPoints();
    for (auto _ : state) benchmark::DoNotOptimize(graph::FitLineBySearch(points));
}
BENCHMARK(BM_FitLineBySearch50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the canvas writes text with Qt's fonts
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
