#include "widgets/stringgrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <utility>
#include <vector>

namespace {

using platform::StringGrid;

constexpr int kOptionSet1999 = 0x7CF;

// A shown grid with the focus, recording its selection events together with the text that the
// selected-from cell held when the event came.
class StringGridTest : public testing::Test {
  protected:
    void SetUp() override {
        grid.resize(400, 300);
        grid.show();
        QApplication::setActiveWindow(&grid);
        grid.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.OnSelectCell = [this](int col, int row) { events.emplace_back(col, row); };
    }

    QModelIndex ModelIndex(int col, int row) const {
        return grid.model()->index(row - grid.FixedRows(), col - grid.FixedCols());
    }

    void Click(int col, int row) {
        const QRect rect = grid.visualRect(ModelIndex(col, row));
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Starts the editor by typing into the current cell, as a user does.
    QLineEdit* Type(const QString& text) {
        QTest::keyClicks(&grid, text.left(1));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (editor != nullptr && text.size() > 1) QTest::keyClicks(editor, text.mid(1));
        return editor;
    }

    StringGrid grid;
    std::vector<std::pair<int, int>> events;
};

TEST_F(StringGridTest, DefaultsShowFourByFourCellsBelowTheHeaders) {
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.Options(), 0x1F);
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.model()->columnCount(), 4);
    EXPECT_EQ(grid.columnWidth(0), 64);
    EXPECT_EQ(grid.rowHeight(0), 24);
    EXPECT_FALSE(grid.horizontalHeader()->isHidden());
    EXPECT_FALSE(grid.verticalHeader()->isHidden());
    EXPECT_EQ(grid.Col(), -1);
    EXPECT_EQ(grid.Row(), -1);
}

TEST_F(StringGridTest, FixedCellsAreHeaderTextsAndCellsTheModel) {
    grid.SetCell(1, 0, QStringLiteral("Границы"));
    grid.SetCell(0, 2, QStringLiteral("2"));
    grid.SetCell(1, 2, QStringLiteral("0,5"));
    const QAbstractItemModel* model = grid.model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Границы"));
    EXPECT_EQ(model->headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("0,5"));
}

TEST_F(StringGridTest, HiddenCellsKeepTheirTextsAndShowAgain) {
    grid.SetCell(1, 4, QStringLiteral("x"));
    grid.SetCell(4, 1, QStringLiteral("y"));
    grid.SetRowCount(3);
    grid.SetColCount(2);
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(grid.model()->columnCount(), 1);
    EXPECT_EQ(grid.Cell(1, 4), QStringLiteral("x"));
    grid.SetCell(1, 4, QStringLiteral("z"));  // hidden cells can be written as well
    grid.SetRowCount(5);
    grid.SetColCount(5);
    EXPECT_EQ(grid.model()->data(ModelIndex(1, 4)).toString(), QStringLiteral("z"));
    EXPECT_EQ(grid.model()->data(ModelIndex(4, 1)).toString(), QStringLiteral("y"));
    EXPECT_TRUE(grid.Cell(3, 3).isEmpty());
}

