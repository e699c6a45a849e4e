// Number and text conversions in a decimal-comma and a decimal-point locale.
#include "platform/convert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "locale_guard.h"

using platform::Error;

namespace {

// The text of the error that a call raises, or "" when it raises none.
template <typename F>
QString ErrorText(F&& f) {
    // Only platform::Error is caught. Any other exception leaves the helper, and GoogleTest
    // reports it as a failure of the test instead of taking it for a refusal.
    try {
        f();
    } catch (const Error& e) {
        return e.Text();
    }
    return QString();
}

// One text to read and the double it must give. The text is written with ',' and goes through L()
// before the call, so one row serves both locales.
struct FloatCase {
    const char* text;
    double value;
};

// The separator is stated by hand beside the locale, not taken from it. L() and Other() build
// their texts on it, so the two must agree; DecimalSeparatorIsTheLocales checks that the platform
// sees the same character.
struct LocaleCase {
    const char* name;
    QLocale locale;
    QChar separator;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocaleCase. Without it, a failing case would be shown as raw bytes of the struct and not as
// "comma" or "point".
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

// Each TEST_P on this fixture runs once per LocaleCase, with the guard alive from SetUp to
// TearDown. Code under test that asks for the current locale thus meets the one that L() writes
// for.
class InLocale : public ::testing::TestWithParam<LocaleCase> {
  protected:
    void SetUp() override { guard_.emplace(GetParam().locale); }
    void TearDown() override { guard_.reset(); }
    // Writes the test's texts with ',' standing for the locale's separator.
    QString L(const char* text) const {
        // Every comma is replaced, so a test text cannot use one for anything but the separator. A
        // '.' is left as it stands: "1.5" stays foreign in the comma locale but is a plain number
        // in the point locale.
        QString s = QString::fromUtf8(text);
        s.replace(QLatin1Char(','), GetParam().separator);
        return s;
    }
    QChar Other() const {
        return GetParam().separator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    }

