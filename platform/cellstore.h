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
    size_t Rows() const { return ends_.size(); }
    std::string_view Text(size_t i) const;

  private:
    friend class CellStore;
    std::string chars_;
    std::vector<uint32_t> ends_;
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
    void SetColumn(int col, int firstRow, ColumnTexts texts);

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

        std::string_view Text(size_t row) const;
        void Set(size_t row, std::string_view utf8);
        void Compact();
    };
    Column* Writable(int col, int row);

    std::vector<Column> columns_;
    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
};

}  // namespace platform
