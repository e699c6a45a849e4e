#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Texts of consecutive rows of one column, built in one go (on any thread) and handed to a
// store whole: UTF-8 characters back to back, and where each text ends.
class ColumnTexts {
  public:
    void Reserve(size_t rows, size_t chars);
    void Append(std::string_view utf8);
    void Append(const QString& text);
    // Appends the text FloatToStr(value, separator) gives, formatted straight into the
    // characters, and keeps beside it the number that the text reads back as. Texts made by this
    // alone hand their numbers to the store with them (see CellStore::KeptNumbers); any other
    // text appended, or a value that is not finite, leaves the texts without numbers.
    void AppendNumber(double value, QChar separator);
    size_t Rows() const { return ends_.size(); }
    std::string_view Text(size_t i) const;
    // Whether the texts hold their numbers.
    bool HasNumbers() const { return !ends_.empty() && numbers_.size() == ends_.size(); }

  private:
    friend class CellStore;
    std::string chars_;
    std::vector<uint32_t> ends_;
    std::vector<double> numbers_;  // one per text while every text came with its number
    char16_t separator_ = 0;       // the separator the numbers were written with
};

// The cells of a string grid, kept apart from its visible size.
// Columns and rows count from 0. Lowering a count hides cells, their texts stay stored and
// show again when the count grows. A cell never written reads as the empty text.
// Setting the row count at or below the fixed rows lowers the fixed rows to the new count
// minus 1, for good (the same for columns).
// Each column keeps its texts as UTF-8 in one character array, with an offset and a length per
// row: a million-row column is three allocations, not a million.
class CellStore {
  public:
    CellStore();  // 5 columns, 5 rows, 1 fixed column, 1 fixed row

    QString Cell(int col, int row) const;
    // The cell's UTF-8 text; valid until the store next changes.
    std::string_view CellUtf8(int col, int row) const;
    // The cell's text into out, whose memory is reused: for reading many cells in one go.
    void CellInto(int col, int row, QString& out) const;
    void SetCell(int col, int row, const QString& text);
    bool IsEmpty(int col, int row) const;  // faster than Cell(...).isEmpty()

    // Replaces the texts of rows firstRow .. firstRow + texts.Rows() - 1 of a column at once;
    // the column's other rows keep theirs.
    // Texts with their numbers keep them beside the column until the column next changes.
    void SetColumn(int col, int firstRow, ColumnTexts texts);

    // The numbers that rows firstRow .. firstRow + count - 1 of a column read as with the given
    // decimal separator, when the column keeps them for all those rows: a column written whole by
    // SetColumn with numbers and not changed since. Any change of one of its texts (SetCell with
    // another text, a moved row or column, ClearTexts, another SetColumn) forgets the column's
    // numbers. Null otherwise, and for count <= 0. Valid until the store next changes.
    const double* KeptNumbers(int col, int firstRow, int count, QChar separator) const;
    // Reads rows firstRow .. firstRow + count - 1 of a column as numbers into out[0 .. count):
    // the kept numbers when there are, else each text as StrToFloat(text, separator) reads it.
    // Returns the index (from 0) of the first text that is no number, or count when every one
    // read.
    int ReadNumbers(int col, int firstRow, int count, QChar separator, double* out) const;

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    void SetColCount(int count);
    void SetRowCount(int count);
    // Forgets every stored text, hidden rows and columns included; the counts stay.
    void ClearTexts() { columns_.clear(); }
    void SetFixedCols(int count);
    void SetFixedRows(int count);

    // Highest row + 1 ever written in a column (stored, visible or not).
    int StoredRows(int col) const;

    // Moves the texts of row `from` to row `to` in every stored column; the rows between shift
    // by one towards `from`. MoveCol does the same with whole columns.
    void MoveRow(int from, int to);
    void MoveCol(int from, int to);

    // Bytes held for the texts (characters and per-row entries), for measurements.
    size_t MemoryBytes() const;

  private:
    struct Span {
        uint32_t offset = 0;
        uint32_t size = 0;
    };
    struct Column {
        std::vector<Span> spans;  // one per stored row
        std::string chars;        // texts back to back; replaced texts leave gaps
        size_t unused = 0;        // characters in gaps
        // The numbers the texts of rows numbersFrom .. read as with separator numbersSeparator,
        // one per row, while the texts are those SetColumn wrote with them; empty otherwise.
        std::vector<double> numbers;
        size_t numbersFrom = 0;
        char16_t numbersSeparator = 0;

        std::string_view Text(size_t row) const;
        void Set(size_t row, std::string_view utf8);
        void Compact();
        void ForgetNumbers() { std::vector<double>().swap(numbers); }
    };
    Column* Writable(int col, int row);

    std::vector<Column> columns_;
    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
};

}  // namespace platform
