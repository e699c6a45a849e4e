/*
 * Turns assay table cells into readings and the text of a column box into a column number.
 * ReadAssayCell sorts a text cell: codes first, then a leading "<", then a plain number. Number
 * texts go through Analyse, which judges the separator by form alone, and ReadNumberText, which
 * settles the forms left open by the caller's DecimalChoice or by the locale. DecideCsvDecimal
 * runs the same analysis over many texts, and its result can serve as that choice. Cell reading
 * reports a bad text through the kind of the reading, while ResolveColumn refuses by throwing.
 */
#include "analysis/assayrules.h"

#include <cmath>
#include <optional>

#include "platform/convert.h"

namespace analysis {

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Blanks that group the digits of thousands: a space and the no-break spaces.
bool IsGroupSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

// The result is a view into the caller's characters, so the text behind it must outlive it.
// isSpace accepts the no-break spaces too.
QStringView Trimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].isSpace()) ++begin;
    while (end > begin && text[end - 1].isSpace()) --end;
    return text.mid(begin, end - begin);
}

// The number of 1 to 3 Latin letters, without the limit of XFD ("ZZZ" is 18278); 0 for any
// other text.
int LettersNumber(QStringView text) {
    const QStringView letters = Trimmed(text);
    // The length limit also bounds the sum below, so it cannot overflow an int.
    if (letters.isEmpty() || letters.size() > 3) return 0;
    int column = 0;
    for (QChar c : letters) {
        const char16_t u = c.unicode();
        int digit = 0;
        if (u >= u'A' && u <= u'Z') {
            digit = u - u'A' + 1;
        } else if (u >= u'a' && u <= u'z') {
            digit = u - u'a' + 1;
        } else {
            return 0;
        }
        // Letters act as digits 1 to 26 with no zero: "AU" gives 1 * 26 + 21 = 47, and "XFD" gives
        // (24 * 26 + 6) * 26 + 4 = 16384.
        column = column * 26 + digit;
    }
    return column;
}

// The integer part of a number text: digits, or groups split by a grouping mark: the first of 1
// to 3 digits, every other of exactly 3. Appends the digits to out.
bool ReadWholePart(QStringView part, bool (*isMark)(QChar, QChar), QChar mark, QString& out) {
    qsizetype group = 0;
    bool grouped = false;
    bool first = true;
    for (QChar c : part) {
        if (IsDigit(c)) {
            out += c;
            ++group;
            continue;
        }
        if (!isMark(c, mark)) return false;
        // Checks the group that this mark closes. "1,234,567" passes with groups of 1 and 3 before
        // its marks; "1234,567" fails at the comma with a first group of 4.
        if (first ? (group < 1 || group > 3) : group != 3) return false;
        first = false;
        grouped = true;
        group = 0;
    }
    // Without a mark the part may have any length, even none, which lets ".25" through. After a
    // mark the last group needs its 3 digits as well.
    return !grouped || group == 3;
}

bool IsMark(QChar c, QChar mark) { return c == mark; }
// Ignores the mark, so one text may mix the three blanks. The second parameter is there to match
// the signature ReadWholePart expects.
bool IsSpaceMark(QChar c, QChar) { return IsGroupSpace(c); }

// A number text taken apart: sign, whole digits, the digits after the decimal separator,
// exponent. An ambiguous text keeps the three digits after its separator in `fraction` and
// reads as whole + fraction when the separator is a grouping mark.
struct NumberText {
    // A default NumberText means "no number", which is why Analyse refuses a text with an empty
    // return.
    TextDecimal decimal = TextDecimal::NotNumber;
    QString sign;
    QString whole;
    QString fraction;
    // Stays true when no digit follows the separator, as in "5.".
    bool hasSeparator = false;
    QString exponent;
};

