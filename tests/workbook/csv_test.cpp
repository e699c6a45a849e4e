// .csv: delimiters, quoting, encodings and line ends.

#include <gtest/gtest.h>

#include "test_files.h"
#include "workbook/workbook.h"

namespace {

using testfiles::AllCells;
using testfiles::CellAt;
using workbook::Fault;
using workbook::Value;
using workbook::Workbook;

// Writes small texts to a temporary directory, opens them as workbooks and compares the cells of
// the single sheet. Cells does this round trip and T builds one expected text cell, so most tests
// are a content next to its cell list. Empty fields are missing from those lists, since only cells
// with content are returned. Tests of names and errors write their own files and call Open
// directly.
class Csv : public ::testing::Test {
  protected:
    std::vector<CellAt> Cells(const std::string& content, const std::string& name = "data.csv") {
        const std::string path = dir_.Path(name);
        testfiles::WriteFile(path, content);
        const auto book = Workbook::Open(path);
        EXPECT_EQ(book->FileFormat(), workbook::Format::Csv);
        return AllCells(*book, 1);
    }
    testfiles::TempDir dir_;
};

CellAt T(int row, int col, const std::string& text) { return {row, col, Value::Text(text)}; }

TEST_F(Csv, FindsTheDelimiterFromTheFirstLines) {
    struct Case {
        const char* content;
        char delimiter;  // what the book tells as its field delimiter
        std::vector<CellAt> cells;
    };
    // In the first case the comma is more frequent, three against two, but the semicolon occurs
    // once on both lines and wins. In the mixed case no count is steady, and three semicolons beat
    // one comma. With no delimiter at all the book reports a semicolon.
    const std::vector<Case> cases = {
        {"1,5;0,35\n2;3,5\n", ';', {T(1, 1, "1,5"), T(1, 2, "0,35"), T(2, 1, "2"), T(2, 2, "3,5")}},
        {"1.5,0.35\n2,3.5\n", ',', {T(1, 1, "1.5"), T(1, 2, "0.35"), T(2, 1, "2"), T(2, 2, "3.5")}},
        {"a\tb,c\nd\te;f\n", '\t', {T(1, 1, "a"), T(1, 2, "b,c"), T(2, 1, "d"), T(2, 2, "e;f")}},
        // A delimiter inside quotes does not count.
        {"\"a;b\",c\n\"d;e\",f\n",
         ',',
         {T(1, 1, "a;b"), T(1, 2, "c"), T(2, 1, "d;e"), T(2, 2, "f")}},
        // Not on every line the same: the most frequent.
        {"a;b;c\nd;e\nf,g\n",
         ';',
         {T(1, 1, "a"), T(1, 2, "b"), T(1, 3, "c"), T(2, 1, "d"), T(2, 2, "e"), T(3, 1, "f,g")}},
        {"one\ntwo\n", ';', {T(1, 1, "one"), T(2, 1, "two")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cells(c.content), c.cells) << c.content;
        // Opens the file that Cells has just written under its default name, so this has to follow
        // the call above.
        EXPECT_EQ(Workbook::Open(dir_.Path("data.csv"))->FieldDelimiter(), c.delimiter)
            << c.content;
    }
}

TEST_F(Csv, QuotedFieldsAndLineEnds) {
    // The line break inside the quotes stays in its field and starts no new row. Rows then end
    // with CR LF, LF or a lone CR, and the last one with the end of the file. Row 4 has an empty
    // second field, so column 2 is missing.
    const std::vector<CellAt> expected = {
        T(1, 1, "say \"hi\""), T(1, 2, "a;b"),
        T(1, 3, "two\nlines"), T(3, 2, "after empty line"),  // an empty line is an empty row
        T(4, 1, " "),          T(4, 3, "x"),
        T(5, 1, "cr"),         T(6, 1, "last"),
    };
    EXPECT_EQ(Cells("\"say \"\"hi\"\"\";\"a;b\";\"two\nlines\"\r\n\r\n;after empty line\n"
                    " ;;x\rcr\r\nlast"),
              expected);
    // Every field is text, numbers too: the import converts it by the locale.
    EXPECT_EQ(Cells("12.5;\"7\"\n"), (std::vector<CellAt>{T(1, 1, "12.5"), T(1, 2, "7")}));
}

// The byte order mark must not become part of the first cell. In the last content, C3 would need a
// continuation byte after it in UTF-8, but EB is none, so the text is read as Windows-1251.
TEST_F(Csv, Encodings) {
    EXPECT_EQ(Cells("\xEF\xBB\xBFГлубина;1\n"),
              (std::vector<CellAt>{T(1, 1, "Глубина"), T(1, 2, "1")}));
    EXPECT_EQ(Cells("Глубина;ёЁ№\n"), (std::vector<CellAt>{T(1, 1, "Глубина"), T(1, 2, "ёЁ№")}));
    // Not UTF-8: Windows-1251.
    EXPECT_EQ(Cells("\xC3\xEB\xF3\xE1\xE8\xED\xE0;\xB8\xA8\xB9\n"),
              (std::vector<CellAt>{T(1, 1, "Глубина"), T(1, 2, "ёЁ№")}));
}

TEST_F(Csv, TheSheetIsNamedAfterTheFileAndHasTheLimitsOfXlsx) {
    const std::string path = dir_.Path("скважина 7.csv");
    testfiles::WriteFile(path, "1\n");
    const auto book = Workbook::Open(path);
    ASSERT_EQ(book->SheetCount(), 1);
    EXPECT_EQ(book->SheetName(1), "скважина 7");
    // The last row and column are still inside; one more of either throws.
    EXPECT_EQ(book->Cell(1, 1048576, 16384), Value::Empty());
    EXPECT_THROW(book->Cell(1, 1048577, 1), workbook::Error);
    EXPECT_THROW(book->Cell(1, 1, 16385), workbook::Error);
}

TEST_F(Csv, TextThatIsNoTable) {
    // The length 7 is needed: without it the string would end at the zero byte and leave the valid
    // table "a;b". The other two are plain text under a workbook's extension, in either case of
    // letters, which is refused.
    const std::pair<const char*, std::string> cases[] = {
        {"binary.csv", std::string("a;b\n\0\x01\x02", 7)},
        {"renamed.ods", "a;b\n"},
        {"renamed.XLS", "a;b\n"},
    };
    for (const auto& [name, content] : cases) {
        const std::string path = dir_.Path(name);
        testfiles::WriteFile(path, content);
        try {
            Workbook::Open(path);
            // Does not end the test, so the remaining names are still tried.
            ADD_FAILURE() << name << " opened";
        } catch (const workbook::Error& e) {
            EXPECT_EQ(e.fault(), Fault::NotAWorkbook) << e.what();
        }
    }
    // Too many fields in a line for a sheet.
    const std::string path = dir_.Path("wide.csv");
    // 16384 semicolons put the x into column 16385, one past the last. The error comes from Open
    // itself, before any cell is asked for.
    testfiles::WriteFile(path, std::string(16384, ';') + "x\n");
    try {
        Workbook::Open(path);
        FAIL();
    } catch (const workbook::Error& e) {
        EXPECT_EQ(e.fault(), Fault::Damaged) << e.what();
    }
}

}  // namespace
