#include "platform/cellstore.h"

#include <algorithm>
#include <cstddef>

namespace platform {

CellStore::CellStore() = default;

QString CellStore::Cell(int col, int row) const {
    if (col < 0 || row < 0 || static_cast<std::size_t>(col) >= columns_.size()) return QString();
    const std::vector<std::string>& column = columns_[col];
    if (static_cast<std::size_t>(row) >= column.size()) return QString();
    const std::string& text = column[row];
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool CellStore::IsEmpty(int col, int row) const {
    if (col < 0 || row < 0 || static_cast<std::size_t>(col) >= columns_.size()) return true;
    const std::vector<std::string>& column = columns_[col];
    return static_cast<std::size_t>(row) >= column.size() || column[row].empty();
}

void CellStore::SetCell(int col, int row, const QString& text) {
    if (col < 0 || row < 0) return;
    if (static_cast<std::size_t>(col) >= columns_.size()) columns_.resize(col + 1);
    std::vector<std::string>& column = columns_[col];
    const std::size_t needed = static_cast<std::size_t>(row) + 1;
    if (needed > column.size()) {
        if (needed > column.capacity()) {
            // A grid filled row by row up to its row count gets its column in one piece.
            std::size_t capacity = std::max(needed, 2 * column.capacity());
            if (row < rowCount_) capacity = std::max(capacity, static_cast<std::size_t>(rowCount_));
            column.reserve(capacity);
        }
        column.resize(needed);
    }
    std::string& cell = column[row];
    // Plain ASCII, the usual case of numbers, goes straight into the cell's own buffer.
    const qsizetype size = text.size();
    const QChar* chars = text.constData();
    cell.resize(static_cast<std::size_t>(size));
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = chars[i].unicode();
        if (unit >= 0x80) {
            cell = text.toStdString();
            return;
        }
        cell[static_cast<std::size_t>(i)] = static_cast<char>(unit);
    }
}

void CellStore::SetColCount(int count) {
    count = std::max(count, 0);
    if (count <= fixedCols_) fixedCols_ = std::max(count - 1, 0);
    colCount_ = count;
}

void CellStore::SetRowCount(int count) {
    count = std::max(count, 0);
    if (count <= fixedRows_) fixedRows_ = std::max(count - 1, 0);
    rowCount_ = count;
}

void CellStore::SetFixedCols(int count) {
    fixedCols_ = std::clamp(count, 0, std::max(colCount_ - 1, 0));
}

void CellStore::SetFixedRows(int count) {
    fixedRows_ = std::clamp(count, 0, std::max(rowCount_ - 1, 0));
}

int CellStore::StoredRows(int col) const {
    if (col < 0 || static_cast<std::size_t>(col) >= columns_.size()) return 0;
    return static_cast<int>(columns_[col].size());
}

namespace {

// Moves element `from` to position `to` of v, shifting the elements between; elements past the
// end count as default values, so the vector grows only when a stored one lands there.
template <typename T>
void MoveElement(std::vector<T>& v, int from, int to) {
    if (from < 0 || to < 0 || from == to) return;
    const std::size_t low = static_cast<std::size_t>(std::min(from, to));
    const std::size_t high = static_cast<std::size_t>(std::max(from, to));
    if (v.size() <= low) return;  // every element in the range is a default one
    if (v.size() <= high) v.resize(high + 1);
    if (from < to) {
        std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
    } else {
        std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    }
}

}  // namespace

void CellStore::MoveRow(int from, int to) {
    for (std::vector<std::string>& column : columns_) MoveElement(column, from, to);
}

void CellStore::MoveCol(int from, int to) { MoveElement(columns_, from, to); }

}  // namespace platform
