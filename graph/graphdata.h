#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "state/mainstate.h"  // the shared main state: plain data, no code of the main window

namespace graph {

// Growable array of 32-bit integers indexed from 1; new elements read 0.
using IntArray = std::vector<std::int32_t>;

// Makes `array` at least `count` elements long, keeping its contents.
template <typename T>
void GrowTo(std::vector<T>& array, int count) {
    if (count > 0 && array.size() < static_cast<std::size_t>(count))
        array.resize(static_cast<std::size_t>(count), T{});
}

// The graph window's own fields, in declaration order. All zero and all arrays empty when the
// window is made.
struct GraphFields {
    std::int32_t CursorX = 0;            // last mouse X over the picture
    std::int32_t DragPhase = 0;          // 0 before any press, 1 while held, 2 after release
    std::int32_t DragStartX = 0;         // X where the button was pressed
    std::int32_t DragCurrentX = 0;       // X of the last mouse move
    std::int32_t MaxBinCount = 0;        // largest bin count, recomputed at every redraw
    std::int32_t ReleaseCount = 0;       // button releases on the picture so far
    DoubleArray RangeFirstX;             // by release: X of the first point of the range
    DoubleArray RangeLastX;              // by release: X of the last point of the range
    std::int32_t RangeSeries = 0;        // data set of the last range
    std::int32_t RangeInnerCount = 0;    // points strictly inside the last range
    std::int32_t ButtonHeld = 0;         // 1 between press and release on the picture
    std::int32_t Sample1LineColour = 0;  // colour kept for sample 1's segments (0 none, 1..3)
    std::int32_t Sample2LineColour = 0;  // colour kept for sample 2's segments
    // The selection list's columns held here: data set, press X and release X of selection i.
    IntArray Series;
    IntArray StartX;
    IntArray EndX;
};

// What the points window holds: the plot series of the three data sets and the fitted line of
// every selection. The approximation grid is the window's own control.
struct PointsData {
    DoubleArray PlotX1, PlotY1;  // general population, points 1..BinCount1, pixels unrounded
    DoubleArray PlotX2, PlotY2;  // sample 1
    DoubleArray PlotX3, PlotY3;  // sample 2
    std::int32_t SelectionCount = 0;
    DoubleArray Slope;  // by selection: y = Slope * x + Intercept, pixel coordinates
    DoubleArray Intercept;
};

// The texts of the main window's controls that the redraw reads afresh every time.
struct ControlTexts {
    QString logCoefficient;     // ComboBox1
    QString linearCoefficient;  // ComboBox2
    QString colour[3];          // ComboBox6, ComboBox7, ComboBox8
    QString marker[3];          // ComboBox11, ComboBox12, ComboBox13
    QString width[3];           // Edit9, Edit10, Edit11
};

}  // namespace graph
