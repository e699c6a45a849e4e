/*
 * Turns one top-cut result into the texts of a tab: a summary line and five tables of cells.
 * TopCutTables looks up the row of the applied cap once and hands it to the summary and the
 * statistics, so both speak of the same cap. The table builders give back a table without headers
 * when the result has a problem or was cancelled, and TopCutTablesText then writes the title row
 * alone for it. No state is kept between calls; the row index is good only for the result it was
 * looked up in.
 */
#include "steps/topcuttables.h"

#include <algorithm>

#include "steps/statisticstables.h"

namespace {

QString IntervalText(const analysis::Interval& interval) {
    return PaperNumber(interval.low) + QStringLiteral("–") + PaperNumber(interval.high);
}

QString YesNo(bool yes) { return yes ? QStringLiteral("да") : QStringLiteral("нет"); }

// The table builders and AppliedCapRow ask this before they touch the caps or deciles. A cancelled
// result fails here even when its problem text is empty.
bool Shown(const analysis::TopCutResult& r) { return r.problem.empty() && !r.cancelled; }

// The interval and shift columns are read by cap index, so both bootstrap lists must have exactly
// one entry per cap. When the sizes differ, the caps table drops the two columns and the
// statistics show a dash for the capped interval, while the uncapped interval needs resamples
// alone.
bool WithBootstrap(const analysis::TopCutResult& r) {
    return r.bootstrap.resamples > 0 && r.bootstrap.capped.size() == r.caps.size() &&
           r.bootstrap.movesMean.size() == r.caps.size();
}

// `appliedRow` indexes r.caps without a further check, so it must be -1 or come from AppliedCapRow
// for this same result.
QString SummaryOf(DataSetId dataSet, const analysis::TopCutResult& r, int appliedRow,
                  std::optional<double> applied) {
    const QString name = DataSetName(dataSet);
    // Asked before Shown, which is false for a cancelled result as well and would lead to the
    // problem text instead.
    if (r.cancelled) return name + QStringLiteral(": расчёт отменён.");
    if (!Shown(r)) return name + QStringLiteral(": ") + QString::fromStdString(r.problem);
    QString text = QStringLiteral("%1: проб %2, наибольшее содержание %3")
                       .arg(name)
                       .arg(r.samples)
                       .arg(PaperNumber(r.max));
    if (r.bootstrap.resamples > 0)
        text += QStringLiteral("; бутстреп среднего: %1 повторов").arg(r.bootstrap.resamples);
    else
        text += QStringLiteral("; без бутстрепа, интервалов нет");
    // The row is tested first because `applied` is set in that case too. Only a cap that is set
    // but matched no row gets the second wording, and with no cap the sentence ends without this
    // clause.
    if (appliedRow >= 0)
        text +=
            QStringLiteral("; применён порог %1 (%2)")
                .arg(PaperNumber(r.caps[appliedRow].cap), CapSourceName(r.caps[appliedRow].from));
    else if (applied)
        // A cap applied before the caps were computed anew, no longer one of them.
        text += QStringLiteral("; применён порог %1, которого нет среди порогов таблицы")
                    .arg(PaperNumber(*applied));
    return text + QStringLiteral(".");
}

TableText CapsOf(const analysis::TopCutResult& r) {
    TableText table;
    // Without caps the headers stay empty too, so the flattened text has the title row and no bare
    // header line.
    if (!Shown(r) || r.caps.empty()) return table;
    const bool bootstrap = WithBootstrap(r);
    table.headers = {QStringLiteral("Порог"),     QStringLiteral("Откуда"),
                     QStringLiteral("Проб выше"), QStringLiteral("Их вес"),
                     QStringLiteral("Среднее"),   QStringLiteral("Металла снято, %"),
                     QStringLiteral("CV до"),     QStringLiteral("CV после")};
    // The same flag adds the two headers here and the two cells of each row below; if they were
    // decided apart, the columns would no longer line up.
    if (bootstrap)
        table.headers << QStringLiteral("95 % ДИ среднего")
                      << QStringLiteral("Сдвиг больше неопределённости");
    // Rows keep the order of r.caps, so a table row, a bootstrap entry and the index from
    // AppliedCapRow all mean the same cap.
    for (std::size_t i = 0; i < r.caps.size(); ++i) {
        const analysis::CapRow& c = r.caps[i];
        QString from = CapSourceName(c.from);
        if (c.interval) from += QStringLiteral(" (") + IntervalText(*c.interval) + ')';
        QStringList row = {PaperNumber(c.cap),
                           from,
                           QString::number(c.aboveCount),
                           StatisticNumber(c.aboveWeight),
                           StatisticNumber(c.mean),
                           PaperNumber(c.metalRemovedPercent),
                           StatisticNumber(c.cvBefore),
                           StatisticNumber(c.cv)};
        if (bootstrap)
            row << IntervalText(r.bootstrap.capped[i]) << YesNo(r.bootstrap.movesMean[i]);
        table.rows << row;
    }
    return table;
}

TableText StatisticsOf(const analysis::TopCutResult& r, int appliedRow) {
    TableText table;
    if (!Shown(r)) return table;
    // Points into the caller's result and is used only during this call. It is null without a cap
    // and also when the applied cap is no longer among r.caps; the second column is then left out.
    const analysis::CapRow* capped = appliedRow >= 0 ? &r.caps[appliedRow] : nullptr;
    const bool bootstrap = r.bootstrap.resamples > 0;
    table.headers = {QStringLiteral("Показатель"), QStringLiteral("Без порога")};
    if (capped) table.headers << QStringLiteral("С порогом ") + PaperNumber(capped->cap);
    // Takes both texts every time but appends the capped one only when the table has that column,
    // so callers may pass an empty string when no cap is applied.
    auto add = [&](const QString& name, const QString& raw, const QString& withCap) {
        QStringList row = {name, raw};
        if (capped) row << withCap;
        table.rows << row;
    };
    // A cap lowers contents and takes no sample away, so the count and the weight are the same in
    // both columns.
    add(QStringLiteral("Проб"), QString::number(r.samples), QString::number(r.samples));
    add(QStringLiteral("Вес"), StatisticNumber(r.weight), StatisticNumber(r.weight));
    add(QStringLiteral("Среднее"), StatisticNumber(r.mean),
        capped ? StatisticNumber(capped->mean) : QString());
    if (bootstrap) {
        // Resamples alone give the uncapped interval. The capped one also needs a bootstrap entry
        // for the cap's row, or indexing by appliedRow would run past the list.
        const bool cappedInterval = capped && WithBootstrap(r);
        add(QStringLiteral("95 % ДИ среднего"), IntervalText(r.bootstrap.mean),
            cappedInterval ? IntervalText(r.bootstrap.capped[appliedRow]) : QStringLiteral("—"));
    }
    add(QStringLiteral("CV"), StatisticNumber(r.cv),
        capped ? StatisticNumber(capped->cv) : QString());
    // A cap above the largest content changes nothing: with a maximum of 30, a cap of 12 shows 12
    // and a cap of 50 still shows 30.
    add(QStringLiteral("Макс."), PaperNumber(r.max),
        capped ? PaperNumber(std::min(r.max, capped->cap)) : QString());
    if (capped) {
        add(QStringLiteral("Проб выше порога"), QStringLiteral("0"),
            QString::number(capped->aboveCount));
        add(QStringLiteral("Металла снято, %"), PaperNumber(0.0),
            PaperNumber(capped->metalRemovedPercent));
    }
    return table;
}

// Pairs parts with names by position and stops at the shorter list, so a part without a name is
// left out. Rows are appended, which lets a second call continue the same table.
void AddParts(TableText& table, const std::vector<analysis::MetalPart>& parts,
              const QStringList& names) {
    for (std::size_t i = 0; i < parts.size() && i < static_cast<std::size_t>(names.size()); ++i) {
        const analysis::MetalPart& p = parts[i];
        // A part that holds no samples has no mean, so its cell is a dash and not a number.
        table.rows << QStringList{names[static_cast<int>(i)], PaperNumber(p.metalPercent),
                                  QString::number(p.count),
                                  p.count > 0 ? StatisticNumber(p.mean) : QStringLiteral("—")};
    }
}

TableText DecilesOf(const analysis::TopCutResult& r) {
    TableText table;
    if (!Shown(r) || r.deciles.deciles.empty()) return table;
    table.headers = {QStringLiteral("Дециль"), QStringLiteral("Металл, %"), QStringLiteral("Проб"),
                     QStringLiteral("Среднее")};
    QStringList names;
    for (int d = 1; d <= 10; ++d) names << QString::number(d);
    AddParts(table, r.deciles.deciles, names);
    return table;
}

TableText PercentilesOf(const analysis::TopCutResult& r) {
    TableText table;
    if (!Shown(r) || r.deciles.percentiles.empty()) return table;
    table.headers = {QStringLiteral("Перцентиль"), QStringLiteral("Металл, %"),
                     QStringLiteral("Проб"), QStringLiteral("Среднее")};
    QStringList names;
    // Names go by position: the first percentile part is labelled 91 and the tenth 100.
    for (int p = 91; p <= 100; ++p) names << QString::number(p);
    AddParts(table, r.deciles.percentiles, names);
    // Appended under the percentiles, lower half first; the order of the two names must match that
    // of the halves.
    AddParts(table, r.deciles.halves, {QStringLiteral("99–99,5"), QStringLiteral("99,5–100")});
    return table;
}

TableText RulesOf(const analysis::TopCutResult& r) {
    TableText table;
    // Without deciles the flags have nothing behind them, and printing them would show "нет" for
    // rules that were not tested.
    if (!Shown(r) || r.deciles.deciles.empty()) return table;
    table.headers = {QStringLiteral("Правило"), QStringLiteral("Выполнено")};
    const analysis::DecileAnalysis& d = r.deciles;
    table.rows << QStringList{QStringLiteral("верхний дециль содержит больше 40 % металла"),
                              YesNo(d.topDecileOver40)}
               << QStringList{QStringLiteral("верхний дециль содержит больше чем вдвое больше "
                                             "металла, чем девятый"),
                              YesNo(d.topDecileOverTwiceNinth)}
               << QStringList{QStringLiteral("перцентиль верхнего дециля содержит больше 10 % "
                                             "металла"),
                              YesNo(d.percentileOver10)}
               << QStringList{QStringLiteral("в верхнем перцентиле меньше проб, чем в каждом из "
                                             "остальных перцентилей верхнего дециля"),
                              YesNo(d.topPercentileShort)}
               << QStringList{QStringLiteral("половина верхнего перцентиля содержит больше 5 % "
                                             "металла"),
                              YesNo(d.halfPercentileOver5)};
    return table;
}

}  // namespace

