#include "batch/cli.h"

#include <QDir>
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
#include <map>
#include <mutex>
#include <thread>

#include "analysis/calcmessages.h"
#include "batch/json.h"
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

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0.1"
#endif

namespace batch {

namespace {

// An argument as a message quotes it, and a file's name or path: short, however long it was given.
QString Short(const QString& text) { return platform::QuotedStart(text); }
QString Path(const QString& path) { return platform::QuotedPath(path); }

// The most of a bins file that is read: 1 MB.
constexpr qint64 kBinsFileLimit = 1024 * 1024;

// The workbooks that a glob names ("data/*.xlsx"): files of the folder whose names match, in
// name order.
QStringList Glob(const QString& pattern) {
    const QFileInfo info(pattern);
    QDir folder(info.path());
    QStringList files;
    for (const QFileInfo& file :
         folder.entryInfoList({info.fileName()}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        files << file.filePath();
    return files;
}

// Writes text to a file, replacing it only when complete; throws platform::Error naming it.
void WriteText(const QString& path, const QByteArray& bytes) { platform::ReplaceFile(path, bytes); }

QByteArray CsvBytes(const QList<QStringList>& rows) {
    return QByteArray("\xEF\xBB\xBF") + SemicolonSeparated(rows).toUtf8();
}

// The picture of a workspace: a bitmap as the window saves it (.bmp, .png), the report drawing
// (.svg, .pdf, and .png with --report) with the legend and the tables the window's report gives.
void WritePicture(const core::Workspace& workspace, const QString& path, bool withReport) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if ((suffix == "bmp" || suffix == "png") && !withReport) {
        graph::SavePicture(workspace.Picture(), path, suffix == "png" ? "png" : "bmp");
        return;
    }
    const report::PictureInputs inputs = workspace.PictureInputs();
    const report::ReportContent content =
        withReport ? workspace.ReportContent(true) : report::ReportContent{};
    if (suffix == "svg")
        report::WriteSvg(path, inputs, content);
    else if (suffix == "pdf")
        report::WritePdf(path, inputs, content);
    else
        report::WritePng(path, inputs, content);
}

// The numbers of --composite and --trim-below/--trim-above, read as the import dialog reads its
// boxes ("2,5" and "2.5", "−99"); nullopt for an empty text or one the box would refuse.
std::optional<double> CompositeLength(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    try {
        return analysis::ReadCompositeLength(1, text);
    } catch (const analysis::ImportFieldError&) {
        return std::nullopt;
    }
}

std::optional<double> TrimLimit(analysis::ImportField field, const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    try {
        return analysis::ReadTrimLimit(1, field, text);
    } catch (const analysis::ImportFieldError&) {
        return std::nullopt;
    }
}

// "Rock=Ox,Tr": the column (letters or a header name) before the first "=", the values after it
// split at commas; nullopt without a column or a value.
std::optional<analysis::RowFilter> Filter(const QString& text) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) return std::nullopt;
    analysis::RowFilter filter;
    filter.column = text.left(equals).trimmed();
    for (const QString& value : text.mid(equals + 1).split(QLatin1Char(',')))
        if (!value.trimmed().isEmpty()) filter.values << value.trimmed();
    if (filter.column.isEmpty() || filter.values.isEmpty()) return std::nullopt;
    return filter;
}

// The import of a data set as the job's options give it.
analysis::AssayRequest RequestOf(const Job& job, int dataSet, const QString& workbook) {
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
    return request;
}

// A drag over the points of a data set whose boundaries lie in the segment's range: pressed
// just left of the first, moved and released just right of the last, with the data set owning
// new selections as ticking it last makes it. Throws platform::Error when no point lies there.
void DragOver(core::Workspace& workspace, const SegmentJob& segment) {
    const int d = segment.dataSet;
    const MainState& state = workspace.State();
    const int bins = d == 1 ? state.BinCount1 : d == 2 ? state.BinCount2 : state.BinCount3;
    const graph::PointsData& points = workspace.Points();
    const DoubleArray& x = d == 1 ? points.PlotX1 : d == 2 ? points.PlotX2 : points.PlotX3;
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
                .arg(d)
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

struct Outcome {
    bool ok = false;
    QString message;
    QStringList summary;       // the summary CSV's row
    QString importLine;        // what the import read, as the line under the window's data grid
    std::optional<Json> json;  // the book's object, with --json
};

// Whether --json gathers the books into one array: several books and no "{}" in the name.
bool JsonArray(const Job& job) { return job.workbooks.size() > 1 && !job.json.contains("{}"); }

// One workbook through the job.
Outcome RunWorkbook(const Job& job, const QString& workbook) {
    Outcome outcome;
    const QString name = QFileInfo(workbook).fileName();
    outcome.summary << Path(name);
    try {
        core::Workspace workspace;
        workspace.Import(1, RequestOf(job, 1, workbook), job.rules);
        outcome.importLine = workspace.Set(1).summaryLine;
        const QString coefficient = platform::FloatToStr(*CommandLineNumber(job.coefficient));
        if (job.axis == graph::XScale::Linear) workspace.SetScale(graph::XScale::Linear);
        // The box acts when its text changes.
        const int which = job.axis == graph::XScale::Linear ? 1 : 0;
        if (coefficient !=
            (which == 0 ? workspace.Texts().logCoefficient : workspace.Texts().linearCoefficient))
            workspace.SetCoefficient(which, coefficient);
        if (job.autoBins > 0)
            workspace.SetBinsFromData(1, job.autoBins, !job.coefficientGiven);
        else
            workspace.SetBins(1, job.bins);
        workspace.SetShown(1, true);
        // The samples as the user adds them: imported, their bins typed or copied, ticked.
        for (const SampleJob& sample : job.samples) {
            const Job& options = *sample.options;
            const QString book = sample.book.isEmpty() ? workbook : sample.book;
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
            partition = workspace.Split(
                1, job.share, job.share ? platform::FloatToStr(*job.share * 100) : QString());
        if (!job.json.isEmpty())
            outcome.json = BookJson(workbook, workspace, {job.split, partition});
        if (job.showSplit && partition && partition->bends) {
            workspace.ShowSplit(true);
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
        outcome.summary << QString::number(workspace.Set(1).Rows())
                        << PaperNumber(workspace.State().MeanContent1);
        if (partition && partition->bends) {
            outcome.summary << PaperNumber(partition->share * 100)
                            << PaperNumber(partition->lower.median)
                            << PaperNumber(partition->upper.median)
                            << PaperNumber(partition->misfitPercent);
        } else {
            outcome.summary << QString() << QString() << QString() << QString();
        }
        outcome.ok = true;
    } catch (const std::exception& error) {
        const auto* own = dynamic_cast<const platform::Error*>(&error);
        outcome.message = own != nullptr ? own->Text() : QString::fromUtf8(error.what());
        if (!job.json.isEmpty()) outcome.json = BookErrorJson(workbook, outcome.message);
    }
    return outcome;
}

// The file a name stands for, however it is spelled: "./", ".." and symbolic links resolved. A
// file not there yet is its folder's such path and its own name; a link to one, where the link
// points.
QString FileIdentity(const QString& path) {
    QFileInfo info(path);
    for (int hop = 0; hop < 40 && info.isSymLink() && !info.exists(); ++hop)
        info.setFile(info.symLinkTarget());
    if (info.exists()) return info.canonicalFilePath();
    const QString folder = QDir::cleanPath(info.absolutePath());
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return (canonical.isEmpty() ? folder : canonical) + QLatin1Char('/') + info.fileName();
}

// Why the run would lose a file: an output that is one of its inputs, or two outputs that are one
// file (two books whose names differ only in folder or extension, a book given twice, two options
// of one name). Nothing when every output is a file of its own.
std::optional<QString> OutputClash(const Job& job, const QStringList& otherInputs) {
    QStringList inputs = job.workbooks;
    if (!job.analysisIn.isEmpty()) inputs << job.analysisIn;
    inputs << otherInputs;
    std::map<QString, QString> read;  // identity → the name given
    for (const QString& input : inputs) read.emplace(FileIdentity(input), input);

    struct Output {
        QString option, name, book;
    };
    std::vector<Output> outputs;
    const QStringList books = job.analysisIn.isEmpty() ? job.workbooks : QStringList{QString()};
    const auto perBook = [&](const char* option, const QString& pattern) {
        if (pattern.isEmpty()) return;
        for (const QString& book : books)
            outputs.push_back({QLatin1String(option),
                               book.isEmpty() ? pattern : OutputFor(pattern, book), book});
    };
    perBook("--picture", job.picture);
    perBook("--table", job.table);
    perBook("--analysis", job.analysisOut);
    if (!job.summary.isEmpty()) outputs.push_back({"--summary", job.summary, {}});
    if (JsonArray(job))
        outputs.push_back({"--json", job.json, {}});
    else
        perBook("--json", job.json);

    std::map<QString, const Output*> written;  // identity → the first output of that file
    for (const Output& output : outputs) {
        const QString identity = FileIdentity(output.name);
        if (const auto input = read.find(identity); input != read.end())
            return QStringLiteral("%1 «%2» заменил бы входной файл «%3» этого запуска: выходной "
                                  "файл не может быть входным, укажите другое имя")
                .arg(output.option, Path(output.name), Path(input->second));
        const auto [first, fresh] = written.emplace(identity, &output);
        if (fresh) continue;
        const Output& other = *first->second;
        if (other.option != output.option)
            return QStringLiteral("%1 «%2» и %3 «%4» — один и тот же файл: укажите разные имена")
                .arg(other.option, Path(other.name), output.option, Path(output.name));
        if (FileIdentity(other.book) == FileIdentity(output.book))
            return QStringLiteral("книга «%1» задана дважды: её файл %2 «%3» записался бы два "
                                  "раза")
                .arg(Path(output.book), output.option, Path(output.name));
        return QStringLiteral("книги «%1» и «%2» дают один файл %3 «%4»: «{}» — имя книги без "
                              "папки и расширения; обработайте их в разных запусках или "
                              "переименуйте")
            .arg(Path(other.book), Path(output.book), output.option, Path(output.name));
    }
    return std::nullopt;
}

}  // namespace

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

QString UsageText() {
    return QStringLiteral(
        "Использование: velmora-batch АНАЛИЗ.velmora --picture ФАЙЛ.bmp|png|svg|pdf [--report]\n"
        "  или: velmora-batch --workbook КНИГА [--sheet N] [--first-row R]\n"
        "         (--weight СТОЛБЕЦ | --from СТОЛБЕЦ --to СТОЛБЕЦ | --no-weight) --content "
        "СТОЛБЕЦ\n"
        "         [--hole СТОЛБЕЦ] [--composite L] [--where СТОЛБЕЦ=ЗНАЧЕНИЕ[,…]]…\n"
        "         [--trim-below X] [--trim-above X] [--zeros below-first|exclude]\n"
        "         (--bins \"0,1;0,2;…\" | --bins-file ФАЙЛ | --auto-bins N)\n"
        "         [--axis log|linear] [--coefficient C] [--split [ДОЛЯ]] [--show-split] [--picture "
        "ФАЙЛ]\n"
        "         [--table ФАЙЛ.csv] [--analysis ФАЙЛ.velmora] [--summary ФАЙЛ.csv] [--json "
        "ФАЙЛ.json]\n"
        "  или: velmora-batch --each ШАБЛОН … (или несколько --workbook)\n");
}

QString HelpText() {
    return UsageText() +
           QStringLiteral(
               "\nСтроит вероятностный график и таблицы «Популяции» без окна, тем же путём, что и\n"
               "программа velmora: загрузка, карманы, расчёт, рисунок, разделение на две "
               "совокупности.\n"
               "\n"
               "  --workbook КНИГА     книга (.xlsx, .ods, .xls, .csv, GeoEAS, таблица через\n"
               "                       пробелы); можно повторить\n"
               "  --each ШАБЛОН        все книги по шаблону, например \"данные/*.xlsx\"\n"
               "  --sheet N            номер листа (1)\n"
               "  --first-row R        первая строка данных (1)\n"
               "  --weight СТОЛБЕЦ     столбец интервала (веса): буквы или название в строке над "
               "данными\n"
               "  --from СТОЛБЕЦ, --to СТОЛБЕЦ   вместо --weight: «От» и «До», вес строки — "
               "«До» − «От»\n"
               "  --no-weight          вместо --weight: без веса, каждая проба весит 1\n"
               "  --content СТОЛБЕЦ    столбец содержания: буквы или название\n"
               "  --hole СТОЛБЕЦ       столбец скважины\n"
               "  --composite L        композиты длиной L м по скважинам (нужны --from и --to)\n"
               "  --where СТОЛБЕЦ=ЗНАЧЕНИЯ   только строки, где в столбце одно из значений "
               "через\n"
               "                       запятую; можно повторить — должны выполняться все\n"
               "  --trim-below X       значения меньше X — пропуски (по умолчанию -1e21)\n"
               "  --trim-above X       значения от X и больше — пропуски (по умолчанию 1e21)\n"
               "  --zeros below-first|exclude   содержания не больше 0: «ниже первой границы» "
               "(по\n"
               "                       умолчанию) или «исключить»\n"
               "  --below-limit half|limit|zero   «<x» читать как x/2 (по умолчанию), x или 0\n"
               "  --missing zero|skip  коды «н/о» и пустые содержания: как 0 (по умолчанию) или "
               "пропуск\n"
               "  --bins СПИСОК        границы карманов через «;», например \"0,1;0,2;0,5;1\"\n"
               "  --bins-file ФАЙЛ     границы карманов из файла, по одной в строке (или через "
               "«;»),\n"
               "                       не больше 1 МБ\n"
               "  --auto-bins N        карманы по данным: N классов на декаду (лог.) или N классов "
               "(лин.)\n"
               "  --axis log|linear    шкала оси X (log)\n"
               "  --coefficient C      коэффициент к шкале X (1; с --auto-bins на лог. оси без\n"
               "                       него — степень 10, чьи три декады вмещают больше всего\n"
               "                       веса проб)\n"
               "  --split [ДОЛЯ]       разделить на две совокупности; ДОЛЯ нижней в %, по "
               "умолчанию — по кривой\n"
               "  --show-split         нарисовать обе совокупности на рисунке (как «Показать на "
               "графике»)\n"
               "  --set 2|3            дальше — параметры выборки 1 (2) или выборки 2 (3): "
               "книга\n"
               "                       (--workbook, по умолчанию та же), лист, столбцы, правила, "
               "отбор\n"
               "                       и карманы; без своих карманов — карманы генеральной\n"
               "                       совокупности, как «Копир. карманы»\n"
               "  --segment НАБОР:ОТ-ДО   отрезок по точкам набора 1, 2 или 3 с границами от ОТ до "
               "ДО,\n"
               "                       как протяжка мыши над ними; можно повторить\n"
               "  --picture ФАЙЛ       рисунок: .bmp и .png — как «Сохранить рисунок как...»,\n"
               "                       .svg и .pdf — рисунок для отчёта\n"
               "  --report             с легендой и таблицами (для .svg, .pdf, .png)\n"
               "  --table ФАЙЛ.csv     таблицы «Популяции», как «Сохранить CSV...»\n"
               "  --analysis ФАЙЛ      анализ (.velmora), который открывается в программе\n"
               "  --summary ФАЙЛ.csv   сводка по книгам: строки, среднее, доля, медианы, "
               "расхождение,\n"
               "                       строка загрузки (по умолчанию при нескольких книгах — в\n"
               "                       стандартный вывод)\n"
               "  --json ФАЙЛ.json     статистика, классы, пропуски, разделение книги в JSON; при\n"
               "                       нескольких книгах — массив в одном файле или с «{}» файл "
               "на книгу\n"
               "  --help, --version\n"
               "\n"
               "При нескольких книгах в именах выходных файлов «{}» заменяется именем книги без\n"
               "папки и расширения: --picture \"рисунки/{}.png\". Книги, у которых это имя одно\n"
               "(a/x.csv и b/x.csv, x.csv и x.xlsx), в одном запуске не обрабатываются. Выходной\n"
               "файл не может быть входным (книгой, анализом, файлом карманов) или другим\n"
               "выходным, в том числе через «./» или ссылку; ссылка остаётся, пишется файл, на\n"
               "который она указывает. Числа принимаются с запятой и с точкой.\n"
               "\n"
               "Код выхода: 0 — все книги обработаны, 1 — некоторые нет (каждая названа в "
               "stderr),\n"
               "2 — ошибка в командной строке (книги не читаются, ничего не записывается).\n");
}

QString VersionText() {
    return QStringLiteral("velmora-batch %1\n").arg(QStringLiteral(VELMORA_VERSION));
}

namespace {

// --segment SET:FROM-TO, numbers with either separator; nullopt when it is not so.
std::optional<SegmentJob> SegmentOf(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    bool ok = false;
    SegmentJob segment;
    segment.dataSet = text.left(colon).trimmed().toInt(&ok);
    if (!ok || segment.dataSet < 1 || segment.dataSet > 3) return std::nullopt;
    const QString range = text.mid(colon + 1).trimmed();
    const qsizetype dash = range.indexOf(QLatin1Char('-'), 1);
    if (dash < 0) return std::nullopt;
    const std::optional<double> from = CommandLineNumber(range.left(dash));
    const std::optional<double> to = CommandLineNumber(range.mid(dash + 1));
    if (!from || !to || !(*from < *to)) return std::nullopt;
    segment.from = *from;
    segment.to = *to;
    return segment;
}

Parsed ParseArguments(const QStringList& arguments) {
    Parsed parsed;
    Job& job = parsed.job;
    auto fail = [&parsed](const QString& text) {
        parsed.what = Parsed::What::Error;
        parsed.error = text;
        return parsed;
    };
    bool binsGiven = false;
    bool noWeight = false;
    QStringList inputs;  // read by the run besides the workbooks and the analysis
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto value = [&](QString& into) {
            if (i + 1 >= arguments.size()) return false;
            into = arguments[++i];
            return true;
        };
        QString v;
        if (a == "--help" || a == "-h") {
            parsed.what = Parsed::What::Help;
            return parsed;
        }
        if (a == "--version") {
            parsed.what = Parsed::What::Version;
            return parsed;
        }
        static const QStringList kValued = {
            "--workbook",    "--each",        "--sheet",   "--first-row", "--auto-bins",
            "--weight",      "--content",     "--bins",    "--bins-file", "--axis",
            "--coefficient", "--below-limit", "--missing", "--picture",   "--table",
            "--analysis",    "--summary",     "--json",    "--segment"};
        // The import's choices beyond the weight and content columns.
        static const QStringList kImportValued = {"--from",       "--to",    "--hole",
                                                  "--composite",  "--where", "--trim-below",
                                                  "--trim-above", "--zeros"};
        if (a == "--report") {
            job.report = true;
        } else if (a == "--no-weight") {
            noWeight = true;
        } else if (a == "--show-split") {
            job.showSplit = true;
        } else if (a == "--split") {
            job.split = true;
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith("--")) {
                const std::optional<double> share = CommandLineNumber(arguments[++i]);
                if (!share || !(*share > 0 && *share < 100))
                    return fail(QStringLiteral("доля нижней совокупности «%1» должна быть числом "
                                               "больше 0 и меньше 100")
                                    .arg(Short(arguments[i])));
                job.share = *share / 100;
            }
        } else if (a.startsWith("--")) {
            if (!kValued.contains(a) && !kImportValued.contains(a))
                return fail(QStringLiteral("неизвестный параметр «%1»").arg(Short(a)));
            if (!value(v)) return fail(QStringLiteral("после «%1» нужно значение").arg(a));
            if (a == "--workbook") {
                job.workbooks << v;
            } else if (a == "--each") {
                const QStringList files = Glob(v);
                if (files.isEmpty())
                    return fail(QStringLiteral("по шаблону «%1» нет ни одного файла").arg(Path(v)));
                job.workbooks << files;
            } else if (a == "--sheet" || a == "--first-row" || a == "--auto-bins") {
                bool ok = false;
                const int n = v.toInt(&ok);
                if (!ok || n < 1)
                    return fail(QStringLiteral("«%1» для %2 должно быть целым числом от 1")
                                    .arg(Short(v), a));
                (a == "--sheet" ? job.sheet : a == "--first-row" ? job.firstRow : job.autoBins) = n;
                if (a == "--auto-bins") binsGiven = true;
            } else if (a == "--weight") {
                job.weight = v;
            } else if (a == "--content") {
                job.content = v;
            } else if (a == "--from") {
                job.from = v;
            } else if (a == "--to") {
                job.to = v;
            } else if (a == "--hole") {
                job.hole = v;
            } else if (a == "--composite") {
                const std::optional<double> length = CompositeLength(v);
                if (!length)
                    return fail(QStringLiteral("--composite «%1»: нужна длина композита в метрах "
                                               "— число больше 0")
                                    .arg(Short(v)));
                job.composite = *length;
            } else if (a == "--where") {
                std::optional<analysis::RowFilter> filter = Filter(v);
                if (!filter)
                    return fail(QStringLiteral("--where «%1»: нужно СТОЛБЕЦ=ЗНАЧЕНИЕ или "
                                               "СТОЛБЕЦ=ЗНАЧЕНИЕ,ЗНАЧЕНИЕ…")
                                    .arg(Short(v)));
                job.filters.push_back(std::move(*filter));
            } else if (a == "--trim-below" || a == "--trim-above") {
                const bool below = a == "--trim-below";
                const std::optional<double> limit = TrimLimit(
                    below ? analysis::ImportField::TrimBelow : analysis::ImportField::TrimAbove, v);
                if (!limit)
                    return fail(QStringLiteral("%1 «%2»: нужно число, например -99 или 1e21")
                                    .arg(a, Short(v)));
                (below ? job.rules.trimBelow : job.rules.trimAbove) = *limit;
            } else if (a == "--zeros") {
                if (v == "below-first")
                    job.rules.nonPositive = analysis::NonPositiveRule::BelowFirstBound;
                else if (v == "exclude")
                    job.rules.nonPositive = analysis::NonPositiveRule::Exclude;
                else
                    return fail(QStringLiteral("--zeros «%1»: нужно below-first или exclude")
                                    .arg(Short(v)));
            } else if (a == "--bins" || a == "--bins-file") {
                QString list = v;
                if (a == "--bins-file") {
                    QFile file(v);
                    if (!file.open(QIODevice::ReadOnly))
                        return fail(QStringLiteral("файл карманов «%1» не открывается: %2")
                                        .arg(Path(v), file.errorString()));
                    // A list of boundaries is a few hundred bytes; the bound keeps a device or a
                    // wrong file from filling the memory.
                    const QByteArray bytes = file.read(kBinsFileLimit + 1);
                    if (bytes.size() > kBinsFileLimit)
                        return fail(QStringLiteral("файл карманов «%1» больше 1 МБ: это не список "
                                                   "границ — по одной в строке или через «;»")
                                        .arg(Path(v)));
                    list = QString::fromUtf8(bytes).replace('\n', ';').replace('\r', ';');
                    inputs << v;
                }
                const std::optional<std::vector<double>> bounds = BoundaryList(list);
                if (!bounds)
                    return fail(QStringLiteral("границы карманов «%1» — не список чисел через «;»")
                                    .arg(Short(list)));
                job.bins = *bounds;
                binsGiven = true;
            } else if (a == "--axis") {
                if (v != "log" && v != "linear")
                    return fail(QStringLiteral("ось «%1»: нужно log или linear").arg(Short(v)));
                job.axis = v == "log" ? graph::XScale::Logarithmic : graph::XScale::Linear;
            } else if (a == "--coefficient") {
                const std::optional<double> c = CommandLineNumber(v);
                if (!c || !(*c > 0))
                    return fail(QStringLiteral("коэффициент «%1» должен быть числом больше 0")
                                    .arg(Short(v)));
                job.coefficient = v;
                job.coefficientGiven = true;
            } else if (a == "--below-limit") {
                if (v == "half")
                    job.rules.belowLimit = analysis::BelowLimitRule::Half;
                else if (v == "limit")
                    job.rules.belowLimit = analysis::BelowLimitRule::Limit;
                else if (v == "zero")
                    job.rules.belowLimit = analysis::BelowLimitRule::Zero;
                else
                    return fail(QStringLiteral("--below-limit «%1»: нужно half, limit или zero")
                                    .arg(Short(v)));
            } else if (a == "--missing") {
                if (v != "zero" && v != "skip")
                    return fail(
                        QStringLiteral("--missing «%1»: нужно zero или skip").arg(Short(v)));
                job.rules.missing =
                    v == "skip" ? analysis::MissingRule::SkipRow : analysis::MissingRule::Zero;
            } else if (a == "--picture") {
                job.picture = v;
            } else if (a == "--table") {
                job.table = v;
            } else if (a == "--analysis") {
                job.analysisOut = v;
            } else if (a == "--summary") {
                job.summary = v;
            } else if (a == "--json") {
                job.json = v;
            } else if (a == "--segment") {
                const std::optional<SegmentJob> segment = SegmentOf(v);
                if (!segment)
                    return fail(QStringLiteral("--segment «%1»: нужно НАБОР:ОТ-ДО, набор 1, 2 или "
                                               "3, ОТ меньше ДО, например 1:0,5-1,5")
                                    .arg(Short(v)));
                job.segments.push_back(*segment);
            }
        } else if (a.endsWith(".velmora", Qt::CaseInsensitive) && job.analysisIn.isEmpty()) {
            job.analysisIn = a;
        } else {
            job.workbooks << a;
        }
    }

    if (!job.picture.isEmpty()) {
        const QString suffix = QFileInfo(job.picture).suffix().toLower();
        if (suffix != "bmp" && suffix != "png" && suffix != "svg" && suffix != "pdf")
            return fail(QStringLiteral("рисунок «%1»: расширение .bmp, .png, .svg или .pdf")
                            .arg(Path(job.picture)));
        if (suffix == "bmp" && job.report)
            return fail(
                QStringLiteral("--report: .bmp — картинка окна без легенды; для отчёта "
                               "укажите .png, .svg или .pdf"));
    }
    if (!job.analysisIn.isEmpty()) {
        if (!job.workbooks.isEmpty())
            return fail(QStringLiteral("анализ и книги в одном запуске: выберите одно"));
        if (job.picture.isEmpty()) return fail(QStringLiteral("для анализа нужен --picture ФАЙЛ"));
        if (!job.json.isEmpty())
            return fail(
                QStringLiteral("--json пишется при расчёте книг, не для сохранённого анализа"));
        if (const std::optional<QString> clash = OutputClash(job, inputs)) return fail(*clash);
        return parsed;
    }
    if (job.workbooks.isEmpty()) return fail(QStringLiteral("не задана ни одна книга"));
    // One way of weighing the rows.
    const bool fromTo = !job.from.isEmpty() || !job.to.isEmpty();
    if (int(!job.weight.isEmpty()) + int(fromTo) + int(noWeight) > 1)
        return fail(
            QStringLiteral("вес задаётся одним способом: --weight СТОЛБЕЦ, --from и --to "
                           "или --no-weight"));
    if (fromTo && (job.from.isEmpty() || job.to.isEmpty()))
        return fail(QStringLiteral("--from и --to задаются вместе: вес строки — «До» − «От»"));
    if (job.weight.isEmpty() && !fromTo && !noWeight)
        return fail(QStringLiteral("нужен вес: --weight СТОЛБЕЦ, --from и --to или --no-weight"));
    job.weightForm = fromTo     ? analysis::WeightForm::FromTo
                     : noWeight ? analysis::WeightForm::None
                                : analysis::WeightForm::Column;
    if (job.content.isEmpty()) return fail(QStringLiteral("нужен --content СТОЛБЕЦ"));
    if (job.composite > 0 && !fromTo)
        return fail(
            QStringLiteral("--composite: композиты делаются из интервалов, нужны --from "
                           "и --to"));
    if (!(job.rules.trimBelow < job.rules.trimAbove))
        return fail(QStringLiteral("--trim-below %1 не меньше --trim-above %2: нижний предел "
                                   "должен быть меньше верхнего")
                        .arg(platform::FloatToStr(job.rules.trimBelow),
                             platform::FloatToStr(job.rules.trimAbove)));
    if (!binsGiven)
        return fail(QStringLiteral("нужны карманы: --bins, --bins-file или --auto-bins"));
    if (job.workbooks.size() > 1) {
        for (const QString* pattern : {&job.picture, &job.table, &job.analysisOut})
            if (!pattern->isEmpty() && !pattern->contains("{}"))
                return fail(QStringLiteral("при нескольких книгах в имени «%1» нужно «{}» — оно "
                                           "заменяется именем книги")
                                .arg(Path(*pattern)));
    }
    if (const std::optional<QString> clash = OutputClash(job, inputs)) return fail(*clash);
    return parsed;
}

// The options of a data set: its book, sheet, columns, rules, filters and bins. A flag of these
// takes no value.
const QStringList kSetOptions = {
    "--workbook", "--sheet",       "--first-row", "--weight", "--content",    "--from",
    "--to",       "--hole",        "--composite", "--where",  "--trim-below", "--trim-above",
    "--zeros",    "--below-limit", "--missing",   "--bins",   "--bins-file",  "--auto-bins"};
const QStringList kSetFlags = {"--no-weight"};
const QStringList kBinOptions = {"--bins", "--bins-file", "--auto-bins"};

Parsed Refused(const QString& text) {
    Parsed failed;
    failed.what = Parsed::What::Error;
    failed.error = text;
    return failed;
}

}  // namespace

Parsed ParseCommandLine(const QStringList& arguments) {
    // The options after --set 2 (or 3) up to the next --set are sample 1's (or sample 2's); the
    // others, wherever they stand, are the run's and the general population's.
    QStringList general;
    struct Sample {
        int dataSet = 0;
        QStringList arguments;
    };
    std::vector<Sample> samples;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == "--help" || a == "-h" || a == "--version") return ParseArguments({a});
        if (a == "--set") {
            if (i + 1 >= arguments.size())
                return Refused(QStringLiteral("после «--set» нужно значение"));
            const QString v = arguments[++i];
            bool ok = false;
            const int set = v.toInt(&ok);
            if (!ok || set < 2 || set > 3)
                return Refused(QStringLiteral("--set «%1»: нужно 2 (выборка 1) или 3 (выборка "
                                              "2); параметры до первого --set — генеральной "
                                              "совокупности")
                                   .arg(Short(v)));
            for (const Sample& sample : samples)
                if (sample.dataSet == set)
                    return Refused(QStringLiteral("--set %1 задан дважды").arg(set));
            samples.push_back({set, {}});
            continue;
        }
        if (!samples.empty() && kSetFlags.contains(a)) {
            samples.back().arguments << a;
        } else if (!samples.empty() && kSetOptions.contains(a)) {
            samples.back().arguments << a;
            if (i + 1 < arguments.size()) samples.back().arguments << arguments[++i];
        } else {
            general << a;
        }
    }
    Parsed parsed = ParseArguments(general);
    if (parsed.what != Parsed::What::Run) return parsed;
    if (!samples.empty() && !parsed.job.analysisIn.isEmpty())
        return Refused(
            QStringLiteral("--set: наборы задаются при расчёте книг, не для сохранённого анализа"));
    for (const Sample& sample : samples) {
        SampleJob job;
        job.dataSet = sample.dataSet;
        QStringList own = sample.arguments;
        for (const QString& option : kBinOptions) job.ownBins = job.ownBins || own.contains(option);
        if (!job.ownBins)
            own << "--bins"
                << "1";  // the general population's are taken instead
        const qsizetype book = own.indexOf("--workbook");
        if (book >= 0 && book + 1 < own.size()) {
            job.book = own[book + 1];
            own.remove(book, 2);
        }
        if (own.contains("--workbook"))
            return Refused(QStringLiteral("--set %1: одна книга на набор").arg(sample.dataSet));
        Parsed options = ParseArguments(own << "--workbook"
                                            << "-");
        if (options.what != Parsed::What::Run)
            return Refused(QStringLiteral("--set %1: %2").arg(sample.dataSet).arg(options.error));
        job.options = std::make_shared<const Job>(std::move(options.job));
        parsed.job.samples.push_back(std::move(job));
    }
    // A sample's book and bins file are inputs of the run too: no output may replace them.
    QStringList sampleInputs;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const QStringList& own = samples[k].arguments;
        for (qsizetype i = 0; i + 1 < own.size(); ++i)
            if (own[i] == "--bins-file") sampleInputs << own[i + 1];
        if (!parsed.job.samples[k].book.isEmpty()) sampleInputs << parsed.job.samples[k].book;
    }
    if (!sampleInputs.isEmpty())
        if (const std::optional<QString> clash = OutputClash(parsed.job, sampleInputs))
            return Refused(*clash);
    for (const SegmentJob& segment : parsed.job.segments) {
        const bool given =
            segment.dataSet == 1 ||
            std::any_of(parsed.job.samples.begin(), parsed.job.samples.end(),
                        [&](const SampleJob& s) { return s.dataSet == segment.dataSet; });
        if (!given)
            return Refused(QStringLiteral("--segment %1: набор %1 не задан — добавьте --set %1")
                               .arg(segment.dataSet));
    }
    return parsed;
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
    const auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            const QString& workbook = job.workbooks[i];
            Outcome outcome = RunWorkbook(job, workbook);
            {
                const std::lock_guard lock(printing);
                Print(stderr,
                      outcome.ok
                          ? QStringLiteral("%1: готово, строк %2; %3\n")
                                .arg(Path(workbook), outcome.summary.value(1), outcome.importLine)
                          : QStringLiteral("%1: ошибка\n%2\n")
                                .arg(Path(workbook), outcome.message));
            }
            outcomes[static_cast<std::size_t>(i)] = std::move(outcome);
        }
    };
    const int threads =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::max(count, 1));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();

    int failed = 0;
    bool lost = false;  // the summary, refused by stdout
    QList<QStringList> summary = {{"Книга", "Строк", "Среднее", "Доля A, %", "Медиана A",
                                   "Медиана B", "Расхождение, %", "Ошибка", "Загрузка"}};
    for (const Outcome& outcome : outcomes) {
        if (!outcome.ok) ++failed;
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
    if (!job.summary.isEmpty()) {
        try {
            WriteText(job.summary, CsvBytes(summary));
        } catch (const platform::Error& error) {
            Print(stderr, error.Text() + "\n");
            return 1;
        }
    } else if (several) {
        if (!PrintOut(SemicolonSeparated(summary), QStringLiteral("сводка"))) lost = true;
    }
    if (several)
        Print(stderr, QStringLiteral("книг: %1, обработано: %2, с ошибками: %3\n")
                          .arg(count)
                          .arg(count - failed)
                          .arg(failed));
    return failed > 0 || lost ? 1 : 0;
}

}  // namespace batch
