// What every format shares: sheet numbers, the limits of the format, closing.

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "test_files.h"
#include "workbook/workbook.h"

namespace {

using testfiles::Fixture;
using workbook::Fault;
using workbook::Value;
using workbook::Workbook;

// Puts the common Workbook interface through the same questions for the fixture books and for
// small books written into a temporary directory. FaultOf turns an expected exception into a value
// to compare: it runs the callable, returns the fault of the workbook::Error it throws and copies
// the message when text is given. If nothing is thrown, the test is marked as failed and Damaged
// is returned just to give the caller a value. Exceptions of other types pass through to the test
// framework.
Fault FaultOf(const std::function<void()>& f, std::string* text = nullptr) {
    try {
        f();
    } catch (const workbook::Error& e) {
        if (text) *text = e.what();
        return e.fault();
    }
    ADD_FAILURE() << "no error";
    return Fault::Damaged;
}

// One parameter set of FormatLimits; maxRow and maxCol are themselves still inside the sheet.
struct Limits {
    const char* file;
    int maxRow;
    int maxCol;
    char delimiter;  // of a text file; 0 for the other formats
};

class FormatLimits : public ::testing::TestWithParam<Limits> {};

TEST_P(FormatLimits, RowsAndColumnsOutsideTheFormatAreErrorsInsideAreEmpty) {
    const Limits& l = GetParam();
    const auto book = Workbook::Open(Fixture(l.file));
    EXPECT_EQ(book->MaxRow(), l.maxRow);
    EXPECT_EQ(book->MaxColumn(), l.maxCol);
    EXPECT_EQ(book->FieldDelimiter(), l.delimiter);
    // The bottom right corner is a legal address that holds nothing in these fixtures, so it reads
    // as empty and not as an error.
    EXPECT_EQ(book->Cell(1, l.maxRow, l.maxCol), Value::Empty());
    // Just outside on each side, and far outside. For the .xls limits of 65536 and 256 this gives
    // rows 0, -1 and 65537 and columns 0 and 257, with the other coordinate kept at 1 so that just
    // one is wrong.
    const std::pair<int, int> outside[] = {
        {0, 1}, {-1, 1}, {l.maxRow + 1, 1}, {1, 0}, {1, l.maxCol + 1}, {1000000001, 1},
    };
    for (const auto& [row, col] : outside) {
        std::string text;
        EXPECT_EQ(FaultOf([&] { book->Cell(1, row, col); }, &text), Fault::OutOfRange)
            << row << ", " << col;
        EXPECT_NE(text.find(l.file), std::string::npos) << text;
    }
    std::string text;
    // The fault was compared in the loop above, so the result is dropped here and only the wording
    // matters.
    FaultOf([&] { book->Cell(1, 1, 0); }, &text);
    EXPECT_NE(text.find("column 0 is outside the sheet"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatLimits,
                         ::testing::Values(Limits{"cases.xlsx", 1048576, 16384, 0},
                                           Limits{"cases.ods", 1048576, 16384, 0},
                                           Limits{"cases.xls", 65536, 256, 0},
                                           Limits{"handmade.csv", 1048576, 16384, ';'}));

TEST(Book, ALimitOfRowsReadsTheFirstRowsAsTheyAreAndNothingBelow) {
    for (const char* file : {"cases.xlsx", "cases.xls", "cases.ods", "handmade.csv"}) {
        SCOPED_TRACE(file);
        std::vector<std::tuple<int, int, Value>> whole;
        {
            const auto book = Workbook::Open(Fixture(file));
            book->ForEachCell(1,
                              [&](int r, int c, const Value& v) { whole.emplace_back(r, c, v); });
        }
        // Stops the test before whole is indexed, and makes sure there are enough cells for the
        // limit to fall among them.
        ASSERT_GT(whole.size(), 10u);
        // The limit comes from the fixture itself: the row of the middle cell visited, e.g. the
        // one at index 20 of 40.
        const int limit = std::get<0>(whole[whole.size() / 2]);
        // A fresh book, because the first was read without a limit; LimitRows comes before the
        // first cell is read.
        const auto book = Workbook::Open(Fixture(file));
        book->LimitRows(limit);
        // Formats read whole on opening keep every row; the others stop at the limit.
        const bool readWhole = book->FileFormat() == workbook::Format::Ods ||
                               book->FileFormat() == workbook::Format::Csv;
        for (const auto& [r, c, v] : whole) {
            SCOPED_TRACE(std::to_string(r) + ":" + std::to_string(c));
            // The condition groups as (r <= limit || readWhole), so row limit itself is still
            // read, and a cell below it must be empty unless the format was read whole.
            EXPECT_EQ(book->Cell(1, r, c), r <= limit || readWhole ? v : Value::Empty());
        }
    }
}

TEST(Book, SheetNumbersTheWorkbookLacks) {
    const auto book = Workbook::Open(Fixture("cases.xlsx"));
    // The fixture has two sheets numbered from 1, so 3 is the first number past the end.
    for (const int sheet : {0, -1, 3}) {
        std::string text;
        EXPECT_EQ(FaultOf([&] { book->Cell(sheet, 1, 1); }, &text), Fault::NoSuchSheet);
        EXPECT_NE(text.find("no sheet " + std::to_string(sheet)), std::string::npos) << text;
        EXPECT_NE(text.find("2 sheet"), std::string::npos) << text;
    }
}

TEST(Book, ClosingReleasesEverythingAndLaterReadsFail) {
    for (const char* file : {"cases.xlsx", "cases.ods", "cases.xls", "handmade.csv"}) {
        const auto book = Workbook::Open(Fixture(file));
        // Shows that the cell has content while the book is open, so the fault below comes from
        // closing it.
        EXPECT_NE(book->Cell(1, 1, 1).kind, Value::Kind::Empty);
        book->Close();
        book->Close();  // twice is harmless
        EXPECT_EQ(FaultOf([&] { book->Cell(1, 1, 1); }), Fault::Closed) << file;
        EXPECT_EQ(FaultOf([&] { book->SheetCount(); }), Fault::Closed) << file;
    }
    // A sheet never read before closing cannot be read after it either.
    const auto book = Workbook::Open(Fixture("cases.xls"));
    book->Close();
    EXPECT_EQ(FaultOf([&] { book->Cell(2, 1, 1); }), Fault::Closed);
}

TEST(Book, TheContentDecidesTheFormatNotTheName) {
    testfiles::TempDir dir;
    const std::pair<const char*, workbook::Format> swaps[] = {
        {"cases.xlsx", workbook::Format::Xlsx},
        {"cases.ods", workbook::Format::Ods},
        {"cases.xls", workbook::Format::Xls},
    };
    for (const auto& [file, format] : swaps) {
        // The copy is called e.g. "cases.xlsx.csv"; going by the extension would take it for a
        // text file.
        const std::string path = dir.Path(std::string(file) + ".csv");
        testfiles::WriteFile(path, testfiles::ReadFile(Fixture(file)));
        const auto book = Workbook::Open(path);
        EXPECT_EQ(book->FileFormat(), format) << file;
        // The number in B1 shows that the matching reader also parsed the content, beyond naming
        // the format.
        EXPECT_EQ(book->Cell(1, 1, 2), Value::Number(12.5)) << file;
    }
}

// Dates are days since 1899-12-30 in every workbook. A workbook on the 1904 date system stores
// the date cells we know as dates (.xlsx t="d", .ods date values) as calendar dates, and they read
// as the same serial as in a 1900-based workbook; plain numbers are read as stored, since a number
// formatted as a date cannot be told from a weight without the workbook's styles.
TEST(DateSystems, ADateReadsAsTheSameDayInA1904Workbook) {
    testfiles::TempDir dir;
    // A1 holds a calendar date, B1 the plain number of the same day. 10:30 is 10.5 / 24 = 0.4375
    // of a day, hence 45366.4375 for A1.
    const std::string sheet = testfiles::Worksheet(
        "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-03-15T10:30:00</v></c><c r=\"B1\"><v>45366</v>"
        "</c></row>");
    for (const bool date1904 : {false, true}) {
        SCOPED_TRACE(date1904 ? "xlsx 1904" : "xlsx 1900");
        testfiles::Entries parts = testfiles::XlsxParts({sheet});
        for (auto& [name, text] : parts) {
            if (name == "xl/workbook.xml" && date1904) {
                // workbookPr has to stand before sheets in the workbook part. Without the check on
                // at, a changed template would make insert throw instead of giving a clear
                // failure.
                const size_t at = text.find("<sheets>");
                ASSERT_NE(at, std::string::npos);
                text.insert(at, "<workbookPr date1904=\"1\"/>");
            }
        }
        testfiles::WriteZip(dir.Path("book.xlsx"), parts);
        const auto book = Workbook::Open(dir.Path("book.xlsx"));
        EXPECT_EQ(book->Cell(1, 1, 1), Value::Number(45366.4375));
        // The two date systems lie 1462 days apart; shifting this plain number would give 46828.
        EXPECT_EQ(book->Cell(1, 1, 2), Value::Number(45366));
    }
    // The null date must not move a date value: counted from 1904-01-01 the cell would read
    // 43904.4375.
    for (const char* nullDate : {"1899-12-30", "1904-01-01"}) {
        SCOPED_TRACE(nullDate);
        testfiles::WriteZip(
            dir.Path("book.ods"),
            testfiles::OdsParts(std::string("<table:calculation-settings><table:null-date "
                                            "table:date-value=\"") +
                                nullDate +
                                "\"/></table:calculation-settings>"
                                "<table:table table:name=\"a\"><table:table-row>"
                                "<table:table-cell office:value-type=\"date\" "
                                "office:date-value=\"2024-03-15T10:30:00\"/>"
                                "</table:table-row></table:table>"));
        const auto book = Workbook::Open(dir.Path("book.ods"));
        EXPECT_EQ(book->Cell(1, 1, 1), Value::Number(45366.4375));
    }
}

}  // namespace
