// Speed of a report: a 300 dpi A4 PNG and a PDF of three data sets, ten segments and a split.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>

#include "report/report.h"
#include "sample_picture.h"

namespace {

// The folder is a function-local static, so it is made on the first call and removed with its
// files when the process ends. Later calls share it, and each timed write replaces the file of the
// iteration before.
QString TempPath(const char* name) {
    static QTemporaryDir dir;
    return QDir(dir.path()).filePath(QString::fromLatin1(name));
}

void BM_ReportPngA4At300Dpi(benchmark::State& state) {
    // Inputs, content and options are built ahead of the loop, so the time covers WritePng alone:
    // drawing, encoding and writing the file.
    const report::PictureInputs in = SamplePicture();
    const report::ReportContent content = SampleContent();
    report::PageOptions options;
    options.dotsPerInch = 300;
    const QString file = TempPath("report.png");
    for (auto _ : state) report::WritePng(file, in, content, options);
}
BENCHMARK(BM_ReportPngA4At300Dpi)->Unit(benchmark::kMillisecond);

// The page drawn, without the PNG encoding.
void BM_ReportPageImageA4At300Dpi(benchmark::State& state) {
    const report::PictureInputs in = SamplePicture();
    const report::ReportContent content = SampleContent();
    report::PageOptions options;
    options.dotsPerInch = 300;
    // DoNotOptimize keeps the otherwise unused image alive; without it the compiler could drop
    // work whose result nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(report::PageImage(in, content, options));
}
BENCHMARK(BM_ReportPageImageA4At300Dpi)->Unit(benchmark::kMillisecond);

void BM_ReportPdfA4(benchmark::State& state) {
    const report::PictureInputs in = SamplePicture();
    const report::ReportContent content = SampleContent();
    const QString file = TempPath("report.pdf");
    for (auto _ : state) report::WritePdf(file, in, content);
}
BENCHMARK(BM_ReportPdfA4)->Unit(benchmark::kMillisecond);

void BM_ReportSvg(benchmark::State& state) {
    const report::PictureInputs in = SamplePicture();
    const report::ReportContent content = SampleContent();
    for (auto _ : state) benchmark::DoNotOptimize(report::SvgData(in, content));
}
BENCHMARK(BM_ReportSvg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // This has to come before the QGuiApplication, which picks its platform plugin while it is
    // constructed. It replaces a value set by the user, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts and painting
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    // An unknown argument ends the run with code 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
