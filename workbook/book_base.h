#pragma once

// What every reader shares: the sheet list, lazy loading of a sheet, the limit checks and the
// texts of the errors.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/sheet_store.h"
#include "workbook/workbook.h"

namespace workbook::detail {

// The error text: the file's path in quotes, then what was wrong.
[[noreturn]] void Throw(Fault fault, const std::string& path, const std::string& detail);

// How many cells one sheet may hold (about half a gigabyte of memory), so that a small file
// repeating cells cannot take all memory.
inline constexpr size_t kMaxCellsPerSheet = size_t{1} << 25;

// The most characters one cell holds, counted in UTF-16 code units as the spreadsheet programs
// count them. A longer text is damage: refused as soon as it is seen to be longer, so that
// reading one never holds more than this much of it.
inline constexpr size_t kMaxCellChars = 32767;
// The error's words for such a text.
inline constexpr const char* kTextTooLong =
    "a text longer than a cell holds (more than 32767 characters)";

struct SheetEntry {
    std::string name;
    bool hasCells = true;  // false for a chart sheet
    std::string part;      // .xlsx: the sheet's part in the archive
    uint64_t offset = 0;   // .xls: where the sheet's records start in the workbook stream
    std::optional<SheetCells> cells;
    std::optional<Error> failure;  // a sheet that failed to read fails the same way again
};

class BookBase : public Workbook {
  public:
    // limitsName names the format in the range error ("an .xlsx sheet").
    BookBase(std::string path, Format format, int maxRow, int maxCol, std::string limitsName,
             ReadProgress progress);

    Format FileFormat() const override { return format_; }
    int SheetCount() const override;
    std::string SheetName(int sheet) const override;
    int MaxRow() const override { return maxRow_; }
    int MaxColumn() const override { return maxCol_; }
    Value Cell(int sheet, int row, int col) override;
    void ForEachCell(int sheet, const CellVisitor& visit) override;
    void Close() override;
    void LimitRows(int lastRow) override;

  protected:
    // Reads the sheet with the given index (from 0) into builder; throws Error.
    virtual void ReadSheet(size_t index, SheetBuilder& builder) = 0;
    // Lets go of the file.
    virtual void ReleaseSource() = 0;

    [[noreturn]] void Fail(Fault fault, const std::string& detail) const;
    const std::string& path() const { return path_; }
    // Reads a sheet now (formats that read every sheet in one pass use it while opening).
    void Store(size_t index, SheetCells cells) { sheets_[index].cells = std::move(cells); }
    // What a builder of this book's sheets reports to.
    const ReadProgress* Progress() const { return &progress_; }
    // The error of a reading that the progress function stopped.
    [[noreturn]] void FailStopped() const;

    StringPool pool_;
    std::vector<SheetEntry> sheets_;

  private:
    const SheetCells* Loaded(int sheet);
    void CheckOpen() const;
    // Throws unless the workbook is open and has the sheet.
    void CheckSheet(int sheet) const;

    std::string path_;
    Format format_;
    int maxRow_;
    int maxCol_;
    std::string limitsName_;
    ReadProgress progress_;
    uint32_t rowLimit_ = UINT32_MAX;
    bool closed_ = false;
};

}  // namespace workbook::detail
