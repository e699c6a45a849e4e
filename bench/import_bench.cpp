// Speed of reading workbooks and of the import into a data grid, on the files that
// bench/make_inputs.py writes (see bench/run.sh).
//
//   BM_ReadWorkbook   open a workbook and visit every cell of its sheet through the workbook layer
//   BM_FirstRows      open a workbook and read its first 50 rows only, as a preview does
//   BM_InflateSheet   the floor of an .xlsx read: only inflating the sheet's XML (as unzip -p)
//   BM_PlainScan      the floor of the whole read: the sheet inflated, each "<v>" found and its
//                     number read with std::from_chars (velmora_plain_scan does it as a command)
//   BM_ExpatPass      the other half of the floor: expat over the inflated XML, no handlers
//   BM_Import         "Открыть" in the import dialog: the whole import into a shown data grid
//   BM_Preview        "Просмотр..." in the import dialog: until the preview shows its first rows
//   BM_PreviewedImport  the previewed import of a sheet with below-detection contents: its count
//                     under the default rules and "Загрузить", into a shown data grid
//   BM_ApplyImport    of that, what the interface thread does once the file is read
//   BM_GridScroll     one jump of the shown data grid to another place in a million rows, repainted
//   BM_ReadAssayRows  the import's reading alone, by header names: the file opened and every row
//                     through the assay rules into weights and contents, no grid; a GeoEAS file
//                     against the same rows as .csv
//   BM_ReadDrillHoles the reading of a drill-hole export of a million From/To intervals: as they
//                     are, with their holes, and in composites of 2 m per hole
//   BM_BatchBook      one book of --each over 200 books of 2,000 rows: velmora-batch's whole road
//                     for it (import, bins from the data, calculation, picture saved as PNG)
#include <benchmark/benchmark.h>
#include <expat.h>

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/importjob.h"
#include "batch/cli.h"
#include "bench/bench_inputs.h"
#include "bench/plain_scan.h"
#include "core/workspace.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "ui/importdialog.h"
#include "ui/importpreview.h"
#include "widgets/stringgrid.h"
#include "workbook/workbook.h"

