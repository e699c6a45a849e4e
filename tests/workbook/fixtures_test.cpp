// The fixture workbooks made by LibreOffice and openpyxl: every case in every format, the
// LibreOffice CSV export of each, and the damaged files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>

#include "test_files.h"
#include "workbook/text_util.h"
#include "workbook/workbook.h"

namespace {

using testfiles::AllCells;
using testfiles::Fixture;
using workbook::Fault;
using workbook::Format;
using workbook::Value;
using workbook::Workbook;

// A file name as a test name: "cases.xlsx" gives "cases_xlsx".
std::string TestName(std::string n) {
    for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

Value Formula(const std::string& text) {
    Value v;
    v.kind = Value::Kind::Other;
    v.text = text;
    v.otherType = "Formula";
    return v;
}

struct Case {
    const char* name;
    int row;
    int col;
    Value value;
};

// Sheet 1 of every fixture as LibreOffice saved it (make_fixtures.py writes the same cases).
std::vector<Case> SavedByLibreOffice() {
    return {
        {"number", 1, 2, Value::Number(12.5)},
        {"integer", 2, 2, Value::Number(7)},
        {"small", 3, 2, Value::Number(1e-07)},
        {"text with comma", 4, 2, Value::Text("12,5")},
        {"text with point", 5, 2, Value::Text("12.5")},
        {"formula =B1*2", 6, 2, Value::Number(25)},
        {"length =D7-C7", 7, 2, Value::Number(2.75)},
        {"depth from", 7, 3, Value::Number(10.2)},
        {"depth to", 7, 4, Value::Number(12.95)},
        {"true", 8, 2, Value::Bool(true)},
        {"false", 9, 2, Value::Bool(false)},
        {"empty cell", 10, 2, Value::Empty()},
        {"one blank", 11, 2, Value::Text(" ")},
        {"date and time", 12, 2, Value::Number(45366.4375)},
        {"error =1/0", 13, 2, Value::ErrorValue("#DIV/0!")},
        {"two lines", 14, 2, Value::Text("первая\nвторая")},
        // LibreOffice drops the tab when it loads the source; the double blank stays.
        {"tab and spaces", 15, 2, Value::Text("ab  c")},
        {"percent", 16, 2, Value::Number(0.95)},
        {"text formula", 17, 2, Value::Text("number!")},
        {"truth formula", 18, 2, Value::Bool(true)},
        {"negative", 19, 2, Value::Number(-3.25)},
        {"large", 20, 2, Value::Number(1.5e20)},
        {"label", 20, 1, Value::Text("large")},
        {"one row past the data", 21, 1, Value::Empty()},
        {"one column past the data", 7, 5, Value::Empty()},
    };
}

// openpyxl stores no formula results, keeps the tab, and writes dates as ISO text (t="d").
std::vector<Case> SavedByOpenpyxl() {
    std::vector<Case> cases = SavedByLibreOffice();
    const std::map<std::pair<int, int>, Value> differ = {
        {{6, 2}, Formula("=B1*2")},      {{7, 2}, Formula("=D7-C7")},
        {{13, 2}, Formula("=1/0")},      {{15, 2}, Value::Text("a\tb  c")},
        {{17, 2}, Formula("=A1&\"!\"")}, {{18, 2}, Formula("=B1>10")},
    };
    for (Case& c : cases) {
        const auto it = differ.find({c.row, c.col});
        if (it != differ.end()) c.value = it->second;
    }
    cases.push_back({"error constant", 13, 3, Value::ErrorValue("#DIV/0!")});
    return cases;
}

struct Book {
    const char* file;
    Format format;
    bool openpyxl;
};

class FixtureBook : public ::testing::TestWithParam<Book> {};

TEST_P(FixtureBook, ReadsEveryCaseWithItsKindAndValue) {
    const Book& b = GetParam();
    const auto book = Workbook::Open(Fixture(b.file));
    EXPECT_EQ(book->FileFormat(), b.format);
    ASSERT_EQ(book->SheetCount(), 2);
    EXPECT_EQ(book->SheetName(1), "Данные");
    EXPECT_EQ(book->SheetName(2), "Второй");
    for (const Case& c : b.openpyxl ? SavedByOpenpyxl() : SavedByLibreOffice()) {
        EXPECT_EQ(book->Cell(1, c.row, c.col), c.value) << c.name;
    }
}

std::string DepthText(int i) {
    // Python's str() of i * 0.5
    return std::to_string(i / 2) + (i % 2 ? ".5" : ".0");
}

TEST_P(FixtureBook, ReadsTheSecondSheet) {
    const auto book = Workbook::Open(Fixture(GetParam().file));
    const double numbers[] = {1, 2, 3, 4.25, 100.01};
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(book->Cell(2, 1, c), Value::Number(numbers[c - 1]));
    EXPECT_EQ(book->Cell(2, 2, 1), Value::Empty());
    // 300 distinct Cyrillic texts: in .xls their shared strings span several records.
    for (int i = 1; i <= 300; ++i) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "строка %03d: глубина %s м", i,
                      DepthText(i).c_str());
        ASSERT_EQ(book->Cell(2, i + 2, 1), Value::Text(expected)) << "row " << i + 2;
    }
    EXPECT_EQ(book->Cell(2, 303, 1), Value::Empty());
}

