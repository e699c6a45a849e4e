/*
 * Turns one mixture fit into the summary line and three tables, and then into rows of cells for
 * copying or CSV. MixtureTables hands the same result to four independent builders, each of which
 * decides for itself whether the fit is good enough to show. The summary, populations and
 * thresholds rely on Fitted, while the likelihood table can still list the tried k when no fit
 * came out. MixtureTablesText takes only the finished texts, so the numbers are formatted once, by
 * PaperNumber or StatisticNumber, before it runs.
 */
#include "steps/mixturetables.h"

#include <cmath>
#include <set>

#include "steps/statisticstables.h"

namespace {

// Both ends go through PaperNumber, so an end that is not finite shows as a dash while the other
// end keeps its number.
QString IntervalText(const analysis::Interval& interval) {
    return PaperNumber(interval.low) + QStringLiteral("–") + PaperNumber(interval.high);
}

// The dereferenced value picks the overload above; an absent interval gives a single dash, not a
// dash for each end.
QString IntervalText(const std::optional<analysis::Interval>& interval) {
    return interval ? IntervalText(*interval) : QStringLiteral("—");
}

// Shares are held as fractions of 1: 0.256 becomes 25.6. The "%" sign stands in the headers, not
// in the cell.
QString Percent(double share) { return PaperNumber(share * 100); }

// Scales both ends before rounding, so a share of 0.25 to 0.4 reads 25–40 and matches the unit
// that Percent gives the estimate beside it.
analysis::Interval PercentInterval(analysis::Interval share) {
    return {share.low * 100, share.high * 100};
}

// The gate for reading r.figures by population. The size check keeps k and the figures in step, so
// headers counted up to k and cells counted over the figures give rows of equal width.
bool Fitted(const analysis::MixtureResult& r) {
    return r.problem.empty() && !r.cancelled && r.k > 0 &&
           r.figures.size() == static_cast<std::size_t>(r.k);
}

// Cancellation is tested first because Fitted also turns down a cancelled result, which would then
// be reported as a problem or as populations not found. The parts after that are appended only
// where their counts make sense, and the full stop comes last, before the optional note on
// iterations.
QString SummaryOf(DataSetId dataSet, int populations, const analysis::MixtureResult& r) {
    const QString name = DataSetName(dataSet);
    if (r.cancelled) return name + QStringLiteral(": расчёт отменён.");
    // A result can fail Fitted with no problem text, for example when k is 0; the general phrase
    // then stands in, so the line does not end at the colon.
    if (!Fitted(r))
        return name + QStringLiteral(": ") +
               (r.problem.empty() ? QStringLiteral("совокупности не подобраны.")
                                  : QString::fromStdString(r.problem));
    // Each arg call fills the lowest marker still left, so the order of the calls has to follow %1
    // to %4. The choice shown comes from the populations asked for, where 0 means automatic, not
    // from r.k.
    QString text = QStringLiteral("%1: k = %2 (%3), проб %4")
                       .arg(name)
                       .arg(r.k)
                       .arg(populations == 0 ? QStringLiteral("авто, по наименьшему BIC")
                                             : QStringLiteral("задано"))
                       .arg(r.samples);
    if (r.censored > 0)
        text += QStringLiteral(", из них ниже предела обнаружения %1").arg(r.censored);
    text += QStringLiteral("; лучшего правдоподобия достигли стартов: %1 из %2")
                .arg(r.fit.startsAtBest)
                .arg(r.fit.starts);
    // Tests the resamples asked for, not those done, so a bootstrap that finished 0 of 200 is
    // still reported as such and not as a fit without bootstrap.
    if (r.bootstrapAsked > 0)
        text += QStringLiteral("; бутстреп: %1 из %2 повторов")
                    .arg(r.bootstrapDone)
                    .arg(r.bootstrapAsked);
    else
        text += QStringLiteral("; без бутстрепа, интервалов нет");
    text += QStringLiteral(".");
    if (r.fit.iterationLimit)
        text += QStringLiteral(" EM остановлен пределом в %1 итераций: оценки могут быть неточны.")
                    .arg(r.fit.iterations);
    return text;
}

// Builds the table by figure and not by population: each row takes one figure from all the
// components in turn. Without a fit the table has no headers, which MixtureTablesText takes as a
// sign to print the title alone.
TableText PopulationsOf(const analysis::MixtureResult& r) {
    TableText table;
    if (!Fitted(r)) return table;
    // Intervals are matched to figures by index, so they are shown only when there is one for each
    // population; otherwise the whole set of interval columns is left out.
    const bool withIntervals = r.intervals.size() == r.figures.size();
    table.headers << QStringLiteral("Показатель");
    // Adds headers in the same order as the cells below: value, then its interval. For k = 2 with
    // intervals this makes 1 + 2 * 2 = 5 columns, without them 3.
    for (int i = 1; i <= r.k; ++i) {
        table.headers << QStringLiteral("Совок. %1").arg(i);
        if (withIntervals) table.headers << QStringLiteral("95 % ДИ");
    }
    using analysis::ComponentFigures;
    using analysis::FigureIntervals;
    // One row of the table: its title and two plain function pointers that read the estimate and
    // its interval. The lambdas below convert to these pointers only because they capture nothing.
    struct Figure {
        QString name;
        QString (*value)(const ComponentFigures&);
        QString (*interval)(const FigureIntervals&);
    };
    const Figure share = {
        QStringLiteral("Доля, %"), [](const ComponentFigures& f) { return Percent(f.share); },
        [](const FigureIntervals& i) { return IntervalText(PercentInterval(i.share)); }};
    const Figure median = {QStringLiteral("Медиана"),
                           [](const ComponentFigures& f) { return PaperNumber(f.median); },
                           [](const FigureIntervals& i) { return IntervalText(i.median); }};
    const Figure sigmaLn = {QStringLiteral("σ ln"),
                            [](const ComponentFigures& f) { return PaperNumber(f.sigmaLn); },
                            [](const FigureIntervals& i) { return IntervalText(i.sigmaLn); }};
    const Figure sigmaLg = {QStringLiteral("σ lg"),
                            [](const ComponentFigures& f) { return PaperNumber(f.sigmaLg); },
                            [](const FigureIntervals& i) { return IntervalText(i.sigmaLg); }};
    const Figure mean = {QStringLiteral("Среднее"),
                         [](const ComponentFigures& f) { return PaperNumber(f.mean); },
                         [](const FigureIntervals& i) { return IntervalText(i.mean); }};
    const Figure sd = {QStringLiteral("Ст. откл."),
                       [](const ComponentFigures& f) { return PaperNumber(f.sd); },
                       [](const FigureIntervals& i) { return IntervalText(i.sd); }};
    // The estimate may be missing here, unlike the other figures, so it is checked before it is
    // dereferenced.
    const Figure cv = {
        QStringLiteral("CV"),
        [](const ComponentFigures& f) { return f.cv ? PaperNumber(*f.cv) : QStringLiteral("—"); },
        [](const FigureIntervals& i) { return IntervalText(i.cv); }};
    // The axis of the fit itself picks the rows, not the axis now set in the program. The linear
    // list leaves out the median and both log sigmas and puts in the standard deviation; the
    // vector's order is the order on screen.
    const std::vector<Figure> figures =
        r.axis == XScale::Logarithmic
            ? std::vector<Figure>{share, median, sigmaLn, sigmaLg, mean, cv}
            : std::vector<Figure>{share, mean, sd, cv};
    for (const Figure& figure : figures) {
        QStringList row = {figure.name};
        for (std::size_t i = 0; i < r.figures.size(); ++i) {
            row << figure.value(r.figures[i]);
            if (withIntervals) row << figure.interval(r.intervals[i]);
        }
        table.rows << row;
    }
    return table;
}

// Gathers k from three maps, since a k may have a problem text and no likelihood or BIC. The set
// removes duplicates and sorts: likelihoods for 1 and 2 with a problem for 3 give the rows 1, 2,
// 3.
TableText LikelihoodOf(const analysis::MixtureResult& r) {
    TableText table;
    std::set<int> tried;
    for (const auto& [k, value] : r.logLikelihoodOfK) tried.insert(k);
    for (const auto& [k, value] : r.bicOfK) tried.insert(k);
    for (const auto& [k, text] : r.problemOfK) tried.insert(k);
    if (tried.empty()) return table;
    table.headers = {QStringLiteral("k"), QStringLiteral("ln L"), QStringLiteral("BIC"),
                     QStringLiteral("Примечание")};
    // Uses find, so a k missing from one map yields a dash and the map is not changed.
    auto number = [](const std::map<int, double>& values, int k) {
        const auto it = values.find(k);
        return it == values.end() ? QStringLiteral("—") : StatisticNumber(it->second);
    };
    for (const int k : tried) {
        QString note;
        // A problem text takes precedence over the mark of the chosen k. That mark also needs
        // Fitted, so a result that was cancelled or failed marks no row.
        if (const auto it = r.problemOfK.find(k); it != r.problemOfK.end())
            note = QString::fromStdString(it->second);
        else if (Fitted(r) && k == r.k)
            note = QStringLiteral("выбрано");
        table.rows << QStringList{QString::number(k), number(r.logLikelihoodOfK, k),
                                  number(r.bicOfK, k), note};
    }
    return table;
}

// No table for a single population, as there is no pair to part and the thresholds are then empty.
TableText ThresholdsOf(const analysis::MixtureResult& r) {
    TableText table;
    if (!Fitted(r) || r.thresholds.empty()) return table;
    // As with the populations, an interval belongs to a threshold by index, so a differing count
    // drops the column from the headers and the rows alike.
    const bool withIntervals = r.thresholdIntervals.size() == r.thresholds.size();
    table.headers = {QStringLiteral("Между"), QStringLiteral("Порог")};
    if (withIntervals) table.headers << QStringLiteral("95 % ДИ");
    table.headers << QStringLiteral("Нижняя выше, %") << QStringLiteral("Верхняя ниже, %");
    for (std::size_t i = 0; i < r.thresholds.size(); ++i) {
        const analysis::Threshold& t = r.thresholds[i];
        // Index i parts populations i + 1 and i + 2 in the 1-based numbering of the populations'
        // table: i = 0 gives "1 и 2". A pair without a threshold keeps its row, so the numbering
        // has no gaps.
        QStringList row = {QStringLiteral("%1 и %2").arg(i + 1).arg(i + 2),
                           t.value ? PaperNumber(*t.value) : QStringLiteral("нет порога")};
        if (withIntervals) row << IntervalText(r.thresholdIntervals[i]);
        row << Percent(t.lowerAbove) << Percent(t.upperBelow);
        table.rows << row;
    }
    return table;
}

}  // namespace

// The braces fill MixtureText by position, so the order here must follow its fields: summary,
// populations, likelihood, thresholds. Three of them are of one type, and a swap would compile.
MixtureText MixtureTables(DataSetId dataSet, int populations,
                          const analysis::MixtureResult& result) {
    return {SummaryOf(dataSet, populations, result), PopulationsOf(result), LikelihoodOf(result),
            ThresholdsOf(result)};
}

// The printed order differs from the struct's: thresholds come before the likelihoods. The shared
// section lambda appends to rows, and an empty row goes in only when something precedes it, so the
// text never starts with a blank line.
QList<QStringList> MixtureTablesText(const MixtureText& text) {
    QList<QStringList> rows;
    auto section = [&rows](const QString& title, const TableText& table) {
        if (!rows.isEmpty()) rows << QStringList{};
        rows << QStringList{title};
        if (table.headers.isEmpty()) return;
        rows << table.headers;
        rows << table.rows;
    };
    section(
        text.summary.isEmpty() ? QStringLiteral("Смесь") : QStringLiteral("Смесь. ") + text.summary,
        text.populations);
    section(QStringLiteral("Пороги"), text.thresholds);
    section(QStringLiteral("Число совокупностей"), text.likelihood);
    return rows;
}
