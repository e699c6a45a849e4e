/*
 * Compares the numbers of a decoded analysis with each other and with fixed ranges, and returns
 * the first mismatch as a Russian sentence, or an empty string when there is none. WhatDoesNotFit
 * runs one tester per part of the analysis, then gathers plain counts with their bounds in a table
 * that a single loop tests at the end. The order of the calls decides which mismatch is named when
 * there are several. The testers take their part by const reference and leave it as it is; Load
 * turns a returned text into the refusal of the file.
 */
#include "project/analysischeck.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace project {

namespace {

// Each arg call fills the lowest place marker still open, so the calls must stay in the order
// name, value, low, high. A value of 5 with the range 0 to 3 ends as "= 5, а может быть от 0 до
// 3".
QString Outside(const QString& what, std::int64_t value, std::int64_t low, std::int64_t high) {
    return QStringLiteral("%1 = %2, а может быть от %3 до %4")
        .arg(what)
        .arg(value)
        .arg(low)
        .arg(high);
}

// The last element of an array indexed from 1; 0 for an empty one.
std::int64_t Last(std::size_t size) { return std::max<std::int64_t>(size, 1) - 1; }

// Rows 1 .. RowCount - 1 below a grid's header.
std::int64_t RowsBelowHeader(const GridTexts& grid) { return std::max(grid.rowCount, 1) - 1; }

// The column bound is colCount - 1, but never below 0: with 5 columns 0 to 4 may be fixed, with
// one column or none only 0. The same bound goes into the message, so the reader sees the range
// that was tested.
QString GridDoesNotFit(const GridTexts& grid, const QString& name) {
    // The rows of a grid are the texts of its columns: without a column it has none.
    if (grid.colCount == 0 && grid.rowCount != 0)
        return QStringLiteral("в таблице «%1» %2 строк и нет столбцов")
            .arg(name)
            .arg(grid.rowCount);
    // A fixed row or column leaves at least one ordinary one after it.
    if (grid.fixedCols < 0 || grid.fixedCols > std::max(grid.colCount - 1, 0))
        return Outside(QStringLiteral("число закреплённых столбцов таблицы «%1»").arg(name),
                       grid.fixedCols, 0, std::max(grid.colCount - 1, 0));
    // The rule of the columns, for rows: a grid of a single header row may have no fixed row.
    if (grid.fixedRows < 0 || grid.fixedRows > std::max(grid.rowCount - 1, 0))
        return Outside(QStringLiteral("число закреплённых строк таблицы «%1»").arg(name),
                       grid.fixedRows, 0, std::max(grid.rowCount - 1, 0));
    return {};
}

// Tests run from the box inwards: its data set, then the split's data set, then the split's
// numbers. Finiteness comes before the range of the share, so a NaN is reported as such and not as
// a share out of range.
QString PartitionDoesNotFit(const PartitionBox& box) {
    // 0 passes here, but a split needs 1 to 3, so a box with data set 0 can only be one without a
    // split.
    if (box.dataSet < 0 || box.dataSet > 3)
        return Outside(QStringLiteral("набор данных разделения"), box.dataSet, 0, 3);
    // A box without a split has no more numbers to test.
    if (!box.split) return {};
    const graph::SplitLayer& split = *box.split;
    // ReadPartition fills both numbers from the same column, so for an opened file this refuses a
    // split stored with data set 0.
    if (split.dataSet < 1 || split.dataSet > 3 || split.dataSet != box.dataSet)
        return QStringLiteral("разделение набора %1 показано для набора %2")
            .arg(split.dataSet)
            .arg(box.dataSet);
    const graph::Partition& p = split.partition;
    // ReadPartition sets the flag for each split it reads; the test holds for an analysis that
    // came about another way.
    if (!p.bends) return QStringLiteral("разделение без изгиба");
    // The picture draws the split from these numbers: each a finite one.
    const graph::PopulationParameters* populations[] = {&p.lower, &p.upper};
    // Once cleared, the flag stays false, because the loop below combines it with each further
    // number by "and".
    bool finite = std::isfinite(p.share) && std::isfinite(p.misfitPercent);
    for (const graph::PopulationParameters* q : populations)
        for (double value : {q->median, q->mean, q->sigmaLog10, q->sigmaLn, q->sd, q->cv})
            finite = finite && std::isfinite(value);
    if (!finite) return QStringLiteral("в разделении есть число, которое не конечно");
    // Both ends are excluded: 0 or 1 would give the whole share to one population. A share of 0.25
    // passes.
    if (!(p.share > 0 && p.share < 1))
        return QStringLiteral("доля нижней совокупности %1, а может быть больше 0 и меньше 1")
            .arg(p.share);
    // 0 is accepted for all three.
    if (p.inflection < 0 || p.lower.points < 0 || p.upper.points < 0)
        return QStringLiteral("отрицательное число точек разделения");
    return {};
}

// The detection limits of the imported rows: none, or one for each data row (element 0 unused),
// each a finite number from 0 (0: no limit).
QString LimitsDoNotFit(const DataSet& d, int number) {
    const std::vector<double>& limits = d.source.limits;
    // No limits were imported, or the file has no table for them: there is nothing to compare.
    if (limits.empty()) return {};
    // Element 0 has no data row: 101 elements stand for 100 rows. The empty list has already
    // returned, so the result cannot be -1.
    const auto rows = static_cast<std::int64_t>(limits.size()) - 1;
    // dataRows itself is compared with the data grid later, in the table of counts of
    // WhatDoesNotFit.
    if (rows != d.dataRows)
        return QStringLiteral("пределов обнаружения набора %1 %2, а строк данных %3")
            .arg(number)
            .arg(rows)
            .arg(d.dataRows);
    // The loop starts at 0, so the unused element must be a finite number from 0 as well.
    for (std::size_t r = 0; r < limits.size(); ++r) {
        // The condition is a negated "fits" and starts with isfinite, so NaN and both infinities
        // are refused along with negative limits.
        if (!(std::isfinite(limits[r]) && limits[r] >= 0))
            return QStringLiteral(
                       "предел обнаружения строки %1 набора %2 = %3, а может быть "
                       "конечным числом от 0")
                .arg(r)
                .arg(number)
                .arg(limits[r]);
    }
    return {};
}

// The three choices are compared as exact values: "pdf" in small letters or 200 dpi is refused. A
// caller with no report settings skips this test.
QString ReportDoesNotFit(const ReportSettings& r) {
    const QStringList formats = {QStringLiteral("PDF"), QStringLiteral("PNG"),
                                 QStringLiteral("SVG")};
    if (!formats.contains(r.format))
        return QStringLiteral("формат отчёта «%1», а может быть PDF, PNG или SVG").arg(r.format);
    if (r.page != QStringLiteral("A4") && r.page != QStringLiteral("Letter"))
        return QStringLiteral("страница отчёта «%1», а может быть A4 или Letter").arg(r.page);
    if (r.dotsPerInch != 150 && r.dotsPerInch != 300 && r.dotsPerInch != 600)
        return QStringLiteral("разрешение отчёта %1 dpi, а может быть 150, 300 или 600")
            .arg(r.dotsPerInch);
    return {};
}

// The most resamples the tab "Смесь" asks for.
constexpr std::int64_t kMaxBootstrap = 100000;

// First the choices of the tab, then the result if there is one: the lengths of its lists against
// k, the counts against each other, all numbers for finiteness, and last the ranges. Later steps
// rely on earlier ones; k, for example, is converted to an unsigned size only after its range is
// known.
QString MixtureDoesNotFit(const MixtureBox& box) {
    // Unlike the partition box, this tab has no data set 0.
    if (box.dataSet < 1 || box.dataSet > 3)
        return Outside(QStringLiteral("набор данных смеси"), box.dataSet, 1, 3);
    // 0 is a valid choice here, although a finished fit needs at least one population.
    if (box.populations < 0 || box.populations > analysis::kMaxPopulations)
        return Outside(QStringLiteral("число совокупностей смеси"), box.populations, 0,
                       analysis::kMaxPopulations);
    if (box.bootstrap < 0 || box.bootstrap > kMaxBootstrap)
        return Outside(QStringLiteral("число повторов бутстрепа смеси"), box.bootstrap, 0,
                       kMaxBootstrap);
    // Without a result the choices above are all that is stored.
    if (!box.result) return {};
    const analysis::MixtureResult& r = *box.result;
    const analysis::MixtureFit& f = r.fit;
    // A fit has 1 to 4 populations; a result without one (a problem, a cancelled run) may have
    // none.
    const bool fitted = r.problem.empty() && !r.cancelled;
    if (r.k < (fitted ? 1 : 0) || r.k > analysis::kMaxPopulations)
        return Outside(QStringLiteral("k смеси"), r.k, fitted ? 1 : 0, analysis::kMaxPopulations);
    // The range test above has ruled out a negative k, which this conversion would turn into a
    // huge size.
    const auto k = static_cast<std::size_t>(r.k);
    // k populations have k - 1 thresholds between them: 3 give 2. The case k = 0 is kept apart
    // because 0 - 1 would wrap around in an unsigned type.
    const std::size_t between = k > 0 ? k - 1 : 0;
    // Components, figures and thresholds must have exactly their length. The two interval lists
    // may also be empty, as when no bootstrap gave them; a list that is there must be complete.
    if (f.components.size() != k || r.figures.size() != k || r.thresholds.size() != between ||
        (!r.intervals.empty() && r.intervals.size() != k) ||
        (!r.thresholdIntervals.empty() && r.thresholdIntervals.size() != between))
        return QStringLiteral(
                   "у смеси k = %1, а совокупностей %2, их показателей %3, порогов %4, "
                   "интервалов %5 и интервалов порогов %6")
            .arg(r.k)
            .arg(f.components.size())
            .arg(r.figures.size())
            .arg(r.thresholds.size())
            .arg(r.intervals.size())
            .arg(r.thresholdIntervals.size());
    // Censored samples are part of all samples, so 10 of 40 fits and 41 of 40 does not. The max
    // keeps the range in the message from ending below 0 when samples itself is negative.
    if (r.samples < 0 || r.censored < 0 || r.censored > r.samples)
        return Outside(QStringLiteral("число цензурированных проб смеси"), r.censored, 0,
                       std::max(r.samples, 0));
    // The same relation as above: the runs that gave a mixture cannot outnumber the runs asked
    // for.
    if (r.bootstrapAsked < 0 || r.bootstrapDone < 0 || r.bootstrapDone > r.bootstrapAsked)
        return Outside(QStringLiteral("число повторов бутстрепа, давших смесь"), r.bootstrapDone, 0,
                       std::max(r.bootstrapAsked, 0));
    // A negative number of iterations is refused here too, under the message about starts.
    if (f.starts < 0 || f.startsAtBest < 0 || f.startsAtBest > f.starts || f.iterations < 0)
        return Outside(QStringLiteral("число стартов смеси с лучшим правдоподобием"),
                       f.startsAtBest, 0, std::max(f.starts, 0));
    // The table and the picture show these numbers: each a finite one.
    std::vector<double> numbers = {f.logLikelihood, f.bic};
    for (const analysis::MixtureComponent& c : f.components)
        numbers.insert(numbers.end(), {c.share, c.location, c.sigma});
    for (const analysis::ComponentFigures& g : r.figures) {
        numbers.insert(numbers.end(), {g.share, g.median, g.sigmaLn, g.sigmaLg, g.mean, g.sd});
        // An absent coefficient of variation is allowed and adds nothing to the list.
        if (g.cv) numbers.push_back(*g.cv);
    }
    for (const analysis::FigureIntervals& in : r.intervals) {
        // The six intervals that are always present; the one for cv is optional and follows
        // separately.
        for (const analysis::Interval& i :
             {in.share, in.median, in.sigmaLn, in.sigmaLg, in.mean, in.sd})
            numbers.insert(numbers.end(), {i.low, i.high});
        if (in.cv) numbers.insert(numbers.end(), {in.cv->low, in.cv->high});
    }
    for (const analysis::Threshold& t : r.thresholds) {
        numbers.insert(numbers.end(), {t.lowerAbove, t.upperBelow});
        // A threshold may have no value while its two bounds are still shown, so the bounds are
        // tested in either case.
        if (t.value) numbers.push_back(*t.value);
    }
    for (const std::optional<analysis::Interval>& i : r.thresholdIntervals)
        if (i) numbers.insert(numbers.end(), {i->low, i->high});
    // Takes only the values of the two maps; their keys are tested further down.
    for (const auto* values : {&r.logLikelihoodOfK, &r.bicOfK})
        for (const auto& [tried, value] : *values) numbers.push_back(value);
    // One test for everything gathered above: a single NaN or infinity refuses the whole result.
    // The comparisons after it can then count on ordinary numbers.
    if (!std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); }))
        return QStringLiteral("в смеси есть число, которое не конечно");
    // A share may be exactly 0 or 1 here, unlike the share of a split, but σ must be above 0.
    for (const analysis::MixtureComponent& c : f.components)
        if (!(c.share >= 0 && c.share <= 1) || !(c.sigma > 0))
            return QStringLiteral(
                       "у совокупности смеси доля %1 и σ %2, а доля может быть от 0 "
                       "до 1 и σ больше 0")
                .arg(c.share)
                .arg(c.sigma);
    // The keys are the values of k that were tried, so 0 is not among the allowed ones, even for a
    // result whose own k is 0.
    for (const auto* tried : {&r.logLikelihoodOfK, &r.bicOfK})
        for (const auto& [of, value] : *tried)
            if (of < 1 || of > analysis::kMaxPopulations)
                return Outside(QStringLiteral("k, испробованное смесью"), of, 1,
                               analysis::kMaxPopulations);
    // A loop of its own, because this map holds texts and cannot share the list of pointers above.
    for (const auto& [of, text] : r.problemOfK)
        if (of < 1 || of > analysis::kMaxPopulations)
            return Outside(QStringLiteral("k, испробованное смесью"), of, 1,
                           analysis::kMaxPopulations);
    return {};
}

