#include "widgets/stringgrid.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

namespace platform {

namespace {

constexpr int kColWidth = 64;
constexpr int kRowHeight = 24;

}  // namespace

// Shows the visible, non-fixed cells of a store; fixed rows and columns become header texts.
// The shape the view knows is kept here and changes only together with the matching signals,
// so a batch of store changes reaches the view in one piece.
class StringGridModel : public QAbstractTableModel {
  public:
    StringGridModel(CellStore& store, QObject* parent)
        : QAbstractTableModel(parent), store_(store) {
        TakeShape();
    }

    int FixedRows() const { return fixedRows_; }
    int FixedCols() const { return fixedCols_; }
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    void SetEditable(bool editable) { editable_ = editable; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : cols_;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return QVariant();
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            return store_.Cell(index.column() + fixedCols_, index.row() + fixedRows_);
        }
        return QVariant();
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::EditRole) return false;
        // Only the view's editor writes here: the program writes through the grid.
        const int col = index.column() + fixedCols_;
        const int row = index.row() + fixedRows_;
        const QString text = value.toString();
        const bool changed = store_.Cell(col, row) != text;
        if (changed) editedByHand = true;
        store_.SetCell(col, row, text);
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        if (changed && edited) edited(col, row);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (editable_) f |= Qt::ItemIsEditable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return QVariant();
        if (orientation == Qt::Horizontal) return FixedText(section + fixedCols_, -1);
        return FixedText(-1, section + fixedRows_);
    }

    // The texts of the corner cells, in fixed rows and fixed columns both.
    QString CornerText() const { return FixedText(-1, -1); }

    // The texts of the fixed cells of a column (row < 0), of a row (col < 0) or of the corner.
    QString FixedText(int col, int row) const {
        QStringList parts;
        for (int r = 0; r < (row < 0 ? fixedRows_ : 1); ++r) {
            for (int c = 0; c < (col < 0 ? fixedCols_ : 1); ++c) {
                parts << store_.Cell(col < 0 ? c : col, row < 0 ? r : row);
            }
        }
        return parts.join(row < 0 && col >= 0 ? QStringLiteral("\n") : QStringLiteral(" "));
    }

    // Grows or shrinks to the store's counts by inserting or removing rows and columns at the end.
    // Only for the same fixed counts.
    void Resize() {
        const int rows = std::max(store_.RowCount() - fixedRows_, 0);
        const int cols = std::max(store_.ColCount() - fixedCols_, 0);
        if (rows > rows_) {
            beginInsertRows(QModelIndex(), rows_, rows - 1);
            rows_ = rows;
            endInsertRows();
        } else if (rows < rows_) {
            beginRemoveRows(QModelIndex(), rows, rows_ - 1);
            rows_ = rows;
            endRemoveRows();
        }
        if (cols > cols_) {
            beginInsertColumns(QModelIndex(), cols_, cols - 1);
            cols_ = cols;
            endInsertColumns();
        } else if (cols < cols_) {
            beginRemoveColumns(QModelIndex(), cols, cols_ - 1);
            cols_ = cols;
            endRemoveColumns();
        }
    }

    void Reset() {
        beginResetModel();
        TakeShape();
        endResetModel();
    }

    bool FixedChanged() const {
        return fixedRows_ != store_.FixedRows() || fixedCols_ != store_.FixedCols();
    }

    // Tells the view that the cell (col, row) of the store changed, when the view shows it.
    // Returns true for a corner cell (fixed row and fixed column), which no header shows.
    bool CellChanged(int col, int row) {
        const int c = col - fixedCols_;
        const int r = row - fixedRows_;
        if (col >= fixedCols_ + cols_ || row >= fixedRows_ + rows_) return false;
        if (c >= 0 && r >= 0) {
            const QModelIndex i = index(r, c);
            emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
        } else if (c >= 0) {
            emit headerDataChanged(Qt::Horizontal, c, c);
        } else if (r >= 0) {
            emit headerDataChanged(Qt::Vertical, r, r);
        } else {
            return true;
        }
        return false;
    }

    void AllChanged() {
        if (rows_ > 0 && cols_ > 0) {
            emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1),
                             {Qt::DisplayRole, Qt::EditRole});
        }
        if (cols_ > 0) emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
        if (rows_ > 0) emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
    }

    void RangeChanged(Qt::Orientation orientation, int first, int last) {
        if (orientation == Qt::Vertical) {
            if (cols_ > 0) {
                emit dataChanged(index(first, 0), index(last, cols_ - 1),
                                 {Qt::DisplayRole, Qt::EditRole});
            }
        } else if (rows_ > 0) {
            emit dataChanged(index(0, first), index(rows_ - 1, last),
                             {Qt::DisplayRole, Qt::EditRole});
        }
        emit headerDataChanged(orientation, first, last);
    }

  private:
    void TakeShape() {
        fixedRows_ = store_.FixedRows();
        fixedCols_ = store_.FixedCols();
        rows_ = std::max(store_.RowCount() - fixedRows_, 0);
        cols_ = std::max(store_.ColCount() - fixedCols_, 0);
    }

  public:
    bool editedByHand = false;  // see StringGrid::EditedByHand
    // Told of each cell whose text the editor changed (see StringGrid::OnEditedByHand).
    std::function<void(int col, int row)> edited;

  private:
    CellStore& store_;
    int fixedRows_ = 0;
    int fixedCols_ = 0;
    int rows_ = 0;
    int cols_ = 0;
    bool editable_ = false;
};

