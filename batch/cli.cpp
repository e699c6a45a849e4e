#include "batch/cli.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "batch/json.h"
#include "batch/options.h"
#include "batch/road.h"
#include "graph/export.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/replacefile.h"
#include "project/analysisfile.h"
#include "report/report.h"
#include "steps/populationtables.h"

namespace batch {

namespace {

// A file's name or path as a message quotes it: short, however long it was given.
QString Path(const QString& path) { return platform::QuotedPath(path); }

// Writes text to a file, replacing it only when complete; throws platform::Error naming it.
void WriteText(const QString& path, const QByteArray& bytes) { platform::ReplaceFile(path, bytes); }

QByteArray CsvBytes(const QList<QStringList>& rows) {
    return QByteArray("\xEF\xBB\xBF") + SemicolonSeparated(rows).toUtf8();
}

// The picture of a road: a bitmap as the window saves it (.bmp, .png), the report drawing
// (.svg, .pdf, and .png with --report).
void WritePicture(const Road& road, const QString& path, bool withReport,
                  const report::LegendEntry& legend, const QList<QStringList>& tables) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if ((suffix == "bmp" || suffix == "png") && !withReport) {
        graph::SavePicture(road.Picture(), path, suffix == "png" ? "png" : "bmp");
        return;
    }
    Road copy = road;  // the report's redraw writes a few fields as it goes
    const std::optional<graph::SplitLayer> split = road.DrawnSplit();
    const report::PictureInputs inputs = report::PictureInputsOf(
        copy.State(), copy.Window(), copy.Points(), copy.Texts(), split ? &*split : nullptr);
    report::ReportContent content;
    if (withReport) {
        content.legend = {legend};
        content.tables = tables;
    }
    if (suffix == "svg")
        report::WriteSvg(path, inputs, content);
    else if (suffix == "pdf")
        report::WritePdf(path, inputs, content);
    else
        report::WritePng(path, inputs, content);
}

struct Outcome {
    bool ok = false;
    QString message;
    QStringList summary;       // the summary CSV's row
    QString importLine;        // what the import read, as the line under the window's data grid
    // Why --split left the curve whole, as "Популяции" says it; empty when it split or was not
    // asked for.
    QString splitProblem;
    std::optional<Json> json;  // the book's object, with --json
};

// One workbook through the job.
Outcome RunWorkbook(const Job& job, const QString& workbook) {
    Outcome outcome;
    const QString name = QFileInfo(workbook).fileName();
    outcome.summary << Path(name);
    try {
        Road road;
        analysis::AssayRequest request;
        request.dataSet = 1;
        request.path = workbook;
        request.sheet = job.sheet;
        request.firstRow = job.firstRow;
        request.weightForm = job.weightForm;
        request.weightColumn =
            job.weightForm == analysis::WeightForm::FromTo ? job.from : job.weight;
        request.toColumn = job.to;
        request.contentColumn = job.content;
        request.holeColumn = job.hole;
        request.compositeLength = job.composite;
        request.filters = job.filters;
        request.fieldNames = &OptionFieldNames();
        road.Import(request, job.rules);
        outcome.importLine = road.SummaryLine();
        const QString coefficient = platform::FloatToStr(*CommandLineNumber(job.coefficient));
        road.SetAxis(job.axis, coefficient);
        if (job.autoBins > 0)
            road.SetBinsFromData(job.autoBins, !job.coefficientGiven);
        else
            road.SetBins(job.bins);
        road.Calculate();
        std::optional<graph::Partition> partition;
        if (job.split) partition = road.Split(job.share);
        if (!job.json.isEmpty()) outcome.json = BookJson(workbook, road, {job.split, partition});
        if (job.showSplit && partition && partition->bends) {
            road.ShowSplit(true);
            road.RedrawPicture();
        }
        const QList<QStringList> tables = road.Tables();
        const auto out = [&](const QString& pattern) { return OutputFor(pattern, workbook); };
        if (!job.picture.isEmpty()) {
            const report::LegendEntry legend =
                report::LegendEntryOf(1, name, road.Statistics()->statistics);
            WritePicture(road, out(job.picture), job.report, legend, tables);
        }
        if (!job.table.isEmpty()) WriteText(out(job.table), CsvBytes(tables));
        if (!job.analysisOut.isEmpty()) project::Save(road.Analysis(), out(job.analysisOut));
        if (!job.json.isEmpty() && !JsonArray(job))
            WriteText(out(job.json), QByteArray::fromStdString(outcome.json->Text()));
        outcome.summary << QString::number(road.Rows()) << PaperNumber(road.Mean());
        if (partition && partition->bends) {
            outcome.summary << PaperNumber(partition->share * 100)
                            << PaperNumber(partition->lower.median)
                            << PaperNumber(partition->upper.median)
                            << PaperNumber(partition->misfitPercent);
        } else {
            // The reason stands in the place of the split's figures, as in the tab.
            if (partition)
                outcome.splitProblem =
                    DataSetName(1) + ": " + QString::fromStdString(partition->reason);
            outcome.summary << outcome.splitProblem << QString() << QString() << QString();
        }
        outcome.ok = true;
    } catch (const std::exception& error) {
        const auto* own = dynamic_cast<const platform::Error*>(&error);
        outcome.message = own != nullptr ? own->Text() : QString::fromUtf8(error.what());
        if (!job.json.isEmpty()) outcome.json = BookErrorJson(workbook, outcome.message);
    }
    return outcome;
}

}  // namespace

bool JsonArray(const Job& job) { return job.workbooks.size() > 1 && !job.json.contains("{}"); }

