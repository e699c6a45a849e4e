#pragma once

#include <array>
#include <vector>

#include "graph/graphdata.h"
#include "platform/canvas.h"

namespace graph {

struct SplitLayer;
struct MixtureLayer;
struct TopCutLayer;

// What a redraw draws besides the window's own picture, and how it places its texts.
struct DrawOptions {
    // The frame's own texts: the mean contents and the titles of both axes. A report writes its
    // own titles and legend around the picture and leaves these out.
    bool frameTexts = true;
    // Labels placed by the sizes the canvas gives its texts, so that none touches a line or
    // another label: each percent label ends left of the axis, each sigma label is one text
    // ending in "σ", each grade label stands centred under its own tick, clear of the left axis.
    // Off, every text goes to its fixed place in the window's picture.
    bool fittedLabels = false;
    // A split drawn over the points, as the last layer; none when null.
    const SplitLayer* split = nullptr;
    // The split's population B in short dashes, apart from A's long ones, so that a legend can
    // tell them apart (a report's). Off, both in the long dashes, as the window draws them.
    bool distinctPopulationDashes = false;
    // A mixture of populations: the bands of its thresholds' intervals under the grid, its
    // lines over the points after the split; none when null.
    const MixtureLayer* mixture = nullptr;
    // A cap applied to a data set's contents: its vertical line over everything else; none when
    // null.
    const TopCutLayer* topCut = nullptr;
};

// One whole redraw of the graph picture, from nothing, onto `canvas`:
// the bookkeeping (MaxBinCount, the sizes of the StartX and EndX columns), the clearing, the
// right-hand sigma labels, the mean contents (clearing those of hidden data sets), the titles,
// the drag band, the probability grid and its labels, the grade axis, the blue sigma and median
// lines, the segments and the point markers, then the split of `options` when one is given;
// a mixture of `options` puts its bands just after the clearing and its lines after the split,
// and a cap's line comes last.
// Fitted labels add the label of the logarithmic axis's right end, 1000 times the coefficient,
// which the window's picture leaves out.
// Sizing the image and setting the timer interval are the window's.
// Writes window.MaxBinCount, window.StartX/EndX sizes, window.Sample1LineColour and
// Sample2LineColour, state.MeanContent1..3 and the lengths of the sample plot arrays.
// Throws platform::Error when the linear coefficient or a width code is not a number; the
// picture then stays as far as it was drawn.
void Redraw(platform::Canvas& canvas, MainState& state, GraphFields& window, PointsData& points,
            const ControlTexts& texts, const DrawOptions& options = {});

// The marker of one point at (x, y) as the picture draws it for a data set with these colour,
// marker and width texts (the legend of a report shows it). Throws platform::Error when the
// width code is not a number.
void DrawPointMarker(platform::Canvas& canvas, const QString& colour, const QString& marker,
                     const QString& width, double x, double y);

// The segments that a redraw of this state draws, by data set (element 0 the general
// population): their selection numbers in order. A segment taken off (its ends at one place) or
// one whose width code draws nothing is not among them.
std::array<std::vector<int>, 3> DrawnSegments(const MainState& state, const GraphFields& window,
                                              const PointsData& points, const ControlTexts& texts);

// A short flat piece of data set `series`'s segment line from (x0, y) to (x1, y), in the colour
// and width the picture gives that data set's segments (after a redraw of `window`), for a
// legend.
void DrawSegmentLegendLine(platform::Canvas& canvas, const ControlTexts& texts,
                           const GraphFields& window, int series, double x0, double x1, double y);

}  // namespace graph
