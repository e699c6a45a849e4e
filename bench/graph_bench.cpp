// Speed of the graph's own work: the line fit after a release and one whole redraw, without
// and with a mixture of populations drawn, and the picture as a PNG file.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <cmath>

#include "graph/linefit.h"
#include "graph/mixturelayer.h"
#include "graph/redraw.h"
#include "platform/png.h"
#include "tables/scaletables.h"

namespace {

// 50 points near a falling line, as a range over a long series gives them.
std::vector<graph::PixelPoint> FiftyPoints() {
    std::vector<graph::PixelPoint> points;
    for (int i = 0; i < 50; ++i) {
        const double x = 60 + i * 15.3;
        // The sine moves each point at most 9 pixels off the line, so the fit has scatter to work
        // on. At i = 0, x is 60 and y is 600 - 42 + 0 = 558.
        points.push_back({x, 600 - 0.7 * x + 9 * std::sin(i * 0.7)});
    }
    return points;
}

void BM_FitLineBySearch50(benchmark::State& state) {
    // Built once before the loop, so the timing covers the search alone.
    const std::vector<graph::PixelPoint> points = FiftyPoints();
    for (auto _ : state) benchmark::DoNotOptimize(graph::FitLineBySearch(points));
}
BENCHMARK(BM_FitLineBySearch50)->Unit(benchmark::kMillisecond);

// A picture with all three data sets shown, 50 points each, and ten segments.
struct Picture {
    MainState main;
    graph::GraphFields window;
    graph::PointsData points;
    graph::ControlTexts texts;
};

Picture ThreeDataSets() {
    Picture picture;
    MainState& main = picture.main;
    graph::GraphFields& window = picture.window;
    graph::PointsData& points = picture.points;
    graph::ControlTexts& texts = picture.texts;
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
    texts.logCoefficient = texts.linearCoefficient = "1";
    texts.colour[0] = "Красный";
    texts.colour[1] = "Черный";
    texts.colour[2] = "Зеленый";
    texts.marker[0] = "Квадрат";
    texts.marker[1] = "Треуг.";
    texts.marker[2] = "Ромб";
    texts.width[0] = "4";
    texts.width[1] = texts.width[2] = "2";
    return picture;
}

// A whole redraw of that picture.
void BM_Redraw(benchmark::State& state) {
    Picture p = ThreeDataSets();
    platform::BitmapCanvas canvas;
    for (auto _ : state) {
        graph::Redraw(canvas, p.main, p.window, p.points, p.texts);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond);

// The same redraw with a mixture of four populations on the general population drawn: four
// lines, the mixture's curve, three thresholds and their bands.
void BM_RedrawWithMixture(benchmark::State& state) {
    Picture p = ThreeDataSets();
    graph::MixtureLayer mixture;
    mixture.dataSet = 1;
    mixture.axis = XScale::Logarithmic;
    mixture.components = {{0.4, std::log(3.0), 0.4},
                          {0.3, std::log(20.0), 0.3},
                          {0.2, std::log(90.0), 0.3},
                          {0.1, std::log(400.0), 0.2}};
    mixture.thresholds = {{8.0, analysis::Interval{6.5, 9.5}},
                          {45.0, analysis::Interval{38.0, 52.0}},
                          {230.0, analysis::Interval{200.0, 270.0}}};
    graph::DrawOptions options;
    options.mixture = &mixture;
    platform::BitmapCanvas canvas;
    for (auto _ : state) {
        graph::Redraw(canvas, p.main, p.window, p.points, p.texts, options);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
}
BENCHMARK(BM_RedrawWithMixture)->Unit(benchmark::kMillisecond);

// That picture as a PNG file: with a palette, as the program saves it, and in
// truecolour, as Qt's writer gives it; "bytes" is the file's size.
void BM_PicturePng(benchmark::State& state) {
    Picture p = ThreeDataSets();
    platform::BitmapCanvas canvas;
    graph::Redraw(canvas, p.main, p.window, p.points, p.texts);
    const bool palette = state.range(0) == 1;
    qsizetype size = 0;
    for (auto _ : state) {
        if (palette) {
            size = platform::PalettePng(canvas.Image()).value_or(QByteArray()).size();
            continue;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(canvas.Image());
        size = bytes.size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PicturePng)->ArgName("palette")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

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
