#include "batch/cli.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "analysis/calcmessages.h"
#include "batch/json.h"
#include "batch/options.h"
#include "core/workspace.h"
#include "graph/export.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/replacefile.h"
#include "project/analysisfile.h"
#include "project/workspacemap.h"
#include "report/report.h"
#include "steps/populationtables.h"
#include "steps/steps.h"

namespace batch {

namespace {

// A file's name or path as a message quotes it: short, however long it was given.
QString Path(const QString& path) { return platform::QuotedPath(path); }

// Writes text to a file, replacing it only when complete; throws platform::Error naming it.
void WriteText(const QString& path, const QByteArray& bytes) { platform::ReplaceFile(path, bytes); }

// The three leading bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
// the encoding; without it Cyrillic headings may be read in a local code page.
QByteArray CsvBytes(const QList<QStringList>& rows) {
    return QByteArray("\xEF\xBB\xBF") + SemicolonSeparated(rows).toUtf8();
}

// The picture of a workspace: a bitmap as the window saves it (.bmp, .png), the report drawing
// (.svg, .pdf, and .png with --report) with the legend and the tables the window's report gives,
// under the title and unit, on the page and at the resolution that the analysis's report choices
// keep.
void WritePicture(const core::Workspace& workspace, const QString& path, bool withReport) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if ((suffix == "bmp" || suffix == "png") && !withReport) {
        graph::SavePicture(workspace.Picture(), path, suffix == "png" ? "png" : "bmp");
        return;
    }
    const report::PictureInputs inputs = workspace.PictureInputs();
    const report::ReportContent content =
        withReport ? workspace.ChosenReportContent() : report::ReportContent{};
    if (suffix == "svg")
        report::WriteSvg(path, inputs, content);
    else if (suffix == "pdf")
        report::WritePdf(path, inputs, content, workspace.ChosenPageOptions());
    else
        report::WritePng(path, inputs, content, workspace.ChosenPageOptions());
}

// The import of a data set as the job's options give it.
analysis::AssayRequest RequestOf(const Job& job, DataSetId dataSet, const QString& workbook) {
    analysis::AssayRequest request;
    request.dataSet = dataSet;
    request.path = workbook;
    request.sheet = job.sheet;
    request.firstRow = job.firstRow;
    request.weightForm = job.weightForm;
    request.weightColumn = job.weightForm == analysis::WeightForm::FromTo ? job.from : job.weight;
    request.toColumn = job.to;
    request.contentColumn = job.content;
    request.holeColumn = job.hole;
    request.compositeLength = job.composite;
    request.filters = job.filters;
    request.fieldNames = &OptionFieldNames();
    return request;
}

// A drag over the points of a data set whose boundaries lie in the segment's range: pressed
// just left of the first, moved and released just right of the last, with the data set owning
// new selections as ticking it last makes it. Throws platform::Error when no point lies there.
void DragOver(core::Workspace& workspace, const SegmentJob& segment) {
    const DataSetId d = segment.dataSet;
    const MainState& state = workspace.State();
    const int bins = d == DataSetId::General   ? state.BinCount1
                     : d == DataSetId::Sample1 ? state.BinCount2
                                               : state.BinCount3;
    const graph::PointsData& points = workspace.Points();
    const DoubleArray& x = d == DataSetId::General   ? points.PlotX1
                           : d == DataSetId::Sample1 ? points.PlotX2
                                                     : points.PlotX3;
    const platform::Grid& cumulative = workspace.Set(d).Cumulative();
    const int m = std::min({bins, cumulative.RowCount() - 1, static_cast<int>(x.size()) - 1});
    const std::vector<double> bounds = steps::CumulativeColumn(cumulative, 1, std::max(m, 0));
    int first = 0;
    int last = 0;
    for (int i = 1; i <= m; ++i) {
        if (bounds[static_cast<std::size_t>(i)] < segment.from ||
            bounds[static_cast<std::size_t>(i)] > segment.to)
            continue;
        if (first == 0) first = i;
        last = i;
    }
    if (first == 0 || first == last)
        throw platform::Error(
            QStringLiteral("--segment %1:%2-%3: в диапазоне меньше двух точек набора «%4» — "
                           "нужны хотя бы две границы карманов между ОТ и ДО")
                .arg(NumberOf(d))
                .arg(platform::FloatToStr(segment.from), platform::FloatToStr(segment.to),
                     analysis::DataSetTitle(d)));
    const int from = static_cast<int>(std::ceil(x[static_cast<std::size_t>(first)])) - 1;
    const int to = static_cast<int>(std::floor(x[static_cast<std::size_t>(last)])) + 1;
    workspace.OwnRanges(d);
    workspace.Press(from);
    workspace.Move(to);
    workspace.Release(to);
    workspace.Redraw();
}

// --populations: the fit of each sample with rows, then of the general population, so that the
// workspace keeps the general population's (what --analysis saves). Each takes the segments
// drawn on its points and, for the general population, the split as starts. The bootstrap runs
// on `threads` threads (0: the machine's cores), the share of the CPUs of one book among those
// run together; its resamples are the same however many run it.
MixtureOutcome FitPopulations(const Job& job, core::Workspace& workspace, int threads) {
    MixtureOutcome outcome;
    if (!job.mixture) return outcome;
    std::vector<DataSetId> sets;
    for (const DataSetId d : {DataSetId::Sample1, DataSetId::Sample2}) {
        const bool asked = std::any_of(job.samples.begin(), job.samples.end(),
                                       [d](const SampleJob& s) { return s.dataSet == d; });
        if (asked && workspace.Set(d).Rows() > 0) sets.push_back(d);
    }
    const auto fit = [&](DataSetId d) {
        analysis::MixtureOptions options =
            workspace.MixtureOptionsOf(d, job.populations, job.bootstrap, job.seed);
        options.threads = threads;
        analysis::MixtureResult result = analysis::FitMixture(workspace.MixtureRowsOf(d), options);
        workspace.SetMixture(d, job.populations, job.bootstrap, job.seed, result);
        return result;
    };
    std::vector<std::pair<DataSetId, analysis::MixtureResult>> samples;
    for (const DataSetId d : sets) samples.emplace_back(d, fit(d));
    outcome.fits.emplace_back(DataSetId::General, fit(DataSetId::General));
    for (auto& sample : samples) outcome.fits.push_back(std::move(sample));
    return outcome;
}

// --top-cut: the workbench of each sample with rows, then of the general population, each with
// the upper threshold of its own fit by --populations among its candidates; the workspace keeps
// the general population's fit and workbench (what --analysis saves). The mean's bootstrap runs
// on `threads` threads as the fit's does.
TopCutOutcome ComputeTopCuts(const Job& job, core::Workspace& workspace,
                             const MixtureOutcome& mixture, int threads) {
    TopCutOutcome outcome;
    if (!job.topCut) return outcome;
    const std::vector<double> typed =
        core::ReadTypedCaps(job.topCutTyped).value_or(std::vector<double>{});
    const auto compute = [&](DataSetId d) {
        for (const auto& [dataSet, fit] : mixture.fits)
            if (dataSet == d)
                workspace.SetMixture(d, job.populations, job.bootstrap, job.seed, fit);
        const core::TopCutRows rows = workspace.TopCutRowsOf(d);
        analysis::TopCutOptions options =
            workspace.TopCutOptionsOf(d, typed, job.bootstrap, job.seed);
        options.threads = threads;
        analysis::TopCutResult result = analysis::ComputeTopCut(rows.weights, rows.contents, rows.n,
                                                                rows.holes, rows.rule, options);
        workspace.SetTopCut(d, job.topCutTyped, job.bootstrap, job.seed, result);
        return result;
    };
    std::vector<std::pair<DataSetId, analysis::TopCutResult>> samples;
    for (const DataSetId d : {DataSetId::Sample1, DataSetId::Sample2}) {
        const bool asked = std::any_of(job.samples.begin(), job.samples.end(),
                                       [d](const SampleJob& s) { return s.dataSet == d; });
        if (asked && workspace.Set(d).Rows() > 0) samples.emplace_back(d, compute(d));
    }
    outcome.results.emplace_back(DataSetId::General, compute(DataSetId::General));
    for (auto& sample : samples) outcome.results.push_back(std::move(sample));
    return outcome;
}

// The summary's columns of the general population's workbench: the P99 cap and the metal it
// removes, in %; the problem in the place of the cap when there is nothing to show.
// The cap of --apply-cap: its number, or the content of the candidate it names ("P99",
// "P97,5"); none when the workbench has no such candidate.
std::optional<double> AppliedCap(const QString& text, const analysis::TopCutResult& result) {
    if (!text.startsWith(QLatin1Char('P'), Qt::CaseInsensitive)) return CommandLineNumber(text);
    const std::optional<double> percent = CommandLineNumber(text.mid(1));
    for (const analysis::CapRow& row : result.caps) {
        if (row.from.size() < 2 || row.from[0] != 'P') continue;
        const std::optional<double> own =
            CommandLineNumber(QString::fromStdString(row.from.substr(1)));
        if (percent && own && *own == *percent) return row.cap;
    }
    return std::nullopt;
}

QStringList TopCutColumns(const analysis::TopCutResult& result) {
    if (!result.problem.empty())
        return {DataSetName(DataSetId::General) + ": " + QString::fromStdString(result.problem),
                QString()};
    for (const analysis::CapRow& row : result.caps)
        if (row.from == "P99") return {PaperNumber(row.cap), PaperNumber(row.metalRemovedPercent)};
    return {QString(), QString()};
}

// The summary's columns of the general population's fit: k and the first threshold ("нет
// порога" when the two populations' densities do not cross between them); the problem in the
// place of k when there is no fit.
QStringList MixtureColumns(const analysis::MixtureResult& result) {
    if (!result.problem.empty())
        return {DataSetName(DataSetId::General) + ": " + QString::fromStdString(result.problem),
                QString()};
    QString threshold;
    if (!result.thresholds.empty())
        threshold = result.thresholds.front().value ? PaperNumber(*result.thresholds.front().value)
                                                    : QStringLiteral("нет порога");
    return {QString::number(result.k), threshold};
}

struct Outcome {
    bool ok = false;
    QString message;
    QStringList summary;  // the summary CSV's row
    // With --populations, the summary's last two columns: k (or why there is none) and the
    // first threshold.
    QStringList mixtureColumns;
    // With --top-cut, the summary's last two columns: the P99 cap and its metal removed.
    QStringList topCutColumns;
    QString importLine;  // what the import read, as the line under the window's data grid
    // Why --split left the curve whole, as "Популяции" says it; empty when it split or was not
    // asked for.
    QString splitProblem;
    // What --populations has to say: a data set it could not fit and why, a fit that stopped at
    // the iteration limit. Each line names its data set.
    QStringList mixtureNotes;
    bool mixtureProblem = false;  // the general population has no fit
    std::optional<Json> json;     // the book's object, with --json
};

// One workbook through the job, a fit of populations on `fitThreads` threads.
Outcome RunWorkbook(const Job& job, const QString& workbook, int fitThreads) {
    Outcome outcome;
    const QString name = QFileInfo(workbook).fileName();
    outcome.summary << Path(name);
    try {
        core::Workspace workspace;
        if (job.picture.isEmpty()) workspace.DrawNothing();
        // Each import as "Открыть Excel" of its data set begins it: the state names the data
        // set the last import dialog was for, as the window's analysis file keeps it.
        workspace.State().ImportTarget = NumberOf(DataSetId::General);
        workspace.Import(DataSetId::General, RequestOf(job, DataSetId::General, workbook),
                         job.rules);
        outcome.importLine = workspace.Set(DataSetId::General).summaryLine;
        const QString coefficient = platform::FloatToStr(*CommandLineNumber(job.coefficient));
        if (job.axis == XScale::Linear) workspace.SetScale(XScale::Linear);
        // The box acts when its text changes.
        const int which = job.axis == XScale::Linear ? 1 : 0;
        if (coefficient !=
            (which == 0 ? workspace.Texts().logCoefficient : workspace.Texts().linearCoefficient))
            workspace.SetCoefficient(which, coefficient);
        if (job.autoBins > 0)
            workspace.SetBinsFromData(DataSetId::General, job.autoBins, !job.coefficientGiven);
        else
            workspace.SetBins(DataSetId::General, job.bins);
        workspace.SetShown(DataSetId::General, true);
        // The samples as the user adds them: imported, their bins typed or copied, ticked.
        for (const SampleJob& sample : job.samples) {
            const Job& options = *sample.options;
            const QString book = sample.book.isEmpty() ? workbook : sample.book;
            workspace.State().ImportTarget = NumberOf(sample.dataSet);
            workspace.Import(sample.dataSet, RequestOf(options, sample.dataSet, book),
                             options.rules);
            if (!sample.ownBins)
                workspace.CopyBins(sample.dataSet);
            else if (options.autoBins > 0)
                workspace.SetBinsFromData(sample.dataSet, options.autoBins);
            else
                workspace.SetBins(sample.dataSet, options.bins);
            workspace.SetShown(sample.dataSet, true);
        }
        for (const SegmentJob& segment : job.segments) DragOver(workspace, segment);
        std::optional<graph::Partition> partition;
        if (job.split)
            partition =
                workspace.Split(DataSetId::General, job.share,
                                job.share ? platform::FloatToStr(*job.share * 100) : QString());
        const MixtureOutcome mixture = FitPopulations(job, workspace, fitThreads);
        outcome.mixtureNotes = MixtureNotes(mixture);
        outcome.mixtureProblem =
            !mixture.fits.empty() && !mixture.fits.front().second.problem.empty();
        const TopCutOutcome topCut = ComputeTopCuts(job, workspace, mixture, fitThreads);
        outcome.mixtureNotes << TopCutNotes(topCut);
        if (!job.json.isEmpty())
            outcome.json = BookJson(workbook, workspace, {job.split, partition}, mixture, topCut);
        if (job.showSplit && partition && partition->bends) {
            workspace.ShowSplit(true);
            workspace.Redraw();
        }
        if (job.showPopulations) {
            workspace.ShowMixture(true);
            workspace.Redraw();
        }
        if (!job.applyCap.isEmpty()) {
            workspace.ApplyCap(AppliedCap(job.applyCap, topCut.results.front().second));
            workspace.Redraw();
        }
        const QList<QStringList> tables = workspace.Tables();
        const auto out = [&](const QString& pattern) { return OutputFor(pattern, workbook); };
        if (!job.picture.isEmpty()) WritePicture(workspace, out(job.picture), job.report);
        if (!job.table.isEmpty()) WriteText(out(job.table), CsvBytes(tables));
        if (!job.analysisOut.isEmpty())
            project::Save(project::AnalysisOf(workspace), out(job.analysisOut));
        if (!job.json.isEmpty() && !JsonArray(job))
            WriteText(out(job.json), QByteArray::fromStdString(outcome.json->Text()));
        outcome.summary << QString::number(workspace.Set(DataSetId::General).Rows())
                        << PaperNumber(workspace.State().MeanContent1);
        if (partition && partition->bends) {
            outcome.summary << PaperNumber(partition->share * 100)
                            << PaperNumber(partition->lower.median)
                            << PaperNumber(partition->upper.median)
                            << PaperNumber(partition->misfitPercent);
        } else {
            // The reason stands in the place of the split's figures, as in the tab.
            if (partition)
                outcome.splitProblem = DataSetName(DataSetId::General) + ": " +
                                       QString::fromStdString(partition->reason);
            outcome.summary << outcome.splitProblem << QString() << QString() << QString();
        }
        if (job.mixture) outcome.mixtureColumns = MixtureColumns(mixture.fits.front().second);
        if (job.topCut) outcome.topCutColumns = TopCutColumns(topCut.results.front().second);
        outcome.ok = true;
    } catch (const std::exception& error) {
        const auto* own = dynamic_cast<const platform::Error*>(&error);
        outcome.message = own != nullptr ? own->Text() : QString::fromUtf8(error.what());
        if (!job.json.isEmpty()) outcome.json = BookErrorJson(workbook, outcome.message);
    }
    return outcome;
}

}  // namespace

