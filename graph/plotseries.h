#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "graph/graphdata.h"
#include "platform/canvas.h"
#include "state/scale.h"

namespace platform {
class Grid;
}

namespace graph {

// Y pixel of the cumulative fraction p on the normal-probability scale, unrounded: p snaps to
// the nearest level of the probability table (1..81, p from 0.5 up; below 0.5 the mirrored
// level), ties to the lower entry. plotHeight is GraphHeight - 35.
double ProbabilityToPixelY(double p, int plotHeight, const std::vector<double>& normProb,
                           const std::vector<double>& normQuantile);

// X pixel of boundary b on the logarithmic axis with coefficient c: b snaps to the nearest tick
// value times 10 c (ticks 66..261), ties to the lower tick, and the pixel is offset by 30, 28 or
// 26 by coefficient and tick. A coefficient above 1 is placed like 1.
double LogScalePixelX(double b, double c, int graphWidth, const std::vector<double>& tickValue,
                      const std::vector<double>& logTick);

// X pixel of boundary b on the linear axis: b snaps to the nearest half step of c from c to
// 60.5 c, ties to the lower step.
double LinearScalePixelX(double b, double c, int graphWidth);

// The number of one of the program's own list texts "1", "0,1", "0,01", "0,001", compared as
// texts; nullopt for any other text.
std::optional<double> ListCoefficient(const QString& text);

// The number in a coefficient box. The program's own list texts "1", "0,1", "0,01" and "0,001"
// are those numbers in every locale; any other text is read in the locale.
double CoefficientValue(const QString& text);

// The coefficient of a box when it can draw: a number above 0 (list text or locale number);
// nullopt for a text that is no number, and for 0 and below.
std::optional<double> UsableCoefficient(const QString& text);

// The grades from `low` to `high` that the builder places where they belong on an axis with
// coefficient c: c to 1000 c on the logarithmic axis (the first and last tick values times 10 c),
// c to 60,5 c on the linear one (its first and last half steps). A boundary below `low` is drawn
// at low's place, on the axis's left edge, one above `high` at high's place, on its right edge.
struct PlacedGrades {
    double low = 0.0;
    double high = 0.0;
};
PlacedGrades PlacedGradesOf(XScale scale, double c);

// The double nearest 10^k; 0 or infinity beyond the doubles.
double PowerOfTen(int k);

// k when c is a power of ten, the double nearest 10^k (1, 10, 0,1, 0,0001 ...); nullopt for
// every other number.
std::optional<int> PowerOfTenExponent(double c);

// The text a coefficient box holds for 10^k: the list's own text for 1, 0,1, 0,01 and 0,001,
// the locale's number text for any other power ("10", "0,0001", "1E-5").
QString PowerOfTenText(int k);

// Builds the plot series of one data set from its cumulative table (rows 1..binCount: column 1
// the upper boundary, column 2 the cumulative fraction), writing the boundary labels under the
// plot. Sets DrawMode to 2 first; sizes plotX and plotY to binCount + 1. The coefficient text
// is read only after every label and Y is done, and only when there is a row.
// Throws platform::Error for a cell or coefficient that is no number, and for a largest
// boundary of 0 (at the labels, before any Y or X); what was written before stays.
void BuildPlotSeries(MainState& state, const platform::Grid& cumulative, int binCount,
                     DoubleArray& plotX, DoubleArray& plotY, XScale scale,
                     const QString& coefficientText, platform::Canvas& canvas);

// The drawing part of the graph preparation that both graph builders run first: the standard
// plot size (800 x 700) into the state, the picture's plot area made white, and the two black
// lines at x = 24 and 25.
void PrepareGraphCanvas(MainState& state, platform::Canvas& canvas);

}  // namespace graph
