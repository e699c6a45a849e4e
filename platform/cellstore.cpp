/*
 * Stores the texts of a grid as packed UTF-8, each column having one character array and an offset
 * and length per row. Single edits go through SetCell, which grows the column with Writable and
 * lets Column::Set overwrite in place or append, while Compact later closes the gaps. Bulk data is
 * first built in a ColumnTexts, then SetColumn takes over its buffers and copies in the rows
 * outside the range. Numbers formatted on the way in can stay beside the texts, so ReadNumbers
 * copies them instead of parsing, and changes to the texts must drop them. Reads outside the
 * stored cells give the empty text.
 */
#include "platform/cellstore.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "platform/convert.h"

namespace platform {

namespace {

// Offsets are 32-bit: a column holds at most 4 GiB of text.
constexpr size_t kMaxChars = UINT32_MAX;

[[noreturn]] void TooMuchText() {
    throw std::length_error("a grid column cannot hold more than 4 GiB of text");
}

// Appends the UTF-8 form of text; plain ASCII, the usual case of numbers, without a detour.
void AppendUtf8(std::string& out, const QString& text) {
    const qsizetype size = text.size();
    const QChar* chars = text.constData();
    const size_t start = out.size();
    // One byte per UTF-16 unit is exactly right for ASCII. The first other unit cuts out back to
    // start and converts the whole text again, so no half-copied prefix remains.
    out.resize(start + static_cast<size_t>(size));
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = chars[i].unicode();
        if (unit >= 0x80) {
            out.resize(start);
            const QByteArray utf8 = text.toUtf8();
            out.append(utf8.constData(), static_cast<size_t>(utf8.size()));
            return;
        }
        out[start + static_cast<size_t>(i)] = static_cast<char>(unit);
    }
}

}  // namespace

void ColumnTexts::Reserve(size_t rows, size_t chars) {
    ends_.reserve(rows);
    chars_.reserve(chars);
}

void ColumnTexts::Append(std::string_view utf8) {
    // Checked before anything is added, so a throw leaves the texts as they were.
    if (chars_.size() + utf8.size() > kMaxChars) TooMuchText();
    chars_.append(utf8);
    ends_.push_back(static_cast<uint32_t>(chars_.size()));
    // Swapping with an empty vector releases the memory, which clear() would not.
    std::vector<double>().swap(numbers_);
}

void ColumnTexts::Append(const QString& text) {
    AppendUtf8(chars_, text);
    if (chars_.size() > kMaxChars) TooMuchText();
    ends_.push_back(static_cast<uint32_t>(chars_.size()));
    std::vector<double>().swap(numbers_);
}

void ColumnTexts::AppendNumber(double value, QChar separator) {
    const size_t start = chars_.size();
    if (start + kFloatTextMax > kMaxChars) TooMuchText();
    // Room for the longest text, formatted in place, then cut to its length.
    if (chars_.capacity() < start + kFloatTextMax)
        chars_.reserve(std::max(2 * chars_.capacity(), start + kFloatTextMax));
    chars_.resize(start + kFloatTextMax);
    double readsAs = 0.0;
    // readsAs can differ from value: 0.1 + 0.2 is written as "0.3" with 15 digits, and 0.3 is the
    // number kept, so kept numbers and parsed texts agree.
    const size_t size = FormatFloat(value, separator, chars_.data() + start, &readsAs);
    chars_.resize(start + size);
    // Tested before this text's end is pushed. After one text without a number, ends_ has an entry
    // that numbers_ lacks, so the sizes never match again and later numbers are not kept either. A
    // change of separator has the same effect.
    const bool keeps = numbers_.size() == ends_.size() &&
                       (ends_.empty() || separator_ == separator.unicode()) && std::isfinite(value);
    ends_.push_back(static_cast<uint32_t>(chars_.size()));
    if (keeps) {
        if (numbers_.capacity() < ends_.capacity()) numbers_.reserve(ends_.capacity());
        numbers_.push_back(readsAs);
        separator_ = separator.unicode();
    } else {
        std::vector<double>().swap(numbers_);
    }
}

// Needs i < Rows(). The texts "1", "" and "25" have the ends 1, 1, 3, so text 2 starts at 1 and is
// 3 - 1 = 2 bytes long.
std::string_view ColumnTexts::Text(size_t i) const {
    const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(chars_).substr(begin, ends_[i] - begin);
}

std::string_view CellStore::Column::Text(size_t row) const {
    if (row >= spans.size()) return {};
    const Span s = spans[row];
    return std::string_view(chars.data() + s.offset, s.size);
}

