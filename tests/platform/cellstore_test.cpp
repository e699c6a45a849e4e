/*
 * Checks a grid of texts addressed by column, then row, mostly through what it gives back after
 * each change. Single writes, whole-column writes and moves all end in the same cells, and the row
 * and column counts only set what is visible, so many tests write or read outside them on purpose.
 * A column written from numbers also keeps those numbers beside its texts, and the middle tests
 * follow when they are handed out and when a change drops them. The last two tests are broad:
 * thousands of random edits compared with a plain map, and the memory taken by two million cells.
 */
#include "platform/cellstore.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <QStringList>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "platform/convert.h"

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
    // Writing row 3 leaves rows 0 to 2 of column 1 as a gap, so row 2 is empty inside the stored
    // rows, while 4 and 1000000 lie past them. Column 7 was never written, and negative indexes
    // must read as empty instead of failing.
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
    // A null string written over a text empties the cell, so there is no separate call to erase
    // one cell.
    store.SetCell(1, 0, QString());
    EXPECT_TRUE(store.IsEmpty(1, 0));
}

TEST(CellStoreTest, LoweredCountsHideCellsWhichKeepTheirTexts) {
    CellStore store;
    store.SetCell(4, 4, QStringLiteral("corner"));
    // Row 9 is past the five starting rows already when it is written: a write outside the counts
    // is kept, not refused.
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

// Rows and columns follow the same rule, so each case drives both. Every case starts from ten of
// each, with the fixed count set before the new count arrives.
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
    // Raising the count again must not bring the fixed rows back. In the case 3, 3 the fixed count
    // fell to 2, and it is still 2 with twenty rows.
    store.SetRowCount(20);
    store.SetColCount(20);
    EXPECT_EQ(store.FixedRows(), c.expected);
    EXPECT_EQ(store.FixedCols(), c.expected);
}

// The cases follow one rule: a negative count is stored as 0, and the fixed count becomes the
// smaller of itself and the stored count less one, never below 0. So 3 fixed with a count of 2
// gives 1, and 1 fixed with a count of -3 gives 0 of 0.
INSTANTIATE_TEST_SUITE_P(Counts, FixedRuleTest,
                         testing::Values(FixedCase{1, 1, 0, 1}, FixedCase{1, 2, 1, 2},
                                         FixedCase{1, 0, 0, 0}, FixedCase{1, -3, 0, 0},
                                         FixedCase{3, 3, 2, 3}, FixedCase{3, 2, 1, 2},
                                         FixedCase{0, 0, 0, 0}));

TEST(CellStoreTest, FixedCountsStayBelowTheCounts) {
    CellStore store;
    // Out-of-range requests are clamped: 9 against five rows becomes 4, leaving one row that is
    // not fixed, and -2 becomes 0.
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
    // The result is the last written row plus one, gaps included: row 50 gives 51. Neither the
    // later write to row 3 nor the count lowered to 3 shortens it, and a column never written, or
    // a negative one, has 0.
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
    // The row is taken out and put in at its target, and those between close up by one: 0 1 2 3
    // becomes 0 2 3 1. Column 6 lies outside the five visible columns, so a move limited to them
    // would tear its rows apart from the rest.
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
    // Still 7, from the text that landed in row 6. Moving a row that holds nothing must not
    // stretch the column to row 30.
    EXPECT_EQ(store.StoredRows(0), 7);
}

