// Bytes from libFuzzer become the worksheet part of an .xlsx, read on the scanner's road and on
// expat's alone. Both must give the same cells, bit for bit, or the same error text, however the
// part is cut into pieces and wherever the row limit stands. A difference is a fault.
//
// The first byte picks the size of the pieces the part comes in, and with its top bit whether the
// rest is the content of <sheetData> in a fixed part, so that more of the mutations stay
// well-formed; the second byte picks the last row read (0: every row). The rest is the part, or
// that content.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workbook/xlsx_sheet.h"

using workbook::detail::DescribeSheet;
using workbook::detail::SheetRoad;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Small pieces cut tags and characters anywhere; 0 gives the part whole.
    static constexpr size_t kPieces[] = {0, 1, 2, 3, 5, 8, 13, 64, 4096};
    const size_t pick = (data[0] & 0x7F) % (sizeof kPieces / sizeof kPieces[0]);
    const uint32_t lastRow = data[1] == 0 ? UINT32_MAX : data[1];
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string xml =
        (data[0] & 0x80) != 0
            ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"http://schemas."
              "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                  std::string(rest) + "</sheetData><pageMargins left=\"0.7\"/></worksheet>"
            : std::string(rest);
    const size_t piece = kPieces[pick] == 0 ? xml.size() : kPieces[pick];

    // Expat's words for some faults depend on where its input is cut: both roads get the same
    // pieces, as they do from the archive.
    const std::string expat = DescribeSheet(xml, piece, lastRow, SheetRoad::Expat);
    const std::string scanned = DescribeSheet(xml, piece, lastRow, SheetRoad::Scanner);
    if (scanned != expat) {
        std::fprintf(stderr, "the roads differ (pieces of %zu bytes, last row %u)\n", piece,
                     static_cast<unsigned>(lastRow));
        std::fprintf(stderr, "expat:\n%s\nscanner:\n%s\n", expat.c_str(), scanned.c_str());
        std::abort();
    }
    return 0;
}
