#include "analysis/bins.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>
#include <ostream>
#include <vector>

#include "analysis/cumulative.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "platform/stringgrid.h"

namespace {

enum class Kind { General, Sample };

// A bin grid as the main window starts it: 5 x 5, editable, bin 1 numbered, count 1; its
// selection event runs the handler of its kind.
struct BinGrid {
    platform::StringGrid grid;
    int count = 1;
    Kind kind;

    explicit BinGrid(Kind k) : kind(k) {
        grid.SetOptions(grid.Options() | platform::goEditing | platform::goRowSizing |
                        platform::goColSizing | platform::goRowMoving | platform::goColMoving);
        grid.SetScrollBarsVisible(false);
        grid.SetCell(0, 1, "1");
        Connect();
    }
    void Connect() {
        grid.OnSelectCell = [this](int col, int row) {
            if (kind == Kind::General) {
                analysis::GeneralBinsSelectCell(grid, col, row, count);
            } else {
                analysis::SampleBinsSelectCell(grid, col, row, count);
            }
        };
    }
    void Type(int row, const QString& text) { grid.SetCell(1, row, text); }
    void Select(int col, int row) { grid.SelectCell(col, row); }

    // Column 0 of rows 1 to the last stored row: the numbers shown and any left behind.
    std::vector<QString> Numbers() const {
        std::vector<QString> numbers;
        for (int i = 1; i < grid.Store().StoredRows(0); ++i) numbers.push_back(grid.Cell(0, i));
        while (!numbers.empty() && numbers.back().isEmpty()) numbers.pop_back();
        return numbers;
    }
};

std::vector<QString> OneTo(int n) {
    std::vector<QString> v;
    for (int i = 1; i <= n; ++i) v.push_back(QString::number(i));
    return v;
}

// ---- one selection from a given state ----

struct SelectCase {
    const char* name;
    Kind kind;
    std::vector<int> boundaryRows;  // rows of column 1 holding a boundary
    int count, rows;                // bin count and row count before the selection
    int col, row;                   // the cell selected
    int newCount, newRows, newCols;
};
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class BinSelection : public ::testing::TestWithParam<SelectCase> {};

TEST_P(BinSelection, KeepsTheCountAsTheRowsAndStopRulesSay) {
    const SelectCase& t = GetParam();
    BinGrid g(t.kind);
    g.grid.OnSelectCell = nullptr;
    for (int r : t.boundaryRows) g.Type(r, QString::number(r * 10));
    g.grid.SetRowCount(t.rows);
    for (int i = 1; i <= t.count; ++i) g.grid.SetCell(0, i, QString::number(i));
    g.count = t.count;
    g.Select(t.col == 2 ? 3 : 2, t.row == 1 ? 2 : 1);  // start elsewhere, unhandled
    g.Connect();

    g.Select(t.col, t.row);
    EXPECT_EQ(g.grid.Cell(0, 0), "№");
    EXPECT_EQ(g.grid.Cell(1, 0), "Границы");
    EXPECT_EQ(g.count, t.newCount);
    EXPECT_EQ(g.grid.RowCount(), t.newRows);
    EXPECT_EQ(g.grid.ColCount(), t.newCols);
    EXPECT_EQ(g.Numbers(), OneTo(t.newCount));
    for (int r : t.boundaryRows) EXPECT_EQ(g.grid.Cell(1, r), QString::number(r * 10));
}

INSTANTIATE_TEST_SUITE_P(
    Bins, BinSelection,
    ::testing::Values(
        // A fresh grid: the general population changes nothing but the headers, a sample renumbers.
        SelectCase{"FreshGeneral", Kind::General, {}, 1, 5, 1, 1, 1, 5, 5},
        SelectCase{"FreshSample", Kind::Sample, {}, 1, 5, 1, 1, 1, 3, 2},
        SelectCase{"EmptyTopGeneral", Kind::General, {}, 1, 5, 1, 2, 1, 5, 5},
        SelectCase{"EmptyTopSample", Kind::Sample, {}, 1, 5, 1, 2, 1, 3, 2},
        // The last numbered row, empty with an empty row below.
        SelectCase{"LastNumberedRowGeneral", Kind::General, {1, 2}, 3, 5, 1, 3, 3, 5, 5},
        SelectCase{"LastNumberedRowSample", Kind::Sample, {1, 2}, 3, 5, 1, 3, 3, 5, 2},
        // Other columns write the headers only.
        SelectCase{"ColumnTwoGeneral", Kind::General, {1, 2}, 2, 4, 2, 1, 2, 4, 5},
        SelectCase{"ColumnFourSample", Kind::Sample, {1}, 2, 4, 4, 2, 2, 4, 5},
        // Boundaries select the count of the last boundary, empty rows one more.
        SelectCase{"BoundaryGeneral", Kind::General, {1, 2, 3}, 4, 6, 1, 2, 3, 5, 5},
        SelectCase{"EmptyRowBelowGeneral", Kind::General, {1, 2, 3}, 3, 5, 1, 4, 4, 6, 2},
        SelectCase{"BoundarySample", Kind::Sample, {1, 2, 3}, 4, 6, 1, 2, 3, 5, 5},
        SelectCase{"EmptyRowBelowSample", Kind::Sample, {1, 2, 3}, 3, 5, 1, 4, 4, 6, 2},
        // An empty row inside the count, under two boundaries: renumbered, columns kept.
        SelectCase{"EmptyInsideCountGeneral", Kind::General, {1, 2, 5}, 5, 7, 1, 3, 6, 8, 5},
        // An empty row elsewhere: renumbered, down to 2 columns.
        SelectCase{"EmptyAwayFromCountGeneral", Kind::General, {1, 4}, 4, 6, 1, 2, 5, 7, 2},
        // A gap counts as a bin; hidden rows count too.
        SelectCase{"GapGeneral", Kind::General, {1, 3}, 1, 3, 1, 1, 3, 5, 5},
        SelectCase{"GapSample", Kind::Sample, {1, 3}, 1, 3, 1, 1, 3, 5, 2}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- typing boundaries and moving on ----

TEST(Bins, TypingAndMovingKeepsTheCountInStep) {
    BinGrid g(Kind::General);
    struct Step {
        int typeRow;  // 0: type nothing
        int selectRow;
        int count, rows;
    };
    const std::vector<Step> steps = {
        {1, 2, 2, 4},  // first boundary, move down: the empty row is bin 2
        {2, 1, 2, 4},  // second boundary, back up to row 1: two bins
        {0, 3, 3, 5},  // into the empty row 3
        {3, 2, 3, 5},  // third boundary, up to row 2: counts the boundaries
        {0, 4, 4, 6},  // into the empty row below
        {0, 3, 3, 5},  // back onto a boundary
    };
    g.Select(2, 1);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.typeRow > 0) g.Type(s.typeRow, QString::number(s.typeRow));
        g.Select(1, s.selectRow);
        EXPECT_EQ(g.count, s.count) << "step " << i;
        EXPECT_EQ(g.grid.RowCount(), s.rows) << "step " << i;
        EXPECT_EQ(g.Numbers(), OneTo(s.count)) << "step " << i;
    }
    EXPECT_EQ(g.grid.ColCount(), 2);
}

TEST(Bins, TypedOnTheKeyboardCountsTheTypedBoundaries) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    BinGrid g(Kind::General);
    g.grid.resize(300, 300);
    g.grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.grid));
    g.grid.activateWindow();
    g.grid.setFocus();
    g.Select(1, 1);
    // Key by key to whatever has the focus: the first key opens the cell's editor.
    for (const QString text : {"0,5", "1", "2,5"}) {
        for (QChar ch : text) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    EXPECT_EQ(g.grid.Cell(1, 1), "0,5");
    EXPECT_EQ(g.grid.Cell(1, 3), "2,5");
    EXPECT_EQ(g.count, 4);  // the row moved into counts
    EXPECT_EQ(g.grid.RowCount(), 6);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(g.grid.RowCount(), 5);
    EXPECT_EQ(g.Numbers(), OneTo(3));
}

