#pragma once

#include <QString>
#include <string>
#include <vector>

namespace platform {

// The cells of a string grid, kept apart from its visible size.
// Columns and rows count from 0. Lowering a count hides cells, their texts stay stored and
// show again when the count grows. A cell never written reads as the empty text.
// Setting the row count at or below the fixed rows lowers the fixed rows to the new count
// minus 1, for good (the same for columns).
// Cells are kept by column in contiguous arrays: a data grid holds a million rows.
class CellStore {
  public:
    CellStore();  // 5 columns, 5 rows, 1 fixed column, 1 fixed row

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    bool IsEmpty(int col, int row) const;  // faster than Cell(...).isEmpty()

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    int FixedCols() const { return fixedCols_; }
    int FixedRows() const { return fixedRows_; }
    void SetColCount(int count);
    void SetRowCount(int count);
    void SetFixedCols(int count);
    void SetFixedRows(int count);

    // Highest row + 1 ever written in a column (stored, visible or not).
    int StoredRows(int col) const;

    // Moves the texts of row `from` to row `to` in every stored column; the rows between shift
    // by one towards `from`. MoveCol does the same with whole columns.
    void MoveRow(int from, int to);
    void MoveCol(int from, int to);

  private:
    std::vector<std::vector<std::string>> columns_;  // UTF-8 texts, by column then row
    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
};

}  // namespace platform
