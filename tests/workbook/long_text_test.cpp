// Texts longer than a spreadsheet cell holds (32,767 characters, counted in UTF-16 code units as
// the spreadsheet programs count them), in each format: refused with the file's name, and refused
// while the text is being read, so that a small file cannot make the reading hold gigabytes.

#include <gtest/gtest.h>

#include <string>

#include "test_files.h"
#include "workbook/workbook.h"

namespace {

using testfiles::AllCells;
using testfiles::CellAt;
using testfiles::Entries;
using testfiles::OdsParts;
using testfiles::Record;
using testfiles::U16;
using testfiles::U32;
using testfiles::U8;
using testfiles::Worksheet;
using testfiles::XlsxParts;
using workbook::Fault;
using workbook::Value;
using workbook::Workbook;

constexpr size_t kMostChars = 32767;
constexpr const char* kTooLong = "more than 32767 characters";

std::string Repeat(const std::string& piece, size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

std::string Sst(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           items + "</sst>";
}

// A sheet whose B1 holds shared string 0.
Entries XlsxWithSharedString(const std::string& sst) {
    return XlsxParts({Worksheet("<row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c></row>")}, sst);
}

std::string OdsTextCell(const std::string& cell) {
    return "<table:table table:name=\"S\"><table:table-row>" + cell +
           "</table:table-row></table:table>";
}

// A BIFF8 SST record with one string of n 8-bit characters c, split over CONTINUE records as
// the records' size asks (8,224 bytes of body at most).
std::string XlsSharedString(size_t n, char c) {
    constexpr size_t kMostBody = 8224;
    std::string body = U32(1) + U32(1) + U16(static_cast<unsigned>(n)) + U8(0);
    size_t left = n;
    const size_t first = std::min(left, kMostBody - body.size());
    body.append(first, c);
    left -= first;
    std::string records = Record(0x00FC, body);
    while (left > 0) {
        const size_t take = std::min(left, kMostBody - 1);
        records += Record(0x003C, U8(0) + std::string(take, c));
        left -= take;
    }
    return records;
}

class LongText : public ::testing::Test {
  protected:
    // The text of cell (1, 2) of the first sheet of the file, or the error's text.
    struct Reading {
        std::string text;
        std::string error;
        Fault fault = Fault::Closed;
    };
    Reading Read(const std::string& name, const Entries& entries) {
        const std::string path = dir_.Path(name);
        testfiles::WriteZip(path, entries);
        return ReadPath(path);
    }
    Reading ReadPath(const std::string& path) {
        Reading r;
        try {
            const auto book = Workbook::Open(path);
            r.text = book->Cell(1, 1, 2).text;
        } catch (const workbook::Error& e) {
            r.error = e.what();
            r.fault = e.fault();
        }
        return r;
    }
    testfiles::TempDir dir_;
};

TEST_F(LongText, XlsxTextsUpToACellsLengthAndNoLonger) {
    const std::string zhe = "\xD0\x96";            // Ж: two bytes, one code unit
    const std::string smile = "\xF0\x9F\x98\x80";  // 😀: four bytes, two code units
    struct Case {
        const char* what;
        Entries entries;
        size_t chars;  // the text's length when it reads; 0 when refused
    };
    const std::vector<Case> cases = {
        {"a shared string of a cell's length",
         XlsxWithSharedString(Sst("<si><t>" + Repeat(zhe, kMostChars) + "</t></si>")), kMostChars},
        {"the same length in escapes, seven bytes a character",
         XlsxWithSharedString(Sst("<si><t>" + Repeat("_x0416_", kMostChars) + "</t></si>")),
         kMostChars},
        {"a shared string one character longer",
         XlsxWithSharedString(Sst("<si><t>" + std::string(kMostChars + 1, 'a') + "</t></si>")), 0},
        {"a shared string of 40,000 characters in two runs",
         XlsxWithSharedString(Sst("<si><r><t>" + std::string(20000, 'a') + "</t></r><r><t>" +
                                  std::string(20000, 'b') + "</t></r></si>")),
         0},
        {"characters beyond the first plane count twice",
         XlsxWithSharedString(Sst("<si><t>" + Repeat(smile, kMostChars / 2 + 1) + "</t></si>")), 0},
        {"an inline string",
         XlsxParts({Worksheet("<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>" +
                              std::string(40000, 'a') + "</t></is></c></row>")}),
         0},
        {"a formula's text result",
         XlsxParts({Worksheet("<row r=\"1\"><c r=\"B1\" t=\"str\"><f>A1</f><v>" +
                              std::string(40000, 'a') + "</v></c></row>")}),
         0},
    };
    for (const Case& c : cases) {
        const Reading r = Read("book.xlsx", c.entries);
        if (c.chars != 0) {
            EXPECT_EQ(r.error, "") << c.what;
            EXPECT_FALSE(r.text.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(r.fault, Fault::Damaged) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(kTooLong), std::string::npos) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find("book.xlsx"), std::string::npos) << c.what << ": " << r.error;
    }
}

TEST_F(LongText, AnXlsxBombIsRefusedInsideItsString) {
    // 64 MiB of one letter packs into some 64 KiB. The part stops in the middle of the string,
    // so that a reading that held the whole string would report the cut instead: the refusal
    // must come while the string is read, and the reading holds no more than a cell's text.
    const std::string sst =
        Sst("").substr(0, Sst("").size() - 6) + "<si><t>" + std::string(size_t{64} << 20, 'A');
    const Reading r = Read("bomb.xlsx", XlsxWithSharedString(sst));
    EXPECT_EQ(r.fault, Fault::Damaged) << r.error;
    EXPECT_NE(r.error.find(kTooLong), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("bomb.xlsx"), std::string::npos) << r.error;
}

TEST_F(LongText, ATagOfMegabytesIsRefusedBeforeItIsHeldWhole) {
    // The XML parser keeps a tag whole until it ends, and goes over it again with each piece
    // that comes: a tag of gigabytes would take as much memory and hours. No tag of a
    // workbook comes near 8 MiB; 16 MiB is refused for its size, before it ends.
    const std::string huge(size_t{16} << 20, 'A');
    struct Case {
        const char* what;
        std::string name;
        Entries entries;
    };
    const std::vector<Case> cases = {
        {"an .ods string value", "book.ods",
         OdsParts(OdsTextCell("<table:table-cell/><table:table-cell office:value-type=\"string\" "
                              "office:string-value=\"" +
                              huge + "\"/>"))},
        {"an attribute of an .xlsx cell", "book.xlsx",
         XlsxParts({Worksheet("<row r=\"1\"><c r=\"B1\" x=\"" + huge + "\"><v>1</v></c></row>")})},
        {"a comment in the shared strings", "book.xlsx",
         XlsxWithSharedString(Sst("<!--" + huge + "--><si><t>a</t></si>"))},
    };
    for (const Case& c : cases) {
        const Reading r = Read(c.name, c.entries);
        EXPECT_EQ(r.fault, Fault::Damaged) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find("longer than 8 MiB"), std::string::npos)
            << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.name), std::string::npos) << c.what << ": " << r.error;
    }
}

