/*
 * Turns bytes and short strings from spreadsheet files into UTF-8 text, numbers and day counts.
 * Code points decoded here go through AppendUtf8, which swaps invalid ones for U+FFFD, so a bad
 * character does not cost the whole text. The parsers are strict instead: they return null unless
 * the input can be read to its end. The date and time parsers pass a position through small
 * helpers and leave fractions to ParseDecimal. Nothing is kept between calls.
 */
#include "workbook/text_util.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <memory>

namespace workbook::detail {

// The replacement comes first, so the branches see only code points that UTF-8 can carry. Each
// follower holds six bits: U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Does not check the text, so the count is right for valid UTF-8 alone. An "a", a euro sign and a
// four-byte emoji give 1 + 1 + 2 = 4.
size_t Utf16Length(std::string_view utf8) {
    size_t n = 0;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c & 0xC0) != 0x80) ++n;  // each code point starts with one byte that is no follower
        if (c >= 0xF0) ++n;           // four bytes: two code units
    }
    return n;
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + n is the index of the last follower, which must lie inside the text before the loop
        // reads it.
        if (i + n >= s.size()) return false;  // the sequence is cut off
        for (size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // kMin is indexed by the number of followers. The bytes C0 AF decode to 0x2F, below
        // kMin[1] = 0x80, so they are refused as overlong.
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

namespace {

// Windows-1251, bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
constexpr uint16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Lets a unique_ptr own the iconv handle. A unique_ptr skips its deleter only for null, while
// iconv_open reports failure as -1, so that value must be ruled out before the handle is stored.
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

}  // namespace

std::string Cp1251ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else if (c >= 0xC0) {
            AppendUtf8(out, 0x0410 + (c - 0xC0));
        } else {
            AppendUtf8(out, kCp1251High[c - 0x80]);
        }
    }
    return out;
}

std::string Latin1ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) AppendUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // An odd last byte has no partner and is dropped.
    const size_t n = bytes.size() / 2;
    auto unit = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
    };
    for (size_t i = 0; i < n; ++i) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const uint32_t v = unit(i + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                // When v is no low surrogate, it is not consumed and the next turn reads it again.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD there
    }
    return out;
}

// Tries the cheap ways first: ASCII unchanged, then the converters above, then iconv. A code page
// that iconv does not know is read as CP1252, and as Latin-1 if that is missing too.
std::string CodePageToUtf8(std::string_view s, int codePage) {
    bool ascii = true;
    for (const char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(s);
    if (codePage == 1251) return Cp1251ToUtf8(s);
    if (codePage == 1200 || codePage == 28591) return Latin1ToUtf8(s);
    std::string name;
    switch (codePage) {
        case 367:
            name = "ASCII";
            break;
        case 10000:
        case 32768:
            name = "MACINTOSH";
            break;
        case 32769:
            name = "CP1252";
            break;
        default:
            name = "CP" + std::to_string(codePage);
    }
    iconv_t raw = iconv_open("UTF-8", name.c_str());
    if (raw == reinterpret_cast<iconv_t>(-1)) raw = iconv_open("UTF-8", "CP1252");
    if (raw == reinterpret_cast<iconv_t>(-1)) return Latin1ToUtf8(s);
    std::unique_ptr<void, IconvCloser> cd(raw);

    std::string out;
    std::string in(s);
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char buf[1024];
    while (inLeft > 0) {
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        // Output made before an error is still in buf, so it is appended before the result is
        // judged. E2BIG only means that buf is full; the next turn goes on with an empty one.
        const size_t r = iconv(raw, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf, static_cast<size_t>(outPtr - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte the code page does not define.
            AppendUtf8(out, 0xFFFD);
            // iconv stops at the input it cannot convert, so stepping over a byte is what lets the
            // loop end.
            ++inPtr;
            --inLeft;
        }
    }
    return out;
}

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Days from 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, which puts the leap day at its end; January and
    // February belong to the year before.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are shifted to round down: year -1 falls in
    // era -1 with yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Months count from March = 0 to February = 11; the -3 wraps as unsigned and the sum wraps
    // back. For 1970-01-01, y is 1969, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 =
    // 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads exactly n digits at s[pos], advancing pos.
std::optional<int> Digits(std::string_view s, size_t& pos, size_t n) {
    // pos moves only on success. n must be small enough for an int; the callers ask for at most
    // six digits.
    if (pos + n > s.size()) return std::nullopt;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!IsDigit(s[pos + i])) return std::nullopt;
        v = v * 10 + (s[pos + i] - '0');
    }
    pos += n;
    return v;
}