// The row must already have a span, which Writable sees to. Writing the same text again returns
// early and so keeps the column's numbers.
void CellStore::Column::Set(size_t row, std::string_view utf8) {
    Span& s = spans[row];
    if (utf8 == std::string_view(chars.data() + s.offset, s.size)) return;  // no change
    ForgetNumbers();
    if (utf8.size() <= s.size) {
        // In place; a shorter text leaves a gap behind it.
        std::memcpy(chars.data() + s.offset, utf8.data(), utf8.size());
        unused += s.size - utf8.size();
        s.size = static_cast<uint32_t>(utf8.size());
        // Compact skips empty spans, so an old offset left here could point past the end of the
        // shortened array.
        if (s.size == 0) s.offset = 0;
    } else {
        if (chars.size() + utf8.size() > kMaxChars) {
            // The row's old text is still in its span here, so Compact moves it along with the
            // others; only afterwards does it count as a gap.
            Compact();
            if (chars.size() + utf8.size() > kMaxChars) TooMuchText();
        }
        unused += spans[row].size;
        spans[row] = {static_cast<uint32_t>(chars.size()), static_cast<uint32_t>(utf8.size())};
        chars.append(utf8);
    }
    // Edits leave gaps: once they make up half of the characters, close them.
    if (unused > 4096 && unused > chars.size() / 2) Compact();
}

// Copies the texts in row order and rewrites each offset, so views into the old characters become
// invalid. The row count and the sizes stay the same.
void CellStore::Column::Compact() {
    std::string packed;
    packed.reserve(chars.size() - unused);
    for (Span& s : spans) {
        if (s.size == 0) continue;
        const size_t at = packed.size();
        packed.append(chars, s.offset, s.size);
        s.offset = static_cast<uint32_t>(at);
    }
    chars.swap(packed);
    unused = 0;
}

CellStore::CellStore() = default;

QString CellStore::Cell(int col, int row) const {
    const std::string_view text = CellUtf8(col, row);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string_view CellStore::CellUtf8(int col, int row) const {
    if (col < 0 || row < 0 || static_cast<size_t>(col) >= columns_.size()) return {};
    return columns_[static_cast<size_t>(col)].Text(static_cast<size_t>(row));
}

// Each ASCII byte becomes one UTF-16 unit, so the byte count is the final length. A byte from 0x80
// up ends that, and the whole text is decoded instead.
void CellStore::CellInto(int col, int row, QString& out) const {
    const std::string_view text = CellUtf8(col, row);
    out.resize(static_cast<qsizetype>(text.size()));
    QChar* chars = out.data();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            return;
        }
        chars[i] = QChar(c);
    }
}

bool CellStore::IsEmpty(int col, int row) const { return CellUtf8(col, row).empty(); }

// Grows the storage without regard to the column and row counts, so hidden cells can be written.
// Adding columns may move the existing ones: use the pointer before the next call. Null for a
// negative index.
CellStore::Column* CellStore::Writable(int col, int row) {
    if (col < 0 || row < 0) return nullptr;
    if (static_cast<size_t>(col) >= columns_.size()) columns_.resize(static_cast<size_t>(col) + 1);
    Column& column = columns_[static_cast<size_t>(col)];
    const size_t needed = static_cast<size_t>(row) + 1;
    if (needed > column.spans.size()) {
        if (needed > column.spans.capacity()) {
            // A grid filled row by row up to its row count gets its rows in one piece.
            size_t capacity = std::max(needed, 2 * column.spans.capacity());
            if (row < rowCount_) capacity = std::max(capacity, static_cast<size_t>(rowCount_));
            column.spans.reserve(capacity);
        }
        column.spans.resize(needed);
    }
    return &column;
}

void CellStore::SetCell(int col, int row, const QString& text) {
    Column* column = Writable(col, row);
    if (column == nullptr) return;
    // Keeps its capacity between calls, so filling many cells does not allocate a buffer for each.
    thread_local std::string utf8;
    utf8.clear();
    AppendUtf8(utf8, text);
    column->Set(static_cast<size_t>(row), utf8);
}

void CellStore::SetColumn(int col, int firstRow, ColumnTexts texts) {
    const size_t n = texts.Rows();
    if (col < 0 || firstRow < 0 || n == 0) return;
    // Called only to make the column exist; the reference below must come after it, since growing
    // columns_ can move its elements.
    Writable(col, firstRow);
    Column& old = columns_[static_cast<size_t>(col)];
    const size_t first = static_cast<size_t>(firstRow);
    const size_t end = first + n;

    Column fresh;
    // HasNumbers compares against ends_, so this comes before ends_ is emptied. The numbers cover
    // the new rows only, hence numbersFrom.
    if (texts.HasNumbers()) {
        fresh.numbers = std::move(texts.numbers_);
        fresh.numbersFrom = first;
        fresh.numbersSeparator = texts.separator_;
    }
    fresh.chars = std::move(texts.chars_);
    fresh.spans.resize(std::max(old.spans.size(), end));
    uint32_t begin = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t stop = texts.ends_[i];
        // With firstRow 4 and ends 1, 1, 3, row 4 gets {0, 1}, row 5 stays {0, 0} as an empty
        // text, and row 6 gets {1, 2}.
        if (stop > begin) fresh.spans[first + i] = {begin, stop - begin};
        begin = stop;
    }
    // Frees the ends before the other rows are copied, to hold less memory at once.
    std::vector<uint32_t>().swap(texts.ends_);
    // The rows outside the range keep their texts.
    for (size_t row = 0; row < old.spans.size(); ++row) {
        // Jumps over the replaced rows: with 10 stored rows, first 3 and n 4, the rows copied are
        // 0, 1, 2, 7, 8, 9. The jump can pass the last row, so the bound is tested again.
        if (row == first) row = end;
        if (row >= old.spans.size()) break;
        const std::string_view text = old.Text(row);
        if (text.empty()) continue;
        // A throw here leaves the column's old texts in place, as only fresh has been filled so
        // far.
        if (fresh.chars.size() + text.size() > kMaxChars) TooMuchText();
        fresh.spans[row] = {static_cast<uint32_t>(fresh.chars.size()),
                            static_cast<uint32_t>(text.size())};
        fresh.chars.append(text);
    }
    old = std::move(fresh);
}