// Peels off the sign and the exponent, counts the marks in what is left, then picks the one
// reading they allow. "-1.234,5e2" becomes sign "-", whole "1234", fraction "5", exponent "e2" and
// the kind Comma.
NumberText Analyse(QStringView text) {
    NumberText n;
    QStringView s = Trimmed(text);
    if (!s.isEmpty() && (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-'))) {
        n.sign = s[0];
        s = s.mid(1);
    }
    // The exponent: e, an optional sign, digits.
    qsizetype e = 0;
    while (e < s.size() && s[e] != QLatin1Char('e') && s[e] != QLatin1Char('E')) ++e;
    if (e < s.size()) {
        QStringView exp = s.mid(e + 1);
        n.exponent = QStringLiteral("e");
        if (!exp.isEmpty() && (exp[0] == QLatin1Char('+') || exp[0] == QLatin1Char('-'))) {
            n.exponent += exp[0];
            exp = exp.mid(1);
        }
        // A bare "e" or "e+" at the end is refused rather than read as a zero exponent.
        if (exp.isEmpty()) return {};
        for (QChar c : exp) {
            if (!IsDigit(c)) return {};
        }
        n.exponent += exp;
        // From here s is the mantissa alone, so the counts below leave out the digits of the
        // exponent.
        s = s.left(e);
    }

    qsizetype points = 0, commas = 0, spaces = 0, digits = 0;
    // The last positions are enough: a decimal separator can have no other mark after it.
    qsizetype lastPoint = -1, lastComma = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (IsDigit(c)) {
            ++digits;
        } else if (c == QLatin1Char('.')) {
            ++points;
            lastPoint = i;
        } else if (c == QLatin1Char(',')) {
            ++commas;
            lastComma = i;
        } else if (IsGroupSpace(c)) {
            ++spaces;
        } else {
            return {};
        }
    }
    // Refuses texts such as "." and "e5", whose mantissa has no digit.
    if (digits == 0) return {};

    // The decimal separator and the grouping mark.
    auto decimalAt = [&](qsizetype at, TextDecimal kind, bool (*isMark)(QChar, QChar),
                         QChar mark) -> NumberText {
        // No grouping is allowed after the decimal separator. This lambda and wholeOnly append to
        // the shared n, so a text may go through just one of them, once.
        for (QChar c : s.mid(at + 1)) {
            if (!IsDigit(c)) return {};
            n.fraction += c;
        }
        if (!ReadWholePart(s.left(at), isMark, mark, n.whole)) return {};
        n.hasSeparator = true;
        n.decimal = kind;
        return n;
    };
    auto wholeOnly = [&](bool (*isMark)(QChar, QChar), QChar mark) -> NumberText {
        if (!ReadWholePart(s, isMark, mark, n.whole)) return {};
        n.decimal = TextDecimal::None;
        return n;
    };
    const QChar point(QLatin1Char('.'));
    const QChar comma(QLatin1Char(','));
    if (points > 0 && commas > 0) {
        if (spaces > 0) return {};
        // The later of the two marks is the decimal separator and must occur once; the other one
        // groups. "1.234.567,8" is 1234567.8, while "1,234.567.8" is refused for its second point.
        return lastPoint > lastComma
                   ? (points == 1 ? decimalAt(lastPoint, TextDecimal::Point, IsMark, comma)
                                  : NumberText{})
                   : (commas == 1 ? decimalAt(lastComma, TextDecimal::Comma, IsMark, point)
                                  : NumberText{});
    }
    const qsizetype marks = points + commas;
    const QChar mark = points > 0 ? point : comma;
    const qsizetype at = points > 0 ? lastPoint : lastComma;
    const TextDecimal kind = points > 0 ? TextDecimal::Point : TextDecimal::Comma;
    if (marks == 0) return wholeOnly(IsSpaceMark, QChar());
    // A repeated mark can only be a grouping mark, so "1,234,567" is whole. Blanks beside it would
    // be a second grouping mark and are refused.
    if (marks > 1) return spaces > 0 ? NumberText{} : wholeOnly(IsMark, mark);
    // Blanks already do the grouping, so the mark must be decimal: "1 234.567" is not ambiguous.
    if (spaces > 0) return decimalAt(at, kind, IsSpaceMark, QChar());
    // The whole part holds only digits here, so the null mark is never compared and "1234,567"
    // reads as a decimal comma.
    NumberText read = decimalAt(at, kind, IsMark, QChar());
    // A group of 1 to 3 digits, the separator, three digits: a thousands mark just as well.
    if (read.decimal == kind && read.exponent.isEmpty() && read.whole.size() >= 1 &&
        read.whole.size() <= 3 && read.whole[0] != QLatin1Char('0') && read.fraction.size() == 3)
        read.decimal = points > 0 ? TextDecimal::AmbiguousPoint : TextDecimal::AmbiguousComma;
    return read;
}

