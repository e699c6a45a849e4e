/*
 * Formats the results on populations as tables of strings and joins rows of cells into clipboard
 * or CSV text. The table builders read the given data and return TableText; TablesText lays these
 * out one under another, and TabSeparated or SemicolonSeparated can then turn the rows into text.
 * Headers and cells are built apart, so both must follow the same axis and column order.
 * PaperNumber and DataSetName also serve the mixture and statistics tables, so a change to them
 * shows up there too.
 */
#include "steps/populationtables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/convert.h"

namespace {

// Six fixed columns, then five for a logarithmic axis or three for a linear one, so 11 or 9 in
// all. ParameterCells must return its cells in this same order, sigma lg before sigma ln.
QStringList SegmentHeaders(XScale axis) {
    QStringList headers = {"Данные", "№", "Содерж. от", "до", "% от", "% до"};
    if (axis == XScale::Logarithmic)
        headers << "Медиана"
                << "σ lg"
                << "σ ln"
                << "Среднее"
                << "CV";
    else
        headers << "Среднее"
                << "Ст. откл."
                << "CV";
    return headers;
}

// The parameters of a population in the columns of its axis.
QStringList ParameterCells(const graph::PopulationParameters& p, XScale axis) {
    // The number of dashes equals the number of parameter columns of the axis. With fewer, the
    // cells that follow, such as the count of points in PartitionTable, would slide under the
    // wrong headers.
    if (!p.valid) {
        return axis == XScale::Logarithmic ? QStringList{"—", "—", "—", "—", "—"}
                                           : QStringList{"—", "—", "—"};
    }
    if (axis == XScale::Logarithmic) {
        return {PaperNumber(p.median), PaperNumber(p.sigmaLog10), PaperNumber(p.sigmaLn),
                PaperNumber(p.mean), PaperNumber(p.cv)};
    }
    return {PaperNumber(p.mean), PaperNumber(p.sd), PaperNumber(p.cv)};
}

}  // namespace

// The switch has no default; a value outside the three sets falls through to an empty name.
QString DataSetName(DataSetId dataSet) {
    switch (dataSet) {
        case DataSetId::General:
            return QStringLiteral("Ген. совокупн.");
        case DataSetId::Sample1:
            return QStringLiteral("Выборка 1");
        case DataSetId::Sample2:
            return QStringLiteral("Выборка 2");
    }
    return QString();
}

// Rounds by printing and reading back, so that FloatToStr gets a number already cut to four
// digits. For 12345.6 the buffer holds "1.235e+04", which reads back as 12350; 0.0123456 becomes
// 0.01235. NaN and infinity are caught first and shown as a dash.
QString PaperNumber(double value) {
    if (!std::isfinite(value)) return QStringLiteral("—");
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return platform::FloatToStr(std::strtod(buffer, nullptr));
}

// Tabs and line feeds inside a cell become spaces, because either would split the cell on pasting.
// An empty row gives an empty line, and the text ends with a line feed even when there are no
// rows.
QString TabSeparated(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& row : rows) {
        QStringList cells;
        // The loop copies each cell, so the replacing leaves the caller's rows as they were.
        for (QString cell : row) cells << cell.replace('\t', ' ').replace('\n', ' ');
        lines << cells.join('\t');
    }
    return lines.join('\n') + '\n';
}

// Keeps the cell's own text, unlike TabSeparated, and quotes it instead. Rows are joined and ended
// with CR LF, the line break usual for CSV.
QString SemicolonSeparated(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (QString cell : row) {
            if (cell.contains(';') || cell.contains('"') || cell.contains('\n') ||
                cell.contains('\r')) {
                // Quotes inside are doubled before the outer pair is added; the other way round
                // the outer pair would be doubled too. A cell a"b comes out as "a""b".
                cell.replace("\"", "\"\"");
                cell = '"' + cell + '"';
            }
            cells << cell;
        }
        lines << cells.join(';');
    }
    return lines.join("\r\n") + "\r\n";
}

// One row per stored segment, in the view's order. The axis comes from the view for headers and
// cells alike, which keeps their widths equal.
TableText SegmentsTable(const PopulationsView& view) {
    TableText table{SegmentHeaders(view.axis), {}};
    for (const SegmentRow& s : view.segments) {
        const graph::SegmentReading& r = s.reading;
        QStringList row = {DataSetName(s.dataSet),     QString::number(s.number),
                           PaperNumber(r.gradeFrom),   PaperNumber(r.gradeTo),
                           PaperNumber(r.percentFrom), PaperNumber(r.percentTo)};
        row << ParameterCells(r.population, view.axis);
        table.rows << row;
    }
    return table;
}