TEST(CellStoreTest, MoveColMovesWholeColumns) {
    CellStore store;
    store.SetCell(1, 1, QStringLiteral("b"));
    store.SetCell(2, 2, QStringLiteral("c"));
    // Column 1 lands at 3 while columns 2 and 3 each step left. "c" therefore turns up in column
    // 1, and the never written column 3 becomes column 2, which reads empty.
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
    // Three texts from row 2 replace rows 2 to 4 alone. The column was longer than that, so its
    // rows from 5 on must survive and the stored count stays 11.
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

// ---- the numbers beside a column ----

// A column of numbers as an import writes it, rows 1..values.size() of column 1, with two more
// columns beside it.
void WriteNumbers(CellStore& store, const std::vector<double>& values, QChar separator) {
    platform::ColumnTexts texts;
    for (const double v : values) texts.AppendNumber(v, separator);
    EXPECT_TRUE(texts.HasNumbers());
    // The header goes in before the numbers: changing any text of the column afterwards, the
    // header included, would drop them.
    store.SetCell(1, 0, QStringLiteral("Интерв."));
    store.SetColumn(1, 1, std::move(texts));
    platform::ColumnTexts other;
    for (const double v : values) other.AppendNumber(v * 2, separator);
    store.SetColumn(2, 1, std::move(other));
}

// Compares the bit patterns, since == takes 0.0 and -0.0 for equal and would miss a lost sign.
bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// 0.1 + 0.2 and 1/3 have more than 15 digits: their texts read back as other numbers than the
// ones written, and those are the numbers kept.
const std::vector<double> kAwkward = {
    0.1 + 0.2, 1.0 / 3, -2.5, 0.0, -0.0, 1e-320, 7.0, 123456789.123456789, 1e300 * 1.7, 4.2e-5};

TEST(CellStoreTest, AColumnWrittenWithNumbersKeepsTheOnesItsTextsReadAs) {
    for (const QChar separator : {QChar(u','), QChar(u'.')}) {
        CellStore store;
        store.SetRowCount(20);
        WriteNumbers(store, kAwkward, separator);
        const int n = static_cast<int>(kAwkward.size());
        // The pointer leads to the number of the first row asked for, with the following rows
        // behind it. Row 1 is the start here, so asking from row 3 below must give kept + 2, the
        // same array and not a copy.
        const double* kept = store.KeptNumbers(1, 1, n, separator);
        ASSERT_NE(kept, nullptr);
        for (int i = 0; i < n; ++i) {
            const QString text = store.Cell(1, i + 1);
            EXPECT_EQ(text, platform::FloatToStr(kAwkward[i], separator));
            EXPECT_TRUE(SameBits(kept[i], platform::StrToFloat(text, separator)))
                << text.toStdString();
        }
        EXPECT_FALSE(SameBits(kept[0], 0.1 + 0.2));  // "0,3" reads as 0.3
        // Part of the rows, yes; rows past them, the header row or another separator, no.
        EXPECT_EQ(store.KeptNumbers(1, 3, 2, separator), kept + 2);
        EXPECT_EQ(store.KeptNumbers(1, 1, n + 1, separator), nullptr);
        EXPECT_EQ(store.KeptNumbers(1, 0, 2, separator), nullptr);
        EXPECT_EQ(store.KeptNumbers(1, 1, n, separator == u',' ? QChar(u'.') : QChar(u',')),
                  nullptr);
        EXPECT_EQ(store.KeptNumbers(0, 1, 1, separator), nullptr);
    }
    // Texts of any other kind among them, or a number that is not finite: no numbers.
    platform::ColumnTexts mixed;
    mixed.AppendNumber(1.5, u',');
    mixed.Append(std::string_view("2,5"));
    EXPECT_FALSE(mixed.HasNumbers());
    // One plain text is enough to spoil the batch for good; a number appended later does not
    // restore it.
    mixed.AppendNumber(3.5, u',');
    EXPECT_FALSE(mixed.HasNumbers());
    platform::ColumnTexts notFinite;
    notFinite.AppendNumber(std::numeric_limits<double>::quiet_NaN(), u',');
    notFinite.AppendNumber(1.0, u',');
    EXPECT_FALSE(notFinite.HasNumbers());
    // The text is still there for the cell, though its value rules out numbers for the batch.
    EXPECT_EQ(notFinite.Text(0), "NAN");
    platform::ColumnTexts twoSeparators;
    twoSeparators.AppendNumber(1.5, u',');
    twoSeparators.AppendNumber(2.5, u'.');
    EXPECT_FALSE(twoSeparators.HasNumbers());
}

// Every change of a text of the column forgets its numbers, and reading goes back to the texts;
// the other column keeps its own unless the change touched it too.
TEST(CellStoreTest, EveryChangeOfAColumnForgetsItsNumbers) {
    // Each edit gets a fresh store with numbers in rows 1 to 10 of columns 1 and 2. The flag says
    // whether column 2 still has its numbers: a row move or a clearing reaches every column, and
    // moving column 3 to 1 pushes the old column 1 into 2, where its numbers must not follow.
    struct Edit {
        const char* name;
        std::function<void(CellStore&)> apply;
        bool otherKeeps;
    };
    const std::vector<Edit> edits = {
        {"typing another text", [](CellStore& s) { s.SetCell(1, 3, QStringLiteral("9,5")); }, true},
        {"emptying a cell", [](CellStore& s) { s.SetCell(1, 1, QString()); }, true},
        {"another header", [](CellStore& s) { s.SetCell(1, 0, QStringLiteral("Вес")); }, true},
        {"a cell below the rows", [](CellStore& s) { s.SetCell(1, 15, QStringLiteral("1")); },
         true},
        {"moving a row", [](CellStore& s) { s.MoveRow(2, 5); }, false},
        {"moving a column", [](CellStore& s) { s.MoveCol(3, 1); }, false},
        {"clearing", [](CellStore& s) { s.ClearTexts(); }, false},
        {"a column of texts over it",
         [](CellStore& s) {
             platform::ColumnTexts texts;
             texts.Append(std::string_view("4"));
             s.SetColumn(1, 2, std::move(texts));
         },
         true},
    };
    const int n = static_cast<int>(kAwkward.size());
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        CellStore store;
        store.SetRowCount(20);
        WriteNumbers(store, kAwkward, u',');
        edit.apply(store);
        EXPECT_EQ(store.KeptNumbers(1, 1, n, u','), nullptr);
        EXPECT_EQ(store.KeptNumbers(2, 1, n, u',') != nullptr, edit.otherKeeps);
        // The reading is the texts' now.
        std::vector<double> read(static_cast<size_t>(n), -1.0);
        // Returns how many rows were read before the first text that is no number. Index 0 is row
        // 1, so the row that stopped it is good + 1, and converting that text on its own must
        // throw.
        const int good = store.ReadNumbers(1, 1, n, u',', read.data());
        for (int i = 0; i < good; ++i) {
            EXPECT_TRUE(SameBits(read[static_cast<size_t>(i)],
                                 platform::StrToFloat(store.Cell(1, i + 1), u',')))
                << "row " << i + 1;
        }
        if (good < n) {
            EXPECT_ANY_THROW(platform::StrToFloat(store.Cell(1, good + 1), u','));
        }
    }
    // Writing a cell its own text, or hiding rows, changes nothing.
    CellStore store;
    store.SetRowCount(20);
    WriteNumbers(store, kAwkward, u',');
    store.SetCell(1, 3, store.Cell(1, 3));
    // Three rows and two columns leave rows 3 to 10 and the whole of column 2 out of sight, yet
    // their numbers are still handed out, because hiding changes no text.
    store.SetRowCount(3);
    store.SetColCount(2);
    EXPECT_NE(store.KeptNumbers(1, 1, n, u','), nullptr);
    EXPECT_NE(store.KeptNumbers(2, 1, n, u','), nullptr);
    // A text that is no number stops the reading at its row.
    store.SetCell(1, 4, QStringLiteral("н/о"));
    std::vector<double> read(static_cast<size_t>(n));
    EXPECT_EQ(store.ReadNumbers(1, 1, n, u',', read.data()), 3);
}

