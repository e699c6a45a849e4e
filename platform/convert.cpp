#include "platform/convert.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Accepts ASCII digits only, where QChar::isDigit would take those of other scripts too; the casts
// to char and the subtractions of '0' below depend on this.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The text without the spaces and tabs around it.
QStringView TrimBlanks(QStringView text) {
    // The result is a view into the caller's text, which must outlive it. A text of blanks only
    // moves begin up to end and gives an empty view.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

[[noreturn]] void ThrowNotFloat(const QString& text) {
    throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(QuotedStart(text)),
                ErrorKind::NotAFloat);
}

[[noreturn]] void ThrowNotInt(const QString& text) {
    throw Error(QStringLiteral("'%1' is not a valid integer value").arg(QuotedStart(text)),
                ErrorKind::NotAnInteger);
}

// Reads a real written as: optional sign, digits with at most one separator (at least one digit),
// optional exponent. Returns false for anything else and for values too large for a double.
// Unit is char16_t (a QString's units) or unsigned char (UTF-8 bytes, with an ASCII separator:
// the bytes of other characters are never digits, signs or separators, so both read alike).
template <typename Unit>
bool ParseFloat(const Unit* s, size_t n, char16_t separator, double& result) {
    const auto is = [](Unit u, char c) { return u == static_cast<Unit>(c); };
    const auto digit = [](Unit u) { return u >= Unit('0') && u <= Unit('9'); };
    size_t i = 0;
    bool negative = false;
    if (i < n && (is(s[i], '+') || is(s[i], '-'))) {
        negative = is(s[i], '-');
        ++i;
    }

    // An ASCII copy with '.', so that the reading does not depend on the C library's locale:
    // "0" when there are no whole digits, the digits, the fraction, the exponent.
    char stack[96];
    std::string heap;
    char* ascii = stack;
    if (n + 3 > sizeof stack) {
        heap.resize(n + 3);
        ascii = heap.data();
    }
    ascii[0] = '0';
    size_t len = 1;
    const size_t intBegin = len;
    for (; i < n && digit(s[i]); ++i) ascii[len++] = static_cast<char>(s[i]);
    const size_t intEnd = len;
    size_t fracBegin = len;
    size_t fracEnd = len;
    if (i < n && s[i] == separator) {
        ++i;
        ascii[len++] = '.';
        fracBegin = len;
        for (; i < n && digit(s[i]); ++i) ascii[len++] = static_cast<char>(s[i]);
        fracEnd = len;
        if (fracEnd == fracBegin) len = fracBegin - 1;  // no fraction digits: no point either
    }
    if (intEnd == intBegin && fracEnd == fracBegin) return false;

    // Exponent.
    size_t expBegin = len;
    size_t expEnd = len;
    bool expNegative = false;
    if (i < n && (is(s[i], 'E') || is(s[i], 'e'))) {
        ++i;
        if (i < n && (is(s[i], '+') || is(s[i], '-'))) {
            expNegative = is(s[i], '-');
            ++i;
        }
        ascii[len++] = 'e';
        if (expNegative) ascii[len++] = '-';
        expBegin = len;
        for (; i < n && digit(s[i]); ++i) ascii[len++] = static_cast<char>(s[i]);
        expEnd = len;
        if (expEnd == expBegin) return false;
    }
    if (i != n) return false;

    const char* first = intEnd == intBegin ? ascii : ascii + intBegin;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(first, ascii + len, value, std::chars_format::general);
    if (ptr != ascii + len) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the order of magnitude tells which.
        // Too small reads as zero, too large fails.
        std::int64_t exponent = 0;
        for (size_t d = expBegin; d < expEnd; ++d) {
            exponent = std::min<std::int64_t>(exponent * 10 + (ascii[d] - '0'), 1'000'000'000);
        }
        if (expNegative) exponent = -exponent;
        const std::string_view whole(ascii + intBegin, intEnd - intBegin);
        const std::string_view fraction(ascii + fracBegin, fracEnd - fracBegin);
        const size_t firstSig = whole.find_first_not_of('0');
        std::int64_t order = 0;
        if (firstSig != std::string_view::npos) {
            order = static_cast<std::int64_t>(whole.size() - firstSig);
        } else {
            const size_t firstFrac = fraction.find_first_not_of('0');
            order = firstFrac == std::string_view::npos ? -1'000'000'000'000  // all zeros
                                                        : -static_cast<std::int64_t>(firstFrac);
        }
        if (order + exponent > 0) return false;
        value = 0.0;
    } else if (ec != std::errc()) {
        return false;
    }
    if (std::isinf(value)) return false;
    result = negative ? -value : value;
    return true;
}

