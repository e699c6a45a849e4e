#pragma once

#include <QStringList>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/assayrules.h"
#include "analysis/importmessages.h"
#include "platform/cellstore.h"

class QLabel;

namespace platform {
class Grid;
}  // namespace platform

namespace analysis {

// What an import reads and writes outside its dialog: the data grids of the three data sets,
// their row counts, their import buffers and the import target. Index 0 is the general
// population, 1 sample 1, 2 sample 2.
struct ImportLinks {
    std::array<platform::Grid*, 3> grids{};
    std::array<int*, 3> rowCounts{};
    std::array<std::vector<double>*, 3> weights{};
    std::array<std::vector<double>*, 3> contents{};
    // The line under each data grid that tells what the last import read (may be null).
    std::array<QLabel*, 3> summaries{};
};

// The pairs read from a workbook: weights and contents, element i for data row i (from 1).
struct ImportedRows {
    std::vector<double> weights{0.0};
    std::vector<double> contents{0.0};
    // The hole of each row, element i for row i (element 0 unused): k names holeNames[k - 1].
    // Empty when no hole column was read.
    std::vector<std::int32_t> holes;
    QStringList holeNames;
    // The detection limit x of each row whose content was read from "<x", element i for row i
    // (element 0 unused), 0 for the others. Empty when no content was "<x".
    std::vector<double> limits;
    // Content cells that were empty and read as 0.
    int emptyContents = 0;
    int Count() const { return static_cast<int>(weights.size()) - 1; }
};

// Column number of a column letter: "A" to "Z" give 1 to 26, and so do "a" to "z"; blanks
// around the letter do not count. Any other text gives 0.
int ColumnOfLetter(const QString& letter);

// What one import reads: the data set it is for (named in messages), the file, the sheet, the
// first row and the two columns (1 to kLastColumn), and the column boxes' texts as typed.
struct ImportRequest {
    DataSetId dataSet = DataSetId::General;
    QString path;
    int sheet = 1;
    int firstRow = 1;
    int weightColumn = 1;
    int contentColumn = 2;
    QString weightText = QStringLiteral("A");
    QString contentText = QStringLiteral("B");
};

// The request made from the texts of the dialog's boxes, checked in the dialog's order ("Номер
// листа", "Номер строки", "Интервал (вес)", "Содержание"). Throws ImportFieldError for the first
// box that holds no whole number from 1, or an empty column box. A column box that holds no
// letters from A to XFD gives column 0: it may be a header name, known once the file is read.
// path stays empty.
ImportRequest ReadImportFields(DataSetId dataSet, const QString& sheet, const QString& firstRow,
                               const QString& weightLetter, const QString& contentLetter);

// Told the sheet row that the reading has reached, every few thousand rows, on the reading
// thread; returning false stops the import with ImportStopped.
using ImportProgress = std::function<bool(int row)>;

// An import that its progress function stopped: nothing was read.
class ImportStopped : public std::runtime_error {
  public:
    ImportStopped() : std::runtime_error("The import was cancelled") {}
};

// A reading that stopped on a cell whose value gives no number (cell set), or that found no row
// (cell empty): the assay rules may still read the file.
class ImportCellError : public platform::Error {
  public:
    ImportCellError(const QString& text, std::optional<workbook::Value> cell, int column)
        : platform::Error(text), cell_(std::move(cell)), column_(column) {}
    const std::optional<workbook::Value>& Cell() const { return cell_; }
    int Column() const { return column_; }

