/*
 * Turns the words of a command line into a checked Job, or into one message saying why the run is
 * refused, and builds the help from the same option table. ParseCommandLine deals the arguments
 * out between the general population and the samples and hands each share to ParseArguments, which
 * looks the options up in the table and lets the row's apply function write into a Reading. A
 * value is checked in apply; rules between options wait until the whole share is read, so they do
 * not depend on the order given. OutputClash compares the files themselves and comes after those
 * rules. The table is built once and also serves OptionNames, which names an import field by its
 * option.
 */
#include "batch/options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <limits>
#include <map>

#include "analysis/mixture.h"
#include "core/workspace.h"
#include "platform/convert.h"

#ifndef VELMORA_VERSION
// Used when the build defines no version. It has to be a string literal, because VersionText
// passes it to QStringLiteral.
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
    // Empty both when the folder is missing and when nothing in it matches; the caller turns that
    // into a refusal.
    return files;
}

// The numbers of --composite and --trim-below/--trim-above, read as the import dialog reads its
// boxes ("2,5" and "2.5", "−99"); nullopt for an empty text or one the box would refuse.
std::optional<double> CompositeLength(const QString& text) {
    // A blank text is settled here, before the reader sees it, so that an option with nothing in
    // it is refused instead of being taken as a box left empty.
    if (text.trimmed().isEmpty()) return std::nullopt;
    try {
        return analysis::ReadCompositeLength(DataSetId::General, text);
    } catch (const analysis::ImportFieldError&) {
        // The dialog's own message is dropped: the option's apply function writes one that quotes
        // the option and the text given.
        return std::nullopt;
    }
}

// Reads one limit by itself. Whether the lower lies below the upper is left to ParseArguments,
// since the two options may come in either order.
std::optional<double> TrimLimit(analysis::ImportField field, const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    try {
        return analysis::ReadTrimLimit(DataSetId::General, field, text);
    } catch (const analysis::ImportFieldError&) {
        return std::nullopt;
    }
}

// "Rock=Ox,Tr": the column (letters or a header name) before the first "=", the values after it
// split at commas; nullopt without a column or a value.
std::optional<analysis::RowFilter> Filter(const QString& text) {
    // The first "=" ends the column, so a value may contain "=" but a header name may not.
    // "Rock=Ox,,Tr" gives column Rock and the values Ox and Tr; "=Ox" and "Rock=," are both
    // refused. A comma separates values wherever it stands, so no value can hold one.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) return std::nullopt;
    analysis::RowFilter filter;
    filter.column = text.left(equals).trimmed();
    for (const QString& value : text.mid(equals + 1).split(QLatin1Char(',')))
        if (!value.trimmed().isEmpty()) filter.values << value.trimmed();
    if (filter.column.isEmpty() || filter.values.isEmpty()) return std::nullopt;
    return filter;
}

// The file a name stands for, however it is spelled: "./", ".." and symbolic links resolved. A
// file not there yet is its folder's such path and its own name; a link to one, where the link
// points.
QString FileIdentity(const QString& path) {
    // isSymLink with exists false means a link whose target is not there yet, since exists follows
    // links. Each hop moves on to the target; the bound of 40 ends the walk when links point at
    // each other in a ring.
    QFileInfo info(path);
    for (int hop = 0; hop < 40 && info.isSymLink() && !info.exists(); ++hop)
        info.setFile(info.symLinkTarget());
    // canonicalFilePath gives an empty text for a file that does not exist, so it can be used
    // directly only on this branch.
    if (info.exists()) return info.canonicalFilePath();
    // For a file still to be written, the folder is resolved and the name appended, so
    // "out/../a.csv" and "a.csv" get one identity. When the folder is missing too, its cleaned
    // absolute path stands in; without that, two such files with the same name in different
    // folders would look like one.
    const QString folder = QDir::cleanPath(info.absolutePath());
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return (canonical.isEmpty() ? folder : canonical) + QLatin1Char('/') + info.fileName();
}

// Why the run would lose a file: an output that is one of its inputs, or two outputs that are one
// file (two books whose names differ only in folder or extension, a book given twice, two options
// of one name). Nothing when every output is a file of its own.
std::optional<QString> OutputClash(const Job& job, const QStringList& otherInputs) {
    // Takes part in both rounds of checking: ParseArguments calls it with the bins file it read,
    // and ParseCommandLine calls it again with the books and bins files of the samples. It looks
    // at the file system to resolve names but writes nothing.
    QStringList inputs = job.workbooks;
    if (!job.analysisIn.isEmpty()) inputs << job.analysisIn;
    inputs << otherInputs;
    // emplace keeps the first name when an input is given twice, which is harmless here: inputs
    // may repeat, and the name serves the message.
    std::map<QString, QString> read;  // identity → the name given
    for (const QString& input : inputs) read.emplace(FileIdentity(input), input);

    struct Output {
        QString option, name, book;
    };
    std::vector<Output> outputs;
    // A saved analysis has no books, so one empty name takes their place; perBook then uses the
    // pattern as it stands instead of filling it in through OutputFor.
    const QStringList books = job.analysisIn.isEmpty() ? job.workbooks : QStringList{QString()};
    const auto perBook = [&](const char* option, const QString& pattern) {
        if (pattern.isEmpty()) return;
        for (const QString& book : books)
            outputs.push_back(
                {QLatin1String(option), book.isEmpty() ? pattern : OutputFor(pattern, book), book});
    };
    perBook("--picture", job.picture);
    perBook("--table", job.table);
    perBook("--analysis", job.analysisOut);
    // Standard output is not a file and cannot clash, so it is left out of the comparison.
    if (!job.summary.isEmpty() && job.summary != QLatin1String(kStandardOutput))
        outputs.push_back({"--summary", job.summary, {}});
    // Where JsonArray holds, the books share a single file, which counts as one output; otherwise
    // each book has its own and the names must differ.
    if (JsonArray(job))
        outputs.push_back({"--json", job.json, {}});
    else
        perBook("--json", job.json);

    // The map points into outputs, so that vector must not grow from here on.
    std::map<QString, const Output*> written;  // identity → the first output of that file
    for (const Output& output : outputs) {
        const QString identity = FileIdentity(output.name);
        // Inputs are compared before the other outputs, so an output that is both an input and a
        // duplicate is reported as replacing the input.
        if (const auto input = read.find(identity); input != read.end())
            return QStringLiteral(
                       "%1 «%2» заменил бы входной файл «%3» этого запуска: выходной "
                       "файл не может быть входным, укажите другое имя")
                .arg(output.option, Path(output.name), Path(input->second));
        // When the identity is already there, emplace changes nothing and returns the earlier
        // entry, which gives the message both sides of the clash.
        const auto [first, fresh] = written.emplace(identity, &output);
        if (fresh) continue;
        const Output& other = *first->second;
        // Two different options naming one file, such as --table and --summary both given x.csv.
        // Past this test the option is the same, which can come only from perBook, so both outputs
        // have a book to name.
        if (other.option != output.option)
            return QStringLiteral("%1 «%2» и %3 «%4» — один и тот же файл: укажите разные имена")
                .arg(other.option, Path(other.name), output.option, Path(output.name));
        // Books are compared by identity, not by the text given: "x.csv" and "./x.csv" are one
        // book given twice and get this message. a/x.csv and b/x.csv are different books with the
        // same base name and fall through to the next one.
        if (FileIdentity(other.book) == FileIdentity(output.book))
            return QStringLiteral(
                       "книга «%1» задана дважды: её файл %2 «%3» записался бы два "
                       "раза")
                .arg(Path(output.book), output.option, Path(output.name));
        return QStringLiteral(
                   "книги «%1» и «%2» дают один файл %3 «%4»: «{}» — имя книги без "
                   "папки и расширения; обработайте их в разных запусках или "
                   "переименуйте")
            .arg(Path(other.book), Path(output.book), output.option, Path(output.name));
    }
    return std::nullopt;
}