bool Print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    const bool whole = std::fwrite(bytes.constData(), 1, size, stream) == size;
    return std::fflush(stream) == 0 && whole;
}

bool PrintOut(const QString& text, const QString& what) {
    if (Print(stdout, text)) return true;
    const int code = errno;
    std::clearerr(stdout);
    Print(stderr, QStringLiteral("%1: %2 не записана на стандартный вывод: %3\n")
                      .arg(kProgram, what, platform::WriteFailureCause(code)));
    return false;
}

int PoolSize(int books) {
    int cpus = 0;
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cpus = CPU_COUNT(&allowed);
#endif
    if (cpus < 1) cpus = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cpus, 1, std::max(books, 1));
}

std::optional<double> CommandLineNumber(const QString& text) {
    QString t = text.trimmed();
    t.replace(',', '.');
    bool ok = false;
    const double value = t.toDouble(&ok);  // the C locale: a point
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::vector<double>> BoundaryList(const QString& text) {
    std::vector<double> bounds{0.0};
    for (const QString& part : text.split(';', Qt::SkipEmptyParts)) {
        const std::optional<double> value = CommandLineNumber(part);
        if (!value) return std::nullopt;
        bounds.push_back(*value);
    }
    if (bounds.size() < 2) return std::nullopt;
    return bounds;
}

QString OutputFor(const QString& pattern, const QString& workbook) {
    QString out = pattern;
    return out.replace(QStringLiteral("{}"), QFileInfo(workbook).completeBaseName());
}

int Run(const Job& job) {
    if (!job.analysisIn.isEmpty()) {
        try {
            Road road;
            road.Open(project::Load(job.analysisIn));
            const QString name = QFileInfo(road.Analysis().dataSets[0].source.path).fileName();
            const std::optional<analysis::DataSetStatistics>& statistics = road.Statistics();
            const report::LegendEntry legend =
                statistics ? report::LegendEntryOf(1, name, statistics->statistics)
                           : report::LegendEntry{1, name, road.Rows(), 0.0, road.Mean()};
            WritePicture(road, job.picture, job.report, legend, {});
            Print(stderr, QStringLiteral("%1: готово\n").arg(Path(job.analysisIn)));
            return 0;
        } catch (const std::exception& error) {
            const auto* own = dynamic_cast<const platform::Error*>(&error);
            Print(stderr, QStringLiteral("%1: %2\n")
                              .arg(Path(job.analysisIn),
                                   own != nullptr ? own->Text() : QString::fromUtf8(error.what())));
            return 1;
        }
    }

    const int count = static_cast<int>(job.workbooks.size());
    const bool several = count > 1;
    std::vector<Outcome> outcomes(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    std::mutex printing;
    const auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            const QString& workbook = job.workbooks[i];
            Outcome outcome = RunWorkbook(job, workbook);
            {
                const std::lock_guard lock(printing);
                if (!outcome.ok)
                    Print(stderr,
                          QStringLiteral("%1: ошибка\n%2\n").arg(Path(workbook), outcome.message));
                else if (!outcome.splitProblem.isEmpty())
                    Print(stderr, QStringLiteral("%1: не разделено, строк %2; %3\n%4\n")
                                      .arg(Path(workbook), outcome.summary.value(1),
                                           outcome.importLine, outcome.splitProblem));
                else
                    Print(stderr,
                          QStringLiteral("%1: готово, строк %2; %3\n")
                              .arg(Path(workbook), outcome.summary.value(1), outcome.importLine));
            }
            outcomes[static_cast<std::size_t>(i)] = std::move(outcome);
        }
    };
    const int threads = PoolSize(count);
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();

    int failed = 0;
    int whole = 0;      // books whose curve --split left whole
    bool lost = false;  // the summary, refused by stdout
    QList<QStringList> summary = {{"Книга", "Строк", "Среднее", "Доля A, %", "Медиана A",
                                   "Медиана B", "Расхождение, %", "Ошибка", "Загрузка"}};
    for (const Outcome& outcome : outcomes) {
        if (!outcome.ok) ++failed;
        if (!outcome.splitProblem.isEmpty()) ++whole;
        QStringList row = outcome.summary;
        while (row.size() < 7) row << QString();
        row << (outcome.ok ? QString() : outcome.message.section('\n', 0, 0)) << outcome.importLine;
        summary << row;
    }
    if (!job.json.isEmpty() && JsonArray(job)) {
        Json books = Json::Array();
        for (Outcome& outcome : outcomes) books.Add(std::move(*outcome.json));
        try {
            WriteText(job.json, QByteArray::fromStdString(books.Text()));
        } catch (const platform::Error& error) {
            Print(stderr, error.Text() + "\n");
            return 1;
        }
    }
    if (job.summary == QLatin1String(kStandardOutput) || (job.summary.isEmpty() && several)) {
        if (!PrintOut(SemicolonSeparated(summary), QStringLiteral("сводка"))) lost = true;
    } else if (!job.summary.isEmpty()) {
        try {
            WriteText(job.summary, CsvBytes(summary));
        } catch (const platform::Error& error) {
            Print(stderr, error.Text() + "\n");
            return 1;
        }
    }
    if (several)
        Print(stderr,
              QStringLiteral("книг: %1, обработано: %2, с ошибками: %3%4\n")
                  .arg(count)
                  .arg(count - failed)
                  .arg(failed)
                  .arg(whole > 0 ? QStringLiteral(", не разделено: %1").arg(whole) : QString()));
    return failed > 0 || lost ? 1 : 0;
}

}  // namespace batch
