// .xls records built in the test: every record the reader knows, strings split over
// CONTINUE records, BIFF5, and damage.

#include <gtest/gtest.h>

#include "test_files.h"
#include "workbook/workbook.h"

using namespace std::string_literals;

namespace {

using testfiles::AllCells;
using testfiles::BiffSheet;
using testfiles::BiffStream;
using testfiles::CellAt;
using testfiles::F64;
using testfiles::Record;
using testfiles::Str16;
using testfiles::Str8;
using testfiles::U16;
using testfiles::U32;
using testfiles::U8;
using workbook::Fault;
using workbook::Value;
using workbook::Workbook;

constexpr uint16_t kContinue = 0x003C;

// Row and column from 0, then format index 0.
std::string At(unsigned row, unsigned col) { return U16(row) + U16(col) + U16(0); }
std::string Number(unsigned row, unsigned col, double v) {
    return Record(0x0203, At(row, col) + F64(v));
}
std::string Rk(unsigned row, unsigned col, uint32_t rk) {
    return Record(0x027E, At(row, col) + U32(rk));
}
std::string LabelSst(unsigned row, unsigned col, uint32_t i) {
    return Record(0x00FD, At(row, col) + U32(i));
}
std::string BoolErr(unsigned row, unsigned col, unsigned value, bool error) {
    return Record(0x0205, At(row, col) + U8(value) + U8(error ? 1 : 0));
}
// A FORMULA record with its cached result (8 bytes), then flags, chain and an empty formula.
std::string Formula(unsigned row, unsigned col, const std::string& result) {
    return Record(0x0006, At(row, col) + result + U16(0) + U32(0) + U16(0));
}
std::string Special(unsigned type, unsigned value) {
    return U8(type) + U8(0) + U8(value) + U8(0) + U8(0) + U8(0) + U16(0xFFFF);
}

class Xls : public ::testing::Test {
  protected:
    std::unique_ptr<Workbook> Open(const std::string& stream,
                                   const std::string& name = "Workbook") {
        const std::string path = dir_.Path("book.xls");
        testfiles::WriteCompound(path, {{name, stream}});
        return Workbook::Open(path);
    }
    workbook::Error ErrorOf(const std::string& stream, const std::string& name = "Workbook") {
        try {
            const auto book = Open(stream, name);
            for (int s = 1; s <= book->SheetCount(); ++s) AllCells(*book, s);
        } catch (const workbook::Error& e) {
            return e;
        }
        ADD_FAILURE() << "no error";
        return workbook::Error(Fault::Closed, "");
    }
    testfiles::TempDir dir_;
};

TEST_F(Xls, NumbersInEveryEncoding) {
    const std::string records =
        Number(0, 0, 1e-07) + Rk(0, 1, 0x40290000u) +  // 12.5, the upper bits of a double
        Rk(0, 2, 0x405F4001u) +                        // 125 / 100
        Rk(0, 3, (7u << 2) | 2u) +                     // an integer
        Rk(0, 4, 0xFFFFFFF6u) +                        // the integer -3
        Rk(0, 5, (10001u << 2) | 3u) +                 // an integer / 100
        // MULRK: three cells of row 2 from column B on, each with its format index.
        Record(0x00BD, U16(1) + U16(1) + U16(0) + U32((1u << 2) | 2u) + U16(0) + U32(0x40290000u) +
                           U16(0) + U32((5u << 2) | 3u) + U16(3)) +
        Record(0x0201, At(2, 0)) +                                   // BLANK
        Record(0x00BE, U16(2) + U16(1) + U16(0) + U16(0) + U16(2));  // MULBLANK
    const auto book = Open(BiffStream(true, "", {{"Sheet1", 0, records}}));
    EXPECT_EQ(book->FileFormat(), workbook::Format::Xls);
    const std::vector<CellAt> expected = {
        {1, 1, Value::Number(1e-07)}, {1, 2, Value::Number(12.5)}, {1, 3, Value::Number(1.25)},
        {1, 4, Value::Number(7)},     {1, 5, Value::Number(-3)},   {1, 6, Value::Number(100.01)},
        {2, 2, Value::Number(1)},     {2, 3, Value::Number(12.5)}, {2, 4, Value::Number(0.05)},
    };
    EXPECT_EQ(AllCells(*book, 1), expected);
}

TEST_F(Xls, SharedStringsSplitOverContinueRecords) {
    // String 0 starts in the SST record with 8-bit characters and goes on in a CONTINUE
    // record with 16-bit ones; string 1 has formatting runs that are themselves split; string
    // 2 starts at the beginning of a record; string 3 has phonetic data; string 4 goes on
    // after a filler byte.
    const std::string sst =
        Record(0x00FC, U32(5) + U32(5) + U16(8) + U8(0) + "abcdef") +
        Record(kContinue, U8(1) + U16(0x0416) + U16(0x0416) +  // "ЖЖ"
                              U16(3) + U8(0x08) + U16(2) + "xyz" + U32(0) + U16(0)) +
        Record(kContinue, U16(0) +  // the last two bytes of the runs
                              Str16(u"Привет")) +
        Record(kContinue, U16(2) + U8(0x04) + U32(3) + "ok" + "\x01\x02\x03" +
                              // String 4 ends its record with an odd filler byte.
                              U16(3) + U8(1) + U16(0x0430) + U8(0)) +
        Record(kContinue, U8(1) + U16(0x0431) + U16(0x0432));
    const std::string records = LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + LabelSst(1, 0, 2) +
                                LabelSst(1, 1, 3) + LabelSst(2, 0, 4);
    const auto book = Open(BiffStream(true, sst, {{"Sheet1", 0, records}}));
    const std::vector<CellAt> expected = {
        {1, 1, Value::Text("abcdefЖЖ")}, {1, 2, Value::Text("xyz")}, {2, 1, Value::Text("Привет")},
        {2, 2, Value::Text("ok")},       {3, 1, Value::Text("абв")},
    };
    EXPECT_EQ(AllCells(*book, 1), expected);
}

TEST_F(Xls, LabelsTruthValuesErrorsAndFormulaResults) {
    // clang-format off
    const std::string records =
        Record(0x0204, At(0, 0) + Str16(u"Длина")) +   // LABEL
        Record(0x0204, At(0, 1) + Str8("m\xE9ter")) +  // 8-bit characters are ISO 8859-1
        BoolErr(1, 0, 1, false) + BoolErr(1, 1, 0, false) + BoolErr(1, 2, 0x07, true) +
        BoolErr(1, 3, 0x2A, true) +
        Formula(2, 0, F64(25)) +
        Formula(2, 1, Special(1, 1)) +     // TRUE
        Formula(2, 2, Special(2, 0x0F)) +  // #VALUE!
        Formula(2, 3, Special(3, 0)) +     // an empty text
        Formula(2, 4, Special(0, 0)) +     // a text, in the STRING record that follows,
        Record(0x04BC, "") +               // after a shared formula,
        Record(0x0207, U16(6) + U8(0) + "abc") +  // and goes on in a CONTINUE record
        Record(kContinue, U8(1) + U16(0x0416) + "d\0e\0"s);
    // clang-format on
    const auto book = Open(BiffStream(true, "", {{"Sheet1", 0, records}}));
    const std::vector<CellAt> expected = {
        {1, 1, Value::Text("Длина")},
        {1, 2, Value::Text("méter")},
        {2, 1, Value::Bool(true)},
        {2, 2, Value::Bool(false)},
        {2, 3, Value::ErrorValue("#DIV/0!")},
        {2, 4, Value::ErrorValue("#N/A")},
        {3, 1, Value::Number(25)},
        {3, 2, Value::Bool(true)},
        {3, 3, Value::ErrorValue("#VALUE!")},
        {3, 5, Value::Text("abcЖde")},
    };
    EXPECT_EQ(AllCells(*book, 1), expected);
}

TEST_F(Xls, SheetKindsAndEmbeddedCharts) {
    // A chart inside a worksheet brings its own BOF and EOF; its records are no cells.
    const std::string chart = Record(0x0809, U16(0x0600) + U16(0x0020) + std::string(12, '\0')) +
                              Number(5, 5, 99) + Record(0x000A, "");
    const auto book = Open(BiffStream(true, "",
                                      {{"Data", 0, Number(0, 0, 1) + chart + Number(1, 0, 2)},
                                       {"Chart1", 2, ""},
                                       {"Module1", 6, ""},
                                       {"Last", 0, Number(65535, 255, 3)}}));
    ASSERT_EQ(book->SheetCount(), 3);  // a Visual Basic module is no sheet
    EXPECT_EQ(book->SheetName(3), "Last");
    const std::vector<CellAt> data = {{1, 1, Value::Number(1)}, {2, 1, Value::Number(2)}};
    EXPECT_EQ(AllCells(*book, 1), data);
    EXPECT_TRUE(AllCells(*book, 2).empty());
    EXPECT_THROW(book->Cell(2, 1, 1), workbook::Error);
    EXPECT_EQ(book->Cell(3, 65536, 256), Value::Number(3));
    EXPECT_EQ(book->MaxRow(), 65536);
    EXPECT_EQ(book->MaxColumn(), 256);
}

TEST_F(Xls, Biff5WithItsCodePage) {
    // Excel 5 and 95: a "Book" stream, 8-bit texts in the workbook's code page (1251 here).
    const std::string globals = Record(0x0042, U16(1251));
    const std::string records =
        Record(0x0204, At(0, 0) + U16(6) + "\xC3\xEB\xF3\xE1\xE8\xED") +  // LABEL "Глубин"
        Rk(0, 1, (3u << 2) | 2u) + Formula(1, 0, Special(0, 0)) +
        Record(0x0207, U16(3) + "\xE4\xE0\xE0");  // "даа"
    const auto book = Open(BiffStream(false, globals, {{"\xCB\xE8\xF1\xF2", 0, records}}), "Book");
    EXPECT_EQ(book->SheetName(1), "Лист");
    EXPECT_EQ(book->Cell(1, 1, 1), Value::Text("Глубин"));
    EXPECT_EQ(book->Cell(1, 1, 2), Value::Number(3));
    EXPECT_EQ(book->Cell(1, 2, 1), Value::Text("даа"));
    EXPECT_EQ(book->MaxRow(), 16384);
    EXPECT_THROW(book->Cell(1, 16385, 1), workbook::Error);
}

TEST_F(Xls, DamagedAndEncrypted) {
    struct Bad {
        const char* what;
        std::string stream;
        Fault fault;
        const char* text;
    };
    const std::string ok = Number(0, 0, 1);
    std::string farSheet = BiffStream(true, "", {{"S", 0, ok}});
    farSheet.replace(farSheet.find(std::string("\x85\x00", 2)) + 4, 4, U32(1u << 30));
    std::string atGlobals = BiffStream(true, "", {{"S", 0, ok}});
    atGlobals.replace(atGlobals.find(std::string("\x85\x00", 2)) + 4, 4, U32(0));
    const std::string cut = BiffStream(true, "", {{"S", 0, ok}});  // without its last EOF below
    const std::vector<Bad> cases = {
        {"password",
         BiffStream(true, Record(0x002F, U16(1) + std::string(52, '\0')), {{"S", 0, ok}}),
         Fault::Encrypted, "password"},
        {"column past the sheet", BiffStream(true, "", {{"S", 0, Number(0, 300, 1)}}),
         Fault::Damaged, "outside the sheet"},
        {"missing shared string", BiffStream(true, "", {{"S", 0, LabelSst(0, 0, 5)}}),
         Fault::Damaged, "shared string 5"},
        {"record too long",
         BiffStream(true, "", {{"S", 0, U16(0x0203) + U16(9000) + std::string(9000, 'x')}}),
         Fault::Damaged, "longer than any record"},
        {"short record", BiffStream(true, "", {{"S", 0, Record(0x0203, U16(0))}}), Fault::Damaged,
         "too short"},
        {"sheet outside the stream", farSheet, Fault::Damaged, "outside the workbook stream"},
        {"sheet at the globals", atGlobals, Fault::Damaged, "does not start where"},
        {"cut sheet", cut.substr(0, cut.size() - 4), Fault::Damaged, "cut short"},
        {"cut shared strings",
         BiffStream(true, Record(0x00FC, U32(1) + U32(1) + U16(50) + U8(0) + "abc"),
                    {{"S", 0, ok}}),
         Fault::Damaged, "shared strings are cut short"},
        {"no globals", Number(0, 0, 1), Fault::Damaged, "BOF"},
        {"no sheets", BiffStream(true, "", {}), Fault::Damaged, "no sheets"},
    };
    for (const Bad& b : cases) {
        const workbook::Error e = ErrorOf(b.stream);
        EXPECT_EQ(e.fault(), b.fault) << b.what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(b.text), std::string::npos)
            << b.what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find("book.xls"), std::string::npos) << e.what();
    }
}

TEST_F(Xls, CompoundFilesWithoutAWorkbook) {
    const std::string path = dir_.Path("book.xls");
    testfiles::WriteCompound(path, {{"WordDocument", "x"}});
    try {
        Workbook::Open(path);
        FAIL();
    } catch (const workbook::Error& e) {
        EXPECT_EQ(e.fault(), Fault::NotAWorkbook);
    }
    // A password-protected .xlsx is a compound file holding the encrypted package.
    testfiles::WriteCompound(path, {{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}});
    try {
        Workbook::Open(path);
        FAIL();
    } catch (const workbook::Error& e) {
        EXPECT_EQ(e.fault(), Fault::Encrypted);
    }
}

}  // namespace
