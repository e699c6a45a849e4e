#pragma once

#include <cstdint>
#include <vector>

// Growable array of doubles indexed from 1: element 0 exists and is not used (except in
// BinBounds, where it is the lower edge of the first bin). Growing keeps the elements and fills
// new ones with 0.
using DoubleArray = std::vector<double>;

// Resizes to `count` elements, keeping the existing ones and filling new ones with 0.
inline void SetLength(DoubleArray& array, int count) {
    array.resize(count < 0 ? 0 : static_cast<std::size_t>(count), 0.0);
}

// The run-time fields that the main window holds and every window reads and writes.
// Every field is zero and every array empty when the main window is made; its FormCreate then
// sets the start values and builds the scale tables.
struct MainState {
    std::int32_t DrawMode = 0;         // 0 until a graph builder has built a data set, then 2
    std::int32_t SeriesActive1 = 0;    // 1 while the general population is shown
    std::int32_t SeriesActive2 = 0;    // 2 while sample 1 is shown
    std::int32_t SeriesActive3 = 0;    // 3 while sample 2 is shown
    std::int32_t ApproxOnGeneral = 0;  // 1: new range selections belong to the general population
    std::int32_t ApproxOnSample = 0;   // 1 or 2: they belong to sample 1 or sample 2
    std::int32_t GraphWidth = 0;       // plot area, 800 once the graph window is prepared
    std::int32_t GraphHeight = 0;      // 700 once prepared
    std::int32_t ScaleMode = 0;        // X axis: 1 logarithmic, 2 linear
    std::int32_t BinCount1 = 0;        // bins of the general population, at least 1
    std::int32_t BinCount2 = 0;
    std::int32_t BinCount3 = 0;
    DoubleArray NormProbTable;      // p of the normal scale, 1..81
    DoubleArray NormQuantileTable;  // z of each p, 1..81
    DoubleArray ProbAxisLabels;     // percent labels of the probability axis, 1..29
    DoubleArray LogTickTable;       // log10 of each tick, 1..261
    DoubleArray TickValueTable;     // X-axis ticks 0.01 .. 100, 1..261
    DoubleArray WorkWeights;        // general population's import buffer; the calculation's weights
    DoubleArray WorkContents;       // paired contents
    DoubleArray Weights2;           // sample 1's import buffers
    DoubleArray Contents2;
    DoubleArray Weights3;  // sample 2's import buffers
    DoubleArray Contents3;
    DoubleArray BinBounds;            // the calculation's bin boundaries, element 0 = 0.0
    std::int32_t ImportTarget = 0;    // data set that the next import fills: 1, 2 or 3
    std::int32_t GridBrightness = 0;  // 100 minus the brightness scroll bar position
    double MeanContent1 = 0.0;        // weighted mean contents
    double MeanContent2 = 0.0;
    double MeanContent3 = 0.0;
};