// Keeps the selection event quiet while the view moves its current cell by itself.
class QuietScope {
  public:
    explicit QuietScope(StringGrid& grid) : grid_(grid) { ++grid_.quiet_; }
    ~QuietScope() { --grid_.quiet_; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

  private:
    StringGrid& grid_;
};

// The cell editor's delegate: Enter and Return end the editing at once, in the key's own event,
// so that a key typed right after them already goes to the cell below.
class StringGridDelegate : public QStyledItemDelegate {
  public:
    explicit StringGridDelegate(StringGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* editor = qobject_cast<QWidget*>(watched);
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && editor != nullptr) {
                grid_.EnterInEditor(editor);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

  private:
    StringGrid& grid_;
};

namespace {

// Paints the texts of the corner cells (fixed row and fixed column) on the view's corner button.
class CornerPainter : public QObject {
  public:
    CornerPainter(QAbstractButton* corner, const StringGridModel& model)
        : QObject(corner), model_(model) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* button = static_cast<QWidget*>(watched);
        QStyleOptionHeader option;
        // The button is disabled so that it selects nothing; its cell is drawn as an enabled one.
        option.initFrom(button->parentWidget());
        option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        option.rect = button->rect();
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.text = model_.CornerText();
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QStylePainter painter(button);
        painter.drawControl(QStyle::CE_Header, option);
        return true;
    }

  private:
    const StringGridModel& model_;
};

}  // namespace

StringGrid::StringGrid(QWidget* parent) : QTableView(parent) {
    QuietScope quiet(*this);
    model_ = new StringGridModel(store_, this);
    model_->edited = [this](int col, int row) {
        if (OnEditedByHand) OnEditedByHand(col, row);
    };
    setModel(model_);
    setItemDelegate(new StringGridDelegate(*this));
    setCornerButtonEnabled(false);
    if (auto* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        corner->installEventFilter(new CornerPainter(corner, *model_));
    }
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionsClickable(false);
        header->setHighlightSections(false);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setMinimumSectionSize(4);
        connect(header, &QHeaderView::sectionMoved, this,
                [this, header](int, int oldVisual, int newVisual) {
                    SectionMoved(header->orientation(), oldVisual, newVisual);
                });
    }
    horizontalHeader()->setDefaultSectionSize(kColWidth);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    SyncHeaders();
    ApplyOptions();
}

StringGrid::~StringGrid() = default;

