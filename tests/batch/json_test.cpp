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

#include "batch/cli.h"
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

// A fit of two populations as the fitter gives it, with the bootstrap's intervals, on either axis.
analysis::MixtureResult TwoPopulations(XScale axis) {
    analysis::MixtureResult r;
    r.axis = axis;
    r.samples = 120;
    r.censored = 14;
    r.k = 2;
    r.fit.components = {{0.8, std::log(0.3), 0.5}, {0.2, std::log(4.0), 0.4}};
    if (axis == XScale::Linear) r.fit.components = {{0.8, 0.3, 0.1}, {0.2, 4.0, 0.6}};
    r.fit.logLikelihood = -150.25;
    r.fit.bic = 324.5;
    r.fit.starts = 9;
    r.fit.startsAtBest = 6;
    r.fit.iterations = 41;
    for (const analysis::MixtureComponent& c : r.fit.components)
        r.figures.push_back(analysis::FiguresOf(c, axis));
    r.thresholds = {{1.6, 0.03, 0.01}};
    r.logLikelihoodOfK = {{1, -190.0}, {2, -150.25}, {3, -149.0}};
    r.bicOfK = {{1, 389.6}, {2, 324.5}, {3, 336.0}};
    r.problemOfK = {{4, "для четырёх совокупностей нужно не меньше 20 проб"}};
    r.bootstrapAsked = r.bootstrapDone = 50;
    analysis::FigureIntervals i;
    i.share = {0.7, 0.9};
    i.median = {0.25, 0.35};
    i.sigmaLn = {0.45, 0.55};
    i.mean = {0.28, 0.33};
    i.sd = {0.08, 0.12};
    r.intervals = {i, i};
    r.thresholdIntervals = {analysis::Interval{1.2, 2.1}};
    return r;
}

QJsonArray Pair(double low, double high) { return QJsonArray{low, high}; }

// The populations' object: its keys on each axis, the intervals as [low, high] or null without
// the bootstrap, a threshold without a value as null, and a data set without a fit as its problem.
TEST(MixtureJson, GivesTheFitsFiguresIntervalsAndThresholds) {
    analysis::MixtureResult r = TwoPopulations(XScale::Logarithmic);
    QJsonObject o = Parsed(batch::MixtureJson(r)).object();
    EXPECT_EQ(o.value("k").toInt(), 2);
    EXPECT_EQ(o.value("axis").toString(), "log");
    EXPECT_EQ(o.value("log_likelihood").toDouble(), -150.25);
    EXPECT_EQ(o.value("bic").toObject(), (QJsonObject{{"1", 389.6}, {"2", 324.5}, {"3", 336.0}}));
    EXPECT_TRUE(o.value("not_fitted").toObject().value("4").toString().startsWith("для четырёх"));
    EXPECT_EQ(o.value("starts_at_best").toInt(), 6);
    EXPECT_EQ(o.value("iteration_limit").toBool(true), false);
    EXPECT_EQ(o.value("censored").toInt(), 14);
    const QJsonArray components = o.value("components").toArray();
    ASSERT_EQ(components.size(), 2);
    const QJsonObject low = components[0].toObject();
    EXPECT_EQ(low.keys(), (QStringList{"cv", "mean", "median", "median_ci", "share", "share_ci",
                                       "sigma_lg", "sigma_ln", "sigma_ln_ci"}));
    EXPECT_EQ(low.value("share").toDouble(), 0.8);
    EXPECT_DOUBLE_EQ(low.value("median").toDouble(), 0.3);
    EXPECT_EQ(low.value("sigma_ln").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(low.value("sigma_lg").toDouble(), 0.5 / std::log(10.0));
    EXPECT_DOUBLE_EQ(low.value("mean").toDouble(), 0.3 * std::exp(0.125));
    EXPECT_DOUBLE_EQ(low.value("cv").toDouble(), std::sqrt(std::exp(0.25) - 1));
    EXPECT_EQ(low.value("share_ci").toArray(), Pair(0.7, 0.9));
    EXPECT_EQ(low.value("median_ci").toArray(), Pair(0.25, 0.35));
    EXPECT_EQ(low.value("sigma_ln_ci").toArray(), Pair(0.45, 0.55));
    EXPECT_DOUBLE_EQ(components[1].toObject().value("median").toDouble(), 4.0);
    const QJsonArray thresholds = o.value("thresholds").toArray();
    ASSERT_EQ(thresholds.size(), 1);
    const QJsonObject t = thresholds[0].toObject();
    EXPECT_EQ(t.value("value").toDouble(), 1.6);
    EXPECT_EQ(t.value("ci").toArray(), Pair(1.2, 2.1));
    EXPECT_EQ(t.value("lower_above").toDouble(), 0.03);
    EXPECT_EQ(t.value("upper_below").toDouble(), 0.01);

    // Without the bootstrap every interval is null; "нет порога" is a null value; the limit of
    // the iterations is told.
    r.intervals.clear();
    r.thresholdIntervals.clear();
    r.bootstrapAsked = r.bootstrapDone = 0;
    r.thresholds[0].value.reset();
    r.fit.iterationLimit = true;
    o = Parsed(batch::MixtureJson(r)).object();
    EXPECT_TRUE(o.value("iteration_limit").toBool());
    for (const QJsonValue& c : o.value("components").toArray())
        for (const char* key : {"share_ci", "median_ci", "sigma_ln_ci"})
            EXPECT_TRUE(c.toObject().value(key).isNull()) << key;
    EXPECT_TRUE(o.value("thresholds").toArray()[0].toObject().value("value").isNull());
    EXPECT_TRUE(o.value("thresholds").toArray()[0].toObject().value("ci").isNull());

    // The linear axis: mean and SD with their intervals, no median or sigmas.
    o = Parsed(batch::MixtureJson(TwoPopulations(XScale::Linear))).object();
    EXPECT_EQ(o.value("axis").toString(), "linear");
    const QJsonObject normal = o.value("components").toArray()[1].toObject();
    EXPECT_EQ(normal.keys(),
              (QStringList{"cv", "mean", "mean_ci", "sd", "sd_ci", "share", "share_ci"}));
    EXPECT_EQ(normal.value("mean").toDouble(), 4.0);
    EXPECT_EQ(normal.value("sd").toDouble(), 0.6);
    EXPECT_DOUBLE_EQ(normal.value("cv").toDouble(), 0.15);
    EXPECT_EQ(normal.value("mean_ci").toArray(), Pair(0.28, 0.33));
    EXPECT_EQ(normal.value("sd_ci").toArray(), Pair(0.08, 0.12));

    analysis::MixtureResult none;
    none.problem = "для трёх совокупностей нужно не меньше 9 проб";
    none.samples = 5;
    o = Parsed(batch::MixtureJson(none)).object();
    EXPECT_EQ(o.keys(), (QStringList{"censored", "problem", "samples"}));
    EXPECT_EQ(o.value("problem").toString(), QString::fromStdString(none.problem));
}

// The lines of stderr after a book: a data set without a fit, a fit stopped at its limit; none
// for a fit that ended well.
TEST(MixtureJson, StderrNamesTheDataSetsWithoutAFitAndTheFitsAtTheirLimit) {
    analysis::MixtureResult fine = TwoPopulations(XScale::Logarithmic);
    analysis::MixtureResult limit = fine;
    limit.fit.iterationLimit = true;
    limit.fit.iterations = 1000;
    analysis::MixtureResult none;
    none.problem = "для трёх совокупностей нужно не меньше 9 проб";
    const batch::MixtureOutcome outcome{
        {{DataSetId::General, none}, {DataSetId::Sample1, fine}, {DataSetId::Sample2, limit}}};
    const QStringList notes = batch::MixtureNotes(outcome);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0], "Ген. совокупн., совокупности: " + QString::fromStdString(none.problem));
    EXPECT_TRUE(notes[1].startsWith(DataSetName(DataSetId::Sample2) +
                                    ", совокупности: EM остановлен на пределе итераций (1000)"))
        << notes[1].toStdString();
    EXPECT_TRUE(batch::MixtureNotes({{{DataSetId::General, fine}}}).isEmpty());
}

