#pragma once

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

// Copies the general population's bins (rows 1..sourceCount of column 1) into a sample's grid:
// 2 columns, sourceCount + 1 rows, rows numbered, the count set to sourceCount. Rows of the
// target below the copy keep their texts, hidden. No headers and no empty row are written.
void CopyBins(const platform::StringGrid& source, int sourceCount, platform::StringGrid& target,
              int& targetCount);

}  // namespace analysis
