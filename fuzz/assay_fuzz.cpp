// Bytes from libFuzzer become cell texts that pass through the reading rules of assay tables:
// the cell rules under every decimal choice and limit rule in both locales, column letters, header
// names and the decimal decision of a text file. The same text, written as a file, is then read
// as an assay table the way a few leading bytes choose: the weight as a column, as To − From or
// none, a hole column, composites, row filters, trimming limits and the rules. Any exception but
// the program's own error, a crash or a sanitizer report is a fault, and so is a reading that
// breaks the promises of the rules or of the import.

#include <unistd.h>

#include <QLocale>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/assayrules.h"
#include "analysis/import.h"
#include "platform/convert.h"
#include "platform/errors.h"

namespace {

using analysis::CellReading;
using analysis::DecimalChoice;

void Check(const QString& text, const QStringList& header) {
    for (DecimalChoice decimal :
         {DecimalChoice::Undecided, DecimalChoice::Point, DecimalChoice::Comma}) {
        for (analysis::BelowLimitRule rule :
             {analysis::BelowLimitRule::Half, analysis::BelowLimitRule::Limit,
              analysis::BelowLimitRule::Zero}) {
            const CellReading r =
                analysis::ReadAssayCell(workbook::Value::Text(text.toStdString()), decimal, rule);
            if (!std::isfinite(r.value) || !std::isfinite(r.limit)) std::abort();
            if (r.kind == CellReading::Kind::BelowLimit && (r.limit < 0 || r.value > r.limit))
                std::abort();
            // Only an undecided choice leaves a text open.
            if (r.kind == CellReading::Kind::Ambiguous && decimal != DecimalChoice::Undecided)
                std::abort();
            if (r.kind == CellReading::Kind::Code && !analysis::NotAnalysedCodes().contains(r.code))
                std::abort();
        }
    }
    (void)analysis::DecimalOfText(text);

    // Letters: a column read back from its letters is the same column.
    const int column = analysis::ColumnOfLetters(text);
    if (column < 0 || column > analysis::kLastColumn) std::abort();
    if (column != 0 && analysis::ColumnOfLetters(analysis::ColumnLetters(column)) != column)
        std::abort();

    // Header names: a column inside the limit, or the program's own error.
    for (analysis::ColumnBy by :
         {analysis::ColumnBy::Auto, analysis::ColumnBy::Letters, analysis::ColumnBy::HeaderName}) {
        try {
            const analysis::HeaderRow row{{DataSetId::General, "fuzz.csv", 1, 2, 0}, header};
            const int c =
                analysis::ResolveColumn(row, analysis::ImportField::ContentLetter, text, by, 256);
            if (c < 1 || c > 256) std::abort();
        } catch (const platform::Error&) {
        }
    }
}

std::string ScratchPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/velmora-assay-fuzz-" +
           std::to_string(getpid()) + ".csv";
}

// The reading's choices, from four bytes:
//   a: weight form (bits 0-1), not-analysed rule (2), below-limit rule (3-4), how columns are
//      named (5-6), columns by the first line's texts instead of letters (7);
//   b: the weight or From column (0-1), To (2-3), content (4-5), hole (6-7, 0: none), each the
//      first to fourth column;
//   c: composite length (0-2, 0: none), filters (3-4: none, one, two, one on a missing column),
//      the first filter's column (5-6), the filter's values listed in the preview (7);
//   d: lower trimming limit (0-2), upper one (3-5), first row 1 or 2 (6), decimal point (7).
struct Choices {
    analysis::AssayRequest request;
    analysis::AssayRules rules;
};