// The sources a cap may come from.
bool KnownCapSource(const std::string& from) {
    // The three fixed words are compared exactly; anything else must be the name of a known
    // percentile.
    if (from == "threshold" || from == "segment" || from == "typed") return true;
    // The name is built the way the number prints in its short form: 97.5 gives "P97.5" and 99
    // gives "P99", without trailing zeros. A source must match that spelling exactly.
    for (const double p : analysis::kCapPercentiles)
        if (from == "P" + QString::number(p).toStdString()) return true;
    return false;
}

// Follows the pattern of the mixture: choices, then list lengths, then counts, then numbers. The
// counts of samples are tested before they serve as upper bounds for the caps and the parts.
QString TopCutDoesNotFit(const TopCutBox& box) {
    if (box.dataSet < 1 || box.dataSet > 3)
        return Outside(QStringLiteral("набор данных ураганных проб"), box.dataSet, 1, 3);
    if (box.bootstrap < 0 || box.bootstrap > kMaxBootstrap)
        return Outside(QStringLiteral("число повторов бутстрепа среднего"), box.bootstrap, 0,
                       kMaxBootstrap);
    // The applied cap is a choice kept apart from the result, so it is tested even when there is
    // no result. No cap at all is fine; a cap of 0 is not.
    if (box.applied && !(std::isfinite(*box.applied) && *box.applied > 0))
        return QStringLiteral(
                   "применённый порог ураганных проб %1, а он может быть числом больше 0")
            .arg(*box.applied);
    if (!box.result) return {};
    const analysis::TopCutResult& r = *box.result;
    const analysis::DecileAnalysis& d = r.deciles;
    const analysis::MeanBootstrap& b = r.bootstrap;
    // Deciles, percentiles of the top decile and its halves come together, or none at all (a
    // result with a problem); the bootstrap's lists follow the caps when it ran.
    const bool parts = !d.deciles.empty() || !d.percentiles.empty() || !d.halves.empty();
    // A negative number of resamples counts as "did not run" here and is refused by its own test
    // below.
    const bool bootstrapped = b.resamples > 0;
    // With 4 caps and 1000 resamples the bootstrap must hold 4 intervals and 4 marks; with 0
    // resamples it must hold none. The decile lists have the fixed lengths 10, 10 and 2 as soon as
    // one of them is not empty.
    if ((parts && (d.deciles.size() != 10 || d.percentiles.size() != 10 || d.halves.size() != 2)) ||
        b.capped.size() != (bootstrapped ? r.caps.size() : 0) ||
        b.movesMean.size() != b.capped.size())
        return QStringLiteral(
                   "у ураганных проб порогов %1, интервалов %2 и сдвигов %3, децилей %4, "
                   "перцентилей %5 и половин %6")
            .arg(r.caps.size())
            .arg(b.capped.size())
            .arg(b.movesMean.size())
            .arg(d.deciles.size())
            .arg(d.percentiles.size())
            .arg(d.halves.size());
    // The message names the smaller of the two counts, which is a negative one whenever this test
    // fails.
    if (r.samples < 0 || b.resamples < 0)
        return Outside(QStringLiteral("число проб ураганных проб"),
                       std::min(r.samples, b.resamples), 0,
                       std::numeric_limits<std::int32_t>::max());
    // The tables and the chart show these numbers: each a finite one.
    std::vector<double> numbers = {r.weight, r.mean, r.cv, r.max, b.mean.low, b.mean.high};
    for (const analysis::CapRow& c : r.caps) {
        numbers.insert(numbers.end(),
                       {c.cap, c.aboveWeight, c.mean, c.metalRemovedPercent, c.cvBefore, c.cv});
        // Not each source of a cap comes with an interval; an absent one is skipped.
        if (c.interval) numbers.insert(numbers.end(), {c.interval->low, c.interval->high});
        // The bound is inclusive: a cap below all samples has all of them above it.
        if (c.aboveCount < 0 || c.aboveCount > r.samples)
            return Outside(QStringLiteral("число проб выше порога"), c.aboveCount, 0, r.samples);
        if (!KnownCapSource(c.from))
            return QStringLiteral("неизвестный источник порога «%1»")
                .arg(QString::fromStdString(c.from));
    }
    for (const analysis::Interval& i : b.capped) numbers.insert(numbers.end(), {i.low, i.high});
    // The three lists have the same element type, so one loop covers them; their lengths were
    // settled above.
    for (const auto* list : {&d.deciles, &d.percentiles, &d.halves})
        for (const analysis::MetalPart& m : *list) {
            numbers.insert(numbers.end(), {m.metalPercent, m.mean});
            if (m.count < 0 || m.count > r.samples)
                return Outside(QStringLiteral("число проб части децильного анализа"), m.count, 0,
                               r.samples);
        }
    // This list may have any length; its values only have to be finite.
    numbers.insert(numbers.end(), r.cumulativeCv.begin(), r.cumulativeCv.end());
    // Runs after the loops that can return for a count or a source, so those messages come first
    // when a file has both kinds of error.
    if (!std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); }))
        return QStringLiteral("в ураганных пробах есть число, которое не конечно");
    return {};
}

}  // namespace

