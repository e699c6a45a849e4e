#include "analysis/bins.h"

#include <QString>
#include <algorithm>

#include "analysis/calcmessages.h"
#include "platform/convert.h"
#include "platform/stringgrid.h"

namespace analysis {
namespace {

const QString kNumberHeader = QStringLiteral("№");
const QString kBoundsHeader = QStringLiteral("Границы");

bool HoldsBound(const platform::StringGrid& grid, int row) { return !grid.Store().IsEmpty(1, row); }

void WriteHeaders(platform::StringGrid& grid) {
    grid.SetCell(0, 0, kNumberHeader);
    grid.SetCell(1, 0, kBoundsHeader);
}

}  // namespace

void RenumberBins(platform::StringGrid& grid, int row, int& binCount) {
    const platform::CellStore& store = grid.Store();
    grid.BeginUpdate();
    for (int i = 1; i < store.StoredRows(0); ++i) {
        if (!store.IsEmpty(0, i)) grid.SetCell(0, i, QString());
    }

    // The last row holding a boundary with an empty row below it, among all stored rows.
    int last = 0;
    for (int i = store.StoredRows(1) - 1; i >= 1; --i) {
        if (HoldsBound(grid, i) && !HoldsBound(grid, i + 1)) {
            last = i;
            break;
        }
    }
    const int numbered = (last > 0 && HoldsBound(grid, row)) ? last - 1 : last;

    binCount = numbered + 1;
    for (int i = 1; i <= binCount; ++i) grid.SetCell(0, i, platform::IntToStr(i));
    grid.SetRowCount(numbered + 3);
    grid.EndUpdate();
}

void GeneralBinsSelectCell(platform::StringGrid& grid, int col, int row, int& binCount) {
    WriteHeaders(grid);
    if (col != 1) return;
    if (!HoldsBound(grid, row) && !HoldsBound(grid, row + 1)) {
        if (row == 1) return;
        if (row + 2 == grid.RowCount()) return;
        const bool firstTwoHold = HoldsBound(grid, 1) && HoldsBound(grid, 2);
        const bool firstTwoEmpty = !HoldsBound(grid, 1) && !HoldsBound(grid, 2);
        if (row > 1 && firstTwoHold && row < binCount) {
            // renumber without touching the columns
        } else if (row > 1 && firstTwoEmpty) {
            return;
        } else if (row != binCount) {
            grid.SetColCount(2);
        }
    }
    RenumberBins(grid, row, binCount);
}

void SampleBinsSelectCell(platform::StringGrid& grid, int col, int row, int& binCount) {
    WriteHeaders(grid);
    if (col != 1) return;
    if (row >= binCount) grid.SetColCount(2);
    RenumberBins(grid, row, binCount);
}

int LastTypedBin(const platform::StringGrid& grid, int binCount) {
    for (int k = binCount; k >= 1; --k) {
        if (!grid.Cell(1, k).trimmed().isEmpty()) return k;
    }
    return 0;
}

std::vector<double> ReadBinBounds(const platform::StringGrid& grid, int binCount,
                                  const QString& dataSet) {
    const int m = LastTypedBin(grid, binCount);
    if (m == 0) throw platform::Error(NoBoundsMessage(dataSet));
    std::vector<double> bounds(static_cast<size_t>(m) + 1, 0.0);
    for (int k = 1; k <= m; ++k) {
        const QString text = grid.Cell(1, k);
        try {
            bounds[k] = platform::StrToFloat(text);
        } catch (const platform::Error& e) {
            if (text.trimmed().isEmpty())
                throw platform::Error(MissingBoundMessage(dataSet, k, e.Text()));
            throw platform::Error(NotNumberMessage(
                CellPlace(dataSet, kBinGridName, k, kBoundaryColumn), text, e.Text()));
        }
        if (k > 1 && !(bounds[k] > bounds[k - 1])) {
            throw platform::Error(BoundNotRisingMessage(dataSet, k, text, grid.Cell(1, k - 1)));
        }
    }
    return bounds;
}

void CopyBins(const platform::StringGrid& source, int sourceCount, platform::StringGrid& target,
              int& targetCount) {
    // The empty rows at the end of the general population's count are not copied; an empty grid
    // still copies its first row, so that the sample keeps a bin.
    sourceCount = std::max(LastTypedBin(source, sourceCount), 1);
    target.BeginUpdate();
    target.SetColCount(2);
    target.SetRowCount(sourceCount + 1);
    targetCount = sourceCount;
    for (int k = 1; k <= sourceCount; ++k) {
        target.SetCell(0, k, platform::IntToStr(k));
        target.SetCell(1, k, source.Cell(1, k));
    }
    target.EndUpdate();
}

}  // namespace analysis