using Takes = Option::Takes;

// The help's lines, as wide as a terminal's.
constexpr qsizetype kHelpWidth = 79;
using Value = std::optional<QString>;
using Refusal = std::optional<QString>;

// The most resamples --bootstrap takes: far more than 95 % intervals need, few enough to end.
constexpr int kMaxBootstrap = 100000;

// A whole number from 1 for --sheet, --first-row and --auto-bins.
Refusal WholeFrom1(const QString& value, const char* option, int& into) {
    // toInt also clears ok for a number too large for an int, so "99999999999" is refused like
    // "abc". On refusal the target keeps its value.
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < 1)
        return QStringLiteral("«%1» для %2 должно быть целым числом от 1")
            .arg(Short(value), QLatin1String(option));
    into = n;
    return std::nullopt;
}

// Serves both limits: below chooses the option's name for the message, the dialog field the text
// is read as, and the rule that receives the number.
Refusal Trim(Reading& r, const QString& value, bool below) {
    const char* option = below ? "--trim-below" : "--trim-above";
    const std::optional<double> limit = TrimLimit(
        below ? analysis::ImportField::TrimBelow : analysis::ImportField::TrimAbove, value);
    if (!limit)
        return QStringLiteral("%1 «%2»: нужно число, например -99 или 1e21")
            .arg(QLatin1String(option), Short(value));
    (below ? r.job.rules.trimBelow : r.job.rules.trimAbove) = *limit;
    return std::nullopt;
}

// Shared by --bins and --bins-file, which differ only in where the list comes from. A later list
// replaces an earlier one. binsGiven is what ParseArguments tests afterwards, so every way of
// giving bins has to set it.
Refusal Bins(Reading& r, const QString& list) {
    const std::optional<std::vector<double>> bounds = BoundaryList(list);
    if (!bounds)
        return QStringLiteral("границы карманов «%1» — не список чисел через «;»").arg(Short(list));
    r.job.bins = *bounds;
    r.binsGiven = true;
    return std::nullopt;
}

// --segment SET:FROM-TO, numbers with either separator; nullopt when it is not so.
std::optional<SegmentJob> SegmentOf(const QString& text) {
    // The parts are cut at the first colon: "1:0,5-1,5" gives set 1 and the range "0,5-1,5".
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    bool ok = false;
    SegmentJob segment;
    // toInt gives 0 for a text that is no number; the test of ok on the next line refuses that
    // case whatever DataSetOfNumber made of the 0.
    const std::optional<DataSetId> set = DataSetOfNumber(text.left(colon).trimmed().toInt(&ok));
    if (!ok || !set) return std::nullopt;
    segment.dataSet = *set;
    const QString range = text.mid(colon + 1).trimmed();
    // The search starts at the second character so that a leading minus belongs to FROM. In
    // "-2--1" the dash found is at position 2, which leaves "-2" on the left and "-1" on the
    // right.
    const qsizetype dash = range.indexOf(QLatin1Char('-'), 1);
    if (dash < 0) return std::nullopt;
    const std::optional<double> from = CommandLineNumber(range.left(dash));
    const std::optional<double> to = CommandLineNumber(range.mid(dash + 1));
    // Written as a negated "less than" so that equal ends are refused along with reversed ones,
    // and a NaN would be too.
    if (!from || !to || !(*from < *to)) return std::nullopt;
    segment.from = *from;
    segment.to = *to;
    return segment;
}