Choices Choose(const uint8_t* c, const QStringList& header, const QStringList& firstData) {
    static const double kLengths[] = {0, 0.5, 1, 2, 2.5, 1e-3, 3.7, 1e9};
    static const double kBelow[] = {-1e21, -99, -1, 0, 0.5, 1, 2, 1e21};
    static const double kAbove[] = {1e21, 1e31, 100, 2, 1, 0.5, 0, -1e21};
    Choices out;
    analysis::AssayRequest& r = out.request;
    analysis::AssayRules& rules = out.rules;
    static const analysis::WeightForm kForms[] = {
        analysis::WeightForm::Column, analysis::WeightForm::FromTo, analysis::WeightForm::None,
        analysis::WeightForm::FromTo};
    r.weightForm = kForms[c[0] & 3];
    rules.missing = (c[0] >> 2) & 1 ? analysis::MissingRule::SkipRow : analysis::MissingRule::Zero;
    static const analysis::BelowLimitRule kBelowRules[] = {
        analysis::BelowLimitRule::Half, analysis::BelowLimitRule::Limit,
        analysis::BelowLimitRule::Zero, analysis::BelowLimitRule::Half};
    rules.belowLimit = kBelowRules[(c[0] >> 3) & 3];
    static const analysis::ColumnBy kBy[] = {analysis::ColumnBy::Auto, analysis::ColumnBy::Letters,
                                             analysis::ColumnBy::HeaderName,
                                             analysis::ColumnBy::Auto};
    r.columnsBy = kBy[(c[0] >> 5) & 3];
    const bool byName = (c[0] >> 7) & 1;
    auto column = [&](int index) {
        return byName ? header.value(index) : analysis::ColumnLetters(index + 1);
    };
    r.weightColumn = column(c[1] & 3);
    r.toColumn = column((c[1] >> 2) & 3);
    r.contentColumn = column((c[1] >> 4) & 3);
    const int hole = (c[1] >> 6) & 3;
    r.holeColumn = hole == 0 ? QString() : column(hole);

    r.compositeLength = kLengths[c[2] & 7];
    const int filters = (c[2] >> 3) & 3;
    const int filterColumn = (c[2] >> 5) & 3;
    if (filters == 1 || filters == 2)
        r.filters.push_back({column(filterColumn), {firstData.value(filterColumn), "2"}});
    if (filters == 2)
        r.filters.push_back(
            {column((filterColumn + 1) & 3), {firstData.value((filterColumn + 1) & 3)}});
    if (filters == 3) r.filters.push_back({"Nowhere", {"x"}});
    if ((c[2] >> 7) & 1) r.valuesColumn = column(filterColumn);

    rules.trimBelow = kBelow[c[3] & 7];
    rules.trimAbove = kAbove[(c[3] >> 3) & 7];
    r.firstRow = 1 + ((c[3] >> 6) & 1);
    rules.decimal = (c[3] >> 7) & 1 ? DecimalChoice::Point : DecimalChoice::Undecided;
    return out;
}

bool Finite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// What a reading promises: one weight and one content for each row, finite; the weights of To −
// From and of composites above 0, of samples without weight 1; a hole for each row when holes are
// read; no detection limits, or one for each row, each finite and 0 or above, some above 0, and
// only when a "<x" was read; the counts of the summary adding up.
void CheckRows(const Choices& choices, const analysis::AssayRows& read) {
    const analysis::ImportedRows& rows = read.rows;
    const analysis::AssaySummary& s = read.summary;
    const analysis::AssayRequest& r = choices.request;
    if (rows.Count() < 1 || rows.weights.size() != rows.contents.size()) std::abort();
    if (!Finite(rows.weights) || !Finite(rows.contents)) std::abort();
    const bool composited = r.weightForm == analysis::WeightForm::FromTo && r.compositeLength > 0;
    for (int i = 1; i <= rows.Count(); ++i) {
        const double w = rows.weights[static_cast<size_t>(i)];
        if (r.weightForm == analysis::WeightForm::FromTo && !(w > 0)) std::abort();
        if (r.weightForm == analysis::WeightForm::None && w != 1.0) std::abort();
        if (r.weightForm == analysis::WeightForm::Column && w < 0) std::abort();
        if (composited && w < r.compositeLength / 2) std::abort();
    }
    if (!r.holeColumn.isEmpty()) {
        if (rows.holes.size() != rows.weights.size() || rows.holes[0] != 0) std::abort();
        for (size_t i = 1; i < rows.holes.size(); ++i)
            if (rows.holes[i] < 1 || rows.holes[i] > rows.holeNames.size()) std::abort();
    }
    if (!rows.limits.empty()) {
        if (rows.limits.size() != rows.weights.size() || rows.limits[0] != 0) std::abort();
        if (!Finite(rows.limits) || s.belowLimit == 0) std::abort();
        if (std::none_of(rows.limits.begin(), rows.limits.end(), [](double x) { return x > 0; }) ||
            std::any_of(rows.limits.begin(), rows.limits.end(), [](double x) { return x < 0; }))
            std::abort();
    }
    if (s.rowsKept > s.rowsRead || s.skippedByFilter > s.rowsRead) std::abort();
    if (composited) {
        if (s.composites != rows.Count() || s.compositeLength != r.compositeLength) std::abort();
    } else if (s.rowsKept != rows.Count() || s.composites != 0) {
        std::abort();
    }
    if (static_cast<int>(s.values.size()) > 200) std::abort();
    // The summary line is made from any summary.
    (void)analysis::ImportSummaryLine(r.path, r.sheet, rows.Count(), s);
}