TEST_F(StringGridTest, RowCountOneDropsTheHeaderRowForGood) {
    grid.SetOptions(kOptionSet1999);
    grid.SetCell(1, 0, QStringLiteral("Интерв."));
    grid.SetRowCount(1);
    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_TRUE(grid.horizontalHeader()->isHidden());
    EXPECT_EQ(grid.model()->rowCount(), 1);

    grid.SetRowCount(11);
    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_TRUE(grid.horizontalHeader()->isHidden());
    EXPECT_EQ(grid.model()->rowCount(), 11);
    const QModelIndex former = ModelIndex(1, 0);
    EXPECT_EQ(former.row(), 0);
    EXPECT_EQ(grid.model()->data(former).toString(), QStringLiteral("Интерв."));
    EXPECT_TRUE(grid.model()->flags(former) & Qt::ItemIsEditable);

    grid.SelectCell(1, 0);  // an ordinary cell now
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(StringGridTest, TypedTextIsStoredBeforeAKeyboardOrCodeMoveIsReported) {
    grid.SetOptions(kOptionSet1999);
    grid.SelectCell(1, 1);
    events.clear();
    QString seen;
    grid.OnSelectCell = [&](int col, int row) {
        events.emplace_back(col, row);
        seen = grid.Cell(1, 1);
    };
    QLineEdit* editor = Type(QStringLiteral("5"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(grid.Cell(1, 1).isEmpty());  // still in the editor
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(seen, QStringLiteral("5"));
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 2);

    // The same when code moves the current cell while the editor is open.
    ASSERT_NE(Type(QStringLiteral("6")), nullptr);
    grid.OnSelectCell = [&](int, int) { seen = grid.Cell(1, 2); };
    grid.SelectCell(2, 4);
    EXPECT_EQ(seen, QStringLiteral("6"));
}

// Enter ends the editing as a spreadsheet does: the text is stored and the cell below becomes
// current through the same event as the arrow key, so the next key types into that cell.
TEST_F(StringGridTest, EnterStoresTheTextAndMovesDownUpToTheLastRow) {
    grid.SetOptions(kOptionSet1999);
    QString seen;
    grid.OnSelectCell = [&](int col, int row) {
        events.emplace_back(col, row);
        seen = grid.Cell(1, 3);
    };
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        grid.SetCell(1, 3, QString());
        grid.SetCell(1, 4, QString());
        grid.SelectCell(1, 2);
        grid.SelectCell(1, 3);
        events.clear();
        ASSERT_NE(Type(QStringLiteral("7")), nullptr);
        QTest::keyClick(QApplication::focusWidget(), enter);
        EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{1, 4}})) << enter;
        EXPECT_EQ(seen, QStringLiteral("7"));
        EXPECT_EQ(QApplication::focusWidget(), &grid);

        // Row 4 is the last one shown: Enter stores the text and the grid does not grow.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("8"));
        QTest::keyClick(QApplication::focusWidget(), enter);
        EXPECT_EQ(grid.Cell(1, 4), QStringLiteral("8")) << enter;
        EXPECT_EQ(grid.Row(), 4);
        EXPECT_EQ(grid.RowCount(), 5);
        EXPECT_EQ(events.size(), 1u);
        EXPECT_EQ(QApplication::focusWidget(), &grid);
    }
}

TEST_F(StringGridTest, TypedTextIsStoredBeforeTheMouseMoveIsReported) {
    grid.SetOptions(kOptionSet1999);
    grid.SelectCell(1, 1);
    events.clear();
    QString seen;
    grid.OnSelectCell = [&](int col, int row) {
        events.emplace_back(col, row);
        seen = grid.Cell(1, 1);
    };
    ASSERT_NE(Type(QStringLiteral("12,5")), nullptr);
    Click(2, 3);
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(seen, QStringLiteral("12,5"));
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.Row(), 3);
}

TEST_F(StringGridTest, KeyboardAndMouseMovesAreReportedInGridCoordinates) {
    grid.SelectCell(2, 2);
    QTest::keyClick(&grid, Qt::Key_Right);
    QTest::keyClick(&grid, Qt::Key_Up);
    QTest::keyClick(&grid, Qt::Key_Up);  // at the top already: no move
    Click(1, 4);
    Click(1, 4);  // the current cell again: no move
    const std::vector<std::pair<int, int>> expected = {{2, 2}, {3, 2}, {3, 1}, {1, 4}};
    EXPECT_EQ(events, expected);
}

TEST_F(StringGridTest, HeaderClicksSelectNothing) {
    grid.SetOptions(kOptionSet1999);
    grid.SelectCell(2, 2);
    events.clear();
    QHeaderView* top = grid.horizontalHeader();
    QHeaderView* left = grid.verticalHeader();
    QTest::mouseClick(top->viewport(), Qt::LeftButton, {},
                      QPoint(top->sectionViewportPosition(2) + 10, top->height() / 2));
    QTest::mouseClick(left->viewport(), Qt::LeftButton, {},
                      QPoint(left->width() / 2, left->sectionViewportPosition(3) + 10));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 1);
}

