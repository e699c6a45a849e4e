/*
 * Checks how a mouse drag over the graph picks a range of plotted points, and how the stored
 * selections of a sample are cleared. Search() puts the press and the last move into the window
 * and runs SearchRange; the outcome is read back from the range fields, at the index ReleaseCount,
 * and from the grid rows: first point, inner points, last point. Points count from 1, entry 0
 * being a zero placeholder.
 */
#include "graph/rangeselect.h"

#include <gtest/gtest.h>

#include "locale_guard.h"
#include "platform/grid.h"

namespace {

class RangeSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        window.ReleaseCount = 1;
        window.RangeFirstX.assign(334, 0.0);
        window.RangeLastX.assign(334, 0.0);
    }
    // Without n the count is the last index of x, here 5, because entry 0 is no point.
    void Search(int from, int to, int n = -1) {
        window.DragStartX = from;
        window.DragCurrentX = to;
        graph::SearchRange(window, 0, DataSetId::General, x, y,
                           n < 0 ? static_cast<int>(x.size()) - 1 : n, grid);
    }
    // Rows 1..count as "x y | x y | ...".
    std::string Rows(int count) const {
        QStringList rows;
        for (int r = 1; r <= count; ++r) rows << grid.Cell(1, r) + " " + grid.Cell(2, r);
        return rows.join(" | ").toStdString();
    }

    LocaleGuard locale{LocaleGuard::DecimalComma()};
    graph::GraphFields window;
    platform::MemoryGrid grid;
    DoubleArray x{0, 100, 150, 200, 250, 300};
    DoubleArray y{0, 600, 500.25, 400, 300, 200};
};

// The first point is the nearest one right of 120, that is 150, and the last the nearest one left
// of 280, that is 250. Only 200 lies strictly between them, so the inner count is 1 and three rows
// are written.
TEST_F(RangeSearch, TakesThePointsRightOfThePressAndLeftOfTheLastMove) {
    Search(120, 280);
    EXPECT_EQ(window.RangeFirstX[1], 150);
    EXPECT_EQ(window.RangeLastX[1], 250);
    EXPECT_EQ(window.RangeInnerCount, 1);
    EXPECT_EQ(Rows(3), "150 500,25 | 200 400 | 250 300");
    EXPECT_EQ(window.RangeSeries, 1);
    ASSERT_EQ(window.Series.size(), 333u);
    EXPECT_EQ(window.Series[1], 1);
}

// With 150 and 250 themselves excluded, 200 is both first and last point, and it still fills two
// rows.
TEST_F(RangeSearch, NeedsPointsStrictlyInsideTheDrag) {
    Search(150, 250);  // pressed and released exactly on points
    EXPECT_EQ(Rows(2), "200 400 | 200 400");
    EXPECT_EQ(window.RangeInnerCount, 0);
}

TEST_F(RangeSearch, GivesTiesToTheLowerNumberedPoint) {
    x = {0, 100, 200, 200, 300};
    y = {0, 1, 2, 3, 4};
    Search(150, 250);
    EXPECT_EQ(Rows(2), "200 2 | 200 2");
}

TEST_F(RangeSearch, DraggedRightToLeftHasNoInnerPoints) {
    Search(280, 120);
    EXPECT_EQ(window.RangeFirstX[1], 300);
    EXPECT_EQ(window.RangeLastX[1], 100);
    EXPECT_EQ(window.RangeInnerCount, 0);
    EXPECT_EQ(Rows(2), "300 200 | 100 600");
}

TEST_F(RangeSearch, WithoutAPointOnOneSideKeepsOrZeroesThatRow) {
    grid.SetCell(1, 1, "earlier");
    grid.SetCell(2, 1, "row");
    Search(400, 260);  // nothing right of 400: first stays 0, all below 250 count as inside
    EXPECT_EQ(window.RangeFirstX[1], 0);
    EXPECT_EQ(window.RangeInnerCount, 3);
    EXPECT_EQ(Rows(5), "earlier row | 100 600 | 150 500,25 | 200 400 | 250 300");

    // The next selection goes to index 2.
    ++window.ReleaseCount;
    Search(120, 90);  // nothing left of 90: the last row gets point 0
    EXPECT_EQ(window.RangeLastX[2], 0);
    EXPECT_EQ(window.RangeInnerCount, 0);
    EXPECT_EQ(Rows(2), "150 500,25 | 0 0");
}

TEST_F(RangeSearch, ReadsOnlyThePointsTheSeriesHolds) {
    // Bins added after the last build: the count is larger than the series.
    Search(120, 280, 50);
    // The count of 50 replaces the default 5, yet the rows equal those of the same drag with the
    // right count.
    EXPECT_EQ(Rows(3), "150 500,25 | 200 400 | 250 300");
}

// Entry i of Series names the sample that selection i belongs to, and the other arrays run
// parallel to it. The first flag stands for sample 2 (entries 2 and 4), the second for sample 3
// (entry 3); sample 1 is touched by neither.
TEST(DeleteKey, ClearsOnlyTheTickedSamplesSelections) {
    graph::GraphFields window;
    graph::PointsData points;
    points.SelectionCount = 4;
    window.Series = {0, 1, 2, 3, 2};
    window.StartX = {0, 10, 20, 30, 40};
    window.EndX = {0, 11, 21, 31, 41};
    points.Slope = {0, 0.5, 1.5, 2.5, 3.5};
    points.Intercept = {0, 5, 15, 25, 35};
    graph::DeleteSampleSelections(window, points, true, false);
    EXPECT_EQ(window.StartX, graph::IntArray({0, 10, 0, 30, 0}));
    EXPECT_EQ(window.EndX, graph::IntArray({0, 11, 0, 31, 0}));
    EXPECT_EQ(points.Slope, DoubleArray({0, 0.5, 0, 2.5, 0}));
    EXPECT_EQ(points.Intercept, DoubleArray({0, 5, 0, 25, 0}));
    EXPECT_EQ(window.Series, graph::IntArray({0, 1, 2, 3, 2}));  // they stay in the list

    // This call finds entry 3 through Series, which works only because the first call left that
    // array whole.
    graph::DeleteSampleSelections(window, points, false, true);
    EXPECT_EQ(window.StartX, graph::IntArray({0, 10, 0, 0, 0}));
    EXPECT_EQ(points.Slope, DoubleArray({0, 0.5, 0, 0, 0}));
}

}  // namespace
