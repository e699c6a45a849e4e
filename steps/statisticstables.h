#pragma once

// The texts of the "Статистика" tab's tables, made from the statistics of each calculated data
// set without a window: the tab shows them, copies them and writes them as CSV.

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "analysis/assayrules.h"
#include "analysis/statistics.h"
#include "platform/grid.h"
#include "state/mainstate.h"
#include "steps/populationtables.h"

// The statistics of the three data sets, each after its calculation.
using StatisticsOfDataSets = std::array<std::optional<analysis::DataSetStatistics>, 3>;

// Six significant digits, the locale's separator; "—" for a figure that is not defined.
QString StatisticNumber(double value);

// One row per calculated data set: "Данные", "n", "Вес", "Среднее", "Ст. откл.", "CV", "Мин.",
// "Q1", "Медиана", "Q3", "Макс.".
TableText StatisticsTable(const StatisticsOfDataSets& statistics);

// One row per bin: "№", "Граница", "Проб", "Вес", "Накопл., %"; then, when some samples lie
// above the last boundary, a row "> <last boundary>" with their count and weight and 100 %.
TableText ClassesTable(const analysis::Classes& classes);

// The tab's tables as rows of cells: "Статистика" with its headers and rows, then for every
// calculated data set "Классы: <data set>" with its table; an empty row between tables.
QList<QStringList> StatisticsTablesText(const StatisticsOfDataSets& statistics);

namespace steps {

// The statistics of the calculation just done, from the working arrays it filled (rows 1..rows,
// boundaries 1..bins) and the data set's rule for contents at or below 0.
analysis::DataSetStatistics StatisticsOfCalculation(const MainState& state, int rows, int bins,
                                                    analysis::NonPositiveRule rule);

// The statistics of a calculation from a data grid (rows 1..rows read as the calculation reads
// them) and its cumulative table (the boundaries of rows 1..bins), as an opened analysis holds
// them; none when a cell is no number.
std::optional<analysis::DataSetStatistics> StatisticsOfTables(const platform::Grid& data, int rows,
                                                              const platform::Grid& cumulative,
                                                              int bins,
                                                              analysis::NonPositiveRule rule);

}  // namespace steps
