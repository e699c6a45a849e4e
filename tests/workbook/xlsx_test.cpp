// .xlsx as different producers write it, built in the test: references, strings, types,
// package layout, and damage.

#include <gtest/gtest.h>
#include <zip.h>

#include "test_files.h"
#include "workbook/workbook.h"

namespace {

using testfiles::AllCells;
using testfiles::CellAt;
using testfiles::Entries;
using testfiles::Worksheet;
using testfiles::XlsxParts;
using workbook::Fault;
using workbook::Value;
using workbook::Workbook;

// Builds a package from its parts, zips it into the temporary folder and opens it through the
// public interface. The fixture outlives the test body, so a workbook held there is closed before
// dir_ goes away.
class Xlsx : public ::testing::Test {
  protected:
    std::unique_ptr<Workbook> Open(const Entries& entries) {
        const std::string path = dir_.Path("book.xlsx");
        // The path is the same for each call, so a test that opens several packages replaces the
        // previous file. The error tests rely on this name appearing in the message.
        testfiles::WriteZip(path, entries);
        return Workbook::Open(path);
    }
    std::unique_ptr<Workbook> OpenSheet(const std::string& rows, const std::string& sst = "") {
        return Open(XlsxParts({Worksheet(rows)}, sst));
    }
    // The fault of the error that opening and reading every cell gives.
    Fault FaultOf(const Entries& entries, std::string* text = nullptr) {
        try {
            const auto book = Open(entries);
            // Opening alone is not enough: a fault inside a worksheet can stay unnoticed until its
            // cells are read, as the size tests below show. Sheets count from 1.
            for (int s = 1; s <= book->SheetCount(); ++s) AllCells(*book, s);
        } catch (const workbook::Error& e) {
            if (text) *text = e.what();
            return e.fault();
        }
        // ADD_FAILURE records the failure without returning, which a function with a result needs;
        // FAIL() would not compile here. Closed is just a value to return after it.
        ADD_FAILURE() << "no error";
        return Fault::Closed;
    }
    testfiles::TempDir dir_;
};

// Positions are counted on from the last known one. After C5 the next cell is D5, and the row
// after row 5 is row 6, where counting starts again at column A. XFD is 24 * 676 + 6 * 26 + 4 =
// 16384, the last column.
TEST_F(Xlsx, CellsWithAndWithoutReferences) {
    // A row or cell without its reference follows the one before it.
    const auto book = OpenSheet(
        "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>2</v></c></row>"
        "<row r=\"5\"><c r=\"C5\"><v>3</v></c><c><v>4</v></c></row>"
        "<row><c><v>5</v></c><c r=\"XFD6\"><v>6</v></c></row>");
    const std::vector<CellAt> expected = {
        {1, 1, Value::Text("a")}, {1, 2, Value::Number(2)}, {5, 3, Value::Number(3)},
        {5, 4, Value::Number(4)}, {6, 1, Value::Number(5)}, {6, 16384, Value::Number(6)},
    };
    EXPECT_EQ(AllCells(*book, 1), expected);
}

// The cells of type s hold an index from 0 into the string table, while inlineStr and str carry
// their text in the cell itself. Cell() counts from 1, so F1 is column 6.
TEST_F(Xlsx, SharedStringsInlineStringsAndEscapes) {
    const std::string sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4\">"
        "<si><t>plain</t></si>"
        // Rich text: the runs join; the phonetic reading is no part of the value.
        "<si><r><rPr><b/></rPr><t>Глу</t></r><r><t xml:space=\"preserve\">бина </t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh></si>"
        "<si><t>a_x000D__x000A_b_x005F_x0041_ _xD83D__xDE00_</t></si>"
        "<si><t></t></si>"
        "</sst>";
    const auto book = OpenSheet(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c>"
        "<c r=\"E1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
        "<c r=\"F1\" t=\"str\"><f>A1</f><v>plain</v></c></row>",
        sst);
    EXPECT_EQ(book->Cell(1, 1, 1), Value::Text("plain"));
    // The two runs join without a separator, and the space at the end of the second one has to
    // survive.
    EXPECT_EQ(book->Cell(1, 1, 2), Value::Text("Глубина "));
    // Escapes are decoded in shared strings too: two control characters, an escaped underscore
    // that keeps _x0041_ literal, and a surrogate pair that becomes one character.
    EXPECT_EQ(book->Cell(1, 1, 3), Value::Text("a\r\nb_x0041_ \xF0\x9F\x98\x80"));
    EXPECT_EQ(book->Cell(1, 1, 4), Value::Empty());  // an empty text is an empty cell
    EXPECT_EQ(book->Cell(1, 1, 5), Value::Text("inline"));
    EXPECT_EQ(book->Cell(1, 1, 6), Value::Text("plain"));
}

TEST_F(Xlsx, EveryCellType) {
    const auto book = OpenSheet(
        "<row r=\"1\">"
        "<c r=\"A1\"><v>1.5E+2</v></c>"
        "<c r=\"B1\" t=\"n\"><v>-0.25</v></c>"
        "<c r=\"C1\" t=\"b\"><v>1</v></c>"
        "<c r=\"D1\" t=\"b\"><v>0</v></c>"
        "<c r=\"E1\" t=\"e\"><v>#N/A</v></c>"
        "<c r=\"F1\" t=\"d\"><v>2024-03-15T10:30:00</v></c>"
        "<c r=\"G1\" t=\"d\"><v>1899-12-30</v></c>"
        "<c r=\"H1\" s=\"3\"/>"
        "<c r=\"I1\" t=\"str\"><f>\"\"</f><v></v></c>"
        "</row>");
    // H1 has only a style and I1 an empty text result, so neither is listed. G1 is day 0, which
    // must still come out as the number 0 and not as an empty cell.
    const std::vector<CellAt> expected = {
        {1, 1, Value::Number(150)},        {1, 2, Value::Number(-0.25)},
        {1, 3, Value::Bool(true)},         {1, 4, Value::Bool(false)},
        {1, 5, Value::ErrorValue("#N/A")}, {1, 6, Value::Number(45366.4375)},
        {1, 7, Value::Number(0)},
    };
    EXPECT_EQ(AllCells(*book, 1), expected);
}

TEST_F(Xlsx, FormulasGiveTheirStoredResults) {
    const auto book = OpenSheet(
        "<row r=\"2\"><c r=\"A2\"><v>2</v></c>"
        "<c r=\"B2\"><f t=\"shared\" ref=\"B2:B3\" si=\"0\">A2*2</f><v>4</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
        "<c r=\"C3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
        "<c r=\"D3\" t=\"b\"><f>A3&gt;2</f><v>1</v></c>"
        // Saved without a result: the formula shows, as a value of its own kind, not as empty.
        "<c r=\"E3\"><f>A3*2</f><v></v></c><c r=\"F3\"><f>A3*3</f></c></row>");
    // The formula is not evaluated: B3 only refers to the shared formula by its index, and its
    // value 6 comes from the stored v element.
    EXPECT_EQ(book->Cell(1, 2, 2), Value::Number(4));
    EXPECT_EQ(book->Cell(1, 3, 2), Value::Number(6));
    EXPECT_EQ(book->Cell(1, 3, 3), Value::ErrorValue("#DIV/0!"));
    EXPECT_EQ(book->Cell(1, 3, 4), Value::Bool(true));
    // E3 has an empty v element and F3 has none at all; both count as a formula without a result.
    for (int col : {5, 6}) {
        const Value v = book->Cell(1, 3, col);
        EXPECT_EQ(v.kind, Value::Kind::Other);
        EXPECT_EQ(v.otherType, "Formula");
    }
    // The text is the content of the f element with an equals sign put before it.
    EXPECT_EQ(book->Cell(1, 3, 5).text, "=A3*2");
}

// Follows the relationships from the package root to the cells, with names and places that differ
// from the usual xl/ layout. Elements carry the prefix x in some parts and none in others, so they
// have to be matched by namespace or local name and not by their literal spelling.
TEST_F(Xlsx, PrefixedNamesAbsoluteTargetsAndAChartSheet) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // A target with a leading slash starts at the package root; others start at the folder of the
    // part that owns the relationships, here book/. So ../other/Two%20b.xml leads to the entry
    // "other/Two b.xml", with the escaped space decoded, and ./strings.xml to book/strings.xml.
    const Entries entries = {
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"a\" Type=\"" +
             rel +
             "/officeDocument\" Target=\"/book/main.xml\"/>"
             "</Relationships>"},
        {"book/main.xml", "<x:workbook xmlns:x=\"" + main + "\" xmlns:r=\"" + rel +
                              "\"><x:sheets>"
                              "<x:sheet name=\"Data\" sheetId=\"1\" r:id=\"s1\"/>"
                              "<x:sheet name=\"Chart\" sheetId=\"2\" r:id=\"s2\"/>"
                              "<x:sheet name=\"More\" sheetId=\"3\" r:id=\"s3\"/>"
                              "</x:sheets></x:workbook>"},
        {"book/_rels/main.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"s1\" Type=\"" +
             rel +
             "/worksheet\" Target=\"/book/sheets/one.xml\"/>"
             "<Relationship Id=\"s2\" Type=\"" +
             rel +
             "/chartsheet\" Target=\"charts/c.xml\"/>"
             "<Relationship Id=\"s3\" Type=\"" +
             rel +
             "/worksheet\" Target=\"../other/Two%20b.xml\"/>"
             "<Relationship Id=\"t\" Type=\"" +
             rel +
             "/sharedStrings\" Target=\"./strings.xml\"/>"
             "</Relationships>"},
        {"book/strings.xml", "<sst xmlns=\"" + main + "\"><si><t>shared</t></si></sst>"},
        {"book/sheets/one.xml",
         "<x:worksheet xmlns:x=\"" + main +
             "\"><x:sheetData>"
             "<x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c></x:row>"
             "</x:sheetData></x:worksheet>"},
        {"other/Two b.xml", Worksheet("<row r=\"1\"><c r=\"B1\"><v>2</v></c></row>")},
    };
    const auto book = Open(entries);
    // The chart sheet keeps its place in the numbering, so the worksheet after it is number 3. Its
    // part charts/c.xml is not in the archive, and the workbook has to open all the same.
    ASSERT_EQ(book->SheetCount(), 3);
    EXPECT_EQ(book->SheetName(2), "Chart");
    EXPECT_EQ(book->Cell(1, 1, 1), Value::Text("shared"));
    EXPECT_EQ(book->Cell(3, 1, 2), Value::Number(2));
    try {
        book->Cell(2, 1, 1);
        FAIL() << "a chart sheet gave a cell";
    } catch (const workbook::Error& e) {
        EXPECT_EQ(e.fault(), Fault::NoSuchSheet);
    }
    // Asking for one cell of a chart sheet is an error, but listing its cells gives an empty list,
    // so a loop over the sheets can pass over it.
    EXPECT_TRUE(AllCells(*book, 2).empty());
}