void StringGrid::SetCell(int col, int row, const QString& text) {
    store_.SetCell(col, row, text);
    if (updateDepth_ > 0) {
        cellsDirty_ = true;
        return;
    }
    if (model_->CellChanged(col, row)) {
        if (QWidget* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            corner->update();
        }
    }
}

void StringGrid::SetColumn(int col, int firstRow, ColumnTexts texts) {
    store_.SetColumn(col, firstRow, std::move(texts));
    if (options_ & goColSizing) fitColumns_.push_back(col);
    if (updateDepth_ > 0) {
        cellsDirty_ = true;
        return;
    }
    model_->AllChanged();
    FitColumns();
}

void StringGrid::FitColumns() {
    // The view measures the texts of at most the first and last thousand rows.
    for (const int col : std::exchange(fitColumns_, {})) {
        const int c = col - model_->FixedCols();
        if (c < 0 || c >= model_->Cols()) continue;
        setColumnWidth(c, std::max(kColWidth, sizeHintForColumn(c)));
    }
}

void StringGrid::ClearTexts() {
    store_.ClearTexts();
    if (updateDepth_ > 0) {
        cellsDirty_ = true;
        return;
    }
    model_->AllChanged();
}

void StringGrid::SetColCount(int count) {
    store_.SetColCount(count);
    SyncShape();
}

void StringGrid::SetRowCount(int count) {
    store_.SetRowCount(count);
    SyncShape();
}

void StringGrid::SetFixedCounts(int cols, int rows) {
    store_.SetFixedCols(cols);
    store_.SetFixedRows(rows);
    SyncShape();
}

bool StringGrid::SyncShape() {
    if (updateDepth_ > 0) {
        shapeDirty_ = true;
        return false;
    }
    QuietScope quiet(*this);
    if (!model_->FixedChanged()) {
        model_->Resize();
        return false;
    }
    // Other fixed counts shift every cell: the view starts afresh, on the same cell if it is
    // still an ordinary one.
    const int col = Col();
    const int row = Row();
    model_->Reset();
    SyncHeaders();
    const int c = col - model_->FixedCols();
    const int r = row - model_->FixedRows();
    if (col >= 0 && c >= 0 && r >= 0 && c < model_->Cols() && r < model_->Rows()) {
        selectionModel()->setCurrentIndex(model_->index(r, c), QItemSelectionModel::ClearAndSelect);
    }
    return true;
}

void StringGrid::SyncHeaders() {
    const int fixedRows = model_->FixedRows();
    const int fixedCols = model_->FixedCols();
    horizontalHeader()->setVisible(fixedRows > 0);
    horizontalHeader()->setFixedHeight(std::max(fixedRows, 1) * kRowHeight);
    verticalHeader()->setVisible(fixedCols > 0);
    verticalHeader()->setFixedWidth(std::max(fixedCols, 1) * kColWidth);
}

bool StringGrid::EditedByHand() const { return model_->editedByHand; }

void StringGrid::ClearEditedByHand() { model_->editedByHand = false; }

void StringGrid::MarkEditedByHand() { model_->editedByHand = true; }

void StringGrid::BeginUpdate() { ++updateDepth_; }

void StringGrid::EndUpdate() {
    if (updateDepth_ == 0 || --updateDepth_ > 0) return;
    bool reset = false;
    if (shapeDirty_) {
        shapeDirty_ = false;
        reset = SyncShape();
    }
    if (cellsDirty_ && !reset) {
        model_->AllChanged();
        if (QWidget* corner = findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            corner->update();
        }
    }
    cellsDirty_ = false;
    FitColumns();
}

void StringGrid::SetOptions(int options) {
    options_ = options;
    ApplyOptions();
}

