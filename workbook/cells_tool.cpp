/*
 * Turns a workbook into tab-separated lines, one cell to a line. RunCellsTool opens the book and
 * walks its sheets, passing each visited cell to FormatCellLine, which picks the number or text
 * formatter by the value's kind. The lines gather in memory and go out only after the whole book
 * has been read and closed.
 */
#include "workbook/cells_tool.h"

#include <charconv>
#include <ostream>

#include "workbook/workbook.h"

namespace workbook {

std::string FormatNumber(double v) {
    char buf[64];
    // Without a precision argument, to_chars gives the shortest form that reads back exactly, and
    // it ignores the locale.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return "?";
    return std::string(buf, end);
}

std::string EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            // Doubling the backslash keeps the escapes reversible: a real tab becomes \t, while a
            // backslash followed by the letter t becomes \\t.
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string FormatCellLine(int sheet, int row, int col, const Value& value) {
    std::string kind;
    std::string text;
    switch (value.kind) {
        case Value::Kind::Empty:
            return {};
        case Value::Kind::Number:
            kind = "number";
            text = FormatNumber(value.number);
            break;
        case Value::Kind::Text:
            kind = "text";
            text = EscapeText(value.text);
            break;
        case Value::Kind::Bool:
            kind = "bool";
            text = value.boolean ? "TRUE" : "FALSE";
            break;
        case Value::Kind::Other:
            kind = "other";
            text = EscapeText(value.text);
            break;
    }
    return std::to_string(sheet) + '\t' + std::to_string(row) + '\t' + std::to_string(col) + '\t' +
           kind + '\t' + text;
}

int RunCellsTool(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string lines;
    try {
        const auto book = Workbook::Open(path);
        const int sheets = book->SheetCount();
        for (int s = 1; s <= sheets; ++s) {
            book->ForEachCell(s, [&](int row, int col, const Value& v) {
                lines += FormatCellLine(s, row, col, v);
                lines += '\n';
            });
        }
        // Closing inside the try means that an Error from it also leaves out untouched and returns
        // 1.
        book->Close();
    } catch (const Error& e) {
        err << e.what() << '\n';
        return 1;
    }
    out << lines;
    return 0;
}

}  // namespace workbook
