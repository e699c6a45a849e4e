#pragma once

// The command line of velmora-batch: what it asks for, read into a job, and the runs.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/import.h"
#include "batch/json.h"
#include "graph/plotseries.h"

namespace batch {

inline constexpr const char* kProgram = "velmora-batch";

struct Job;

// A sample's data set (--set 2 for sample 1, --set 3 for sample 2): its own book (none: the
// run's), sheet, columns, rules, filters and bins, read as the general population's are.
struct SampleJob {
    DataSetId dataSet = DataSetId::Sample1;
    QString book;
    std::shared_ptr<const Job> options;  // the import and bin options; its workbooks unused
    bool ownBins = false;  // without bins of its own it takes the general population's
};

// --segment SET:FROM-TO: a line fitted over the points of data set SET (1..3) whose boundaries
// lie from FROM to TO, as a drag over them fits it.
struct SegmentJob {
    DataSetId dataSet = DataSetId::General;
    double from = 0.0;
    double to = 0.0;
};

// One run's job as the command line gives it.
struct Job {
    QString analysisIn;     // the first form: a saved analysis to draw again
    QStringList workbooks;  // the second form: one run per workbook
    int sheet = 1;
    int firstRow = 1;
    QString weight, content;
    // How the rows are weighed, as the import's three choices: the column --weight, the
    // difference of --from and --to, or none (--no-weight).
    analysis::WeightForm weightForm = analysis::WeightForm::Column;
    QString from, to;
    QString hole;                              // --hole; empty: none
    double composite = 0.0;                    // --composite; 0: the intervals as they are
    std::vector<analysis::RowFilter> filters;  // --where, every one must hold
    analysis::AssayRules rules;
    std::vector<double> bins;  // bins[1..m]
    int autoBins = 0;          // bins from the data: classes per decade (log) or classes (linear)
    XScale axis = XScale::Logarithmic;
    QString coefficient = QStringLiteral("1");
    bool coefficientGiven = false;  // --coefficient: else --auto-bins fits it to the data (log)
    bool split = false;
    bool showSplit = false;  // the split drawn over the points, as "Показать на графике"
    std::optional<double> share;  // of the lower population, 0 to 1
    // --populations: the populations by maximum likelihood of the general population and of
    // each sample with rows; 0 populations: "auto", k by the BIC. --bootstrap resamples (0:
    // no intervals) and --seed.
    bool mixture = false;
    // The general population's fit drawn over the points, as "Показать на графике" of "Смесь".
    bool showPopulations = false;
    int populations = 0;
    // --top-cut: the top-cut workbench of the general population and of each sample with rows,
    // the standard candidates and the caps typed (as given, and read); its mean's bootstrap
    // takes --bootstrap and --seed too.
    bool topCut = false;
    QString topCutTyped;
    // The cap applied to the general population as a what-if, as "Применить" applies it: a
    // content, or the name of a candidate ("P99"); drawn on the picture and named in the report.
    QString applyCap;
    int bootstrap = 200;
    std::uint64_t seed = 1;
    QString picture, table, analysisOut, summary;
    // The figures of each book as JSON: one object per book, in a file per book when the name
    // holds "{}", else (several books) one array in one file.
    QString json;
    bool report = false;
    // The samples' data sets, in the order given, and the segments, in the order given.
    std::vector<SampleJob> samples;
    std::vector<SegmentJob> segments;
};

// What the command line asks: a job, or help or version text, or a usage error.
struct Parsed {
    enum class What { Run, Help, Version, Error } what = What::Run;
    Job job;
    QString error;  // the usage error
};

// Reads the arguments (without the program's name) by the table of options (batch/options.h).
// Numbers take either decimal separator.
Parsed ParseCommandLine(const QStringList& arguments);

QString UsageText();
QString HelpText();
QString VersionText();

// A number from the command line: "0,1" and "0.1" alike; nullopt when it is none.
std::optional<double> CommandLineNumber(const QString& text);
// "0,1;0,2;0,5" (or with points, or blanks between): the boundaries in elements 1..m.
std::optional<std::vector<double>> BoundaryList(const QString& text);

// The name of one run's output: `pattern` with "{}" replaced by the workbook's name without its
// extension.
QString OutputFor(const QString& pattern, const QString& workbook);

// What --populations says on stderr after a book's line: each data set it could not fit and
// why, each fit that stopped at the iteration limit; nothing for the fits that ended well.
QStringList MixtureNotes(const MixtureOutcome& mixture);
// What --top-cut says on stderr after a book's line: each data set it had nothing to show for,
// and why.
QStringList TopCutNotes(const TopCutOutcome& topCut);

// Whether --json gathers the books into one array: several books and no "{}" in the name.
bool JsonArray(const Job& job);

// Writes text to stdout or stderr as UTF-8, at once. False when the stream did not take all of
// it (a full disk under a redirection), errno saying why.
bool Print(FILE* stream, const QString& text);

// Prints text on stdout; when stdout refuses it, says on stderr which text was lost (`what`,
// e.g. "сводка") and why. Returns false then.
bool PrintOut(const QString& text, const QString& what);

// The name that --summary takes for the standard output.
inline constexpr const char* kStandardOutput = "-";

// The threads of a run of `books` books: one for each CPU that the process may run on (its
// affinity, as taskset or a container's CPU set limits it), no more than there are books.
int PoolSize(int books);

// Runs the job on every workbook (in parallel over the CPUs it may run on) or draws the analysis
// again; one progress line per file on stderr. Returns the exit code: 0 when every file went
// through, 1 when some failed.
int Run(const Job& job);

}  // namespace batch