// The value of a number text; nothing when it is too large for a double.
std::optional<double> ValueOf(const NumberText& n, bool separatorIsDecimal) {
    QString ascii = n.sign + n.whole;
    if (n.hasSeparator && separatorIsDecimal) {
        ascii += QLatin1Char('.');
        ascii += n.fraction;
    } else {
        // A grouping separator is simply left out: "12,500" has whole "12" and fraction "500" and
        // gives "12500". Without a separator the fraction is empty.
        ascii += n.fraction;
    }
    ascii += n.exponent;
    try {
        // The text was rebuilt with a point, so the point is passed explicitly and the locale
        // plays no part.
        return platform::StrToFloat(ascii, QLatin1Char('.'));
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

// A number text read by the rules; Unreadable or Ambiguous when it gives no number.
CellReading ReadNumberText(QStringView text, DecimalChoice decimal) {
    const NumberText n = Analyse(text);
    CellReading reading;
    // Set before the tests so that the early returns report Unreadable.
    reading.kind = CellReading::Kind::Unreadable;
    if (n.decimal == TextDecimal::NotNumber) return reading;
    bool separatorIsDecimal = true;
    if (n.decimal == TextDecimal::AmbiguousPoint || n.decimal == TextDecimal::AmbiguousComma) {
        const bool isPoint = n.decimal == TextDecimal::AmbiguousPoint;
        if (decimal == DecimalChoice::Undecided) {
            // Undecided, the locale's own separator reads as the plain import reads it.
            const QChar separator = isPoint ? QLatin1Char('.') : QLatin1Char(',');
            // With a comma locale, an undecided "12,500" reads as 12.5 and "12.500" is Ambiguous.
            if (separator != platform::DecimalSeparator()) {
                reading.kind = CellReading::Kind::Ambiguous;
                return reading;
            }
        } else {
            // True when the choice and the mark in the text agree. "1.234" gives 1.234 under Point
            // and 1234 under Comma.
            separatorIsDecimal = (decimal == DecimalChoice::Point) == isPoint;
        }
    }
    const std::optional<double> value = ValueOf(n, separatorIsDecimal);
    if (!value) return reading;
    reading.kind = CellReading::Kind::Number;
    reading.value = *value;
    return reading;
}

}  // namespace

int ColumnOfLetters(const QString& letters) {
    const int column = LettersNumber(letters);
    return column <= kLastColumn ? column : 0;
}

QString ColumnLetters(int column) {
    if (column < 1) return QString();
    QString letters;
    // Subtracting 1 makes up for the missing zero digit: 26 gives "Z" and stops, 28 gives "B",
    // then "A", so "AB".
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(QLatin1Char('A' + (n - 1) % 26)));
    return letters;
}

// Looks for a header first unless only letters are allowed, then tries letters unless only a
// header is allowed. The steps rely on the Fail functions throwing.
int ResolveColumn(const HeaderRow& header, ImportField field, const QString& text, ColumnBy by,
                  int maxColumn) {
    const FilePlace& place = header.place;
    const QString name = Trimmed(text).toString();
    if (name.isEmpty()) FailEmptyField(place.dataSet, field, *place.names);

    if (by != ColumnBy::Letters) {
        // Collects every match, not just the first, so that a repeated header is refused with all
        // its columns.
        std::vector<int> found;
        for (qsizetype i = 0; i < header.texts.size(); ++i) {
            if (Trimmed(header.texts[i]).compare(name, Qt::CaseInsensitive) == 0)
                found.push_back(static_cast<int>(i) + 1);
        }
        if (found.size() > 1) FailHeaderTwice(place, field, name, found);
        if (found.size() == 1) {
            if (found[0] > maxColumn) FailColumnPastLast(place, field, found[0], maxColumn);
            return found[0];
        }
    }
    // LettersNumber rather than ColumnOfLetters, so that "XFE" is refused as past the last column
    // and not as text that is no letters.
    const int letters = by == ColumnBy::HeaderName ? 0 : LettersNumber(name);
    if (letters == 0) {
        if (by == ColumnBy::Letters) FailNotColumnLetters(place.dataSet, field, name, *place.names);
        FailHeaderMissing(place, field, name, header.texts);
    }
    if (letters > maxColumn) FailColumnPastLast(place, field, letters, maxColumn);
    return letters;
}