// What the import does: read the weight column row by row until the first empty cell.
TEST_P(FixtureBook, CountsRowsUntilTheFirstEmptyCellLikeTheImport) {
    const auto book = Workbook::Open(Fixture(GetParam().file));
    int row = 3;
    while (book->Cell(2, row, 1).kind != Value::Kind::Empty) ++row;
    EXPECT_EQ(row - 3, 300);
    book->Close();
}

INSTANTIATE_TEST_SUITE_P(Producers, FixtureBook,
                         ::testing::Values(Book{"cases.xlsx", Format::Xlsx, false},
                                           Book{"cases.ods", Format::Ods, false},
                                           Book{"cases.xls", Format::Xls, false},
                                           Book{"openpyxl.xlsx", Format::Xlsx, true}),
                         [](const auto& p) { return TestName(p.param.file); });

// Does a value read by this layer show as LibreOffice's CSV export (raw values, not as shown)
// shows it? Dates come as ISO text, percentages with a % sign, and a truth value that went
// through .xls as 1 or 0.
bool SameAsExport(const Value& v, const std::string& exported, bool boolAsNumber) {
    using workbook::detail::ParseDecimal;
    using workbook::detail::ParseIsoDateTime;
    switch (v.kind) {
        case Value::Kind::Empty:
            return exported.empty();
        case Value::Kind::Text:
        case Value::Kind::Other:
            return exported == v.text;
        case Value::Kind::Bool:
            if (boolAsNumber) return exported == (v.boolean ? "1" : "0");
            return exported == (v.boolean ? "TRUE" : "FALSE");
        case Value::Kind::Number: {
            std::optional<double> x = ParseDecimal(exported);
            if (!x && !exported.empty() && exported.back() == '%') {
                x = ParseDecimal(exported.substr(0, exported.size() - 1));
                if (x) *x /= 100;
            }
            if (!x) x = ParseIsoDateTime(exported);
            return x && std::fabs(*x - v.number) <= 1e-14 * std::fabs(v.number);
        }
    }
    return false;
}

struct Export {
    const char* book;
    bool boolAsNumber;
};

class LibreOfficeExport : public ::testing::TestWithParam<Export> {};

TEST_P(LibreOfficeExport, CellsEqualWhatLibreOfficeExports) {
    const Export& e = GetParam();
    const auto book = Workbook::Open(Fixture(e.book));
    int formulasWithoutResult = 0;
    for (int sheet = 1; sheet <= 2; ++sheet) {
        const std::string csvPath =
            Fixture(std::string(e.book) + "." + std::to_string(sheet) + ".csv");
        const auto csv = Workbook::Open(csvPath);
        ASSERT_EQ(csv->FileFormat(), Format::Csv);
        std::map<std::pair<int, int>, std::string> exported;
        csv->ForEachCell(1, [&](int r, int c, const Value& v) {
            ASSERT_EQ(v.kind, Value::Kind::Text);
            exported[{r, c}] = v.text;
        });
        ASSERT_GT(exported.size(), 5u);
        // Every cell LibreOffice shows...
        for (const auto& [at, text] : exported) {
            const Value v = book->Cell(sheet, at.first, at.second);
            if (v.otherType == "Formula") {
                ++formulasWithoutResult;  // LibreOffice computes those; this layer cannot
                continue;
            }
            EXPECT_TRUE(SameAsExport(v, text, e.boolAsNumber))
                << "sheet " << sheet << " row " << at.first << " column " << at.second
                << ": exported '" << text << "', read " << ::testing::PrintToString(v);
        }
        // ...and no cell it does not show.
        for (const auto& c : AllCells(*book, sheet)) {
            EXPECT_TRUE(exported.count({c.row, c.col}))
                << "sheet " << sheet << " row " << c.row << " column " << c.col;
        }
    }
    EXPECT_EQ(formulasWithoutResult, std::string(e.book) == "openpyxl.xlsx" ? 5 : 0);
}

INSTANTIATE_TEST_SUITE_P(Producers, LibreOfficeExport,
                         ::testing::Values(Export{"cases.xlsx", false}, Export{"cases.ods", false},
                                           Export{"cases.xls", true},
                                           Export{"openpyxl.xlsx", false}),
                         [](const auto& p) { return TestName(p.param.book); });

