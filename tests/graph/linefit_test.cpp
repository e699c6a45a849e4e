#include "graph/linefit.h"

#include <gtest/gtest.h>

#include "locale_guard.h"
#include "platform/convert.h"
#include "platform/stringgrid.h"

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
    platform::StringGrid grid;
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
    const graph::FittedLine line = FitLineBySearch({{100, 550}, {200, 500}, {300, 450}});
    EXPECT_EQ(points.Slope[3], line.slope);
    EXPECT_EQ(points.Intercept[3], line.intercept);
    // From (0, R(b)) to (800, R(800 k + b)), end pixel left out, in the current pen.
    const int y0 = platform::RoundHalfEven(line.intercept);
    const int y1 = platform::RoundHalfEven(800 * line.slope + line.intercept);
    EXPECT_EQ(canvas.Image().pixel(0, y0), qRgb(0, 128, 0));
    EXPECT_EQ(canvas.Image().pixel(800, y1), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.PenX(), 800);
    EXPECT_EQ(canvas.PenY(), y1);
}

TEST_F(Approximation, ReadsThePointsAsTheGridTextsHoldThem) {
    // 15 significant digits in the grid: the fit works on those, not on finer values.
    grid.SetCell(1, 1, "100,123456789012");
    grid.SetCell(2, 1, "550");
    grid.SetCell(1, 2, "300");
    grid.SetCell(2, 2, "450,000000000001");
    window.RangeInnerCount = 0;
    graph::ApproximateSelection(state, window, points, grid, canvas);
    const graph::FittedLine line =
        FitLineBySearch({{100.123456789012, 550}, {300, 450.000000000001}});
    EXPECT_EQ(points.Slope[1], line.slope);
    EXPECT_EQ(points.Intercept[1], line.intercept);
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
