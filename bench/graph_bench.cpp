// Speed of the graph's own work: the line fit after a release and one whole redraw.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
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

// A whole redraw of a picture with all three data sets shown, 50 points each, and ten segments.
void BM_Redraw(benchmark::State& state) {
    MainState main;
    tables::BuildNormalTables(main.NormProbTable, main.NormQuantileTable, main.ProbAxisLabels);
    tables::BuildTickTables(main.TickValueTable, main.LogTickTable);
    main.GraphWidth = 800;
    main.GraphHeight = 700;
    main.ScaleMode = 1;
    main.DrawMode = 2;
    main.GridBrightness = 70;
    main.SeriesActive1 = 1;
    main.SeriesActive2 = 2;
    main.SeriesActive3 = 3;
    main.BinCount1 = main.BinCount2 = main.BinCount3 = 50;
    main.MeanContent1 = 1.2345;
    graph::GraphFields window;
    graph::PointsData points;
    for (DoubleArray* a : {&points.PlotX1, &points.PlotX2, &points.PlotX3}) {
        a->assign(51, 0.0);
        for (int i = 1; i <= 50; ++i) (*a)[i] = 60 + i * 15.1;
    }
    for (DoubleArray* a : {&points.PlotY1, &points.PlotY2, &points.PlotY3}) {
        a->assign(51, 0.0);
        for (int i = 1; i <= 50; ++i) (*a)[i] = 660 - i * 13.0;
    }
    points.SelectionCount = 10;
    window.Series.assign(343, 0);
    window.StartX.assign(383, 0);
    window.EndX.assign(383, 0);
    points.Slope.assign(11, -0.8);
    points.Intercept.assign(11, 700);
    for (int i = 1; i <= 10; ++i) {
        window.Series[i] = 1 + i % 3;
        window.StartX[i] = 60 + 70 * i;
        window.EndX[i] = 120 + 70 * i;
    }
    graph::ControlTexts texts;
    texts.logCoefficient = texts.linearCoefficient = "1";
    texts.colour[0] = "Красный";
    texts.colour[1] = "Черный";
    texts.colour[2] = "Зеленый";
    texts.marker[0] = "Квадрат";
    texts.marker[1] = "Треуг.";
    texts.marker[2] = "Ромб";
    texts.width[0] = "4";
    texts.width[1] = texts.width[2] = "2";
    platform::BitmapCanvas canvas;
    for (auto _ : state) {
        graph::Redraw(canvas, main, window, points, texts);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // the canvas writes text with Qt's fonts
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
