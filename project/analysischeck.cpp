#include "project/analysischeck.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace project {

namespace {

QString Outside(const QString& what, std::int64_t value, std::int64_t low, std::int64_t high) {
    return QStringLiteral("%1 = %2, а может быть от %3 до %4").arg(what).arg(value).arg(low).arg(
        high);
}

// The last element of an array indexed from 1; 0 for an empty one.
std::int64_t Last(std::size_t size) { return std::max<std::int64_t>(size, 1) - 1; }

// Rows 1 .. RowCount - 1 below a grid's header.
std::int64_t RowsBelowHeader(const GridTexts& grid) { return std::max(grid.rowCount, 1) - 1; }

QString GridDoesNotFit(const GridTexts& grid, const QString& name) {
    // The rows of a grid are the texts of its columns: without a column it has none.
    if (grid.colCount == 0 && grid.rowCount != 0)
        return QStringLiteral("в таблице «%1» %2 строк и нет столбцов").arg(name).arg(
            grid.rowCount);
    return {};
}

}  // namespace

QString WhatDoesNotFit(const Analysis& a) {
    const char* const gridNames[] = {"data", "bins", "cumulative"};
    for (int i = 0; i < 3; ++i) {
        const DataSet& d = a.dataSets[i];
        const GridTexts* grids[] = {&d.data, &d.bins, &d.cumulative};
        for (int g = 0; g < 3; ++g) {
            const QString wrong = GridDoesNotFit(
                *grids[g], QStringLiteral("%1 набора %2").arg(gridNames[g]).arg(i + 1));
            if (!wrong.isEmpty()) return wrong;
        }
    }
    if (QString wrong = GridDoesNotFit(a.approximation, QStringLiteral("approximation"));
        !wrong.isEmpty())
        return wrong;

    // A count with its least and greatest value; the first that is outside is named.
    struct Count {
        QString what;
        std::int64_t value;
        std::int64_t low;
        std::int64_t high;
    };
    std::vector<Count> counts;
    const MainState& s = a.state;
    const std::int32_t binCounts[] = {s.BinCount1, s.BinCount2, s.BinCount3};
    for (int i = 0; i < 3; ++i) {
        const DataSet& d = a.dataSets[i];
        // The data rows under the data grid's header; the bins likewise, and at least the one
        // bin of the start.
        const std::int64_t bins = std::max<std::int64_t>(RowsBelowHeader(d.bins), 1);
        counts.push_back({QStringLiteral("число строк данных набора %1").arg(i + 1), d.dataRows,
                          0, RowsBelowHeader(d.data)});
        counts.push_back({QStringLiteral("число интервалов набора %1").arg(i + 1), d.binCount, 0,
                          bins});
        counts.push_back({QStringLiteral("BinCount%1").arg(i + 1), binCounts[i], 0, bins});
    }
    counts.push_back({QStringLiteral("GraphWidth"), s.GraphWidth, 0, kMaxGraphWidth});
    counts.push_back({QStringLiteral("GraphHeight"), s.GraphHeight, 0, kMaxGraphHeight});

    const graph::GraphFields& g = a.graph;
    const graph::PointsData& p = a.points;
    // Each selection has its fitted line; the release count indexes the ranges' arrays, the
    // inner count the rows of the approximation grid.
    counts.push_back({QStringLiteral("SelectionCount"), p.SelectionCount, 0,
                      Last(std::min(p.Slope.size(), p.Intercept.size()))});
    counts.push_back({QStringLiteral("ReleaseCount"), g.ReleaseCount, 0,
                      static_cast<std::int64_t>(std::min(g.RangeFirstX.size(), g.RangeLastX.size()))});
    counts.push_back({QStringLiteral("RangeInnerCount"), g.RangeInnerCount, 0,
                      RowsBelowHeader(a.approximation)});
    counts.push_back({QStringLiteral("CursorX"), g.CursorX, kMinMouseX, kMaxMouseX});
    counts.push_back({QStringLiteral("DragStartX"), g.DragStartX, kMinMouseX, kMaxMouseX});
    counts.push_back({QStringLiteral("DragCurrentX"), g.DragCurrentX, kMinMouseX, kMaxMouseX});
    for (const Count& c : counts) {
        if (c.value < c.low || c.value > c.high) return Outside(c.what, c.value, c.low, c.high);
    }
    const std::pair<const char*, const graph::IntArray*> positions[] = {{"StartX", &g.StartX},
                                                                        {"EndX", &g.EndX}};
    for (const auto& [name, array] : positions) {
        for (std::size_t n = 0; n < array->size(); ++n) {
            const std::int32_t x = (*array)[n];
            if (x < kMinMouseX || x > kMaxMouseX)
                return Outside(QStringLiteral("%1[%2]").arg(QString::fromLatin1(name)).arg(n), x,
                               kMinMouseX, kMaxMouseX);
        }
    }
    return {};
}

}  // namespace project
