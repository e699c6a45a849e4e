#pragma once

#include <QTableView>
#include <functional>
#include <vector>

#include "platform/cellstore.h"
#include "platform/grid.h"

namespace platform {

class StringGridModel;

// Grid option bits.
enum GridOption : int {
    goFixedVertLine = 1 << 0,
    goFixedHorzLine = 1 << 1,
    goVertLine = 1 << 2,
    goHorzLine = 1 << 3,
    goRangeSelect = 1 << 4,
    goDrawFocusSelected = 1 << 5,
    goRowSizing = 1 << 6,
    goColSizing = 1 << 7,
    goRowMoving = 1 << 8,
    goColMoving = 1 << 9,
    goEditing = 1 << 10,
    goTabs = 1 << 11,
    goRowSelect = 1 << 12,
    goAlwaysShowEditor = 1 << 13,
    goThumbTracking = 1 << 14,
};

// A grid of text cells with fixed rows and columns, on a Qt view.
// The visible part of the store is shown; fixed rows and columns are drawn as headers and
// cannot be selected or edited. Default: 5 x 5 cells, 1 fixed row and column, options bits 0-4,
// columns 64 pixels wide, rows 24 pixels high.
class StringGrid : public QTableView, public Grid {
    Q_OBJECT
  public:
    explicit StringGrid(QWidget* parent = nullptr);
    ~StringGrid() override;

    QString Cell(int col, int row) const override { return store_.Cell(col, row); }
    void SetCell(int col, int row, const QString& text) override;
    // Writes the texts of many rows of one column at once (see CellStore::SetColumn). With
    // goColSizing the column then takes the width of its widest text, at least the default 64
    // pixels, so that a long number shows whole; the user may still drag it wider or narrower.
    void SetColumn(int col, int firstRow, ColumnTexts texts) override;

    int ColCount() const override { return store_.ColCount(); }
    int RowCount() const override { return store_.RowCount(); }
    int FixedCols() const { return store_.FixedCols(); }
    int FixedRows() const { return store_.FixedRows(); }
    void SetColCount(int count) override;
    void SetRowCount(int count) override;
    void SetFixedCounts(int cols, int rows) override;
    void ClearTexts() override;

    int Options() const { return options_; }
    void SetOptions(int options);

    void SetScrollBarsVisible(bool visible);

    // The current cell in grid coordinates (fixed rows and columns included), -1 when none.
    int Col() const;
    int Row() const;

    // Moves the current cell as the user would: the selection event fires first.
    void SelectCell(int col, int row);

    // Raised when the current cell moves to (col, row), by mouse, keyboard or SelectCell, after
    // any text being typed has been stored in its cell.
    std::function<void(int col, int row)> OnSelectCell;

    // Raised after the user's typing changed the text of cell (col, row), in grid coordinates,
    // and with (-1, -1) after the user moved a row or a column: any row may hold other texts
    // then. The program's own writes never raise it.
    std::function<void(int col, int row)> OnEditedByHand;

    const CellStore& Store() const override { return store_; }

    // True once the user has changed the text of a cell by typing in the view, or moved a row or
    // column, since the grid was made or ClearEditedByHand was called. The program's own
    // SetCell, SetColumn and count changes never set it.
    bool EditedByHand() const override;
    void ClearEditedByHand() override;
    // Marks the grid as edited by hand, as it was when a saved analysis was captured.
    void MarkEditedByHand();

    // Many SetCell calls between these two update the view once.
    void BeginUpdate() override;
    void EndUpdate() override;

    // Typing in a cell never jumps to another cell holding that text.
    void keyboardSearch(const QString& search) override;

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    friend class QuietScope;
    friend class StringGridDelegate;

    // Enter (or Return) in a cell editor stores the text and moves one row down, as the arrow
    // key does, with the same selection event; in the last visible row it only stores the text.
    void EnterInEditor(QWidget* editor);

    bool SyncShape();  // tells the view about changed counts; true when it was reset
    void SyncHeaders();
    void ApplyOptions();
    void SectionMoved(Qt::Orientation orientation, int oldVisual, int newVisual);
    void FitColumns();  // the columns SetColumn wrote, to the width of their texts

    CellStore store_;
    StringGridModel* model_;
    int options_ = 0x1F;
    int updateDepth_ = 0;
    bool shapeDirty_ = false;
    bool cellsDirty_ = false;
    bool restoringMove_ = false;
    std::vector<int> fitColumns_;
    int quiet_ = 0;  // > 0 while the view changes on its own: no selection event then
};

}  // namespace platform
