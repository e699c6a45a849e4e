#include "platform/convert.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace platform {

namespace {

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The text without the spaces and tabs around it.
QStringView TrimBlanks(QStringView text) {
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
bool ParseFloat(QStringView s, QChar separator, double& result) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }

    std::string intDigits;
    std::string fracDigits;
    bool seenSeparator = false;
    for (; i < n; ++i) {
        const QChar c = s[i];
        if (IsDigit(c)) {
            (seenSeparator ? fracDigits : intDigits).push_back(static_cast<char>(c.unicode()));
        } else if (c == separator && !seenSeparator) {
            seenSeparator = true;
        } else {
            break;
        }
    }
    if (intDigits.empty() && fracDigits.empty()) return false;

    // Exponent.
    std::string expDigits;
    bool expNegative = false;
    if (i < n && (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
            expNegative = s[i] == QLatin1Char('-');
            ++i;
        }
        for (; i < n && IsDigit(s[i]); ++i) expDigits.push_back(static_cast<char>(s[i].unicode()));
        if (expDigits.empty()) return false;
    }
    if (i != n) return false;

    // An ASCII copy with '.', so that the reading does not depend on the C library's locale.
    std::string ascii = intDigits.empty() ? std::string("0") : intDigits;
    if (!fracDigits.empty()) {
        ascii.push_back('.');
        ascii += fracDigits;
    }
    if (!expDigits.empty()) {
        ascii.push_back('e');
        if (expNegative) ascii.push_back('-');
        ascii += expDigits;
    }

    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value,
                                           std::chars_format::general);
    if (ptr != ascii.data() + ascii.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the order of magnitude tells which.
        // Too small reads as zero, too large fails.
        std::int64_t exponent = 0;
        for (char d : expDigits) {
            exponent = std::min<std::int64_t>(exponent * 10 + (d - '0'), 1'000'000'000);
        }
        if (expNegative) exponent = -exponent;
        const size_t firstSig = intDigits.find_first_not_of('0');
        std::int64_t order = 0;
        if (firstSig != std::string::npos) {
            order = static_cast<std::int64_t>(intDigits.size() - firstSig);
        } else {
            const size_t firstFrac = fracDigits.find_first_not_of('0');
            order = firstFrac == std::string::npos ? -1'000'000'000'000  // all zeros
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

}  // namespace

QString QuotedStart(const QString& text) {
    constexpr qsizetype kShown = 40;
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
    if (i == s.size()) ThrowNotInt(text);
    // Magnitude limit: 2^31 for negative numbers, 2^31 - 1 otherwise.
    const std::int64_t limit =
        static_cast<std::int64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    std::int64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) ThrowNotInt(text);
        magnitude = magnitude * 10 + (s[i].unicode() - '0');
        if (magnitude > limit) ThrowNotInt(text);
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QString FloatToStr(double value) { return FloatToStr(value, DecimalSeparator()); }

QString FloatToStr(double value, QChar separator) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0.0) return QStringLiteral("0");  // negative zero too

    // Round to 15 significant digits as printf's %.15g does: it also picks plain notation for
    // decimal exponents -5 < e < 15 of the rounded value and drops trailing zeros.
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (ec != std::errc()) return QString();
    std::string raw(buffer, end);
    {
        // Near the largest double, 15 digits can round past it ("1.79769313486232e+308"), and
        // that text would not read back. Such a number is written rounded towards zero instead.
        double back = 0.0;
        const auto [p, rc] = std::from_chars(raw.data(), raw.data() + raw.size(), back);
        (void)p;
        if (rc == std::errc::result_out_of_range && std::fabs(value) > 1.0) {
            size_t last = raw.find('e');
            if (last == std::string::npos) last = raw.size();
            // Take one unit off the last digit of the mantissa, borrowing as needed.
            for (size_t i = last; i-- > 0;) {
                if (raw[i] < '0' || raw[i] > '9') continue;
                if (raw[i] > '0') {
                    --raw[i];
                    break;
                }
                raw[i] = '9';
            }
        }
    }

    QString result;
    result.reserve(static_cast<qsizetype>(raw.size()));
    const size_t ePos = raw.find('e');
    const std::string mantissa = raw.substr(0, ePos);
    for (char c : mantissa) result.append(c == '.' ? separator : QChar(QLatin1Char(c)));
    if (ePos != std::string::npos) {
        // "e+20" -> "E20", "e-05" -> "E-5"
        size_t p = ePos + 1;
        result.append(QLatin1Char('E'));
        if (raw[p] == '-') result.append(QLatin1Char('-'));
        if (raw[p] == '+' || raw[p] == '-') ++p;
        while (p + 1 < raw.size() && raw[p] == '0') ++p;
        result.append(QString::fromLatin1(raw.data() + p, static_cast<qsizetype>(raw.size() - p)));
    }
    return result;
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

int RoundHalfEven(double value) {
    constexpr double kMin = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double kMax = static_cast<double>(std::numeric_limits<int>::max());
    if (std::isnan(value)) return 0;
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
