// The scanner of <sheetData> against expat over the whole part: the same cells or the same
// error for every snippet, whatever pieces the part comes in, and the snippets that the scanner
// must leave to expat.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "workbook/xlsx_sheet.h"

namespace {

using workbook::detail::DescribeSheet;
using workbook::detail::SheetRoad;

// Far above the 1,048,576 rows a sheet can have, so the limit ends no reading where it is passed.
constexpr uint32_t kAllRows = UINT32_MAX;

// A sound frame around the snippet: data goes inside <sheetData>, tail between its end and the end
// of the root. Snippets that need a different root, encoding or ending are written out in full
// instead.
std::string Part(const std::string& data, const std::string& tail = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<dimension ref=\"A1:C3\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
           "<sheetData>" +
           data + "</sheetData>" + tail + "</worksheet>";
}

// One snippet with the road expected to answer it; what names the snippet in the messages of
// failed checks.
struct Case {
    const char* what;
    std::string xml;
    SheetRoad road;  // the road that must give the answer
};

// Reads xml on both roads in pieces of every size from 1 to 17 bytes and whole, and expects
// the same answer on both; returns expat's for the whole part. (Expat's words for some faults
// depend on where its input is cut, so each road gets the same pieces, as from the archive.)
std::string SameOnBothRoads(const Case& c) {
    // Twenty sizes in all. Small pieces put the cuts inside tags, references and characters of
    // several bytes: "&#x10FFFF;" has 10 bytes, so no piece of 1 to 9 bytes can hold it whole. The
    // larger sizes let most snippets through with few cuts or none.
    std::vector<size_t> pieces = {c.xml.size(), 64, 4096};
    for (size_t n = 1; n <= 17; ++n) pieces.push_back(n);
    for (const size_t piece : pieces) {
        // Read anew for each size, not once before the loop, since expat's own message can change
        // with the cuts.
        const std::string expat = DescribeSheet(c.xml, piece, kAllRows, SheetRoad::Expat);
        // Receives the road that gave the answer in the end, which is Expat when the scanner was
        // asked but gave the sheet up.
        SheetRoad taken = SheetRoad::Expat;
        EXPECT_EQ(DescribeSheet(c.xml, piece, kAllRows, SheetRoad::Scanner, &taken), expat)
            << c.what << ", in pieces of " << piece;
        // Equal answers are not enough: a scanner that gave up on everything would still agree
        // with expat. This check tells a snippet it has to master from one it has to hand over.
        EXPECT_EQ(taken, c.road) << c.what << ", in pieces of " << piece;
    }
    return DescribeSheet(c.xml, c.xml.size(), kAllRows, SheetRoad::Expat);
}

TEST(SheetScan, ReadsWhatExpatReads) {
    // All of these must be answered by the scanner itself. Where references are missing, positions
    // follow from order: in the second snippet the first row fills A1 and B1, the next starts at
    // A2, and XFD2 then jumps to the last column a sheet has. The snippets with prefixes, foreign
    // elements and stray text check that these neither become cells nor disturb the values around
    // them. Two snippets below are picked by their index, 0 and 4, so a case inserted before them
    // shifts those checks.
    const std::vector<Case> cases = {
        {"numbers by reference",
         Part("<row r=\"1\" spans=\"1:2\"><c r=\"A1\" s=\"3\"><v>1.39</v></c>"
              "<c r=\"B1\"><v>-1.5E-7</v></c></row><row r=\"3\"><c r=\"C3\"><v> 12 </v></c></row>"),
         SheetRoad::Scanner},
        {"rows and cells without references",
         Part("<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c>"
              "<c r=\"XFD2\"><v>4</v></c></row>"),
         SheetRoad::Scanner},
        {"every type",
         Part("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c>"
              "<c r=\"C2\" t=\"b\"><v>1</v></c><c r=\"D2\" t=\"b\"><v>false</v></c>"
              "<c r=\"E2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"F2\" t=\"str\"><v>x_x0041_</v></c>"
              "<c r=\"G2\" t=\"d\"><v>2024-03-15T10:30:00</v></c>"
              "<c r=\"H2\" t=\"n\"><v></v></c><c r=\"I2\" t=\"s\"><v>2</v></c></row>"),
         SheetRoad::Scanner},
        {"inline strings with runs and readings",
         Part("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/></rPr>"
              "<t>Глу</t></r><r><t xml:space=\"preserve\">бина </t></r>"
              "<rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh></is></c>"
              "<c r=\"B1\" t=\"inlineStr\"><is><t>\xF0\x9F\x98\x80 a_x000D__x000A_b</t></is></c>"
              "<c r=\"C1\" t=\"inlineStr\"><v>from v</v></c></row>"),
         SheetRoad::Scanner},
        {"references and entities",
         Part("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lt;a&amp;b&gt; &quot;&apos;"
              "&#x41;&#66;&#x10FFFF;&#13;&#xd7ff;&#1041;</t></is></c>"
              "<c r=\"B1\"><v>&#x31;.5</v></c></row>"),
         SheetRoad::Scanner},
        {"formulas with and without values",
         Part(
             "<row r=\"1\"><c r=\"A1\"><f>SUM(B1:B9)</f><v>45</v></c>"
             "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2</f><v>90</v></c>"
             "<c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>3</v></c>"
             "<c r=\"D1\"><f>A1&amp;&quot;x&quot;</f></c>"
             "<c r=\"E1\" t=\"str\"><f>A1</f></c><c r=\"F1\"><f t=\"shared\" si=\"0\"/></c></row>"),
         SheetRoad::Scanner},
        {"empty elements and blanks",
         Part("\n  <row r=\"1\" >\n    <c r=\"A1\"/><c r = 'B1' t='n' ><v/></c>\r\n"
              "<c\tr=\"C1\"\n><v\n>7</v\n></c ></row><row r=\"2\"/>\n"
              "<row r=\"3\"><c t=\"inlineStr\"><is><t>a\r\nb\rc\r\r\n</t></is></c></row>"),
         SheetRoad::Scanner},
        {"prefixes, declarations and unknown attributes",
         "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<x:sheetData><x:row x:r=\"4\"><x:c r=\"A4\" xmlns:q=\"urn:q\" q:t=\"b\" x14ac:a=\"1\">"
         "<x:v>1</x:v></x:c><x:c xmlns=\"urn:other\" r=\"B4\"><x:v>2</x:v></x:c></x:row>"
         "</x:sheetData></x:worksheet>",
         SheetRoad::Scanner},
        {"unknown elements inside cells and rows",
         Part("<row r=\"1\"><c r=\"A1\"><extLst><ext uri=\"u\"><x/></ext></extLst><v>5</v></c>"
              "<extLst/>text<c r=\"B1\">between<v>6</v>after</c></row>"),
         SheetRoad::Scanner},
        {"a byte order mark and no declaration",
         "\xEF\xBB\xBF<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>",
         SheetRoad::Scanner},
        {"the tail: more elements and a second <sheetData>",
         Part("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
              "<mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>"
              "<sheetData><row><c><v>2</v></c></row></sheetData><!-- after -->"),
         SheetRoad::Scanner},
        {"brackets in texts",
         Part("<row r=\"1\"><c r=\"A1\"><f>Table1[[#This Row],[Au]]</f><v>2</v></c>"
              "<c r=\"B1\" t=\"str\"><v>[g/t] ]] ]&gt; ]</v></c></row>"),
         SheetRoad::Scanner},
        {"a later value for the same cell",
         Part("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>"
              "<row r=\"1\"><c r=\"B1\"><v>3</v></c></row>"),
         SheetRoad::Scanner},
    };
    // The returned text is not needed here, since the comparisons are made inside the function.
    for (const Case& c : cases) SameOnBothRoads(c);
    // The answers are cells: a number by its bits, texts decoded.
    EXPECT_EQ(SameOnBothRoads(cases[0]),
              "1 1 number 3ff63d70a3d70a3d\n1 2 number be8421f5f40d8376\n3 3 number "
              "4028000000000000\n");
    // Each line is row, column, kind and value. The references become characters in UTF-8: &#x41;
    // is A, &#66; is B, &#1041; is the two bytes D0 91, and &#x10FFFF;, the highest code point, is
    // F4 8F BF BF. &#13; stays a carriage return, whereas one written plainly would be read as a
    // line feed. In B1, &#x31;.5 is 1.5, whose bits are 3ff8000000000000.
    EXPECT_EQ(SameOnBothRoads(cases[4]),
              "1 1 text <a&b> \"'AB\xF4\x8F\xBF\xBF\r\xED\x9F\xBF\xD0\x91\n1 2 number "
              "3ff8000000000000\n");
}

TEST(SheetScan, LeavesToExpatWhatItIsNotSureOf) {
    // Little-endian UTF-16 with its mark in front. A zero byte after each character is the whole
    // conversion, which holds because the text is pure ASCII.
    std::string utf16 = "\xFF\xFE";
    for (const char c :
         std::string("<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>"))
        utf16 += {c, '\0'};
    // These are well-formed and have to give cells, but the scanner must hand each of them over.
    // The UTF-16 text is used twice, the second time without the two bytes of its mark, so that
    // the encoding shows only in the zero bytes.
    const std::vector<Case> cases = {
        {"a comment", Part("<row><!-- c --><c><v>1</v></c></row>"), SheetRoad::Expat},
        // Cells and texts read before the scanner gives up are read again, once.
        {"CDATA after some cells",
         Part("<row><c><v>1</v></c><c t=\"inlineStr\"><is><t>x</t></is></c><c><f>A1</f></c>"
              "</row><row><c t=\"str\"><v><![CDATA[a<b]]></v></c></row>"),
         SheetRoad::Expat},
        {"a processing instruction", Part("<row><?pi x?><c><v>1</v></c></row>"), SheetRoad::Expat},
        {"CDATA", Part("<row><c t=\"str\"><v><![CDATA[a<b]]></v></c></row>"), SheetRoad::Expat},
        {"another encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData><row><c "
         "t=\"inlineStr\"><is><t>\xE9</t></is></c></row></sheetData></worksheet>",
         SheetRoad::Expat},
        {"UTF-16", utf16, SheetRoad::Expat},
        {"UTF-16 without its mark", utf16.substr(2), SheetRoad::Expat},
        {"a tab in an attribute", Part("<row r=\"\t1\"><c><v>1</v></c></row>"), SheetRoad::Expat},
        {"a reference in an attribute", Part("<row r=\"&#49;\"><c><v>1</v></c></row>"),
         SheetRoad::Expat},
        {"a name beyond ASCII", Part("<row><c><v>1</v><д/></c></row>"), SheetRoad::Expat},
        {"a greater-than sign in a text", Part("<row><c t=\"str\"><v>a>b</v></c></row>"),
         SheetRoad::Expat},
    };
    for (const Case& c : cases) {
        const std::string cells = SameOnBothRoads(c);
        // Finding the prefix at position 0 means that the answer begins with cell A1. An error
        // text, or no cells at all, would fail here even though both roads agree on it.
        EXPECT_EQ(cells.rfind("1 1 ", 0), 0u) << c.what << ": " << cells;
    }
    // Apart from the list because a sheet without cells cannot begin with "1 1 ". The empty answer
    // also shows that an empty sheet is not an error.
    EXPECT_EQ(SameOnBothRoads({"an empty <sheetData/>", "<worksheet><sheetData/></worksheet>",
                               SheetRoad::Expat}),
              "");
    // Likewise, a part that has no <sheetData> gives no cells and no error.
    EXPECT_EQ(
        SameOnBothRoads({"no <sheetData>", "<worksheet><cols/></worksheet>", SheetRoad::Expat}),
        "");
}

TEST(SheetScan, HoldsNoLongTagAcrossPieces) {
    // Held whole in one piece, such a tag is read; cut by the end of a piece, the scanner would
    // have to hold it, and leaves the sheet to expat.
    const std::string xml =
        Part("<row><c r=\"A1\" x=\"" + std::string(70000, 'x') + "\"><v>1</v></c></row>");
    const std::string expat = DescribeSheet(xml, xml.size(), kAllRows, SheetRoad::Expat);
    // The long attribute is unknown and leaves no trace: the answer is the number 1 in A1.
    EXPECT_EQ(expat, "1 1 number 3ff0000000000000\n");
    // The tag has over 70,000 bytes and so runs through at least 17 pieces of 4096, while the
    // second size holds it whole.
    for (const size_t piece : {size_t{4096}, xml.size()}) {
        SheetRoad taken = SheetRoad::Expat;
        EXPECT_EQ(DescribeSheet(xml, piece, kAllRows, SheetRoad::Scanner, &taken), expat);
        // The cells are the same for both sizes; just the road differs, which keeps the scanner's
        // limit from being visible to a user of the sheet.
        EXPECT_EQ(taken, piece == xml.size() ? SheetRoad::Scanner : SheetRoad::Expat);
    }
}

TEST(SheetScan, GivesExpatsErrors) {
    // That is 229,370 bytes, one more than 7 * 32767. The case with "]]>" drops the first byte
    // again to have exactly 229,369, so that the length alone is no fault there and the brackets
    // are what must be reported.
    const std::string tooLong(7 * 32767 + 1, 'a');
    // A cell's error, after all the bytes before it have been checked, is the reading's on
    // either road; faults of the XML are told by expat.
    const std::vector<Case> cases = {
        {"a damaged reference", Part("<row><c r=\"A0\"><v>1</v></c></row>"), SheetRoad::Scanner},
        {"a number that is none", Part("<row><c><v>1,5</v></c></row>"), SheetRoad::Scanner},
        {"a row past the sheet", Part("<row r=\"1048577\"><c><v>1</v></c></row>"),
         SheetRoad::Scanner},
        {"an unknown type", Part("<row><c t=\"q\"><v>1</v></c></row>"), SheetRoad::Scanner},
        {"a missing shared string", Part("<row><c t=\"s\"><v>3</v></c></row>"), SheetRoad::Scanner},
        {"a text too long",
         Part("<row><c t=\"inlineStr\"><is><t>" + tooLong + "</t></is></c></row>"),
         SheetRoad::Scanner},
        // Expat refuses "]]>" before it takes the text before it, which alone fills a cell.
        {"a full text, then \"]]>\"",
         Part("<row><c t=\"inlineStr\"><is><t>" + tooLong.substr(1) + "]]></t></is></c></row>"),
         SheetRoad::Expat},
        {"tags that do not match", Part("<row><c><v>1</v></row>"), SheetRoad::Expat},
        {"a wrong end of <sheetData>",
         "<worksheet><sheetData><row><c><v>1</v></c></row></sheetDatum></worksheet>",
         SheetRoad::Expat},
        {"an attribute twice", Part("<row><c r=\"A1\" r=\"B1\"><v>1</v></c></row>"),
         SheetRoad::Expat},
        {"attributes run together", Part("<row><c r=\"A1\"t=\"n\"><v>1</v></c></row>"),
         SheetRoad::Expat},
        {"an unknown entity", Part("<row><c><v>&nbsp;1</v></c></row>"), SheetRoad::Expat},
        {"a reference to no character", Part("<row><c><v>&#0;</v></c></row>"), SheetRoad::Expat},
        {"a control character", Part("<row><c><v>1\x01</v></c></row>"), SheetRoad::Expat},
        {"bytes that are no UTF-8",
         Part("<row><c t=\"str\"><v>\xC3(\xED\xA0\x80\xEF\xBF\xBE</v></c></row>"),
         SheetRoad::Expat},
        {"the end inside <sheetData>", "<worksheet><sheetData><row><c><v>1</v></c>",
         SheetRoad::Expat},
        {"junk after the root", Part("<row><c><v>1</v></c></row>", "") + "<more/>",
         SheetRoad::Expat},
        {"a document type",
         "<!DOCTYPE worksheet><worksheet><sheetData><row><c><v>1</v></c></row></sheetData>"
         "</worksheet>",
         SheetRoad::Expat},
    };
    for (const Case& c : cases) {
        // Both roads have been compared on the full message by now, so the cause named in it is
        // the same on each, whatever the pieces.
        const std::string error = SameOnBothRoads(c);
        // What remains to check is the common beginning: an error, with the book's name and the
        // word damaged. A snippet that was wrongly read would give cells here instead.
        EXPECT_EQ(error.rfind("error: \"book.xlsx\": damaged: ", 0), 0u) << c.what << ": " << error;
    }
}

TEST(SheetScan, StopsAtTheRowLimitAsExpatDoes) {
    // Forty sound rows with one cell each, row r holding r in column A.
    std::string rows;
    for (int r = 1; r <= 40; ++r)
        rows +=
            "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
    // A fault past the limit is never reached on either road.
    const std::string xml =
        "<worksheet><sheetData>" + rows + "<row><c><v>41</v></c></row><row><c></worksheet>";
    // The limits are the first row, one in the middle and the last of the numbered rows. With 40,
    // the sound row 41 still stands between the limit and the broken tags.
    for (const uint32_t limit : {1u, 7u, 40u}) {
        const std::string expat = DescribeSheet(xml, xml.size(), limit, SheetRoad::Expat);
        // One cell a row and one line a cell, so the lines count the rows that were read: 7 for a
        // limit of 7.
        EXPECT_EQ(std::count(expat.begin(), expat.end(), '\n'), limit);
        // Pieces of 5 and 13 bytes make the limit fall at different places within a piece; the
        // whole part has the broken end in memory from the start.
        for (const size_t piece : {size_t{5}, size_t{13}, xml.size()}) {
            SheetRoad taken = SheetRoad::Expat;
            EXPECT_EQ(DescribeSheet(xml, piece, limit, SheetRoad::Scanner, &taken), expat);
            // Tags that do not match would send the sheet to expat, as in the test of errors
            // above. The scanner being the one to answer shows that it stopped before it met them.
            EXPECT_EQ(taken, SheetRoad::Scanner);
        }
    }
}

}  // namespace