TEST_F(StringGridTest, SelectCellIgnoresFixedAndHiddenCells) {
    grid.SelectCell(1, 1);
    for (auto [col, row] : {std::pair{0, 2}, {2, 0}, {5, 1}, {1, 5}, {-1, -1}}) {
        grid.SelectCell(col, row);
    }
    grid.SelectCell(1, 1);  // already current
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 1);
}

TEST_F(StringGridTest, CountChangesAndKeyboardFocusRaiseNoEvent) {
    grid.SelectCell(3, 4);
    events.clear();
    grid.SetRowCount(3);  // the current cell is removed
    grid.SetColCount(1);  // every cell column is removed
    grid.SetColCount(5);
    grid.SetRowCount(1);  // the header row goes
    grid.SetRowCount(5);
    grid.clearFocus();
    grid.selectionModel()->clearCurrentIndex();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&grid, &focusIn);
    EXPECT_TRUE(events.empty());
}

// The bin-grid handlers rebuild their grid while it is selecting: they shrink the columns to 2,
// set the row count and rewrite column 0.
TEST_F(StringGridTest, HandlerMayReshapeTheGridDuringTheEvent) {
    grid.SetOptions(kOptionSet1999);
    int rowsAfter = 3;
    grid.OnSelectCell = [&](int col, int row) {
        events.emplace_back(col, row);
        grid.BeginUpdate();
        grid.SetColCount(2);
        for (int i = 1; i < 10; ++i) grid.SetCell(0, i, i < rowsAfter ? QString::number(i) : "");
        grid.SetRowCount(rowsAfter);
        grid.EndUpdate();
    };

    rowsAfter = 6;  // grows: the clicked cell stays current
    Click(1, 3);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.model()->columnCount(), 1);
    EXPECT_EQ(grid.model()->rowCount(), 5);
    EXPECT_EQ(grid.model()->headerData(4, Qt::Vertical).toString(), QStringLiteral("5"));
    ASSERT_NE(Type(QStringLiteral("7")), nullptr);

    rowsAfter = 3;  // shrinks below the cell being selected
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(grid.Cell(1, 3), QStringLiteral("7"));
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_LT(grid.Row(), 3);
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), grid.Row() < 0 ? 0 : 1);

    rowsAfter = 1;  // drops the header row: the view starts afresh
    grid.SetRowCount(5);
    Click(1, 4);
    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_EQ(grid.model()->rowCount(), 1);
    EXPECT_EQ(grid.Row(), -1);
    QTest::keyClick(&grid, Qt::Key_Down);
    // The arrow key with no current cell goes to the first cell, now in the former header row.
    const std::vector<std::pair<int, int>> expected = {{1, 3}, {1, 4}, {1, 4}, {1, 0}};
    EXPECT_EQ(events, expected);
}

TEST_F(StringGridTest, WithoutEditingTypingStoresNothing) {
    grid.SelectCell(1, 1);
    QTest::keyClicks(&grid, QStringLiteral("5"));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                       grid.visualRect(ModelIndex(1, 1)).center());
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    EXPECT_TRUE(grid.Cell(1, 1).isEmpty());
    EXPECT_FALSE(grid.model()->flags(ModelIndex(1, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{1, 1}}));  // no jump to a matching cell
}

