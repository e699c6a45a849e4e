// Speed of saving and opening an analysis whose general population holds the million rows of
// rows-1m.xlsx (bench/make_inputs.py), the same rows that import_bench imports. The analysis is
// made once in the real window set off screen, as a user makes it: the workbook imported with
// "Открыть", two small samples imported from a .csv, 20 bin boundaries in each bin grid and the
// three data sets ticked, so that the cumulative tables and the picture are calculated.
//
//   BM_Save     project::Save of that analysis, replacing the file of the previous iteration
//   BM_Load     project::Load of the saved file
//   BM_Capture  the window set copied into an analysis: the interface thread's share of a save
//   BM_Restore  an analysis put back into the window set and shown: its share of an open
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/bins.h"
#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/project_io.h"
#include "bench/bench_inputs.h"
#include "platform/errors.h"
#include "project/analysis.h"
#include "project/analysisfile.h"
#include "tests/common/own_home.h"
#include "ui/importdialog.h"
#include "widgets/stringgrid.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kSampleRows = 300;
constexpr int kBins = 20;

// Keeps the first error's text so that a failed step ends the benchmark with its reason.
class KeepErrors : public platform::ErrorReporter {
  public:
    void Report(const QString& text) override {
        if (first.isEmpty()) first = text;
    }
    QString first;
};

// A sample as a text file the import reads: length and content, semicolons, decimal commas.
bool WriteSampleCsv(const QString& path, unsigned seed) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    std::mt19937 random(seed);
    std::lognormal_distribution<double> grade(-0.5, 1.0);
    QByteArray text;
    for (int i = 0; i < kSampleRows; ++i) {
        const int length = 20 + int(random() % 281);
        const double content = std::round(grade(random) * 10000) / 10000;
        text += QByteArray::number(length / 100.0, 'g', 6).replace('.', ',') + ';' +
                QByteArray::number(content, 'g', 6).replace('.', ',') + "\r\n";
    }
    return file.write(text) == text.size();
}

// "Открыть Excel" of a data set, then "Открыть" with `path` as the chosen file.
void Import(QPushButton* openExcel, analysis::ImportDialog* dialog, const QString& path) {
    bench::AnswerWith answer(path);
    platform::SetFileDialogs(&answer);
    openExcel->click();
    dialog->Edit4->setText(QStringLiteral("1"));
    dialog->Button1->click();
    QApplication::processEvents();
    platform::SetFileDialogs(nullptr);
}

// The window set holding the analysis, the analysis captured from it and a folder for its files;
// made once, on the first benchmark that asks for it.
struct Session {
    QTemporaryDir folder;
    project::Analysis analysis;
    QString failure;

    QString FilePath() const { return folder.filePath(QStringLiteral("анализ.velmora")); }

    Session() {
        const std::string workbook = bench::InputPath("rows-1m.xlsx");
        if (!QFileInfo::exists(QString::fromStdString(workbook))) {
            failure = QStringLiteral("missing ") + QString::fromStdString(workbook);
            return;
        }
        const QString sample1 = folder.filePath(QStringLiteral("sample1.csv"));
        const QString sample2 = folder.filePath(QStringLiteral("sample2.csv"));
        if (!folder.isValid() || !WriteSampleCsv(sample1, 5) || !WriteSampleCsv(sample2, 6)) {
            failure = QStringLiteral("cannot write the samples");
            return;
        }
        KeepErrors errors;
        platform::SetErrorReporter(&errors);
        CreateWindowSet();
        Form1->show();
        QApplication::processEvents();
        Import(Form1->Button5, Form4, QString::fromStdString(workbook));
        Import(Form1->Button6, Form7, sample1);
        Import(Form1->Button7, Form8, sample2);

        // 20 boundaries from 0.01 to 100, evenly spaced on a logarithmic scale, in every bin grid.
        std::vector<double> bounds(kBins + 1, 0.0);
        for (int k = 1; k <= kBins; ++k)
            bounds[k] = std::pow(10.0, -2.0 + 4.0 * (k - 1) / (kBins - 1));
        analysis::FillBins(*Form1->StringGrid4, bounds, Form1->State().BinCount1);
        analysis::FillBins(*Form1->StringGrid8, bounds, Form1->State().BinCount2);
        analysis::FillBins(*Form1->StringGrid9, bounds, Form1->State().BinCount3);
        Form1->CheckBox9->click();
        Form1->CheckBox7->click();
        Form1->CheckBox8->click();
        QApplication::processEvents();
        platform::SetErrorReporter(nullptr);

        analysis = project::Capture();
        if (!errors.first.isEmpty())
            failure = errors.first;
        else if (analysis.dataSets[0].data.rowCount != kRows + 1 ||
                 analysis.dataSets[1].data.rowCount != kSampleRows + 1 ||
                 analysis.dataSets[2].data.rowCount != kSampleRows + 1)
            failure = QStringLiteral("the imports did not fill the data grids");
        else if (analysis.dataSets[0].cumulative.rowCount <= kBins)
            failure = QStringLiteral("the general population was not calculated");
    }
};