TEST(DamagedFixtures, GiveAnErrorNamingTheFile) {
    const std::pair<const char*, Fault> files[] = {
        {"damaged-empty.xlsx", Fault::NotAWorkbook}, {"damaged-random.xls", Fault::NotAWorkbook},
        {"damaged-text.xlsx", Fault::NotAWorkbook},  {"damaged-truncated.xlsx", Fault::Damaged},
        {"damaged-truncated.ods", Fault::Damaged},   {"damaged-truncated.xls", Fault::Damaged},
    };
    for (const auto& [file, fault] : files) {
        try {
            Workbook::Open(Fixture(file));
            ADD_FAILURE() << file << " opened";
        } catch (const workbook::Error& e) {
            EXPECT_EQ(e.fault(), fault) << file << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
}

TEST(DamagedFixtures, MissingFileCannotBeOpened) {
    try {
        Workbook::Open(Fixture("no-such-file.xlsx"));
        FAIL();
    } catch (const workbook::Error& e) {
        EXPECT_EQ(e.fault(), Fault::CannotOpen);
        EXPECT_NE(std::string(e.what()).find("no-such-file.xlsx"), std::string::npos);
    }
}

// Every sheet's cells, or the error the file gives.
std::string ReadAll(const std::string& path) {
    std::string out;
    const auto book = Workbook::Open(path);
    for (int s = 1; s <= book->SheetCount(); ++s) {
        for (const auto& c : AllCells(*book, s)) {
            out += std::to_string(s) + ":" + std::to_string(c.row) + ":" + std::to_string(c.col) +
                   "=" + ::testing::PrintToString(c.value) + "\n";
        }
    }
    return out;
}

class CutAndFlipped : public ::testing::TestWithParam<const char*> {};

// A file cut anywhere gives the error or, where the cut spared everything read, the full
// contents: never a crash, another exception, or fewer cells.
TEST_P(CutAndFlipped, CutFilesGiveTheErrorOrEverything) {
    const std::string whole = testfiles::ReadFile(Fixture(GetParam()));
    const std::string expected = ReadAll(Fixture(GetParam()));
    testfiles::TempDir dir;
    const std::string path = dir.Path(std::string("cut-") + GetParam());
    int errors = 0;
    for (size_t len = 1; len < whole.size(); len += 1 + whole.size() / 97) {
        testfiles::WriteFile(path, whole.substr(0, len));
        try {
            EXPECT_EQ(ReadAll(path), expected) << "cut at " << len;
        } catch (const workbook::Error&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 90);
}

// Bytes changed at random: the error or every cell right. A zip's parts carry checksums, so a
// change inside one is an error and any other change (a date, an unused field) spares every cell.
// A compound file has none: a changed byte of a number reads as another number and one of a
// record's length shifts what follows, so there the error or some cells is all that is promised.
TEST_P(CutAndFlipped, FlippedBytesGiveTheErrorOrTheCells) {
    const std::string whole = testfiles::ReadFile(Fixture(GetParam()));
    const std::string expected = ReadAll(Fixture(GetParam()));
    const bool xls = std::string(GetParam()).ends_with(".xls");
    testfiles::TempDir dir;
    const std::string path = dir.Path(std::string("flipped-") + GetParam());
    std::mt19937 rng(20240315);
    const int kRounds = 150;
    int errors = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::string bytes = whole;
        for (int k = 0; k < 4; ++k) {
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        }
        testfiles::WriteFile(path, bytes);
        try {
            const std::string got = ReadAll(path);
            if (!xls) {
                EXPECT_EQ(got, expected) << "round " << round;
            }
        } catch (const workbook::Error&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 0);
}

// The same inside the container, where the readers of this layer do the work: bytes of the
// sheet and string parts, or of the .xls workbook stream, changed at random.
TEST_P(CutAndFlipped, ChangedContentGivesTheErrorOrCells) {
    const std::string file = GetParam();
    const bool xls = file.ends_with(".xls");
    const testfiles::Entries original =
        xls ? testfiles::ReadCompound(Fixture(file)) : testfiles::ReadZip(Fixture(file));
    testfiles::TempDir dir;
    const std::string path = dir.Path("changed-" + file);
    // VELMORA_FUZZ_ROUNDS runs more rounds, e.g. in a build with sanitizers.
    const char* more = std::getenv("VELMORA_FUZZ_ROUNDS");
    const int kRounds = more ? std::max(1, std::atoi(more)) : 300;
    std::mt19937 rng(7);
    int errors = 0;
    for (int round = 0; round < kRounds; ++round) {
        testfiles::Entries entries = original;
        for (auto& [name, content] : entries) {
            const bool target =
                xls ? name == "Workbook"
                    : (name.ends_with("sheet1.xml") || name.ends_with("sharedStrings.xml") ||
                       name == "content.xml");
            if (!target || content.empty()) continue;
            for (int k = 0; k < 3; ++k) content[rng() % content.size()] = static_cast<char>(rng());
        }
        if (xls) {
            testfiles::WriteCompound(path, entries);
        } else {
            testfiles::WriteZip(path, entries);
        }
        try {
            ReadAll(path);
        } catch (const workbook::Error&) {
            ++errors;
        }
    }
    // Some changes hit only text or numbers and read fine; many break the structure.
    EXPECT_GT(errors, kRounds / 10);
}

INSTANTIATE_TEST_SUITE_P(Producers, CutAndFlipped,
                         ::testing::Values("cases.xlsx", "cases.ods", "cases.xls"),
                         [](const auto& p) { return TestName(p.param); });

}  // namespace
