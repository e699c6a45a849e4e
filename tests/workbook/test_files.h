#pragma once

// Writing small workbooks for the tests: files in a temporary folder, zip archives, compound
// files, and BIFF records.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "workbook/value.h"
#include "workbook/workbook.h"

namespace workbook {
// Readable values in failure messages.
void PrintTo(const Value& v, std::ostream* os);
}  // namespace workbook

namespace testfiles {

// A folder that lives as long as the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  private:
    std::filesystem::path dir_;
};

std::string Fixture(const std::string& name);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

using Entries = std::vector<std::pair<std::string, std::string>>;
// A zip archive with the entries in that order, deflated.
void WriteZip(const std::string& path, const Entries& entries);
// A compound file with the streams at its root.
void WriteCompound(const std::string& path, const Entries& streams);
// Sets the inflated size that the zip's central directory declares for the entry, as a forger
// would; false when the archive has no such entry.
bool PatchInflatedSize(std::string& zip, const std::string& name, uint32_t size);
// The entries of a zip archive, and the streams at the root of a compound file.
Entries ReadZip(const std::string& path);
Entries ReadCompound(const std::string& path);

// An .xlsx of the sheets' XML (whole worksheet parts), with shared strings when given.
Entries XlsxParts(const std::vector<std::string>& sheets, const std::string& sharedStrings = "");
// A worksheet part around the rows of sheetData.
std::string Worksheet(const std::string& rows);
// An .ods whose content.xml holds these tables (whole table:table elements).
Entries OdsParts(const std::string& tables);

// Little-endian pieces of BIFF records.
std::string U8(unsigned v);
std::string U16(unsigned v);
std::string U32(uint32_t v);
std::string F64(double v);
std::string Record(uint16_t id, const std::string& body);
// 16-bit count, flags byte 0 (8-bit characters), characters.
std::string Str8(const std::string& latin1);
// 16-bit count, flags byte 1, UTF-16LE characters (the text given as UTF-16 code units).
std::string Str16(const std::u16string& text);

struct BiffSheet {
    std::string name;     // its 8-bit name (ASCII in the tests, or a code page's bytes in BIFF5)
    uint8_t type = 0;     // 0 worksheet, 2 chart, 6 Visual Basic module
    std::string records;  // the records between the sheet's BOF and EOF
};
// A workbook stream: globals (BOF, extra records, sheet entries, EOF), then each sheet.
std::string BiffStream(bool biff8, const std::string& globals,
                       const std::vector<BiffSheet>& sheets);

// Every non-empty cell of a sheet, as (row, col, value).
struct CellAt {
    int row;
    int col;
    workbook::Value value;
    bool operator==(const CellAt&) const = default;
};
std::vector<CellAt> AllCells(workbook::Workbook& book, int sheet);
void PrintTo(const CellAt& c, std::ostream* os);

}  // namespace testfiles
