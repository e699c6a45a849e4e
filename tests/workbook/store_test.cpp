// The compact cell store: order, repeated cells, lookups, and its size for a large sheet.

#include <gtest/gtest.h>

#include "test_files.h"
#include "workbook/sheet_store.h"

namespace {

using workbook::Value;
using workbook::detail::SheetBuilder;
using workbook::detail::SheetCells;
using workbook::detail::StringPool;

// Gives the cells in the order ForEach visits them, so comparing the result with a list checks
// order, number and values at once. The pool has to be the one the builder filled, since texts are
// looked up in it.
std::vector<testfiles::CellAt> Dump(const SheetCells& cells, const StringPool& pool) {
    std::vector<testfiles::CellAt> out;
    cells.ForEach(pool, [&](uint32_t r, uint32_t c, const Value& v) {
        out.push_back({static_cast<int>(r), static_cast<int>(c), v});
    });
    return out;
}

TEST(SheetStore, CellsInAnyOrderComeOutInRowOrderAndTheLastValueHolds) {
    // Both branches must end in the same cells, so they share the expected list and the lookups
    // below.
    for (const bool inOrder : {true, false}) {
        StringPool pool;
        SheetBuilder b(pool, 1000);
        if (inOrder) {
            b.AddNumber(1, 1, 1);
            b.AddNumber(1, 1, 2);  // the same cell again
            b.AddText(1, 3, "t");
            b.AddText(1, 4, "");  // an empty text stays empty
            b.AddBool(7, 2, true);
            b.AddOther(9, 65535, "#N/A", "Error");
        } else {
            // Starts with the last row, and the repeats of (7, 2) and (1, 1) have other cells in
            // between. Whoever sorts the cells must keep the order in which equal ones came, or
            // false and 1 could win over true and 2.
            b.AddOther(9, 65535, "#N/A", "Error");
            b.AddBool(7, 2, false);
            b.AddNumber(1, 1, 1);
            b.AddText(1, 3, "t");
            b.AddBool(7, 2, true);
            b.AddNumber(1, 1, 2);
            b.AddText(1, 4, "");
        }
        const SheetCells cells = b.Finish();
        // Cell (1, 4) is missing on purpose: an empty text leaves no cell.
        const std::vector<testfiles::CellAt> expected = {
            {1, 1, Value::Number(2)},
            {1, 3, Value::Text("t")},
            {7, 2, Value::Bool(true)},
            {9, 65535, Value::ErrorValue("#N/A")},
        };
        EXPECT_EQ(Dump(cells, pool), expected) << (inOrder ? "in order" : "out of order");
        EXPECT_EQ(cells.Get(7, 2, pool), Value::Bool(true));
        // The misses lie on each side of what is stored: before and after the one cell of row 7,
        // in row 8 between two filled rows, and past the last row.
        EXPECT_EQ(cells.Get(7, 1, pool), Value::Empty());
        EXPECT_EQ(cells.Get(7, 3, pool), Value::Empty());
        EXPECT_EQ(cells.Get(8, 2, pool), Value::Empty());
        EXPECT_EQ(cells.Get(10, 1, pool), Value::Empty());
    }
}

TEST(SheetStore, RefusesMoreCellsThanItsLimit) {
    StringPool pool;
    SheetBuilder b(pool, 3);
    b.AddNumber(1, 1, 1);
    b.AddNumber(1, 2, 1);
    b.AddNumber(1, 3, 1);
    b.AddNumber(1, 3, 2);  // replacing a cell adds none
    // The fourth distinct cell is refused when it is added, not later in Finish.
    EXPECT_THROW(b.AddNumber(2, 1, 1), SheetBuilder::TooManyCells);
}

TEST(SheetStore, ADiscardedReadingLeavesNoCellsOrTextsAndReportsNoRowTwice) {
    StringPool pool;
    // Takes index 0 and stands for texts that were in the pool before the sheet, which a discarded
    // reading must leave alone.
    pool.Add("shared");
    std::vector<int> told;
    // A named object, because the builder is given its address and calls it while cells are added.
    const workbook::ReadProgress progress = [&](int row) {
        told.push_back(row);
        return true;
    };
    SheetBuilder b(pool, 3, &progress);
    b.AddText(1, 1, "gone");
    b.AddNumber(20000, 1, 1);  // reported
    b.AddNumber(20000, 2, 2);
    // Drops the cells; the texts are cut separately by Truncate(1), which keeps index 0 and
    // removes "gone" at index 1. Three cells had been added, the full limit, so the next one would
    // throw if they still counted.
    b.Discard();
    pool.Truncate(1);
    // The cells given again, in another order: the limit counts these only.
    b.AddNumber(20000, 1, 3);
    b.AddNumber(5, 1, 4);
    // Index 0 must still lead to "shared" after the cut.
    b.AddPooledText(6, 1, 0);
    EXPECT_EQ(Dump(b.Finish(), pool),
              (std::vector<testfiles::CellAt>{{5, 1, Value::Number(4)},
                                              {6, 1, Value::Text("shared")},
                                              {20000, 1, Value::Number(3)}}));
    // Row 20000 is given again after the discard but is told once, so a second reading does not
    // repeat its progress.
    EXPECT_EQ(told, std::vector<int>{20000});
    EXPECT_EQ(pool.Size(), 1u);
    // Index 1 is free again; with "gone" still there, the new text would get 2.
    EXPECT_EQ(pool.Add("next"), 1u);
    EXPECT_EQ(pool.Get(1), "next");
}

// A million rows of two numeric columns, read back row by row.
TEST(SheetStore, AMillionRowsOfTwoNumbersTakeWellUnder100MB) {
    StringPool pool;
    SheetBuilder b(pool, size_t{1} << 26);
    constexpr uint32_t kRows = 1000000;
    for (uint32_t r = 1; r <= kRows; ++r) {
        // Halves and quarters of whole numbers are exact in binary, so the values can be compared
        // for equality below.
        b.AddNumber(r, 1, r * 0.5);
        b.AddNumber(r, 2, r * 0.25);
    }
    const SheetCells cells = b.Finish();
    EXPECT_EQ(cells.CellCount(), 2u * kRows);
    // 40 << 20 is 41,943,040 bytes, about 21 for each of the two million cells, position included.
    EXPECT_LT(cells.MemoryBytes() + pool.MemoryBytes(), size_t{40} << 20);
    // The step samples 101 rows spread over the sheet instead of looking up all of them.
    for (uint32_t r = 1; r <= kRows; r += 9973) {
        ASSERT_EQ(cells.Get(r, 1, pool), Value::Number(r * 0.5));
        ASSERT_EQ(cells.Get(r, 2, pool), Value::Number(r * 0.25));
    }
    EXPECT_EQ(cells.Get(kRows + 1, 1, pool), Value::Empty());
}

}  // namespace
