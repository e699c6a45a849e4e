#include "analysis/importmessages.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "analysis/calcmessages.h"

namespace analysis {

namespace {

// Every message: "place: what is wrong; what to do." and, when there is one, the platform's own
// text on a last line of its own.
QString Message(const QString& place, const QString& problem, const QString& remedy,
                const QString& platformText = QString()) {
    QString text = place + ": " + problem + "; " + remedy + ".";
    if (!platformText.isEmpty()) text += "\n" + platformText;
    return text;
}

QString Quoted(const QString& text) { return "«" + platform::QuotedStart(text) + "»"; }

QString FieldPlace(int dataSet, ImportField field) {
    return DataSetTitle(dataSet) + ", поле «" + FieldLabel(field) + "»";
}

QString PlaceText(const FilePlace& place) {
    QString text =
        DataSetTitle(place.dataSet) + ", файл «" + QFileInfo(place.path).fileName() + "»";
    if (place.sheet != 0) text += QString(", лист %1").arg(place.sheet);
    if (place.row != 0) text += QString(", строка %1").arg(place.row);
    if (place.column != 0) text += ", столбец " + ColumnName(place.column);
    return text;
}

// What a box holds: the sheet number, the first row, a column letter.
QString FieldRemedy(ImportField field) {
    switch (field) {
        case ImportField::Sheet:
            return "впишите номер листа книги — целое число от 1";
        case ImportField::FirstRow:
            return "впишите номер первой строки данных — целое число от 1";
        case ImportField::WeightLetter:
        case ImportField::ContentLetter:
            break;
    }
    return "впишите одну латинскую букву столбца, от A до Z";
}

QString SeparatorName(QChar separator) {
    return separator == QLatin1Char(',') ? "запятая" : "точка";
}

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
    const QString sep = QRegularExpression::escape(QString(separator));
    const QRegularExpression number("^[+-]?([0-9]+" + sep + "?[0-9]*|" + sep +
                                    "[0-9]+)([eE][+-]?[0-9]+)?$");
    return number.match(text.trimmed()).hasMatch();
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
    }
    return QString();
}

QString ColumnName(int column) {
    if (column >= 1 && column <= 26) return QString(QChar('A' + column - 1));
    return QString::number(column);
}

void FailEmptyField(int dataSet, ImportField field) {
    throw ImportFieldError(field, Message(FieldPlace(dataSet, field), "пусто", FieldRemedy(field)));
}

void FailNotWholeNumber(int dataSet, ImportField field, const QString& text,
                        const QString& platformText) {
    throw ImportFieldError(field,
                           Message(FieldPlace(dataSet, field), Quoted(text) + " — не целое число",
                                   FieldRemedy(field), platformText));
}

void FailBelowOne(int dataSet, ImportField field, int number) {
    throw ImportFieldError(field,
                           Message(FieldPlace(dataSet, field), QString("%1 — меньше 1").arg(number),
                                   FieldRemedy(field)));
}

void FailNotColumnLetter(int dataSet, ImportField field, const QString& text) {
    const QString trimmed = text.trimmed();
    // A Russian keyboard layout gives letters that look like A, B, C, E...
    const bool cyrillic = trimmed.size() == 1 && trimmed[0].script() == QChar::Script_Cyrillic;
    const QString problem =
        Quoted(trimmed) + (cyrillic ? " — русская буква" : " — не буква столбца от A до Z");
    throw ImportFieldError(field, Message(FieldPlace(dataSet, field), problem, FieldRemedy(field)));
}

QString WorkbookFailureMessage(const FilePlace& place, const workbook::Error& error, int sheetCount,
                               int maxRow) {
    using workbook::Fault;
    const QString platformText = QString::fromStdString(error.what());
    FilePlace atSheet = place;
    atSheet.row = 0;
    atSheet.column = 0;
    const QString sheetBox = "«" + FieldLabel(ImportField::Sheet) + "»";
    switch (error.fault()) {
        case Fault::CannotOpen:
            return Message(PlaceText(atSheet), "файл не открывается",
                           "проверьте, что он есть и его можно читать", platformText);
        case Fault::NotAWorkbook:
            return Message(PlaceText(atSheet), "это не книга, которую читает программа",
                           "сохраните данные как .xlsx, .ods, .xls или .csv", platformText);
        case Fault::Damaged:
            return Message(PlaceText(atSheet), "файл повреждён",
                           "откройте его в программе электронных таблиц и сохраните заново",
                           platformText);
        case Fault::Encrypted:
            return Message(PlaceText(atSheet), "книга защищена паролем", "сохраните её без пароля",
                           platformText);
        // The sheets and rows that there are: all that the platform's text would add.
        case Fault::NoSuchSheet:
            if (place.sheet >= 1 && place.sheet <= sheetCount) {
                return Message(PlaceText(atSheet), "это диаграмма, в ней нет ячеек",
                               "впишите в поле " + sheetBox + " номер листа с данными");
            }
            return Message(
                PlaceText(atSheet),
                QString("в книге нет такого листа (листов в книге: %1)").arg(sheetCount),
                QString("впишите в поле %1 номер от 1 до %2").arg(sheetBox).arg(sheetCount));
        case Fault::OutOfRange:
            if (place.row > maxRow) {
                return Message(PlaceText(place),
                               QString("строка за концом листа (строк в листе: %1)").arg(maxRow),
                               "впишите в поле «" + FieldLabel(ImportField::FirstRow) +
                                   "» номер первой строки данных");
            }
            return Message(PlaceText(place), "ячейка за пределами листа",
                           "впишите другую букву столбца", platformText);
        case Fault::Closed:
        case Fault::Stopped:
            break;
    }
    return Message(PlaceText(atSheet), "файл не прочитан", "загрузите его снова", platformText);
}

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
    if (text.trimmed().isEmpty()) {
        return Message(where, "в ячейке одни пробелы", "очистите её или впишите число",
                       platformText);
    }
    const QChar separator = platform::DecimalSeparator();
    const QChar other = separator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    if (ReadsWith(text, other)) {
        return Message(where, Quoted(text) + " — не число",
                       "десятичный разделитель — " + SeparatorName(separator), platformText);
    }
    if (IsTooLarge(text, separator)) {
        return Message(where, Quoted(text) + " — слишком большое число", fix, platformText);
    }
    return Message(where, Quoted(text) + " — не число",
                   atFirstRow ? "если это заголовок, впишите в поле «" +
                                    FieldLabel(ImportField::FirstRow) + "» номер строки под ним"
                              : "впишите в ячейку число",
                   platformText);
}

QString NoRowsMessage(const FilePlace& place, int weightColumn, int contentColumn) {
    FilePlace at = place;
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

QString HandEditsQuestion(int dataSet, const QString& path) {
    return QString(
               "%1: данные исправлены вручную после загрузки. Заменить их данными из файла "
               "«%2»? Исправления пропадут.")
        .arg(DataSetTitle(dataSet), QFileInfo(path).fileName());
}

}  // namespace analysis