  private:
    std::optional<workbook::Value> cell_;
    int column_;
};

// Reads the pairs from the workbook, all or nothing: rows are counted from the first row on the
// weight column up to its first empty cell, then every weight and content is converted. Throws
// platform::Error with a message naming the data set, the file and, as far as known, the sheet,
// row and column (ImportCellError for a cell or for no row at all). The workbook is closed on
// every path. Touches nothing but the file: it may run on any thread.
ImportedRows ReadImport(const ImportRequest& request, const ImportProgress& progress = {});

// How a row's weight is given.
enum class WeightForm {
    Column,  // "Вес: столбец": a column of weights (interval lengths)
    FromTo,  // "Вес: До − От": two columns, the weight of a row is To − From
    None,    // "Без веса": every sample weighs 1
};

// The choices of the weight form, in the order of WeightForm.
QStringList WeightFormTexts();

// "Только строки, где" a column holds one of the values. Texts compare trimmed and regardless
// of case; a value that is a number compares as a number with numbers ("2" matches 2.0).
struct RowFilter {
    QString column;  // letters or a header name
    QStringList values;
    bool operator==(const RowFilter&) const = default;
};
// "Литология = Ox, Tr".
QString FilterText(const RowFilter& filter);
// Whether a cell's value is one of the filter's values.
bool FilterMatches(const workbook::Value& value, const QStringList& values);

// What a reading of an assay table reads: the data set, the file, the sheet, the first data row,
// and the weight and content columns as the boxes give them, by letters or header names.
struct AssayRequest {
    DataSetId dataSet = DataSetId::General;
    QString path;
    int sheet = 1;
    int firstRow = 1;
    QString weightColumn = QStringLiteral("A");  // the weight, or From with WeightForm::FromTo
    QString contentColumn = QStringLiteral("B");
    ColumnBy columnsBy = ColumnBy::Auto;
    WeightForm weightForm = WeightForm::Column;
    QString toColumn;    // To, with WeightForm::FromTo
    QString holeColumn;  // "Скважина"; empty: none
    // Composites of this length per hole (From and To only); 0: the rows as they are.
    double compositeLength = 0.0;
    std::vector<RowFilter> filters;  // every one must hold
    // A column whose distinct values the summary lists (the preview's filter column); empty:
    // none.
    QString valuesColumn;
    // How the messages name the boxes these choices come from: the dialog's labels unless the
    // caller takes them otherwise (velmora-batch's options).
    const FieldNames* fieldNames = &DialogFieldNames();
};

// The user's choices. The defaults give the rows of ReadImport for every file that it reads.
struct AssayRules {
    BelowLimitRule belowLimit = BelowLimitRule::Half;
    MissingRule missing = MissingRule::Zero;
    // The decimal separator of texts such as "1,234" that nothing else settles; Undecided makes
    // them an error that asks for it (see ReadAssayCell).
    DecimalChoice decimal = DecimalChoice::Undecided;
    // Contents at or below 0 in the calculation of the data set.
    NonPositiveRule nonPositive = NonPositiveRule::BelowFirstBound;
    // Trimming limits: a value below trimBelow, or at or above trimAbove, is missing. A missing
    // content follows the not-analysed rule; a missing weight, From or To skips its row.
    double trimBelow = -1.0e21;
    double trimAbove = 1.0e21;
};

// Whether a value lies outside the trimming limits.
inline bool Trimmed(const AssayRules& rules, double value) {
    return value < rules.trimBelow || value >= rules.trimAbove;
}
// Whether a weight or content of rows read lies outside the trimming limits.
bool OutsideTrimmingLimits(const ImportedRows& rows, const AssayRules& rules);

// A cell that the reading names: sheet, row, column letters and its text.
struct AssayCell {
    int sheet = 0;
    int row = 0;
    QString column;
    QString text;
    bool operator==(const AssayCell&) const = default;
};

// What the reading found, for the preview.
struct AssaySummary {
    int weightColumn = 0;
    int contentColumn = 0;
    // The decimal separator that the file's texts show (text files only; Undecided otherwise).
    DecimalChoice fileDecimal = DecimalChoice::Undecided;
    int rowsRead = 0;  // from the first row to the first empty weight
    int rowsKept = 0;
    int skippedByWeight = 0;   // rows whose weight is a code or blanks
    int skippedByContent = 0;  // rows whose content is missing, under MissingRule::SkipRow
    // Rows with a weight whose content is empty or a code: the rows that MissingRule decides.
    int contentsMissing = 0;
    int belowLimit = 0;  // contents "<x" replaced by the rule below
    BelowLimitRule belowLimitRule = BelowLimitRule::Half;
    // The codes found in the cells read, by code as NotAnalysedCodes() writes it; "" counts the
    // empty or blank contents.
    std::map<QString, int> codes;
    // The same for the contents alone: the cells that MissingRule decides.
    std::map<QString, int> contentCodes;
    // The contents "<x" by their limit x.
    std::map<double, int> limits;
    int ambiguous = 0;  // number texts that nothing settles
    WeightForm weightForm = WeightForm::Column;
    int toColumn = 0;    // with WeightForm::FromTo; weightColumn is From then
    int holeColumn = 0;  // 0: none
    // Values outside the trimming limits: rows skipped for a weight, From or To (or a content
    // under MissingRule::SkipRow), and contents read by MissingRule::Zero as 0.
    int skippedByTrim = 0;
    int contentsTrimmed = 0;
    int skippedByFilter = 0;  // rows that a filter left out
    // Composites: their length (0: none), how many were made and how many were dropped for an
    // assayed length below half of it.
    double compositeLength = 0.0;
    int composites = 0;
    int compositesDropped = 0;
    // The distinct values of AssayRequest::valuesColumn in the rows read that the filters of
    // other columns keep (the first 200, in the order found) with their counts, and how many
    // more there are.
    std::vector<std::pair<QString, int>> values;
    int moreValues = 0;
    // The first cell that reads as nothing (or a weight "<x"), the first ambiguous one.
    std::optional<AssayCell> firstUnreadable;
    std::optional<AssayCell> firstAmbiguous;
};

struct AssayRows {
    ImportedRows rows;
    AssaySummary summary;
};

// A reading of an assay table that its cells refuse: the message names the first bad cell (or
// says that every row was skipped); the summary tells the whole table.
class AssayCellError : public platform::Error {
  public:
    AssayCellError(const QString& text, AssaySummary summary)
        : platform::Error(text), summary_(std::move(summary)) {}
    const AssaySummary& Summary() const { return summary_; }

