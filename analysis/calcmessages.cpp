/*
 * Composes the Russian texts that refuse unusable weights, contents and bin boundaries, and
 * returns them as strings without throwing or changing anything. A caller such as RunCumulative
 * detects the fault and wraps the text in platform::Error. Messages about one cell start from
 * CellPlace, while those about a column, a grid or a bin spell out their place from the same
 * shared name constants. NotNumberMessage also tries the conversion again to choose its advice.
 */
#include "analysis/calcmessages.h"

#include "platform/convert.h"
#include "platform/errors.h"

namespace analysis {

// These constants have external linkage only because the header declares them extern first; a
// const at namespace scope would otherwise be private to this translation unit and other users
// would fail to link.
const QString kDataGridName = QStringLiteral("данные");
const QString kBinGridName = QStringLiteral("карманы");
const QString kWeightColumn = QStringLiteral("Интерв.");
const QString kContentColumn = QStringLiteral("Сод.");
const QString kBoundaryColumn = QStringLiteral("Границы");

namespace {

QString SeparatorName(QChar separator) {
    if (separator == QLatin1Char(',')) return QStringLiteral("запятая");
    if (separator == QLatin1Char('.')) return QStringLiteral("точка");
    // Any other separator is shown as itself in quotes, so a semicolon reads «;».
    return QStringLiteral("«%1»").arg(separator);
}

// True when the text reads as a number once the other usual separator is replaced by the
// locale's one.
bool ReadsWithSeparator(const QString& text, QChar separator) {
    // The locale's own separator is skipped: a comma locale tries only the point, and a locale
    // with neither of the two tries both.
    for (const QChar other : {QLatin1Char(','), QLatin1Char('.')}) {
        if (other == separator || !text.contains(other)) continue;
        QString swapped = text;
        // Every occurrence is swapped: with a comma locale "0.489" becomes "0,489" and reads as a
        // number, while "1.2.3" becomes "1,2,3" and does not.
        swapped.replace(other, separator);
        // Only whether the conversion succeeds matters, so its value is dropped. A platform::Error
        // means this candidate failed and the loop goes on to the next one.
        try {
            platform::StrToFloat(swapped, separator);
            return true;
        } catch (const platform::Error&) {
        }
    }
    return false;
}

// An empty platformText adds no line break, so the message does not end in a blank line.
QString WithPlatformText(const QString& message, const QString& platformText) {
    return platformText.isEmpty() ? message : message + QLatin1Char('\n') + platformText;
}

}  // namespace

QString DataSetTitle(DataSetId dataSet) {
    switch (dataSet) {
        case DataSetId::General:
            return QStringLiteral("Генеральная совокупность");
        case DataSetId::Sample1:
            return QStringLiteral("Выборка 1");
        case DataSetId::Sample2:
            return QStringLiteral("Выборка 2");
    }
    // Reached only by a value outside the enumerators; the name is then empty.
    return QString();
}

QString CellPlace(const QString& dataSet, const QString& grid, int row, const QString& column) {
    return QStringLiteral("%1, %2, строка %3, столбец «%4»")
        .arg(dataSet, grid, QString::number(row), column);
}

QString NotNumberMessage(const QString& place, const QString& text, const QString& platformText) {
    QString message;
    const QChar separator = platform::DecimalSeparator();
    // Blanks are tested first, since such a text has nothing to quote.
    if (text.trimmed().isEmpty()) {
        message = QStringLiteral("%1: ячейка пуста — введите число.").arg(place);
    } else if (ReadsWithSeparator(text, separator)) {
        // One arg call with several strings substitutes them in a single pass, so a cell text that
        // itself contains "%3" stays as typed. Chained calls would take it for a marker.
        message = QStringLiteral("%1: «%2» — не число; десятичный разделитель — %3.")
                      .arg(place, platform::QuotedStart(text), SeparatorName(separator));
    } else {
        message = QStringLiteral("%1: «%2» — не число; введите число.")
                      .arg(place, platform::QuotedStart(text));
    }
    return WithPlatformText(message, platformText);
}

QString MissingBoundMessage(const QString& dataSet, int row, const QString& platformText) {
    return WithPlatformText(
        QStringLiteral("%1: строка пуста, а ниже есть границы — введите границу в эту строку.")
            .arg(CellPlace(dataSet, kBinGridName, row, kBoundaryColumn)),
        platformText);
}

QString BoundNotRisingMessage(const QString& dataSet, int row, const QString& text,
                              const QString& previousText) {
    // previousText must come from the row directly above, because its row number is derived as row
    // - 1: a fault in row 5 names row 4.
    return QStringLiteral(
               "%1: граница «%2» не больше границы «%3» строки %4 — границы карманов должны "
               "возрастать сверху вниз; исправьте одну из них.")
        .arg(CellPlace(dataSet, kBinGridName, row, kBoundaryColumn),
             platform::QuotedStart(text.trimmed()), platform::QuotedStart(previousText.trimmed()),
             QString::number(row - 1));
}

QString NoBoundsMessage(const QString& dataSet) {
    return QStringLiteral(
               "%1, %2, столбец «%3»: границы не введены — введите границы карманов по "
               "возрастанию, начиная со строки 1.")
        .arg(dataSet, kBinGridName, kBoundaryColumn);
}

QString ZeroTotalWeightMessage(const QString& dataSet, int rows, const QString& platformText) {
    // Without rows the sum is 0 because nothing was added, so the advice is to load data rather
    // than to correct weights.
    if (rows <= 0) {
        return WithPlatformText(
            QStringLiteral("%1, %2: нет данных — загрузите их кнопкой «Открыть Excel» на вкладке "
                           "«Загрузка».")
                .arg(dataSet, kDataGridName),
            platformText);
    }
    return WithPlatformText(
        QStringLiteral(
            "%1, %2, столбец «%3»: сумма весов равна 0 — исправьте длины интервалов так, "
            "чтобы их сумма не была равна 0.")
            .arg(dataSet, kDataGridName, kWeightColumn),
        platformText);
}

// bin is used only for BinShare; the other two sums belong to the whole data set and ignore it.
QString OverflowMessage(const QString& dataSet, OverflowingSum sum, int bin) {
    switch (sum) {
        case OverflowingSum::TotalWeight:
            return QStringLiteral(
                       "%1, %2, столбец «%3»: сумма весов не умещается в число — уменьшите "
                       "веса (например, переведите длины в другие единицы) или исправьте "
                       "ошибочные значения.")
                .arg(dataSet, kDataGridName, kWeightColumn);
        case OverflowingSum::WeightedContents:
            return QStringLiteral(
                       "%1, %2: сумма произведений весов на содержания не умещается в число — "
                       "уменьшите веса или содержания (например, переведите их в другие "
                       "единицы) или исправьте ошибочные значения.")
                .arg(dataSet, kDataGridName);
        // Leaves the switch for the return below it, so the function ends in a return on every
        // path.
        case OverflowingSum::BinShare:
            break;
    }
    // A share can overflow although the total is finite when weights of opposite sign cancel:
    // 1e300, -1e300 and 1e-10 total 1e-10, and a bin holding only the first gets 1e300 / 1e-10,
    // beyond the largest double.
    return QStringLiteral(
               "%1, %2, строка %3: доля кармана не умещается в число — сумма весов кармана "
               "несоизмеримо больше общей суммы весов; проверьте отрицательные и очень большие "
               "веса в столбце «%4» данных.")
        .arg(dataSet, kBinGridName, QString::number(bin), kWeightColumn);
}

// rows is also the last row number, so it closes the range of rows that the second text names.
QString NoContentAboveZeroMessage(const QString& dataSet, int rows) {
    if (rows <= 0) {
        return QStringLiteral(
                   "%1, %2: нет данных — загрузите их кнопкой «Открыть Excel» на вкладке "
                   "«Загрузка», затем постройте карманы по данным.")
            .arg(dataSet, kDataGridName);
    }
    return QStringLiteral(
               "%1, %2, столбец «%3», строки 1–%4: нет ни одного содержания больше 0 — карманы "
               "по данным не построить; проверьте данные или введите границы вручную.")
        .arg(dataSet, kDataGridName, kContentColumn, QString::number(rows));
}

// count is wider than int so that a number of boundaries far above cap can still be reported.
QString TooManyDataBinsMessage(const QString& dataSet, long long count, int cap, double smallest,
                               double largest, bool perDecade) {
    return QStringLiteral(
               "%1, %2: содержания больше 0 лежат от %3 до %4, карманов по данным вышло бы %5 — "
               "больше предела %6; уменьшите %7 или исправьте ошибочные содержания.")
        .arg(dataSet, kBinGridName, platform::FloatToStr(smallest), platform::FloatToStr(largest),
             QString::number(count), QString::number(cap),
             perDecade ? QStringLiteral("«Классов на декаду»") : QStringLiteral("«Число классов»"));
}

// The place named is the contents column, not the bin grid, since the contents are what has to be
// corrected.
QString DataBinsOutOfRangeMessage(const QString& dataSet, double smallest, double largest) {
    return QStringLiteral(
               "%1, %2, столбец «%3»: содержания больше 0 лежат от %4 до %5 — границы карманов "
               "для них не записать числом; исправьте ошибочные содержания или введите границы "
               "вручную.")
        .arg(dataSet, kDataGridName, kContentColumn, platform::FloatToStr(smallest),
             platform::FloatToStr(largest));
}

}  // namespace analysis
