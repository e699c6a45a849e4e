// Long sheets: the progress of their reading in every format, stopping it, and parts large
// enough to be inflated on a thread of their own while the sheet is parsed.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_files.h"
#include "workbook/workbook.h"

namespace {

using testfiles::Record;
using testfiles::U16;
using workbook::Fault;
using workbook::Value;
using workbook::Workbook;

// Row r holds r in column A and r + 0.5 in column B.
std::string XlsxRows(int n) {
    // No XML header or sheet element here: just the rows, so that one caller can wrap them as they
    // are and another can first spoil a cell in them.
    std::string rows;
    for (int r = 1; r <= n; ++r) {
        const std::string s = std::to_string(r);
        // The ".5" is appended to the digits instead of formatting a double, so the text is exact.
        // Row 3 becomes <v>3</v> in A3 and <v>3.5</v> in B3; the damage test below searches for
        // that first form and relies on A3 being its first occurrence.
        rows += "<row r=\"" + s + "\"><c r=\"A" + s + "\"><v>" + s + "</v></c><c r=\"B" + s +
                "\"><v>" + s + ".5</v></c></row>";
    }
    return rows;
}

void WriteXlsx(const std::string& path, int n) {
    testfiles::WriteZip(path, testfiles::XlsxParts({testfiles::Worksheet(XlsxRows(n))}));
}

// The rows carry no number of their own, so their order in the table gives it. The values stand in
// the office:value attribute and the cells have no text inside: row 2 has 2 and 2.5.
void WriteOds(const std::string& path, int n) {
    std::string rows;
    for (int r = 1; r <= n; ++r) {
        const std::string s = std::to_string(r);
        rows += "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"" +
                s + "\"/><table:table-cell office:value-type=\"float\" office:value=\"" + s +
                ".5\"/></table:table-row>";
    }
    testfiles::WriteZip(
        path, testfiles::OdsParts("<table:table table:name=\"S\">" + rows + "</table:table>"));
}

// Rows and columns are stored from 0 and in 16 bits, so r = 1, c = 1 is written as row 0, column 1
// with the value 1.5. A row count above 65536 would no longer fit the row field; the tests use
// 50,000.
void WriteXls(const std::string& path, int n) {
    std::string records;
    for (int r = 1; r <= n; ++r) {
        for (unsigned c : {0u, 1u}) {
            records += Record(0x0203, U16(unsigned(r - 1)) + U16(c) + U16(0) +
                                          testfiles::F64(r + (c == 1 ? 0.5 : 0.0)));
        }
    }
    testfiles::WriteCompound(path,
                             {{"Workbook", testfiles::BiffStream(true, "", {{"S", 0, records}})}});
}

// A semicolon parts the fields and a point the decimals, so "7;7.5" is two fields.
void WriteCsv(const std::string& path, int n) {
    std::string text;
    for (int r = 1; r <= n; ++r) text += std::to_string(r) + ";" + std::to_string(r) + ".5\n";
    testfiles::WriteFile(path, text);
}

// Row 1 holds the names; row r from 2 holds r and r + 0.5.
void WriteGeoEas(const std::string& path, int n) {
    // The header is a title, the number of columns and one line for each column's name.
    std::string text = "Long\n2\nA\nB\n";
    // Counting from 2 makes the last data line land on sheet row n, because the names take row 1.
    // For n = 3 the lines are "2 2.5" and "3 3.5", and cell (n, 2) holds n + 0.5 as in the other
    // formats.
    for (int r = 2; r <= n; ++r) text += std::to_string(r) + " " + std::to_string(r) + ".5\n";
    testfiles::WriteFile(path, text);
}

// One parameter set of the suite: which writer makes the long file, and what kind of value its
// cells come back as.
struct Format {
    const char* extension;
    std::function<void(const std::string&, int)> write;
    bool textCells;  // .csv gives every field as text
};

class ReadingProgress : public ::testing::TestWithParam<Format> {
  protected:
    // The path goes back to the caller because one test looks for it in the error's text.
    std::string Write(int rows) {
        const std::string path = dir_.Path(std::string("long.") + GetParam().extension);
        GetParam().write(path, rows);
        return path;
    }
    testfiles::TempDir dir_;
};

TEST_P(ReadingProgress, IsToldRisingRowsWhileTheSheetIsRead) {
    constexpr int kRows = 50000;
    const std::string path = Write(kRows);
    // Declared before the book because the callback holds it by reference and may still be called
    // after Open has returned, when a sheet is read at the first question.
    std::vector<int> told;
    const auto book = Workbook::Open(path, [&](int row) {
        told.push_back(row);
        return true;
    });
    // Asked before the reports are looked at: a format that reads its sheets on demand has
    // reported nothing until a cell is wanted. The very last cell also proves that the reading got
    // to the end.
    const Value last = book->Cell(1, kRows, 2);
    EXPECT_EQ(last, GetParam().textCells ? Value::Text(std::to_string(kRows) + ".5")
                                         : Value::Number(kRows + 0.5));
    ASSERT_GE(told.size(), 3u) << "every few thousand rows";
    for (size_t i = 0; i < told.size(); ++i) {
        EXPECT_GE(told[i], 1);
        EXPECT_LE(told[i], kRows);
        // Strictly greater, so telling the same row twice fails as much as going back does. The
        // first report has no predecessor to compare with.
        if (i > 0) {
            EXPECT_GT(told[i], told[i - 1]);
        }
    }
}

TEST_P(ReadingProgress, StopsWhenAskedWithAnErrorThatNamesTheFile) {
    const std::string path = Write(50000);
    // The first call gives 1 < 2 and lets the reading go on, the second gives 2 < 2 and stops it.
    // So a stop in the middle is tested, not one at the first report.
    int calls = 0;
    try {
        // Open is inside the try as well, since a format that reads its sheet at once throws here
        // and never reaches the call below.
        const auto book = Workbook::Open(path, [&](int) { return ++calls < 2; });
        book->Cell(1, 1, 1);  // .xlsx and .xls read their sheets when first asked
        FAIL() << "the reading went on";
    } catch (const workbook::Error& e) {
        EXPECT_EQ(e.fault(), Fault::Stopped);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // A third call would mean that the reading went on after it had been told to stop; a single
    // one, that it ended too soon.
    EXPECT_EQ(calls, 2);
}

// The extension without its dot serves as the test's name suffix, because the framework wants
// unique names made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Formats, ReadingProgress,
                         ::testing::Values(Format{"xlsx", WriteXlsx, false},
                                           Format{"ods", WriteOds, false},
                                           Format{"xls", WriteXls, false},
                                           Format{"csv", WriteCsv, true},
                                           Format{"dat", WriteGeoEas, false}),
                         [](const auto& p) { return std::string(p.param.extension); });

// 120,000 rows make a sheet part of some 8 MB, which is inflated ahead on a second thread.
constexpr int kLongRows = 120000;

TEST(LongSheet, InflatedAheadReadsEveryCellInOrder) {
    testfiles::TempDir dir;
    const std::string path = dir.Path("long.xlsx");
    WriteXlsx(path, kLongRows);
    const auto book = Workbook::Open(path);
    int cells = 0;
    bool inOrder = true;
    book->ForEachCell(1, [&](int row, int col, const Value& v) {
        ++cells;
        // Cells are expected row by row, A before B. The third cell gives row (3 + 1) / 2 = 2 and
        // column 2 - 1 = 1, the fourth row 5 / 2 = 2 and column 2.
        const int expectRow = (cells + 1) / 2;
        // One flag gathers the result of 240,000 cells, and once false it stays false; a check for
        // each cell could flood the log after a single slip.
        inOrder = inOrder && row == expectRow && col == 2 - cells % 2 &&
                  v == Value::Number(row + (col == 2 ? 0.5 : 0.0));
    });
    EXPECT_EQ(cells, 2 * kLongRows);
    EXPECT_TRUE(inOrder);
}

TEST(LongSheet, DamageEndsTheReadingOnBothThreads) {
    testfiles::TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        // The parsing side fails early, while the inflating side still has most of the part.
        {"a bad cell near the top",
         [](const std::string& path) {
             std::string rows = XlsxRows(kLongRows);
             // The first match is A3, and the new text has the same 8 bytes, so the rest of the
             // sheet is as it was.
             rows.replace(rows.find("<v>3</v>"), 8, "<v>x</v>");
             testfiles::WriteZip(path, testfiles::XlsxParts({testfiles::Worksheet(rows)}));
         }},
        // The inflating side fails in the middle of the part.
        {"packed bytes overwritten in the middle",
         [](const std::string& path) {
             WriteXlsx(path, kLongRows);
             std::string bytes = testfiles::ReadFile(path);
             // XOR with a value other than zero changes each of the 64 bytes for certain, which
             // writing a fixed byte would not.
             for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] ^= 0x5A;
             testfiles::WriteFile(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Path(std::string(c.what) + ".xlsx");
        c.make(path);
        try {
            // The cell asked for lies before both damages, yet the error must come: no answer may
            // be given from a sheet that was read in part.
            Workbook::Open(path)->Cell(1, 1, 1);
            // Unlike FAIL, this does not leave the function, so the second case runs even if the
            // first gives no error.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const workbook::Error& e) {
            EXPECT_EQ(e.fault(), Fault::Damaged) << c.what << ": " << e.what();
        }
    }
}

}  // namespace
