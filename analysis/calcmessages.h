#pragma once

#include <QString>

#include "state/dataset.h"

namespace analysis {

// The texts with which the calculation refuses its input. Each names the place (data set, grid,
// row, column), says what is wrong and what to do; where the number conversion failed, its own
// text follows as the last line.

// The name of a data set (1, 2, 3) as the messages write it.
QString DataSetTitle(DataSetId dataSet);

// The grids and columns that the messages name.
extern const QString kDataGridName;    // "данные"
extern const QString kBinGridName;     // "карманы"
extern const QString kWeightColumn;    // "Интерв."
extern const QString kContentColumn;   // "Сод."
extern const QString kBoundaryColumn;  // "Границы"

// "Выборка 1, данные, строка 1312, столбец «Сод.»"
QString CellPlace(const QString& dataSet, const QString& grid, int row, const QString& column);

// A cell whose text is no number: "<place>: «0.489» — не число; десятичный разделитель —
// запятая." when the text reads with the locale's separator in place of the other one, a word on
// an empty cell, else "введите число"; then platformText on a line of its own.
QString NotNumberMessage(const QString& place, const QString& text, const QString& platformText);

// An empty row of a bin grid with boundaries below it.
QString MissingBoundMessage(const QString& dataSet, int row, const QString& platformText);

// A boundary (row, text) that is not above the one in the row before it.
QString BoundNotRisingMessage(const QString& dataSet, int row, const QString& text,
                              const QString& previousText);

// A bin grid without any boundary.
QString NoBoundsMessage(const QString& dataSet);

// A total weight of 0: no rows loaded, or weights that add up to 0. platformText follows.
QString ZeroTotalWeightMessage(const QString& dataSet, int rows, const QString& platformText);

// A sum that no double holds.
enum class OverflowingSum { TotalWeight, WeightedContents, BinShare };
QString OverflowMessage(const QString& dataSet, OverflowingSum sum, int bin = 0);

// Bins from the data: no content above 0 among the rows (no rows at all when rows is 0).
QString NoContentAboveZeroMessage(const QString& dataSet, int rows);

// Bins from the data: `count` boundaries would be needed, more than `cap`, for the contents above
// 0 from `smallest` to `largest`; `perDecade` tells which number to lower.
QString TooManyDataBinsMessage(const QString& dataSet, long long count, int cap, double smallest,
                               double largest, bool perDecade);

// Bins from the data: contents from `smallest` to `largest` give boundaries that no number holds.
QString DataBinsOutOfRangeMessage(const QString& dataSet, double smallest, double largest);

}  // namespace analysis
