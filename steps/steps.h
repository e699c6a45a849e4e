#pragma once

// The program's steps on plain data, without a window: what the main window's handlers do, so
// that the batch runs take the same road to the same picture.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/populations.h"
#include "graph/graphdata.h"
#include "graph/plotseries.h"
#include "platform/canvas.h"
#include "platform/grid.h"
#include "state/dataset.h"
#include "state/mainstate.h"

namespace steps {

// What the controls of "Параметры" show when the program starts: the two coefficient boxes, the
// colour, marker and width of each data set, and the brightness scroll bar's position.
struct StartControls {
    static constexpr const char* kCoefficient = "1";
    static constexpr std::array<const char*, 3> kColour = {"Красный", "Черный", "Зеленый"};
    static constexpr std::array<const char*, 3> kMarker = {"Квадрат", "Треуг.", "Ромб"};
    static constexpr std::array<const char*, 3> kWidth = {"4", "2", "2"};
    static constexpr int kBrightness = 30;
};

// The texts the graph is drawn with at the start.
graph::ControlTexts StartControlTexts();

// One data set as the graph builder reads it.
struct SeriesSource {
    std::int32_t active = 0;  // the data set's series flag (SeriesActive1..3)
    DataSetId id = DataSetId::General;
    const platform::Grid* bins = nullptr;
    const platform::Grid* cumulative = nullptr;
    int binCount = 0;
    DoubleArray* x = nullptr;
    DoubleArray* y = nullptr;
};

// The graph builder of either scale after the graph preparation: every data set whose flag is
// its number gets its plot series, in data set order. An empty row moved into under the last
// boundary since the data set's calculation is no bin when its table has nothing there either.
// Throws platform::Error naming the data set when its series cannot be built.
void BuildShownSeries(MainState& state, const std::array<SeriesSource, 3>& sources, XScale scale,
                      const QString& coefficient, platform::Canvas& canvas);

// Column `column` of rows 1..count of a cumulative table, as numbers in elements 1..count
// (element 0 is 0): column 1 the upper boundaries, column 2 the cumulative fractions.
std::vector<double> CumulativeColumn(const platform::Grid& cumulative, int column, int count);

// What a data set's calculation left off the paper, from its cumulative table (rows 1..bins) and
// the working arrays the calculation filled; the boundaries beyond the X axis of `scale` with
// the coefficient text its graph is built with (none when that text cannot draw).
graph::OffPaper OffPaperOfCalculation(const MainState& state, const platform::Grid& cumulative,
                                      int rows, int bins, XScale scale, const QString& coefficient);

// The text of the logarithmic coefficient that "Карманы по данным..." chooses for a data set:
// the power of ten whose three decades hold the most weight of its samples
// (analysis::BestLogExponent; `current` is the coefficient text in force), as the coefficient
// box holds it (graph::PowerOfTenText).
QString LogCoefficientForData(const std::vector<double>& weights,
                              const std::vector<double>& contents, int n, const QString& current);

// The sum of the weights in rows 1..n of a data grid, read as the calculation reads them; 0 when a
// cell is no number (the picture then comes from an earlier calculation).
double TotalWeight(const platform::Grid& data, int n);

}  // namespace steps
