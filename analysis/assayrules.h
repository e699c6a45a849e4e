#pragma once

// How the cells of an assay table are read: column letters and header names, numbers written
// with either decimal separator and with grouping marks, values below the detection limit
// ("<0,005") and the codes of samples that were not analysed ("н/о", "NS", "-", ...). Plain
// functions on plain values; they touch no window and may run on any thread.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <map>
#include <optional>
#include <vector>

#include "analysis/importmessages.h"
#include "workbook/value.h"

namespace analysis {

// The last column of the widest format (.xlsx, .ods, .csv): XFD.
inline constexpr int kLastColumn = 16384;

// Column number of column letters "A" to "XFD" (1 to 16384), in either case; blanks around them
// do not count. Any other text gives 0. For one letter it agrees with ColumnOfLetter.
int ColumnOfLetters(const QString& letters);
// The letters of a column from 1 ("A", "Z", "AA", "XFD", and "XFE" past the last); an empty
// text below 1.
QString ColumnLetters(int column);

// How the text of a column box names its column.
enum class ColumnBy {
    // A header name when the header row holds it, else letters: "Au" is the column headed "Au"
    // if there is one, and column AU if not.
    Auto,
    Letters,     // letters only
    HeaderName,  // a header name only
};

// The row above the first data row: its cells' texts, element c - 1 for column c (a shorter list
// stands for empty cells to the right). place: the data set, file, sheet and the first data row;
// when that is row 1 there is no header row and texts is empty.
struct HeaderRow {
    FilePlace place;
    QStringList texts;
};

// The column that a box's text names, matched against the header row without regard to case
// and blanks around. maxColumn: the format's last column. Throws platform::Error naming the file,
// sheet, row and the box when the text names no column, a header that is missing or there twice,
// or a column past maxColumn.
int ResolveColumn(const HeaderRow& header, ImportField field, const QString& text, ColumnBy by,
                  int maxColumn);

// The decimal separator of a number text (blanks around, a sign, grouping marks and an exponent
// allowed), by its form alone.
enum class TextDecimal {
    NotNumber,  // no number of the forms below
    None,       // a whole number: "12", "1 234", "1,234,567"
    Point,      // "1.5", "1,234.5", ".25", "1 234.5"
    Comma,      // "1,5", "1.234,5", "1 234,5"
    // One separator between a group of 1 to 3 digits (not starting with 0) and exactly three
    // digits: a decimal separator or a grouping mark. "1.234", "12,500".
    AmbiguousPoint,
    AmbiguousComma,
};
TextDecimal DecimalOfText(QStringView text);

// The decimal separator of the texts that their form leaves open.
enum class DecimalChoice { Undecided, Point, Comma };

// A text file's decimal separator: a point when its fields are separated by ","; else a point
// when its texts show decimal points and no decimal commas, a comma in the reverse case, and
// Undecided when they show both or neither.
DecimalChoice DecideCsvDecimal(char fieldDelimiter, const std::vector<QString>& texts);

// What a value below the detection limit "<x" counts as.
enum class BelowLimitRule { Half, Limit, Zero };
// What a content cell that is empty or holds a not-analysed code does to its row.
enum class MissingRule { Zero, SkipRow };

// What the calculation does with contents at or below 0, which no bin of a logarithmic axis can
// hold. BelowFirstBound: they lie below the first boundary, so they count in the cumulative
// frequency of every boundary and in the mean. Exclude: they leave the total weight, the mean
// and the curve.
enum class NonPositiveRule { BelowFirstBound, Exclude };

// The reading of one cell.
struct CellReading {
    enum class Kind {
        Number,      // value
        BelowLimit,  // "<x": limit x, value by the rule
        Code,        // a not-analysed code: code, as the list writes it
        Empty,       // no value, or blanks only
        Ambiguous,   // a number text whose decimal separator nothing settles
        Unreadable,  // anything else
    };
    Kind kind = Kind::Empty;
    double value = 0.0;
    double limit = 0.0;
    QString code;
    bool operator==(const CellReading&) const = default;
};

// The not-analysed codes, as the summary names them.
const QStringList& NotAnalysedCodes();

// Reads a cell by the rules. A number is taken as it is (a truth value as 0 or -1, as the plain
// import does); a text is a number, "<x" or "< x", a code (in any case), or blanks. A number
// text reads by its own separator when its form tells it; else by `decimal`; left Undecided, a
// text with the locale's separator reads as the locale reads it and one with the other
// separator is Ambiguous.
CellReading ReadAssayCell(const workbook::Value& value, DecimalChoice decimal, BelowLimitRule rule);

}  // namespace analysis
