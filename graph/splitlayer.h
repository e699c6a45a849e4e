#pragma once

#include <QPointF>
#include <QString>
#include <vector>

#include "analysis/populations.h"
#include "state/dataset.h"
#include "state/mainstate.h"

namespace platform {
class Canvas;
}

namespace graph {

// A split of one data set's curve into two populations, to be drawn over its points: population
// A's and B's lines dashed, the curve of their mixture solid, all in the data set's colour.
struct SplitLayer {
    int dataSet = 0;  // 1 general population, 2 sample 1, 3 sample 2
    XScale axis = XScale::Logarithmic;
    Partition partition;
};

// The split's lines in picture pixels (unrounded), cut to the plot: x from 55 to
// graphWidth + 20, y from 0 (99.98 %) to graphHeight - 35 (0.02 %). Each population's line is
// one straight piece (none when it misses the plot or the population is not valid); the mixture
// f FA + (1 - f) FB is a polyline in one or more pieces, sampled every `step` pixels across.
struct SplitCurves {
    std::vector<QPointF> lineA;  // two points or none
    std::vector<QPointF> lineB;
    std::vector<std::vector<QPointF>> mixture;
};
SplitCurves SplitLayerCurves(const Partition& partition, XScale axis, double coefficient,
                             int graphWidth, int graphHeight, double step = 3.0);

// Draws the layer for the picture: nothing when the split did not bend, its data set is not
// shown, the axis of the split is not the one shown, the plot has no size or the coefficient
// cannot draw. `colourName` is the data set's colour box text; a name the program does not know
// keeps the pen, as it does for the markers.
// `distinctDashes`: B's line in short dashes of its own, so that a legend can tell it from A's
// long ones; off, both in the long dashes, as the window draws them.
void DrawSplitLayer(platform::Canvas& canvas, const MainState& state, const SplitLayer& layer,
                    const QString& coefficientText, const QString& colourName,
                    bool distinctDashes = false);

// The lines of the layer, as a legend names them.
enum class SplitLine { PopulationA, PopulationB, Mixture };

// A short piece of one of the layer's lines from (x0, y) to (x1, y), in the colour named, for a
// legend: A's long dashes, B's short ones (as DrawSplitLayer draws them with distinctDashes) or
// the mixture's solid line.
void DrawSplitLegendLine(platform::Canvas& canvas, const QString& colourName, SplitLine line,
                         double x0, double x1, double y);

}  // namespace graph
