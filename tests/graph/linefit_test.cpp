#include "graph/linefit.h"

#include <gtest/gtest.h>

#include "locale_guard.h"
#include "platform/convert.h"
#include "platform/grid.h"

namespace {

using graph::FitLineBySearch;
using graph::PixelPoint;

TEST(FitLineBySearch, StopsShortOfTheExactLineAfterFortyStages) {
    // Three points on y = -0.5 x + 600.
    const graph::FittedLine line = FitLineBySearch({{100, 550}, {200, 500}, {300, 450}});
    EXPECT_NEAR(line.slope, -0.5002, 0.00005);
    EXPECT_NEAR(line.intercept, 600.03, 0.005);
    EXPECT_NE(line.slope, -0.5);
}

TEST(FitLineBySearch, PullsASteepLineBackToTheSlopeLimit) {
    // On y = -20 x + 5000: the best slope is clamped to -10 before every candidate.
    const graph::FittedLine line = FitLineBySearch({{200, 1000}, {210, 800}, {220, 600}});
    EXPECT_EQ(line.slope, -10);
    EXPECT_NEAR(line.intercept, 5031.4, 0.05);
}

TEST(FitLineBySearch, IsTheSameOnEveryRun) {
    const std::vector<PixelPoint> points = {
        {61.7, 452.87}, {133.4, 332.5}, {210.9, 212.13}, {301.2, 140.3}};
    const graph::FittedLine a = FitLineBySearch(points);
    const graph::FittedLine b = FitLineBySearch(points);
    EXPECT_EQ(a.slope, b.slope);
    EXPECT_EQ(a.intercept, b.intercept);
    EXPECT_LT(a.slope, 0);
}

// The expected lines of the tests below come from tests/graph/linefit_reference.py, the search
// written out again in Python floats; the hand-derived ones say so.

TEST(FitLineBySearch, SumsEachRowsTwoDistancesAsOneTerm) {
    // S + (v + h), row by row. With an even number of points the best intercept lies on a flat
    // stretch of the score, where rounding alone tells the candidates apart: summing
    // (S + v) + h instead ends in slope -0.788768609353081, intercept 506.3937051372539 for the
    // first set and in slope -1.571237348059735, intercept 1119.54518470823 for the second.
    struct Case {
        std::vector<PixelPoint> points;
        double slope, intercept;
    };
    const Case cases[] = {
        {{{321.89, 252.5}, {352.94, 230.45}, {377.91, 202.54}, {420.46, 174.74}},
         -0.7887998706103618,
         506.40448284523444},
        {{{345.07, 569.95},
          {365.04, 545.98},
          {372.28, 537.3},
          {504.98, 322.45},
          {535.11, 280.11},
          {556.67, 244.9}},
         -1.5713113738657047,
         1119.5760737162711},
    };
    for (const Case& c : cases) {
        const graph::FittedLine line = FitLineBySearch(c.points);
        EXPECT_EQ(line.slope, c.slope) << c.points.size() << " points";
        EXPECT_EQ(line.intercept, c.intercept) << c.points.size() << " points";
    }
}

TEST(FitLineBySearch, KeepsTheStartLineWhenNoCandidateBeatsTheStartingScore) {
    // By hand: while the best line stays at slope 0 and intercept 0, no candidate's slope is
    // beyond 10000 in size nor its intercept beyond 20000, and the smallest slopes, those of the
    // last stage, are 20000 (2/3)^38 / 6 = 0.00068 in size. For points at y = 1e13 the vertical
    // distance alone is above 1e13 - 20000; for points at x = 1e13 the horizontal one is above
    // 1e13 - 20000 / 0.00068 = 1e13 - 3e7. Every score is above the starting 1e12, so no
    // candidate replaces the start line: slope 0, intercept 0.
    const std::vector<PixelPoint> cases[] = {{{0, 1e13}, {1, 1e13}}, {{1e13, 0}, {1e13, 1}}};
    for (const std::vector<PixelPoint>& points : cases) {
        const graph::FittedLine line = FitLineBySearch(points);
        EXPECT_EQ(line.slope, 0.0) << points[0].x << " " << points[0].y;
        EXPECT_EQ(line.intercept, 0.0) << points[0].x << " " << points[0].y;
    }
}

class Approximation : public ::testing::Test {
  protected:
    void SetUp() override {
        state.GraphWidth = 800;
        state.GraphHeight = 700;
    }
    LocaleGuard locale{LocaleGuard::DecimalComma()};
    MainState state;
    graph::GraphFields window;
    graph::PointsData points;
    platform::MemoryGrid grid;
    platform::BitmapCanvas canvas;
};

TEST_F(Approximation, StoresTheLineInANewSelectionAndDrawsItAcrossTheGraph) {
    grid.SetCell(1, 1, "100");
    grid.SetCell(2, 1, "550");
    grid.SetCell(1, 2, "200");
    grid.SetCell(2, 2, "500");
    grid.SetCell(1, 3, "300");
    grid.SetCell(2, 3, "450");
    grid.SetCell(1, 4, "junk below the rows in use");
    window.RangeInnerCount = 1;
    points.SelectionCount = 2;
    canvas.SetPenColor(qRgb(0, 128, 0));
    graph::ApproximateSelection(state, window, points, grid, canvas);
    EXPECT_EQ(points.SelectionCount, 3);
    ASSERT_EQ(points.Slope.size(), 4u);
    ASSERT_EQ(points.Intercept.size(), 4u);
    EXPECT_EQ(points.Slope[3], -0.500164958665697);
    EXPECT_EQ(points.Intercept[3], 600.0335101174455);
    // From (0, 600) to (800, 200) (800 k + b is 199.90), the end pixel left out, in the
    // current pen.
    EXPECT_EQ(canvas.Image().pixel(0, 600), qRgb(0, 128, 0));
    EXPECT_EQ(canvas.Image().pixel(800, 200), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.PenX(), 800);
    EXPECT_EQ(canvas.PenY(), 200);
}

TEST_F(Approximation, ReadsThePointsAsTheGridTextsHoldThem) {
    // 15 significant digits in the grid: the fit works on those, not on finer values.
    grid.SetCell(1, 1, "100,123456789012");
    grid.SetCell(2, 1, "550");
    grid.SetCell(1, 2, "300");
    grid.SetCell(2, 2, "450,000000000001");
    window.RangeInnerCount = 0;
    graph::ApproximateSelection(state, window, points, grid, canvas);
    EXPECT_EQ(points.Slope[1], -0.5000268552912502);
    EXPECT_EQ(points.Intercept[1], 600.0117919802271);
}

TEST_F(Approximation, BeforeAnyRangeFailsWithTheCountOneHigherAndTheLineZero) {
    window.RangeInnerCount = 0;
    points.SelectionCount = 4;
    points.Slope.assign(5, 1.5);
    points.Intercept.assign(5, 2.5);
    try {
        graph::ApproximateSelection(state, window, points, grid, canvas);
        FAIL() << "an empty grid holds no number";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Text(), "'' is not a valid floating point value");
    }
    EXPECT_EQ(points.SelectionCount, 5);
    ASSERT_EQ(points.Slope.size(), 6u);
    EXPECT_EQ(points.Slope[5], 0.0);
    EXPECT_EQ(points.Intercept[5], 0.0);
    EXPECT_EQ(points.Slope[4], 1.5);
    for (int x = 0; x < 870; ++x)
        for (int y = 0; y < 720; y += 7)
            ASSERT_EQ(canvas.Image().pixel(x, y), qRgb(255, 255, 255)) << "nothing is drawn";
}

}  // namespace