bool ParseFloat(QStringView s, QChar separator, double& result) {
    return ParseFloat(s.utf16(), static_cast<size_t>(s.size()), separator.unicode(), result);
}

// The UTF-8 form of a separator, at most 3 bytes.
struct SeparatorBytes {
    char bytes[4] = {};
    size_t size = 0;
    explicit SeparatorBytes(QChar separator) {
        const char16_t c = separator.unicode();
        if (c < 0x80) {
            bytes[size++] = static_cast<char>(c);
        } else if (c < 0x800) {
            bytes[size++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes[size++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
};

// Appends text to out, at p, returning the new end.
char* Put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// The text of a finite, non-zero value in the general format with 15 significant digits, the
// way printf's %.15g rounds it (plain notation for decimal exponents -5 < e < 15 of the rounded
// value, no trailing zeros); the exponent as "E20", "E-5".
char* FormatRounded(double value, const SeparatorBytes& separator, char* out) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (ec != std::errc()) return out;
    size_t size = static_cast<size_t>(end - buffer);
    {
        // Near the largest double, 15 digits can round past it ("1.79769313486232e+308"), and
        // that text would not read back. Such a number is written rounded towards zero instead.
        double back = 0.0;
        const auto [p, rc] = std::from_chars(buffer, end, back);
        (void)p;
        if (rc == std::errc::result_out_of_range && std::fabs(value) > 1.0) {
            size_t last = std::string_view(buffer, size).find('e');
            if (last == std::string_view::npos) last = size;
            // Take one unit off the last digit of the mantissa, borrowing as needed.
            for (size_t i = last; i-- > 0;) {
                if (buffer[i] < '0' || buffer[i] > '9') continue;
                if (buffer[i] > '0') {
                    --buffer[i];
                    break;
                }
                buffer[i] = '9';
            }
        }
    }
    const std::string_view raw(buffer, size);
    const size_t ePos = raw.find('e');
    for (const char c : raw.substr(0, ePos)) {
        if (c == '.') {
            out = Put(out, std::string_view(separator.bytes, separator.size));
        } else {
            *out++ = c;
        }
    }
    if (ePos != std::string_view::npos) {
        // "e+20" -> "E20", "e-05" -> "E-5"
        size_t p = ePos + 1;
        *out++ = 'E';
        if (raw[p] == '-') *out++ = '-';
        if (raw[p] == '+' || raw[p] == '-') ++p;
        while (p + 1 < raw.size() && raw[p] == '0') ++p;
        out = Put(out, raw.substr(p));
    }
    return out;
}

// The text of a value of the plain notation (1e-4 <= |value| < 1e15) that is a decimal of at most
// six places and 15 digits, as workbooks mostly hold: D / 10^k for the least k whose D (at most
// 15 digits, below 2^53) gives back the value, since then D and 10^k are exact and their
// quotient is the correctly rounded D * 10^-k, as reading its text gives it. That text is
// printf's, as in FormatShort; nullptr for any other value.
char* FormatDecimal(double value, const SeparatorBytes& separator, char* out) {
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e15)) return nullptr;
    for (int k = 0; k < 7; ++k) {
        const double scaled = magnitude * kPowers[k];
        if (scaled >= 1e15) return nullptr;
        const auto digits = static_cast<std::int64_t>(std::nearbyint(scaled));
        if (static_cast<double>(digits) / kPowers[k] != magnitude) continue;
        char buffer[24];
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, digits).ptr;
        const auto count = static_cast<int>(end - buffer);
        if (value < 0) *out++ = '-';
        if (count > k) {
            out = Put(out, std::string_view(buffer, static_cast<size_t>(count - k)));
        } else {
            *out++ = '0';
        }
        if (k > 0) {
            out = Put(out, std::string_view(separator.bytes, separator.size));
            for (int i = count; i < k; ++i) *out++ = '0';
            const int fraction = std::min(count, k);
            out = Put(out, std::string_view(end - fraction, static_cast<size_t>(fraction)));
        }
        return out;
    }
    return nullptr;
}