void StringGrid::ApplyOptions() {
    const auto on = [this](int bit) { return (options_ & bit) != 0; };
    setShowGrid(on(goVertLine) || on(goHorzLine));
    setSelectionMode(on(goRangeSelect) ? QAbstractItemView::ContiguousSelection
                                       : QAbstractItemView::SingleSelection);
    setSelectionBehavior(on(goRowSelect) ? QAbstractItemView::SelectRows
                                         : QAbstractItemView::SelectItems);
    model_->SetEditable(on(goEditing));
    setEditTriggers(on(goEditing)
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
    verticalHeader()->setSectionResizeMode(on(goRowSizing) ? QHeaderView::Interactive
                                                           : QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(on(goColSizing) ? QHeaderView::Interactive
                                                             : QHeaderView::Fixed);
    verticalHeader()->setSectionsMovable(on(goRowMoving));
    horizontalHeader()->setSectionsMovable(on(goColMoving));
    setTabKeyNavigation(on(goTabs));
    horizontalScrollBar()->setTracking(on(goThumbTracking));
    verticalScrollBar()->setTracking(on(goThumbTracking));
}

void StringGrid::SetScrollBarsVisible(bool visible) {
    const Qt::ScrollBarPolicy policy = visible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

int StringGrid::Col() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() + model_->FixedCols() : -1;
}

int StringGrid::Row() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + model_->FixedRows() : -1;
}

void StringGrid::SelectCell(int col, int row) {
    const int c = col - model_->FixedCols();
    const int r = row - model_->FixedRows();
    if (c < 0 || r < 0 || c >= model_->Cols() || r >= model_->Rows()) return;
    const QModelIndex target = model_->index(r, c);
    if (target == currentIndex()) return;
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (options_ & goRowSelect) flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(target, flags);
}

void StringGrid::keyboardSearch(const QString&) {}

void StringGrid::EnterInEditor(QWidget* editor) {
    const int col = Col();
    const int row = Row();
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    SelectCell(col, row + 1);  // no move from the last visible row
}

void StringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    const int col = current.column() + model_->FixedCols();
    const int row = current.row() + model_->FixedRows();
    // The base class stores the text of an open editor in its cell first.
    QTableView::currentChanged(current, previous);
    if (quiet_ > 0 || !current.isValid() || !OnSelectCell) return;
    OnSelectCell(col, row);
}

void StringGrid::focusInEvent(QFocusEvent* event) {
    // The view makes its first cell current on focus from the keyboard; the grid keeps no
    // current cell until the user moves to one, so that this first move is reported.
    QuietScope quiet(*this);
    const bool hadCurrent = currentIndex().isValid();
    QTableView::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid()) selectionModel()->clearCurrentIndex();
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    // A selection handler that rebuilt the grid leaves the press without its cell: keep the
    // selection on the current cell alone.
    const QModelIndex current = currentIndex();
    if (selectionMode() == QAbstractItemView::SingleSelection && current.isValid() &&
        !selectionModel()->isSelected(current)) {
        QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
        if (options_ & goRowSelect) flags |= QItemSelectionModel::Rows;
        selectionModel()->select(current, flags);
    }
}

void StringGrid::SectionMoved(Qt::Orientation orientation, int oldVisual, int newVisual) {
    if (restoringMove_) return;
    // The cells follow the moved row or column; the header goes back to its plain order so
    // that every section keeps showing the store's row or column of its number.
    QHeaderView* header = orientation == Qt::Vertical ? verticalHeader() : horizontalHeader();
    restoringMove_ = true;
    header->moveSection(newVisual, oldVisual);
    restoringMove_ = false;
    if (oldVisual != newVisual) model_->editedByHand = true;
    if (orientation == Qt::Vertical) {
        const int fixed = model_->FixedRows();
        store_.MoveRow(oldVisual + fixed, newVisual + fixed);
    } else {
        const int fixed = model_->FixedCols();
        store_.MoveCol(oldVisual + fixed, newVisual + fixed);
    }
    model_->RangeChanged(orientation, std::min(oldVisual, newVisual),
                         std::max(oldVisual, newVisual));
    if (oldVisual != newVisual && OnEditedByHand) OnEditedByHand(-1, -1);
}

}  // namespace platform