void CellStore::SetColCount(int count) {
    count = std::max(count, 0);
    // Keeps at least one column that is not fixed while there are columns; with a count of 0 both
    // become 0.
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

const double* CellStore::KeptNumbers(int col, int firstRow, int count, QChar separator) const {
    if (col < 0 || firstRow < 0 || count <= 0 || static_cast<size_t>(col) >= columns_.size())
        return nullptr;
    const Column& column = columns_[static_cast<size_t>(col)];
    const size_t first = static_cast<size_t>(firstRow);
    // The whole range must lie inside the kept one. With numbersFrom 1 and 100 numbers, rows 51 to
    // 100 give a pointer to element 50, while asking for one row more gives null.
    if (column.numbers.empty() || column.numbersSeparator != separator.unicode() ||
        first < column.numbersFrom ||
        first + static_cast<size_t>(count) > column.numbersFrom + column.numbers.size())
        return nullptr;
    return column.numbers.data() + (first - column.numbersFrom);
}

int CellStore::ReadNumbers(int col, int firstRow, int count, QChar separator, double* out) const {
    if (count <= 0) return 0;
    if (const double* kept = KeptNumbers(col, firstRow, count, separator)) {
        std::copy(kept, kept + count, out);
        return count;
    }
    for (int i = 0; i < count; ++i) {
        // An empty or never written cell is no number, so reading stops there; the entries of out
        // before the returned index are filled.
        if (!ReadFloat(CellUtf8(col, firstRow + i), separator, out[i])) return i;
    }
    return count;
}

int CellStore::StoredRows(int col) const {
    if (col < 0 || static_cast<size_t>(col) >= columns_.size()) return 0;
    return static_cast<int>(columns_[static_cast<size_t>(col)].spans.size());
}

// Counts capacities, not sizes, so spare room and gaps are included.
size_t CellStore::MemoryBytes() const {
    size_t bytes = columns_.capacity() * sizeof(Column);
    for (const Column& c : columns_)
        bytes += c.spans.capacity() * sizeof(Span) + c.chars.capacity() +
                 c.numbers.capacity() * sizeof(double);
    return bytes;
}

namespace {

// Moves element `from` to position `to` of v, shifting the elements between; elements past the
// end count as default values, so the vector grows only when a stored one lands there.
template <typename T>
void MoveElement(std::vector<T>& v, int from, int to) {
    if (from < 0 || to < 0 || from == to) return;
    const size_t low = static_cast<size_t>(std::min(from, to));
    const size_t high = static_cast<size_t>(std::max(from, to));
    if (v.size() <= low) return;  // every element in the range is a default one
    // Moving element 1 of [a, b, c] to 6 first grows the vector to 7, then gives a, c, four
    // default values, b.
    if (v.size() <= high) v.resize(high + 1);
    if (from < to) {
        // Moving 0 to 2 in [a, b, c, d] rotates the first three by one to the left: [b, c, a, d].
        std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
    } else {
        // Moving 2 to 0 brings the last of the three to the front: [c, a, b, d].
        std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    }
}

}  // namespace

void CellStore::MoveRow(int from, int to) {
    if (from < 0 || to < 0 || from == to) return;
    for (Column& column : columns_) {
        // Kept numbers are found by row position and do not move with the spans. The characters
        // stay where they are, since each span carries its offset along.
        column.ForgetNumbers();
        MoveElement(column.spans, from, to);
    }
}

void CellStore::MoveCol(int from, int to) {
    if (from < 0 || to < 0 || from == to) return;
    // Every column between the two takes another's place: none keeps its numbers.
    const size_t high = std::min(static_cast<size_t>(std::max(from, to)) + 1, columns_.size());
    // Columns outside the moved range keep their numbers.
    for (size_t c = static_cast<size_t>(std::min(from, to)); c < high; ++c)
        columns_[c].ForgetNumbers();
    MoveElement(columns_, from, to);
}

}  // namespace platform
