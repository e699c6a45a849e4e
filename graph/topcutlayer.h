#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <optional>
#include <vector>

#include "analysis/topcut.h"
#include "state/mainstate.h"

class QPainter;

namespace platform {
class Canvas;
}

namespace graph {

// A cap of a data set's contents applied as a what-if, to be drawn over its points as a vertical
// line at the cap's content, on whichever axis the picture shows.
struct TopCutLayer {
    int dataSet = 0;  // 1 general population, 2 sample 1, 3 sample 2
    double cap = 0.0;
    // Where the cap came from ("P99", "threshold", "segment", "typed") and the metal it takes
    // away in %, when the workbench's table holds the cap; else empty and none.
    QString from;
    std::optional<double> metalRemovedPercent;
    bool operator==(const TopCutLayer&) const = default;
};

// The layer of `cap` applied to data set `dataSet`, with the source and the metal removed of the
// row of the workbench's result that has this cap.
TopCutLayer TopCutLayerOf(int dataSet, double cap, const analysis::TopCutResult& result);

// The cap's column in picture pixels (unrounded) on the axis and coefficient given; none when the
// axis cannot place the content (at or below 0 on the logarithmic axis, not a number) or it
// lies off the plot, x from 55 to graphWidth + 20.
std::optional<double> TopCutColumn(double cap, XScale axis, double coefficient, int graphWidth);

// The cap over the points: a dash-dot vertical line (10 on, 3 off, 2 on, 3 off from the top)
// two pixels wide over the plot's height, in the dark shade of the data set's colour. Nothing
// when its data set is not shown, the picture shows no grade axis, the plot has no size, the
// coefficient cannot draw or the cap is off the axis. `colourName` is the data set's colour
// box text.
void DrawTopCutLayer(platform::Canvas& canvas, const MainState& state, const TopCutLayer& layer,
                     const QString& coefficientText, const QString& colourName);

// The dark shade the cap's line takes of a colour name: half of each component; black for a
// name the program does not know.
QRgb TopCutLineColour(const QString& colourName);

// A sample of the cap's line for a legend: its dash-dot column two pixels wide at x from `top`
// to `bottom`.
void DrawTopCutLegendLine(platform::Canvas& canvas, const QString& colourName, int x, int top,
                          int bottom);

// The chart of the cumulative CV: element k of `cv` (the CV once the k highest samples are
// taken away) over k on x, from 0 to its size - 1, the CV on y from a round value at or below
// the lowest to one at or above the highest. The axes have a few round ticks with their
// numbers as the program writes them, "Удалено проб" under the x axis and "CV" over the y axis,
// in `font`; the line is two pixels wide in `lineColour`. Returns the plot's rectangle inside
// `area` (empty, with nothing painted, without values or room).
QRectF PaintCumulativeCv(QPainter& painter, const QRectF& area, const std::vector<double>& cv,
                         const QFont& font, const QColor& lineColour = QColor(0, 0, 160));

// Where element k of `cv` lands in the plot's rectangle that PaintCumulativeCv returned.
QPointF CumulativeCvPoint(const QRectF& plot, const std::vector<double>& cv, int k);

}  // namespace graph
