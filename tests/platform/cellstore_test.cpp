/*
 * Exercises a grid of texts addressed as (column, row), in which the row, column and fixed counts
 * are separate from what is stored. Each test builds its own CellStore, so the tests share no
 * state and can run in any order. The short tests each pin down one rule by writing cells,
 * changing counts or moving rows, then reading back. A long random run compares the store with a
 * plain map that is put through the same edits. The last test measures memory through glibc's
 * mallinfo2, so this code needs that C library.
 */
#include "platform/cellstore.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <QStringList>
#include <map>
#include <random>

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
    // Column 1 holds text only at row 3, so (1,2) is a gap before it and (1,4) lies just past it.
    // Indices beyond the counts, and negative ones, must also read as empty instead of failing.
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
    // Writing a null string clears the cell, and IsEmpty then answers as for a cell never written.
    store.SetCell(1, 0, QString());
    EXPECT_TRUE(store.IsEmpty(1, 0));
}

TEST(CellStoreTest, LoweredCountsHideCellsWhichKeepTheirTexts) {
    CellStore store;
    store.SetCell(4, 4, QStringLiteral("corner"));
    // Row 9 is past the initial five rows. SetCell accepts it all the same, so callers need not
    // raise the row count before writing.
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

// A count at or below the fixed count pulls the fixed count down to one less than itself, but not
// below zero: 3 fixed with a new count of 2 leaves 1. A negative count is stored as 0, so -3 gives
// a count of 0 and 0 fixed.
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
    // The counts are raised before this because a fixed count is cut to fit below the current
    // count when it is set.
    store.SetFixedRows(c.fixed);
    store.SetFixedCols(c.fixed);
    store.SetRowCount(c.count);
    store.SetColCount(c.count);
    EXPECT_EQ(store.RowCount(), c.stored);
    EXPECT_EQ(store.ColCount(), c.stored);
    EXPECT_EQ(store.FixedRows(), c.expected);
    EXPECT_EQ(store.FixedCols(), c.expected);
    // Growing again must not bring the old fixed count back. A store that remembered the 3 and
    // limited it only on reading would pass the checks above and fail here.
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
    // With the default five rows, 9 is cut to 4, and the negative value below becomes 0.
    store.SetFixedRows(9);
    store.SetFixedCols(-2);
    EXPECT_EQ(store.FixedRows(), 4);
    EXPECT_EQ(store.FixedCols(), 0);
}

TEST(CellStoreTest, StoredRowsCountsWrittenRowsVisibleOrNot) {
    CellStore store;
    EXPECT_EQ(store.StoredRows(1), 0);
    store.SetCell(1, 50, QStringLiteral("a"));
    // Writing a lower row after a higher one must not shorten the column: the stored length
    // follows the highest row written.
    store.SetCell(1, 3, QStringLiteral("b"));
    store.SetRowCount(3);
    // The result is the last written row plus one, 50 + 1, not the two cells that hold text, and
    // the lowered row count does not reduce it.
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
    // The target is the row's final index. Row 1 is taken out, rows 2 and 3 move up, and the order
    // 0,1,2,3 becomes 0,2,3,1.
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
    // The three other texts now fill rows 0 to 2, so rows 3 to 5 are a gap before the moved row.
    EXPECT_TRUE(store.IsEmpty(0, 5));
    store.MoveRow(20, 30);  // nothing stored there
    // Still row 6 plus one: moving between empty rows must not lengthen the column.
    EXPECT_EQ(store.StoredRows(0), 7);
}

TEST(CellStoreTest, MoveColMovesWholeColumns) {
    CellStore store;
    store.SetCell(1, 1, QStringLiteral("b"));
    store.SetCell(2, 2, QStringLiteral("c"));
    // Column 2 shifts left into 1 and the empty column 3 shifts into 2, which is why (2,2) reads
    // empty afterwards.
    store.MoveCol(1, 3);
    EXPECT_EQ(store.Cell(3, 1), QStringLiteral("b"));
    EXPECT_EQ(store.Cell(1, 2), QStringLiteral("c"));
    EXPECT_TRUE(store.IsEmpty(2, 2));
}

TEST(CellStoreTest, SetColumnReplacesItsRowsAndKeepsTheOthers) {
    CellStore store;
    for (int row = 0; row <= 10; ++row) store.SetCell(1, row, QStringLiteral("old %1").arg(row));
    platform::ColumnTexts texts;
    texts.Append(std::string_view("a"));
    texts.Append(QStringLiteral("Сод."));
    texts.Append(std::string_view(""));  // an empty text empties its cell
    // Three texts starting at row 2 replace rows 2 to 4 only; the rows from 5 on must keep both
    // their texts and their places.
    store.SetColumn(1, 2, std::move(texts));
    const QStringList expected = {"old 0", "old 1", "a",     "Сод.",  "",      "old 5",
                                  "old 6", "old 7", "old 8", "old 9", "old 10"};
    for (int row = 0; row <= 10; ++row) EXPECT_EQ(store.Cell(1, row), expected[row]) << row;
    EXPECT_TRUE(store.IsEmpty(1, 4));
    EXPECT_EQ(store.StoredRows(1), 11);

    platform::ColumnTexts beyond;  // past the stored rows, into a column never written
    beyond.Append(std::string_view("z"));
    store.SetColumn(3, 20, std::move(beyond));
    EXPECT_EQ(store.StoredRows(3), 21);
    EXPECT_EQ(store.Cell(3, 20), QStringLiteral("z"));
    EXPECT_TRUE(store.IsEmpty(3, 19));
    EXPECT_EQ(store.CellUtf8(1, 3), "Сод.");
}

