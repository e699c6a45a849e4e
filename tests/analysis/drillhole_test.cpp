// Drill-hole tables and point samples: the weight as To − From or none, holes and composites,
// row filters and trimming limits, read from the fixtures by ReadAssayRows.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>

#include "analysis/import.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "test_files.h"

namespace {

using analysis::AssayRequest;
using analysis::AssayRules;
using analysis::ImportField;
using analysis::MissingRule;
using analysis::WeightForm;

const QString kFixtures = QString(VELMORA_FIXTURES) + "/import/";

AssayRequest Drillholes() {
    AssayRequest r;
    r.path = kFixtures + "drillholes.csv";
    r.firstRow = 2;
    r.weightForm = WeightForm::FromTo;
    r.weightColumn = "From";
    r.toColumn = "to";
    r.contentColumn = "Cu";
    r.holeColumn = "HoleID";
    return r;
}

AssayRules Skipping() {
    AssayRules rules;
    rules.missing = MissingRule::SkipRow;
    return rules;
}

void ExpectRows(const analysis::ImportedRows& rows, const std::vector<double>& weights,
                const std::vector<double>& contents) {
    ASSERT_EQ(rows.Count(), static_cast<int>(weights.size()));
    ASSERT_EQ(rows.Count(), static_cast<int>(contents.size()));
    for (size_t i = 0; i < weights.size(); ++i) {
        EXPECT_NEAR(rows.weights[i + 1], weights[i], 1e-12) << "weight of row " << i + 1;
        EXPECT_NEAR(rows.contents[i + 1], contents[i], 1e-12) << "content of row " << i + 1;
    }
}

TEST(DrillHoles, WeightIsToMinusFromAndRowsEndAtTheFirstEmptyFrom) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    const analysis::AssayRows read = analysis::ReadAssayRows(Drillholes(), {});
    // DH3 below the empty row is not read; the unsampled interval reads as 0.
    ExpectRows(read.rows, {1.5, 1.5, 1, 1.5, 1.2, 1, 2, 0.6, 0.5},
               {0.5, 1, 0, 2, 4, 0.2, 0.4, 3, 1});
    EXPECT_EQ(read.rows.weights[5], 8.2 - 7.0);  // the difference itself, not a rounded one
    EXPECT_EQ(read.rows.holeNames, QStringList({"DH1", "DH2"}));
    EXPECT_EQ(read.rows.holes, (std::vector<std::int32_t>{0, 1, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(read.summary.rowsRead, 9);
    EXPECT_EQ(read.summary.weightColumn, 2);
    EXPECT_EQ(read.summary.toColumn, 3);
    EXPECT_EQ(read.summary.holeColumn, 1);
    EXPECT_EQ(read.summary.contentsMissing, 1);
    EXPECT_EQ(read.summary.composites, 0);
}

// Composites of 2 m, worked out by hand. DH1 starts at 0: [0, 2) holds 0–1,5 at 0,5 and
// 1,5–2 at 1: 2 m, (0,75 + 0,5) / 2 = 0,625. [2, 4) holds 2–3 at 1 and the unsampled 3–4:
// skipped, 1 m assayed, which is half of 2 and stays, at 1. [4, 6) holds 4–5,5 at 2 (1,5 m).
// The gap 5,5–7 leaves [6, 8) with 7–8 at 4 (1 m), and [8, 10) with 8–8,2 (0,2 m: dropped).
// DH2 starts at 10: [10, 12) 10–11 at 0,2 and 11–12 at 0,4: 0,3. [12, 14) 12–13 at 0,4 and
// 13–13,6 at 3: (0,4 + 1,8) / 1,6 = 1,375. [14, 16) 14–14,5: 0,5 m, dropped.
TEST(DrillHoles, CompositesOfTwoMetresAsWorkedOutByHand) {
    AssayRequest request = Drillholes();
    request.compositeLength = 2;
    const analysis::AssayRows skipped = analysis::ReadAssayRows(request, Skipping());
    ExpectRows(skipped.rows, {2, 1, 1.5, 1, 2, 1.6}, {0.625, 1, 2, 4, 0.3, 1.375});
    EXPECT_EQ(skipped.rows.holes, (std::vector<std::int32_t>{0, 1, 1, 1, 1, 2, 2}));
    EXPECT_EQ(skipped.summary.composites, 6);
    EXPECT_EQ(skipped.summary.compositesDropped, 2);
    EXPECT_EQ(skipped.summary.rowsKept, 8);  // the intervals that went into them
    EXPECT_EQ(
        analysis::ImportSummaryLine("drillholes.csv", 1, 6, skipped.summary).toStdString(),
        "drillholes.csv, лист 1: 8 строк; композиты 2 м: 6 (отброшено 2); пусто → пропуск: 1");

    // Read as 0, the unsampled metre counts: [2, 4) is 2 m at 0,5.
    const analysis::AssayRows zero = analysis::ReadAssayRows(request, {});
    ExpectRows(zero.rows, {2, 2, 1.5, 1, 2, 1.6}, {0.625, 0.5, 2, 4, 0.3, 1.375});
}

// Every count of the summary line is grouped as the locale groups it, as its rows are.
TEST(ImportSummary, GroupsEveryCountAsTheLocaleDoes) {
    analysis::AssaySummary summary;
    summary.skippedByFilter = 1200;
    summary.skippedByTrim = 3000;
    summary.limits = {{0.01, 2500}};
    summary.contentCodes = {{QStringLiteral("NS"), 1001}};
    summary.skippedByWeight = 4321;
    for (const QLocale& locale : {LocaleGuard::DecimalComma(), LocaleGuard::DecimalPoint()}) {
        LocaleGuard guard(locale);
        const QString g = locale.groupSeparator();
        const QString line = analysis::ImportSummaryLine("cu.csv", 1, 23685, summary);
        SCOPED_TRACE(line.toStdString());
        for (const QString& part :
             {"23" + g + "685 строк", "не по фильтру: 1" + g + "200", "вне пределов: 3" + g + "000",
              ": 2" + g + "500", "→ 0: 1" + g + "001", "пропущено по весу: 4" + g + "321"})
            EXPECT_TRUE(line.contains(part)) << part.toStdString();
    }
}

TEST(DrillHoles, FiltersCompareTextsAndNumbersAndListTheValues) {
    AssayRequest request = Drillholes();
    request.filters = {{"Rock", {" ox"}}};  // "Ox", "OX " and "ox" alike
    request.valuesColumn = "Rock";
    const analysis::AssayRows ox = analysis::ReadAssayRows(request, {});
    ExpectRows(ox.rows, {1.5, 1.5, 1, 2}, {0.5, 1, 0.2, 0.4});
    EXPECT_EQ(ox.summary.skippedByFilter, 5);
    // The column's own filter leaves its listing whole, so that other values can be ticked;
    // the texts as first seen.
    EXPECT_EQ(ox.summary.values,
              (std::vector<std::pair<QString, int>>{{"Ox", 4}, {"Tr", 2}, {"Fr", 3}}));

    request.filters = {{"E", {"2"}}, {"rock", {"Tr", "Fr"}}};  // "2" matches "2" and "2.0"
    request.valuesColumn = "Code";
    const analysis::AssayRows two = analysis::ReadAssayRows(request, {});
    ExpectRows(two.rows, {1, 1.5}, {0, 2});
    // Code (column E) is listed without its own filter: the Tr and Fr rows hold 2 and 3.
    EXPECT_EQ(two.summary.values, (std::vector<std::pair<QString, int>>{{"2", 2}, {"3", 3}}));

    request.filters.clear();
    request.valuesColumn = "Rock";
    const analysis::AssayRows all = analysis::ReadAssayRows(request, {});
    EXPECT_EQ(all.summary.values,
              (std::vector<std::pair<QString, int>>{{"Ox", 4}, {"Tr", 2}, {"Fr", 3}}));
}

TEST(PointSamples, WithoutAWeightRowsEndAtTheLastContentAndLimitsMarkMissingValues) {
    AssayRequest request;
    request.path = kFixtures + "points.csv";
    request.firstRow = 2;
    request.weightForm = WeightForm::None;
    request.weightColumn = "not read";
    request.contentColumn = "Au";
    // 1E31 is missing by the default limits; an empty cell is not analysed; both read as 0.
    const analysis::AssayRows zero = analysis::ReadAssayRows(request, {});
    ExpectRows(zero.rows, {1, 1, 1, 1, 1, 1}, {0.5, 0, 0, -99, 2.5, 0});
    EXPECT_EQ(zero.summary.rowsRead, 6);
    EXPECT_EQ(zero.summary.contentsTrimmed, 1);
    EXPECT_EQ(zero.summary.contentsMissing, 1);

    AssayRules rules = Skipping();
    rules.trimBelow = -98;
    const analysis::AssayRows skipped = analysis::ReadAssayRows(request, rules);
    ExpectRows(skipped.rows, {1, 1, 1}, {0.5, 2.5, 0});
    EXPECT_EQ(skipped.summary.skippedByTrim, 2);
    EXPECT_EQ(skipped.summary.skippedByContent, 1);

    // A weight outside the limits skips its row.
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.Path("w.csv"), "W,C\n1,2\n-999,3\n2,4\n");
    AssayRequest weighted;
    weighted.path = QString::fromStdString(dir.Path("w.csv"));
    weighted.firstRow = 2;
    AssayRules limits;
    limits.trimBelow = -998;
    const analysis::AssayRows w = analysis::ReadAssayRows(weighted, limits);
    ExpectRows(w.rows, {1, 2}, {2, 4});
    EXPECT_EQ(w.summary.skippedByTrim, 1);
}

// Each refusal names its place; the reading gives nothing.
TEST(DrillHoles, BadInputIsRefusedNamingItsPlace) {
    testfiles::TempDir dir;
    auto file = [&](const std::string& name, const std::string& content) {
        testfiles::WriteFile(dir.Path(name), content);
        AssayRequest r = Drillholes();
        r.path = QString::fromStdString(dir.Path(name));
        r.weightColumn = "F";
        r.toColumn = "T";
        r.contentColumn = "C";
        r.holeColumn = "H";
        return r;
    };
    struct Case {
        const char* name;
        AssayRequest request;
        QStringList parts;  // what the message must hold
    };
    AssayRequest backwards = file("back.csv", "H,F,T,C\nA,0,1,1\nA,2,3,1\nA,1,2,1\n");
    backwards.compositeLength = 1;
    AssayRequest apart = file("apart.csv", "H,F,T,C\nA,0,1,1\nB,0,1,1\nA,1,2,1\n");
    apart.compositeLength = 1;
    AssayRequest tiny = Drillholes();
    tiny.compositeLength = 1e-9;  // would cut 14,5 m into 1,45E10 pieces
    // A To typed in millimetres, and a From far from its hole's start, would cut more composites
    // than memory holds, or count them past any integer: refused at the row.
    AssayRequest longInterval = file("long.csv", "H,F,T,C\nA,0,1,1\nA,1,1000000000,1\n");
    longInterval.compositeLength = 1;
    AssayRequest farFrom = file("far.csv", "H,F,T,C\nA,0,1,1\nB,0,1,1\nB,1E20,1.00000001E20,1\n");
    farFrom.compositeLength = 0.5;
    AssayRequest noFilterColumn = Drillholes();
    noFilterColumn.filters = {{"Lith", {"Ox"}}};
    AssayRequest nothingMatches = Drillholes();
    nothingMatches.filters = {{"Rock", {"Gold"}}};
    const Case cases[] = {
        {"ToAtFrom",
         file("to.csv", "H,F,T,C\nA,0,1,1\nA,2,2,1\n"),
         {"to.csv", "лист 1", "строка 3", "столбец C", "«До» 2 не больше «От» 2"}},
        {"HoleBackwards", backwards, {"back.csv", "строка 4", "столбец B", "«A»"}},
        {"HoleApart", apart, {"apart.csv", "строка 4", "столбец A", "до строки 2"}},
        {"CompositesTooShort", tiny, {"drillholes.csv", "композитов по 1E-9 м было бы больше"}},
        {"CompositesPastTheMost",
         longInterval,
         {"long.csv", "строка 3", "столбец C", "композитов по 1 м было бы больше",
          "скважина «A»: от 0 до 1000000000"}},
        {"FromFarFromTheHolesStart",
         farFrom,
         {"far.csv", "строка 4", "столбец C", "скважина «B»: от 0 до 1,00000001E20"}},
        {"FilterColumnMissing", noFilterColumn, {"drillholes.csv", "Только строки, где", "Lith"}},
        {"FilterMatchesNothing", nothingMatches, {"drillholes.csv", "лист 1", "Rock = Gold"}},
    };
    for (const Case& c : cases) {
        QString message;
        try {
            analysis::ReadAssayRows(c.request, {});
        } catch (const platform::Error& e) {
            message = e.Text();
        }
        for (const QString& part : c.parts)
            EXPECT_TRUE(message.contains(part)) << c.name << ": " << message.toStdString();
    }
}

TEST(ImportBoxes, CompositeLengthAndTrimmingLimitsReadOrNameTheirBox) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    EXPECT_EQ(analysis::ReadCompositeLength(DataSetId::General, ""), 0.0);
    EXPECT_EQ(analysis::ReadCompositeLength(DataSetId::General, " 2,5 "), 2.5);
    EXPECT_EQ(analysis::ReadCompositeLength(DataSetId::General, "1.5"), 1.5);
    EXPECT_EQ(analysis::ReadTrimLimit(DataSetId::General, ImportField::TrimBelow, ""), -1e21);
    EXPECT_EQ(analysis::ReadTrimLimit(DataSetId::General, ImportField::TrimAbove, ""), 1e21);
    EXPECT_EQ(analysis::ReadTrimLimit(DataSetId::General, ImportField::TrimBelow, "−99"), -99);
    EXPECT_EQ(analysis::ReadTrimLimit(DataSetId::General, ImportField::TrimAbove, "1E31"), 1e31);
    const std::tuple<ImportField, const char*, const char*> refused[] = {
        {ImportField::CompositeLength, "0", "«Композиты, м»"},
        {ImportField::CompositeLength, "-2", "«Композиты, м»"},
        {ImportField::CompositeLength, "два", "«Композиты, м»"},
        {ImportField::TrimBelow, "abc", "«Пропуск: меньше»"},
        {ImportField::TrimAbove, "1e21x", "«Пропуск: от»"},
    };
    for (const auto& [field, text, box] : refused) {
        try {
            if (field == ImportField::CompositeLength)
                analysis::ReadCompositeLength(DataSetId::Sample1, text);
            else
                analysis::ReadTrimLimit(DataSetId::Sample1, field, text);
            ADD_FAILURE() << text << " was read";
        } catch (const analysis::ImportFieldError& e) {
            EXPECT_EQ(e.Field(), field);
            EXPECT_TRUE(e.Text().startsWith("Выборка 1, поле " + QString(box)))
                << e.Text().toStdString();
        }
    }
}

}  // namespace
