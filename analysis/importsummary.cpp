// The line under a data grid after an import, and the reading rules a preview remembers.
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include "analysis/import.h"
#include "platform/convert.h"
#include "platform/settings.h"

namespace analysis {

namespace {

// Builds the Russian status text that reports an import and keeps two reading rules in the program
// settings. The text grows left to right: file, sheet and row count come first, then an entry for
// each kind of skipped or replaced value that has something to report. Plain imports are first
// turned into an AssaySummary, so both overloads end in the same builder. RememberRules and
// RememberedRules share the two keys and must agree on the words stored under them.
const char* const kBelowLimitKey = "Import/BelowLimit";
const char* const kMissingKey = "Import/Missing";

// A count with its noun in the right Russian form: 1 строка, 2 строки, 5 строк.
QString Counted(int n, const char* one, const char* few, const char* many) {
    const int tens = n % 100;
    const int units = n % 10;
    const char* noun = many;
    // The last two digits decide first, because 11 to 14 take the third form whatever their last
    // digit: 21 gives "строка" and 22 "строки", but 111 and 112 give "строк".
    if (tens < 11 || tens > 14) {
        if (units == 1)
            noun = one;
        else if (units >= 2 && units <= 4)
            noun = few;
    }
    return QLocale().toString(n) + " " + QString::fromUtf8(noun);
}

}  // namespace

// Gives the replacement as a formula in x, for the summary entry that covers many limits at once
// and so has no single number to show.
QString RuleValue(BelowLimitRule rule) {
    switch (rule) {
        case BelowLimitRule::Half:
            return "x/2";
        case BelowLimitRule::Limit:
            return "x";
        case BelowLimitRule::Zero:
            break;
    }
    return "0";
}

namespace {

// A code as the summary names it; the empty code stands for empty cells.
QString CodeName(const QString& code) { return code.isEmpty() ? "пусто" : code; }

}  // namespace

// A missing key reads as an empty string, which matches no word, so the AssayRules default stays.
// A stored "half" has no branch either and also relies on that default.
AssayRules RememberedRules() {
    AssayRules rules;
    QSettings settings = platform::ProgramSettings();
    const QString below = settings.value(kBelowLimitKey).toString();
    if (below == "limit") rules.belowLimit = BelowLimitRule::Limit;
    if (below == "zero") rules.belowLimit = BelowLimitRule::Zero;
    if (settings.value(kMissingKey).toString() == "skip") rules.missing = MissingRule::SkipRow;
    return rules;
}

// The words written here are the ones RememberedRules compares with; changing one on one side only
// would make the saved choice fall back to the default.
void RememberRules(const AssayRules& rules) {
    QSettings settings = platform::ProgramSettings();
    settings.setValue(kBelowLimitKey, rules.belowLimit == BelowLimitRule::Half    ? "half"
                                      : rules.belowLimit == BelowLimitRule::Limit ? "limit"
                                                                                  : "zero");
    settings.setValue(kMissingKey, rules.missing == MissingRule::SkipRow ? "skip" : "zero");
}

QString ImportSummaryLine(const QString& path, int sheet, int rows, const AssaySummary& summary) {
    // With composites the rows are the composites; the line counts the intervals they came from.
    const bool composited = summary.compositeLength > 0;
    // Every count grouped as the locale groups it ("23 685"), as the rows are.
    const QLocale locale;
    QString line =
        QString("%1, лист %2: %3")
            .arg(QFileInfo(path).fileName())
            .arg(sheet)
            .arg(Counted(composited ? summary.rowsKept : rows, "строка", "строки", "строк"));
    // Here `rows` counts composites, since the opening count has already taken rowsKept. The
    // two-argument arg fills %1 and %2 together, leaving %3 for the next call.
    if (composited) {
        line += QString("; композиты %1 м: %2 (отброшено %3)")
                    .arg(platform::FloatToStr(summary.compositeLength), locale.toString(rows))
                    .arg(locale.toString(summary.compositesDropped));
    }
    if (summary.skippedByFilter > 0)
        line += QString("; не по фильтру: %1").arg(locale.toString(summary.skippedByFilter));
    if (summary.skippedByTrim + summary.contentsTrimmed > 0)
        line += QString("; вне пределов: %1")
                    .arg(locale.toString(summary.skippedByTrim + summary.contentsTrimmed));
    // Each limit with its value, as the grid writes numbers; many limits in one entry.
    const QChar separator = platform::DecimalSeparator();
    // Up to three limits get an entry each; from the fourth on, a single entry carries the total.
    if (summary.limits.size() > 3) {
        line += QString("; <x → %1: %2")
                    .arg(RuleValue(summary.belowLimitRule))
                    .arg(locale.toString(summary.belowLimit));
    } else {
        for (const auto& [limit, count] : summary.limits) {
            // With a limit of 0.5, Half shows 0.25, Limit shows 0.5 and Zero shows 0.
            const double value = summary.belowLimitRule == BelowLimitRule::Half    ? limit / 2
                                 : summary.belowLimitRule == BelowLimitRule::Limit ? limit
                                                                                   : 0.0;
            line += QString("; <%1 → %2: %3")
                        .arg(platform::FloatToStr(limit, separator),
                             platform::FloatToStr(value, separator))
                        .arg(locale.toString(count));
        }
    }
    // The outcome is chosen for the whole summary, not per code: one row skipped by content makes
    // every code read "пропуск".
    for (const auto& [code, count] : summary.contentCodes) {
        line += QString("; %1 → %2: %3")
                    .arg(CodeName(code), summary.skippedByContent > 0 ? "пропуск" : "0")
                    .arg(locale.toString(count));
    }
    if (summary.skippedByWeight > 0)
        line += QString("; пропущено по весу: %1").arg(locale.toString(summary.skippedByWeight));
    return line;
}

AssaySummary PlainSummary(const ImportedRows& rows) {
    AssaySummary summary;
    summary.contentsMissing = rows.emptyContents;
    // The null string is the empty code, which CodeName prints as "пусто". The check matters
    // because the loop over codes prints zero counts too.
    if (rows.emptyContents > 0) summary.contentCodes[QString()] = rows.emptyContents;
    return summary;
}

QString ImportSummaryLine(const QString& path, int sheet, const ImportedRows& rows) {
    return ImportSummaryLine(path, sheet, rows.Count(), PlainSummary(rows));
}

}  // namespace analysis
