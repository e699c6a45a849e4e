#pragma once

// The texts that the import shows when it cannot go on: each names the place (the data set and
// the dialog's box, or the data set and the file, sheet, row and column), says what is wrong
// and what to do, and may end with the platform's own text as its last line. The boxes are
// named as FieldNames tells: by the dialog's labels unless the caller names them otherwise.

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/convert.h"
#include "state/dataset.h"
#include "workbook/value.h"
#include "workbook/workbook.h"

namespace analysis {

// The import dialog's boxes, named in messages by their labels.
enum class ImportField {
    Sheet,
    FirstRow,
    WeightLetter,
    ContentLetter,
    FromColumn,       // "От": the interval's start, with "До" for the weight To − From
    ToColumn,         // "До"
    HoleColumn,       // "Скважина"
    FilterColumn,     // "Только строки, где"
    CompositeLength,  // "Композиты, м"
    TrimBelow,        // "Пропуск: меньше"
    TrimAbove,        // "Пропуск: от"
};
QString FieldLabel(ImportField field);

// What the messages call the import's boxes, and how they ask for a text there. The window names
// the dialog's boxes by their labels; a program that takes the same choices otherwise (the
// options of velmora-batch) names them its own way.
class FieldNames {
  public:
    virtual ~FieldNames() = default;
    // The box as the place of a message: "поле «Номер листа»".
    virtual QString Place(ImportField field) const;
    // The box as where to write: "в поле «Номер листа»".
    virtual QString Into(ImportField field) const;
    // The verb that asks for a text: "впишите".
    virtual QString Verb() const;
    // "впишите в поле «Номер листа» " + what.
    QString Remedy(ImportField field, const QString& what) const;
};
// The dialog's labels: what the messages say unless told otherwise.
const FieldNames& DialogFieldNames();

// A box of the import dialog whose text cannot be used.
class ImportFieldError : public platform::Error {
  public:
    ImportFieldError(ImportField field, const QString& text)
        : platform::Error(text), field_(field) {}
    ImportField Field() const { return field_; }

  private:
    ImportField field_;
};

// Column letters of a column number 1 to 16384 ("A", "AB", "XFD"); other numbers as digits.
QString ColumnName(int column);

// Where in a file a message points. Zero sheet, row or column are left out of the place.
struct FilePlace {
    DataSetId dataSet = DataSetId::General;
    QString path;
    int sheet = 0;
    int row = 0;
    int column = 0;
    const FieldNames* names = &DialogFieldNames();  // how the remedies name the boxes
};

// A box that is empty, or whose text is no whole number (platformText: the conversion's own
// message), or a number below 1.
[[noreturn]] void FailEmptyField(DataSetId dataSet, ImportField field,
                                 const FieldNames& names = DialogFieldNames());
[[noreturn]] void FailNotWholeNumber(DataSetId dataSet, ImportField field, const QString& text,
                                     const QString& platformText,
                                     const FieldNames& names = DialogFieldNames());
[[noreturn]] void FailBelowOne(DataSetId dataSet, ImportField field, int number,
                               const FieldNames& names = DialogFieldNames());

// The workbook layer failed; sheetCount and maxRow tell the workbook's sheets and rows when it
// was opened (0 when not).
QString WorkbookFailureMessage(const FilePlace& place, const workbook::Error& error, int sheetCount,
                               int maxRow);

// A cell whose value gives no number. atFirstRow: the cell lies in the first row asked for, where
// a header may stand.
QString CellValueMessage(const FilePlace& place, const workbook::Value& value, bool atFirstRow,
                         const QString& platformText);

// No data row from the first row on: the weight cell there is empty.
QString NoRowsMessage(const FilePlace& place, int weightColumn, int contentColumn);

// Column boxes that name a column by its letters or by its header (the row above the first data
// row, place.row). Each throws ImportFieldError with a message that names the file, the sheet,
// the row and the box.
// A name that the header row does not hold (headers: its texts), or no header row at all.
[[noreturn]] void FailHeaderMissing(const FilePlace& place, ImportField field, const QString& name,
                                    const QStringList& headers);
// A name that heads more than one column.
[[noreturn]] void FailHeaderTwice(const FilePlace& place, ImportField field, const QString& name,
                                  const std::vector<int>& columns);
// A column past the last one of the file's format.
[[noreturn]] void FailColumnPastLast(const FilePlace& place, ImportField field, int column,
                                     int maxColumn);
// A box that must hold letters and holds none.
[[noreturn]] void FailNotColumnLetters(DataSetId dataSet, ImportField field, const QString& text,
                                       const FieldNames& names = DialogFieldNames());

// What is wrong with a cell of an assay table.
enum class CellProblem {
    Unreadable,        // neither a number, nor "<x", nor a not-analysed code
    BelowLimitWeight,  // "<x" where the weight stands
    Ambiguous,         // "1,234": a decimal separator or a thousands mark
};
QString AssayCellMessage(const FilePlace& place, const workbook::Value& value, CellProblem problem,
                         bool atFirstRow);

// Every row was skipped: byWeight rows for their weight, byContent for a content without an
// assay. place: the first row.
QString AllRowsSkippedMessage(const FilePlace& place, int weightColumn, int contentColumn,
                              int byWeight, int byContent);

// A To at or below its From. place: the row and the To column.
QString ToNotAboveFromMessage(const FilePlace& place, double from, double to);
// A weight below 0 (an interval cannot be shorter than nothing). place: the row and the weight
// column.
QString NegativeWeightMessage(const FilePlace& place, double weight);
// A hole's rows that do not rise in From (place: the row, the From column), or that stand apart
// from its other rows (place: the row, the hole column; earlierRow: its last row before).
QString HoleBackwardsMessage(const FilePlace& place, const QString& hole, double from,
                             double previousFrom);
QString HoleApartMessage(const FilePlace& place, const QString& hole, int earlierRow);
// Composites past the most that one reading cuts (limit), at the row and To column of place:
// those of the hole (empty: the sheet is one hole) from its first From to this To.
QString TooManyCompositesMessage(const FilePlace& place, const QString& hole, double from,
                                 double to, double length, int limit);
// A filter that no row meets. place: the first row; filter: "Литология = Ox, Tr".
QString FilterMatchesNothingMessage(const FilePlace& place, const QString& filter);
// A box of a number that is no number (trimming limits, the composite length), or a composite
// length at or below 0.
[[noreturn]] void FailNotNumber(DataSetId dataSet, ImportField field, const QString& text,
                                const FieldNames& names = DialogFieldNames());
[[noreturn]] void FailNotAboveZero(DataSetId dataSet, ImportField field, const QString& text,
                                   const FieldNames& names = DialogFieldNames());
// Trimming limits whose lower one is not below the upper one.
[[noreturn]] void FailTrimOrder(DataSetId dataSet, double below, double above,
                                const FieldNames& names = DialogFieldNames());

// The question before an import replaces a data set that the user has changed by hand.
QString HandEditsQuestion(DataSetId dataSet, const QString& path);

}  // namespace analysis