TEST_F(LongText, OdsTextsUpToACellsLengthAndNoLonger) {
    struct Case {
        const char* what;
        std::string cell;
        bool reads;
    };
    const std::vector<Case> cases = {
        {"a paragraph of a cell's length",
         "<table:table-cell/><table:table-cell office:value-type=\"string\"><text:p>" +
             std::string(kMostChars, 'a') + "</text:p></table:table-cell>",
         true},
        {"a paragraph one character longer",
         "<table:table-cell/><table:table-cell office:value-type=\"string\"><text:p>" +
             std::string(kMostChars + 1, 'a') + "</text:p></table:table-cell>",
         false},
        {"two paragraphs that the line break between them makes one character too long",
         "<table:table-cell/><table:table-cell office:value-type=\"string\"><text:p>" +
             std::string(kMostChars / 2, 'a') + "</text:p><text:p>" +
             std::string(kMostChars / 2 + 1, 'b') + "</text:p></table:table-cell>",
         false},
        {"marked-up spaces",
         "<table:table-cell/><table:table-cell><text:p><text:s text:c=\"40000\"/>x</text:p>"
         "</table:table-cell>",
         false},
        {"a string value",
         "<table:table-cell/><table:table-cell office:value-type=\"string\" "
         "office:string-value=\"" +
             std::string(40000, 'a') + "\"/>",
         false},
    };
    for (const Case& c : cases) {
        const Reading r = Read("book.ods", OdsParts(OdsTextCell(c.cell)));
        if (c.reads) {
            EXPECT_EQ(r.error, "") << c.what;
            EXPECT_EQ(r.text.size(), kMostChars) << c.what;
            continue;
        }
        EXPECT_EQ(r.fault, Fault::Damaged) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(kTooLong), std::string::npos) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find("book.ods"), std::string::npos) << c.what << ": " << r.error;
    }
}

TEST_F(LongText, XlsSharedStringsUpToACellsLengthAndNoLonger) {
    const std::string path = dir_.Path("book.xls");
    const std::string b1 = Record(0x00FD, U16(0) + U16(1) + U16(0) + U32(0));  // LABELSST at B1
    for (const size_t n : {kMostChars, kMostChars + 1, size_t{65535}}) {
        testfiles::WriteCompound(
            path, {{"Workbook",
                    testfiles::BiffStream(true, XlsSharedString(n, 'q'), {{"Sheet1", 0, b1}})}});
        const Reading r = ReadPath(path);
        if (n <= kMostChars) {
            EXPECT_EQ(r.error, "") << n;
            EXPECT_EQ(r.text, std::string(n, 'q')) << n;
            continue;
        }
        EXPECT_EQ(r.fault, Fault::Damaged) << n << ": " << r.error;
        EXPECT_NE(r.error.find(kTooLong), std::string::npos) << n << ": " << r.error;
        EXPECT_NE(r.error.find("book.xls"), std::string::npos) << n << ": " << r.error;
    }
}

}  // namespace
