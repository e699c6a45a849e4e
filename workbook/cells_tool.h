#pragma once

// The lines of velmora-cells: a workbook as the import sees it, one line per non-empty cell.

#include <iosfwd>
#include <string>
#include <string_view>

#include "workbook/value.h"

namespace workbook {

// The shortest text that reads back as the same double, with a decimal point ("12.5",
// "45366", "1e-07").
std::string FormatNumber(double v);
// The text with tab, line feed, carriage return and backslash written as \t, \n, \r and \\.
std::string EscapeText(std::string_view text);
// "sheet<TAB>row<TAB>column<TAB>kind<TAB>value" without the line end; kind is number, text,
// bool or other. An empty value gives an empty line.
std::string FormatCellLine(int sheet, int row, int col, const Value& value);

// Writes the lines of every sheet of the file to out and returns 0; when the file cannot be
// read, writes nothing to out, one line with the error to err, and returns 1.
int RunCellsTool(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace workbook
