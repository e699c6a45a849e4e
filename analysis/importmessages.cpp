/*
 * Turns the ways an import can go wrong into Russian sentences that say where the trouble is, what
 * it is and what to do. The Fail functions throw an ImportFieldError that carries the field at
 * fault, while the functions ending in Message only return the text and leave the throwing to
 * their caller. Conditions are mostly tested by the caller, so a text is true only when the
 * function is called for the case it describes. Places come from FieldPlace for a field and from
 * PlaceText for a spot in a file, and FieldNames supplies the wording of the remedies. No state is
 * kept between calls beyond one shared default FieldNames.
 */
#include "analysis/importmessages.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "analysis/assayrules.h"
#include "analysis/calcmessages.h"

namespace analysis {

namespace {

// Every message: "place: what is wrong; what to do." and, when there is one, the platform's own
// text on a last line of its own.
QString Message(const QString& place, const QString& problem, const QString& remedy,
                const QString& platformText = QString()) {
    // The colon, semicolon and full stop are added here, so problem and remedy must come without
    // closing punctuation. Place "A", problem "b", remedy "c" and platform text "d" give "A: b;
    // c." with "d" on the next line.
    QString text = place + ": " + problem + "; " + remedy + ".";
    if (!platformText.isEmpty()) text += "\n" + platformText;
    return text;
}

QString Quoted(const QString& text) { return "«" + platform::QuotedStart(text) + "»"; }

QString FieldPlace(DataSetId dataSet, ImportField field, const FieldNames& names) {
    return DataSetTitle(dataSet) + ", " + names.Place(field);
}

// A column as the sheet names it, by its letters.
QString ColumnText(int column) {
    // Letters exist only from column 1 on; a zero or negative number is shown as digits instead of
    // being passed to ColumnLetters.
    return column >= 1 ? ColumnLetters(column) : QString::number(column);
}

QString PlaceText(const FilePlace& place) {
    QString text = DataSetTitle(place.dataSet) + ", файл «" +
                   platform::QuotedPath(QFileInfo(place.path).fileName()) + "»";
    // Zero in sheet, row or column means "not told" and leaves that part out. Callers rely on
    // this: they copy a place and zero the parts that would mislead. Sheet 2, row 5, column 3
    // gives ", лист 2, строка 5, столбец C"; with the column zeroed the text stops after the row.
    if (place.sheet != 0) text += QString(", лист %1").arg(place.sheet);
    if (place.row != 0) text += QString(", строка %1").arg(place.row);
    if (place.column != 0) text += ", столбец " + ColumnText(place.column);
    return text;
}

// "«HoleID», «From», «To», …": the first few texts.
QString FewQuoted(const QStringList& texts) {
    constexpr qsizetype kShown = 6;
    QStringList shown;
    qsizetype more = 0;
    for (const QString& t : texts) {
        // Blank texts neither take one of the six places nor count as more, so a row of blank
        // cells gives an empty result, which FailHeaderMissing reads as an empty header row.
        if (t.trimmed().isEmpty()) continue;
        // Six texts are shown without an ellipsis; a seventh that is not blank adds ", …". Only
        // whether more is above zero matters, not its value.
        if (shown.size() == kShown) {
            ++more;
            continue;
        }
        shown << Quoted(t.trimmed());
    }
    QString text = shown.join(", ");
    if (more > 0) text += ", …";
    return text;
}

// "C", "C и F", "C, F и H".
QString ColumnList(const std::vector<int>& columns) {
    QStringList names;
    for (int c : columns) names << ColumnText(c);
    // The list must hold at least one column, since takeLast needs an element. For 3, 6 and 8 the
    // names are C, F and H; H is taken off and C and F are joined by commas, giving "C, F и H".
    // With one column names is empty afterwards and that column stands alone.
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(", ") + " и " + last;
}

// What a box holds: the sheet number, the first row, a column letter.
QString FieldRemedy(ImportField field, const FieldNames& names) {
    switch (field) {
        case ImportField::Sheet:
            return names.Verb() + " номер листа книги — целое число от 1";
        case ImportField::FirstRow:
            return names.Verb() + " номер первой строки данных — целое число от 1";
        case ImportField::CompositeLength:
            return names.Verb() + " длину композита в метрах — число больше 0, например 2";
        case ImportField::TrimBelow:
        case ImportField::TrimAbove:
            return names.Verb() +
                   " число (например −1e21 и 1e21; −99 помечает пропуски) или оставьте поле "
                   "пустым";
        case ImportField::WeightLetter:
        case ImportField::ContentLetter:
        case ImportField::FromColumn:
        case ImportField::ToColumn:
        case ImportField::HoleColumn:
        case ImportField::FilterColumn:
            // The column fields share the remedy after the switch, because each accepts the same
            // input: letters or a header text.
            break;
    }
    return names.Verb() +
           " латинские буквы столбца, от A до XFD, или название столбца из строки заголовка";
}

QString SeparatorName(QChar separator) {
    return separator == QLatin1Char(',') ? "запятая" : "точка";
}

// Probes by converting and catching, with the separator passed in instead of the locale's own, so
// a text can be tried with the separator the user did not mean to use. Only platform::Error counts
// as "does not read"; other exceptions pass through.
bool ReadsWith(const QString& text, QChar separator) {
    try {
        platform::StrToFloat(text, separator);
        return true;
    } catch (const platform::Error&) {
        return false;
    }
}

// A text written as a number in the locale's way that still gives none: too large for a double.
bool IsTooLarge(const QString& text, QChar separator) {
    // Escaped because an unescaped "." in the pattern would match any character, and "1x5" would
    // then pass for a number.
    const QString sep = QRegularExpression::escape(QString(separator));
    // Checks the form only, not the size: "12" matches as well as "1e999". The answer "too large"
    // therefore holds only for a text whose conversion has already failed. Digits are needed on at
    // least one side of the separator, so "5," and ",5" match with a comma but a lone "," does
    // not. Thousands separators do not match.
    const QRegularExpression number("^[+-]?([0-9]+" + sep + "?[0-9]*|" + sep +
                                    "[0-9]+)([eE][+-]?[0-9]+)?$");
    return number.match(text.trimmed()).hasMatch();
}

// A line of a GeoEAS file or a table separated by blanks that does not fit the table. The place
// is the sheet's row and column, as the preview shows them; the line of the file is told too, for
// the text editor that mends it.
QString RowFaultMessage(const FilePlace& place, const workbook::RowFault& row) {
    // Works on a copy so that the caller's place stays as it was; sheet, row and column are all
    // replaced by those of the fault.
    FilePlace at = place;
    at.sheet = 1;
    at.row = row.row;
    at.column = row.column;
    const bool geoEas = row.format == workbook::Format::GeoEas;
    const QString line = QString("строка файла %1").arg(row.line);
    // An empty field marks a line with the wrong number of fields, reported by both counts.
    // Otherwise the field holds the text that is not a number, and that text is quoted.
    if (row.field.empty()) {
        const QString columns =
            geoEas ? "переменных в заголовке файла GeoEAS" : "столбцов в таблице";
        return Message(PlaceText(at),
                       QString("полей в строке: %1, %2: %3 (%4)")
                           .arg(row.fields)
                           .arg(columns)
                           .arg(row.columns)
                           .arg(line),
                       "исправьте эту строку файла");
    }
    return Message(PlaceText(at),
                   Quoted(QString::fromStdString(row.field)) + " — не число (" + line + ")",
                   geoEas ? "в файле GeoEAS пишите числа с точкой, а пропуск — кодом, например -999"
                          : "пишите в таблице числа с точкой, а пропуск — кодом, например -999");
}

}  // namespace

QString FieldLabel(ImportField field) {
    switch (field) {
        case ImportField::Sheet:
            return "Номер листа";
        case ImportField::FirstRow:
            return "Номер строки";
        case ImportField::WeightLetter:
            return "Интервал (вес)";
        case ImportField::ContentLetter:
            return "Содержание";
        case ImportField::FromColumn:
            return "От";
        case ImportField::ToColumn:
            return "До";
        case ImportField::HoleColumn:
            return "Скважина";
        case ImportField::FilterColumn:
            return "Только строки, где";
        case ImportField::CompositeLength:
            return "Композиты, м";
        case ImportField::TrimBelow:
            return "Пропуск: меньше";
        case ImportField::TrimAbove:
            return "Пропуск: от";
    }
    // Reached only by a value that no case above handles; the label is then empty, not an error.
    return QString();
}

QString FieldNames::Place(ImportField field) const { return "поле «" + FieldLabel(field) + "»"; }

// The preposition fits before Place without changing it, as "поле" has the same form in the
// accusative: "в поле «От»".
QString FieldNames::Into(ImportField field) const { return "в " + Place(field); }

QString FieldNames::Verb() const { return "впишите"; }

// The argument what is the object of the verb, so it has to be in the accusative and without a
// full stop. For the sheet field, "номер от 1 до 3" gives "впишите в поле «Номер листа» номер от 1
// до 3".
QString FieldNames::Remedy(ImportField field, const QString& what) const {
    return Verb() + " " + Into(field) + " " + what;
}

const FieldNames& DialogFieldNames() {
    // Made on the first call and kept until the program ends, so a pointer to it held in a
    // FilePlace stays valid. The language makes this initialization safe when two threads make the
    // first call together.
    static const FieldNames names;
    return names;
}

QString ColumnName(int column) {
    // Unlike ColumnText this also checks the upper end: a number past kLastColumn is shown as
    // digits, as is one below 1.
    if (column >= 1 && column <= kLastColumn) return ColumnLetters(column);
    return QString::number(column);
}

void FailEmptyField(DataSetId dataSet, ImportField field, const FieldNames& names) {
    throw ImportFieldError(
        field, Message(FieldPlace(dataSet, field, names), "пусто", FieldRemedy(field, names)));
}

// The text is quoted as the user typed it, and the platform's own explanation, if not empty,
// follows on a last line. What to enter instead comes from FieldRemedy, so it changes with the
// field.
void FailNotWholeNumber(DataSetId dataSet, ImportField field, const QString& text,
                        const QString& platformText, const FieldNames& names) {
    throw ImportFieldError(
        field, Message(FieldPlace(dataSet, field, names), Quoted(text) + " — не целое число",
                       FieldRemedy(field, names), platformText));
}

// Does not test the number itself; the caller must have found it below 1. For 0 the problem reads
// "0 — меньше 1".
void FailBelowOne(DataSetId dataSet, ImportField field, int number, const FieldNames& names) {
    throw ImportFieldError(
        field, Message(FieldPlace(dataSet, field, names), QString("%1 — меньше 1").arg(number),
                       FieldRemedy(field, names)));
}

QString WorkbookFailureMessage(const FilePlace& place, const workbook::Error& error, int sheetCount,
                               int maxRow) {
    using workbook::Fault;
    QString platformText = QString::fromStdString(error.what());
    // The platform's text names the path as it was given, which may be of any length.
    const QString quotedPath = platform::QuotedPath(place.path);
    // Every occurrence of the full path is exchanged for the shortened form; when both are equal
    // there is nothing to do.
    if (quotedPath != place.path) platformText.replace(place.path, quotedPath);
    // Most faults here concern the whole file or sheet, so their place leaves out row and column.
    // The full place is kept for OutOfRange, where the cell is the point.
    FilePlace atSheet = place;
    atSheet.row = 0;
    atSheet.column = 0;
    // The pointer is followed for every fault, so place.names must be set before this function is
    // called.
    const FieldNames& names = *place.names;
    switch (error.fault()) {
        case Fault::CannotOpen:
            return Message(PlaceText(atSheet), "файл не открывается",
                           "проверьте, что он есть и его можно читать", platformText);
        case Fault::NotAWorkbook:
            return Message(PlaceText(atSheet), "это не книга, которую читает программа",
                           "сохраните данные как .xlsx, .ods, .xls или .csv", platformText);
        case Fault::Damaged:
            // When the reader tells which line does not fit, the message names that line and its
            // remedy. Without a row fault only the general advice to save the file again is left.
            if (const workbook::RowFault* row = error.rowFault())
                return RowFaultMessage(place, *row);
            return Message(PlaceText(atSheet), "файл повреждён",
                           "откройте его в программе электронных таблиц и сохраните заново",
                           platformText);
        case Fault::Encrypted:
            return Message(PlaceText(atSheet), "книга защищена паролем", "сохраните её без пароля",
                           platformText);
        // The sheets and rows that there are: all that the platform's text would add.
        case Fault::NoSuchSheet:
            // The number lies within the book and yet the reader found no such sheet to read,
            // which is taken to mean a chart sheet. Only a number outside 1 to sheetCount gets the
            // text about a missing sheet: sheet 5 of 3 asks for "номер от 1 до 3".
            if (place.sheet >= 1 && place.sheet <= sheetCount) {
                return Message(PlaceText(atSheet), "это диаграмма, в ней нет ячеек",
                               names.Remedy(ImportField::Sheet, "номер листа с данными"));
            }
            return Message(
                PlaceText(atSheet),
                QString("в книге нет такого листа (листов в книге: %1)").arg(sheetCount),
                names.Remedy(ImportField::Sheet, QString("номер от 1 до %1").arg(sheetCount)));
        case Fault::OutOfRange:
            // Tells a row past the end from a column past the end. With maxRow 100 and row 120 the
            // first row is to be changed; with row 50 the row is within the sheet, so the advice
            // is another column letter.
            if (place.row > maxRow) {
                return Message(PlaceText(place),
                               QString("строка за концом листа (строк в листе: %1)").arg(maxRow),
                               names.Remedy(ImportField::FirstRow, "номер первой строки данных"));
            }
            return Message(PlaceText(place), "ячейка за пределами листа",
                           names.Verb() + " другую букву столбца", platformText);
        // These two have no advice of their own and end in the general text below, with the
        // platform's text added.
        case Fault::Closed:
        case Fault::Stopped:
            break;
    }
    return Message(PlaceText(atSheet), "файл не прочитан", "загрузите его снова", platformText);
}

// Explains a value that has already failed to become a number. The tests run from the most certain
// cause to the least: an error cell, a number that is not finite, blanks, the wrong decimal
// separator, a number too large, and last any other text. Changing the order would give a vaguer
// or wrong explanation.
QString CellValueMessage(const FilePlace& place, const workbook::Value& value, bool atFirstRow,
                         const QString& platformText) {
    using Kind = workbook::Value::Kind;
    const QString where = PlaceText(place);
    const QString fix = "исправьте значение в книге";
    if (value.kind == Kind::Other) {
        return Message(where, "в ячейке ошибка " + Quoted(QString::fromStdString(value.text)),
                       "исправьте формулу или значение в книге", platformText);
    }
    if (value.kind == Kind::Number) {  // only a number that is not finite fails
        return Message(where,
                       Quoted(platform::VarToStr(value)) +
                           (std::isnan(value.number) ? " — не число" : " — бесконечное число"),
                       fix, platformText);
    }
    const QString text = QString::fromStdString(value.text);
    // An empty text would also end here; it has to be dealt with before the tests that look for a
    // number in it.
    if (text.trimmed().isEmpty()) {
        return Message(where, "в ячейке одни пробелы", "очистите её или впишите число",
                       platformText);
    }
    const QChar separator = platform::DecimalSeparator();
    const QChar other = separator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    // With "." as the decimal separator, "2,5" fails but reads with ",", so the user is told which
    // separator is expected. The test means something only because the text has already failed
    // with the proper separator; "12" has none and could read either way.
    if (ReadsWith(text, other)) {
        return Message(where, Quoted(text) + " — не число",
                       "десятичный разделитель — " + SeparatorName(separator), platformText);
    }
    if (IsTooLarge(text, separator)) {
        return Message(where, Quoted(text) + " — слишком большое число", fix, platformText);
    }
    // A text in the first row read is often a header taken for data, so the remedy there is to
    // move the first row down. Only that branch uses place.names, which must then be set.
    return Message(where, Quoted(text) + " — не число",
                   atFirstRow ? "если это заголовок, " + place.names->Remedy(ImportField::FirstRow,
                                                                             "номер строки под ним")
                              : "впишите в ячейку число",
                   platformText);
}

void FailHeaderMissing(const FilePlace& place, ImportField field, const QString& name,
                       const QStringList& headers) {
    FilePlace at = place;
    at.column = 0;
    // place.row is the first data row and the headers are expected one row above it. When data
    // start at row 1 there is no such row, so the remedy offers column letters or a later first
    // row.
    if (place.row <= 1) {
        throw ImportFieldError(
            field, Message(PlaceText(at),
                           "заголовка " + Quoted(name) +
                               " нет — данные начинаются с первой строки, над ними нет строки "
                               "заголовков",
                           place.names->Remedy(field, "буквы столбца") + " или " +
                               place.names->Into(ImportField::FirstRow) +
                               " номер строки под заголовками"));
    }
    // The message points at the header row that was searched, not at the data: with data from row
    // 5 it names row 4. The column stays zero because none was found.
    at.row = place.row - 1;
    const QString there = FewQuoted(headers);
    throw ImportFieldError(
        field, Message(PlaceText(at),
                       "в строке заголовков нет " + Quoted(name) +
                           (there.isEmpty() ? " (строка пуста)" : " (в ней: " + there + ")"),
                       place.names->Remedy(field, "заголовок из этой строки или буквы столбца")));
}

// Used when a header name fits more than one column and the choice would be a guess. The columns
// are listed by ColumnList, which needs at least one; 3 and 6 give "стоит в столбцах C и F".
// Letters are asked for, since the name cannot tell the columns apart.
void FailHeaderTwice(const FilePlace& place, ImportField field, const QString& name,
                     const std::vector<int>& columns) {
    FilePlace at = place;
    at.row = place.row - 1;
    at.column = 0;
    throw ImportFieldError(
        field, Message(PlaceText(at),
                       "заголовок " + Quoted(name) + " стоит в столбцах " + ColumnList(columns),
                       place.names->Remedy(field, "буквы нужного столбца")));
}

// The limit is the last column of the sheet in hand, given by maxColumn, and not the widest column
// a book can have. With maxColumn 8 the remedy asks for letters from A to H.
void FailColumnPastLast(const FilePlace& place, ImportField field, int column, int maxColumn) {
    FilePlace at = place;
    at.column = column;
    throw ImportFieldError(
        field, Message(PlaceText(at),
                       "столбец за последним столбцом листа (" + ColumnText(maxColumn) + ")",
                       place.names->Remedy(field, "буквы от A до " + ColumnText(maxColumn))));
}

void FailNotColumnLetters(DataSetId dataSet, ImportField field, const QString& text,
                          const FieldNames& names) {
    throw ImportFieldError(field, Message(FieldPlace(dataSet, field, names),
                                          Quoted(text.trimmed()) + " — не буквы столбца",
                                          names.Verb() + " латинские буквы столбца, от A до XFD"));
}

// Explains a cell that the assay rules did not accept. Two problems have a text of their own;
// Unreadable goes on to the tests below, which look for the likely slip and end in a list of what
// a cell may hold.
QString AssayCellMessage(const FilePlace& place, const workbook::Value& value, CellProblem problem,
                         bool atFirstRow) {
    const QString where = PlaceText(place);
    const QString text = platform::VarToStr(value).trimmed();
    switch (problem) {
        case CellProblem::BelowLimitWeight:
            return Message(where,
                           Quoted(text) + " — в столбце веса значение ниже предела обнаружения",
                           "впишите в ячейку длину интервала");
        case CellProblem::Ambiguous: {
            // Names the sign that could be read both ways. In "1,234" the comma may part a
            // fraction or thousands, and only the user can say which.
            const bool comma = text.contains(QLatin1Char(','));
            return Message(where,
                           Quoted(text) + " — неясно, " + (comma ? "запятая" : "точка") +
                               " здесь отделяет дробную часть или тысячи",
                           "укажите десятичный разделитель файла — точку или запятую");
        }
        case CellProblem::Unreadable:
            break;
    }
    // Cells that are not text, and blank ones, are left to CellValueMessage. The conversion is run
    // once more only to catch its error text; if it does not throw, platformText stays empty and
    // no last line is added.
    if (value.kind != workbook::Value::Kind::Text || text.isEmpty()) {
        QString platformText;
        try {
            platform::VarToFloat(value);
        } catch (const platform::Error& e) {
            platformText = e.Text();
        }
        return CellValueMessage(place, value, atFirstRow, platformText);
    }
    // Catches the sign written after the number and offers the corrected form: "0,005 <" loses its
    // last character, is trimmed to "0,005" and is offered as "<0,005". A lone "<" has no number
    // to offer and goes on to the general text.
    if (text.endsWith(QLatin1Char('<')) && text.size() > 1) {
        return Message(where, Quoted(text) + " — знак «<» ставится перед числом",
                       "впишите " + Quoted("<" + text.chopped(1).trimmed()));
    }
    // Comes after the "<" test and before the general text, so that a well-formed number such as
    // "1e999" is not called "не число".
    if (IsTooLarge(text, platform::DecimalSeparator()))
        return Message(where, Quoted(text) + " — слишком большое число",
                       "исправьте значение в книге");
    return Message(where,
                   Quoted(text) +
                       " — не число, не значение ниже предела обнаружения («<0,005») и не код "
                       "пробы без анализа (" +
                       NotAnalysedCodes().join(", ") + ")",
                   atFirstRow ? "если это заголовок, " + place.names->Remedy(ImportField::FirstRow,
                                                                             "номер строки под ним")
                              : "впишите в ячейку число");
}

QString AllRowsSkippedMessage(const FilePlace& place, int weightColumn, int contentColumn,
                              int byWeight, int byContent) {
    FilePlace at = place;
    // Both columns are named in the plural just below, so a single column in the place would
    // repeat or contradict them.
    at.column = 0;
    QString where =
        PlaceText(at) + ", столбцы " + ColumnText(weightColumn) + " и " + ColumnText(contentColumn);
    return Message(where,
                   QString("все строки пропущены (вес не число: %1, содержание без анализа: %2)")
                       .arg(byWeight)
                       .arg(byContent),
                   "выберите для проб без анализа чтение как 0 или укажите другие столбцы");
}

QString NoRowsMessage(const FilePlace& place, int weightColumn, int contentColumn) {
    FilePlace at = place;
    // The row is kept, as it is the first data row and part of the cell name: weight column 3 and
    // row 5 give "ячейка C5 пуста". Weight and content may share a column, which is then named
    // once and in the singular.
    at.column = 0;
    QString where = PlaceText(at);
    where += weightColumn == contentColumn
                 ? ", столбец " + ColumnName(weightColumn)
                 : ", столбцы " + ColumnName(weightColumn) + " и " + ColumnName(contentColumn);
    return Message(
        where,
        QString("данных нет — ячейка %1%2 пуста").arg(ColumnName(weightColumn)).arg(place.row),
        "укажите лист, первую строку и столбец веса, где начинаются данные; "
        "загруженные раньше данные не изменены");
}

// The texts are filled in with "До" first and "От" second, the reverse of the parameters. Equal
// depths belong here too: an interval from 5 to 5 has no length.
QString ToNotAboveFromMessage(const FilePlace& place, double from, double to) {
    return Message(PlaceText(place),
                   QString("«До» %1 не больше «От» %2")
                       .arg(platform::FloatToStr(to), platform::FloatToStr(from)),
                   "исправьте интервал в файле или укажите другие столбцы «От» и «До»; "
                   "загруженные раньше данные не изменены");
}

QString NegativeWeightMessage(const FilePlace& place, double weight) {
    return Message(PlaceText(place),
                   QString("вес %1 меньше нуля: интервал не бывает короче нуля")
                       .arg(platform::FloatToStr(weight)),
                   "исправьте вес в файле или укажите другой столбец веса; загруженные раньше "
                   "данные не изменены");
}

// From must grow strictly within a hole, so an equal depth is reported like a smaller one. The
// three values go into a single arg call, which fills all markers in one pass; a hole name holding
// "%2" is then shown as it is and not replaced.
QString HoleBackwardsMessage(const FilePlace& place, const QString& hole, double from,
                             double previousFrom) {
    return Message(
        PlaceText(place),
        QString("в скважине %1 «От» %2 не больше «От» строки выше (%3)")
            .arg(Quoted(hole), platform::FloatToStr(from), platform::FloatToStr(previousFrom)),
        "для композитов строки скважины должны идти подряд по возрастанию «От»: "
        "отсортируйте файл по скважине и «От»; загруженные раньше данные не изменены");
}

// For a hole that comes back after rows of another one; earlierRow tells where it was seen before,
// so that both places can be found in the file.
QString HoleApartMessage(const FilePlace& place, const QString& hole, int earlierRow) {
    return Message(PlaceText(place),
                   QString("строки скважины %1 идут не подряд (она уже была до строки %2)")
                       .arg(Quoted(hole))
                       .arg(earlierRow),
                   "для композитов строки скважины должны идти подряд по возрастанию «От»: "
                   "отсортируйте файл по скважине и «От»; загруженные раньше данные не изменены");
}

QString TooManyCompositesMessage(const FilePlace& place, const QString& hole, double from,
                                 double to, double length, int limit) {
    const QString span =
        QString("от %1 до %2").arg(platform::FloatToStr(from), platform::FloatToStr(to));
    // The limit is written by the default locale, which may group its digits. Without a hole name
    // only the span is told; with one the hole comes before it, as "скважина …: от 0 до 30".
    return Message(PlaceText(place),
                   QString("композитов по %1 м было бы больше %2 (%3)")
                       .arg(platform::FloatToStr(length), QLocale().toString(limit),
                            hole.isEmpty() ? span : "скважина " + Quoted(hole) + ": " + span),
                   "проверьте «От» и «До» в файле или задайте композиты длиннее; загруженные "
                   "раньше данные не изменены");
}

QString FilterMatchesNothingMessage(const FilePlace& place, const QString& filter) {
    FilePlace at = place;
    // The filter as a whole let no row through, so no column is pointed out.
    at.column = 0;
    return Message(PlaceText(at), "ни одна строка не подходит под фильтр «" + filter + "»",
                   "отметьте другие значения или уберите фильтр; загруженные раньше данные не "
                   "изменены");
}

void FailNotNumber(DataSetId dataSet, ImportField field, const QString& text,
                   const FieldNames& names) {
    throw ImportFieldError(field, Message(FieldPlace(dataSet, field, names),
                                          Quoted(text) + " — не число", FieldRemedy(field, names)));
}

// Zero is refused as well as negative numbers. The text is shown as typed, and FieldRemedy adds
// what the field takes, for a composite length "число больше 0, например 2".
void FailNotAboveZero(DataSetId dataSet, ImportField field, const QString& text,
                      const FieldNames& names) {
    throw ImportFieldError(
        field, Message(FieldPlace(dataSet, field, names), Quoted(text) + " — не больше 0",
                       FieldRemedy(field, names)));
}

// Equal limits are refused too, as the lower must be strictly below the upper. The pair is at
// fault, but the error has room for one field, and the lower limit is the one named.
void FailTrimOrder(DataSetId dataSet, double below, double above, const FieldNames& names) {
    throw ImportFieldError(
        ImportField::TrimBelow,
        Message(FieldPlace(dataSet, ImportField::TrimBelow, names),
                QString("нижний предел %1 не меньше верхнего %2")
                    .arg(platform::FloatToStr(below), platform::FloatToStr(above)),
                names.Verb() + " нижний предел меньше верхнего"));
}

// A question and not a failure, so it does not use the form of Message. Title and file name are
// put in by one arg call, which leaves a "%1" within a file name untouched.
QString HandEditsQuestion(DataSetId dataSet, const QString& path) {
    return QString(
               "%1: данные исправлены вручную после загрузки. Заменить их данными из файла "
               "«%2»? Исправления пропадут.")
        .arg(DataSetTitle(dataSet), QFileInfo(path).fileName());
}

}  // namespace analysis
