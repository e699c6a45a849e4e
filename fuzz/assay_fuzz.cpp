// Bytes from libFuzzer become cell texts that pass through the reading rules of assay tables:
// the cell rules under every decimal choice and limit rule in both locales, column letters, header
// names and the decimal decision of a text file. Any exception but the program's own error, a
// crash or a sanitizer report is a fault, and so is a reading that breaks the rules' promises.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "analysis/assayrules.h"
#include "platform/convert.h"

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
            const analysis::HeaderRow row{{1, "fuzz.csv", 1, 2, 0}, header};
            const int c =
                analysis::ResolveColumn(row, analysis::ImportField::ContentLetter, text, by, 256);
            if (c < 1 || c > 256) std::abort();
        } catch (const platform::Error&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the locale and the field delimiter; the rest are lines of cells.
    static const char kDelimiters[] = {',', ';', '\t'};
    QLocale::setDefault(data[0] & 1 ? QLocale(QLocale::Russian, QLocale::Russia)
                                    : QLocale(QLocale::English, QLocale::UnitedStates));
    const char delimiter = kDelimiters[(data[0] >> 1) % 3];
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                          static_cast<qsizetype>(size - 1));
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
    return 0;
}