// One row per option: name, short alias, whether it takes a value, the value's placeholder in the
// help, the help text, the function that applies it and, where the import dialog has such a box,
// its field. The help prints the rows in this order. An apply function returns nothing when it
// accepts and the message when it refuses. Rows with Takes::Value may dereference the value
// unchecked, because ParseArguments never calls them without one; rows with Takes::MaybeValue must
// test it first.
std::vector<Option> MakeOptions() {
    return {
        {"--workbook", nullptr, Takes::Value, "КНИГА",
         "книга (.xlsx, .ods, .xls, .csv, GeoEAS, таблица через пробелы); можно повторить",
         [](Reading& r, const Value& v) -> Refusal {
             // Books are collected in the order given, and --each adds to the same list, so both
             // options may be mixed and repeated.
             r.job.workbooks << *v;
             return std::nullopt;
         }},
        {"--each", nullptr, Takes::Value, "ШАБЛОН",
         "все книги по шаблону, например \"данные/*.xlsx\"",
         [](Reading& r, const Value& v) -> Refusal {
             const QStringList files = Glob(*v);
             // An empty match is an error of its own; otherwise the run would go on with fewer
             // books than were asked for, or fail later with a message that does not name the
             // pattern.
             if (files.isEmpty())
                 return QStringLiteral("по шаблону «%1» нет ни одного файла").arg(Path(*v));
             r.job.workbooks << files;
             return std::nullopt;
         }},
        {"--sheet", nullptr, Takes::Value, "N", "номер листа (1)",
         [](Reading& r, const Value& v) { return WholeFrom1(*v, "--sheet", r.job.sheet); },
         analysis::ImportField::Sheet},
        {"--first-row", nullptr, Takes::Value, "R", "первая строка данных (1)",
         [](Reading& r, const Value& v) { return WholeFrom1(*v, "--first-row", r.job.firstRow); },
         analysis::ImportField::FirstRow},
        {"--weight", nullptr, Takes::Value, "СТОЛБЕЦ",
         "столбец интервала (веса): буквы или название в строке над данными",
         [](Reading& r, const Value& v) -> Refusal {
             // Column options keep the text as it is: it may be a header name, which cannot be
             // looked up until the book is open.
             r.job.weight = *v;
             return std::nullopt;
         },
         analysis::ImportField::WeightLetter},
        {"--from", nullptr, Takes::Value, "СТОЛБЕЦ",
         "вместо --weight: столбец «От», с --to; вес строки — «До»\u00a0−\u00a0«От»",
         [](Reading& r, const Value& v) -> Refusal {
             r.job.from = *v;
             return std::nullopt;
         },
         analysis::ImportField::FromColumn},
        {"--to", nullptr, Takes::Value, "СТОЛБЕЦ", "столбец «До», с --from",
         [](Reading& r, const Value& v) -> Refusal {
             r.job.to = *v;
             return std::nullopt;
         },
         analysis::ImportField::ToColumn},
        {"--no-weight", nullptr, Takes::Nothing, nullptr,
         "вместо --weight: без веса, каждая проба весит 1",
         [](Reading& r, const Value&) -> Refusal {
             // Kept in the Reading, not in the Job: the Job gets its weightForm from it once all
             // the ways of weighing have been compared.
             r.noWeight = true;
             return std::nullopt;
         }},
        {"--content", nullptr, Takes::Value, "СТОЛБЕЦ", "столбец содержания: буквы или название",
         [](Reading& r, const Value& v) -> Refusal {
             r.job.content = *v;
             return std::nullopt;
         },
         analysis::ImportField::ContentLetter},
        {"--hole", nullptr, Takes::Value, "СТОЛБЕЦ", "столбец скважины",
         [](Reading& r, const Value& v) -> Refusal {
             r.job.hole = *v;
             return std::nullopt;
         },
         analysis::ImportField::HoleColumn},
        {"--composite", nullptr, Takes::Value, "L",
         "композиты длиной L м по скважинам (нужны --from и --to)",
         [](Reading& r, const Value& v) -> Refusal {
             const std::optional<double> length = CompositeLength(*v);
             if (!length)
                 return QStringLiteral(
                            "--composite «%1»: нужна длина композита в метрах — число больше 0")
                     .arg(Short(*v));
             // A length above 0 is also how ParseArguments recognises that composites were asked
             // for, so no smaller number may get here.
             r.job.composite = *length;
             return std::nullopt;
         },
         analysis::ImportField::CompositeLength},
        {"--where", nullptr, Takes::Value, "СТОЛБЕЦ=ЗНАЧЕНИЯ",
         "только строки, где в столбце одно из значений через запятую; можно повторить — "
         "должны выполняться все",
         [](Reading& r, const Value& v) -> Refusal {
             std::optional<analysis::RowFilter> filter = Filter(*v);
             if (!filter)
                 return QStringLiteral(
                            "--where «%1»: нужно СТОЛБЕЦ=ЗНАЧЕНИЕ или СТОЛБЕЦ=ЗНАЧЕНИЕ,ЗНАЧЕНИЕ…")
                     .arg(Short(*v));
             // Each --where adds a filter of its own. Values within one filter are alternatives,
             // while a row must pass all the filters.
             r.job.filters.push_back(std::move(*filter));
             return std::nullopt;
         },
         analysis::ImportField::FilterColumn},
        {"--trim-below", nullptr, Takes::Value, "X",
         "значения меньше X — пропуски (по умолчанию -1e21)",
         [](Reading& r, const Value& v) { return Trim(r, *v, true); },
         analysis::ImportField::TrimBelow},
        {"--trim-above", nullptr, Takes::Value, "X",
         "значения от X и больше — пропуски (по умолчанию 1e21)",
         [](Reading& r, const Value& v) { return Trim(r, *v, false); },
         analysis::ImportField::TrimAbove},
        {"--zeros", nullptr, Takes::Value, "below-first|exclude",
         "содержания не больше 0: «ниже первой границы» (по умолчанию) или «исключить»",
         [](Reading& r, const Value& v) -> Refusal {
             if (*v == "below-first")
                 r.job.rules.nonPositive = analysis::NonPositiveRule::BelowFirstBound;
             else if (*v == "exclude")
                 r.job.rules.nonPositive = analysis::NonPositiveRule::Exclude;
             else
                 return QStringLiteral("--zeros «%1»: нужно below-first или exclude")
                     .arg(Short(*v));
             return std::nullopt;
         }},
        {"--below-limit", nullptr, Takes::Value, "half|limit|zero",
         "«<x» читать как x/2 (по умолчанию), x или 0",
         [](Reading& r, const Value& v) -> Refusal {
             if (*v == "half")
                 r.job.rules.belowLimit = analysis::BelowLimitRule::Half;
             else if (*v == "limit")
                 r.job.rules.belowLimit = analysis::BelowLimitRule::Limit;
             else if (*v == "zero")
                 r.job.rules.belowLimit = analysis::BelowLimitRule::Zero;
             else
                 return QStringLiteral("--below-limit «%1»: нужно half, limit или zero")
                     .arg(Short(*v));
             return std::nullopt;
         }},
        {"--missing", nullptr, Takes::Value, "zero|skip",
         "коды «н/о» и пустые содержания: как 0 (по умолчанию) или пропуск",
         [](Reading& r, const Value& v) -> Refusal {
             // Both spellings are checked first, so the two-way choice below can treat whatever is
             // not "skip" as "zero".
             if (*v != "zero" && *v != "skip")
                 return QStringLiteral("--missing «%1»: нужно zero или skip").arg(Short(*v));
             r.job.rules.missing =
                 *v == "skip" ? analysis::MissingRule::SkipRow : analysis::MissingRule::Zero;
             return std::nullopt;
         }},
        {"--bins", nullptr, Takes::Value, "СПИСОК",
         "границы карманов через «;», например \"0,1;0,2;0,5;1\"",
         [](Reading& r, const Value& v) { return Bins(r, *v); }},
        {"--bins-file", nullptr, Takes::Value, "ФАЙЛ",
         "границы карманов из файла, по одной в строке (или через «;»), не больше 1 МБ",
         [](Reading& r, const Value& v) -> Refusal {
             QFile file(*v);
             if (!file.open(QIODevice::ReadOnly))
                 return QStringLiteral("файл карманов «%1» не открывается: %2")
                     .arg(Path(*v), file.errorString());
             // A list of boundaries is a few hundred bytes; the bound keeps a device or a wrong
             // file from filling the memory.
             const QByteArray bytes = file.read(kBinsFileLimit + 1);
             // The read asks for one byte more than the limit, so a file of exactly 1 MB passes
             // and one byte over shows up here without the rest being read.
             if (bytes.size() > kBinsFileLimit)
                 return QStringLiteral(
                            "файл карманов «%1» больше 1 МБ: это не список границ — по "
                            "одной в строке или через «;»")
                     .arg(Path(*v));
             // Recorded as an input so that OutputClash refuses an output that would overwrite the
             // bins file.
             r.inputs << *v;
             // Line ends become the separator of --bins, so both options share one reader. A
             // Windows line end gives two in a row, "0.1;;0.2", and a final line end leaves an
             // empty entry, so BoundaryList has to cope with empty entries.
             return Bins(r, QString::fromUtf8(bytes).replace('\n', ';').replace('\r', ';'));
         }},
        {"--auto-bins", nullptr, Takes::Value, "N",
         "карманы по данным: N классов на декаду (лог.) или N классов (лин.)",
         [](Reading& r, const Value& v) -> Refusal {
             if (Refusal refused = WholeFrom1(*v, "--auto-bins", r.job.autoBins)) return refused;
             // The count alone stands for bins here: no boundaries exist until the data are read,
             // but the check for missing bins must still pass.
             r.binsGiven = true;
             return std::nullopt;
         }},
        {"--axis", nullptr, Takes::Value, "log|linear", "шкала оси X (log)",
         [](Reading& r, const Value& v) -> Refusal {
             if (*v != "log" && *v != "linear")
                 return QStringLiteral("ось «%1»: нужно log или linear").arg(Short(*v));
             r.job.axis = *v == "log" ? XScale::Logarithmic : XScale::Linear;
             return std::nullopt;
         }},
        {"--coefficient", nullptr, Takes::Value, "C",
         "коэффициент к шкале X (1; с --auto-bins на лог. оси без него — степень 10, чьи три "
         "декады вмещают больше всего веса проб)",
         [](Reading& r, const Value& v) -> Refusal {
             const std::optional<double> c = CommandLineNumber(*v);
             // The negated comparison refuses 0, negative numbers and NaN with one test.
             if (!c || !(*c > 0))
                 return QStringLiteral("коэффициент «%1» должен быть числом больше 0")
                     .arg(Short(*v));
             // The text is stored as typed, not the number just read. The flag beside it tells a
             // coefficient of 1 that was typed from the default, which matters with --auto-bins on
             // the logarithmic axis, where a missing coefficient is chosen from the data.
             r.job.coefficient = *v;
             r.job.coefficientGiven = true;
             return std::nullopt;
         }},
        {"--split", nullptr, Takes::MaybeValue, "ДОЛЯ",
         "разделить на две совокупности; ДОЛЯ нижней в %, по умолчанию — по кривой",
         [](Reading& r, const Value& v) -> Refusal {
             // Set before the value is looked at, because --split alone is a complete request: the
             // share then stays unset and is found from the curve.
             r.job.split = true;
             if (!v) return std::nullopt;
             const std::optional<double> share = CommandLineNumber(*v);
             if (!share || !(*share > 0 && *share < 100))
                 return QStringLiteral(
                            "доля нижней совокупности «%1» должна быть числом больше 0 и меньше "
                            "100")
                     .arg(Short(*v));
             // Percent on the command line, a fraction in the job: "30" is stored as 0.3. Both 0
             // and 100 were refused above, since either would leave one population empty.
             r.job.share = *share / 100;
             return std::nullopt;
         }},
        {"--show-split", nullptr, Takes::Nothing, nullptr,
         "нарисовать обе совокупности на рисунке (как «Показать на графике»)",
         [](Reading& r, const Value&) -> Refusal {
             r.job.showSplit = true;
             return std::nullopt;
         }},
        {"--populations", nullptr, Takes::Value, "auto|1|2|3|4",
         "совокупности по максимуму правдоподобия (смесь логнормальных на лог. оси, нормальных "
         "на лин.) для генеральной совокупности и каждой выборки со строками: auto — число по "
         "BIC, или от 1 до 4; с порогами между ними, в --json и в сводке",
         [](Reading& r, const Value& v) -> Refusal {
             bool ok = false;
             const int k = v->toInt(&ok);
             // "auto" is stored as 0, which no typed number can produce. Because 0 is therefore a
             // real answer, the mixture flag below, not the count, says that a fit was asked for.
             if (*v == "auto")
                 r.job.populations = 0;
             else if (ok && k >= 1 && k <= analysis::kMaxPopulations)
                 r.job.populations = k;
             else
                 return QStringLiteral("--populations «%1»: нужно auto, 1, 2, 3 или 4")
                     .arg(Short(*v));
             r.job.mixture = true;
             return std::nullopt;
         }},
        {"--show-populations", nullptr, Takes::Nothing, nullptr,
         "нарисовать совокупности --populations генеральной совокупности на рисунке (как "
         "«Показать на графике» вкладки «Смесь»)",
         [](Reading& r, const Value&) -> Refusal {
             r.job.showPopulations = true;
             return std::nullopt;
         }},
        {"--top-cut", nullptr, Takes::MaybeValue, "ПОРОГИ",
         "ураганные пробы для генеральной совокупности и каждой выборки со строками: пороги "
         "P90, P95, P97,5, P99, P99,5 и P99,9, верхний порог --populations и верхние концы "
         "--segment, и свои ПОРОГИ больше 0 через «;», с запятой или точкой, как "
         "\"5;8;12,5\"; что каждый порог делает со средним, металлом и CV, децильный анализ, "
         "кумулятивный CV и бутстреп среднего, в --json; порог P99 и снятый им металл — в "
         "сводке",
         [](Reading& r, const Value& v) -> Refusal {
             r.job.topCut = true;
             // Without a value the text is empty and still goes through ReadTypedCaps, so that
             // function has to accept an empty list. Only its verdict is used here; the job
             // carries the text.
             r.job.topCutTyped = v.value_or(QString());
             if (!core::ReadTypedCaps(r.job.topCutTyped))
                 return QStringLiteral(
                            "--top-cut «%1»: нужны числа больше 0 через «;», например "
                            "\"5;8;12,5\"")
                     .arg(Short(r.job.topCutTyped));
             return std::nullopt;
         }},
        {"--apply-cap", nullptr, Takes::Value, "ПОРОГ",
         "применить порог --top-cut к генеральной совокупности, как «Применить»: число больше 0 "
         "или имя порога (P90 … P99,9); он рисуется на рисунке и называется в отчёте",
         [](Reading& r, const Value& v) -> Refusal {
             const QString text = v->trimmed();
             const std::optional<double> cap = CommandLineNumber(text);
             // A name is "P" in either case followed by something that reads as a number, so
             // "p99,5" passes here. The test is of the form alone, and the trimmed text goes into
             // the job for the cap to be looked up later.
             const bool named = text.startsWith(QLatin1Char('P'), Qt::CaseInsensitive) &&
                                CommandLineNumber(text.mid(1)).has_value();
             if (!named && !(cap && *cap > 0))
                 return QStringLiteral(
                            "--apply-cap «%1»: нужно число больше 0 или P90, P95, "
                            "P97,5, P99, P99,5, P99,9")
                     .arg(Short(*v));
             r.job.applyCap = text;
             return std::nullopt;
         }},
        {"--bootstrap", nullptr, Takes::Value, "B",
         "бутстреп для 95-процентных интервалов --populations и среднего --top-cut: B повторов "
         "(200), 0 — без интервалов",
         [](Reading& r, const Value& v) -> Refusal {
             bool ok = false;
             const int b = v->trimmed().toInt(&ok);
             // 0 is allowed and means no intervals, so it cannot also mean "not given";
             // bootstrapGiven records that for the check in ParseArguments.
             if (!ok || b < 0 || b > kMaxBootstrap)
                 return QStringLiteral("--bootstrap «%1»: нужно целое число от 0 до %2")
                     .arg(Short(*v))
                     .arg(kMaxBootstrap);
             r.job.bootstrap = b;
             r.bootstrapGiven = true;
             return std::nullopt;
         }},
        {"--seed", nullptr, Takes::Value, "S",
         "начало случайных чисел бутстрепа (1): с тем же S те же интервалы",
         [](Reading& r, const Value& v) -> Refusal {
             bool ok = false;
             const QString text = v->trimmed();
             const qulonglong seed = text.toULongLong(&ok);
             // Signs are refused explicitly, so "+5" is turned away although it would read as 5,
             // and a negative number cannot slip in as a large unsigned one. The rest of the
             // 64-bit range is accepted.
             if (!ok || text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
                 return QStringLiteral("--seed «%1»: нужно целое число от 0 до %2")
                     .arg(Short(*v))
                     .arg(std::numeric_limits<std::uint64_t>::max());
             r.job.seed = seed;
             r.seedGiven = true;
             return std::nullopt;
         }},
        {"--set", nullptr, Takes::Value, "2|3",
         "дальше — параметры выборки 1 (2) или выборки 2 (3): книга (--workbook, по умолчанию "
         "та же), лист, столбцы, правила, отбор и карманы; без своих карманов — карманы "
         "генеральной совокупности, как «Копир. карманы»",
         // ParseCommandLine takes the sets apart before the options are read.
         [](Reading&, const Value& v) -> Refusal {
             return QStringLiteral("--set «%1»: нужно 2 (выборка 1) или 3 (выборка 2)")
                 .arg(Short(*v));
         }},
        {"--segment", nullptr, Takes::Value, "НАБОР:ОТ-ДО",
         "отрезок по точкам набора 1, 2 или 3 с границами от ОТ до ДО, как протяжка мыши над "
         "ними; можно повторить",
         [](Reading& r, const Value& v) -> Refusal {
             // Checks the form alone. Whether set 2 or 3 is part of the run is known only after
             // the samples are read, so ParseCommandLine checks that at its end.
             const std::optional<SegmentJob> segment = SegmentOf(*v);
             if (!segment)
                 return QStringLiteral(
                            "--segment «%1»: нужно НАБОР:ОТ-ДО, набор 1, 2 или 3, ОТ меньше ДО, "
                            "например 1:0,5-1,5")
                     .arg(Short(*v));
             r.job.segments.push_back(*segment);
             return std::nullopt;
         }},
        {"--picture", nullptr, Takes::Value, "ФАЙЛ",
         "рисунок: .bmp и .png — как «Сохранить рисунок как...», .svg и .pdf — рисунок для "
         "отчёта",
         [](Reading& r, const Value& v) -> Refusal {
             r.job.picture = *v;
             return std::nullopt;
         }},
        {"--report", nullptr, Takes::Nothing, nullptr,
         "с легендой и таблицами (для .svg, .pdf, .png)",
         [](Reading& r, const Value&) -> Refusal {
             r.job.report = true;
             return std::nullopt;
         }},
        {"--table", nullptr, Takes::Value, "ФАЙЛ.csv",
         "таблицы «Популяции», как «Сохранить CSV...»",
         [](Reading& r, const Value& v) -> Refusal {
             r.job.table = *v;
             return std::nullopt;
         }},
        {"--analysis", nullptr, Takes::Value, "ФАЙЛ",
         "анализ (.velmora), который открывается в программе",
         [](Reading& r, const Value& v) -> Refusal {
             r.job.analysisOut = *v;
             return std::nullopt;
         }},
        {"--summary", nullptr, Takes::Value, "ФАЙЛ.csv",
         "сводка по книгам: строки, среднее, доля, медианы, расхождение, строка загрузки; «-» — в "
         "стандартный вывод (так и по умолчанию при нескольких книгах)",
         [](Reading& r, const Value& v) -> Refusal {
             r.job.summary = *v;
             return std::nullopt;
         }},
        {"--json", nullptr, Takes::Value, "ФАЙЛ.json",
         "статистика, классы, пропуски, разделение книги в JSON; при нескольких книгах — массив в "
         "одном файле или с «{}» файл на книгу",
         [](Reading& r, const Value& v) -> Refusal {
             r.job.json = *v;
             return std::nullopt;
         }},
        {"--help", "-h", Takes::Nothing, nullptr, "эта справка",
         [](Reading& r, const Value&) -> Refusal {
             // Ends the reading as soon as apply returns, so --help works without a book or bins.
             // A mistake standing before it is still reported first.
             r.stop = Parsed::What::Help;
             return std::nullopt;
         }},
        {"--version", nullptr, Takes::Nothing, nullptr, "версия программы",
         [](Reading& r, const Value&) -> Refusal {
             r.stop = Parsed::What::Version;
             return std::nullopt;
         }},
    };
}

// Words of `text` in lines of at most `width` characters, the first line after `first` and the
// others after `indent` spaces (a word longer than a line stands alone). Only plain spaces
// break a line.
QString Wrapped(const QString& first, const QString& text, qsizetype indent, qsizetype width) {
    QString out = first;
    // Counts from the last line break in first. With no break, lastIndexOf gives -1, the sum is 0
    // and the whole text counts; with a heading on a line of its own, only the indent after the
    // break does.
    qsizetype column = first.size() - (first.lastIndexOf(QLatin1Char('\n')) + 1);
    bool lineStart = true;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word. At width 79 and column 75, a word of 3 letters ends
        // at 79 and stays, while one of 4 would reach 80 and moves down. lineStart keeps an
        // overlong word from producing an empty line before itself.
        if (!lineStart && column + 1 + word.size() > width) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineStart = true;
        }
        // No blank before the first word of a line: first and the indent already end where the
        // text has to start.
        if (!lineStart) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
    }
    return out + QLatin1Char('\n');
}