TEST(CellStoreTest, CellIntoReusesOneStringForTextsOfEveryKind) {
    CellStore store;
    store.SetCell(1, 1, QStringLiteral("12,375"));
    store.SetCell(1, 2, QStringLiteral("Сод. 5"));
    store.SetCell(1, 3, QStringLiteral("7"));
    QString out = QStringLiteral("left over from before");
    // The order puts a short text after a longer one, an empty cell after a text, and a longer
    // text after the empty cell, so leftovers of an earlier call would show.
    for (int row : {1, 2, 3, 4, 1}) {  // row 4 was never written
        store.CellInto(1, row, out);
        EXPECT_EQ(out, store.Cell(1, row)) << row;
    }
    store.CellInto(9, 9, out);
    EXPECT_TRUE(out.isEmpty());
}

// Random edits, moves and column writes against a plain map of texts: shorter and longer texts
// reuse and leave gaps in a column's characters, which are closed now and then.
TEST(CellStoreTest, KeepsEveryTextThroughManyEditsMovesAndColumnWrites) {
    CellStore store;
    std::map<std::pair<int, int>, QString> model;
    // A fixed seed gives the same steps on each run, so a failure can be repeated.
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
        // Out of 100 steps about 90 write one cell, 7 move a row and 3 write a run of up to 50
        // rows, which may reach past row 299.
        if (action < 90) {
            const QString t = text();
            store.SetCell(col, row, t);
            model[{col, row}] = t;
        } else if (action < 97) {
            const int to = int(random() % 300);
            store.MoveRow(row, to);
            // The moved rows go into a new map, as renumbering in place would overwrite entries
            // not yet visited. A move from 2 to 5 sends 2 to 5 and 3, 4, 5 to 2, 3, 4; from 5 to 2
            // the rows between step down instead. The column is not looked at, since a row moves
            // in all of them.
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
    // Large blocks that malloc maps directly are counted in hblkhd and not in uordblks, so a long
    // column's buffer could go unseen without the sum.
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
        // Measured while the store is alive, over the two filled columns. The limit is 17 * 2 + 8
        // = 42 bytes a cell, about 84 million bytes for the two million cells.
        const size_t perCell = (HeapInUse() - before) / (2 * kRows);
        // The characters (17, doubled at worst while the column grows) and an 8-byte entry;
        // a heap block per cell would add some 32 bytes to every cell.
        EXPECT_LE(perCell, 17u * 2 + 8) << perCell << " bytes a cell";
        EXPECT_EQ(store.Cell(2, kRows), text);
    }
}

}  // namespace