TEST(Bins, MoreThanFiftyBoundariesWork) {
    BinGrid g(Kind::General);
    g.Select(2, 1);
    for (int r = 1; r <= 60; ++r) {
        g.Type(r, QString::number(r));
        g.Select(1, r + 1);
        ASSERT_EQ(g.count, r + 1) << "after boundary " << r;
    }
    g.Select(1, 1);
    EXPECT_EQ(g.count, 60);
    EXPECT_EQ(g.grid.RowCount(), 62);
    EXPECT_EQ(g.Numbers(), OneTo(60));

    // Fewer boundaries again: every number below the new count is cleared, past row 49 too.
    for (int r = 11; r <= 60; ++r) g.Type(r, QString());
    g.Select(1, 5);
    EXPECT_EQ(g.count, 10);
    EXPECT_EQ(g.grid.RowCount(), 12);
    EXPECT_EQ(g.Numbers(), OneTo(10));
}

TEST(Bins, CopyTakesTheGeneralBinsAndKeepsOldRowsHidden) {
    BinGrid general(Kind::General), sample(Kind::Sample);
    general.Select(2, 1);
    sample.Select(2, 1);
    for (int r = 1; r <= 4; ++r) {
        general.Type(r, QString::number(r) + ",5");
        general.Select(1, r + 1);
    }
    general.Select(1, 1);
    for (int r = 1; r <= 7; ++r) {
        sample.Type(r, QString::number(r * 10));
        sample.Select(1, r + 1);
    }
    sample.Select(1, 1);
    ASSERT_EQ(general.count, 4);
    ASSERT_EQ(sample.count, 7);

    analysis::CopyBins(general.grid, general.count, sample.grid, sample.count);
    EXPECT_EQ(sample.count, 4);
    EXPECT_EQ(sample.grid.ColCount(), 2);
    EXPECT_EQ(sample.grid.RowCount(), 5);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(sample.grid.Cell(0, r), QString::number(r));
        EXPECT_EQ(sample.grid.Cell(1, r), general.grid.Cell(1, r));
    }
    EXPECT_EQ(sample.grid.Cell(1, 5), "50");  // hidden, still stored
    EXPECT_EQ(sample.grid.Cell(1, 7), "70");

    // The next selection of a copied boundary finds the old last boundary again.
    sample.Select(1, 2);
    EXPECT_EQ(sample.count, 7);
    EXPECT_EQ(sample.grid.RowCount(), 9);
    EXPECT_EQ(sample.Numbers(), OneTo(7));
}