// The options in the place of the import dialog's boxes.
class OptionNames : public analysis::FieldNames {
  public:
    QString Place(analysis::ImportField field) const override { return "параметр " + Name(field); }
    QString Into(analysis::ImportField field) const override { return "в " + Name(field); }
    QString Verb() const override { return QStringLiteral("укажите"); }

  private:
    // Searches the table at the moment a message needs the name, so a new option is found as soon
    // as its row carries the field.
    static QString Name(analysis::ImportField field) {
        for (const Option& option : Options())
            if (option.field == field) return QLatin1String(option.name);
        // Asks a plain FieldNames for the dialog's wording. Calling Place on this class instead
        // would come straight back here and never end.
        return analysis::FieldNames().Place(field);  // a box no option stands for
    }
};

}  // namespace

// The object lives until the program ends, so callers may keep the reference.
const analysis::FieldNames& OptionFieldNames() {
    static const OptionNames names;
    return names;
}

// Built at the first call and never changed afterwards. FindOption hands out pointers into this
// vector, and they stay valid because of that.
const std::vector<Option>& Options() {
    static const std::vector<Option> options = MakeOptions();
    return options;
}

// Compares whole words, case included, so "--Sheet" and "--sheet=2" are not found and
// ParseArguments reports them as unknown. A file name gives null as well; telling the two apart is
// left to the caller.
const Option* FindOption(const QString& argument) {
    for (const Option& option : Options()) {
        if (argument == QLatin1String(option.name) ||
            (option.alias != nullptr && argument == QLatin1String(option.alias)))
            return &option;
    }
    return nullptr;
}

