// Bytes from libFuzzer become a file that the workbook layer opens and reads as the import does:
// the sheet count, every sheet's name and cells, single cells inside and outside the limits,
// and reads after closing. A workbook::Error is the expected answer to a damaged file; any other
// exception, crash, leak or sanitizer report is a fault.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "workbook/workbook.h"

namespace {

// The file name's extension does not choose the reader (the content does), but the first byte
// picks one so that every name the user may pick is seen: 0 to 3 the books, 4 and 5 the names
// that GeoEAS files and tables separated by blanks come with.
const char* const kExtensions[] = {".xlsx", ".ods", ".xls", ".csv", ".dat", ".txt"};
constexpr size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

std::string ScratchPath(const char* ext) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/velmora-fuzz-" + std::to_string(getpid()) +
           ext;
}

void ReadAll(const std::string& path) {
    std::unique_ptr<workbook::Workbook> book;
    try {
        book = workbook::Workbook::Open(path);
    } catch (const workbook::Error&) {
        return;
    }
    const int sheets = book->SheetCount();
    if (sheets < 0) std::abort();
    for (int s = 0; s <= sheets + 1 && s <= 8; ++s) {
        try {
            (void)book->SheetName(s);
        } catch (const workbook::Error&) {
        }
        try {
            long cells = 0;
            int lastRow = 0;
            int lastCol = 0;
            book->ForEachCell(s, [&](int row, int col, const workbook::Value& v) {
                // Cells come in row order, within a row in column order, inside the limits.
                if (row < 1 || col < 1 || row > book->MaxRow() || col > book->MaxColumn())
                    std::abort();
                if (row < lastRow || (row == lastRow && col <= lastCol)) std::abort();
                if (v.kind == workbook::Value::Kind::Empty) std::abort();
                lastRow = row;
                lastCol = col;
                ++cells;
            });
            (void)cells;
        } catch (const workbook::Error&) {
        }
        const int rows[] = {0, -1, 1, 2, 3, book->MaxRow(), book->MaxRow() + 1};
        const int cols[] = {0, 1, 2, book->MaxColumn(), book->MaxColumn() + 1};
        for (int r : rows) {
            for (int c : cols) {
                try {
                    (void)book->Cell(s, r, c);
                } catch (const workbook::Error&) {
                }
            }
        }
    }
    book->Close();
    try {
        (void)book->Cell(1, 1, 1);
        std::abort();  // a closed workbook answers with an error
    } catch (const workbook::Error&) {
    }
    book->Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string path = ScratchPath(kExtensions[data[0] % kExtensionCount]);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) std::abort();
    std::fclose(f);
    ReadAll(path);
    std::remove(path.c_str());
    return 0;
}