  private:
    // Held in an optional so that its lifetime can begin and end in SetUp and TearDown, with the
    // locale taken from the test's parameter.
    std::optional<LocaleGuard> guard_;
};

INSTANTIATE_TEST_SUITE_P(Locales, InLocale,
                         ::testing::Values(LocaleCase{"comma", LocaleGuard::DecimalComma(), ','},
                                           LocaleCase{"point", LocaleGuard::DecimalPoint(), '.'}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(InLocale, DecimalSeparatorIsTheLocales) {
    EXPECT_EQ(platform::DecimalSeparator(), GetParam().separator);
}

TEST_P(InLocale, StrToFloatReadsBlanksSignsSeparatorAndExponents) {
    // Digits may be missing on one side of the separator, as in ",5" and "7,", but a lone "," is
    // refused in the next test. Spaces and tabs around the number are skipped. An exponent too
    // small for a double gives zero, while one too large is an error.
    const FloatCase cases[] = {
        {"0", 0.0},
        {"1,5", 1.5},
        {"  1,5\t", 1.5},
        {"\t -2,25 ", -2.25},
        {"+3", 3.0},
        {",5", 0.5},
        {"7,", 7.0},
        {"-,5", -0.5},
        {"1E3", 1000.0},
        {"1e3", 1000.0},
        {"2,5e-3", 0.0025},
        {"2,5E+3", 2500.0},
        {"-1,25e+02", -125.0},
        {",5e1", 5.0},
        {"0012,50", 12.5},
        {"1e007", 1e7},
        {"0,1", 0.1},
        {"1,7976931348623157E308", std::numeric_limits<double>::max()},
        {"4,9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
        {"1E-400", 0.0},  // too small for a double: zero
        {"0E99999", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::StrToFloat(L(c.text)), c.value);
    }
    // Exact reading: the nearest double, as a compiled literal gives it.
    EXPECT_EQ(platform::StrToFloat(L("0,3")), 0.3);
    EXPECT_EQ(platform::StrToFloat(L("123456789,123456789")), 123456789.123456789);
    // The text is 2^53 + 1, halfway between the doubles 9007199254740992 and 9007199254740994; the
    // first has the even significand.
    EXPECT_EQ(platform::StrToFloat(L("9007199254740993")), 9007199254740992.0);  // tie to even
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign of a zero needs a check of its own.
    EXPECT_TRUE(std::signbit(platform::StrToFloat(L("-0"))));
}

TEST_P(InLocale, StrToFloatRejectsEverythingElseWithTheTextAsGiven) {
    // Three rules are easy to lose here: a line break is not a blank although a tab is, overflow
    // such as "1E400" is an error and not infinity, and the words "inf" and "nan" are refused even
    // though FloatToStr writes INF and NAN.
    const char* bad[] = {"",      "   ", "+",   "-",   ",",    "+,",    "1,2,3",  "1 5",   "1,5 x",
                         "x1",    "--1", "+-1", "1e",  "1e+",  "e5",    ",e5",    "1e5,5", "1e 5",
                         "1 000", "inf", "nan", "INF", "0x10", "1E400", "-1e309", "1_0",   "\n1"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const QString t = L(text);
        EXPECT_EQ(ErrorText([&] { platform::StrToFloat(t); }),
                  QStringLiteral("'%1' is not a valid floating point value").arg(t));
    }
    // The other locale's separator is no separator here; the message keeps the blanks.
    const QString foreign = QStringLiteral(" 1%15 ").arg(Other());
    EXPECT_EQ(ErrorText([&] { platform::StrToFloat(foreign); }),
              QStringLiteral("' 1%15 ' is not a valid floating point value").arg(Other()));
    // Digits of other scripts are not read.
    EXPECT_NE(ErrorText([] { platform::StrToFloat(QStringLiteral("\u0661")); }), QString());
}

TEST_P(InLocale, FloatToStrWritesGeneralFormatWith15Digits) {
    struct Case {
        double value;
        const char* text;
    };
    // The fixed form covers decimal exponents from -4 to 14, taken after rounding to 15 digits:
    // 0.0001 stays "0,0001", 0.00001 becomes "1E-5" and 1e15 becomes "1E15". Trailing zeros are
    // dropped, and a negative zero loses its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-3.0, "-3"},
        {0.25, "0,25"},
        {1.75, "1,75"},
        {-2.5, "-2,5"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3.0, "0,333333333333333"},
        {2.0 / 3.0, "0,666666666666667"},
        {100.0, "100"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"},  // rounded to 15 digits first
        {1e15, "1E15"},
        {1234567890123456.0, "1,23456789012346E15"},
        {1.5e20, "1,5E20"},
        {-1.5e20, "-1,5E20"},
        {1e100, "1E100"},
        {0.0001, "0,0001"},
        {0.00012345, "0,00012345"},
        {0.00001, "1E-5"},
        {-2.5e-7, "-2,5E-7"},
        {1.5e-300, "1,5E-300"},
        {0.5, "0,5"},
        {12.5, "12,5"},
        {1.0000000000000002, "1"},
        {0.30000000000000004, "0,3"},
        {2.675, "2,675"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::FloatToStr(c.value), L(c.text));
    }
}

TEST_P(InLocale, FloatToStrRoundsHalvesAsPrintf) {
    // A half at the 16th digit that the double holds exactly goes to the even neighbour.
    EXPECT_EQ(platform::FloatToStr(999999999999998.5), L("999999999999998"));
    // The neighbours are 999999999999999, which is odd, and 1000000000000000. The tie goes up,
    // which adds a sixteenth digit and so switches the text to the exponent form.
    EXPECT_EQ(platform::FloatToStr(999999999999999.5), L("1E15"));
    // These two show the tie going both ways: 100000000000000.5 goes down to the even ...000, and
    // 100000000000001.5 goes up to the even ...002. Rounding halves upwards would give ...001 for
    // the first.
    EXPECT_EQ(platform::FloatToStr(100000000000000.5), L("100000000000000"));
    EXPECT_EQ(platform::FloatToStr(100000000000001.5), L("100000000000002"));
}

TEST_P(InLocale, NumbersNearTheLargestDoubleAreWrittenSoThatTheyReadBack) {
    // Rounded to 15 digits, the largest doubles would be 1,79769313486232E308, past the largest
    // double; they are written rounded towards zero, and that text reads back as a finite number.
    const double max = std::numeric_limits<double>::max();
    const double values[] = {max, -max, 1.797693134862315e308, -1.797693134862315e308};
    for (double v : values) {
        SCOPED_TRACE(v);
        const QString text = platform::FloatToStr(v);
        EXPECT_EQ(text, L(v > 0 ? "1,79769313486231E308" : "-1,79769313486231E308"));
        // StrToFloat refuses a number past the largest double, so ordinary rounding in FloatToStr
        // would make this call throw. The comparison after it checks that writing the number again
        // changes nothing more.
        const double back = platform::StrToFloat(text);
        EXPECT_TRUE(std::isfinite(back));
        EXPECT_EQ(platform::FloatToStr(back), text);
    }
    // Just below, 15 digits round normally.
    EXPECT_EQ(platform::FloatToStr(1.797693134862314e308), L("1,79769313486231E308"));
}

TEST_P(InLocale, FloatToStrAndStrToFloatRoundTripFifteenDigits) {
    // Each value is a literal of at most 15 significant digits, so its text loses nothing and
    // reads back as the same double. A value such as 0.1 + 0.2 would come back as 0.3 and fail the
    // exact comparison.
    const double values[] = {0.1, -7.25, 3.14159265358979, 6.02214076e23, 1.6e-19, 42.0};
    for (double v : values) {
        SCOPED_TRACE(v);
        EXPECT_EQ(platform::StrToFloat(platform::FloatToStr(v)), v);
    }
}

// printf's %.15G as FloatToStr writes it: the locale's separator, no '+' and no leading zeros
// in the exponent.
QString PrintfText(double v, QChar separator) {
    // The longest text has a sign, 15 digits, a point and an exponent such as E-300, 22 characters
    // in all, so 64 bytes leave ample room.
    char buffer[64];
    // snprintf takes its decimal character from the C library's locale. The replacement below
    // looks for '.', so that locale has to use the point while this runs.
    std::snprintf(buffer, sizeof buffer, "%.15G", v);
    QString text = QString::fromLatin1(buffer);
    text.replace(QLatin1Char('.'), separator);
    const qsizetype e = text.indexOf(QLatin1Char('E'));
    if (e >= 0) {
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(QLatin1Char('-'));
        // With %G the exponent carries a sign, '+' or '-', and at least two digits. One character
        // can therefore be removed without a test, and the loop then strips zeros but keeps the
        // last digit: "E+20" becomes "E20" and "E-05" becomes "E-5".
        exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0'))) exponent.remove(0, 1);
        text = text.left(e + 1) + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    return text;
}

// The UTF-8 text written with no QString is printf's, and the number kept beside it is the one
// the text reads back as: the value itself when 15 digits hold it, else the rounded one.
TEST_P(InLocale, FormatFloatWritesPrintfsTextAndTheNumberItReadsAs) {
    // FormatFloat and ReadFloat are handed the separator, while FloatToStr and StrToFloat go by
    // the current locale. The comparisons below hold because the fixture makes both the same.
    const QChar separator = GetParam().separator;
    // The fixed seed gives the same sequence in every run, so a failing value can be met again.
    std::mt19937_64 random(27);
    // Picked by hand for the edges: both sides of the switch between fixed and exponent form, the
    // smallest subnormal, the border between subnormal and normal numbers, and values that need
    // more than 15 digits.
    std::vector<double> values = {0.1 + 0.2,
                                  1.0 / 3,
                                  1e15,
                                  999999999999999.0,
                                  1e-5,
                                  1e-4,
                                  0.00012345,
                                  123456789012345.0,
                                  1234567890123456.0,
                                  -2.5e-300,
                                  4.9e-324,
                                  2.2250738585072014e-308,
                                  2.225073858507201e-308,
                                  1.7976931348623e308,
                                  5e-310,
                                  1e22,
                                  0.30000000000000004};
    for (int i = 0; i < 8000; ++i) {
        // Random bits spread the values evenly over the exponents, where a uniform real
        // distribution would hardly produce small ones. Patterns that are infinite or not a number
        // are skipped, together with the decimals of that round.
        double v = std::bit_cast<double>(random());  // any double, every exponent
        if (!std::isfinite(v)) continue;
        values.push_back(v);
        // Short decimals, as workbooks hold them, and their neighbours.
        const double decimal = static_cast<double>(random() % 2000000) / std::pow(10.0, i % 9);
        values.push_back(decimal);
        // When the decimal is zero this adds -0.0, which is one reason why the comparison with
        // printf below leaves zeros out.
        values.push_back(-decimal);
        // For a nonzero decimal the next double up has the same 15 digits, so its text is that of
        // the decimal, and readsAs must be the decimal and not the value passed in.
        values.push_back(std::nextafter(decimal, 1e300));
    }
    for (const double v : values) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << v);
        char text[platform::kFloatTextMax];
        // Starts at -1.0 so that an output left unwritten shows up as a mismatch for nearly every
        // value.
        double readsAs = -1.0;
        // The returned size counts UTF-8 bytes. The text is taken by that length and does not rely
        // on a terminating null.
        const size_t size = platform::FormatFloat(v, separator, text, &readsAs);
        const QString written = QString::fromUtf8(text, static_cast<qsizetype>(size));
        // Two cases part from printf on purpose: printf writes "-0" for a negative zero, where
        // FormatFloat writes "0", and it rounds the largest doubles up to a text that no longer
        // reads back.
        if (v != 0.0 && std::fabs(v) < 1.797693134862315e308) {  // near the largest: see above
            EXPECT_EQ(written, PrintfText(v, separator));
        }
        EXPECT_EQ(written, platform::FloatToStr(v));
        const double back = platform::StrToFloat(written);
        // Comparing bits tells 0.0 from -0.0, which == does not. For -0.0 the text is "0", so
        // readsAs has to be the positive zero.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(readsAs), std::bit_cast<std::uint64_t>(back));
    }
}

// Texts read straight from UTF-8 give what StrToFloat gives, or fail where it throws.
TEST_P(InLocale, ReadFloatReadsUtf8AsStrToFloat) {
    // No expected values are listed, because some answers depend on the locale: "1.5" is refused
    // with a comma and read with a point. StrToFloat supplies the answer for each text.
    const char* texts[] = {"1,5",
                           " \t-0,25e3 ",
                           "+,5",
                           "5,",
                           ",",
                           "1,5,",
                           "1e",
                           "1e+",
                           "-0",
                           "1E400",
                           "1e-400",
                           "0,000e999",
                           "12a",
                           "",
                           "  ",
                           "٣",
                           "1,5 м",
                           "1 000",
                           "∞",
                           "NAN",
                           "0,1e-5",
                           "1.5",
                           "1,5E-0005",
                           "00012,50",
                           "+-1",
                           "0x1p3",
                           "1,79769313486232E308"};
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    all.push_back("0," + std::string(200, '3'));  // longer than any buffer on the stack
    // 400 nines are close to 1E400, past the largest double, so this long text must fail while the
    // 200 threes above must read.
    all.push_back(std::string(400, '9'));
    for (const std::string& utf8 : all) {
        const QString text = L(utf8.c_str());
        const QByteArray bytes = text.toUtf8();
        SCOPED_TRACE(bytes.constData());
        double value = -7.0;
        const bool read = platform::ReadFloat(bytes.toStdString(), GetParam().separator, value);
        double expected = 0.0;
        // If StrToFloat throws, the assignment does not happen and the error text is not empty.
        // One call thus yields both whether the text reads and what it reads as.
        const bool reads = ErrorText([&] { expected = platform::StrToFloat(text); }).isEmpty();
        // The two must agree before the values are compared, since neither value means anything
        // after a refusal.
        ASSERT_EQ(read, reads);
        if (reads) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected));
        }
    }
    // A separator beyond ASCII, as some locales have it.
    const QChar momayyez(0x066B);
    double value = 0.0;
    ASSERT_TRUE(platform::ReadFloat(QStringLiteral("2\u066B5").toStdString(), momayyez, value));
    EXPECT_EQ(value, 2.5);
    // With another separator in force the point is not accepted as a fallback.
    EXPECT_FALSE(platform::ReadFloat("2.5", momayyez, value));
    char text[platform::kFloatTextMax];
    // The text has 6 characters but 7 bytes, since the separator takes two. The fourth argument
    // may be left out when the number read back is not wanted.
    const size_t size = platform::FormatFloat(-0.125, momayyez, text);
    EXPECT_EQ(QString::fromUtf8(text, static_cast<qsizetype>(size)), QStringLiteral("-0\u066B125"));
}

TEST(StrToInt, ReadsSignedDecimalIn32Bits) {
    struct Case {
        const char* text;
        int value;
    };
    // The last row has 20 digits but the value 1: leading zeros do not count towards overflow, so
    // a limit on the length of the text would be wrong.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {" \t42 ", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"2147483647", std::numeric_limits<int>::max()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"00000000000000000001", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::StrToInt(QString::fromUtf8(c.text)), c.value);
    }
}