QString OptionsHelp() {
    constexpr qsizetype kIndent = 23;  // where the help of every option starts
    QString out;
    for (const Option& option : Options()) {
        QString left = QStringLiteral("  ") + QLatin1String(option.name);
        if (option.alias != nullptr) left += QStringLiteral(", ") + QLatin1String(option.alias);
        if (option.value != nullptr) {
            const QString value = QString::fromUtf8(option.value);
            // Square brackets mark a value that may be left out, as in "--split [ДОЛЯ]".
            left += option.takes == Takes::MaybeValue ? " [" + value + "]" : " " + value;
        }
        // A heading shorter than 23 characters is padded and keeps at least one blank before the
        // help: "  --sheet N" has 11 and gets 12 more. "  --zeros below-first|exclude" has 29, so
        // its help starts on the next line at the same column. Wrapped then counts from that
        // column in both cases.
        if (left.size() < kIndent)
            left = left.leftJustified(kIndent);
        else
            left += QLatin1Char('\n') + QString(kIndent, QLatin1Char(' '));
        out += Wrapped(left, QString::fromUtf8(option.help), kIndent, kHelpWidth);
    }
    return out;
}

// Lines here are broken by hand and are not made from the table: a new option shows up in
// OptionsHelp by itself but has to be added here.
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
        "         [--populations auto|1|2|3|4 [--show-populations]] [--top-cut [ПОРОГИ] "
        "[--apply-cap ПОРОГ]]\n"
        "         [--bootstrap B] [--seed S]\n"
        "         [--table ФАЙЛ.csv] [--analysis ФАЙЛ.velmora] [--summary ФАЙЛ.csv] [--json "
        "ФАЙЛ.json]\n"
        "  или: velmora-batch --each ШАБЛОН … (или несколько --workbook)\n");
}