// The count is tested first, so low and high are not read when nothing lies beyond the axis. Equal
// ends collapse to one number; boundaries go through FloatToStr without the four-digit rounding of
// PaperNumber.
QString BeyondAxisText(const graph::BeyondAxis& beyond) {
    if (beyond.count == 0) return QStringLiteral("0");
    const QString range = beyond.low == beyond.high
                              ? platform::FloatToStr(beyond.low)
                              : platform::FloatToStr(beyond.low) + QStringLiteral("–") +
                                    platform::FloatToStr(beyond.high);
    return QStringLiteral("%1 (%2)").arg(beyond.count).arg(range);
}

TableText OffPaperTable(const std::array<std::optional<graph::OffPaper>, 3>& offPaper) {
    TableText table{{"Данные", "Проб ≤ 0", "Их вес", "Проб выше", "Их вес", "Карманы вне шкалы",
                     "Левее оси", "Правее оси"},
                    {}};
    for (const DataSetId d : kDataSets) {
        const std::optional<graph::OffPaper>& o = offPaper[IndexOf(d)];
        // A data set without a result gets no row at all, so rows are told apart by the name in
        // the first column and not by their position.
        if (!o) continue;
        QStringList clamped;
        for (int bin : o->clampedBins) clamped << QString::number(bin);
        table.rows << QStringList{DataSetName(d),
                                  QString::number(o->atOrBelowZeroCount),
                                  PaperNumber(o->atOrBelowZeroWeight),
                                  QString::number(o->aboveLastCount),
                                  PaperNumber(o->aboveLastWeight),
                                  clamped.isEmpty() ? QStringLiteral("нет") : clamped.join(", "),
                                  BeyondAxisText(o->leftOfAxis),
                                  BeyondAxisText(o->rightOfAxis)};
    }
    return table;
}

// The split holds one share, that of the lower population, and the upper gets the rest: 0.3 gives
// 30 for A and (1 - 0.3) * 100 = 70 for B.
PartitionText PartitionTable(DataSetId dataSet, XScale axis, const graph::Partition& partition) {
    PartitionText text;
    text.summary =
        QStringLiteral("%1: доля нижней совокупности %2 %, расхождение с данными до %3 %")
            .arg(DataSetName(dataSet), PaperNumber(partition.share * 100),
                 PaperNumber(partition.misfitPercent));
    QStringList headers = {"Совокупность", "Доля, %"};
    headers << (axis == XScale::Logarithmic
                    ? QStringList{"Медиана", "σ lg", "σ ln", "Среднее", "CV"}
                    : QStringList{"Среднее", "Ст. откл.", "CV"});
    // The count of points stands after the axis-dependent columns, so it is appended separately
    // here and in both rows. It is shown even when the parameters are dashes.
    headers << "Точек";
    QStringList a = {"A (нижняя)", PaperNumber(partition.share * 100)};
    a << ParameterCells(partition.lower, axis) << QString::number(partition.lower.points);
    QStringList b = {"B (верхняя)", PaperNumber((1 - partition.share) * 100)};
    b << ParameterCells(partition.upper, axis) << QString::number(partition.upper.points);
    text.table = {headers, {a, b}};
    return text;
}

// Tables without headers, such as a partition that was not made, leave only their title. The
// split's summary joins its title after ". ", and an empty summary leaves the title bare.
QList<QStringList> TablesText(const TableText& segments, const QString& partitionSummary,
                              const TableText& partition, const TableText& offPaper) {
    QList<QStringList> rows;
    auto section = [&rows](const QString& title, const TableText& table) {
        if (!rows.isEmpty()) rows << QStringList{};
        rows << QStringList{title};
        if (table.headers.isEmpty()) return;
        rows << table.headers;
        rows << table.rows;
    };
    section(QStringLiteral("Отрезки"), segments);
    const QString partitionTitle = QStringLiteral("Две совокупности");
    section(partitionSummary.isEmpty() ? partitionTitle : partitionTitle + ". " + partitionSummary,
            partition);
    section(QStringLiteral("За пределами графика"), offPaper);
    return rows;
}
