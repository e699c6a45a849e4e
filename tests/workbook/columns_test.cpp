// GeoEAS files and tables of numbers separated by blanks: found from the content, read as one
// sheet of names and numbers; text that only looks like them stays a .csv; broken lines.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "test_files.h"
#include "workbook/workbook.h"

namespace {

using testfiles::AllCells;
using testfiles::CellAt;
using workbook::Fault;
using workbook::Format;
using workbook::Value;
using workbook::Workbook;

// Writes or copies small text files, opens them through Workbook::Open and compares what comes
// back with what each test spells out: format, sheet name, cells, or the error. T and N make one
// expected cell each, Table joins them into a whole sheet, and AllCells gives the read cells to
// set against it. The lists are compared as vectors, so the order of the cells counts as well as
// their places and values. The tests built on TextColumnsFile write their own content into a
// temporary folder; the first two start from the fixture files.
CellAt T(int row, int col, const std::string& text) { return {row, col, Value::Text(text)}; }
CellAt N(int row, int col, double v) { return {row, col, Value::Number(v)}; }

// A header row of texts, then rows of numbers from row 2.
std::vector<CellAt> Table(const std::vector<std::string>& header,
                          const std::vector<std::vector<double>>& rows) {
    // Cells go in row by row, left to right, the order in which the expected lists must match.
    // Table({"X", "Y"}, {{1, -25}}) gives X at (1, 1), Y at (1, 2), 1 at (2, 1) and -25 at (2, 2).
    std::vector<CellAt> cells;
    for (size_t c = 0; c < header.size(); ++c) cells.push_back(T(1, int(c) + 1, header[c]));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            cells.push_back(N(int(r) + 2, int(c) + 1, rows[r][c]));
    return cells;
}

// The fixtures that make_import_fixtures.py writes, with their numbers as it writes them.
TEST(TextColumns, FixturesReadAsOneSheetOfNamesAndNumbers) {
    struct Case {
        const char* file;
        Format format;
        const char* sheetName;
        std::vector<CellAt> cells;
    };
    // The GeoEAS sheet is named by the title inside the file, the other by the file's base name.
    // 1e31 and -999 must come through as ordinary numbers, neither left out nor turned into empty
    // cells.
    const Case cases[] = {
        {"import/drill-south.dat", Format::GeoEas, "Скважины участка Южный",
         Table({"X", "Y", "Length m", "Au g/t"}, {{1250.5, 300, 1.5, 0.25},
                                                  {1252, 300, 2, 0.5},
                                                  {1254.25, 301.5, 0.8, 1.5e-3},
                                                  {1256, 302, 1, 1e31},
                                                  {1258, 302.5, 1.25, 12.4},
                                                  {1260, 303, 0.5, -999}})},
        {"import/holes-blank.txt", Format::SpaceTable, "holes-blank",
         Table({"X", "Y", "AU"}, {{100.5, 20, 0.25},
                                  {101, 20.5, 1.75},
                                  {101.5, 21, 0.062},
                                  {102, 21.5, 3.125},
                                  {102.5, 22, 0.005}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto book = Workbook::Open(testfiles::Fixture(c.file));
        EXPECT_EQ(book->FileFormat(), c.format);
        EXPECT_EQ(book->FieldDelimiter(), ' ');
        // An ASSERT, since the checks below it ask for sheet 1.
        ASSERT_EQ(book->SheetCount(), 1);
        EXPECT_EQ(book->SheetName(1), c.sheetName);
        // These are the limits of a sheet, 2^20 rows and 2^14 columns, not the used size: the two
        // fixtures fill only 7 and 6 rows.
        EXPECT_EQ(book->MaxRow(), 1048576);
        EXPECT_EQ(book->MaxColumn(), 16384);
        EXPECT_EQ(AllCells(*book, 1), c.cells);
    }
}

// The content decides, never the name: the GeoEAS fixture under every name it comes with.
TEST(TextColumns, AnyNameReadsTheSameSheet) {
    testfiles::TempDir dir;
    const std::string fixture = testfiles::Fixture("import/drill-south.dat");
    const std::vector<CellAt> cells = AllCells(*Workbook::Open(fixture), 1);
    // Four names and six rows of four numbers, 28 cells. Without this check an empty reading would
    // equal the empty readings of the copies below.
    ASSERT_EQ(cells.size(), 4u + 6 * 4);
    for (const char* name : {"a.txt", "a.gslib", "a.out", "a.prn", "a.csv", "a.DAT", "a"}) {
        SCOPED_TRACE(name);
        testfiles::WriteFile(dir.Path(name), testfiles::ReadFile(fixture));
        const auto book = Workbook::Open(dir.Path(name));
        EXPECT_EQ(book->FileFormat(), Format::GeoEas);
        // The title still names the sheet; the base name of each copy is just "a".
        EXPECT_EQ(book->SheetName(1), "Скважины участка Южный");
        EXPECT_EQ(AllCells(*book, 1), cells);
    }
}

class TextColumnsFile : public ::testing::Test {
  protected:
    // The name matters beyond the path: it can become the sheet's name, and it appears in error
    // texts. Errors from Workbook::Open pass through to the test, which the test of broken lines
    // relies on.
    std::unique_ptr<Workbook> Open(const std::string& content, const std::string& name) {
        const std::string path = dir_.Path(name);
        testfiles::WriteFile(path, content);
        return Workbook::Open(path);
    }
    // A member, so that the folder outlives the workbooks that test bodies hold in local
    // variables. Each test gets a fixture object, and so a folder, of its own.
    testfiles::TempDir dir_;
};

// Which text is taken for which, and what its cells are.
TEST_F(TextColumnsFile, TheFirstLinesDecideAndLookAlikesStayCsv) {
    struct Case {
        const char* what;
        const char* name;
        std::string content;
        Format format;
        std::vector<CellAt> cells;
        // An empty title falls back on the base name too, so the "survey" case leaves this null.
        const char* sheetName = nullptr;  // when not the file's base name
    };
    // In a GeoEAS file the title and the count make no cells: the names become row 1 and the
    // numbers start at row 2. Where the text stays .csv, figures are expected as texts, "1" and
    // not 1. In grid.xyz the count 2, two lines as names and the row "9 10" would fit GeoEAS in
    // shape; only the numeric "names" rule it out. In dc.txt the commas split "1,5 2,5" into "1",
    // "5 2" and "5".
    const Case cases[] = {
        {"GeoEAS with an empty title, grid sizes after the count and a name with spaces",
         "survey",
         " \n1 10 10 1\n  Au ppm \n\n-999\n",
         Format::GeoEas,
         {T(1, 1, "Au ppm"), N(2, 1, -999)}},
        {"GeoEAS in Windows-1251", "holes.gslib",
         "\xD3\xF7\xE0\xF1\xF2\xEE\xEA\n2\nX\n\xC7\xEE\xEB\xEE\xF2\xEE\n1 2\n", Format::GeoEas,
         Table({"X", "Золото"}, {{1, 2}}), "Участок"},
        // GSLIB skips blank lines: they make no rows, so the rows end only at the file's end.
        {"GeoEAS with a byte-order mark, blank lines among its rows and a DOS end mark", "a.out",
         "\xEF\xBB\xBFT\n2\nA\nB\n1 2\n\n \t\n3 4\n\x1A", Format::GeoEas,
         Table({"A", "B"}, {{1, 2}, {3, 4}}), "T"},
        // Its second line starts with 2 but the "names" are numbers: not GeoEAS.
        {"numbers without a header are rows from row 1",
         "grid.xyz",
         "1 2\n2 4\n5 6\n7 8\n9 10\n",
         Format::SpaceTable,
         {N(1, 1, 1), N(1, 2, 2), N(2, 1, 2), N(2, 2, 4), N(3, 1, 5), N(3, 2, 6), N(4, 1, 7),
          N(4, 2, 8), N(5, 1, 9), N(5, 2, 10)}},
        {"a header over numbers with CRLF, named .csv", "blank.csv", "X  Y\r\n1 -2.5e1\r\n",
         Format::SpaceTable, Table({"X", "Y"}, {{1, -25}})},
        {"blanks and tabs between the fields", "mixed.prn", "X Y\n1 2\n3\t4\n", Format::SpaceTable,
         Table({"X", "Y"}, {{1, 2}, {3, 4}})},
        {"tab-separated numbers",
         "tabs.txt",
         "X\tY\n1\t2\n",
         Format::Csv,
         {T(1, 1, "X"), T(1, 2, "Y"), T(2, 1, "1"), T(2, 2, "2")}},
        // A count over one "name" that holds a tab: a tab-separated table, no GeoEAS file.
        {"a tab-separated table whose second line starts with a count",
         "points.txt",
         "1\t0.5\n1\t1.234\n1\t\"1,234\"\n",
         Format::Csv,
         {T(1, 1, "1"), T(1, 2, "0.5"), T(2, 1, "1"), T(2, 2, "1.234"), T(3, 1, "1"),
          T(3, 2, "1,234")}},
        {"a GeoEAS header without rows",
         "empty.dat",
         "Drill\n1\nAu\n\n",
         Format::Csv,
         {T(1, 1, "Drill"), T(2, 1, "1"), T(3, 1, "Au")}},
        {"comma-separated",
         "c.dat",
         "X,Y\n1,2\n",
         Format::Csv,
         {T(1, 1, "X"), T(1, 2, "Y"), T(2, 1, "1"), T(2, 2, "2")}},
        {"decimal commas between blanks",
         "dc.txt",
         "X Y\n1,5 2,5\n",
         Format::Csv,
         {T(1, 1, "X Y"), T(2, 1, "1"), T(2, 2, "5 2"), T(2, 3, "5")}},
        {"one column whose second line is a count",
         "list.csv",
         "Au\n3\n1.5\n2\n0.7\n",
         Format::Csv,
         {T(1, 1, "Au"), T(2, 1, "3"), T(3, 1, "1.5"), T(4, 1, "2"), T(5, 1, "0.7")}},
        {"a count over names, then a row of texts",
         "notes.txt",
         "Notes\n2\nA\nB\nC D\n",
         Format::Csv,
         {T(1, 1, "Notes"), T(2, 1, "2"), T(3, 1, "A"), T(4, 1, "B"), T(5, 1, "C D")}},
        {"a row of another length in the first lines",
         "ragged.txt",
         "X Y Z\n1 2 3\n4 5\n",
         Format::Csv,
         {T(1, 1, "X Y Z"), T(2, 1, "1 2 3"), T(3, 1, "4 5")}},
        {"a header without rows", "head.txt", "X Y\n\n", Format::Csv, {T(1, 1, "X Y")}},
        {"inf and nan are no numbers",
         "inf.txt",
         "X Y\ninf nan\n",
         Format::Csv,
         {T(1, 1, "X Y"), T(2, 1, "inf nan")}},
        {"a sign after a sign is no number",
         "signs.txt",
         "X Y\n+-1 2\n",
         Format::Csv,
         {T(1, 1, "X Y"), T(2, 1, "+-1 2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto book = Open(c.content, c.name);
        EXPECT_EQ(book->FileFormat(), c.format);
        EXPECT_EQ(AllCells(*book, 1), c.cells);
        // "survey" has no point: find then gives npos and substr keeps the whole name.
        const std::string base = std::string(c.name).substr(0, std::string(c.name).find('.'));
        EXPECT_EQ(book->SheetName(1), c.sheetName ? c.sheetName : base);
    }
}

// Each number reads as the nearest double, as std::from_chars reads it: short decimals of every
// length up to and past 15 digits, signs, leading zeros and exponents.
TEST_F(TextColumnsFile, NumbersReadToTheNearestDouble) {
    // The fixed seed makes a build draw the same texts in every run, so a failure can be repeated.
    std::mt19937 random(11);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char('0' + random() % 10);
        return s;
    };
    // 9007199254740993 is 2^53 + 1, halfway between two doubles; the tie goes to the even one,
    // 9007199254740992. "5." has no digit after its point.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.1",
                                      "0.3",
                                      "123456789012345",
                                      "9007199254740993",
                                      "0.000000000000001",
                                      "999999999999999.9",
                                      "1E31",
                                      "5."};
    for (int i = 0; i < 5000; ++i) {
        std::string t = random() % 4 == 0 ? "-" : "";
        // 0 to 7 digits before the point and 0 to 11 after it, so up to 18 in all, and either side
        // may be empty.
        t += digits(int(random() % 8)) + "." + digits(int(random() % 12));
        // An empty fraction gets a 5, so that a lone "." becomes ".5" and not a field that is no
        // number, which would fail the whole file.
        if (t.back() == '.') t += '5';
        if (random() % 10 == 0) {
            t += 'e';
            // Exponents run from -20 to 19. The cast comes before the subtraction because the
            // generator's values are unsigned and would wrap below zero.
            t += std::to_string(int(random() % 40) - 20);
        }
        texts.push_back(t);
    }
    // Title, count and one name take three lines, so texts[i] stands on line i + 4 of the file and
    // in row i + 2 of the sheet.
    std::string content = "Numbers\n1\nV\n";
    for (const std::string& t : texts) content += t + "\n";
    const auto book = Open(content, "numbers.dat");
    for (size_t i = 0; i < texts.size(); ++i) {
        double expected = 0;
        const std::string& t = texts[i];
        std::from_chars(t.data(), t.data() + t.size(), expected);
        const Value v = book->Cell(1, int(i) + 2, 1);
        ASSERT_EQ(v.kind, Value::Kind::Number) << t;
        // Bits are compared because 0.0 == -0.0 holds: a "-0" that lost its sign would pass a
        // plain comparison.
        EXPECT_EQ(std::bit_cast<uint64_t>(v.number), std::bit_cast<uint64_t>(expected)) << t;
    }
}

// A broken line further down fails the whole file, naming the sheet row, the column and the
// line of the file: the first field missing or one too many, or the field that is no number.
TEST_F(TextColumnsFile, ALineOfAnotherLengthOrAFieldThatIsNoNumberIsDamage) {
    std::string longTable = "X Y\n";
    // Thirty good rows put the broken one past the first lines, where a row of another length
    // would make the text a .csv, as ragged.txt shows. With one header line, row and line numbers
    // are equal here.
    for (int i = 0; i < 30; ++i) longTable += std::to_string(i) + " 1.5\n";  // lines 2 to 31
    const std::string geoEas = "Drill\n4\nX\nY\nZ\nAu\n";
    const std::string rows = "1 2 3 4\n5 6 7 8\n9 10 11 12\n";  // lines 7 to 9: rows 2 to 4
    struct Case {
        std::string content;
        // With a wrong count, field is empty and column is the first one missing or too many: 3
        // fields of 4 give column 4, 21 fields of 2 give column 3. With the right count, column
        // and field tell which text is no number.
        workbook::RowFault fault;  // format, row, column, line, fields, columns, field
    };
    // 1e999 is written as a number but is too large for a double, so it counts as a field that is
    // no number.
    const Case cases[] = {
        {geoEas + rows + "\n1 2 3 4\n1 2 3\n", {Format::GeoEas, 6, 4, 12, 3, 4, ""}},
        {geoEas + rows + "1 2 3 4 5\n", {Format::GeoEas, 5, 5, 10, 5, 4, ""}},
        {geoEas + rows + "1\r\n", {Format::GeoEas, 5, 2, 10, 1, 4, ""}},
        {geoEas + rows + "1 2 1,5 4\n", {Format::GeoEas, 5, 3, 10, 4, 4, "1,5"}},
        {geoEas + rows + "1 2 3 <0.005\n", {Format::GeoEas, 5, 4, 10, 4, 4, "<0.005"}},
        {geoEas + rows + "1 2 3 1e999\n", {Format::GeoEas, 5, 4, 10, 4, 4, "1e999"}},
        // A text field and a wrong count: the count is told.
        {geoEas + rows + "1 н/о 3\n", {Format::GeoEas, 5, 4, 10, 3, 4, ""}},
        {longTable + "31 -\n", {Format::SpaceTable, 32, 2, 32, 2, 2, "-"}},
        {longTable + "31 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n",
         {Format::SpaceTable, 32, 3, 32, 21, 2, ""}},
    };
    for (const Case& c : cases) {
        // The end of the content tells the cases apart, since their beginnings are the same.
        // Content must have at least 20 characters, or the subtraction wraps and substr throws.
        SCOPED_TRACE(c.content.substr(c.content.size() - 20));
        try {
            Open(c.content, "drill.dat");
            // Records the failure and lets the loop go on with the next case.
            ADD_FAILURE() << "opened";
        } catch (const workbook::Error& e) {
            EXPECT_EQ(e.fault(), Fault::Damaged) << e.what();
            // An ASSERT, because the pointer is dereferenced next.
            ASSERT_NE(e.rowFault(), nullptr) << e.what();
            const workbook::RowFault& f = *e.rowFault();
            EXPECT_EQ(f.format, c.fault.format);
            EXPECT_EQ(f.row, c.fault.row);
            EXPECT_EQ(f.column, c.fault.column);
            EXPECT_EQ(f.line, c.fault.line);
            EXPECT_EQ(f.fields, c.fault.fields);
            EXPECT_EQ(f.columns, c.fault.columns);
            EXPECT_EQ(f.field, c.fault.field);
            // The quote closes the file name in the message, so this checks that the name, the
            // kind of fault and the line stand together.
            const std::string where = "drill.dat\": damaged: line " + std::to_string(f.line);
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
        }
    }
}

}  // namespace