QString HelpText() {
    const auto paragraph = [](const char* text) {
        return Wrapped(QString(), QString::fromUtf8(text), 0, kHelpWidth);
    };
    return UsageText() + QLatin1Char('\n') +
           paragraph(
               "Строит вероятностный график и таблицы «Популяции» без окна, тем же путём, "
               "что и программа velmora: загрузка, карманы, расчёт, рисунок, разделение на "
               "две совокупности.") +
           QLatin1Char('\n') + OptionsHelp() + QLatin1Char('\n') +
           paragraph(
               "При нескольких книгах в именах выходных файлов «{}» заменяется именем книги "
               "без папки и расширения: --picture \"рисунки/{}.png\". Книги, у которых это "
               "имя одно (a/x.csv и b/x.csv, x.csv и x.xlsx), в одном запуске не "
               "обрабатываются. Выходной файл не может быть входным (книгой, анализом, "
               "файлом карманов) или другим выходным, в том числе через «./» или ссылку; "
               "ссылка остаётся, пишется файл, на который она указывает. Числа принимаются "
               "с запятой и с точкой.") +
           QLatin1Char('\n') +
           paragraph(
               "Код выхода: 0 — все книги обработаны, 1 — некоторые нет (каждая названа в "
               "stderr), 2 — ошибка в командной строке (книги не читаются, ничего не "
               "записывается).");
}

QString VersionText() {
    return QStringLiteral("velmora-batch %1\n").arg(QStringLiteral(VELMORA_VERSION));
}

