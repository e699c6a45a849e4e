/*
 * Keeps the sheet list and cell cache that the format readers build on. A call naming a sheet
 * first passes CheckSheet, and the cell calls then go through Loaded, which has the derived
 * class's ReadSheet fill a builder on first use and keeps the result in the sheet's entry. Texts
 * sit in one pool shared by the sheets, so stored cells are read together with pool_. After Close,
 * calls that need a sheet fail with Fault::Closed.
 */
#include "workbook/book_base.h"

#include <new>

namespace workbook::detail {

void Throw(Fault fault, const std::string& path, const std::string& detail) {
    throw Error(fault, "\"" + path + "\": " + detail);
}

BookBase::BookBase(std::string path, Format format, int maxRow, int maxCol, std::string limitsName,
                   ReadProgress progress)
    : path_(std::move(path)),
      format_(format),
      maxRow_(maxRow),
      maxCol_(maxCol),
      limitsName_(std::move(limitsName)),
      progress_(std::move(progress)) {}

void BookBase::FailStopped() const { Fail(Fault::Stopped, "the reading was stopped"); }

void BookBase::Fail(Fault fault, const std::string& detail) const { Throw(fault, path_, detail); }

void BookBase::CheckOpen() const {
    if (closed_) Fail(Fault::Closed, "the workbook is closed");
}

int BookBase::SheetCount() const {
    CheckOpen();
    return static_cast<int>(sheets_.size());
}

// Sheets count from 1 while sheets_ counts from 0: with 3 sheets, 1 and 3 reach entries 0 and 2,
// and 0 and 4 are refused. Testing for less than 1 first keeps a negative number out of the cast
// to size_t.
void BookBase::CheckSheet(int sheet) const {
    CheckOpen();
    if (sheet < 1 || static_cast<size_t>(sheet) > sheets_.size()) {
        Fail(Fault::NoSuchSheet, "no sheet " + std::to_string(sheet) + ": the workbook has " +
                                     std::to_string(sheets_.size()) + " sheet(s)");
    }
}

std::string BookBase::SheetName(int sheet) const {
    CheckSheet(sheet);
    return sheets_[static_cast<size_t>(sheet) - 1].name;
}

// Returns null for a chart sheet. The pointer leads into the sheet's entry, so it must not be used
// after Close.
const SheetCells* BookBase::Loaded(int sheet) {
    CheckSheet(sheet);
    SheetEntry& e = sheets_[static_cast<size_t>(sheet) - 1];
    if (!e.hasCells) return nullptr;
    if (e.failure) throw *e.failure;
    if (!e.cells) {
        try {
            SheetBuilder builder(pool_, kMaxCellsPerSheet, Progress());
            builder.SetRowLimit(rowLimit_);
            // The inner try lets a reading cut short by the row limit still reach Finish, so it
            // counts as a success and is cached.
            try {
                ReadSheet(static_cast<size_t>(sheet) - 1, builder);
            } catch (const SheetBuilder::LimitReached&) {
                // The rows up to the limit are read; the rest of the sheet is left unread.
            }
            e.cells = builder.Finish();
        } catch (const Error& err) {
            e.failure = err;
            throw;
        } catch (const SheetBuilder::TooManyCells&) {
            e.failure =
                Error(Fault::Damaged, "\"" + path_ + "\": damaged: sheet " + std::to_string(sheet) +
                                          " holds more than " + std::to_string(kMaxCellsPerSheet) +
                                          " cells or 4 GiB of text");
            throw *e.failure;
        } catch (const SheetBuilder::Stopped&) {
            FailStopped();  // not kept: the sheet may be read again
        } catch (const std::bad_alloc&) {
            // Not stored in e.failure, so a later call tries the sheet again.
            Fail(Fault::Damaged, "not enough memory to read sheet " + std::to_string(sheet));
        }
    }
    return &*e.cells;
}

Value BookBase::Cell(int sheet, int row, int col) {
    CheckSheet(sheet);
    // Must come before Loaded, whose null result for a chart sheet would be dereferenced below.
    if (!sheets_[static_cast<size_t>(sheet) - 1].hasCells) {
        Fail(Fault::NoSuchSheet, "sheet " + std::to_string(sheet) + " is a chart and has no cells");
    }
    if (row < 1 || row > maxRow_) {
        Fail(Fault::OutOfRange, "row " + std::to_string(row) + " is outside the sheet: " +
                                    limitsName_ + " has rows 1 to " + std::to_string(maxRow_));
    }
    if (col < 1 || col > maxCol_) {
        Fail(Fault::OutOfRange, "column " + std::to_string(col) + " is outside the sheet: " +
                                    limitsName_ + " has columns 1 to " + std::to_string(maxCol_));
    }
    return Loaded(sheet)->Get(static_cast<uint32_t>(row), static_cast<uint32_t>(col), pool_);
}

void BookBase::ForEachCell(int sheet, const CellVisitor& visit) {
    const SheetCells* cells = Loaded(sheet);
    if (cells == nullptr) return;
    cells->ForEach(pool_, [&](uint32_t row, uint32_t col, const Value& v) {
        visit(static_cast<int>(row), static_cast<int>(col), v);
    });
}

// Zero or a negative number lifts the limit. Loaded hands it to the builder at the first reading,
// so a sheet already cached keeps the rows it has.
void BookBase::LimitRows(int lastRow) {
    rowLimit_ = lastRow > 0 ? static_cast<uint32_t>(lastRow) : UINT32_MAX;
}

void BookBase::Close() {
    if (closed_) return;
    closed_ = true;
    ReleaseSource();
    // The swap also frees the vector's memory, which clear() would keep.
    std::vector<SheetEntry>().swap(sheets_);
    pool_.Clear();
}

}  // namespace workbook::detail
