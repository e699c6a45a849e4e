// velmora-batch's JSON: numbers that read back to the same double, a writer whose output any
// JSON reader takes in the order written, and the object of one book.
#include "batch/json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/workspace.h"
#include "locale_guard.h"

namespace {

std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

QJsonDocument Parsed(const batch::Json& json) {
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.Text()), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document;
}

TEST(Json, NumbersReadBackToTheSameDouble) {
    const double cases[] = {
        0.1 + 0.2,  // 0.30000000000000004
        1.0 / 3,
        2.0 / 3 * 1e-300,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -0.0,
        9007199254740993.0,  // 2^53 + 1 rounds to 2^53
        1e21,
        123456.78900000001,
        -2.5e-7,
        55,
    };
    for (double value : cases) {
        const std::string text = batch::JsonNumber(value);
        SCOPED_TRACE(text);
        EXPECT_EQ(Bits(std::strtod(text.c_str(), nullptr)), Bits(value));
    }
    EXPECT_EQ(batch::JsonNumber(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(batch::JsonNumber(55), "55");
    for (double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(batch::JsonNumber(value), "null");
}

TEST(Json, KeepsTheOrderAndEscapesTheTextsItWrites) {
    const QString tricky = QStringLiteral("кавычка \" обратная \\ черта\nтаб\tи \x01");
    batch::Json inner = batch::Json::Array();
    inner.Add(batch::Json::Integer(3)).Add(batch::Json::Null()).Add(batch::Json::Object());
    batch::Json json = batch::Json::Object();
    json.Add("z", batch::Json::String(tricky))
        .Add("a", batch::Json::Number(0.1 + 0.2))
        .Add("list", std::move(inner))
        .Add("empty", batch::Json::Array());
    const std::string text = json.Text();
    EXPECT_LT(text.find("\"z\""), text.find("\"a\""));  // as added, not sorted
    const QJsonObject o = Parsed(json).object();
    EXPECT_EQ(o.value("z").toString(), tricky);
    EXPECT_EQ(Bits(o.value("a").toDouble()), Bits(0.1 + 0.2));
    const QJsonArray list = o.value("list").toArray();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toInt(), 3);
    EXPECT_TRUE(list[1].isNull());
    EXPECT_TRUE(list[2].isObject());
    EXPECT_TRUE(o.value("empty").isArray());
}

// The drill-hole fixture, From/To, the unsampled interval skipped (SkipRow).
analysis::AssayRequest Drillholes() {
    analysis::AssayRequest r;
    r.path = QString(VELMORA_FIXTURES) + "/import/drillholes.csv";
    r.firstRow = 2;
    r.weightForm = analysis::WeightForm::FromTo;
    r.weightColumn = "From";
    r.toColumn = "To";
    r.contentColumn = "Cu";
    r.holeColumn = "HoleID";
    return r;
}

std::vector<double> Bounds(std::initializer_list<double> values) {
    std::vector<double> bounds{0.0};
    bounds.insert(bounds.end(), values);
    return bounds;
}

// The nine rows DH1 0–1,5 (Ox, 0,5), 1,5–3 (OX, 1), 3–4 (Tr, empty), 4–5,5 (Tr, 2), 7–8,2 (Fr, 4),
// DH2 10–11 (Ox, 0,2), 11–13 (ox, 0,4), 13–13,6 (Fr, 3), 14–14,5 (Fr, 1).
// Only Ox and Tr: the three Fr rows are filtered. Below 0,3 is missing: the From 0 of the first
// row skips it, and so does the content 0,2 under the skipping rule; the empty content is
// missing. Left: 1,5–3 at 1, 4–5,5 at 2, 11–13 at 0,4: weight 5, mean (1,5 + 3 + 0,8) / 5 = 1,06.
TEST(BookJson, CountsTheRowsSkippedByEachRuleAndTheComposites) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    analysis::AssayRules rules;
    rules.missing = analysis::MissingRule::SkipRow;
    rules.trimBelow = 0.3;
    analysis::AssayRequest request = Drillholes();
    request.filters = {{"Rock", {"Ox", "Tr"}}};
    core::Workspace workspace;
    workspace.Import(DataSetId::General, request, rules);
    workspace.SetBins(DataSetId::General, Bounds({0.5, 1, 2, 4}));
    workspace.SetShown(DataSetId::General, true);
    QJsonObject o = Parsed(batch::BookJson("drillholes.csv", workspace, {})).object();
    EXPECT_EQ(o.value("rows").toInt(), 3);
    EXPECT_EQ(o.value("weight").toDouble(), 5);
    EXPECT_DOUBLE_EQ(o.value("mean").toDouble(), 1.06);
    const QJsonObject skipped = o.value("skipped").toObject();
    EXPECT_EQ(skipped.value("missing").toInt(), 1);
    EXPECT_EQ(skipped.value("trimmed").toInt(), 2);
    EXPECT_EQ(skipped.value("filtered").toInt(), 3);
    EXPECT_FALSE(o.contains("composites"));

    // Composites of 2 m (worked out in the import's tests): 6 made, 2 dropped for an assayed
    // length under 1 m; the empty content skips its row.
    request = Drillholes();
    request.compositeLength = 2;
    workspace.Import(DataSetId::General, request,
                     {analysis::BelowLimitRule::Half, analysis::MissingRule::SkipRow});
    workspace.SetShown(DataSetId::General, true);
    o = Parsed(batch::BookJson("drillholes.csv", workspace, {})).object();
    EXPECT_EQ(o.value("rows").toInt(), 6);
    const QJsonObject composites = o.value("composites").toObject();
    EXPECT_EQ(composites.value("length").toDouble(), 2);
    EXPECT_EQ(composites.value("count").toInt(), 6);
    EXPECT_EQ(composites.value("dropped").toInt(), 2);
    EXPECT_EQ(o.value("skipped").toObject().value("missing").toInt(), 1);
}

// Every figure of the book's object is the workspace's own, to the bit, and the classes are the
// table of the "Статистика" tab; without a split asked, the split says how to get one.
TEST(BookJson, HoldsTheRoadsFiguresToTheBit) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    core::Workspace workspace;
    workspace.Import(DataSetId::General, Drillholes(), {});
    workspace.SetBins(DataSetId::General, Bounds({0.5, 1, 2, 3}));
    workspace.SetShown(DataSetId::General, true);
    const QJsonObject o = Parsed(batch::BookJson("a/b.csv", workspace, {})).object();
    const QStringList keys = {"book",    "rows",      "n",       "weight", "mean", "sd",
                              "cv",      "min",       "q1",      "median", "q3",   "max",
                              "skipped", "off_paper", "classes", "split"};
    EXPECT_EQ(o.keys().size(), keys.size());
    for (const QString& key : keys) EXPECT_TRUE(o.contains(key)) << key.toStdString();
    EXPECT_EQ(o.value("book").toString(), "a/b.csv");
    const analysis::DataSetStatistics& d = *workspace.Statistics()[0];
    const analysis::Statistics& s = d.statistics;
    const std::pair<const char*, double> figures[] = {
        {"weight", s.weight}, {"mean", s.mean},     {"sd", s.sd}, {"cv", s.cv},  {"min", s.min},
        {"q1", s.q1},         {"median", s.median}, {"q3", s.q3}, {"max", s.max}};
    for (const auto& [key, value] : figures)
        EXPECT_EQ(Bits(o.value(key).toDouble()), Bits(value)) << key;
    EXPECT_EQ(Bits(s.mean), Bits(workspace.State().MeanContent1));
    EXPECT_EQ(o.value("n").toInt(), 9);  // the unsampled interval read as 0

    const QJsonArray classes = o.value("classes").toArray();
    ASSERT_EQ(classes.size(), 4);
    for (int k = 0; k < 4; ++k) {
        const QJsonObject c = classes[k].toObject();
        const analysis::ClassRow& row = d.classes.rows[static_cast<std::size_t>(k)];
        EXPECT_EQ(c.value("bound").toDouble(), row.bound);
        EXPECT_EQ(c.value("count").toInt(), row.count);
        EXPECT_EQ(Bits(c.value("weight").toDouble()), Bits(row.weight));
        EXPECT_EQ(Bits(c.value("cumulative_percent").toDouble()), Bits(row.cumulativePercent));
    }
    // 0 lies below the first boundary, 4 above the last one.
    const QJsonObject offPaper = o.value("off_paper").toObject();
    EXPECT_EQ(offPaper.value("at_or_below_zero").toInt(), 1);
    EXPECT_EQ(offPaper.value("above_last").toInt(), 1);
    // The data grid holds 8,2 - 7 as its text of 15 digits, "1,2", which the calculation reads.
    EXPECT_EQ(offPaper.value("above_last_weight").toDouble(), 1.2);
    // The axis of coefficient 1 starts at 1: the boundary 0,5 stands on its left edge.
    const QJsonObject left = offPaper.value("left_of_axis").toObject();
    EXPECT_EQ(left.value("count").toInt(), 1);
    EXPECT_EQ(left.value("low").toDouble(), 0.5);
    EXPECT_EQ(left.value("high").toDouble(), 0.5);
    EXPECT_EQ(offPaper.value("right_of_axis").toObject().keys(), QStringList{"count"});

    const QJsonObject split = o.value("split").toObject();
    EXPECT_EQ(split.keys(), QStringList{"reason"});
    EXPECT_TRUE(split.value("reason").toString().contains("--split"));
}

}  // namespace
