/*
 * Turns a mouse drag into a selection of plot points, and neutralises selections and point series
 * later. SearchRange writes the chosen points to a grid and records the data set under the next
 * selection number. The other functions work on selections already counted in SelectionCount: they
 * overwrite entries in the parallel arrays but never remove them, so the numbering stays stable.
 * Equal StartX and EndX mark a selection without a segment.
 */
#include "graph/rangeselect.h"

#include <algorithm>
#include <cmath>

#include "platform/convert.h"
#include "platform/grid.h"

namespace graph {

namespace {

void WritePoint(platform::Grid& grid, int row, double x, double y) {
    grid.SetCell(1, row, platform::FloatToStr(x));
    grid.SetCell(2, row, platform::FloatToStr(y));
}

// Reads 0 outside the array, so the last point can be written even when the series is empty.
double At(const DoubleArray& a, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < a.size() ? a[static_cast<std::size_t>(i)] : 0.0;
}

}  // namespace

void SearchRange(GraphFields& window, int selectionCount, DataSetId dataSet, const DoubleArray& x,
                 const DoubleArray& y, int n, platform::Grid& grid) {
    // Only the points that the series holds: bins added since the last build have none yet.
    const int held = static_cast<int>(std::min(x.size(), y.size())) - 1;
    // Element 0 is not a point: arrays of 6 elements hold points 1 to 5. Empty arrays give -1, and
    // neither loop runs.
    n = std::min(n, held);

    const int release = window.ReleaseCount;
    // The arrays must already reach index ReleaseCount, as they are not grown here. When no point
    // qualifies, these entries keep their earlier values, and the inner search below still uses
    // them.
    double& first = window.RangeFirstX[static_cast<std::size_t>(release)];
    double& last = window.RangeLastX[static_cast<std::size_t>(release)];

    double dStart = 1000000;
    double dEnd = 1000000;
    int e = 0;
    for (int i = 1; i <= n; ++i) {
        const double xi = x[static_cast<std::size_t>(i)];
        const double yi = y[static_cast<std::size_t>(i)];
        // Each nearer point overwrites row 1, so the nearest one remains. With DragStartX 100 and
        // points at 90, 104 and 110, the result is 104.
        if (std::fabs(window.DragStartX - xi) < dStart && xi > window.DragStartX) {
            first = xi;
            WritePoint(grid, 1, xi, yi);
            dStart = std::fabs(window.DragStartX - xi);
        }
        if (std::fabs(window.DragCurrentX - xi) < dEnd && xi < window.DragCurrentX) {
            last = xi;
            e = i;
            dEnd = std::fabs(window.DragCurrentX - xi);
        }
    }

    window.RangeInnerCount = 0;
    for (int i = 1; i <= n; ++i) {
        const double xi = x[static_cast<std::size_t>(i)];
        // Both comparisons are strict, so the end points are not repeated. With ends 104 and 180
        // and points at 104, 120, 150 and 180, rows 2 and 3 are filled and the last point goes to
        // row 4.
        if (first < std::fabs(xi) && std::fabs(xi) < last) {
            ++window.RangeInnerCount;
            WritePoint(grid, window.RangeInnerCount + 1, xi, y[static_cast<std::size_t>(i)]);
        }
    }
    WritePoint(grid, window.RangeInnerCount + 2, At(x, e), At(y, e));

    window.RangeSeries = NumberOf(dataSet);
    // The selection being made is number selectionCount + 1, so the array must reach that index
    // before the write.
    GrowTo(window.Series, selectionCount + 333);
    window.Series[static_cast<std::size_t>(selectionCount + 1)] = window.RangeSeries;
}

void DeleteSampleSelections(GraphFields& window, PointsData& points, bool sample1Ticked,
                            bool sample2Ticked) {
    if (sample1Ticked) ResetSelections(window, points, {2}, 0);
    if (sample2Ticked) ResetSelections(window, points, {3}, 0);
}

bool TakeBackLastSegment(GraphFields& window, PointsData& points) {
    // An array too short for the index reads 0, which is no valid series number, so such a
    // selection is skipped.
    auto at = [](const IntArray& a, int i) {
        return static_cast<std::size_t>(i) < a.size() ? a[static_cast<std::size_t>(i)] : 0;
    };
    // Counting down finds the newest segment first. Each one taken back gets equal ends, so the
    // next call passes over it and reaches an older one.
    for (int l = points.SelectionCount; l >= 1; --l) {
        const int series = at(window.Series, l);
        if (series < 1 || series > 3) continue;
        if (at(window.StartX, l) == at(window.EndX, l)) continue;  // taken off, or never dragged
        const auto s = static_cast<std::size_t>(l);
        // The reads above tolerate short arrays, but the writes below need the element to exist.
        GrowTo(window.StartX, l + 1);
        GrowTo(window.EndX, l + 1);
        GrowTo(points.Slope, l + 1);
        GrowTo(points.Intercept, l + 1);
        window.StartX[s] = 0;
        window.EndX[s] = 0;
        points.Slope[s] = 0;
        points.Intercept[s] = 0;
        return true;
    }
    return false;
}

}  // namespace graph

namespace graph {

// Any marker value makes StartX and EndX equal, which is how TakeBackLastSegment and DrawnSegments
// recognise a selection without a segment.
void ResetSelections(GraphFields& window, PointsData& points, std::initializer_list<int> series,
                     int marker) {
    const int count = points.SelectionCount;
    // All five arrays are grown first because the loop indexes them unchecked up to `count`.
    GrowTo(window.Series, count + 1);
    GrowTo(window.StartX, count + 1);
    GrowTo(window.EndX, count + 1);
    GrowTo(points.Slope, count + 1);
    GrowTo(points.Intercept, count + 1);
    for (int i = 1; i <= count; ++i) {
        const auto s = static_cast<std::size_t>(i);
        if (std::find(series.begin(), series.end(), window.Series[s]) == series.end()) continue;
        window.StartX[s] = marker;
        points.Slope[s] = marker;
        points.Intercept[s] = marker;
        window.EndX[s] = marker;
    }
}

void ClearPlotSeries(DoubleArray& x, DoubleArray& y, int binCount) {
    for (int j = 1; j <= binCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        // Stops at the shorter array, so X and Y are always changed in pairs.
        if (s >= x.size() || s >= y.size()) break;
        x[s] = -100.0;
        y[s] = -100.0;
    }
}

}  // namespace graph
