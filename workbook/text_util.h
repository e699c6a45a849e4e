#pragma once

// Small conversions shared by the readers: text encodings, numbers and dates in the forms
// the file formats write them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace workbook::detail {

// Appends code point cp as UTF-8 (an invalid code point as U+FFFD).
void AppendUtf8(std::string& out, uint32_t cp);
bool IsValidUtf8(std::string_view s);
// The length of a UTF-8 text in UTF-16 code units (a code point beyond U+FFFF counts two).
size_t Utf16Length(std::string_view utf8);
// Windows-1251 (Cyrillic) to UTF-8.
std::string Cp1251ToUtf8(std::string_view s);
// ISO 8859-1 (the 8-bit strings of .xls BIFF8) to UTF-8.
std::string Latin1ToUtf8(std::string_view s);
// UTF-16LE code units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);
// An 8-bit text in a Windows code page (a .xls CODEPAGE value) to UTF-8.
std::string CodePageToUtf8(std::string_view s, int codePage);

// A number written with a decimal point and an optional exponent, surrounding blanks allowed
// ("12.5", "1E-007", "-3", "1.5e+20"). Nothing else: no comma, no "inf".
std::optional<double> ParseDecimal(std::string_view s);
// A non-negative whole number in decimal digits only.
std::optional<uint64_t> ParseUnsigned(std::string_view s);

// Days since 1899-12-30 of an ISO 8601 date, optionally with a time ("2024-03-15",
// "2024-03-15T10:30:00.5", a trailing zone is ignored), or of a bare time ("10:30:00").
std::optional<double> ParseIsoDateTime(std::string_view s);
// An ISO 8601 duration as a fraction of days ("PT10H30M00S", "-P1DT2H", "PT0.5S").
std::optional<double> ParseIsoDuration(std::string_view s);

// Undoes the _xHHHH_ escapes of Office Open XML strings ("_x000D_" is a carriage return,
// "_x005F_" a literal underscore).
std::string DecodeOoxmlEscapes(std::string_view s);

}  // namespace workbook::detail
