// velmora-cells: its number and text forms, and its output for a fixture and a damaged file.

#include "workbook/cells_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"
#include "workbook/text_util.h"

namespace {

using workbook::FormatNumber;
using workbook::Value;

TEST(CellsTool, NumbersInTheShortestFormThatReadsBack) {
    // 0.1 + 0.2 needs 17 digits because it is a different double from 0.3, while 0.1 is content
    // with one. Whole numbers get no decimal point, and exponents carry a sign and at least two
    // digits.
    const std::pair<double, const char*> cases[] = {
        {12.5, "12.5"},
        {45366, "45366"},
        {1e-07, "1e-07"},
        {-3.25, "-3.25"},
        {0.1, "0.1"},
        {1.5e20, "1.5e+20"},
        {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0, "0"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(FormatNumber(v), text);
    // The values reach from the smallest positive double, 5e-324, to near the top of the range.
    // The comparison is exact, so losing even the last bit fails.
    for (const double v : {0.1 + 0.2, 1e300, 5e-324, -123456.789e-30}) {
        EXPECT_EQ(workbook::detail::ParseDecimal(FormatNumber(v)), v) << FormatNumber(v);
    }
}

TEST(CellsTool, LinesForEachKind) {
    EXPECT_EQ(workbook::FormatCellLine(2, 10, 3, Value::Number(12.5)), "2\t10\t3\tnumber\t12.5");
    // Tab, line feed and carriage return become a backslash and a letter, which keeps each cell on
    // one line of five fields. The backslash itself is doubled, so a cell holding a real backslash
    // followed by n stays distinct from a line feed.
    EXPECT_EQ(workbook::FormatCellLine(1, 1, 1, Value::Text("a\tb\nc\rd\\e")),
              "1\t1\t1\ttext\ta\\tb\\nc\\rd\\\\e");
    EXPECT_EQ(workbook::FormatCellLine(1, 2, 3, Value::Bool(true)), "1\t2\t3\tbool\tTRUE");
    EXPECT_EQ(workbook::FormatCellLine(1, 2, 3, Value::Bool(false)), "1\t2\t3\tbool\tFALSE");
    EXPECT_EQ(workbook::FormatCellLine(1, 2, 3, Value::ErrorValue("#DIV/0!")),
              "1\t2\t3\tother\t#DIV/0!");
}

TEST(CellsTool, PrintsEveryCellInSheetRowColumnOrder) {
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(workbook::RunCellsTool(testfiles::Fixture("cases.ods"), out, err), 0);
    EXPECT_EQ(err.str(), "");
    const std::string text = out.str();
    // The two lines are 18 characters each, hence 36. In the first, "number" is the content of the
    // cell and "text" is its kind.
    EXPECT_EQ(text.substr(0, 36), "1\t1\t1\ttext\tnumber\n1\t1\t2\tnumber\t12.5\n");
    // Each pattern ends with the line feed, so a value with further digits does not match. Row 11
    // holds a single blank, which still counts as a text.
    for (const char* line :
         {"1\t7\t2\tnumber\t2.75\n", "1\t8\t2\tbool\tTRUE\n", "1\t11\t2\ttext\t \n",
          "1\t12\t2\tnumber\t45366.4375\n", "1\t13\t2\tother\t#DIV/0!\n",
          "1\t14\t2\ttext\tпервая\\nвторая\n", "1\t20\t2\tnumber\t1.5e+20\n",
          "2\t1\t5\tnumber\t100.01\n", "2\t302\t1\ttext\tстрока 300: глубина 150.0 м\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("\t10\t2\t"), std::string::npos);  // the empty cell has no line
    // Lines sorted by sheet, row, column.
    std::istringstream lines(text);
    std::string line;
    // Numbering starts at 1, so this lies below the first key. Tuples compare field by field,
    // which puts (1, 20, 2) before (2, 1, 5), and the strict comparison below also rejects a cell
    // printed twice.
    std::tuple<int, int, int> last{0, 0, 0};
    int count = 0;
    while (std::getline(lines, line)) {
        std::tuple<int, int, int> key;
        // A line feed left unescaped in a text would normally start a line without three leading
        // numbers and fail here.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d\t%d\t%d", &std::get<0>(key), &std::get<1>(key),
                              &std::get<2>(key)),
                  3)
            << line;
        EXPECT_LT(last, key) << line;
        last = key;
        ++count;
    }
    // The total catches cells that are lost or added outside the lines checked above.
    EXPECT_EQ(count, 346);
}

// A GeoEAS file and a table separated by blanks: the names in row 1 as texts, then numbers.
TEST(CellsTool, PrintsTextTablesAsTheirNamesAndNumbers) {
    struct Case {
        const char* file;
        std::string start;                // the first lines
        std::vector<std::string> others;  // lines further down
        long lines;
    };
    // The line counts are the names plus rows times columns: 4 + 6 * 4 = 28 for rows 2 to 7 of the
    // first file, and 3 + 5 * 3 = 18 for rows 2 to 6 of the second. A name with a blank in it,
    // such as "Length m", stays one cell, and 1e+31 and -999 are printed like other numbers.
    const Case cases[] = {
        {"import/drill-south.dat",
         "1\t1\t1\ttext\tX\n1\t1\t2\ttext\tY\n1\t1\t3\ttext\tLength m\n1\t1\t4\ttext\tAu "
         "g/t\n1\t2\t1\tnumber\t1250.5\n",
         {"1\t5\t4\tnumber\t1e+31\n", "1\t7\t4\tnumber\t-999\n"},
         4 + 6 * 4},
        {"import/holes-blank.txt",
         "1\t1\t1\ttext\tX\n1\t1\t2\ttext\tY\n1\t1\t3\ttext\tAU\n1\t2\t1\tnumber\t100.5\n",
         {"1\t6\t3\tnumber\t0.005\n"},
         3 + 5 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(workbook::RunCellsTool(testfiles::Fixture(c.file), out, err), 0);
        EXPECT_EQ(err.str(), "");
        const std::string text = out.str();
        EXPECT_EQ(text.substr(0, c.start.size()), c.start);
        for (const std::string& line : c.others)
            EXPECT_NE(text.find(line), std::string::npos) << line;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines);
    }
}

TEST(CellsTool, AFileItCannotReadGivesOneErrorLine) {
    std::ostringstream out;
    std::ostringstream err;
    const std::string path = testfiles::Fixture("damaged-truncated.xls");
    EXPECT_EQ(workbook::RunCellsTool(path, out, err), 1);
    // The output stays empty, so a failed read leaves no partial list of cells behind.
    EXPECT_EQ(out.str(), "");
    const std::string e = err.str();
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
    // Position 0 means that the message begins with the quoted path, directly followed by the
    // reason.
    EXPECT_EQ(e.find("\"" + path + "\": damaged"), 0u) << e;
}

}  // namespace
