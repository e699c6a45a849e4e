// The reading rules of assay tables: column letters and header names, number texts with either
// separator, detection limits and not-analysed codes, and the reading of whole tables.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>

#include "analysis/import.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "test_files.h"

namespace {

using analysis::BelowLimitRule;
using analysis::CellReading;
using analysis::DecimalChoice;
using analysis::TextDecimal;
using Kind = CellReading::Kind;

// Ends in a slash, so the tests append a bare file name.
const QString kFixtures = QString(VELMORA_FIXTURES) + "/import/";

TEST(ColumnLetters, LettersAndNumbersBothWays) {
    // A column of 0 means the text names no column. The letters count in base 26 without a zero:
    // ZZ is 26*26 + 26 = 702, AAA is 676 + 26 + 1 = 703, and XFD is 24*676 + 6*26 + 4 = 16384.
    // Blanks around the letters are dropped, but one between them spoils the name.
    const std::pair<QString, int> cases[] = {
        {"A", 1},       {"Z", 26},      {"AA", 27}, {"AZ", 52}, {"BA", 53},  {"ZZ", 702},
        {"AAA", 703},   {"XFD", 16384}, {"XFE", 0}, {"ZZZ", 0}, {"ab", 28},  {" c ", 3},
        {"\tIv ", 256}, {"1A", 0},      {"", 0},    {"  ", 0},  {"ABCD", 0}, {"А", 0},  // Cyrillic
        {"A B", 0},     {"A1", 0},
    };
    for (const auto& [text, column] : cases) {
        EXPECT_EQ(analysis::ColumnOfLetters(text), column) << text.toStdString();
        // One letter reads as the plain import reads it.
        if (text.trimmed().size() == 1) {
            // Gets the untrimmed text, so " c " checks that the one-letter reader drops blanks
            // too, and the Cyrillic letter that both readers refuse it.
            EXPECT_EQ(analysis::ColumnOfLetter(text), column) << text.toStdString();
        }
    }
    // Goes there and back for every column up to the last. ASSERT ends the test at the first
    // mismatch, which keeps one broken rule from printing thousands of failures.
    for (int column = 1; column <= analysis::kLastColumn; ++column) {
        const QString letters = analysis::ColumnLetters(column);
        ASSERT_EQ(analysis::ColumnOfLetters(letters), column) << letters.toStdString();
        ASSERT_EQ(analysis::ColumnOfLetters(letters.toLower()), column);
    }
    // Writing letters has no upper bound although reading them has: XFE comes out here but reads
    // back as 0 above. Numbers below 1 give an empty text.
    EXPECT_EQ(analysis::ColumnLetters(16385), "XFE");
    EXPECT_EQ(analysis::ColumnLetters(0), "");
    EXPECT_EQ(analysis::ColumnLetters(-3), "");
}

CellReading Number(double v) { return {Kind::Number, v, 0.0, {}}; }
// Takes the limit first, as the cell text shows it, while CellReading holds the value before the
// limit.
CellReading Below(double limit, double value) { return {Kind::BelowLimit, value, limit, {}}; }
// The expected code is the spelling of the known list, not that of the cell: " Н/О " must come
// back as "н/о" and "ns" as "NS".
CellReading Code(const char* code) { return {Kind::Code, 0.0, 0.0, QString::fromUtf8(code)}; }
// A default CellReading has to mean an empty cell, since the blank texts are compared with it.
const CellReading kEmpty{};
// Ambiguous and unreadable readings carry zeros and no code. As whole readings are compared, a
// number left over from a half-finished parse would fail the test.
const CellReading kAmbiguous{Kind::Ambiguous, 0.0, 0.0, {}};
const CellReading kUnreadable{Kind::Unreadable, 0.0, 0.0, {}};

TEST(AssayCell, TextsReadInBothLocales) {
    struct Case {
        const char* text;
        CellReading comma;  // in a locale with a decimal comma
        CellReading point;  // in one with a decimal point
    };
    // The digits around a separator decide. In "1234,567" four digits stand before the comma, so
    // it cannot mark thousands and the text reads the same in both locales. "1,23.5" has a group
    // of two digits and is refused. "<1.000" stays open under a decimal comma, but under a decimal
    // point it is the limit 1 with the value 0.5. A number too large for a double is unreadable
    // and does not become infinity.
    const Case cases[] = {
        // Numbers as the plain import reads them, and with the other separator.
        {"1,5", Number(1.5), Number(1.5)},
        {"1.5", Number(1.5), Number(1.5)},
        {" -2,25e-3\t", Number(-2.25e-3), Number(-2.25e-3)},
        {",5", Number(0.5), Number(0.5)},
        {"7", Number(7), Number(7)},
        {"0,125", Number(0.125), Number(0.125)},  // a leading 0 is no thousands group
        {"1234,567", Number(1234.567), Number(1234.567)},
        // One separator before three digits: the locale's reads as the locale does, the other
        // one is left to the user.
        {"1,234", Number(1.234), kAmbiguous},
        {"1.234", kAmbiguous, Number(1.234)},
        {"12,500e1", Number(125), Number(125)},  // an exponent: no thousands
        // Grouping marks between thousands.
        {"1 234", Number(1234), Number(1234)},
        {"1\u00a0234\u202f567,5", Number(1234567.5), Number(1234567.5)},
        {"1 234.5", Number(1234.5), Number(1234.5)},
        {"1,234.5", Number(1234.5), Number(1234.5)},
        {"1.234,5", Number(1234.5), Number(1234.5)},
        {"1,234,567", Number(1234567), Number(1234567)},
        {"12 34", kUnreadable, kUnreadable},
        {"1,23.5", kUnreadable, kUnreadable},
        {"1.2.3,5", kUnreadable, kUnreadable},
        {"1 234,567.5", kUnreadable, kUnreadable},
        // Below the detection limit; the limit is a number from 0.
        {"<0,005", Below(0.005, 0.0025), Below(0.005, 0.0025)},
        {"< 0.005", Below(0.005, 0.0025), Below(0.005, 0.0025)},
        {"<1 000", Below(1000, 500), Below(1000, 500)},
        {"<1.000", kAmbiguous, Below(1, 0.5)},
        {"0,005<", kUnreadable, kUnreadable},
        {"<", kUnreadable, kUnreadable},
        {"<-1", kUnreadable, kUnreadable},
        {"<<1", kUnreadable, kUnreadable},
        {"<1e999", kUnreadable, kUnreadable},
        // Codes of samples without an assay, in any case; blanks count as empty.
        {"н/о", Code("н/о"), Code("н/о")},
        {" Н/О ", Code("н/о"), Code("н/о")},
        {"Н.О.", Code("н.о."), Code("н.о.")},
        {"-", Code("-"), Code("-")},
        {"ns", Code("NS"), Code("NS")},
        {"N.A.", Code("n.a."), Code("n.a.")},
        {"n/a", Code("N/A"), Code("N/A")},
        {"—", Code("—"), Code("—")},
        {"", kEmpty, kEmpty},
        {" \u00a0", kEmpty, kEmpty},
        {"abc", kUnreadable, kUnreadable},
        {"1e999", kUnreadable, kUnreadable},
        {"- 5", kUnreadable, kUnreadable},
        {"#N/A", kUnreadable, kUnreadable},
    };
    // Both locales are set in turn, so the result does not hang on the settings of the machine
    // that runs the test.
    for (const bool comma : {true, false}) {
        LocaleGuard locale(comma ? LocaleGuard::DecimalComma() : LocaleGuard::DecimalPoint());
        for (const Case& c : cases) {
            // No separator is chosen here, which leaves the locale alone to settle an open text.
            // The half rule explains the expected values: "<0,005" has the limit 0.005 and the
            // value 0.0025.
            const CellReading got = analysis::ReadAssayCell(
                workbook::Value::Text(c.text), DecimalChoice::Undecided, BelowLimitRule::Half);
            EXPECT_EQ(got, comma ? c.comma : c.point)
                << c.text << (comma ? " (comma)" : " (point)") << ": kind "
                << static_cast<int>(got.kind) << " value " << got.value;
        }
    }
}

TEST(AssayCell, ChoicesSettleTheOpenSeparatorAndTheLimit) {
    // With a decimal point in the locale and no choice made, "1,234" would be ambiguous, so the
    // answers below can only come from the choice passed in.
    LocaleGuard point(LocaleGuard::DecimalPoint());
    auto read = [](const char* text, DecimalChoice decimal, BelowLimitRule rule) {
        return analysis::ReadAssayCell(workbook::Value::Text(text), decimal, rule);
    };
    EXPECT_EQ(read("1,234", DecimalChoice::Comma, BelowLimitRule::Half), Number(1.234));
    // With the point chosen, the comma can only part thousands: 1234 and not 1.234.
    EXPECT_EQ(read("1,234", DecimalChoice::Point, BelowLimitRule::Half), Number(1234));
    // The choice outranks the locale. A decimal-point locale alone reads this text as 1.234, but
    // with the comma chosen the point marks thousands.
    EXPECT_EQ(read("1.234", DecimalChoice::Comma, BelowLimitRule::Half), Number(1234));
    // A text whose form tells its separator is not overruled.
    EXPECT_EQ(read("1,5", DecimalChoice::Point, BelowLimitRule::Half), Number(1.5));
    // The choice also applies to the number behind "<". Under the Limit rule the value is the
    // limit itself, so both are 1.234.
    EXPECT_EQ(read("<1,234", DecimalChoice::Comma, BelowLimitRule::Limit), Below(1.234, 1.234));
    // The rule sets the value only. The limit of 0.5 is still reported when the value is written
    // as 0, so a censored sample can be told from a measured zero.
    EXPECT_EQ(read("<0.5", DecimalChoice::Undecided, BelowLimitRule::Zero), Below(0.5, 0));

    // Values that are no text: as the plain import reads them, error values unreadable.
    using workbook::Value;
    const auto any = [](const Value& v) {
        return analysis::ReadAssayCell(v, DecimalChoice::Undecided, BelowLimitRule::Half);
    };
    EXPECT_EQ(any(Value::Number(0.25)), Number(0.25));
    // A true cell counts as -1, not 1.
    EXPECT_EQ(any(Value::Bool(true)), Number(-1));
    EXPECT_EQ(any(Value::Empty()), kEmpty);
    // The error value #N/A is not the code "N/A" of a sample without an assay, although the texts
    // look alike.
    EXPECT_EQ(any(Value::ErrorValue("#N/A")), kUnreadable);
    // An infinite number is refused even when it comes from a numeric cell and not from text.
    EXPECT_EQ(any(Value::Number(HUGE_VAL)), kUnreadable);
}

TEST(AssayHeader, NamesMatchWithoutCaseAndBlanksAndLettersOtherwise) {
    using analysis::ColumnBy;
    using analysis::ImportField;
    // Sheet 2 with data from row 5, so the header row is row 4, which the messages below name. The
    // names fill columns A to H: "au" and "AU " in F and G differ only by case and a blank, and E
    // has no name.
    const analysis::HeaderRow header{{DataSetId::General, "/data/assay.xlsx", 2, 5, 0},
                                     {"HoleID", " From", "To ", "Au_ppm", "", "au", "AU ", "Ag"}};
    struct Case {
        const char* text;
        ColumnBy by;
        int column;       // 0: an error
        QString message;  // its start
    };
    const QString at = "Генеральная совокупность, файл «assay.xlsx», лист 2, строка 4: ";
    // Auto tries the header names first and the letters after. "ag" is thus column 8 by its
    // header, but 26 + 7 = 33 when letters are asked for, and "Cu" has no header and becomes 3*26
    // + 21 = 99. "Au" could be letters as well, but two matching headers make it an error and not
    // a guess. The message lists six headers, passes over the empty one and ends with "…" for the
    // rest.
    const Case cases[] = {
        {"from", ColumnBy::Auto, 2, ""},
        {"  TO\t", ColumnBy::Auto, 3, ""},
        {"au_PPM", ColumnBy::HeaderName, 4, ""},
        {"ag", ColumnBy::Auto, 8, ""},  // a header before the letters AG
        {"ag", ColumnBy::Letters, 33, ""},
        {"D", ColumnBy::Auto, 4, ""},  // no such header: letters
        {"xfd", ColumnBy::Auto, 16384, ""},
        {"Cu", ColumnBy::Auto, 99, ""},  // column CU
        {"Cu", ColumnBy::HeaderName, 0,
         at + "в строке заголовков нет «Cu» (в ней: «HoleID», «From», «To», «Au_ppm», «au», "
              "«AU», …); впишите в поле «Содержание» заголовок из этой строки или буквы "
              "столбца."},
        {"Cu grade", ColumnBy::Auto, 0, at + "в строке заголовков нет «Cu grade»"},
        {"Au", ColumnBy::Auto, 0,
         at + "заголовок «Au» стоит в столбцах F и G; впишите в поле «Содержание» буквы нужного "
              "столбца."},
        {"1A", ColumnBy::Letters, 0,
         "Генеральная совокупность, поле «Содержание»: «1A» — не буквы столбца; впишите "
         "латинские буквы столбца, от A до XFD."},
        {"XFE", ColumnBy::Auto, 0,
         "Генеральная совокупность, файл «assay.xlsx», лист 2, строка 5, столбец XFE: столбец за "
         "последним столбцом листа (XFD); впишите в поле «Содержание» буквы от A до XFD."},
        {" ", ColumnBy::Auto, 0, "Генеральная совокупность, поле «Содержание»: пусто"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cases with a column expect no throw; the others go on to the error check below.
        if (c.column != 0) {
            EXPECT_EQ(analysis::ResolveColumn(header, ImportField::ContentLetter, c.text, c.by,
                                              analysis::kLastColumn),
                      c.column);
            continue;
        }
        try {
            analysis::ResolveColumn(header, ImportField::ContentLetter, c.text, c.by,
                                    analysis::kLastColumn);
            // Reached only when the call did not throw. Without this line a missing error would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const analysis::ImportFieldError& e) {
            EXPECT_EQ(e.Field(), ImportField::ContentLetter);
            // Compares the start only, so a case may give just the part of the message that
            // matters to it.
            EXPECT_TRUE(e.Text().startsWith(c.message)) << e.Text().toStdString();
        }
    }
    // Without a header row a name has nowhere to be found.
    const analysis::HeaderRow none{{DataSetId::General, "/data/assay.xlsx", 1, 1, 0}, {}};
    try {
        // Data from row 1 leave no header row above. "Length" is no column by its letters either,
        // so the message has to offer both ways out: column letters, or a later first row.
        analysis::ResolveColumn(none, ImportField::WeightLetter, "Length", ColumnBy::Auto, 256);
        ADD_FAILURE() << "no error";
    } catch (const analysis::ImportFieldError& e) {
        EXPECT_EQ(e.Text(),
                  "Генеральная совокупность, файл «assay.xlsx», лист 1, строка 1: заголовка "
                  "«Length» нет — данные начинаются с первой строки, над ними нет строки "
                  "заголовков; впишите в поле «Интервал (вес)» буквы столбца или в поле «Номер "
                  "строки» номер строки под заголовками.");
    }
}

TEST(AssayDecimal, TheFormOfATextAndTheDecisionForATextFile) {
    // The form is told from the text alone, before any locale or choice. With two different
    // separators the last one is the decimal: "1,234.5" is Point and "1 234,5" is Comma. One
    // separator before exactly three digits stays ambiguous, and a blank between thousands says
    // nothing about the decimal.
    const std::pair<const char*, TextDecimal> forms[] = {
        {"12", TextDecimal::None},
        {"1 234", TextDecimal::None},
        {"1.5", TextDecimal::Point},
        {"1,5", TextDecimal::Comma},
        {"1,234.5", TextDecimal::Point},
        {"1 234,5", TextDecimal::Comma},
        {"1.234", TextDecimal::AmbiguousPoint},
        {"-12,500", TextDecimal::AmbiguousComma},
        {"NS", TextDecimal::NotNumber},
        {"1.2.3", TextDecimal::NotNumber},
    };
    for (const auto& [text, form] : forms)
        EXPECT_EQ(analysis::DecimalOfText(QString::fromUtf8(text)), form) << text;

    using analysis::DecideCsvDecimal;
    // In a file delimited by commas the decimal is the point, even against a cell such as "1,5".
    EXPECT_EQ(DecideCsvDecimal(',', {"1,5", "2"}), DecimalChoice::Point);
    // One clear text settles the file: "1,5" decides for the comma, the open "1,234" follows it,
    // and the code NS has no say.
    EXPECT_EQ(DecideCsvDecimal(';', {"1,5", "1,234", "NS"}), DecimalChoice::Comma);
    // A value below the detection limit counts as evidence too; here it is the only clear one.
    EXPECT_EQ(DecideCsvDecimal('\t', {"<0.005", "1,234"}), DecimalChoice::Point);
    // Two clear texts that contradict each other leave the file undecided, with no majority vote
    // or first-come rule.
    EXPECT_EQ(DecideCsvDecimal(';', {"1,5", "2.5"}), DecimalChoice::Undecided);
    // An open text and a whole number together give no evidence for either separator.
    EXPECT_EQ(DecideCsvDecimal(';', {"1,234", "7"}), DecimalChoice::Undecided);
}

// Small text files written by the test, read with ReadAssayRows.
class AssayRows : public ::testing::Test {
  protected:
    // Returns the path of the written file for use in a request. Names must differ within a test,
    // or a later file takes the place of an earlier one.
    QString Write(const std::string& name, const std::string& content) {
        testfiles::WriteFile(dir_.Path(name), content);
        return QString::fromStdString(dir_.Path(name));
    }
    // Fills the path, the first data row and the two columns. Sheet, filters and composites keep
    // their defaults until a test sets them on the returned request.
    static analysis::AssayRequest Request(const QString& path, int firstRow, const char* weight,
                                          const char* content) {
        analysis::AssayRequest r;
        r.path = path;
        r.firstRow = firstRow;
        r.weightColumn = weight;
        r.contentColumn = content;
        return r;
    }
    // GoogleTest builds a new fixture object for each test, so tests do not see one another's
    // files.
    testfiles::TempDir dir_;
};

TEST_F(AssayRows, BothRulesOnADrillHoleTable) {
    // A decimal comma is set against a file that uses points: the numbers must come out right
    // because the delimiter decides, not the locale.
    LocaleGuard comma(LocaleGuard::DecimalComma());
    const QString path = Write("holes.csv",
                               "HoleID,From,To,Length,Au_ppm\n"
                               "DH1,0,1.5,1.5,0.25\n"
                               "DH1,1.5,2.5,1,<0.005\n"
                               "DH1,2.5,4,1.5,NS\n"
                               "DH1,4,5,1,-\n"
                               "DH1,5,6,1,\n"
                               "DH1,6,7.5,1.5,\"1,234.5\"\n"
                               "DH1,7.5,8,ns,3\n"
                               "DH1,8,9,1,2.5\n"
                               ",,,,\n"
                               "DH2,0,1,1,9\n");
    // Data start in row 2, which makes row 1 the header row. Both column names differ from the
    // headers in case or blanks and must still match.
    const auto request = Request(path, 2, "length", " AU_PPM ");

    const analysis::AssayRows zero = analysis::ReadAssayRows(request, {});
    // Element 0 is an unused 0 and the rows begin at element 1. The row with "ns" as its length is
    // gone, and the row of empty cells ends the table, so the DH2 row below it is not read.
    EXPECT_EQ(zero.rows.weights, (std::vector<double>{0, 1.5, 1, 1.5, 1, 1, 1.5, 1}));
    // By default a content below the limit reads as half of it, 0.005 / 2 = 0.0025, and the three
    // contents without an assay read as 0.
    EXPECT_EQ(zero.rows.contents, (std::vector<double>{0, 0.25, 0.0025, 0, 0, 0, 1234.5, 2.5}));
    const analysis::AssaySummary& s = zero.summary;
    EXPECT_EQ(s.weightColumn, 4);
    EXPECT_EQ(s.contentColumn, 5);
    EXPECT_EQ(s.fileDecimal, DecimalChoice::Point);
    // Eight rows stand before the empty one; one falls out by its weight and seven are kept.
    EXPECT_EQ(s.rowsRead, 8);
    EXPECT_EQ(s.rowsKept, 7);
    EXPECT_EQ(s.skippedByWeight, 1);
    EXPECT_EQ(s.skippedByContent, 0);
    // Counts the contents NS, "-" and the empty cell. Such rows are kept here with a content of 0,
    // which is why no row counts as skipped by content.
    EXPECT_EQ(s.contentsMissing, 3);
    EXPECT_EQ(s.belowLimit, 1);
    // Codes are counted over both columns: NS is 2 because one stands as a content and one as a
    // length.
    EXPECT_EQ(s.codes, (std::map<QString, int>{{"NS", 2}, {"-", 1}, {"", 1}}));
    EXPECT_FALSE(s.firstUnreadable);

    // Same file with both rules changed: eight rows less one without a weight and three without a
    // content leave four, and "<0.005" now reads as 0.005.
    analysis::AssayRules skip;
    skip.missing = analysis::MissingRule::SkipRow;
    skip.belowLimit = BelowLimitRule::Limit;
    const analysis::AssayRows skipped = analysis::ReadAssayRows(request, skip);
    EXPECT_EQ(skipped.rows.weights, (std::vector<double>{0, 1.5, 1, 1.5, 1}));
    EXPECT_EQ(skipped.rows.contents, (std::vector<double>{0, 0.25, 0.005, 1234.5, 2.5}));
    EXPECT_EQ(skipped.summary.rowsKept, 4);
    EXPECT_EQ(skipped.summary.skippedByContent, 3);
    // The missing contents are counted under either rule, also when their rows are dropped.
    EXPECT_EQ(skipped.summary.contentsMissing, 3);
    EXPECT_EQ(skipped.summary.belowLimitRule, BelowLimitRule::Limit);
}

// The detection limit of each row read from "<x", whatever value the rule writes, stays with its
// row through rows skipped by weight, by content and by filters, and through trimming: a "<x"
// whose value falls outside the limits is a missing content, and no longer a limit.
TEST_F(AssayRows, DetectionLimitsStayWithTheirRows) {
    const QString path = Write("limits.csv",
                               "Length,Rock,Cu\n"
                               "1,Ox,<0.01\n"     // 2
                               "1,Tr,0.5\n"       // 3
                               "ns,Ox,<0.02\n"    // 4: no weight, skipped
                               "1,Ox,NS\n"        // 5: not analysed
                               "1,Ox,1E31\n"      // 6: outside the default limits
                               "1,Tr,<0.04\n"     // 7
                               "1,Ox,< 0.05\n");  // 8
    const auto request = Request(path, 2, "Length", "Cu");
    // The trimming bound is passed every time. At -1e21 it cuts nothing in this table, while 0.03
    // and 0.1 remove small contents.
    auto rules = [](BelowLimitRule rule, analysis::MissingRule missing, double trimBelow) {
        analysis::AssayRules r;
        r.belowLimit = rule;
        r.missing = missing;
        r.trimBelow = trimBelow;
        return r;
    };
    using analysis::MissingRule;
    struct Case {
        const char* name;
        analysis::AssayRules rules;
        std::vector<analysis::RowFilter> filters;
        std::vector<double> contents;
        std::vector<double> limits;
    };
    // A limit of 0 means that the row has none. In the first case row 4 is gone and rows 2, 3, 5,
    // 6, 7 and 8 fill elements 1 to 6, so the limits 0.04 and 0.05 must stand at 5 and 6. In the
    // last case "<0.04" reads as 0.02, below the bound of 0.1, so its limit goes too; with no
    // limit left the list is empty, not a row of zeros.
    const std::vector<Case> cases = {
        {"x/2, missing read as 0",
         rules(BelowLimitRule::Half, MissingRule::Zero, -1e21),
         {},
         {0, 0.005, 0.5, 0, 0, 0.02, 0.025},
         {0, 0.01, 0, 0, 0, 0.04, 0.05}},
        {"x, missing rows skipped",
         rules(BelowLimitRule::Limit, MissingRule::SkipRow, -1e21),
         {},
         {0, 0.01, 0.5, 0.04, 0.05},
         {0, 0.01, 0, 0.04, 0.05}},
        {"0, Ox only",
         rules(BelowLimitRule::Zero, MissingRule::Zero, -1e21),
         {{"Rock", {"Ox"}}},
         {0, 0, 0, 0, 0},
         {0, 0.01, 0, 0, 0.05}},
        {"x with 0.03 and above: <0.01 is trimmed",
         rules(BelowLimitRule::Limit, MissingRule::Zero, 0.03),
         {},
         {0, 0, 0.5, 0, 0, 0.04, 0.05},
         {0, 0, 0, 0, 0, 0.04, 0.05}},
        {"Tr only, x/2 trimmed: no row keeps a limit",
         rules(BelowLimitRule::Half, MissingRule::Zero, 0.1),
         {{"Rock", {"Tr"}}},
         {0, 0.5, 0},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so the filters of one case do not reach the next.
        analysis::AssayRequest r = request;
        r.filters = c.filters;
        const analysis::AssayRows read = analysis::ReadAssayRows(r, c.rules);
        EXPECT_EQ(read.rows.contents, c.contents);
        EXPECT_EQ(read.rows.limits, c.limits);
    }
}

// Composites of 2 m: a composite is below a limit only when every part of it was "<x", at the
// length-weighted mean of their limits. DH1 [0, 2): <0.1 and <0.3, 1 m each: 0.2. [2, 4): <0.1
// beside a measured 0.7: none. [4, 6): <0.2 over its one assayed metre: 0.2. DH2 [10, 12):
// <0.4 over 1.5 m beside the unassayed 0.5 m, which reads as 0 (none) or is skipped (0.4).
// [12, 14) holds 0.5 m and is dropped; DH3 [0, 2) is measured.
TEST_F(AssayRows, ACompositeIsBelowALimitOnlyWhenAllOfItIs) {
    const QString path = Write("composites.csv",
                               "HoleID,From,To,Cu\n"
                               "DH1,0,1,<0.1\n"
                               "DH1,1,2,<0.3\n"
                               "DH1,2,3,<0.1\n"
                               "DH1,3,4,0.7\n"
                               "DH1,4,5,<0.2\n"
                               "DH2,10,11.5,<0.4\n"
                               "DH2,11.5,12,NS\n"
                               "DH2,12,12.5,<0.6\n"
                               "DH3,0,2,1\n");
    // With the from-to form the weight column holds the start of the interval; the length then
    // comes from this column and "To".
    analysis::AssayRequest request = Request(path, 2, "From", "Cu");
    request.weightForm = analysis::WeightForm::FromTo;
    request.toColumn = "To";
    request.holeColumn = "HoleID";
    request.compositeLength = 2;
    auto expectLimits = [](const analysis::ImportedRows& rows, const std::vector<double>& want) {
        // The size is checked first, as the loop below indexes both lists. A failed ASSERT leaves
        // the lambda only, and the test goes on with its next check.
        ASSERT_EQ(rows.limits.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(rows.limits[i], want[i], 1e-15) << "row " << i;
    };

    const analysis::AssayRows zero = analysis::ReadAssayRows(request, {});
    // Holes are numbered from 1 in the order they appear. DH1 gives three composites, DH2 one,
    // since its last half metre is dropped, and DH3 one; element 0 is the unused start.
    EXPECT_EQ(zero.rows.holes, (std::vector<std::int32_t>{0, 1, 1, 1, 2, 3}));
    expectLimits(zero.rows, {0, 0.2, 0, 0.2, 0, 0});
    // Halves of the limits, 0.05 and 0.15 over one metre each, average to 0.1. The tolerance
    // allows for rounding in the weighted mean.
    EXPECT_NEAR(zero.rows.contents[1], 0.1, 1e-15);  // the rule's x/2, as before

    analysis::AssayRules skip;
    skip.missing = analysis::MissingRule::SkipRow;
    const analysis::AssayRows skipped = analysis::ReadAssayRows(request, skip);
    EXPECT_EQ(skipped.rows.holes, (std::vector<std::int32_t>{0, 1, 1, 1, 2, 3}));
    // Only the DH2 composite changes against the default rules: without the unassayed half metre,
    // all that is left of it is "<0.4".
    expectLimits(skipped.rows, {0, 0.2, 0, 0.2, 0.4, 0});

    // Composites of 4 m mix every censored part with a measured one: no row keeps a limit.
    request.compositeLength = 4;
    const analysis::AssayRows mixed = analysis::ReadAssayRows(request, {});
    // One composite per hole: after [0, 4) DH1 has a single metre left, too little for another.
    EXPECT_EQ(mixed.rows.Count(), 3);
    EXPECT_TRUE(mixed.rows.limits.empty());
}

TEST_F(AssayRows, ATextFileHasOneDecimalSeparator) {
    LocaleGuard point(LocaleGuard::DecimalPoint());
    struct Case {
        const char* name;
        std::string content;
        DecimalChoice file;
        std::vector<double> contents;  // empty: the file asks which separator "1,234" has
        int openRow = 0;               // where it asks
        std::vector<double> answered;  // read with the answer "comma"
    };
    // In a decimal-point locale "1,234" alone is open, but "0,5" in the same file makes it 1.234.
    // In points.csv the same text means 1234. The mixed files have clear texts of both kinds: each
    // clear one reads by its own form, and an error comes only when an open text is among them, as
    // in row 3 of mixedopen.csv.
    const Case cases[] = {
        {"commas.csv",
         "1;0,5\n1;1,234\n1;<0,005\n",
         DecimalChoice::Comma,
         {0, 0.5, 1.234, 0.0025},
         0,
         {}},
        {"points.csv",
         "1\t0.5\n1\t1.234\n1\t\"1,234\"\n",
         DecimalChoice::Point,
         {0, 0.5, 1.234, 1234},
         0,
         {}},
        {"delimiter.csv", "1,0.5\n1,1.234\n", DecimalChoice::Point, {0, 0.5, 1.234}, 0, {}},
        {"mixed.csv",
         "1;0,5\n1;2.5\n1;1 500\n",
         DecimalChoice::Undecided,
         {0, 0.5, 2.5, 1500},
         0,
         {}},
        {"mixedopen.csv",
         "1;0,5\n1;2.5\n1;1,234\n",
         DecimalChoice::Undecided,
         {},
         3,
         {0, 0.5, 2.5, 1.234}},
        {"open.csv", "1;1,234\n1;7\n", DecimalChoice::Undecided, {}, 1, {0, 1.234, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The files have no header row, so data start in row 1 and the columns go by letters.
        const auto request = Request(Write(c.name, c.content), 1, "A", "B");
        if (!c.contents.empty()) {
            const analysis::AssayRows read = analysis::ReadAssayRows(request, {});
            EXPECT_EQ(read.summary.fileDecimal, c.file);
            EXPECT_EQ(read.rows.contents, c.contents);
            continue;
        }
        try {
            analysis::ReadAssayRows(request, {});
            ADD_FAILURE() << "no error";
        } catch (const analysis::AssayCellError& e) {
            // The error carries the summary gathered so far, so a caller can ask for the separator
            // and point to the first open cell.
            EXPECT_EQ(e.Summary().fileDecimal, c.file);
            EXPECT_EQ(e.Summary().ambiguous, 1);
            EXPECT_EQ(e.Summary().firstAmbiguous,
                      (analysis::AssayCell{1, c.openRow, "B", "1,234"}));
            EXPECT_EQ(e.Text(), QString("Генеральная совокупность, файл «%1», лист 1, строка %2, "
                                        "столбец B: «1,234» — неясно, запятая здесь отделяет "
                                        "дробную часть или тысячи; укажите десятичный "
                                        "разделитель файла — точку или запятую.")
                                    .arg(c.name)
                                    .arg(c.openRow));
        }
        // The user's answer settles it.
        analysis::AssayRules answered;
        answered.decimal = DecimalChoice::Comma;
        // The same request is read again with nothing changed but the answer. A clear "2.5" in the
        // mixed file stays 2.5 although the comma was chosen.
        EXPECT_EQ(analysis::ReadAssayRows(request, answered).rows.contents, c.answered);
    }
}

// With the default rules every file that the plain import reads gives the same rows.
TEST_F(AssayRows, TheDefaultsReadWhatThePlainImportReads) {
    for (const bool comma : {true, false}) {
        LocaleGuard locale(comma ? LocaleGuard::DecimalComma() : LocaleGuard::DecimalPoint());
        for (const char* format : {"xlsx", "ods", "xls", "csv"}) {
            // The two sheets start at different rows, so the sheet number and the first row both
            // have to reach the reader.
            for (const auto& [sheet, firstRow] : {std::pair{1, 3}, std::pair{2, 1}}) {
                SCOPED_TRACE(std::string(format) + " sheet " + std::to_string(sheet) +
                             (comma ? " comma" : " point"));
                analysis::ImportRequest plain;
                plain.path = kFixtures + "import." + format;
                plain.sheet = sheet;
                plain.firstRow = firstRow;
                analysis::ImportedRows expected;
                try {
                    expected = analysis::ReadImport(plain);
                } catch (const platform::Error&) {
                    // The promise covers only what the plain import accepts, so a combination it
                    // refuses has nothing to be compared with.
                    continue;  // "2,5" in a point locale: nothing to keep
                }
                // The plain request names no columns, so A and B here must be its defaults. The
                // small "b" checks that case does not matter.
                auto request = Request(plain.path, firstRow, "A", "b");
                request.sheet = sheet;
                const analysis::AssayRows read = analysis::ReadAssayRows(request, {});
                EXPECT_EQ(read.rows.weights, expected.weights);
                EXPECT_EQ(read.rows.contents, expected.contents);
            }
        }
    }
}

// A GeoEAS file's numbers are numbers in either locale, its variable names a header row, and its
// missing-value codes (1E31, -999) plain numbers for the trimming limits to deal with.
TEST_F(AssayRows, AGeoEasFileReadsByItsVariableNamesInEitherLocale) {
    for (const bool comma : {true, false}) {
        LocaleGuard locale(comma ? LocaleGuard::DecimalComma() : LocaleGuard::DecimalPoint());
        SCOPED_TRACE(comma ? "comma" : "point");
        // The variable names count as row 1, so data start in row 2 and the columns can be asked
        // for by name, whatever the case.
        const analysis::AssayRows read = analysis::ReadAssayRows(
            Request(kFixtures + "drill-south.dat", 2, "length m", "AU G/T"), {});
        EXPECT_EQ(read.summary.weightColumn, 3);
        EXPECT_EQ(read.summary.contentColumn, 4);
        // The cells arrive as numbers and not as texts, so there is no separator to decide.
        EXPECT_EQ(read.summary.fileDecimal, DecimalChoice::Undecided);
        EXPECT_EQ(read.summary.rowsRead, 6);
        EXPECT_EQ(read.rows.weights, (std::vector<double>{0, 1.5, 2, 0.8, 1, 1.25, 0.5}));
        // 1E31 is GSLIB's missing value: outside the default limits, read as not analysed (0).
        EXPECT_EQ(read.rows.contents, (std::vector<double>{0, 0.25, 0.5, 1.5e-3, 0, 12.4, -999}));
        // Only 1E31 is trimmed. -999 lies within the default limits and stays a content until the
        // user narrows them.
        EXPECT_EQ(read.summary.contentsTrimmed, 1);
    }
}

// Each bad input names the file, sheet, row and column, and says what to do.
TEST_F(AssayRows, BadInputIsRefusedWithOneMessage) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    // Each data row from row 3 on has one fault of its own: a word as the content, a length below
    // a limit, and a "<" behind the number. The header Au stands twice, so it cannot be asked for
    // by name.
    const QString table = Write("assay.csv",
                                "Hole;Length;Au;Au\n"
                                "DH1;1;0,5;1\n"
                                "DH1;1;abc;1\n"
                                "DH1;<0,5;1;1\n"
                                "DH1;1;0,5<;1\n");
    const QString skipped = Write("skipped.csv", "Length;Au\nNS;1\n1;н/о\n");
    struct Case {
        QString path;
        int firstRow;
        const char* weight;
        const char* content;
        QString message;
    };
    const QString gp = "Генеральная совокупность, файл ";
    // The first row is moved down from case to case, past the faults already covered, so that each
    // case meets its own bad cell first. Starting at row 1 reads the header as data and adds the
    // hint about the row number. IW is 9*26 + 23 = 257, one past the last column of an xls sheet,
    // although an xlsx sheet has it.
    const Case cases[] = {
        {table, 2, "Length", "Ag_ppm",
         gp + "«assay.csv», лист 1, строка 1: в строке заголовков нет «Ag_ppm» (в ней: «Hole», "
              "«Length», «Au», «Au»); впишите в поле «Содержание» заголовок из этой строки или "
              "буквы столбца."},
        {table, 2, "Length", "au",
         gp + "«assay.csv», лист 1, строка 1: заголовок «au» стоит в столбцах C и D; впишите в "
              "поле «Содержание» буквы нужного столбца."},
        {kFixtures + "import.xls", 3, "IW", "B",
         gp + "«import.xls», лист 1, строка 3, столбец IW: столбец за последним столбцом листа "
              "(IV); впишите в поле «Интервал (вес)» буквы от A до IV."},
        {table, 2, "B", "C",
         gp + "«assay.csv», лист 1, строка 3, столбец C: «abc» — не число, не значение ниже "
              "предела обнаружения («<0,005») и не код пробы без анализа (н/о, н.о., -, NS, "
              "n.a., N/A, —); впишите в ячейку число."},
        {table, 4, "B", "C",
         gp + "«assay.csv», лист 1, строка 4, столбец B: «<0,5» — в столбце веса значение ниже "
              "предела обнаружения; впишите в ячейку длину интервала."},
        {table, 5, "B", "C",
         gp + "«assay.csv», лист 1, строка 5, столбец C: «0,5<» — знак «<» ставится перед "
              "числом; впишите «<0,5»."},
        {table, 1, "B", "C",
         gp + "«assay.csv», лист 1, строка 1, столбец B: «Length» — не число, не значение ниже "
              "предела обнаружения («<0,005») и не код пробы без анализа (н/о, н.о., -, NS, "
              "n.a., N/A, —); если это заголовок, впишите в поле «Номер строки» номер строки "
              "под ним."},
        {skipped, 2, "A", "B",
         gp + "«skipped.csv», лист 1, строка 2, столбцы A и B: все строки пропущены (вес не "
              "число: 1, содержание без анализа: 1); выберите для проб без анализа чтение как 0 "
              "или укажите другие столбцы."},
    };
    analysis::AssayRules skipRows;
    // Needed for the last case: under the default rule the row with "н/о" would be kept with a
    // content of 0 and the table would not be refused.
    skipRows.missing = analysis::MissingRule::SkipRow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            analysis::ReadAssayRows(Request(c.path, c.firstRow, c.weight, c.content), skipRows);
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            // Compared in full, so a change to the wording of any of these messages must be made
            // here too.
            EXPECT_EQ(e.Text().toStdString(), c.message.toStdString());
        }
    }

    // The summary of a refused table tells where its first bad cell is, and counts the rest.
    try {
        analysis::ReadAssayRows(Request(table, 2, "B", "C"), {});
        ADD_FAILURE() << "no error";
    } catch (const analysis::AssayCellError& e) {
        EXPECT_EQ(e.Summary().firstUnreadable, (analysis::AssayCell{1, 3, "C", "abc"}));
        // Reading goes on after the first bad cell: all four rows are counted, and only row 2 with
        // 0,5 is fit to keep.
        EXPECT_EQ(e.Summary().rowsRead, 4);
        EXPECT_EQ(e.Summary().rowsKept, 1);
    }
}

}  // namespace
