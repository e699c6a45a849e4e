// The plain scanner gives the same numbers whichever way the XML is cut into pieces.
#include "bench/plain_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A sheet with cells of every kind the scanner meets: numbers, an index of a shared string, an
// inline string, a formula with its value, and elements whose names start like "v".
const std::string kSheet =
    "<?xml version=\"1.0\"?><worksheet><sheetData>"
    "<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\" t=\"s\"><v>3</v></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"B2\"><f>A1*2</f>"
    "<v>-2.25e-3</v></c></row><vm/><values/>"
    "<row r=\"3\"><c r=\"A3\"><v>12345678.875</v></c><c r=\"B3\"><v>abc</v></c></row>"
    "</sheetData></worksheet>";
constexpr size_t kNumbers = 4;
constexpr double kSum = 1.5 + 3 + -2.25e-3 + 12345678.875;

struct Scanned {
    size_t count, bad;
    double sum;
    bool finished;
};

Scanned ScanInPieces(const std::string& xml, size_t first, size_t piece) {
    bench::PlainScan scan;
    scan.Feed(xml.data(), first);
    for (size_t at = first; at < xml.size(); at += piece)
        scan.Feed(xml.data() + at, std::min(piece, xml.size() - at));
    return {scan.count, scan.bad, scan.sum, scan.Finish()};
}

TEST(PlainScan, ReadsTheSameNumbersWhereverThePiecesAreCut) {
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, kSheet.size()}) {
        for (size_t first = 0; first <= kSheet.size(); ++first) {
            SCOPED_TRACE("first piece " + std::to_string(first) + ", then " +
                         std::to_string(piece));
            const Scanned s = ScanInPieces(kSheet, first, piece);
            EXPECT_EQ(s.count, kNumbers);
            EXPECT_EQ(s.bad, 1u);
            EXPECT_EQ(s.sum, kSum);
            EXPECT_TRUE(s.finished);
        }
    }
}

TEST(PlainScan, ANumberLongerThanThePieceJoinIsReadWhole) {
    // 400 digits after the point: longer than what is joined from the next piece at first.
    const std::string xml = "<c><v>0." + std::string(400, '5') + "</v></c><c><v>2</v></c>";
    for (size_t first : {size_t{4}, size_t{5}, size_t{100}, size_t{300}}) {
        SCOPED_TRACE(first);
        const Scanned s = ScanInPieces(xml, first, 300);
        EXPECT_EQ(s.count, 2u);
        EXPECT_EQ(s.sum, 0.5555555555555556 + 2);
        EXPECT_TRUE(s.finished);
    }
}

TEST(PlainScan, AnXmlEndingInsideAValueIsUnfinished) {
    bench::PlainScan scan;
    const std::string xml = "<c><v>1</v></c><c><v>2.5";
    scan.Feed(xml.data(), xml.size());
    EXPECT_EQ(scan.count, 1u);
    EXPECT_FALSE(scan.Finish());
}

}  // namespace
