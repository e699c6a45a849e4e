#include "workbook/sheet_store.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <numeric>

namespace workbook::detail {

// Only end offsets are kept, since a text begins where the one before it ends. Adding "ab" and
// then "cde" to an empty pool stores the ends 2 and 5 and returns the indexes 0 and 1. The check
// comes first because offsets and indexes must fit in 32 bits.
uint32_t StringPool::Add(std::string_view s) {
    if (ends_.size() >= UINT32_MAX || chars_.size() + s.size() > UINT32_MAX) {
        throw SheetBuilder::TooManyCells{};
    }
    chars_.append(s);
    ends_.push_back(static_cast<uint32_t>(chars_.size()));
    return static_cast<uint32_t>(ends_.size() - 1);
}

// The index must come from Add; it is not checked. The view points into chars_, so a later Add or
// Clear can invalidate it.
std::string_view StringPool::Get(uint32_t index) const {
    const uint32_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(chars_).substr(begin, ends_[index] - begin);
}

size_t StringPool::MemoryBytes() const {
    return chars_.capacity() + ends_.capacity() * sizeof(uint32_t);
}

void StringPool::Clear() {
    // Swapping with an empty temporary releases the memory, where clear() would keep the capacity.
    std::string().swap(chars_);
    std::vector<uint32_t>().swap(ends_);
}

void StringPool::Truncate(size_t size) {
    if (size >= ends_.size()) return;
    ends_.resize(size);
    chars_.resize(size == 0 ? 0 : ends_[size - 1]);
}

// Tries the row found last, then the one after it, and only then a binary search, so reading row
// by row rarely searches for rows. Although const, it writes lastRow_, so concurrent calls on one
// object need a lock.
Value SheetCells::Get(uint32_t row, uint32_t col, const StringPool& pool) const {
    size_t ri = lastRow_;
    if (ri < rows_.size() && rows_[ri] == row) {
        // the same row again
    } else if (ri + 1 < rows_.size() && rows_[ri + 1] == row) {
        ++ri;  // the next one
    } else {
        const auto r = std::lower_bound(rows_.begin(), rows_.end(), row);
        if (r == rows_.end() || *r != row) return Value::Empty();
        ri = static_cast<size_t>(r - rows_.begin());
    }
    lastRow_ = ri;
    // rowStart_ has one entry more than rows_, so ri + 1 is valid for the last row too.
    const auto first = cols_.begin() + rowStart_[ri];
    const auto last = cols_.begin() + rowStart_[ri + 1];
    const auto c = std::lower_bound(first, last, col);
    if (c == last || *c != col) return Value::Empty();
    return Decode(static_cast<uint32_t>(c - cols_.begin()), pool);
}

Value SheetCells::Decode(uint32_t i, const StringPool& pool) const {
    const uint64_t p = payload_[i];
    switch (kinds_[i]) {
        case kNumber:
            return Value::Number(std::bit_cast<double>(p));
        case kText:
            return Value::Text(std::string(pool.Get(static_cast<uint32_t>(p))));
        case kBool:
            return Value::Bool(p != 0);
        case kOther: {
            Value v;
            v.kind = Value::Kind::Other;
            v.text = std::string(pool.Get(static_cast<uint32_t>(p)));
            // The type name's pool index sits in the upper 32 bits, the text's in the lower 32, as
            // AddOther packs them.
            v.otherType = std::string(pool.Get(static_cast<uint32_t>(p >> 32)));
            return v;
        }
    }
    return Value::Empty();
}

size_t SheetCells::MemoryBytes() const {
    return rows_.capacity() * sizeof(uint32_t) + rowStart_.capacity() * sizeof(uint32_t) +
           cols_.capacity() * sizeof(uint16_t) + kinds_.capacity() + payload_.capacity() * 8;
}

// The progress pointer is kept, not the function, so the function must outlive the builder.
SheetBuilder::SheetBuilder(StringPool& pool, size_t maxCells, const ReadProgress* progress)
    : pool_(pool),
      progress_(progress != nullptr && *progress ? progress : nullptr),
      nextReport_(progress_ != nullptr ? kReportRows : UINT32_MAX),
      maxCells_(maxCells) {}

void SheetBuilder::Report(uint32_t row) {
    // The next report counts from this row, not from a fixed grid: a report at row 20000 sets the
    // next one at 36384. The comparison keeps the sum from wrapping around.
    nextReport_ = row < UINT32_MAX - kReportRows ? row + kReportRows : UINT32_MAX;
    if (!(*progress_)(static_cast<int>(row))) throw Stopped{};
}

SheetBuilder::~SheetBuilder() = default;

void SheetBuilder::Push(uint32_t row, uint32_t col, uint8_t kind, uint64_t payload) {
    assert(row >= 1 && col >= 1 && col <= UINT16_MAX);
    // Repeats are caught here only while the cells are still in order; after that they are
    // appended and Finish picks the last one. A replaced cell returns before the limit checks, as
    // it takes no new space.
    if (sorted_ && count_ > 0) {
        if (row == lastRow_ && col == lastCol_) {
            // The same cell again: the later value holds.
            const size_t i = count_ - 1;
            // The high bits of a cell's index choose the block and the low 15 the slot: cell 40000
            // is slot 7232 of block 1.
            Block& b = *blocks_[i >> kBlockBits];
            b.kind[i & (kBlockSize - 1)] = kind;
            b.payload[i & (kBlockSize - 1)] = payload;
            return;
        }
        if (row < lastRow_ || (row == lastRow_ && col < lastCol_)) sorted_ = false;
    }
    // The checks that can throw run before anything is stored, so the cells collected so far stay
    // whole for Finish. The limit row itself is still accepted.
    if (row > rowLimit_) throw LimitReached{};
    if (count_ >= maxCells_) throw TooManyCells{};
    if (row >= nextReport_) Report(row);
    // A plain new leaves the arrays uninitialised; make_unique would zero the whole block first.
    if ((count_ & (kBlockSize - 1)) == 0) blocks_.push_back(std::unique_ptr<Block>(new Block));
    Block& b = *blocks_.back();
    const size_t j = count_ & (kBlockSize - 1);
    b.row[j] = row;
    b.col[j] = static_cast<uint16_t>(col);
    b.kind[j] = kind;
    b.payload[j] = payload;
    ++count_;
    lastRow_ = row;
    lastCol_ = col;
}

void SheetBuilder::AddNumber(uint32_t row, uint32_t col, double v) {
    Push(row, col, kNumber, std::bit_cast<uint64_t>(v));
}

void SheetBuilder::AddBool(uint32_t row, uint32_t col, bool v) { Push(row, col, kBool, v ? 1 : 0); }

void SheetBuilder::AddText(uint32_t row, uint32_t col, std::string_view text) {
    // Returning before the pool is touched stores nothing, but it also leaves in place a value
    // given earlier for this cell.
    if (text.empty()) return;
    Push(row, col, kText, pool_.Add(text));
}

void SheetBuilder::AddPooledText(uint32_t row, uint32_t col, uint32_t poolIndex) {
    if (pool_.Get(poolIndex).empty()) return;
    Push(row, col, kText, poolIndex);
}

// An empty text is stored here, unlike in AddText, because the type name still carries
// information. Each call adds the type name to the pool again; AddPooledOther lets the caller
// share one copy.
void SheetBuilder::AddOther(uint32_t row, uint32_t col, std::string_view text,
                            std::string_view type) {
    const uint64_t t = pool_.Add(text);
    const uint64_t ty = pool_.Add(type);
    Push(row, col, kOther, (ty << 32) | t);
}

void SheetBuilder::AddPooledOther(uint32_t row, uint32_t col, uint32_t textIndex,
                                  uint32_t typeIndex) {
    Push(row, col, kOther, (uint64_t{typeIndex} << 32) | textIndex);
}

void SheetBuilder::Add(uint32_t row, uint32_t col, const Value& v) {
    switch (v.kind) {
        case Value::Kind::Empty:
            return;
        case Value::Kind::Number:
            return AddNumber(row, col, v.number);
        case Value::Kind::Text:
            return AddText(row, col, v.text);
        case Value::Kind::Bool:
            return AddBool(row, col, v.boolean);
        case Value::Kind::Other:
            return AddOther(row, col, v.text, v.otherType);
    }
}

void SheetBuilder::Discard() {
    blocks_.clear();
    count_ = 0;
    sorted_ = true;
    lastRow_ = 0;
    lastCol_ = 0;
}

SheetCells SheetBuilder::Finish() {
    SheetCells out;
    auto at = [this](size_t i) -> Block& { return *blocks_[i >> kBlockBits]; };
    constexpr size_t m = kBlockSize - 1;

    std::vector<uint32_t> order;  // only when cells came out of order
    size_t n = count_;
    if (!sorted_) {
        order.resize(count_);
        std::iota(order.begin(), order.end(), 0u);
        // The sort must be stable: equal cells then stay in order of arrival, so the last of a run
        // is the latest value. The key holds the column in its low 16 bits, which the column limit
        // guarantees is enough.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const uint64_t ka = (uint64_t{at(a).row[a & m]} << 16) | at(a).col[a & m];
            const uint64_t kb = (uint64_t{at(b).row[b & m]} << 16) | at(b).col[b & m];
            return ka < kb;
        });
        // Of several values for one cell, keep the last given.
        size_t w = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            const uint32_t a = order[i];
            // An entry is skipped when the next one is the same cell. For (2,1), (1,1), (2,1) the
            // sorted order is 1, 0, 2, and dropping 0 leaves 1, 2.
            if (i + 1 < order.size()) {
                const uint32_t b = order[i + 1];
                if (at(a).row[a & m] == at(b).row[b & m] && at(a).col[a & m] == at(b).col[b & m])
                    continue;
            }
            order[w++] = a;
        }
        order.resize(w);
        n = w;
    }

    // Filled in order: no pass that zeroes the arrays first.
    out.cols_.reserve(n);
    out.kinds_.reserve(n);
    out.payload_.reserve(n);
    // Rows start at 1, so 0 makes the first cell open a row.
    uint32_t prevRow = 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = sorted_ ? k : order[k];
        const Block& b = at(i);
        const size_t j = i & m;
        if (b.row[j] != prevRow) {
            out.rows_.push_back(b.row[j]);
            out.rowStart_.push_back(static_cast<uint32_t>(k));
            prevRow = b.row[j];
        }
        out.cols_.push_back(b.col[j]);
        out.kinds_.push_back(b.kind[j]);
        out.payload_.push_back(b.payload[j]);
        // In order, a block is done once its last cell is copied: free it at once.
        if (sorted_ && j == m) blocks_[i >> kBlockBits].reset();
    }
    // The closing entry ends the last row: cells in rows 3, 3 and 7 give rows_ {3, 7} and
    // rowStart_ {0, 2, 3}.
    out.rowStart_.push_back(static_cast<uint32_t>(n));
    out.rows_.shrink_to_fit();
    out.rowStart_.shrink_to_fit();
    // Out-of-order input still holds all its blocks here, since its order can jump back to any of
    // them. With count_ at 0, Push ignores the old lastRow_ and lastCol_.
    blocks_.clear();
    count_ = 0;
    sorted_ = true;
    return out;
}

}  // namespace workbook::detail