// "hh:mm[:ss[.fff]]" at s[pos] as seconds.
std::optional<double> ClockSeconds(std::string_view s, size_t& pos) {
    const auto h = Digits(s, pos, 2);
    if (!h || pos >= s.size() || s[pos] != ':') return std::nullopt;
    ++pos;
    const auto mi = Digits(s, pos, 2);
    // Hour 24 is let through, so the end of a day can be written 24:00:00, which is 86400 seconds.
    if (!mi || *h > 24 || *mi > 59) return std::nullopt;
    double sec = 0;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        size_t end = pos;
        while (end < s.size() && (IsDigit(s[end]) || s[end] == '.')) ++end;
        const auto v = ParseDecimal(s.substr(pos, end - pos));
        if (!v || *v < 0 || *v >= 61) return std::nullopt;
        sec = *v;
        pos = end;
    }
    return *h * 3600.0 + *mi * 60.0 + sec;
}

// Accepts the end of the text, Z, or an offset such as +hh:mm or -hhmm. The offset is not applied:
// 10:30:00+02:00 still counts as 10:30.
bool ZoneOrEnd(std::string_view s, size_t pos) {
    if (pos == s.size()) return true;
    if (s[pos] == 'Z') return pos + 1 == s.size();
    if (s[pos] == '+' || s[pos] == '-') {
        ++pos;
        if (!Digits(s, pos, 2)) return false;
        if (pos < s.size() && s[pos] == ':') ++pos;
        return Digits(s, pos, 2).has_value() && pos == s.size();
    }
    return false;
}

}  // namespace

namespace {

// A decimal of at most 15 digits with at most 22 after the point ("1.39", "-20"), the form of
// nearly every number in a sheet: its digits as a whole number and the power of ten to divide
// by are both exact doubles, so the one division rounds as from_chars rounds the decimal. Null
// for any other form.
std::optional<double> ShortDecimal(std::string_view s, bool negative) {
    // 1e22 is the largest power of ten that a double holds exactly, so the table must not grow
    // past it.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t digits = 0;
    size_t count = 0;
    size_t i = negative ? 1 : 0;
    const size_t intBegin = i;
    // A very long run may wrap digits around, but the count test below then turns the form down.
    for (; i < s.size() && IsDigit(s[i]); ++i, ++count) digits = digits * 10 + (s[i] - '0');
    if (i == intBegin || count > 15) return std::nullopt;
    size_t after = 0;
    if (i < s.size()) {
        if (s[i] != '.') return std::nullopt;
        const size_t fracBegin = ++i;
        for (; i < s.size() && IsDigit(s[i]) && count <= 15; ++i, ++count)
            digits = digits * 10 + (s[i] - '0');
        after = i - fracBegin;
        if (i != s.size() || after == 0 || count > 15 || after > 22) return std::nullopt;
    }
    // For "1.39" this is 139 / 100. The sign is put on last, so "-0" becomes a negative zero, as
    // from_chars gives.
    const double v = static_cast<double>(digits) / kPowers[after];
    return negative ? -v : v;
}

}  // namespace

// Drops a leading plus, which from_chars does not take, and tries ShortDecimal first. A null from
// there means only that the form is not its own, as with "1.5e3" or ".5", so the text goes on to
// from_chars.
std::optional<double> ParseDecimal(std::string_view s) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const size_t firstDigit = (!s.empty() && s.front() == '-') ? 1 : 0;
    if (s.size() <= firstDigit) return std::nullopt;
    if (!IsDigit(s[firstDigit]) && s[firstDigit] != '.') return std::nullopt;  // no inf, nan
    if (const auto shortOne = ShortDecimal(s, firstDigit == 1)) return shortOne;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, which refuses "12,5"; "1e999" fails as out of range.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// from_chars takes no sign for an unsigned type, so "-1" and "+1" are refused, as are "12a" and