// ---- the count as the calculation sees it ----

TEST(Bins, CalculationLeavesOutTheEmptyRowsTheCountTakesInAtItsEnd) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    platform::StringGrid data, cumulative;
    data.SetCell(1, 1, "1");
    data.SetCell(2, 1, "0,5");
    std::vector<double> w, c, b;
    double mean = 0;
    int calculated = 0;
    auto calculate = [&](const BinGrid& g) {
        try {
            calculated = analysis::RunCumulative(QStringLiteral("Генеральная совокупность"), data,
                                                 1, g.grid, g.count, w, c, b, mean, cumulative);
        } catch (const platform::Error& e) {
            return e.Text().section('\n', 0, 0);
        }
        return QStringLiteral("ok");
    };

    BinGrid g(Kind::General);
    g.Select(2, 1);
    g.Type(1, "1");
    g.Type(3, "3");
    g.Select(1, 1);  // a gap is a bin, and the calculation names it
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(calculate(g),
              "Генеральная совокупность, карманы, строка 2, столбец «Границы»: строка пуста, а "
              "ниже есть границы — введите границу в эту строку.");
    g.Type(2, "2");

    g.Select(1, 4);  // moving on below the last boundary
    ASSERT_EQ(g.count, 4);
    EXPECT_EQ(calculate(g), "ok");
    EXPECT_EQ(calculated, 3);
    EXPECT_EQ(cumulative.RowCount(), 4);
    EXPECT_EQ(cumulative.Cell(2, 3), "1");
    EXPECT_EQ(g.count, 4);  // the grid and its numbering are left as they are
    EXPECT_EQ(g.Numbers(), OneTo(4));

    g.Type(4, " ");  // blanks are no boundary either
    g.Select(1, 5);
    ASSERT_EQ(g.count, 5);
    EXPECT_EQ(calculate(g), "ok");
    EXPECT_EQ(calculated, 3);
}

TEST(Bins, CopyStopsAtTheLastBoundaryTyped) {
    BinGrid general(Kind::General), sample(Kind::Sample);
    general.Select(2, 1);
    sample.Select(2, 1);
    for (int r = 1; r <= 5; ++r) sample.Type(r, QString::number(r * 10));
    sample.Select(1, 1);
    ASSERT_EQ(sample.count, 5);

    // Nothing typed: the one empty bin is copied, as the sample needs a bin.
    analysis::CopyBins(general.grid, general.count, sample.grid, sample.count);
    EXPECT_EQ(sample.count, 1);
    EXPECT_EQ(sample.grid.Cell(1, 1), QString());

    for (int r = 1; r <= 3; ++r) {
        general.Type(r, QString::number(r));
        general.Select(1, r + 1);
    }
    ASSERT_EQ(general.count, 4);  // with the empty row the user moved into
    analysis::CopyBins(general.grid, general.count, sample.grid, sample.count);
    EXPECT_EQ(sample.count, 3);
    EXPECT_EQ(sample.grid.RowCount(), 4);
    EXPECT_EQ(sample.grid.Cell(1, 3), "3");
    EXPECT_EQ(sample.grid.Cell(1, 4), "40");  // not overwritten by the empty row
}

}  // namespace