// Three fixed words are matched exactly. Any other source is shown as it stands, with its dots
// turned into commas.
QString CapSourceName(const std::string& from) {
    if (from == "threshold") return QStringLiteral("порог смеси");
    if (from == "segment") return QStringLiteral("отрезок");
    if (from == "typed") return QStringLiteral("свой");
    // The percentiles, "P97.5" with the decimal comma of the other numbers.
    QString name = QString::fromStdString(from);
    return name.replace('.', ',');
}

int AppliedCapRow(const analysis::TopCutResult& result, std::optional<double> applied) {
    if (!applied || !Shown(result)) return -1;
    // The caps are compared as exact doubles, so `applied` must be the very value held in the
    // result; a number read back from its rounded text may not match. Of equal caps the first row
    // wins.
    for (std::size_t i = 0; i < result.caps.size(); ++i)
        if (result.caps[i].cap == *applied) return static_cast<int>(i);
    return -1;
}

TopCutText TopCutTables(DataSetId dataSet, const analysis::TopCutResult& result,
                        std::optional<double> applied) {
    const int row = AppliedCapRow(result, applied);
    return {SummaryOf(dataSet, result, row, applied),
            CapsOf(result),
            StatisticsOf(result, row),
            DecilesOf(result),
            PercentilesOf(result),
            RulesOf(result)};
}

QList<QStringList> TopCutTablesText(const TopCutText& text) {
    QList<QStringList> rows;
    auto section = [&rows](const QString& title, const TableText& table) {
        // The blank row goes in front of a section and not behind it, so the list neither begins
        // nor ends with one.
        if (!rows.isEmpty()) rows << QStringList{};
        rows << QStringList{title};
        if (table.headers.isEmpty()) return;
        rows << table.headers;
        rows << table.rows;
    };
    section(text.summary.isEmpty() ? QStringLiteral("Ураганные пробы")
                                   : QStringLiteral("Ураганные пробы. ") + text.summary,
            text.caps);
    section(QStringLiteral("Статистика"), text.statistics);
    section(QStringLiteral("Децили"), text.deciles);
    section(QStringLiteral("Перцентили верхнего дециля"), text.percentiles);
    section(QStringLiteral("Правила"), text.rules);
    return rows;
}