TEST_F(StringGridTest, OptionBitsSetTheView) {
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::ContiguousSelection);
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_FALSE(grid.horizontalHeader()->sectionsMovable());
    EXPECT_TRUE(grid.showGrid());

    grid.SetOptions(kOptionSet1999);
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_TRUE(grid.editTriggers() & QAbstractItemView::AnyKeyPressed);
    EXPECT_TRUE(grid.editTriggers() & QAbstractItemView::DoubleClicked);
    EXPECT_EQ(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_TRUE(grid.verticalHeader()->sectionsMovable());
    EXPECT_TRUE(grid.horizontalHeader()->sectionsMovable());
    EXPECT_FALSE(grid.tabKeyNavigation());

    grid.SetOptions(kOptionSet1999 & ~(platform::goVertLine | platform::goHorzLine));
    EXPECT_FALSE(grid.showGrid());

    grid.SetScrollBarsVisible(false);
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(StringGridTest, MovingRowsAndColumnsMovesTheirCells) {
    grid.SetOptions(kOptionSet1999);
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 5; ++col)
            grid.SetCell(col, row, QStringLiteral("%1%2").arg(col).arg(row));
    }
    QHeaderView* left = grid.verticalHeader();
    left->moveSection(0, 2);  // grid row 1 to grid row 3, as a drag of its fixed cell does
    EXPECT_EQ(grid.Cell(0, 3), QStringLiteral("01"));
    EXPECT_EQ(grid.Cell(2, 3), QStringLiteral("21"));
    EXPECT_EQ(grid.Cell(2, 1), QStringLiteral("22"));
    EXPECT_EQ(grid.Cell(2, 2), QStringLiteral("23"));
    EXPECT_EQ(left->visualIndex(0), 0);
    EXPECT_EQ(left->visualIndex(2), 2);
    EXPECT_EQ(grid.model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("01"));

    QHeaderView* top = grid.horizontalHeader();
    top->moveSection(3, 0);  // grid column 4 to grid column 1
    EXPECT_EQ(grid.Cell(1, 0), QStringLiteral("40"));
    EXPECT_EQ(grid.Cell(2, 2), QStringLiteral("13"));  // row 2 holds the old row 3
    EXPECT_EQ(top->logicalIndex(0), 0);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("40"));
    EXPECT_TRUE(events.empty());
}

