/*
 * Shows the statistics of the calculated data sets as tables and gets those statistics from one of
 * two sources. StatisticsOfCalculation uses the working arrays in the program's state, and
 * StatisticsOfTables rebuilds the same kind of input from grids. Both end in
 * ComputeDataSetStatistics with arrays counted from 1. On the way out, StatisticsTablesText joins
 * the summary table and one table of classes per calculated data set.
 */
#include "steps/statisticstables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/convert.h"
#include "steps/steps.h"

// Works like PaperNumber with six digits in place of four: 1234567 is printed as "1.23457e+06" and
// read back as 1234570 before FloatToStr writes it. A value that is not finite gives a dash.
QString StatisticNumber(double value) {
    if (!std::isfinite(value)) return QStringLiteral("—");
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return platform::FloatToStr(std::strtod(buffer, nullptr));
}

TableText StatisticsTable(const StatisticsOfDataSets& statistics) {
    TableText table{{"Данные", "n", "Вес", "Среднее", "Ст. откл.", "CV", "Мин.", "Q1", "Медиана",
                     "Q3", "Макс."},
                    {}};
    for (const DataSetId d : kDataSets) {
        const auto& o = statistics[IndexOf(d)];
        if (!o) continue;
        const analysis::Statistics& s = o->statistics;
        table.rows << QStringList{
            DataSetName(d),          QString::number(s.n),  StatisticNumber(s.weight),
            StatisticNumber(s.mean), StatisticNumber(s.sd), StatisticNumber(s.cv),
            StatisticNumber(s.min),  StatisticNumber(s.q1), StatisticNumber(s.median),
            StatisticNumber(s.q3),   StatisticNumber(s.max)};
    }
    return table;
}

// Boundaries are written by FloatToStr without the rounding to six digits, so that two close ones
// do not come to look equal. The row number counts rows from 1, and the closing row for samples
// above has none.
TableText ClassesTable(const analysis::Classes& classes) {
    TableText table{{"№", "Граница", "Проб", "Вес", "Накопл., %"}, {}};
    int k = 0;
    for (const analysis::ClassRow& row : classes.rows) {
        table.rows << QStringList{QString::number(++k), platform::FloatToStr(row.bound),
                                  QString::number(row.count), StatisticNumber(row.weight),
                                  StatisticNumber(row.cumulativePercent)};
    }
    // With a last boundary of 10 the closing row is titled "> 10"; with no classes there is no
    // boundary to name, and a dash stands there. The row takes in what is left above, hence the
    // fixed 100.
    if (classes.aboveCount > 0) {
        const QString last =
            classes.rows.empty()
                ? QStringLiteral("—")
                : QStringLiteral("> ") + platform::FloatToStr(classes.rows.back().bound);
        table.rows << QStringList{QString(), last, QString::number(classes.aboveCount),
                                  StatisticNumber(classes.aboveWeight), QStringLiteral("100")};
    }
    return table;
}

// Both kinds of table have headers even without rows, so section adds them unconditionally. Data
// sets not yet calculated have no section of classes.
QList<QStringList> StatisticsTablesText(const StatisticsOfDataSets& statistics) {
    QList<QStringList> rows;
    const auto section = [&rows](const QString& title, const TableText& table) {
        if (!rows.isEmpty()) rows << QStringList{};
        rows << QStringList{title};
        rows << table.headers;
        rows << table.rows;
    };
    section(QStringLiteral("Статистика"), StatisticsTable(statistics));
    for (const DataSetId d : kDataSets) {
        const auto& o = statistics[IndexOf(d)];
        if (o) section(QStringLiteral("Классы: ") + DataSetName(d), ClassesTable(o->classes));
    }
    return rows;
}

namespace steps {

// Has to run while the working arrays still hold the calculation in question, since the state
// carries nothing here to tell which data set they belong to.
analysis::DataSetStatistics StatisticsOfCalculation(const MainState& state, int rows, int bins,
                                                    analysis::NonPositiveRule rule) {
    return analysis::ComputeDataSetStatistics(state.WorkWeights, state.WorkContents, rows,
                                              state.BinBounds, bins, rule);
}

std::optional<analysis::DataSetStatistics> StatisticsOfTables(const platform::Grid& data, int rows,
                                                              const platform::Grid& cumulative,
                                                              int bins,
                                                              analysis::NonPositiveRule rule) {
    rows = std::max(rows, 0);
    // Row 0 of the cumulative table is not a boundary, so at most RowCount() - 1 can be read: 20
    // bins asked of a grid of 16 rows gives 15. The outer max keeps an empty grid from giving a
    // negative count.
    const int m = std::max(std::min(bins, cumulative.RowCount() - 1), 0);
    // One extra element leaves index 0 unused, so sample i sits at index i as in the working
    // arrays; the reads below therefore start at data() + 1.
    std::vector<double> weights(static_cast<std::size_t>(rows) + 1, 0.0);
    std::vector<double> contents(static_cast<std::size_t>(rows) + 1, 0.0);
    const QChar separator = platform::DecimalSeparator();
    const platform::CellStore& cells = data.Store();
    // Fewer numbers read than rows asked for means that some cell did not convert, and a partial
    // column would give wrong figures, so there is no result. With 0 rows the test passes.
    if (cells.ReadNumbers(1, 1, rows, separator, weights.data() + 1) < rows ||
        cells.ReadNumbers(2, 1, rows, separator, contents.data() + 1) < rows)
        return std::nullopt;
    // CumulativeColumn converts the boundaries with StrToFloat. A platform::Error from there or
    // from the computation becomes an absent result; other exceptions go on to the caller.
    try {
        const std::vector<double> bounds = CumulativeColumn(cumulative, 1, m);
        return analysis::ComputeDataSetStatistics(weights, contents, rows, bounds, m, rule);
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

}  // namespace steps
