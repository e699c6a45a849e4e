#pragma once

#include <vector>

#include "platform/grid.h"

namespace graph {

struct FittedLine {
    double slope = 0.0;      // pixels of y per pixel of x
    double intercept = 0.0;  // y at x = 0
};

// A point in pixel coordinates.
struct PixelPoint {
    double x = 0.0;
    double y = 0.0;
};

// Fits the line y = k x + b through the points by a direct search that minimises the sum of
// each point's vertical and horizontal distance from the line: 40 slope stages, each with four
// slope candidates, and for every slope candidate 40 intercept stages of four candidates, each
// stage closing in on the best pair so far by two thirds of the previous span. Before every
// candidate the best line is clamped into slope [-10, 20.1] and intercept [-50.1, 10000];
// candidates with a zero slope or intercept are passed over; only a strictly smaller score
// replaces the best. The best line starts at slope 0 and intercept 0.
FittedLine FitLineBySearch(const std::vector<PixelPoint>& points);

// Reads rows 1..n of the approximation grid (column 1 X, column 2 Y) as numbers, in grid order.
// Throws platform::Error for a cell that is no number.
std::vector<PixelPoint> ReadApproximationRows(const platform::Grid& grid, int n);

}  // namespace graph

#include "graph/graphdata.h"
#include "platform/canvas.h"

namespace graph {

// The approximation of the newest range: appends a selection (SelectionCount + 1, its Slope and
// Intercept lists grown to match), fits the line through rows 1..RangeInnerCount + 2 of the
// approximation grid, stores it and draws it across the whole graph width with the canvas's
// current pen. A row that is no number throws platform::Error after the selection was appended
// (its line stays 0, 0) and before anything is drawn.
void ApproximateSelection(const MainState& state, const GraphFields& window, PointsData& points,
                          const platform::Grid& grid, platform::Canvas& canvas);

}  // namespace graph