Session& TheSession() {
    static Session session;
    return session;
}

// The rows of the data grid of the general population, and the size of the file.
void Count(benchmark::State& state, const Session& session) {
    state.counters["rows"] = session.analysis.dataSets[0].dataRows;
    state.counters["file_MB"] = double(QFileInfo(session.FilePath()).size()) / (1 << 20);
}

void BM_Save(benchmark::State& state) {
    Session& session = TheSession();
    if (!session.failure.isEmpty())
        return state.SkipWithError(session.failure.toStdString().c_str());
    try {
        for (auto _ : state) project::Save(session.analysis, session.FilePath());
    } catch (const platform::Error& e) {
        return state.SkipWithError(e.Text().toStdString().c_str());
    }
    Count(state, session);
}
// The save ends with the file flushed to the disk: wall-clock time.
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Load(benchmark::State& state) {
    Session& session = TheSession();
    if (!session.failure.isEmpty())
        return state.SkipWithError(session.failure.toStdString().c_str());
    try {
        project::Save(session.analysis, session.FilePath());
        for (auto _ : state) {
            project::Analysis loaded = project::Load(session.FilePath());
            benchmark::DoNotOptimize(loaded.dataSets[0].data.columns.data());
            state.PauseTiming();
            const bool same = loaded == session.analysis;
            state.ResumeTiming();
            if (!same) return state.SkipWithError("the opened analysis differs from the saved one");
        }
    } catch (const platform::Error& e) {
        return state.SkipWithError(e.Text().toStdString().c_str());
    }
    Count(state, session);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Capture(benchmark::State& state) {
    Session& session = TheSession();
    if (!session.failure.isEmpty())
        return state.SkipWithError(session.failure.toStdString().c_str());
    for (auto _ : state) {
        project::Analysis captured = project::Capture();
        benchmark::DoNotOptimize(captured.dataSets[0].data.columns.data());
    }
    state.counters["rows"] = session.analysis.dataSets[0].dataRows;
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State& state) {
    Session& session = TheSession();
    if (!session.failure.isEmpty())
        return state.SkipWithError(session.failure.toStdString().c_str());
    KeepErrors errors;
    platform::SetErrorReporter(&errors);
    for (auto _ : state) {
        project::Restore(session.analysis);
        QApplication::processEvents();  // the grids and the picture shown
    }
    platform::SetErrorReporter(nullptr);
    if (!errors.first.isEmpty()) return state.SkipWithError(errors.first.toStdString().c_str());
    if (!(project::Capture() == session.analysis))
        return state.SkipWithError("the restored windows differ from the captured analysis");
    state.counters["rows"] = session.analysis.dataSets[0].dataRows;
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of its own: the imports remember their fields, and the user's settings stay as they
    // are.
    const QTemporaryDir home;
    UseOwnHome(home);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Form1 != nullptr) DestroyWindowSet();
    return 0;
}