// The same rows without composites: they read too, and the composites lie within them: no more
// length than the intervals have, contents between the intervals' least and greatest.
void CheckComposites(const Choices& choices, const analysis::AssayRows& composited) {
    analysis::AssayRequest plain = choices.request;
    plain.compositeLength = 0;
    analysis::AssayRows intervals;
    try {
        intervals = analysis::ReadAssayRows(plain, choices.rules);
    } catch (const platform::Error&) {
        std::abort();  // what reads in composites reads as it is
    }
    const auto& w = intervals.rows.weights;
    const auto& c = intervals.rows.contents;
    double length = 0;
    for (size_t i = 1; i < w.size(); ++i) length += w[i];
    const double least = *std::min_element(c.begin() + 1, c.end());
    const double greatest = *std::max_element(c.begin() + 1, c.end());
    double made = 0;
    for (size_t i = 1; i < composited.rows.weights.size(); ++i) {
        made += composited.rows.weights[i];
        const double content = composited.rows.contents[i];
        const double slack = 1e-9 * std::max({1.0, std::fabs(least), std::fabs(greatest)});
        if (content < least - slack || content > greatest + slack) std::abort();
    }
    if (made > length * (1 + 1e-9)) std::abort();
    if (intervals.summary.rowsKept != composited.summary.rowsKept) std::abort();
}

void ReadAsAssayTable(const uint8_t* choices, const uint8_t* text, size_t size,
                      const QStringList& lines, char delimiter) {
    const std::string path = ScratchPath();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return;
        if (size > 0) std::fwrite(text, 1, size, f);
        std::fclose(f);
    }
    const QStringList header = lines.value(0).split(QLatin1Char(delimiter));
    const QStringList firstData = lines.value(1).split(QLatin1Char(delimiter));
    Choices c = Choose(choices, header, firstData);
    c.request.path = QString::fromStdString(path);
    try {
        const analysis::AssayRows read = analysis::ReadAssayRows(c.request, c.rules);
        CheckRows(c, read);
        if (c.request.weightForm == analysis::WeightForm::FromTo && c.request.compositeLength > 0)
            CheckComposites(c, read);
    } catch (const platform::Error&) {
    }
    std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kChoices = 4;
    if (size < 1 + kChoices) return 0;
    // The first byte picks the locale and the field delimiter, the next four the reading of the
    // file; the rest are lines of cells, and the file.
    static const char kDelimiters[] = {',', ';', '\t'};
    QLocale::setDefault(data[0] & 1 ? QLocale(QLocale::Russian, QLocale::Russia)
                                    : QLocale(QLocale::English, QLocale::UnitedStates));
    const char delimiter = kDelimiters[(data[0] >> 1) % 3];
    const uint8_t* text = data + 1 + kChoices;
    const size_t textSize = size - 1 - kChoices;
    const QString all =
        QString::fromUtf8(reinterpret_cast<const char*>(text), static_cast<qsizetype>(textSize));
    const QStringList lines = all.split(QLatin1Char('\n'));
    const QStringList header = lines.first().split(QLatin1Char(delimiter));
    std::vector<QString> texts;
    for (const QString& line : lines) {
        for (const QString& cell : line.split(QLatin1Char(delimiter))) {
            texts.push_back(cell);
            Check(cell, header);
        }
    }
    (void)analysis::DecideCsvDecimal(delimiter, texts);
    ReadAsAssayTable(data + 1, text, textSize, lines, delimiter);
    return 0;
}