TextDecimal DecimalOfText(QStringView text) { return Analyse(text).decimal; }

DecimalChoice DecideCsvDecimal(char fieldDelimiter, const std::vector<QString>& texts) {
    if (fieldDelimiter == ',') return DecimalChoice::Point;
    bool points = false;
    bool commas = false;
    for (const QString& text : texts) {
        QStringView s = Trimmed(text);
        if (s.startsWith(QLatin1Char('<'))) s = s.mid(1);  // a detection limit counts too
        // Ambiguous texts cast no vote: "12,500" changes nothing, "0,005" counts for the comma.
        const TextDecimal decimal = DecimalOfText(s);
        points = points || decimal == TextDecimal::Point;
        commas = commas || decimal == TextDecimal::Comma;
    }
    if (points == commas) return DecimalChoice::Undecided;
    return points ? DecimalChoice::Point : DecimalChoice::Comma;
}

const QStringList& NotAnalysedCodes() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const QStringList codes = {
        QStringLiteral("н/о"),  QStringLiteral("н.о."), QStringLiteral("-"), QStringLiteral("NS"),
        QStringLiteral("n.a."), QStringLiteral("N/A"),  QStringLiteral("—")};
    return codes;
}

CellReading ReadAssayCell(const workbook::Value& value, DecimalChoice decimal,
                          BelowLimitRule rule) {
    using Kind = workbook::Value::Kind;
    CellReading reading;
    switch (value.kind) {
        case Kind::Empty:
            return reading;
        case Kind::Number:
            // Infinities and NaN are refused here, before they can pass as a Number.
            if (!std::isfinite(value.number)) {
                reading.kind = CellReading::Kind::Unreadable;
                return reading;
            }
            reading.kind = CellReading::Kind::Number;
            reading.value = value.number;
            return reading;
        case Kind::Bool:
            reading.kind = CellReading::Kind::Number;
            reading.value = value.boolean ? -1.0 : 0.0;
            return reading;
        case Kind::Other:
            reading.kind = CellReading::Kind::Unreadable;
            return reading;
        case Kind::Text:
            break;
    }
    // Kept in a named variable because s and limitText are views into it.
    const QString text = QString::fromStdString(value.text);
    const QStringView s = Trimmed(text);
    if (s.isEmpty()) return reading;
    // Must come before the number reading, which would call "-" Unreadable.
    for (const QString& code : NotAnalysedCodes()) {
        if (s.compare(code, Qt::CaseInsensitive) == 0) {
            reading.kind = CellReading::Kind::Code;
            // Stores the spelling of the list, so "ns" in a cell is reported as "NS".
            reading.code = code;
            return reading;
        }
    }
    if (s[0] != QLatin1Char('<')) return ReadNumberText(s, decimal);

    // "<x", "< x": below the detection limit x, a number from 0.
    const QStringView limitText = Trimmed(s.mid(1));
    // ReadNumberText accepts a sign, so signed limits such as "<-0.5" have to be refused here.
    if (limitText.isEmpty() || limitText[0] == QLatin1Char('+') ||
        limitText[0] == QLatin1Char('-')) {
        reading.kind = CellReading::Kind::Unreadable;
        return reading;
    }
    const CellReading limit = ReadNumberText(limitText, decimal);
    // An Ambiguous or Unreadable limit makes the whole cell so.
    if (limit.kind != CellReading::Kind::Number) return limit;
    reading.kind = CellReading::Kind::BelowLimit;
    reading.limit = limit.value;
    // The limit is kept whatever the rule; "<0,005" under Half gives limit 0.005 and value 0.0025.
    switch (rule) {
        case BelowLimitRule::Half:
            reading.value = limit.value / 2;
            break;
        case BelowLimitRule::Limit:
            reading.value = limit.value;
            break;
        case BelowLimitRule::Zero:
            reading.value = 0.0;
            break;
    }
    return reading;
}

}  // namespace analysis
