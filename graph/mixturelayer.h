#pragma once

#include <QPointF>
#include <QRgb>
#include <QString>
#include <optional>
#include <vector>

#include "analysis/mixture.h"
#include "state/dataset.h"
#include "state/mainstate.h"

namespace platform {
class Canvas;
}

namespace graph {

// One threshold of a mixture: its content and its interval, contents as the axis reads them.
struct MixtureThreshold {
    std::optional<double> value;  // none: no threshold between the two populations
    std::optional<analysis::Interval> interval;
    bool operator==(const MixtureThreshold&) const = default;
};

// A mixture of populations fitted to one data set's rows, to be drawn over its points.
struct MixtureLayer {
    int dataSet = 0;  // 1 general population, 2 sample 1, 3 sample 2
    XScale axis = XScale::Logarithmic;
    std::vector<analysis::MixtureComponent> components;  // in rising location, axis units
    std::vector<MixtureThreshold> thresholds;            // between neighbours: k - 1
    bool operator==(const MixtureLayer&) const = default;
};

// The layer of a fit for data set `dataSet`; none when the fit has a problem, was cancelled or
// has no population.
std::optional<MixtureLayer> MixtureLayerOf(int dataSet, const analysis::MixtureResult& result);

// The layer's lines in picture pixels (unrounded), cut to the plot: x from 55 to
// graphWidth + 20, y from 0 (99.98 %) to graphHeight - 35 (0.02 %). Each population's own
// distribution, z = (y - location) / sigma with y = ln x (logarithmic axis) or x, is one
// straight piece (none when it misses the plot or its sigma is not above 0); the mixture
// sum share_j F_j is a polyline in one or more pieces, sampled every `step` pixels across. Each
// threshold is a column (none when there is no threshold or it lies off the plot) and its
// interval a band of columns from left to right, cut to the plot.
struct MixtureBand {
    double left = 0.0;
    double right = 0.0;
};
struct MixtureCurves {
    std::vector<std::vector<QPointF>> populations;  // per component: two points or none
    std::vector<std::vector<QPointF>> mixture;
    std::vector<std::optional<double>> thresholds;  // per threshold
    std::vector<std::optional<MixtureBand>> bands;  // per threshold
};
MixtureCurves MixtureLayerCurves(const MixtureLayer& layer, double coefficient, int graphWidth,
                                 int graphHeight, double step = 3.0);

// The light tint of a layer's colour that its interval bands take: a fifth of the colour on
// white.
QRgb MixtureBandTint(QRgb colour);

// The two parts of the layer for the picture, each drawing nothing when its data set is not
// shown, the axis of the layer is not the one shown, the plot has no size or the coefficient
// cannot draw. `colourName` is the data set's colour box text; a name the program does not know
// keeps the pen, as it does for the markers, and gives light grey bands.
// The bands of the thresholds' intervals, drawn under the grid and the points.
void DrawMixtureBands(platform::Canvas& canvas, const MainState& state, const MixtureLayer& layer,
                      const QString& coefficientText, const QString& colourName);
// Over the points: each population's own line, population 1 in long dashes (12 on, 7 off),
// 2 in short ones (4 on, 4 off), 3 in dash and dot (12, 4, 3, 4), 4 in dots (2 on, 4 off);
// the mixture's curve solid, all two pixels thick; each threshold a solid vertical line two
// pixels wide over the plot's height.
void DrawMixtureLayer(platform::Canvas& canvas, const MainState& state, const MixtureLayer& layer,
                      const QString& coefficientText, const QString& colourName);

// The samples a legend shows for the layer's lines.
enum class MixtureLine { Population, Mixture, Threshold };

// A sample for a legend in the colour named: a population's dashes (population from 1) or the
// mixture's solid line as a short piece from (x0, y) to (x1, y); a threshold as its band from
// x0 to x1 and from `top` to `bottom`, with its vertical line in the middle.
void DrawMixtureLegendLine(platform::Canvas& canvas, const QString& colourName, MixtureLine line,
                           int population, double x0, double x1, double y, double top,
                           double bottom);

}  // namespace graph
