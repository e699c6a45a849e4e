#include "platform/cellstore.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using platform::CellStore;

TEST(CellStoreTest, StartsAsFiveByFiveWithOneFixedRowAndColumn) {
    CellStore store;
    EXPECT_EQ(store.ColCount(), 5);
    EXPECT_EQ(store.RowCount(), 5);
    EXPECT_EQ(store.FixedCols(), 1);
    EXPECT_EQ(store.FixedRows(), 1);
}

TEST(CellStoreTest, NeverWrittenCellsReadEmpty) {
    CellStore store;
    store.SetCell(1, 3, QStringLiteral("x"));
    for (auto [col, row] :
         {std::pair{0, 0}, {1, 2}, {1, 4}, {1, 1000000}, {7, 0}, {-1, 0}, {0, -1}}) {
        SCOPED_TRACE(testing::Message() << col << "," << row);
        EXPECT_TRUE(store.Cell(col, row).isEmpty());
        EXPECT_TRUE(store.IsEmpty(col, row));
    }
    EXPECT_FALSE(store.IsEmpty(1, 3));
}

TEST(CellStoreTest, TextsRoundTripIncludingCyrillic) {
    CellStore store;
    store.SetCell(0, 0, QStringLiteral("№"));
    store.SetCell(1, 0, QStringLiteral("Границы"));
    store.SetCell(2, 9, QStringLiteral("12,5"));
    EXPECT_EQ(store.Cell(0, 0), QStringLiteral("№"));
    EXPECT_EQ(store.Cell(1, 0), QStringLiteral("Границы"));
    EXPECT_EQ(store.Cell(2, 9), QStringLiteral("12,5"));
    store.SetCell(1, 0, QString());
    EXPECT_TRUE(store.IsEmpty(1, 0));
}

TEST(CellStoreTest, LoweredCountsHideCellsWhichKeepTheirTexts) {
    CellStore store;
    store.SetCell(4, 4, QStringLiteral("corner"));
    store.SetCell(1, 9, QStringLiteral("beyond"));
    store.SetRowCount(2);
    store.SetColCount(2);
    EXPECT_EQ(store.Cell(4, 4), QStringLiteral("corner"));
    EXPECT_EQ(store.Cell(1, 9), QStringLiteral("beyond"));
    store.SetRowCount(10);
    store.SetColCount(5);
    EXPECT_EQ(store.Cell(4, 4), QStringLiteral("corner"));
    EXPECT_EQ(store.Cell(1, 9), QStringLiteral("beyond"));
}

struct FixedCase {
    int fixed;     // fixed rows (columns) before
    int count;     // the new row (column) count
    int expected;  // fixed rows (columns) after
    int stored;    // the count as stored
};

class FixedRuleTest : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedRuleTest, CountAtOrBelowFixedLowersFixedForGood) {
    const FixedCase c = GetParam();
    CellStore store;
    store.SetRowCount(10);
    store.SetColCount(10);
    store.SetFixedRows(c.fixed);
    store.SetFixedCols(c.fixed);
    store.SetRowCount(c.count);
    store.SetColCount(c.count);
    EXPECT_EQ(store.RowCount(), c.stored);
    EXPECT_EQ(store.ColCount(), c.stored);
    EXPECT_EQ(store.FixedRows(), c.expected);
    EXPECT_EQ(store.FixedCols(), c.expected);
    store.SetRowCount(20);
    store.SetColCount(20);
    EXPECT_EQ(store.FixedRows(), c.expected);
    EXPECT_EQ(store.FixedCols(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, FixedRuleTest,
                         testing::Values(FixedCase{1, 1, 0, 1}, FixedCase{1, 2, 1, 2},
                                         FixedCase{1, 0, 0, 0}, FixedCase{1, -3, 0, 0},
                                         FixedCase{3, 3, 2, 3}, FixedCase{3, 2, 1, 2},
                                         FixedCase{0, 0, 0, 0}));

TEST(CellStoreTest, FixedCountsStayBelowTheCounts) {
    CellStore store;
    store.SetFixedRows(9);
    store.SetFixedCols(-2);
    EXPECT_EQ(store.FixedRows(), 4);
    EXPECT_EQ(store.FixedCols(), 0);
}

TEST(CellStoreTest, StoredRowsCountsWrittenRowsVisibleOrNot) {
    CellStore store;
    EXPECT_EQ(store.StoredRows(1), 0);
    store.SetCell(1, 50, QStringLiteral("a"));
    store.SetCell(1, 3, QStringLiteral("b"));
    store.SetRowCount(3);
    EXPECT_EQ(store.StoredRows(1), 51);
    EXPECT_EQ(store.StoredRows(0), 0);
    EXPECT_EQ(store.StoredRows(-1), 0);
}

TEST(CellStoreTest, MoveRowShiftsTheRowsBetweenInEveryColumn) {
    CellStore store;
    for (int row = 0; row < 4; ++row) {
        store.SetCell(0, row, QString::number(row));
        store.SetCell(6, row, QStringLiteral("h%1").arg(row));  // a hidden column moves too
    }
    store.MoveRow(1, 3);
    const QStringList down = {"0", "2", "3", "1"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(store.Cell(0, row), down[row]) << row;
        EXPECT_EQ(store.Cell(6, row), "h" + down[row]) << row;
    }
    store.MoveRow(3, 0);  // back up
    const QStringList up = {"1", "0", "2", "3"};
    for (int row = 0; row < 4; ++row) EXPECT_EQ(store.Cell(0, row), up[row]) << row;

    store.MoveRow(0, 6);  // past the stored rows: the row lands there, the others move up
    EXPECT_EQ(store.Cell(0, 6), QStringLiteral("1"));
    EXPECT_EQ(store.Cell(0, 0), QStringLiteral("0"));
    EXPECT_TRUE(store.IsEmpty(0, 5));
    store.MoveRow(20, 30);  // nothing stored there
    EXPECT_EQ(store.StoredRows(0), 7);
}

TEST(CellStoreTest, MoveColMovesWholeColumns) {
    CellStore store;
    store.SetCell(1, 1, QStringLiteral("b"));
    store.SetCell(2, 2, QStringLiteral("c"));
    store.MoveCol(1, 3);
    EXPECT_EQ(store.Cell(3, 1), QStringLiteral("b"));
    EXPECT_EQ(store.Cell(1, 2), QStringLiteral("c"));
    EXPECT_TRUE(store.IsEmpty(2, 2));
}

}  // namespace