// The options of one data set and of the run, read from the table.
static Parsed ParseArguments(const QStringList& arguments) {
    // Reads one share of the arguments: the run's with the general population's, or a sample's.
    // Samples therefore pass the same checks for weight, content and bins, and inherit nothing
    // from the general population at this point.
    Parsed parsed;
    auto fail = [&parsed](const QString& text) {
        parsed.what = Parsed::What::Error;
        parsed.error = text;
        return parsed;
    };
    Reading reading;
    Job& job = reading.job;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // The table is asked before anything else, so a word that is an option's name is never
        // taken for a file.
        if (const Option* option = FindOption(a)) {
            std::optional<QString> value;
            if (option->takes == Takes::Value) {
                // A required value is taken whatever it looks like, which lets "--trim-below -99"
                // through. It also means that "--picture --table" makes "--table" the picture's
                // name.
                if (i + 1 >= arguments.size())
                    return fail(QStringLiteral("после «%1» нужно значение").arg(a));
                value = arguments[++i];
            } else if (option->takes == Takes::MaybeValue && i + 1 < arguments.size() &&
                       !arguments[i + 1].startsWith("--")) {
                // An optional value is the next word unless it begins with "--". A single dash
                // does not stop it, and neither does a file name: in "--split x.xlsx" the book is
                // read as the share and refused.
                value = arguments[++i];
            }
            // The first refusal ends the reading, so a run reports one mistake at a time.
            if (const Refusal refused = option->apply(reading, value)) return fail(*refused);
            if (reading.stop != Parsed::What::Run) {
                parsed.what = reading.stop;
                return parsed;
            }
        } else if (a.startsWith("--")) {
            return fail(QStringLiteral("неизвестный параметр «%1»").arg(Short(a)));
        } else if (a.endsWith(".velmora", Qt::CaseInsensitive) && job.analysisIn.isEmpty()) {
            // Only the first .velmora file is the analysis. A second one goes to the books below
            // and is then refused as a mix of the two.
            job.analysisIn = a;
        } else {
            // Whatever is left counts as a book, even a word with a single dash. ParseCommandLine
            // relies on this for the "-" it passes as a sample's book.
            job.workbooks << a;
        }
    }
    // Moves the job out, so nothing may read it after this is called; every check, OutputClash
    // included, comes before.
    auto done = [&parsed, &job] {
        parsed.job = std::move(job);
        return parsed;
    };

    if (!job.picture.isEmpty()) {
        // Lower case makes "x.PNG" as good as "x.png". Only the part after the last dot counts.
        const QString suffix = QFileInfo(job.picture).suffix().toLower();
        if (suffix != "bmp" && suffix != "png" && suffix != "svg" && suffix != "pdf")
            return fail(QStringLiteral("рисунок «%1»: расширение .bmp, .png, .svg или .pdf")
                            .arg(Path(job.picture)));
        if (suffix == "bmp" && job.report)
            return fail(
                QStringLiteral("--report: .bmp — картинка окна без легенды; для отчёта "
                               "укажите .png, .svg или .pdf"));
    }
    if (job.showPopulations && !job.mixture)
        return fail(
            QStringLiteral("--show-populations рисует совокупности по максимуму "
                           "правдоподобия: добавьте --populations auto (или 1–4)"));
    if (!job.applyCap.isEmpty() && !job.topCut)
        return fail(
            QStringLiteral("--apply-cap применяет порог ураганных проб: добавьте --top-cut"));
    if ((reading.bootstrapGiven || reading.seedGiven) && !job.mixture && !job.topCut)
        return fail(QStringLiteral("%1 — для совокупностей по максимуму правдоподобия и ураганных "
                                   "проб: добавьте --populations auto (или 1–4) или --top-cut")
                        .arg(reading.bootstrapGiven ? "--bootstrap" : "--seed"));
    // A saved analysis takes its own road and returns from this block, so the demands below for
    // books, weight, content and bins do not apply to it.
    if (!job.analysisIn.isEmpty()) {
        if (!job.workbooks.isEmpty())
            return fail(QStringLiteral("анализ и книги в одном запуске: выберите одно"));
        if (job.picture.isEmpty()) return fail(QStringLiteral("для анализа нужен --picture ФАЙЛ"));
        if (!job.json.isEmpty())
            return fail(
                QStringLiteral("--json пишется при расчёте книг, не для сохранённого анализа"));
        if (job.mixture)
            return fail(QStringLiteral(
                "--populations считается при расчёте книг, не для сохранённого анализа"));
        if (job.topCut)
            return fail(QStringLiteral(
                "--top-cut считается при расчёте книг, не для сохранённого анализа"));
        if (const std::optional<QString> clash = OutputClash(job, reading.inputs))
            return fail(*clash);
        return done();
    }
    if (job.workbooks.isEmpty()) return fail(QStringLiteral("не задана ни одна книга"));
    // One way of weighing the rows.
    const bool fromTo = !job.from.isEmpty() || !job.to.isEmpty();
    // Counts the ways given. --from or --to alone already counts as one, so "--weight F --to G" is
    // refused for using two ways rather than for the missing --from.
    if (int(!job.weight.isEmpty()) + int(fromTo) + int(reading.noWeight) > 1)
        return fail(
            QStringLiteral("вес задаётся одним способом: --weight СТОЛБЕЦ, --from и --to "
                           "или --no-weight"));
    if (fromTo && (job.from.isEmpty() || job.to.isEmpty()))
        return fail(QStringLiteral("--from и --to задаются вместе: вес строки — «До» − «От»"));
    if (job.weight.isEmpty() && !fromTo && !reading.noWeight)
        return fail(QStringLiteral("нужен вес: --weight СТОЛБЕЦ, --from и --to или --no-weight"));
    // The checks above leave exactly one way, so the last branch can only be --weight.
    job.weightForm = fromTo             ? analysis::WeightForm::FromTo
                     : reading.noWeight ? analysis::WeightForm::None
                                        : analysis::WeightForm::Column;
    if (job.content.isEmpty()) return fail(QStringLiteral("нужен --content СТОЛБЕЦ"));
    if (job.composite > 0 && !fromTo)
        return fail(
            QStringLiteral("--composite: композиты делаются из интервалов, нужны --from "
                           "и --to"));
    // Compares with the defaults too: --trim-below 1e22 alone is refused, because the upper limit
    // is still 1e21. Equal limits are refused as well, since no value could lie between them.
    if (!(job.rules.trimBelow < job.rules.trimAbove))
        return fail(QStringLiteral("--trim-below %1 не меньше --trim-above %2: нижний предел "
                                   "должен быть меньше верхнего")
                        .arg(platform::FloatToStr(job.rules.trimBelow),
                             platform::FloatToStr(job.rules.trimAbove)));
    if (!reading.binsGiven)
        return fail(QStringLiteral("нужны карманы: --bins, --bins-file или --auto-bins"));
    // Counts books after --each has been expanded, so one pattern can require "{}". --json is not
    // in the list because without "{}" the books go into one array.
    if (job.workbooks.size() > 1) {
        for (const QString* pattern : {&job.picture, &job.table, &job.analysisOut})
            if (!pattern->isEmpty() && !pattern->contains("{}"))
                return fail(QStringLiteral("при нескольких книгах в имени «%1» нужно «{}» — оно "
                                           "заменяется именем книги")
                                .arg(Path(*pattern)));
    }
    // Comes after the test for "{}", so that several books with a plain file name get the simpler
    // message instead of one about clashing files.
    if (const std::optional<QString> clash = OutputClash(job, reading.inputs)) return fail(*clash);
    return done();
}

