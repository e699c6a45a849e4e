#pragma once

#include <string>

namespace workbook {

// The value of one cell, as a spreadsheet program holds it.
struct Value {
    enum class Kind { Empty, Number, Text, Bool, Other };

    Kind kind = Kind::Empty;
    double number = 0.0;   // Kind::Number
    bool boolean = false;  // Kind::Bool
    std::string text;  // Kind::Text (UTF-8); Kind::Other: the spreadsheet's text, e.g. "#DIV/0!"
    std::string otherType;  // Kind::Other: the name of the value's type, e.g. "Error"

    static Value Empty() { return {}; }
    static Value Number(double v) {
        Value r;
        r.kind = Kind::Number;
        r.number = v;
        return r;
    }
    static Value Text(std::string s) {
        Value r;
        r.kind = Kind::Text;
        r.text = std::move(s);
        return r;
    }
    static Value Bool(bool b) {
        Value r;
        r.kind = Kind::Bool;
        r.boolean = b;
        return r;
    }
    static Value ErrorValue(std::string s) {
        Value r;
        r.kind = Kind::Other;
        r.text = std::move(s);
        r.otherType = "Error";
        return r;
    }

    bool operator==(const Value&) const = default;
};

}  // namespace workbook