  private:
    AssaySummary summary_;
};

// Reads the pairs of an assay table by the rules, all or nothing, as ReadImport does: rows from
// the first row on the weight column up to its first empty cell; a weight that is a code or
// blanks skips its row; a content "<x" is replaced by the rule; an empty content or a code
// reads as 0 or skips the row. Text files get one decimal separator for the whole file
// (DecideCsvDecimal), workbooks one per cell. Throws ImportFieldError for a column box that
// names no column, AssayCellError for bad cells, platform::Error for the file and
// ImportStopped; touches nothing but the file: it may run on any thread.
AssayRows ReadAssayRows(const AssayRequest& request, const AssayRules& rules,
                        const ImportProgress& progress = {});

// The texts that an import writes into its target grid, rows 1 to Count(): the row numbers, the
// weights and the contents. Made from the numbers alone, on any thread.
struct ImportTexts {
    platform::ColumnTexts numbers, weights, contents;
};
ImportTexts FormatImport(const ImportedRows& rows);

// Writes imported rows into data set `dataSet` (1 to 3): its row count, all three grids' sizes
// and headers, the import buffers and the target grid's rows; the target grid counts as not
// edited by hand from then on. The second form takes the texts made beforehand by
// FormatImport(rows).
void ApplyImport(const ImportLinks& links, DataSetId dataSet, const ImportedRows& rows);
void ApplyImport(const ImportLinks& links, DataSetId dataSet, const ImportedRows& rows,
                 ImportTexts texts);

// The texts of the boxes "Композиты, м" and of the trimming limits, in either decimal
// separator. An empty text gives 0 (no composites) or the default limit (-1e21, 1e21). Throws
// ImportFieldError naming the box for a text that is no number, or a length at or below 0.
double ReadCompositeLength(DataSetId dataSet, const QString& text);
double ReadTrimLimit(DataSetId dataSet, ImportField field, const QString& text);

// The value that a rule gives a content below the detection limit x: "x/2", "x" or "0".
QString RuleValue(BelowLimitRule rule);

// The rules that the user chose last in a preview (QSettings), and their keeping.
AssayRules RememberedRules();
void RememberRules(const AssayRules& rules);

// The line under a data grid after an import: the file name, the sheet, the rows read and the
// substitutions, "assay.csv, лист 1: 1 245 строк; <x → x/2: 12; н/о → 0: 3".
QString ImportSummaryLine(const QString& path, int sheet, int rows, const AssaySummary& summary);
QString ImportSummaryLine(const QString& path, int sheet, const ImportedRows& rows);
// What a plain reading of the rows (ReadImport, no rules asked) tells: its empty contents.
AssaySummary PlainSummary(const ImportedRows& rows);

}  // namespace analysis