TEST(StrToInt, RejectsOthersWithTheTextAsGiven) {
    // 2147483648 and -2147483649 are one past each end of the range. The twenty nines also exceed
    // 64 bits, so a wider accumulator alone would not catch them. Both decimal separators are
    // refused, whatever the locale.
    const char* bad[] = {"",    "  ",   "+",          "-",           "1,5",
                         "1.5", "1e3",  "2147483648", "-2147483649", "99999999999999999999",
                         "1 2", "0x10", "$10",        "--1",         "12a"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const QString t = QString::fromUtf8(text);
        EXPECT_EQ(ErrorText([&] { platform::StrToInt(t); }),
                  QStringLiteral("'%1' is not a valid integer value").arg(t));
    }
    // Written as a difference because 2147483648 does not fit an int, and the minus sign is not
    // part of the literal.
    EXPECT_EQ(platform::IntToStr(-2147483647 - 1), QStringLiteral("-2147483648"));
}

TEST(Divide, FailsOnZeroDivisorWithTheRightText) {
    EXPECT_EQ(platform::Divide(1.0, 4.0), 0.25);
    // The quotient is really -0.0, which compares equal to 0.0; the row shows that a zero dividend
    // is no error.
    EXPECT_EQ(platform::Divide(0.0, -2.0), 0.0);
    EXPECT_EQ(ErrorText([] { platform::Divide(3.0, 0.0); }),
              QStringLiteral("Floating point division by zero"));
    // A negative zero divisor counts as zero too, and the signs do not change the message.
    EXPECT_EQ(ErrorText([] { platform::Divide(-3.0, -0.0); }),
              QStringLiteral("Floating point division by zero"));
    EXPECT_EQ(ErrorText([] { platform::Divide(0.0, 0.0); }),
              QStringLiteral("Invalid floating point operation"));
    // A zero divisor alone does not settle the error: with 0 or NaN above it the operation is
    // invalid, and with another finite dividend it is a division by zero.
    EXPECT_EQ(ErrorText([] { platform::Divide(std::nan(""), 0.0); }),
              QStringLiteral("Invalid floating point operation"));
}