namespace {

// Keeps the texts of errors so that a failed import ends the benchmark with its reason.
class KeepErrors : public platform::ErrorReporter {
  public:
    void Report(const QString& text) override { last = text; }
    QString last;
};

bool Exists(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    return f != nullptr;
}

void BM_ReadWorkbook(benchmark::State& state, const char* name) {
    const std::string path = bench::InputPath(name);
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    size_t cells = 0;
    for (auto _ : state) {
        auto book = workbook::Workbook::Open(path);
        cells = 0;
        book->ForEachCell(1, [&](int, int, const workbook::Value& v) {
            cells += v.kind != workbook::Value::Kind::Empty;
        });
        book->Close();
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK_CAPTURE(BM_ReadWorkbook, xlsx_1m, "rows-1m.xlsx")->Unit(benchmark::kMillisecond);

void BM_FirstRows(benchmark::State& state, const char* name) {
    const std::string path = bench::InputPath(name);
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    constexpr int kRows = 50;
    size_t cells = 0;
    for (auto _ : state) {
        auto book = workbook::Workbook::Open(path);
        book->LimitRows(kRows);
        cells = 0;
        for (int row = 1; row <= kRows; ++row)
            for (int col = 1; col <= 3; ++col)
                cells += book->Cell(1, row, col).kind != workbook::Value::Kind::Empty;
        book->Close();
    }
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK_CAPTURE(BM_FirstRows, xlsx_1m, "rows-1m.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstRows, xls_60k, "rows-60k.xls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWorkbook, xlsx_100k, "rows-100k.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWorkbook, ods_100k, "rows-100k.ods")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWorkbook, csv_100k, "rows-100k.csv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWorkbook, xls_60k, "rows-60k.xls")->Unit(benchmark::kMillisecond);
// A million rows under their names: as a GeoEAS file, then the same rows as .csv.
BENCHMARK_CAPTURE(BM_ReadWorkbook, geoeas_1m, "geoeas-1m.dat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadWorkbook, csv_1m, "geoeas-1m.csv")->Unit(benchmark::kMillisecond);

using bench::InflateSheet;

void BM_InflateSheet(benchmark::State& state, const char* name) {
    const std::string path = bench::InputPath(name);
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        if (!InflateSheet(path, [&](const char*, size_t n) { bytes += n; }))
            return state.SkipWithError("cannot inflate the sheet");
    }
    state.counters["xml_bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_InflateSheet, xlsx_1m, "rows-1m.xlsx")->Unit(benchmark::kMillisecond);

// The floor of the whole read: the sheet inflated and every number in it read, nothing else.
void BM_PlainScan(benchmark::State& state, const char* name) {
    const std::string path = bench::InputPath(name);
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    size_t numbers = 0;
    for (auto _ : state) {
        bench::PlainScan scan;
        if (!InflateSheet(path, [&](const char* p, size_t n) { scan.Feed(p, n); }) ||
            !scan.Finish())
            return state.SkipWithError("cannot scan the sheet");
        benchmark::DoNotOptimize(scan.sum);
        numbers = scan.count;
    }
    state.counters["numbers"] = static_cast<double>(numbers);
}
BENCHMARK_CAPTURE(BM_PlainScan, xlsx_1m, "rows-1m.xlsx")->Unit(benchmark::kMillisecond);

void BM_ExpatPass(benchmark::State& state, const char* name) {
    const std::string path = bench::InputPath(name);
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    std::string xml;
    if (!InflateSheet(path, [&](const char* p, size_t n) { xml.append(p, n); }))
        return state.SkipWithError("cannot inflate the sheet");
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        bool ok = true;
        // The same 64 KiB pieces as an inflate would hand over.
        for (size_t at = 0; ok && at < xml.size(); at += size_t{1} << 16) {
            const size_t n = std::min(xml.size() - at, size_t{1} << 16);
            ok = XML_Parse(parser, xml.data() + at, int(n), XML_FALSE) == XML_STATUS_OK;
        }
        ok = ok && XML_Parse(parser, "", 0, XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok) return state.SkipWithError("the sheet is not well-formed");
    }
}
BENCHMARK_CAPTURE(BM_ExpatPass, xlsx_1m, "rows-1m.xlsx")->Unit(benchmark::kMillisecond);

// The three data grids as the main window holds them, each shown in its group's size.
struct DataSets {
    QWidget window;
    std::array<platform::StringGrid*, 3> grids{};
    TForm4 form4;
    core::Workspace workspace{core::Workspace::Begin::Empty};
    platform::MemoryGrid approximation;

    DataSets() {
        window.resize(704, 552);
        for (int d = 0; d < 3; ++d) {
            grids[d] = new platform::StringGrid(&window);
            grids[d]->setGeometry(8 + 224 * d, 16, 201, 297);
            grids[d]->SetOptions(1999);
        }
        workspace.ShowIn({{{grids[0], nullptr, nullptr, &form4.DataRows1},
                           {grids[1], nullptr, nullptr, &form4.DataRows2},
                           {grids[2], nullptr, nullptr, &form4.DataRows3}}},
                         approximation, {}, {});
        form4.Links.workspace = &workspace;
        window.show();
        QApplication::processEvents();
    }
};

void BM_Import(benchmark::State& state, const char* name) {
    const std::string path = bench::InputPath(name);
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    bench::AnswerWith dialogs(QString::fromStdString(path));
    KeepErrors errors;
    platform::SetFileDialogs(&dialogs);
    platform::SetErrorReporter(&errors);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto sets = std::make_unique<DataSets>();
        sets->form4.show();
        state.ResumeTiming();

        sets->form4.Button1->click();
        QApplication::processEvents();  // the grid shows its new rows

        state.PauseTiming();
        rows = sets->form4.DataRows1;
        sets.reset();
        state.ResumeTiming();
        if (!errors.last.isEmpty()) break;
    }
    platform::SetFileDialogs(nullptr);
    platform::SetErrorReporter(nullptr);
    if (!errors.last.isEmpty()) return state.SkipWithError(errors.last.toStdString().c_str());
    state.counters["rows"] = rows;
}
// The file is read on a thread of its own while the interface thread waits: wall-clock time.
BENCHMARK_CAPTURE(BM_Import, xlsx_1m, "rows-1m.xlsx")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Import, xlsx_100k, "rows-100k.xlsx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Import, xls_60k, "rows-60k.xls")->Unit(benchmark::kMillisecond)->UseRealTime();

// What the preview does from its count to "Загрузить": the reading by the default rules with the
// texts for the grid on a thread of its own, then the data grid filled and shown. A file that
// "Открыть" refuses (a "<0.005" in every tenth content) goes this way.
void BM_PreviewedImport(benchmark::State& state, const char* name) {
    const std::string path = bench::InputPath(name);
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    analysis::AssayRequest request;
    request.dataSet = DataSetId::General;
    request.path = QString::fromStdString(path);
    const analysis::AssayRules rules;  // x/2, codes as 0
    int rows = 0;
    int belowLimit = 0;
    QString failure;
    for (auto _ : state) {
        state.PauseTiming();
        auto sets = std::make_unique<DataSets>();
        state.ResumeTiming();

        analysis::ImportJob job(
            [&request, &rules](const analysis::ImportProgress& progress) {
                return analysis::ReadAssayRows(request, rules, progress);
            },
            request.firstRow);
        job.WaitFor(std::chrono::hours(1));
        try {
            analysis::AssayRows& result = job.Result();
            sets->workspace.Import(DataSetId::General, request, rules, result,
                                   std::move(job.Texts()));
            QApplication::processEvents();  // the grid shows its new rows
            rows = result.rows.Count();
            belowLimit = result.summary.belowLimit;
        } catch (const platform::Error& e) {
            failure = e.Text();
        }

        state.PauseTiming();
        sets.reset();
        state.ResumeTiming();
        if (!failure.isEmpty()) break;
    }
    if (!failure.isEmpty()) return state.SkipWithError(failure.toStdString().c_str());
    state.counters["rows"] = rows;
    state.counters["below_limit"] = belowLimit;
}
// The file is read on a thread of its own while the interface thread waits: wall-clock time.
BENCHMARK_CAPTURE(BM_PreviewedImport, xlsx_1m_below, "rows-1m-below.xlsx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PreviewedImport, xlsx_1m, "rows-1m.xlsx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadAssayRows(benchmark::State& state, const char* name) {
    const std::string path = bench::InputPath(name);
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    analysis::AssayRequest request;
    request.path = QString::fromStdString(path);
    request.firstRow = 2;
    request.weightColumn = QStringLiteral("Length");
    request.contentColumn = QStringLiteral("Au");
    request.columnsBy = analysis::ColumnBy::HeaderName;
    const analysis::AssayRules rules;
    int rows = 0;
    QString failure;
    for (auto _ : state) {
        try {
            const analysis::AssayRows read = analysis::ReadAssayRows(request, rules);
            rows = read.rows.Count();
            benchmark::DoNotOptimize(read.rows.contents.data());
        } catch (const platform::Error& e) {
            failure = e.Text();
            break;
        }
    }
    if (!failure.isEmpty()) return state.SkipWithError(failure.toStdString().c_str());
    state.counters["rows"] = rows;
}
BENCHMARK_CAPTURE(BM_ReadAssayRows, geoeas_1m, "geoeas-1m.dat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadAssayRows, csv_1m, "geoeas-1m.csv")->Unit(benchmark::kMillisecond);

// "Просмотр..." up to the preview shown with the sheet's first rows; the count of the whole sheet
// goes on on its own thread and is stopped, untimed, when the preview closes.
void BM_Preview(benchmark::State& state, const char* name) {
    const std::string path = bench::InputPath(name);
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    bench::AnswerWith dialogs(QString::fromStdString(path));
    KeepErrors errors;
    platform::SetFileDialogs(&dialogs);
    platform::SetErrorReporter(&errors);
    int shownRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto sets = std::make_unique<DataSets>();
        sets->form4.show();
        state.ResumeTiming();

        sets->form4.Button3->click();
        analysis::ImportPreview* preview = sets->form4.Preview();
        QApplication::processEvents();  // the preview paints its rows

        state.PauseTiming();
        shownRows = preview != nullptr ? preview->Table->rowCount() : 0;
        if (preview != nullptr) preview->reject();
        sets.reset();
        state.ResumeTiming();
        if (!errors.last.isEmpty() || preview == nullptr) break;
    }
    platform::SetFileDialogs(nullptr);
    platform::SetErrorReporter(nullptr);
    if (!errors.last.isEmpty()) return state.SkipWithError(errors.last.toStdString().c_str());
    if (shownRows == 0) return state.SkipWithError("no preview");
    state.counters["rows_shown"] = shownRows;
}
BENCHMARK_CAPTURE(BM_Preview, xlsx_1m, "rows-1m.xlsx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The interface thread's share of a million-row import: the texts made, the grids written
// through the workspace's verb.
void BM_ApplyImport(benchmark::State& state) {
    constexpr int kRows = 1000000;
    analysis::ImportedRows rows;
    std::mt19937 random(3);
    for (int i = 1; i <= kRows; ++i) {
        rows.weights.push_back((20 + int(random() % 281)) / 100.0);
        rows.contents.push_back(int(random() % 100000) / 10000.0);
    }
    const analysis::AssayRows read{rows, {}};
    for (auto _ : state) {
        state.PauseTiming();
        auto sets = std::make_unique<DataSets>();
        analysis::ImportTexts texts = analysis::FormatImport(rows);
        state.ResumeTiming();

        sets->workspace.Import(DataSetId::General, {}, {}, read, std::move(texts));
        QApplication::processEvents();

        state.PauseTiming();
        sets.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyImport)->Unit(benchmark::kMillisecond);

void BM_GridScroll(benchmark::State& state) {
    constexpr int kRows = 1000000;
    DataSets sets;
    analysis::ImportedRows rows;
    std::mt19937 random(7);
    for (int i = 1; i <= kRows; ++i) {
        rows.weights.push_back((20 + int(random() % 281)) / 100.0);
        rows.contents.push_back(int(random() % 100000) / 10000.0);
    }
    sets.workspace.Import(DataSetId::General, {}, {}, {rows, {}});
    platform::StringGrid& grid = *sets.grids[0];
    QApplication::processEvents();
    QScrollBar& bar = *grid.verticalScrollBar();
    for (auto _ : state) {
        bar.setValue(int(random() % unsigned(bar.maximum() + 1)));
        grid.viewport()->repaint();
    }
    state.counters["rows"] = grid.RowCount() - 1;
    state.counters["grid_MB"] = double(grid.Store().MemoryBytes()) / (1 << 20);
}
BENCHMARK(BM_GridScroll)->Unit(benchmark::kMillisecond);

// The reading thread's work on holes-1m.csv (HoleID, From, To, Cu; 50,000 holes of 20
// intervals): the weight To − From, every 25th grade empty and read as 0.
void BM_ReadDrillHoles(benchmark::State& state, bool holes, double composite) {
    const std::string path = bench::InputPath("holes-1m.csv");
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    analysis::AssayRequest request;
    request.path = QString::fromStdString(path);
    request.firstRow = 2;
    request.weightForm = analysis::WeightForm::FromTo;
    request.weightColumn = "From";
    request.toColumn = "To";
    request.contentColumn = "Cu";
    if (holes) request.holeColumn = "HoleID";
    request.compositeLength = composite;
    const analysis::AssayRules rules;
    int rows = 0;
    int kept = 0;
    for (auto _ : state) {
        try {
            const analysis::AssayRows read = analysis::ReadAssayRows(request, rules);
            rows = read.rows.Count();
            kept = read.summary.rowsKept;
        } catch (const platform::Error& e) {
            return state.SkipWithError(e.Text().toStdString().c_str());
        }
    }
    state.counters["rows"] = rows;
    state.counters["intervals"] = kept;
}
BENCHMARK_CAPTURE(BM_ReadDrillHoles, intervals, false, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDrillHoles, holes, true, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDrillHoles, composites_2m, true, 2.0)->Unit(benchmark::kMillisecond);

}  // namespace

// A book of 2,000 rows through velmora-batch's road, as --each takes each of its books: read,
// ten bins a decade from its data, calculated, drawn, the picture written as PNG (and flushed to
// the disk, as every output is).
void BM_BatchBook(benchmark::State& state) {
    const std::string path = bench::InputPath("books-200x2k/book-001.xlsx");
    if (!Exists(path)) return state.SkipWithError(("missing " + path).c_str());
    QTemporaryDir dir;
    const batch::Parsed parsed = batch::ParseCommandLine(
        {"--workbook", QString::fromStdString(path), "--weight", "A", "--content", "B",
         "--auto-bins", "10", "--picture", dir.filePath("book.png")});
    if (parsed.what != batch::Parsed::What::Run) return state.SkipWithError("the job is refused");
    for (auto _ : state)
        if (batch::Run(parsed.job) != 0) return state.SkipWithError("the book failed");
}
BENCHMARK(BM_BatchBook)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