QStringList MixtureNotes(const MixtureOutcome& mixture) {
    QStringList notes;
    for (const auto& [dataSet, result] : mixture.fits) {
        const QString who = DataSetName(dataSet) + QStringLiteral(", совокупности: ");
        if (!result.problem.empty())
            notes << who + QString::fromStdString(result.problem);
        else if (result.fit.iterationLimit)
            notes << who + QStringLiteral(
                               "EM остановлен на пределе итераций (%1) — оценки приближённые; "
                               "попробуйте другое число совокупностей")
                               .arg(result.fit.iterations);
    }
    return notes;
}

QStringList TopCutNotes(const TopCutOutcome& topCut) {
    QStringList notes;
    for (const auto& [dataSet, result] : topCut.results)
        if (!result.problem.empty())
            notes << DataSetName(dataSet) + QStringLiteral(", ураганные пробы: ") +
                         QString::fromStdString(result.problem);
    return notes;
}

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
    return platform::EitherSeparatorNumber(text);
}

std::optional<std::vector<double>> BoundaryList(const QString& text) {
    // Element 0 is a filler, so the boundaries count from 1: "0,1;0,2" gives {0, 0.1, 0.2}. The
    // values keep the order in which they were given.
    std::vector<double> bounds{0.0};
    // Empty pieces are dropped, so a trailing or doubled ";" does no harm. A piece of blanks only
    // is not empty, fails as a number and makes the whole list invalid.
    for (const QString& part : text.split(';', Qt::SkipEmptyParts)) {
        const std::optional<double> value = CommandLineNumber(part);
        if (!value) return std::nullopt;
        bounds.push_back(*value);
    }
    // Only the filler is there: the text held no boundary at all.
    if (bounds.size() < 2) return std::nullopt;
    return bounds;
}