// Code that answers a failure in a way of its own asks its kind, never its text.
TEST(ErrorKinds, EachFailureOfTheConversionsSaysWhatWentWrong) {
    using platform::ErrorKind;
    workbook::Value other;
    other.kind = workbook::Value::Kind::Other;
    other.otherType = "Dispatch";
    // The "error cell" row captures the Value above by reference, so that object has to outlive
    // the table and the loop over it.
    const struct {
        const char* name;
        std::function<void()> call;
        ErrorKind kind;
    } cases[] = {
        {"StrToFloat", [] { platform::StrToFloat(QStringLiteral("x")); }, ErrorKind::NotAFloat},
        {"StrToInt", [] { platform::StrToInt(QStringLiteral("1,5")); }, ErrorKind::NotAnInteger},
        {"x / 0", [] { platform::Divide(3.0, 0.0); }, ErrorKind::DivisionByZero},
        {"0 / 0", [] { platform::Divide(0.0, 0.0); }, ErrorKind::InvalidOperation},
        {"inf / inf",
         [] {
             const double inf = std::numeric_limits<double>::infinity();
             // The divisor is not zero here, so a check of the divisor alone would miss this
             // invalid operation.
             platform::Divide(inf, -inf);
         },
         ErrorKind::InvalidOperation},
        {"text cell", [] { platform::VarToFloat(workbook::Value::Text("abc")); },
         ErrorKind::NotConvertible},
        {"infinite cell",
         [] {
             // An infinite number cell fails as NotAFloat, unlike a text cell, which fails as
             // NotConvertible. Callers that branch on the kind see two different failures from
             // VarToFloat.
             platform::VarToFloat(workbook::Value::Number(std::numeric_limits<double>::infinity()));
         },
         ErrorKind::NotAFloat},
        {"error cell", [&] { platform::VarToFloat(other); }, ErrorKind::NotConvertible},
        {"the program's own", [] { throw Error(QStringLiteral("Файл не найден")); },
         ErrorKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when nothing is thrown, and an empty optional equals no kind, so a call that
        // wrongly succeeds fails the comparison below.
        std::optional<ErrorKind> kind;
        try {
            c.call();
        } catch (const Error& e) {
            kind = e.Kind();
        }
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double value;
        int rounded;
    };
    // 0.49999999999999994 is the largest double below 0.5; adding 0.5 to it gives 1.0 after
    // rounding, so a floor(x + 0.5) would return 1. Values beyond the range of int are clamped to
    // its ends.
    const Case cases[] = {
        {0.0, 0},
        {0.4, 0},
        {0.5, 0},
        {0.6, 1},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {-2.6, -3},
        {-3.5, -4},
        {699.5, 700},
        {700.5, 700},
        {0.49999999999999994, 0},
        {1e12, std::numeric_limits<int>::max()},
        {-1e12, std::numeric_limits<int>::min()},
        {2147483646.5, 2147483646},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(platform::RoundHalfEven(c.value), c.rounded);
    }
}

TEST(VarConversions, ToTextAndToNumber) {
    // This guard stays alive to the end of the test, and the point guard further down is set up on
    // top of it. Being destroyed in reverse order, the inner one goes first.
    LocaleGuard comma(LocaleGuard::DecimalComma());
    using workbook::Value;
    EXPECT_EQ(platform::VarToStr(Value::Empty()), QString());
    EXPECT_EQ(platform::VarToStr(Value::Number(2.5)), QStringLiteral("2,5"));
    EXPECT_EQ(platform::VarToStr(Value::Number(1e20)), QStringLiteral("1E20"));
    EXPECT_EQ(platform::VarToStr(Value::Bool(true)), QStringLiteral("True"));
    EXPECT_EQ(platform::VarToStr(Value::Bool(false)), QStringLiteral("False"));
    EXPECT_EQ(platform::VarToStr(Value::Text("Скв. 1,5")), QStringLiteral("Скв. 1,5"));
    EXPECT_EQ(platform::VarToStr(Value::ErrorValue("#DIV/0!")), QStringLiteral("#DIV/0!"));

    EXPECT_EQ(platform::VarToFloat(Value::Empty()), 0.0);
    EXPECT_EQ(platform::VarToFloat(Value::Number(-4.75)), -4.75);
    // True converts to -1 and not 1, so sums and comparisons over such cells must expect the
    // negative number.
    EXPECT_EQ(platform::VarToFloat(Value::Bool(true)), -1.0);
    EXPECT_EQ(platform::VarToFloat(Value::Bool(false)), 0.0);
    EXPECT_EQ(platform::VarToFloat(Value::Text(" 1,5 ")), 1.5);
    EXPECT_EQ(ErrorText([] { platform::VarToFloat(Value::Text("1.5")); }),
              QStringLiteral("Could not convert variant of type (OleStr) into type (Double)"));
    // An empty text is refused, although an empty cell converts to 0 above. The two kinds of blank
    // must not be merged.
    EXPECT_EQ(ErrorText([] { platform::VarToFloat(Value::Text("")); }),
              QStringLiteral("Could not convert variant of type (OleStr) into type (Double)"));
    EXPECT_EQ(ErrorText([] { platform::VarToFloat(Value::ErrorValue("#N/A")); }),
              QStringLiteral("Could not convert variant of type (Error) into type (Double)"));
    Value other;
    other.kind = Value::Kind::Other;
    other.otherType = "Dispatch";
    EXPECT_EQ(ErrorText([&] { platform::VarToFloat(other); }),
              QStringLiteral("Could not convert variant of type (Dispatch) into type (Double)"));

    LocaleGuard point(LocaleGuard::DecimalPoint());
    // The same text was refused under the comma guard, so the separator must be looked up at each
    // conversion and not kept from an earlier one.
    EXPECT_EQ(platform::VarToFloat(Value::Text("1.5")), 1.5);
    EXPECT_EQ(platform::VarToStr(Value::Number(2.5)), QStringLiteral("2.5"));
}

TEST(VarConversions, NumbersThatAreNotFiniteAreRefused) {
    using workbook::Value;
    const double inf = std::numeric_limits<double>::infinity();
    // The quoted words are those FloatToStr writes for these values. None contains a separator, so
    // the test needs no locale guard.
    const struct {
        double value;
        const char* message;
    } cases[] = {
        {inf, "'INF' is not a valid floating point value"},
        {-inf, "'-INF' is not a valid floating point value"},
        {std::numeric_limits<double>::quiet_NaN(), "'NAN' is not a valid floating point value"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ErrorText([&] { platform::VarToFloat(Value::Number(c.value)); }),
                  QString::fromUtf8(c.message));
    }
    // The largest finite double passes unchanged: the refusal is about values that are not finite,
    // not about size.
    EXPECT_EQ(platform::VarToFloat(Value::Number(std::numeric_limits<double>::max())),
              std::numeric_limits<double>::max());
}

// A refused text is quoted whole up to 48 characters; a longer one by its first 40 and "…".
TEST(ErrorQuotes, ALongTextIsQuotedByItsStart) {
    LocaleGuard point(LocaleGuard::DecimalPoint());
    const QString fits(48, QLatin1Char('7'));
    // The added "x" makes the text invalid and brings it to 49 characters, one over the limit, so
    // 40 sevens and the ellipsis remain. The next check has 47 sevens and the "x", exactly 48, and
    // is quoted whole.
    EXPECT_EQ(ErrorText([&] { platform::StrToFloat(fits + "x"); }),
              QStringLiteral("'%1' is not a valid floating point value")
                  .arg(QString(40, QLatin1Char('7')) + QChar(0x2026)));
    EXPECT_EQ(ErrorText([&] { platform::StrToFloat(fits.left(47) + "x"); }),
              QStringLiteral("'%1x' is not a valid floating point value").arg(fits.left(47)));
    // A huge text must not end up whole in a message; StrToInt shortens it by the same rule as
    // StrToFloat.
    const QString word = QString(100000, QChar(0x0416));  // "ЖЖЖ..."
    EXPECT_EQ(
        ErrorText([&] { platform::StrToInt(word); }),
        QStringLiteral("'%1' is not a valid integer value").arg(word.left(40) + QChar(0x2026)));
    // A character outside the basic plane is never cut in two.
    const QString emoji = QString(39, QLatin1Char('a')) + QString::fromUtf8("\U0001F600") + word;
    // The emoji takes two UTF-16 units, at indexes 39 and 40. A cut after 40 units would keep half
    // of the pair, so the quote stops at 39.
    EXPECT_EQ(platform::QuotedStart(emoji), QString(39, QLatin1Char('a')) + QChar(0x2026));
}

}  // namespace