// Returns at the first mismatch, so the message names one thing and not a list. The caller must
// have filled the whole analysis, since bounds are taken from one part for the counts of another.
QString WhatDoesNotFit(const Analysis& a) {
    // The spelling the file itself uses for its grids, so the message points at the stored table.
    // Data sets are counted from 1 in messages and from 0 in the array.
    const char* const gridNames[] = {"data", "bins", "cumulative"};
    for (int i = 0; i < 3; ++i) {
        const DataSet& d = a.dataSets[i];
        const GridTexts* grids[] = {&d.data, &d.bins, &d.cumulative};
        for (int g = 0; g < 3; ++g) {
            const QString wrong = GridDoesNotFit(
                *grids[g], QStringLiteral("%1 набора %2").arg(gridNames[g]).arg(i + 1));
            if (!wrong.isEmpty()) return wrong;
        }
        // The limits are tested with the number of their data set, because the message names it.
        if (QString wrong = LimitsDoNotFit(d, i + 1); !wrong.isEmpty()) return wrong;
    }
    if (QString wrong = GridDoesNotFit(a.approximation, QStringLiteral("approximation"));
        !wrong.isEmpty())
        return wrong;
    if (QString wrong = PartitionDoesNotFit(a.partition); !wrong.isEmpty()) return wrong;
    // Report settings are optional; an analysis without them passes.
    if (a.report)
        if (QString wrong = ReportDoesNotFit(*a.report); !wrong.isEmpty()) return wrong;
    if (QString wrong = MixtureDoesNotFit(a.mixture); !wrong.isEmpty()) return wrong;
    if (QString wrong = TopCutDoesNotFit(a.topCut); !wrong.isEmpty()) return wrong;

    // A count with its least and greatest value; the first that is outside is named.
    struct Count {
        QString what;
        // 64 bits hold both the 32-bit fields and the array sizes, so one comparison serves all
        // rows of the table.
        std::int64_t value;
        std::int64_t low;
        std::int64_t high;
    };
    // The rows are only gathered here; the loop after the last push_back tests them in the order
    // in which they were added.
    std::vector<Count> counts;
    const MainState& s = a.state;
    // Three separate fields put in a list, so that the loop can address them by the index of the
    // data set.
    const std::int32_t binCounts[] = {s.BinCount1, s.BinCount2, s.BinCount3};
    for (int i = 0; i < 3; ++i) {
        const DataSet& d = a.dataSets[i];
        // The data rows under the data grid's header; the bins likewise, and at least the one
        // bin of the start.
        const std::int64_t bins = std::max<std::int64_t>(RowsBelowHeader(d.bins), 1);
        // A data grid of 101 rows, header included, allows 0 to 100 data rows.
        counts.push_back({QStringLiteral("число строк данных набора %1").arg(i + 1), d.dataRows, 0,
                          RowsBelowHeader(d.data)});
        // A bins grid with the header alone still allows 1, through the max above; with 21 rows
        // the range is 0 to 20.
        counts.push_back(
            {QStringLiteral("число интервалов набора %1").arg(i + 1), d.binCount, 0, bins});
        counts.push_back({QStringLiteral("BinCount%1").arg(i + 1), binCounts[i], 0, bins});
    }
    counts.push_back({QStringLiteral("GraphWidth"), s.GraphWidth, 0, kMaxGraphWidth});
    counts.push_back({QStringLiteral("GraphHeight"), s.GraphHeight, 0, kMaxGraphHeight});

    const graph::GraphFields& g = a.graph;
    const graph::PointsData& p = a.points;
    // Each selection has its fitted line; the release count indexes the ranges' arrays, the
    // inner count the rows of the approximation grid.
    counts.push_back({QStringLiteral("SelectionCount"), p.SelectionCount, 0,
                      Last(std::min(p.Slope.size(), p.Intercept.size()))});
    // The shorter of the two arrays sets the bound, since the same number is used for both.
    counts.push_back(
        {QStringLiteral("ReleaseCount"), g.ReleaseCount, 0,
         static_cast<std::int64_t>(std::min(g.RangeFirstX.size(), g.RangeLastX.size()))});
    // With 51 rows in the approximation grid the range is 0 to 50.
    counts.push_back({QStringLiteral("RangeInnerCount"), g.RangeInnerCount, 0,
                      RowsBelowHeader(a.approximation)});
    // Mouse positions may be negative: a drag can go past the left edge of the picture.
    counts.push_back({QStringLiteral("CursorX"), g.CursorX, kMinMouseX, kMaxMouseX});
    counts.push_back({QStringLiteral("DragStartX"), g.DragStartX, kMinMouseX, kMaxMouseX});
    counts.push_back({QStringLiteral("DragCurrentX"), g.DragCurrentX, kMinMouseX, kMaxMouseX});
    // Both ends belong to the range, so a value equal to low or high passes.
    for (const Count& c : counts) {
        if (c.value < c.low || c.value > c.high) return Outside(c.what, c.value, c.low, c.high);
    }
    // The positions of the selections are arrays, so they do not fit the table of counts and get a
    // loop of their own.
    const std::pair<const char*, const graph::IntArray*> positions[] = {{"StartX", &g.StartX},
                                                                        {"EndX", &g.EndX}};
    for (const auto& [name, array] : positions) {
        // Each stored element is tested, element 0 too and regardless of SelectionCount; the
        // message gives its index, as in "StartX[3]".
        for (std::size_t n = 0; n < array->size(); ++n) {
            const std::int32_t x = (*array)[n];
            if (x < kMinMouseX || x > kMaxMouseX)
                return Outside(QStringLiteral("%1[%2]").arg(QString::fromLatin1(name)).arg(n), x,
                               kMinMouseX, kMaxMouseX);
        }
    }
    return {};
}

}  // namespace project
