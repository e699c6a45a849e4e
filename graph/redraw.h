#pragma once

#include "graph/graphdata.h"
#include "platform/canvas.h"

namespace graph {

// One whole redraw of the graph picture, from nothing, onto `canvas`:
// the bookkeeping (MaxBinCount, the sizes of the StartX and EndX columns), the clearing, the
// right-hand sigma labels, the mean contents (clearing those of hidden data sets), the titles,
// the drag band, the probability grid and its labels, the grade axis, the blue sigma and median
// lines, the segments and the point markers. Sizing the image and setting the timer interval
// are the window's.
// Writes window.MaxBinCount, window.StartX/EndX sizes, window.Sample1LineColour and
// Sample2LineColour, state.MeanContent1..3 and the lengths of the sample plot arrays.
// Throws platform::Error when the linear coefficient or a width code is not a number; the
// picture then stays as far as it was drawn.
void Redraw(platform::Canvas& canvas, MainState& state, GraphFields& window, PointsData& points,
            const ControlTexts& texts);

}  // namespace graph