// The text of a normal value whose shortest round-trip form has at most 15 significant digits;
// nullptr for any other value. %.15g rounds such a value to those very digits (the double lies
// nearer to them than half a unit of the 15th digit), so the text is FormatRounded's, made
// without its slower rounding, and it reads back as the value itself.
char* FormatShort(double value, const SeparatorBytes& separator, char* out) {
    if (!std::isnormal(value)) return nullptr;
    char buffer[40];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc()) return nullptr;
    // "-d.ddde-XX": the sign, the digits, the decimal exponent.
    const char* p = buffer;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[20];
    int count = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p == '.') continue;
        if (count == 15) return nullptr;
        digits[count++] = *p;
    }
    if (p == end) return nullptr;
    ++p;
    const bool expNegative = *p == '-';
    ++p;
    int exponent = 0;
    for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    if (expNegative) exponent = -exponent;

    const std::string_view sep(separator.bytes, separator.size);
    if (negative) *out++ = '-';
    if (exponent < -4 || exponent >= 15) {
        *out++ = digits[0];
        if (count > 1) {
            out = Put(out, sep);
            out = Put(out, std::string_view(digits + 1, static_cast<size_t>(count - 1)));
        }
        *out++ = 'E';
        if (exponent < 0) *out++ = '-';
        const auto [e, rc] = std::to_chars(out, out + 8, exponent < 0 ? -exponent : exponent);
        (void)rc;
        return e;
    }
    if (exponent >= 0) {
        const int whole = exponent + 1;
        for (int i = 0; i < whole; ++i) *out++ = i < count ? digits[i] : '0';
        if (count > whole) {
            out = Put(out, sep);
            out = Put(out, std::string_view(digits + whole, static_cast<size_t>(count - whole)));
        }
        return out;
    }
    *out++ = '0';
    out = Put(out, sep);
    for (int i = 0; i < -exponent - 1; ++i) *out++ = '0';
    return Put(out, std::string_view(digits, static_cast<size_t>(count)));
}

}  // namespace

QString QuotedStart(const QString& text) {
    constexpr qsizetype kShown = 40;
    // Texts of up to 48 units stay whole, so a cut always removes more than the few characters it
    // would save by the ellipsis; 49 units become 40 and the ellipsis.
    if (text.size() <= kShown + 8) return text;
    qsizetype cut = kShown;
    if (text[cut - 1].isHighSurrogate()) --cut;  // never split a character in two
    return text.left(cut) + QChar(0x2026);
}

QString QuotedPath(const QString& path) {
    constexpr qsizetype kWhole = 255;
    if (path.size() <= kWhole) return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QuotedStart(path);
    return QuotedStart(path.left(slash)) + QLatin1Char('/') + QuotedStart(path.mid(slash + 1));
}

QChar DecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

double StrToFloat(const QString& text) { return StrToFloat(text, DecimalSeparator()); }

std::optional<double> EitherSeparatorNumber(const QString& text) {
    QString t = text.trimmed();
    t.replace(',', '.');
    bool ok = false;
    const double value = t.toDouble(&ok);  // the C locale: a point
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

double StrToFloat(QStringView text, QChar separator) {
    double value = 0.0;
    // The message quotes the text as it was passed in, with its surrounding blanks.
    if (!ParseFloat(TrimBlanks(text), separator, value)) ThrowNotFloat(text.toString());
    return value;
}

int StrToInt(const QString& text) {
    const QStringView s = TrimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    // Catches the empty text, blanks only and a sign on its own, which the digit loop would
    // otherwise turn into 0.
    if (i == s.size()) ThrowNotInt(text);
    // Magnitude limit: 2^31 for negative numbers, 2^31 - 1 otherwise.
    const std::int64_t limit =
        static_cast<std::int64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    std::int64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) ThrowNotInt(text);
        magnitude = magnitude * 10 + (s[i].unicode() - '0');
        // Checked after each digit, so magnitude never exceeds ten times the limit plus 9 and
        // cannot overflow 64 bits, however long the text. "-2147483648" passes, "2147483648" does
        // not.
        if (magnitude > limit) ThrowNotInt(text);
    }
    // Negated while still 64 bits wide, since 2^31 itself does not fit an int.
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QString FloatToStr(double value) { return FloatToStr(value, DecimalSeparator()); }

QString FloatToStr(double value, QChar separator) {
    char text[kFloatTextMax];
    const size_t size = FormatFloat(value, separator, text);
    if (separator.unicode() < 0x80) return QString::fromLatin1(text, static_cast<qsizetype>(size));
    return QString::fromUtf8(text, static_cast<qsizetype>(size));
}