QString OutputFor(const QString& pattern, const QString& workbook) {
    QString out = pattern;
    // Every "{}" in the pattern is replaced, and only the last extension is cut off: for
    // "ore.v2.xlsx" the pattern "out/{}.png" gives "out/ore.v2.png". A pattern without "{}" comes
    // back unchanged.
    return out.replace(QStringLiteral("{}"), QFileInfo(workbook).completeBaseName());
}

int Run(const Job& job) {
    if (!job.analysisIn.isEmpty()) {
        try {
            core::Workspace workspace;
            project::OpenInto(workspace, project::Load(job.analysisIn));
            WritePicture(workspace, job.picture, job.report);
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
    const int threads = PoolSize(count);
    // The books in parallel share the CPUs among their bootstraps.
    const int fitThreads =
        threads > 1 ? std::max(1, PoolSize(std::numeric_limits<int>::max()) / threads) : 0;
    const auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            const QString& workbook = job.workbooks[i];
            Outcome outcome = RunWorkbook(job, workbook, fitThreads);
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
                if (outcome.ok && !outcome.mixtureNotes.isEmpty())
                    Print(stderr, outcome.mixtureNotes.join('\n') + '\n');
            }
            outcomes[static_cast<std::size_t>(i)] = std::move(outcome);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();

    int failed = 0;
    int whole = 0;      // books whose curve --split left whole
    int unfitted = 0;   // books whose general population --populations could not fit
    bool lost = false;  // the summary, refused by stdout
    QList<QStringList> summary = {{"Книга", "Строк", "Среднее", "Доля A, %", "Медиана A",
                                   "Медиана B", "Расхождение, %", "Ошибка", "Загрузка"}};
    if (job.mixture)
        summary.front() << QStringLiteral("Совокупностей") << QStringLiteral("Порог 1");
    if (job.topCut)
        summary.front() << QStringLiteral("Ураганный порог P99")
                        << QStringLiteral("Снято металла P99, %");
    for (const Outcome& outcome : outcomes) {
        if (!outcome.ok) ++failed;
        if (!outcome.splitProblem.isEmpty()) ++whole;
        if (outcome.mixtureProblem) ++unfitted;
        QStringList row = outcome.summary;
        while (row.size() < 7) row << QString();
        row << (outcome.ok ? QString() : outcome.message.section('\n', 0, 0)) << outcome.importLine;
        if (job.mixture) {
            row << outcome.mixtureColumns;
            while (row.size() < 11) row << QString();
        }
        if (job.topCut) {
            row << outcome.topCutColumns;
            while (row.size() < (job.mixture ? 13 : 11)) row << QString();
        }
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
              QStringLiteral("книг: %1, обработано: %2, с ошибками: %3%4%5\n")
                  .arg(count)
                  .arg(count - failed)
                  .arg(failed)
                  .arg(whole > 0 ? QStringLiteral(", не разделено: %1").arg(whole) : QString(),
                       unfitted > 0 ? QStringLiteral(", без совокупностей: %1").arg(unfitted)
                                    : QString()));
    return failed > 0 || lost ? 1 : 0;
}

}  // namespace batch