// A workbench with nothing to show gives its problem alone, and stderr names its data set; a
// threshold's cap without a bootstrap interval has "interval": null, the other caps none.
TEST(TopCutJson, GivesTheProblemOrTheThresholdsInterval) {
    analysis::TopCutResult none;
    none.problem = "нет проб";
    QJsonObject o = Parsed(batch::TopCutJson(none)).object();
    EXPECT_EQ(o.keys(), (QStringList{"problem", "samples"}));
    EXPECT_EQ(o.value("problem").toString(), QStringLiteral("нет проб"));
    analysis::TopCutResult fine;
    fine.samples = 3;
    const QStringList notes =
        batch::TopCutNotes({{{DataSetId::General, fine}, {DataSetId::Sample2, none}}});
    EXPECT_EQ(notes, QStringList{DataSetName(DataSetId::Sample2) + ", ураганные пробы: нет проб"});

    analysis::CapRow threshold;
    threshold.cap = 4;
    threshold.from = "threshold";
    analysis::CapRow typed = threshold;
    typed.from = "typed";
    fine.caps = {threshold, typed};
    o = Parsed(batch::TopCutJson(fine)).object();
    const QJsonArray caps = o.value("caps").toArray();
    ASSERT_EQ(caps.size(), 2);
    EXPECT_TRUE(caps[0].toObject().contains("interval"));
    EXPECT_TRUE(caps[0].toObject().value("interval").isNull());
    EXPECT_FALSE(caps[1].toObject().contains("interval"));
    fine.caps[0].interval = analysis::Interval{3.5, 4.5};
    o = Parsed(batch::TopCutJson(fine)).object();
    EXPECT_EQ(o.value("caps").toArray()[0].toObject().value("interval").toArray(),
              (QJsonArray{3.5, 4.5}));
    EXPECT_TRUE(o.value("mean_ci").isNull());
    EXPECT_EQ(o.value("bootstrap").toInt(), 0);
}

}  // namespace
