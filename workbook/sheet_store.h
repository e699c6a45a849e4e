#pragma once

// Compact storage of a sheet's cells: built in one pass, then read by (row, column) lookups.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/value.h"
#include "workbook/workbook.h"

namespace workbook::detail {

// How a stored cell's payload reads.
enum StoredKind : uint8_t { kNumber = 1, kText = 2, kBool = 3, kOther = 4 };

// All texts of a workbook, back to back; a cell keeps an index into it.
class StringPool {
  public:
    uint32_t Add(std::string_view s);
    std::string_view Get(uint32_t index) const;
    size_t Size() const { return ends_.size(); }
    size_t MemoryBytes() const;
    void Clear();
    // Drops the texts added after the first size ones.
    void Truncate(size_t size);

  private:
    std::string chars_;
    std::vector<uint32_t> ends_;  // so a pool holds at most 4 GiB of text
};

// A sheet's non-empty cells in row-major order, in parallel arrays: the rows that hold cells
// and where each starts, then per cell its column, kind and payload (a number, or a pool index).
class SheetCells {
  public:
    Value Get(uint32_t row, uint32_t col, const StringPool& pool) const;
    size_t CellCount() const { return cols_.size(); }
    size_t MemoryBytes() const;

    template <typename F>
    void ForEach(const StringPool& pool, F&& visit) const {
        for (size_t r = 0; r < rows_.size(); ++r) {
            for (uint32_t i = rowStart_[r]; i < rowStart_[r + 1]; ++i) {
                visit(rows_[r], uint32_t{cols_[i]}, Decode(i, pool));
            }
        }
    }

  private:
    friend class SheetBuilder;
    Value Decode(uint32_t index, const StringPool& pool) const;

    std::vector<uint32_t> rows_;
    std::vector<uint32_t> rowStart_;  // rows_.size() + 1 entries
    mutable size_t lastRow_ = 0;      // where Get found its row last: reads go mostly row by row
    std::vector<uint16_t> cols_;
    std::vector<uint8_t> kinds_;
    std::vector<uint64_t> payload_;
};

// Collects cells in any order (a cell given twice keeps the later value) and packs them.
// Cells arrive mostly in row-major order; blocks of fixed size avoid copying while they grow.
class SheetBuilder {
  public:
    // Thrown by Add* when the sheet would hold more than maxCells cells, or the pool more than
    // 4 GiB of text.
    struct TooManyCells {};
    // Thrown by Add* when the progress function asked to stop.
    struct Stopped {};
    // Thrown by Add* for a cell below the row limit: the reading may stop there, and Finish
    // keeps the cells above.
    struct LimitReached {};

    // progress, when not null and not empty, is told the row reached every kReportRows rows.
    SheetBuilder(StringPool& pool, size_t maxCells, const ReadProgress* progress = nullptr);
    SheetBuilder(const SheetBuilder&) = delete;
    SheetBuilder& operator=(const SheetBuilder&) = delete;
    ~SheetBuilder();

    // row >= 1, 1 <= col <= 65535; the reader checks the limits of its format first.
    void AddNumber(uint32_t row, uint32_t col, double v);
    void AddBool(uint32_t row, uint32_t col, bool v);
    // An empty text is an empty cell and is not stored.
    void AddText(uint32_t row, uint32_t col, std::string_view text);
    // A text already in the pool (a shared string).
    void AddPooledText(uint32_t row, uint32_t col, uint32_t poolIndex);
    void AddOther(uint32_t row, uint32_t col, std::string_view text, std::string_view type);
    // An other value whose text and type name are already in the pool.
    void AddPooledOther(uint32_t row, uint32_t col, uint32_t textIndex, uint32_t typeIndex);
    void Add(uint32_t row, uint32_t col, const Value& v);

    size_t CellCount() const { return count_; }
    // Cells below lastRow are refused with LimitReached.
    void SetRowLimit(uint32_t lastRow) { rowLimit_ = lastRow; }
    SheetCells Finish();
    // Drops the cells given so far, to read the sheet again; progress goes on from the row it
    // reached.
    void Discard();

  private:
    static constexpr size_t kBlockBits = 15;
    static constexpr size_t kBlockSize = size_t{1} << kBlockBits;
    struct Block {
        uint32_t row[kBlockSize];
        uint16_t col[kBlockSize];
        uint8_t kind[kBlockSize];
        uint64_t payload[kBlockSize];
    };
    void Push(uint32_t row, uint32_t col, uint8_t kind, uint64_t payload);
    void Report(uint32_t row);

    static constexpr uint32_t kReportRows = 16384;
    StringPool& pool_;
    const ReadProgress* progress_;
    uint32_t nextReport_;  // the row at which progress_ is told next
    uint32_t rowLimit_ = UINT32_MAX;
    size_t maxCells_;
    std::vector<std::unique_ptr<Block>> blocks_;
    size_t count_ = 0;
    bool sorted_ = true;
    uint32_t lastRow_ = 0;
    uint32_t lastCol_ = 0;
};

}  // namespace workbook::detail
