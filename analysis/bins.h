#pragma once

#include <QString>
#include <vector>

namespace platform {
class StringGrid;
}

namespace analysis {

// The bin grids: column 0 numbers the bins, column 1 holds their upper boundaries as text, row 0
// is the header. A row "holds a boundary" when its text in column 1 is not empty (any text).
// Stored texts count whether or not their rows are visible.

// Numbers the bins up to the last boundary of column 1 and sets binCount and the row count:
// the count is the row of the last boundary when the cell being selected (row `row`) holds a
// boundary, and one more (the empty row below, or 1 in an empty grid) when it does not. Gaps
// count as bins. The grid keeps one empty, unnumbered row below the numbered ones.
// Every stored row takes part, so any number of boundaries works.
void RenumberBins(platform::StringGrid& grid, int row, int& binCount);

// Cell selection in the general population's bin grid (col, row being selected).
// Writes the headers; in column 1 renumbers, except when the selected row and the row below are
// both empty and the selection is in row 1, in the last numbered row, or below an empty first
// and second row. Moving into an empty row away from the end of the count drops the grid to
// 2 columns.
void GeneralBinsSelectCell(platform::StringGrid& grid, int col, int row, int& binCount);

// Cell selection in a sample's bin grid: writes the headers; in column 1 always renumbers, and a
// row at or below the count drops the grid to 2 columns first.
void SampleBinsSelectCell(platform::StringGrid& grid, int col, int row, int& binCount);

// The row of the last boundary typed among rows 1..binCount: the empty rows that the count takes
// in at its end (the row the user moved into below the last boundary) are no bins. A text of
// blanks only counts as empty. 0 when no row holds a boundary.
int LastTypedBin(const platform::StringGrid& grid, int binCount);

// Reads the upper boundaries of a data set's bins, rows 1..LastTypedBin(grid, binCount) of
// column 1, into bounds[1..m] (bounds[0] = 0; m = bounds.size() - 1) and checks them before
// anything is calculated. Refuses, with a message naming the data set, the grid, the row and
// the column: a grid without boundaries, an empty row between boundaries, a text that is no
// number and a boundary not above the one before it.
std::vector<double> ReadBinBounds(const platform::StringGrid& grid, int binCount,
                                  const QString& dataSet);

// Copies the general population's bins (rows 1..c of column 1, c = LastTypedBin(source,
// sourceCount), at least 1) into a sample's grid: 2 columns, c + 1 rows, rows numbered, the count
// set to c. Rows of the target below the copy keep their texts, hidden. No headers and no empty
// row are written.
void CopyBins(const platform::StringGrid& source, int sourceCount, platform::StringGrid& target,
              int& targetCount);

}  // namespace analysis
