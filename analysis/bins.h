#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "state/scale.h"

namespace platform {
class Grid;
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
void RenumberBins(platform::Grid& grid, int row, int& binCount);

// Cell selection in the general population's bin grid (col, row being selected).
// Writes the headers; in column 1 renumbers, except when the selected row and the row below are
// both empty and the selection is in row 1, in the last numbered row, or below an empty first
// and second row. Moving into an empty row away from the end of the count drops the grid to
// 2 columns.
void GeneralBinsSelectCell(platform::Grid& grid, int col, int row, int& binCount);

// Cell selection in a sample's bin grid: writes the headers; in column 1 always renumbers, and a
// row at or below the count drops the grid to 2 columns first.
void SampleBinsSelectCell(platform::Grid& grid, int col, int row, int& binCount);

// The row of the last boundary typed among rows 1..binCount: the empty rows that the count takes
// in at its end (the row the user moved into below the last boundary) are no bins. A text of
// blanks only counts as empty. 0 when no row holds a boundary.
int LastTypedBin(const platform::Grid& grid, int binCount);

// Reads the upper boundaries of a data set's bins, rows 1..LastTypedBin(grid, binCount) of
// column 1, into bounds[1..m] (bounds[0] = 0; m = bounds.size() - 1) and checks them before
// anything is calculated. Refuses, with a message naming the data set, the grid, the row and
// the column: a grid without boundaries, an empty row between boundaries, a text that is no
// number and a boundary not above the one before it.
std::vector<double> ReadBinBounds(const platform::Grid& grid, int binCount, const QString& dataSet);

// Copies the general population's bins (rows 1..c of column 1, c = LastTypedBin(source,
// sourceCount), at least 1) into a sample's grid: 2 columns, c + 1 rows, rows numbered, the count
// set to c. Rows of the target below the copy keep their texts, hidden. No headers and no empty
// row are written.
void CopyBins(const platform::Grid& source, int sourceCount, platform::Grid& target,
              int& targetCount);

// ---- bins from the data ----

// The most boundaries that bins from the data make.
inline constexpr int kMaxDataBins = 1000;

// The numbers of classes per decade that the logarithmic ladders give, rising.
const std::vector<int>& ClassesPerDecadeChoices();

// The round values of one decade of the ladder whose count is nearest to perDecade (a tie goes
// to the finer one), as mantissas times 10: {10, 12, 15, 20, 25, 30, 40, 50, 60, 80} for 10.
const std::vector<int>& DecadeLadder(int perDecade);

// The smallest and the largest content above 0 among elements 1..n. Refuses with platform::Error,
// naming the data set, when no content is above 0 (or n is 0).
struct ContentSpan {
    double smallest = 0.0;
    double largest = 0.0;
};
ContentSpan ContentsAboveZero(const std::vector<double>& contents, int n, const QString& dataSet);

// Upper boundaries made from the contents (elements 1..n) for the given axis; `classes` is the
// number per decade on the logarithmic axis and the number of classes on the linear one.
// Contents at or below 0 lie in no bin and are left out.
// Logarithmic: the ladder values of DecadeLadder(classes) in every decade, from the one at or
// just below the smallest content above 0 to the first one at or above the largest content.
// Linear: steps of 1, 2 or 5 x 10^k, the one whose count up to the largest content is nearest to
// `classes` (a tie goes to the finer step), from one step to the first multiple at or above the
// largest content.
// Every boundary is the double nearest its short decimal (0.12, never 0.12000000000000001), so
// FloatToStr writes it as that decimal and StrToFloat reads back the same double.
// Returns bounds[0] = 0 and the boundaries in bounds[1..m], rising. Refuses with platform::Error,
// naming the data set: no content above 0, more than kMaxDataBins boundaries, boundaries that no
// double holds.
std::vector<double> BinsFromContents(const std::vector<double>& contents, int n, XScale scale,
                                     int classes, const QString& dataSet);

// The contents of a data set: rows 1..n of column 2 of its data grid, read in the locale, in
// elements 1..n. A text that is no number is refused with a message naming the data set, the
// grid, the row and the column.
std::vector<double> ReadContents(const platform::Grid& data, int n, const QString& dataSet);

// The weights of a data set: rows 1..n of column 1 of its data grid, read as ReadContents reads
// the contents, and refused in the same way, naming the weight column.
std::vector<double> ReadWeights(const platform::Grid& data, int n, const QString& dataSet);

// The weights and contents of rows 1..n of a data grid, row r into weights[r - 1] and
// contents[r - 1], read as ReadContents reads: the numbers kept beside a column while it is as
// the import wrote it (the same numbers as its texts give), else the texts in the locale. A text
// that is no number is refused as ReadContents refuses it, the first in row order, a row's
// weight before its content; the arrays may then hold some of the rows.
void ReadDataRows(const platform::Grid& data, int n, const QString& dataSet, double* weights,
                  double* contents);

// The exponent k of the logarithmic axis's coefficient 10^k whose three decades, the closed
// range [10^k, 10^(k+3)] (10^k as the double nearest it), hold the most weight of the samples
// 1..n: a sample counts with its weight when its content lies in the range; contents at or
// below 0 and those no double holds count nowhere. When several k hold the most, `current` (the
// exponent of the coefficient in force, when that is a power of ten) stays if it is one of
// them; otherwise the one whose decades lie most nearly centred on the contents above 0 (the
// middle of log10 of the smallest and the largest) wins, and of two as near the lower. Without
// a content above 0, `current`, or 0.
int BestLogExponent(const std::vector<double>& weights, const std::vector<double>& contents, int n,
                    std::optional<int> current);

// True when any row of column 1, shown or hidden, holds a text other than blanks.
bool HoldsAnyBound(const platform::Grid& grid);

// Writes bounds[1..m] into column 1 of the bin grid as the grid shows numbers, clears column 1 of
// every stored row below, and leaves the grid as selecting one of the new boundaries would:
// headers, rows 1..m numbered, binCount = m, one empty row below, 2 columns.
void FillBins(platform::Grid& grid, const std::vector<double>& bounds, int& binCount);

}  // namespace analysis