namespace {

// The options of a data set: its book, sheet, columns, rules, filters and bins. A flag of these
// takes no value.
const QStringList kSetOptions = {
    "--workbook", "--sheet",       "--first-row", "--weight", "--content",    "--from",
    "--to",       "--hole",        "--composite", "--where",  "--trim-below", "--trim-above",
    "--zeros",    "--below-limit", "--missing",   "--bins",   "--bins-file",  "--auto-bins"};
// Separate from kSetOptions because ParseCommandLine takes the word after each of those as its
// value; a flag listed there would swallow the next option. A new option of a data set must be
// added to one of the lists, or after --set it would go to the general population.
const QStringList kSetFlags = {"--no-weight"};
const QStringList kBinOptions = {"--bins", "--bins-file", "--auto-bins"};

Parsed Refused(const QString& text) {
    Parsed failed;
    failed.what = Parsed::What::Error;
    failed.error = text;
    return failed;
}

}  // namespace

// Works in three steps: deal the words out, parse the general share and then each sample's, and
// check what needs all of them together, namely the samples' input files and the sets that
// segments name. The general share goes first, so its help, version or error ends the call before
// any sample is parsed.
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
        if (a == "--set") {
            if (i + 1 >= arguments.size())
                return Refused(QStringLiteral("после «--set» нужно значение"));
            const QString v = arguments[++i];
            bool ok = false;
            const int set = v.toInt(&ok);
            // Set 1 is refused as well: the general population has no --set of its own, its
            // options are the ones before the first --set.
            if (!ok || set < 2 || set > 3)
                return Refused(QStringLiteral("--set «%1»: нужно 2 (выборка 1) или 3 (выборка "
                                              "2); параметры до первого --set — генеральной "
                                              "совокупности")
                                   .arg(Short(v)));
            // A second block for the same set is refused, not merged, so each set has one entry in
            // samples.
            for (const Sample& sample : samples)
                if (sample.dataSet == set)
                    return Refused(QStringLiteral("--set %1 задан дважды").arg(set));
            samples.push_back({set, {}});
            continue;
        }
        // Before the first --set both tests fail and everything goes to the general share. After
        // it, only the options of a data set go to the sample; --picture or a bare book name still
        // belongs to the run.
        if (!samples.empty() && kSetFlags.contains(a)) {
            samples.back().arguments << a;
        } else if (!samples.empty() && kSetOptions.contains(a)) {
            samples.back().arguments << a;
            // The value travels with its option unread, so one that looks like another option is
            // not dealt out separately.
            if (i + 1 < arguments.size()) samples.back().arguments << arguments[++i];
        } else {
            // The run's option with its value, whatever the value looks like.
            general << a;
            // Must follow the same rule for values as ParseArguments. Otherwise, after --set, the
            // value of a run's option that happens to read "--sheet" would be moved to the sample.
            // An unknown option goes over alone and is reported there.
            const Option* option = FindOption(a);
            const bool takesNext =
                option != nullptr && i + 1 < arguments.size() &&
                (option->takes == Takes::Value ||
                 (option->takes == Takes::MaybeValue && !arguments[i + 1].startsWith("--")));
            if (takesNext) general << arguments[++i];
        }
    }
    Parsed parsed = ParseArguments(general);
    if (parsed.what != Parsed::What::Run) return parsed;
    if (!samples.empty() && !parsed.job.analysisIn.isEmpty())
        return Refused(
            QStringLiteral("--set: наборы задаются при расчёте книг, не для сохранённого анализа"));
    for (const Sample& sample : samples) {
        SampleJob job;
        job.dataSet = static_cast<DataSetId>(sample.dataSet);  // 2 or 3, checked above
        QStringList own = sample.arguments;
        for (const QString& option : kBinOptions) job.ownBins = job.ownBins || own.contains(option);
        // ParseArguments refuses a share without bins, so a boundary is added to get past that
        // check. ownBins stays false and tells the reader of the job not to use it.
        if (!job.ownBins)
            own << "--bins"
                << "1";  // the general population's are taken instead
        // The book is taken out of the options and kept in job.book. An empty one means the sample
        // uses the general population's book.
        const qsizetype book = own.indexOf("--workbook");
        if (book >= 0 && book + 1 < own.size()) {
            job.book = own[book + 1];
            own.remove(book, 2);
        }
        // The first --workbook was removed above, so one still here is a second.
        if (own.contains("--workbook"))
            return Refused(QStringLiteral("--set %1: одна книга на набор").arg(sample.dataSet));
        // The added book satisfies the check for one; it makes options->workbooks hold "-", so a
        // sample's real book must be read from job.book.
        Parsed options = ParseArguments(own << "--workbook"
                                            << "-");
        if (options.what != Parsed::What::Run)
            return Refused(QStringLiteral("--set %1: %2").arg(sample.dataSet).arg(options.error));
        // A Job holds samples and each sample holds a Job, so the inner one sits behind a pointer.
        // Copies of the outer Job share it, which is why it is const.
        job.options = std::make_shared<const Job>(std::move(options.job));
        parsed.job.samples.push_back(std::move(job));
    }
    // A sample's book and bins file are inputs of the run too: no output may replace them.
    QStringList sampleInputs;
    // Both vectors run in step, because the loop above adds one SampleJob for each Sample or
    // returns.
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // The arguments as dealt out, before --bins and --workbook were added to the copy, so only
        // files that were really given are collected.
        const QStringList& own = samples[k].arguments;
        for (qsizetype i = 0; i + 1 < own.size(); ++i)
            if (own[i] == "--bins-file") sampleInputs << own[i + 1];
        if (!parsed.job.samples[k].book.isEmpty()) sampleInputs << parsed.job.samples[k].book;
    }
    // The clash test inside ParseArguments saw only the general population's inputs. This second
    // call uses the same outputs and adds the samples' files.
    if (!sampleInputs.isEmpty())
        if (const std::optional<QString> clash = OutputClash(parsed.job, sampleInputs))
            return Refused(*clash);
    for (const SegmentJob& segment : parsed.job.segments) {
        // The general population is part of every run, so segments of set 1 need no --set; 2 and 3
        // must be among the samples.
        const bool given =
            segment.dataSet == DataSetId::General ||
            std::any_of(parsed.job.samples.begin(), parsed.job.samples.end(),
                        [&](const SampleJob& s) { return s.dataSet == segment.dataSet; });
        if (!given)
            return Refused(QStringLiteral("--segment %1: набор %1 не задан — добавьте --set %1")
                               .arg(NumberOf(segment.dataSet)));
    }
    return parsed;
}

}  // namespace batch
