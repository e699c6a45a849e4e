#pragma once

#include <QString>

#include "platform/cellstore.h"

namespace platform {

// A grid of text cells as the calculations see it: the string grids of the windows, and grids in
// memory where no window is made (the batch runs). Fixed rows and columns count like the others.
class Grid {
  public:
    virtual ~Grid() = default;

    virtual QString Cell(int col, int row) const = 0;
    virtual void SetCell(int col, int row, const QString& text) = 0;
    // Writes the texts of many rows of one column at once (see CellStore::SetColumn).
    virtual void SetColumn(int col, int firstRow, ColumnTexts texts) = 0;
    virtual int ColCount() const = 0;
    virtual int RowCount() const = 0;
    virtual void SetColCount(int count) = 0;
    virtual void SetRowCount(int count) = 0;
    // Sets how many of the first columns and rows are fixed, each at most its count less one.
    virtual void SetFixedCounts(int cols, int rows) = 0;
    // Empties every cell, also those of hidden rows and columns; the counts stay.
    virtual void ClearTexts() = 0;
    virtual const CellStore& Store() const = 0;
    // Many changes between these two are shown once.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Whether the user has changed the texts by typing since the program last wrote them.
    virtual bool EditedByHand() const = 0;
    virtual void ClearEditedByHand() = 0;
};

// A grid that only holds its texts.
class MemoryGrid : public Grid {
  public:
    QString Cell(int col, int row) const override { return store_.Cell(col, row); }
    void SetCell(int col, int row, const QString& text) override { store_.SetCell(col, row, text); }
    void SetColumn(int col, int firstRow, ColumnTexts texts) override {
        store_.SetColumn(col, firstRow, std::move(texts));
    }
    int ColCount() const override { return store_.ColCount(); }
    int RowCount() const override { return store_.RowCount(); }
    void SetColCount(int count) override { store_.SetColCount(count); }
    void SetRowCount(int count) override { store_.SetRowCount(count); }
    void SetFixedCounts(int cols, int rows) override {
        store_.SetFixedCols(cols);
        store_.SetFixedRows(rows);
    }
    void ClearTexts() override { store_.ClearTexts(); }
    const CellStore& Store() const override { return store_; }
    CellStore& Store() { return store_; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    bool EditedByHand() const override { return false; }
    void ClearEditedByHand() override {}

  private:
    CellStore store_;
};

}  // namespace platform
