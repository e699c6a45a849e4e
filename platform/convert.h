#pragma once

#include <QChar>
#include <QString>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "workbook/value.h"

namespace platform {

// What went wrong, for code that answers some errors in a way of its own; the text is for the
// user and is never compared.
enum class ErrorKind {
    Other,             // any other error of the program
    NotAFloat,         // a text (or a cell value) that is no real number
    NotAnInteger,      // a text that is no 32-bit integer
    DivisionByZero,    // x / 0 with x != 0
    InvalidOperation,  // 0 / 0, and infinity / infinity
    NotConvertible,    // a cell value of a kind that has no number
};

// The program's error type: its text is what the user sees in the error box.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& text, ErrorKind kind = ErrorKind::Other)
        : std::runtime_error(text.toStdString()), kind_(kind) {}
    QString Text() const { return QString::fromUtf8(what()); }
    ErrorKind Kind() const { return kind_; }

  private:
    ErrorKind kind_;
};

// A text as an error message quotes it: as it stands when short, else its first 40 characters
// followed by "…", so that every message fits an error box.
QString QuotedStart(const QString& text);
// A file's name or path as a message quotes it: as it stands up to 255 characters (the longest
// name a file can have), else the start of its folder and of its own name, each as QuotedStart
// gives it.
QString QuotedPath(const QString& path);

// Decimal separator of the current QLocale (the default locale; tests set it).
QChar DecimalSeparator();

// Text to real: surrounding blanks ignored; optional sign, digits with at most one decimal
// separator (the locale's), at least one digit, optional exponent. Nothing else.
// Throws Error("'<text>' is not a valid floating point value").
double StrToFloat(const QString& text);
// The same with the separator given, for reading many texts in one go.
double StrToFloat(QStringView text, QChar separator);
// A number typed with either decimal separator, "0,1" and "0.1" alike (blanks around ignored,
// whatever the locale); none when the text is not a finite number.
std::optional<double> EitherSeparatorNumber(const QString& text);

// Text to 32-bit integer; throws Error("'<text>' is not a valid integer value").
int StrToInt(const QString& text);

// General format, up to 15 significant digits, locale separator, no trailing zeros.
QString FloatToStr(double value);
// The same with the separator given, for writing many numbers in one go.
QString FloatToStr(double value, QChar separator);
// The most bytes that FormatFloat writes.
inline constexpr size_t kFloatTextMax = 40;
// FloatToStr's text as UTF-8 into out (room for kFloatTextMax bytes), returning its length, with
// no QString made: for writing many numbers straight into a grid's column. With readsAs given,
// a finite value also gives there the number that its text reads back as with the same
// separator (StrToFloat): the value itself, or the value rounded to 15 digits.
size_t FormatFloat(double value, QChar separator, char* out, double* readsAs = nullptr);
// Reads a UTF-8 text as StrToFloat(text, separator) reads it, without a QString; false where
// StrToFloat throws.
bool ReadFloat(std::string_view utf8, QChar separator, double& value);
QString IntToStr(int value);

// a / b, raising "Floating point division by zero" (a != 0, b == 0) and
// "Invalid floating point operation" (0 / 0) instead of giving infinities or NaN.
double Divide(double a, double b);

// Round to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

// Variant conversions of spreadsheet cell values.
// Text: empty -> "", number -> FloatToStr, truth value -> "True"/"False", text as is,
// other -> its text.
QString VarToStr(const workbook::Value& value);
// Number: empty -> 0, number as is, false -> 0, true -> -1, text read in the locale;
// anything else (and a text that is no number) throws
// Error("Could not convert variant of type (<type>) into type (Double)"). A number that is not
// finite throws Error("'INF' is not a valid floating point value") (or '-INF', 'NAN'): no
// infinity or NaN leaves this function.
double VarToFloat(const workbook::Value& value);

}  // namespace platform
