#pragma once

// The cells of an .xlsx worksheet part. Its <sheetData> element, nearly all of a large part, is
// read by a scanner of its own; the rest of the part goes through expat, and so does a whole
// sheet that the scanner is not sure of or that has an error.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "workbook/book_base.h"
#include "workbook/sheet_store.h"
#include "workbook/text_util.h"

namespace workbook::detail {

inline constexpr int kXlsxMaxRow = 1048576;
inline constexpr int kXlsxMaxCol = 16384;

// The most bytes that the text of one cell takes as the part writes it: an _xHHHH_ escape, seven
// bytes, is the longest form of one UTF-16 code unit (UTF-8 takes at most three).
inline constexpr size_t kMaxWrittenText = 7 * kMaxCellChars;

// Appends a piece of a cell's text as written, refusing it as soon as it is longer than the
// longest text a cell can hold could be written.
template <typename F>
void AppendWritten(std::string& text, std::string_view piece, F&& tooLong) {
    if (text.size() + piece.size() > kMaxWrittenText) tooLong();
    text.append(piece);
}

// A cell's text as written, decoded; too long for a cell, tooLong() is called.
template <typename F>
std::string DecodedText(std::string_view written, F&& tooLong) {
    std::string text = DecodeOoxmlEscapes(written);
    if (Utf16Length(text) > kMaxCellChars) tooLong();
    return text;
}

// Hands the pieces of a part, in order, to the sink it is given.
using PartSink = std::function<void(const char*, size_t)>;
using PartSource = std::function<void(const PartSink&)>;

struct XlsxSheetPart {
    std::string path;  // the workbook's, for the errors
    std::string part;
    int number = 1;  // from 1, for the errors
    uint32_t sstBase = 0;
    uint32_t sstCount = 0;
};

enum class SheetRoad {
    Scanner,  // the scanner over <sheetData>, expat over the rest
    Expat,    // expat over the whole part
};

// Reads the cells of the sheet into builder, whose texts go to pool. On the Scanner road, a
// sheet that the scanner is not sure of, or one with an error other than a cell's (of the XML,
// the rest of the part or the archive), is read again on the Expat road, which then gives the
// cells or the error. gave, when not null, is told the road that gave the cells or the error.
// Throws Error, and passes on what builder throws.
void ReadXlsxSheet(const PartSource& source, const XlsxSheetPart& sheet, SheetBuilder& builder,
                   StringPool& pool, SheetRoad road, SheetRoad* gave = nullptr);

// For comparing the roads: the cells of a worksheet part, given to the reading in pieces of
// piece bytes, with the shared strings "a", "" and "b", down to row lastRow: one line per cell
// (row, column, kind and value, a number by its bits), or the error's text. taken, when given,
// tells which road gave the answer.
std::string DescribeSheet(std::string_view xml, size_t piece, uint32_t lastRow, SheetRoad road,
                          SheetRoad* taken = nullptr);

}  // namespace workbook::detail
