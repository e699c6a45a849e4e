#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "workbook/value.h"

namespace workbook {

// What went wrong, for callers that act on the kind of failure; the text says it to the user.
enum class Fault {
    CannotOpen,    // the file is missing or cannot be read
    NotAWorkbook,  // the content is no workbook format this layer reads
    Damaged,       // a workbook format, but broken or absurd inside
    Encrypted,     // protected by a password
    NoSuchSheet,   // a sheet number the workbook lacks, or a sheet without cells (a chart)
    OutOfRange,    // a row or column outside the limits of the sheet's format
    Closed,        // the workbook was closed
    Stopped,       // the caller's progress function asked to stop the reading
};

// GeoEas: a GeoEAS (GSLIB) data file; SpaceTable: a table of numbers in columns separated by
// blanks. Both are text whose numbers read as Number values, with a decimal point whatever the
// locale, and whose first row holds the variable names or the header as texts (a table without
// a header line has numbers from row 1).
enum class Format { Xlsx, Ods, Xls, Csv, GeoEas, SpaceTable };

// A line of a GeoEAS file or a table separated by blanks that does not fit the table: a wrong
// number of fields, or a field that is no number.
struct RowFault {
    Format format = Format::GeoEas;
    int row = 0;        // the sheet row that the line makes
    int column = 0;     // the field that is no number, else the first one missing or one too many
    int line = 0;       // the line of the file, from 1
    int fields = 0;     // how many fields the line holds
    int columns = 0;    // how many the table has
    std::string field;  // the field that is no number (UTF-8, shortened); empty for a wrong count
};

// Every failure of this layer; the text names the file and what was wrong.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    Error(Fault fault, const std::string& what) : std::runtime_error(what), fault_(fault) {}
    Error(const std::string& what, RowFault row)
        : std::runtime_error(what), row_(std::make_shared<const RowFault>(std::move(row))) {}
    Fault fault() const { return fault_; }
    // The line that made a text table Damaged, when one did.
    const RowFault* rowFault() const { return row_.get(); }

  private:
    Fault fault_ = Fault::Damaged;
    std::shared_ptr<const RowFault> row_;  // shared: an exception is copied without throwing
};

// Told the sheet row that the reading of a sheet has reached, every few thousand rows, on the
// reading thread. Returning false stops the reading with Error(Fault::Stopped).
using ReadProgress = std::function<bool(int row)>;

// One workbook opened for reading. The format is found from the file's content.
class Workbook {
  public:
    virtual ~Workbook() = default;

    // Opens path (UTF-8). Throws Error when the file cannot be read as a workbook. progress,
    // when given, follows the reading of every sheet, on opening (.ods and text) or when a sheet
    // is first asked for (.xlsx, .xls).
    static std::unique_ptr<Workbook> Open(const std::string& path, ReadProgress progress = {});

    virtual Format FileFormat() const = 0;
    virtual int SheetCount() const = 0;
    // Sheet, row and column count from 1. Throws Error for a sheet the workbook lacks or a
    // row or column outside the sheet's limits. A sheet is read whole when first asked for.
    virtual Value Cell(int sheet, int row, int col) = 0;
    // Releases the file and all memory; later Cell calls throw. Safe to call twice.
    virtual void Close() = 0;

    // The sheet's name as the workbook holds it (UTF-8).
    virtual std::string SheetName(int sheet) const = 0;
    // The limits of the file's format: rows 1 to MaxRow(), columns 1 to MaxColumn().
    virtual int MaxRow() const = 0;
    virtual int MaxColumn() const = 0;
    // Calls visit for every non-empty cell of the sheet, in row order and within a row in
    // column order. A sheet without cells (a chart) visits nothing.
    using CellVisitor = std::function<void(int row, int col, const Value& value)>;
    virtual void ForEachCell(int sheet, const CellVisitor& visit) = 0;

    // For a quick look at a file's first rows: every sheet read after this call is read only up
    // to lastRow (the reading stops there, without going through the rest of the sheet); its
    // cells below read as empty. .ods files and text files are read whole on opening and keep
    // every row. 0 or less reads sheets whole again (from the next sheet read on).
    virtual void LimitRows(int lastRow) = 0;

    // The character that separates the fields of a text file (',', ';' or '\t'), as found from
    // its first lines; ' ' for GeoEAS files and tables separated by blanks (or tabs); 0 for the
    // other formats.
    virtual char FieldDelimiter() const { return 0; }
};

}  // namespace workbook