size_t FormatFloat(double value, QChar separator, char* out, double* readsAs) {
    const auto put = [&](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return text.size();
    };
    if (std::isnan(value)) return put("NAN");
    if (std::isinf(value)) return put(value > 0 ? "INF" : "-INF");
    if (value == 0.0) {  // negative zero too
        if (readsAs != nullptr) *readsAs = 0.0;
        return put("0");
    }
    const SeparatorBytes bytes(separator);
    const char* end = FormatDecimal(value, bytes, out);
    if (end == nullptr) end = FormatShort(value, bytes, out);
    if (end != nullptr) {
        if (readsAs != nullptr) *readsAs = value;
        return static_cast<size_t>(end - out);
    }
    const size_t size = static_cast<size_t>(FormatRounded(value, bytes, out) - out);
    if (readsAs != nullptr && !ReadFloat(std::string_view(out, size), separator, *readsAs))
        *readsAs = std::numeric_limits<double>::quiet_NaN();  // never: the text is a number
    return size;
}

bool ReadFloat(std::string_view utf8, QChar separator, double& value) {
    if (separator.unicode() >= 0x80) {
        return ParseFloat(
            TrimBlanks(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))),
            separator, value);
    }
    size_t begin = 0;
    size_t end = utf8.size();
    while (begin < end && (utf8[begin] == ' ' || utf8[begin] == '\t')) ++begin;
    while (end > begin && (utf8[end - 1] == ' ' || utf8[end - 1] == '\t')) --end;
    return ParseFloat(reinterpret_cast<const unsigned char*>(utf8.data()) + begin, end - begin,
                      separator.unicode(), value);
}

QString IntToStr(int value) { return QString::number(value); }

double Divide(double a, double b) {
    if (b == 0.0) {
        if (a == 0.0 || std::isnan(a))
            throw Error(QStringLiteral("Invalid floating point operation"),
                        ErrorKind::InvalidOperation);
        throw Error(QStringLiteral("Floating point division by zero"), ErrorKind::DivisionByZero);
    }
    if (std::isinf(a) && std::isinf(b))
        throw Error(QStringLiteral("Invalid floating point operation"),
                    ErrorKind::InvalidOperation);
    return a / b;
}

// Halves go by the parity of the floor: 2.5 has floor 2 and stays 2, 3.5 has floor 3 and gives 4,
// -2.5 has floor -3 and gives -2. NaN gives 0.
int RoundHalfEven(double value) {
    constexpr double kMin = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double kMax = static_cast<double>(std::numeric_limits<int>::max());
    if (std::isnan(value)) return 0;
    // Values outside the int range saturate before the cast, because converting an out-of-range
    // double to int is undefined.
    if (value <= kMin) return std::numeric_limits<int>::min();
    if (value >= kMax) return std::numeric_limits<int>::max();
    const double floor = std::floor(value);
    const double diff = value - floor;  // exact for |value| < 2^31
    double rounded = floor;
    if (diff > 0.5) {
        rounded = floor + 1.0;
    } else if (diff == 0.5) {
        rounded = std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
    }
    return static_cast<int>(std::min(rounded, kMax));
}

QString VarToStr(const workbook::Value& value) {
    using Kind = workbook::Value::Kind;
    switch (value.kind) {
        case Kind::Empty:
            return QString();
        case Kind::Number:
            return FloatToStr(value.number);
        case Kind::Bool:
            return value.boolean ? QStringLiteral("True") : QStringLiteral("False");
        case Kind::Text:
        case Kind::Other:
            return QString::fromStdString(value.text);
    }
    return QString();
}

double VarToFloat(const workbook::Value& value) {
    using Kind = workbook::Value::Kind;
    auto fail = [](const QString& type) -> double {
        throw Error(
            QStringLiteral("Could not convert variant of type (%1) into type (Double)").arg(type),
            ErrorKind::NotConvertible);
    };
    switch (value.kind) {
        case Kind::Empty:
            return 0.0;
        case Kind::Number:
            if (!std::isfinite(value.number)) ThrowNotFloat(FloatToStr(value.number));
            return value.number;
        case Kind::Bool:
            return value.boolean ? -1.0 : 0.0;
        case Kind::Text: {
            double result = 0.0;
            const QString text = QString::fromStdString(value.text);
            if (!ParseFloat(TrimBlanks(text), DecimalSeparator(), result)) {
                return fail(QStringLiteral("OleStr"));
            }
            return result;
        }
        case Kind::Other:
            return fail(value.otherType.empty() ? QStringLiteral("Error")
                                                : QString::fromStdString(value.otherType));
    }
    return fail(QStringLiteral("Error"));
}

}  // namespace platform