// Each case takes a working package, spoils one thing or supplies its own entries, and checks both
// the kind of fault and a piece of the message.
TEST_F(Xlsx, DamagedContentNamesTheFault) {
    struct Bad {
        const char* what;
        Entries entries;
        Fault fault;
        const char* text;
    };
    const Entries good = XlsxParts({Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")});
    // Works on a copy, so the cases stay independent. A name that matches no entry changes
    // nothing, and the case then fails with "no error".
    auto replace = [&](const std::string& name, const std::string& content) {
        Entries e = good;
        for (auto& [n, c] : e) {
            if (n == name) c = content;
        }
        return e;
    };
    // Leaves one part out while the relationships that point to it stay, and keeps the order of
    // the others.
    auto without = [&](const std::string& name) {
        Entries e;
        for (const auto& p : good) {
            if (p.first != name) e.push_back(p);
        }
        return e;
    };
    const std::string sheet = "xl/worksheets/sheet1.xml";
    // The limits are tested one step past the edge: row 1048577 follows the last row, 1048576, and
    // XFE is column 16385 where XFD is 16384. The last cases hold no .xlsx workbook at all, so
    // they expect NotAWorkbook instead of Damaged.
    const std::vector<Bad> cases = {
        {"not a number", replace(sheet, Worksheet("<row><c><v>abc</v></c></row>")), Fault::Damaged,
         "'abc' is not a number"},
        {"row past the limit",
         replace(sheet, Worksheet("<row r=\"1048577\"><c><v>1</v></c></row>")), Fault::Damaged,
         "outside the sheet"},
        {"column past the limit",
         replace(sheet, Worksheet("<row><c r=\"XFE1\"><v>1</v></c></row>")), Fault::Damaged,
         "outside the sheet"},
        {"unknown type", replace(sheet, Worksheet("<row><c t=\"q\"><v>1</v></c></row>")),
         Fault::Damaged, "unknown cell type"},
        {"missing shared string", replace(sheet, Worksheet("<row><c t=\"s\"><v>7</v></c></row>")),
         Fault::Damaged, "shared string 7"},
        {"bad date", replace(sheet, Worksheet("<row><c t=\"d\"><v>2024-13-01</v></c></row>")),
         Fault::Damaged, "not a date"},
        {"malformed XML", replace(sheet, "<worksheet><sheetData><row></sheetData>"), Fault::Damaged,
         "xl/worksheets/sheet1.xml is not well-formed"},
        {"document type", replace(sheet, "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><worksheet/>"),
         Fault::Damaged, "document type"},
        {"missing sheet part", without(sheet), Fault::Damaged,
         "xl/worksheets/sheet1.xml is missing"},
        {"missing workbook part", without("xl/workbook.xml"), Fault::Damaged, "is missing"},
        {"no sheets", replace("xl/workbook.xml", "<workbook><sheets/></workbook>"), Fault::Damaged,
         "lists no sheets"},
        {"a word document",
         {{"_rels/.rels",
           "<Relationships><Relationship Id=\"r\" Type=\"http://schemas.openxmlformats.org/"
           "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
           "</Relationships>"},
          {"word/document.xml", "<document/>"}},
         Fault::NotAWorkbook,
         "another kind"},
        {"binary workbook",
         {{"_rels/.rels", "<Relationships/>"}, {"xl/workbook.bin", "x"}},
         Fault::NotAWorkbook,
         ".xlsb"},
        {"just a zip", {{"readme.txt", "hello"}}, Fault::NotAWorkbook, "holds no workbook"},
    };
    for (const Bad& b : cases) {
        std::string text;
        // FaultOf fills text before the comparison, and the streamed message is only built after
        // it, so a failure here prints the actual error.
        EXPECT_EQ(FaultOf(b.entries, &text), b.fault) << b.what << ": " << text;
        EXPECT_NE(text.find(b.text), std::string::npos) << b.what << ": " << text;
        // The message has to name the file as well, so that a user with many workbooks can tell
        // which one is meant.
        EXPECT_NE(text.find("book.xlsx"), std::string::npos) << text;
    }
}

// ASSERT_TRUE returns from the enclosing function without a value, so this helper has to be void.
void PatchSizes(std::string& zip, const std::string& name, uint32_t size) {
    ASSERT_TRUE(testfiles::PatchInflatedSize(zip, name, size)) << name << " not in the archive";
}

// Changes only the size that the archive's directory declares for the sheet, once far too large
// and once too small, and leaves the compressed data as it was.
TEST_F(Xlsx, SizesAreCheckedBeforeInflating) {
    const std::string path = dir_.Path("book.xlsx");
    std::string rows;
    // The 300 rows take about 10,000 bytes of XML, well over the 200 declared in the second half,
    // and they are so alike that they deflate to very little.
    for (int r = 1; r <= 300; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c></row>";
    testfiles::WriteZip(path, XlsxParts({Worksheet(rows)}));
    // Both forgeries start from this copy, so the second does not inherit the size set by the
    // first.
    const std::string original = testfiles::ReadFile(path);

    // A sheet that claims gigabytes from a few hundred bytes is refused unread.
    std::string bomb = original;
    // 0xFFFFFF00 is just under 4 GiB. It stays below 0xFFFFFFFF, which in a zip directory means
    // that the real size is in a Zip64 field.
    PatchSizes(bomb, "xl/worksheets/sheet1.xml", 0xFFFFFF00u);
    testfiles::WriteFile(path, bomb);
    // Opening has to succeed, because the sheet's size is only judged when the sheet is read; the
    // error is expected from Cell() below.
    auto book = Workbook::Open(path);
    try {
        book->Cell(1, 1, 1);
        FAIL() << "read a part of an impossible size";
    } catch (const workbook::Error& e) {
        EXPECT_EQ(e.fault(), Fault::Damaged);
        EXPECT_NE(std::string(e.what()).find("impossible size"), std::string::npos) << e.what();
    }

    // One that claims fewer bytes than it holds is read up to that size, and no further.
    std::string shorter = original;
    // 200 bytes end long before the closing tags, so what is read cannot be a complete worksheet,
    // and the result is Damaged instead of a value.
    PatchSizes(shorter, "xl/worksheets/sheet1.xml", 200);
    testfiles::WriteFile(path, shorter);
    book = Workbook::Open(path);
    try {
        book->Cell(1, 1, 1);
        FAIL() << "read past the declared size";
    } catch (const workbook::Error& e) {
        EXPECT_EQ(e.fault(), Fault::Damaged) << e.what();
    }
}

// Encrypts only the worksheet entry of an ordinary package. This differs from a password-protected
// workbook saved as a compound file, where the package as a whole is encrypted.
TEST_F(Xlsx, PasswordProtectedEntriesAreEncrypted) {
    // libzip can be built without a cryptography library; the 1 asks whether it can encrypt, not
    // just decrypt.
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "no AES in libzip";
    const std::string path = dir_.Path("book.xlsx");
    testfiles::WriteZip(path, XlsxParts({Worksheet("<row><c><v>1</v></c></row>")}));
    int err = 0;
    zip_t* z = zip_open(path.c_str(), 0, &err);
    ASSERT_NE(z, nullptr);
    // A missing entry gives -1, which becomes a huge index after the cast, so the next assertion
    // fails instead of encrypting some other entry.
    const zip_int64_t i = zip_name_locate(z, "xl/worksheets/sheet1.xml", 0);
    ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, "secret"),
              0);
    // libzip keeps changes pending until the archive is closed, so this has to come before the
    // workbook is opened; otherwise the reader would find the sheet still unencrypted.
    ASSERT_EQ(zip_close(z), 0);
    // The workbook part is still readable, so opening succeeds and the fault appears with the
    // first cell.
    const auto book = Workbook::Open(path);
    try {
        book->Cell(1, 1, 1);
        FAIL();
    } catch (const workbook::Error& e) {
        EXPECT_EQ(e.fault(), Fault::Encrypted) << e.what();
    }
}

}  // namespace