// An import asks before it replaces what the user corrected by hand, so the grid must tell
// typing and moving by the user from the program's own writes.
TEST_F(StringGridTest, OnlyTheUsersTypingAndMovingCountAsEditsByHand) {
    // Each edit by hand is told with its cell, a move with (-1, -1).
    std::vector<std::pair<int, int>> told;
    grid.OnEditedByHand = [&told](int col, int row) { told.emplace_back(col, row); };
    using Told = std::vector<std::pair<int, int>>;
    grid.SetOptions(kOptionSet1999);
    grid.SetCell(1, 1, QStringLiteral("7"));
    grid.SetColumn(2, 1, platform::ColumnTexts());
    grid.SetRowCount(9);
    EXPECT_FALSE(grid.EditedByHand());
    EXPECT_TRUE(told.empty());

    grid.SelectCell(1, 1);
    ASSERT_NE(Type(QStringLiteral("8")), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(grid.Cell(1, 1), QStringLiteral("8"));
    EXPECT_TRUE(grid.EditedByHand());
    EXPECT_EQ(told, (Told{{1, 1}}));
    grid.ClearEditedByHand();
    EXPECT_FALSE(grid.EditedByHand());

    // Committing the text that the cell already holds changes nothing.
    grid.SelectCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("8"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the view stores the text on its next turn
    EXPECT_EQ(QApplication::focusWidget(), &grid) << "the editor has closed";
    EXPECT_FALSE(grid.EditedByHand());
    EXPECT_EQ(told, (Told{{1, 1}}));

    grid.verticalHeader()->moveSection(0, 2);  // a row dragged by its fixed cell
    EXPECT_TRUE(grid.EditedByHand());
    EXPECT_EQ(told, (Told{{1, 1}, {-1, -1}}));
}

// The user's typing and dragging reach the store's texts, so they forget a column's numbers as
// every other change does; opening and closing an editor on a cell does not.
TEST_F(StringGridTest, TypingAndDraggingForgetTheNumbersOfTheColumn) {
    grid.SetOptions(kOptionSet1999);
    grid.SetColCount(4);
    grid.SetRowCount(6);
    const auto writeNumbers = [this] {
        for (int col = 1; col <= 3; ++col) {
            platform::ColumnTexts texts;
            for (int row = 1; row <= 5; ++row) texts.AppendNumber(row * 0.5 + col, u'.');
            grid.SetColumn(col, 1, std::move(texts));
        }
    };
    const auto kept = [this](int col) {
        return grid.Store().KeptNumbers(col, 1, 5, u'.') != nullptr;
    };
    writeNumbers();
    ASSERT_TRUE(kept(1) && kept(2) && kept(3));

    grid.SelectCell(2, 2);
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(kept(2)) << "the same text committed";

    grid.SelectCell(2, 2);
    ASSERT_NE(Type(QStringLiteral("9")), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(grid.Cell(2, 2), QStringLiteral("9"));
    EXPECT_FALSE(kept(2));
    EXPECT_TRUE(kept(1) && kept(3));

    grid.verticalHeader()->moveSection(0, 2);  // a row dragged by its fixed cell
    EXPECT_FALSE(kept(1) || kept(3));

    writeNumbers();
    grid.horizontalHeader()->moveSection(0, 1);  // grid column 1 dragged onto column 2
    EXPECT_FALSE(kept(1) || kept(2));
    EXPECT_TRUE(kept(3));
}

TEST_F(StringGridTest, BatchedChangesReachTheViewOnce) {
    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(grid.model(), &QAbstractItemModel::modelReset);
    grid.BeginUpdate();
    grid.BeginUpdate();
    for (int row = 1; row <= 100; ++row) grid.SetCell(1, row, QString::number(row));
    grid.SetRowCount(50);
    grid.SetRowCount(101);
    grid.EndUpdate();
    EXPECT_EQ(changed.count() + inserted.count(), 0);
    EXPECT_EQ(grid.model()->rowCount(), 4);  // the view still sees the old shape
    grid.EndUpdate();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(grid.model()->rowCount(), 100);
    EXPECT_EQ(grid.model()->data(ModelIndex(1, 100)).toString(), QStringLiteral("100"));

    changed.clear();
    grid.SetCell(1, 200, QStringLiteral("hidden"));  // not shown: no signal
    grid.SetCell(1, 7, QStringLiteral("shown"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(StringGridTest, MillionRowGridResizesAndKeepsItsCells) {
    grid.SetColCount(3);
    grid.BeginUpdate();
    grid.SetRowCount(1000001);
    for (int row = 1; row <= 1000000; ++row) {
        grid.SetCell(1, row, QString::number(row));
        grid.SetCell(2, row, QStringLiteral("0,25"));
    }
    grid.EndUpdate();
    EXPECT_EQ(grid.model()->rowCount(), 1000000);
    grid.SelectCell(1, 999999);
    grid.SetRowCount(3);
    EXPECT_EQ(grid.model()->rowCount(), 2);
    grid.SetRowCount(1000001);
    EXPECT_EQ(grid.Cell(1, 1000000), QStringLiteral("1000000"));
    EXPECT_EQ(grid.Store().StoredRows(2), 1000001);
}

// Bit 7 lets the user drag a column's border in the header row; with it, texts written by whole
// columns (an import, an opened analysis) widen their column to show the longest whole, and short
// ones keep the default 64 pixels. Without the bit, nothing changes width.
TEST_F(StringGridTest, ColumnSizingDragsWidthsAndFitsWrittenColumns) {
    const QString grade = QStringLiteral("0,363793141012345");
    auto write = [this](int col, const QString& text) {
        platform::ColumnTexts texts;
        for (int r = 0; r < 3; ++r) texts.Append(r == 1 ? text.toStdString() : "0,5");
        grid.SetColumn(col, 1, std::move(texts));
    };
    grid.SetColCount(3);
    grid.SetRowCount(4);
    write(1, grade);
    EXPECT_EQ(grid.columnWidth(1), 64) << "no sizing without bit 7";

    grid.SetOptions(kOptionSet1999);
    grid.BeginUpdate();
    write(1, QStringLiteral("1,5"));
    write(2, grade);
    grid.EndUpdate();
    EXPECT_EQ(grid.columnWidth(0), 64);
    const int textWidth = grid.fontMetrics().horizontalAdvance(grade);
    EXPECT_GT(grid.columnWidth(1), textWidth);
    EXPECT_EQ(grid.Cell(2, 2), grade);  // the texts stay as written

    // The user drags the border of the first column 40 pixels to the right.
    QHeaderView* top = grid.horizontalHeader();
    const int edge = top->sectionViewportPosition(0) + top->sectionSize(0) - 1;
    const int y = top->height() / 2;
    QTest::mousePress(top->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(top->viewport(), QPoint(edge + 20, y));
    QTest::mouseMove(top->viewport(), QPoint(edge + 40, y));
    QTest::mouseRelease(top->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
    EXPECT_EQ(grid.columnWidth(0), 104);
    EXPECT_TRUE(events.empty());
}

}  // namespace
