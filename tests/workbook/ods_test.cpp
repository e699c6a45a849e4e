// .ods content as LibreOffice and other producers write it, built in the test.

#include <gtest/gtest.h>

#include "test_files.h"
#include "workbook/workbook.h"

namespace {

using testfiles::AllCells;
using testfiles::CellAt;
using testfiles::Entries;
using testfiles::OdsParts;
using workbook::Fault;
using workbook::Value;
using workbook::Workbook;

// Both arguments are pasted in as they are, so a name or row text with an ampersand or angle
// bracket has to be escaped by the caller.
std::string Table(const std::string& name, const std::string& rows) {
    return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

// Each test gets its own fixture object and so its own temporary folder. A book held in a local
// variable of the test body is gone before dir_ removes that folder.
class Ods : public ::testing::Test {
  protected:
    // The name is the same on every call, so a second Open in one test replaces the first archive,
    // as the loop over damaged books does.
    std::unique_ptr<Workbook> Open(const Entries& entries) {
        const std::string path = dir_.Path("book.ods");
        testfiles::WriteZip(path, entries);
        return Workbook::Open(path);
    }
    // The rows land in a single sheet named S, which the tests then address as sheet 1.
    std::unique_ptr<Workbook> OpenRows(const std::string& rows) {
        return Open(OdsParts(Table("S", rows)));
    }
    // Only opens the book and reads no cell, so the faults tested this way have to surface while
    // an .ods is being opened.
    workbook::Error ErrorOf(const Entries& entries) {
        try {
            Open(entries);
        } catch (const workbook::Error& e) {
            return e;
        }
        // ADD_FAILURE marks the test as failed but lets it run on, so the remaining cases are
        // still tried. The Closed error handed back matches none of the expected faults.
        ADD_FAILURE() << "no error";
        return workbook::Error(Fault::Closed, "");
    }
    testfiles::TempDir dir_;
};

// The first row stands for rows 1 to 3: two cells of 1.5 in columns 1 and 2, three empty ones in 3
// to 5, then x in column 6. The empty run yields no cells yet still moves the column on.
TEST_F(Ods, RepeatedRowsAndColumnsAndCoveredCells) {
    const auto book = OpenRows(
        "<table:table-row table:number-rows-repeated=\"3\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"1.5\" "
        "table:number-columns-repeated=\"2\"/>"
        "<table:table-cell table:number-columns-repeated=\"3\"/>"
        "<table:table-cell office:value-type=\"string\"><text:p>x</text:p></table:table-cell>"
        "</table:table-row>"
        "<table:table-row>"
        "<table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"string\">"
        "<text:p>merged</text:p></table:table-cell>"
        "<table:covered-table-cell office:value-type=\"float\" office:value=\"9\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"3\"/>"
        "</table:table-row>"
        // LibreOffice fills the sheet to its last row with one repeated empty row.
        "<table:table-row table:number-rows-repeated=\"1048572\">"
        "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>");
    std::vector<CellAt> expected;
    for (int r = 1; r <= 3; ++r) {
        expected.push_back({r, 1, Value::Number(1.5)});
        expected.push_back({r, 2, Value::Number(1.5)});
        expected.push_back({r, 6, Value::Text("x")});
    }
    // The covered cell under the merge takes up column 2, so the 3 lands in column 3. Its own
    // value of 9 must not come out.
    expected.push_back({4, 1, Value::Text("merged")});
    expected.push_back({4, 3, Value::Number(3)});
    EXPECT_EQ(AllCells(*book, 1), expected);
    // 3 repeated rows, 1 merged row and 1048572 empty ones end exactly at row 1048576, which must
    // be readable as empty and not be refused.
    EXPECT_EQ(book->Cell(1, 1048576, 1), Value::Empty());
}

// One row with a cell for each way of giving a value. The typed attribute decides and not the
// shown paragraph: 95% is read as 0.95, and the currency cell as 12.5 despite its decimal comma.
TEST_F(Ods, ValueTypes) {
    const auto book = OpenRows(
        "<table:table-row>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.95\"><text:p>95%"
        "</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"currency\" office:currency=\"RUB\" "
        "office:value=\"12.5\"><text:p>12,50 руб.</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-15\"/>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT10H30M00S\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/>"
        "<table:table-cell office:value-type=\"string\" office:string-value=\"attr\">"
        "<text:p>shown</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=NA()\" office:value-type=\"string\" "
        "office:string-value=\"\" calcext:value-type=\"error\"><text:p>#N/A</text:p>"
        "</table:table-cell>"
        "<table:table-cell><text:p>no type</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p/></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"2\">"
        "<office:annotation><text:p>a note</text:p></office:annotation><text:p>2</text:p>"
        "</table:table-cell>"
        "</table:table-row>");
    // The date becomes a day number: 45292 for 1 January 2024, plus 31, 29 and 14 days, gives
    // 45366. The time becomes a part of a day, 10.5 / 24 = 0.4375. Column 9 is missing because a
    // string cell with an empty paragraph counts as empty, and column 10 shows that the note's
    // text stays out.
    const std::vector<CellAt> expected = {
        {1, 1, Value::Number(0.95)},       {1, 2, Value::Number(12.5)},
        {1, 3, Value::Number(45366)},      {1, 4, Value::Number(0.4375)},
        {1, 5, Value::Bool(false)},        {1, 6, Value::Text("attr")},
        {1, 7, Value::ErrorValue("#N/A")}, {1, 8, Value::Text("no type")},
        {1, 10, Value::Number(2)},
    };
    EXPECT_EQ(AllCells(*book, 1), expected);
}

TEST_F(Ods, ParagraphTextKeepsMarkedBlanksAndCollapsesOthers) {
    const auto book = OpenRows(
        "<table:table-row><table:table-cell office:value-type=\"string\">"
        "<text:p>\n  a  <text:span>b</text:span><text:s text:c=\"3\"/>c<text:tab/>d"
        "<text:line-break/>e  </text:p>"
        "<text:p><text:a xlink:href=\"x\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">f</text:a>"
        "</text:p>"
        "</table:table-cell>"
        "<table:table-cell office:value-type=\"string\">"
        "<office:annotation><text:p>not this</text:p></office:annotation>"
        "<text:p><text:s/></text:p></table:table-cell>"
        "</table:table-row>");
    // The line break and blanks before a vanish, the two after it shrink to one, and the two after
    // e vanish at the paragraph's end. The three blanks from the counted element all stay. The
    // second paragraph is joined on with a newline.
    EXPECT_EQ(book->Cell(1, 1, 1), Value::Text("a b   c\td\ne\nf"));
    // A blank element without a count means one blank, and it survives even as the whole
    // paragraph, where a plain blank would be dropped. The annotation before it adds nothing.
    EXPECT_EQ(book->Cell(1, 1, 2), Value::Text(" "));
}

// A table without rows still counts as a sheet and keeps its place, so the third table is sheet 3.
// Its only row sits inside a header group and must be read as row 1.
TEST_F(Ods, SheetsInOrderWithTheirNames) {
    const auto book =
        Open(OdsParts(Table("Первый",
                            "<table:table-row><table:table-cell office:value-type=\"float\" "
                            "office:value=\"1\"/></table:table-row>") +
                      Table("Empty", "") +
                      Table("Third",
                            "<table:table-header-rows><table:table-row><table:table-cell "
                            "office:value-type=\"float\" office:value=\"3\"/></table:table-row>"
                            "</table:table-header-rows>")));
    // This one is an ASSERT because the lines below ask for sheets by number up to 3.
    ASSERT_EQ(book->SheetCount(), 3);
    EXPECT_EQ(book->SheetName(1), "Первый");
    EXPECT_EQ(book->Cell(1, 1, 1), Value::Number(1));
    EXPECT_TRUE(AllCells(*book, 2).empty());
    EXPECT_EQ(book->Cell(3, 1, 1), Value::Number(3));
}

TEST_F(Ods, DamagedEncryptedAndForeignContent) {
    auto rowWith = [&](const std::string& c) {
        return OdsParts(Table("S", "<table:table-row>" + c + "</table:table-row>"));
    };
    // The field what only labels a failure, while text must occur somewhere in the error's
    // message.
    struct Bad {
        const char* what;
        Entries entries;
        Fault fault;
        const char* text;
    };
    Entries encrypted = OdsParts(Table("S", ""));
    // Entry 2 is the manifest in the order OdsParts returns. content.xml itself stays plain, so
    // the encryption has to be noticed from the manifest.
    encrypted[2].second =
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\">"
        "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\"/></manifest:file-entry>"
        "</manifest:manifest>";
    Entries text = OdsParts(Table("S", ""));
    // Entry 0 is the mimetype. The content still holds a spreadsheet body, so the refusal has to
    // come from the declared type.
    text[0].second = "application/vnd.oasis.opendocument.text";
    // The two cases outside the sheet first use up all 1048576 rows or 16384 columns with empty
    // content, so the value that follows falls one past the end.
    const std::vector<Bad> cases = {
        {"float without value", rowWith("<table:table-cell office:value-type=\"float\"/>"),
         Fault::Damaged, "without its value"},
        {"bad date",
         rowWith("<table:table-cell office:value-type=\"date\" office:date-value=\"soon\"/>"),
         Fault::Damaged, "'soon' is not a date"},
        {"unknown type", rowWith("<table:table-cell office:value-type=\"weird\"/>"), Fault::Damaged,
         "unknown value type"},
        {"value past the last row",
         OdsParts(Table("S",
                        "<table:table-row table:number-rows-repeated=\"1048576\"/>"
                        "<table:table-row><table:table-cell office:value-type=\"float\" "
                        "office:value=\"1\"/></table:table-row>")),
         Fault::Damaged, "outside the sheet"},
        {"value past the last column",
         rowWith("<table:table-cell table:number-columns-repeated=\"16384\"/>"
                 "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>"),
         Fault::Damaged, "outside the sheet"},
        {"no tables", OdsParts(""), Fault::Damaged, "no sheets"},
        {"text longer than a cell holds",
         rowWith("<table:table-cell office:value-type=\"string\"><text:p>" +
                 [] {
                     std::string s;
                     // 20 runs of 65535 blanks make 1,310,700 characters out of very little
                     // markup, so the limit has to hold for the expanded text and not for the size
                     // of the XML.
                     for (int i = 0; i < 20; ++i) s += "<text:s text:c=\"65535\"/>";
                     return s;
                 }() +
                 "</text:p></table:table-cell>"),
         Fault::Damaged, "longer than a cell holds"},
        {"encrypted", encrypted, Fault::Encrypted, "password"},
        {"a text document", text, Fault::NotAWorkbook, "another kind"},
    };
    for (const Bad& b : cases) {
        const workbook::Error e = ErrorOf(b.entries);
        EXPECT_EQ(e.fault(), b.fault) << b.what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(b.text), std::string::npos)
            << b.what << ": " << e.what();
    }
}

}  // namespace