TEST(CellStoreTest, CellIntoReusesOneStringForTextsOfEveryKind) {
    CellStore store;
    store.SetCell(1, 1, QStringLiteral("12,375"));
    store.SetCell(1, 2, QStringLiteral("Сод. 5"));
    store.SetCell(1, 3, QStringLiteral("7"));
    QString out = QStringLiteral("left over from before");
    // The same string passes through every call, so each must replace it whole. Characters left
    // from "Сод. 5" would show after the shorter "7", and row 4 must clear it.
    for (int row : {1, 2, 3, 4, 1}) {  // row 4 was never written
        store.CellInto(1, row, out);
        EXPECT_EQ(out, store.Cell(1, row)) << row;
    }
    // The loop ends on row 1, so the string still holds "12,375" here and an empty result proves
    // that it was cleared.
    store.CellInto(9, 9, out);
    EXPECT_TRUE(out.isEmpty());
}

// Random edits, moves and column writes against a plain map of texts: shorter and longer texts
// reuse and leave gaps in a column's characters, which are closed now and then.
TEST(CellStoreTest, KeepsEveryTextThroughManyEditsMovesAndColumnWrites) {
    CellStore store;
    // Empty texts stay in the map as entries, so cells that were cleared are compared at the end
    // too.
    std::map<std::pair<int, int>, QString> model;
    // The fixed seed repeats the same sequence on each run, which makes a failure reproducible.
    std::mt19937 random(5);
    const QString words[] = {"", "1", "0,25", "длинный текст ячейки", "-1,5E20", "x"};
    auto text = [&] {
        QString t = words[random() % 6];
        if (random() % 3 == 0) t += QString::number(random() % 100000);
        return t;
    };
    for (int step = 0; step < 20000; ++step) {
        const int col = int(random() % 4);
        const int row = int(random() % 300);
        const unsigned action = random() % 100;
        // Of 100 draws, 90 write one cell, 7 move a row and 3 write a run of a column.
        if (action < 90) {
            const QString t = text();
            store.SetCell(col, row, t);
            model[{col, row}] = t;
        } else if (action < 97) {
            const int to = int(random() % 300);
            store.MoveRow(row, to);
            // Renumbering goes into a new map, because changing keys in place could overwrite a
            // row not yet visited. Moving row 5 to 2, for example, turns rows 2, 3 and 4 into 3, 4
            // and 5, in every column alike.
            std::map<std::pair<int, int>, QString> moved;
            for (const auto& [at, t] : model) {
                int r = at.second;
                if (r == row) {
                    r = to;
                } else if (row < to && r > row && r <= to) {
                    --r;
                } else if (to < row && r >= to && r < row) {
                    ++r;
                }
                moved[{at.first, r}] = t;
            }
            model.swap(moved);
        } else {
            platform::ColumnTexts texts;
            // Up to 50 texts from row 299 reach row 348, past the rows that the single writes and
            // moves touch.
            const int n = 1 + int(random() % 50);
            for (int i = 0; i < n; ++i) {
                const QString t = text();
                texts.Append(t);
                model[{col, row + i}] = t;
            }
            store.SetColumn(col, row, std::move(texts));
        }
    }
    for (const auto& [at, t] : model) {
        ASSERT_EQ(store.Cell(at.first, at.second), t) << at.first << "," << at.second;
    }
}

// Heap bytes the program holds, mapped blocks included.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped separately and counted only in hblkhd, so uordblks alone could miss
    // a big column buffer.
    return info.uordblks + info.hblkhd;
}

TEST(CellStoreTest, AMillionRowsCostTheirTextsAndAFewBytesEach) {
    constexpr int kRows = 1000000;
    const QString text = QStringLiteral("0,374540119291134");  // 17 characters
    const size_t before = HeapInUse();
    {
        CellStore store;
        store.SetRowCount(kRows + 1);
        for (int row = 1; row <= kRows; ++row) {
            store.SetCell(1, row, text);
            store.SetCell(2, row, text);
        }
        // Measured while the store is still alive. The bound of 42 bytes a cell allows about 84
        // million bytes for the two million cells.
        const size_t perCell = (HeapInUse() - before) / (2 * kRows);
        // The characters (17, doubled at worst while the column grows) and an 8-byte entry;
        // a heap block per cell would add some 32 bytes to every cell.
        EXPECT_LE(perCell, 17u * 2 + 8) << perCell << " bytes a cell";
        EXPECT_EQ(store.Cell(2, kRows), text);
    }
}

}  // namespace
