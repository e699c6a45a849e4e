#pragma once

#include <initializer_list>

#include "graph/graphdata.h"
#include "state/dataset.h"

namespace platform {
class Grid;
}

namespace graph {

// The range search of a release over one data set's points 1..n (n is cut to the points the
// arrays hold). The first point is the nearest point strictly right of DragStartX, the last
// point the nearest strictly left of DragCurrentX, ties to the lower-numbered point; their X go
// to RangeFirstX and RangeLastX of the current release. Grid row 1 gets the first point, rows
// 2..RangeInnerCount + 1 the points strictly between the two (by |X|), row RangeInnerCount + 2
// the last point (point 0, which holds 0, when none was found). The new selection's Series
// becomes `dataSet`.
void SearchRange(GraphFields& window, int selectionCount, DataSetId dataSet, const DoubleArray& x,
                 const DoubleArray& y, int n, platform::Grid& grid);

// Delete on the graph: clears StartX, Slope, Intercept and EndX of the selections of the
// samples whose boxes are ticked (sample 1 first, then sample 2).
void DeleteSampleSelections(GraphFields& window, PointsData& points, bool sample1Ticked,
                            bool sample2Ticked);

// Takes back the newest selection whose segment is still drawn (of any data set): its StartX,
// Slope, Intercept and EndX become 0, as Delete leaves them. False when there is none.
bool TakeBackLastSegment(GraphFields& window, PointsData& points);

}  // namespace graph

namespace graph {

// Neutralises the selections of the data sets in `series` (ids 1..3): StartX, Slope,
// Intercept and EndX all become `marker`. They stay in the list.
void ResetSelections(GraphFields& window, PointsData& points, std::initializer_list<int> series,
                     int marker);

// Moves the points 1..binCount of a plot series to (-100, -100), off the picture; only the
// points the series holds.
void ClearPlotSeries(DoubleArray& x, DoubleArray& y, int binCount);

}  // namespace graph