// values past 2^64 - 1.
std::optional<uint64_t> ParseUnsigned(std::string_view s) {
    s = Trim(s);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> ParseIsoDateTime(std::string_view s) {
    s = Trim(s);
    size_t pos = 0;
    // A date starts with at least four year digits, so a colon in third place means a bare time.
    // "10:30:00" gives 37800 / 86400 = 0.4375.
    if (s.size() >= 3 && s[2] == ':') {
        const auto sec = ClockSeconds(s, pos);
        if (!sec || !ZoneOrEnd(s, pos)) return std::nullopt;
        return *sec / 86400.0;
    }
    bool negativeYear = false;
    if (!s.empty() && s[0] == '-') {
        negativeYear = true;
        ++pos;
    }
    size_t yearEnd = pos;
    while (yearEnd < s.size() && IsDigit(s[yearEnd])) ++yearEnd;
    if (yearEnd - pos < 4 || yearEnd - pos > 6) return std::nullopt;
    const auto year = Digits(s, pos, yearEnd - pos);
    if (!year || pos >= s.size() || s[pos] != '-') return std::nullopt;
    ++pos;
    const auto month = Digits(s, pos, 2);
    if (!month || pos >= s.size() || s[pos] != '-') return std::nullopt;
    ++pos;
    const auto day = Digits(s, pos, 2);
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    const int64_t y = negativeYear ? -int64_t{*year} : int64_t{*year};
    // The days are subtracted as integers and then made a double: 2024-03-15 gives 45366, and with
    // T10:30:00 it becomes 45366.4375.
    double days = static_cast<double>(
        DaysFromCivil(y, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) -
        DaysFromCivil(1899, 12, 30));
    if (pos < s.size() && (s[pos] == 'T' || s[pos] == ' ')) {
        ++pos;
        const auto sec = ClockSeconds(s, pos);
        if (!sec) return std::nullopt;
        days += *sec / 86400.0;
    }
    if (!ZoneOrEnd(s, pos)) return std::nullopt;
    return days;
}

// Sums the parts in seconds and divides once at the end: "-P1DT2H" gives 86400 + 7200 = 93600
// seconds, about -1.0833 days.
std::optional<double> ParseIsoDuration(std::string_view s) {
    s = Trim(s);
    size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && s[pos] == '-') {
        negative = true;
        ++pos;
    }
    if (pos >= s.size() || s[pos] != 'P') return std::nullopt;
    ++pos;
    double seconds = 0;
    bool inTime = false;
    bool any = false;
    while (pos < s.size()) {
        if (s[pos] == 'T') {
            if (inTime) return std::nullopt;
            inTime = true;
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < s.size() && (IsDigit(s[end]) || s[end] == '.')) ++end;
        // A unit needs a number before it and a number a unit after it, so "PTH" and "PT10" are
        // refused. This also keeps s[end] inside the text.
        if (end == pos || end == s.size()) return std::nullopt;
        const auto v = ParseDecimal(s.substr(pos, end - pos));
        if (!v) return std::nullopt;
        const char unit = s[end];
        if (!inTime && unit == 'D') {
            seconds += *v * 86400.0;
        } else if (inTime && unit == 'H') {
            seconds += *v * 3600.0;
        } else if (inTime && unit == 'M') {
            seconds += *v * 60.0;
        } else if (inTime && unit == 'S') {
            seconds += *v;
        } else {
            return std::nullopt;  // years and months have no fixed length
        }
        any = true;
        pos = end + 1;
    }
    if (!any) return std::nullopt;
    const double days = seconds / 86400.0;
    return negative ? -days : days;
}

std::string DecodeOoxmlEscapes(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // The code unit of an escape at s[i], or -1.
    auto escapeAt = [&](size_t i) -> int {
        if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
        int v = 0;
        for (size_t k = 2; k < 6; ++k) {
            const int h = hex(s[i + k]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // What was written is not scanned again. In "_x005F_x000D_" the first seven characters
        // give "_" and the rest, "x000D_", lacks its leading underscore, so the result is the
        // literal "_x000D_".
        const int u = escapeAt(i);
        if (u < 0) {
            out += s[i++];
            continue;
        }
        i += 7;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A character beyond U+FFFF comes as two escapes in a row: "_xD83D__xDE00_" gives
            // U+1F600. Without a fitting second one, the first becomes U+FFFD and reading goes on
            // right after it.
            const int v = escapeAt(i);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) +
                                    (static_cast<uint32_t>(v) - 0xDC00));
                i += 7;
                continue;
            }
        }
        AppendUtf8(out, static_cast<uint32_t>(u));
    }
    return out;
}

}  // namespace workbook::detail
