#pragma once

// The texts that the import shows when it cannot go on: each names the place (the data set and
// the dialog's box, or the data set and the file, sheet, row and column), says what is wrong
// and what to do, and may end with the platform's own text as its last line.

#include <QString>

#include "platform/convert.h"
#include "workbook/value.h"
#include "workbook/workbook.h"

namespace analysis {

// The import dialog's boxes, named in messages by their labels.
enum class ImportField { Sheet, FirstRow, WeightLetter, ContentLetter };
QString FieldLabel(ImportField field);

// A box of the import dialog whose text cannot be used.
class ImportFieldError : public platform::Error {
  public:
    ImportFieldError(ImportField field, const QString& text)
        : platform::Error(text), field_(field) {}
    ImportField Field() const { return field_; }

  private:
    ImportField field_;
};

// Column letter of a column number 1 to 26; other numbers as digits.
QString ColumnName(int column);

// Where in a file a message points. Zero sheet, row or column are left out of the place.
struct FilePlace {
    int dataSet = 1;
    QString path;
    int sheet = 0;
    int row = 0;
    int column = 0;
};

// A box that is empty, or whose text is no whole number (platformText: the conversion's own
// message), or a number below 1.
[[noreturn]] void FailEmptyField(int dataSet, ImportField field);
[[noreturn]] void FailNotWholeNumber(int dataSet, ImportField field, const QString& text,
                                     const QString& platformText);
[[noreturn]] void FailBelowOne(int dataSet, ImportField field, int number);
// A column box whose text is no letter from A to Z.
[[noreturn]] void FailNotColumnLetter(int dataSet, ImportField field, const QString& text);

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

// The question before an import replaces a data set that the user has changed by hand.
QString HandEditsQuestion(int dataSet, const QString& path);

}  // namespace analysis
