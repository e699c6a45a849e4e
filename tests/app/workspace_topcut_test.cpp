// The workspace's verbs of the top-cut workbench: the caps typed, the rows it reads (the data
// grid as the calculation reads it, with the import's holes and the rule of contents at or below
// 0), its candidate caps (the populations' upper threshold, the segments drawn, the typed ones)
// and the state the verbs keep.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/workspace.h"
#include "locale_guard.h"
#include "platform/errors.h"

namespace {

std::vector<double> Bounds(std::initializer_list<double> values) {
    std::vector<double> bounds{0.0};
    bounds.insert(bounds.end(), values);
    return bounds;
}

TEST(ReadTypedCaps, ReadsSemicolonListsWithEitherSeparatorOfNumbersAboveZero) {
    struct Case {
        const char* text;
        std::optional<std::vector<double>> caps;
    };
    const Case cases[] = {
        {"", std::vector<double>{}},
        {"   ", std::vector<double>{}},
        {"5", std::vector<double>{5}},
        {"5;8;12,5", std::vector<double>{5, 8, 12.5}},
        {" 0.5 ; 1,25 ;", std::vector<double>{0.5, 1.25}},
        {"3;;4", std::vector<double>{3, 4}},
        {"1e1", std::vector<double>{10}},
        {"0", std::nullopt},
        {"5;-1", std::nullopt},
        {"5;abc", std::nullopt},
        {"1,2,3", std::nullopt},
        {"5 8", std::nullopt},
        {";", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const QLocale& kind : {LocaleGuard::DecimalComma(), LocaleGuard::DecimalPoint()}) {
        LocaleGuard locale(kind);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(core::ReadTypedCaps(QString::fromUtf8(c.text)), c.caps);
        }
    }
}

// The drill-hole fixture by From/To with its holes: DH1 0–1,5 (0,5), 1,5–3 (1), 3–4 (empty,
// read as 0), 4–5,5 (2), 7–8,2 (4); DH2 10–11 (0,2), 11–13 (0,4), 13–13,6 (3), 14–14,5 (1).
void ImportDrillholes(core::Workspace& workspace, analysis::AssayRules rules = {}) {
    analysis::AssayRequest r;
    r.path = QString(VELMORA_FIXTURES) + "/import/drillholes.csv";
    r.firstRow = 2;
    r.weightForm = analysis::WeightForm::FromTo;
    r.weightColumn = "From";
    r.toColumn = "To";
    r.contentColumn = "Cu";
    r.holeColumn = "HoleID";
    workspace.Import(DataSetId::General, r, rules);
}

TEST(TopCutRowsOf, ReadsTheDataGridWithTheHolesAndTheRule) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    analysis::AssayRules rules;
    rules.nonPositive = analysis::NonPositiveRule::Exclude;
    core::Workspace workspace;
    ImportDrillholes(workspace, rules);
    core::DataSetSlot& set = workspace.Set(DataSetId::General);
    ASSERT_EQ(set.Rows(), 9);
    // Hand edits of row 2's content and row 6's weight count, not the import's buffers.
    set.Data().SetCell(2, 2, "7,5");
    set.Data().SetCell(1, 6, "2");

    core::TopCutRows rows = workspace.TopCutRowsOf(DataSetId::General);
    EXPECT_EQ(rows.n, 9);
    EXPECT_EQ(rows.rule, analysis::NonPositiveRule::Exclude);
    const std::vector<double> contents = {0, 0.5, 7.5, 0, 2, 4, 0.2, 0.4, 3, 1};
    const std::vector<double> weights = {0, 1.5, 1.5, 1, 1.5, 1.2, 2, 2, 0.6, 0.5};
    EXPECT_EQ(rows.contents, contents);
    ASSERT_EQ(rows.weights.size(), weights.size());
    for (std::size_t i = 1; i < weights.size(); ++i)
        EXPECT_DOUBLE_EQ(rows.weights[i], weights[i]) << "row " << i;
    ASSERT_EQ(rows.holes.size(), 10u);
    EXPECT_EQ(std::vector<std::int32_t>(rows.holes.begin() + 1, rows.holes.end()),
              (std::vector<std::int32_t>{1, 1, 1, 1, 1, 2, 2, 2, 2}));

    // The holes of another number of rows are not these rows' own.
    set.source.holes.resize(9);
    EXPECT_TRUE(workspace.TopCutRowsOf(DataSetId::General).holes.empty());

    // A cell that is no number is refused as the calculation refuses it.
    set.Data().SetCell(2, 4, "abc");
    try {
        workspace.TopCutRowsOf(DataSetId::General);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.Text().contains("строка 4")) << e.Text().toStdString();
        EXPECT_TRUE(e.Text().contains("Сод.")) << e.Text().toStdString();
    }
}

// Sheet 2 of the import fixture: weights 1..10, contents 0,25..2,5, on an axis from 0,1 with
// nine bins, so that a drag has points to take.
class TopCutOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        analysis::AssayRequest request;
        request.path = QString(VELMORA_FIXTURES) + "/import/import.xlsx";
        request.sheet = 2;
        request.firstRow = 1;
        request.weightColumn = "A";
        request.contentColumn = "B";
        workspace.Import(DataSetId::General, request, {});
        workspace.SetCoefficient(0, "0,1");
        workspace.SetCoefficient(1, "0,1");
        workspace.SetBins(DataSetId::General, Bounds({0.3, 0.5, 0.8, 1, 1.3, 1.6, 2, 2.3, 2.6}));
        workspace.SetShown(DataSetId::General, true);
    }

    // A drag over points from..to (1-based) of the general population's series.
    void Drag(int from, int to) {
        const DoubleArray& x = workspace.Points().PlotX1;
        const int left = static_cast<int>(std::ceil(x[static_cast<std::size_t>(from)])) - 1;
        const int right = static_cast<int>(std::floor(x[static_cast<std::size_t>(to)])) + 1;
        workspace.OwnRanges(DataSetId::General);
        workspace.Press(left);
        workspace.Move(right);
        workspace.Release(right);
    }

    // A fit of three populations of the general population on the logarithmic axis: the upper
    // threshold 1,8 with its interval, the lower 0,6 without.
    void KeepFit(DataSetId dataSet, XScale axis, std::optional<double> upper) {
        analysis::MixtureResult fit;
        fit.axis = axis;
        fit.k = 3;
        fit.thresholds = {{0.6, 0.01, 0.02}, {upper, 0.03, 0.04}};
        fit.thresholdIntervals = {std::nullopt, analysis::Interval{1.5, 2.1}};
        workspace.SetMixture(dataSet, 3, 50, 1, fit);
    }

    LocaleGuard comma{LocaleGuard::DecimalComma()};
    core::Workspace workspace;
};

TEST_F(TopCutOptions, TakeTheThresholdTheSegmentsAndTheTypedCapsInThisOrder) {
    Drag(2, 4);
    const std::vector<SegmentRow> segments = workspace.Populations().segments;
    ASSERT_EQ(segments.size(), 1u);
    const double segmentTop = std::max(segments[0].reading.gradeFrom, segments[0].reading.gradeTo);
    KeepFit(DataSetId::General, XScale::Logarithmic, 1.8);

    const analysis::TopCutOptions o =
        workspace.TopCutOptionsOf(DataSetId::General, {5, 12.5}, 30, 9);
    EXPECT_EQ(o.bootstrap, 30);
    EXPECT_EQ(o.seed, 9u);
    EXPECT_EQ(o.threads, 0);
    ASSERT_EQ(o.caps.size(), 4u);
    EXPECT_EQ(o.caps[0].from, "threshold");
    EXPECT_DOUBLE_EQ(o.caps[0].cap, 1.8);
    EXPECT_EQ(o.caps[0].interval, (analysis::Interval{1.5, 2.1}));
    EXPECT_EQ(o.caps[1].from, "segment");
    EXPECT_DOUBLE_EQ(o.caps[1].cap, segmentTop);
    EXPECT_FALSE(o.caps[1].interval);
    EXPECT_EQ(o.caps[2].from, "typed");
    EXPECT_DOUBLE_EQ(o.caps[2].cap, 5);
    EXPECT_EQ(o.caps[3].from, "typed");
    EXPECT_DOUBLE_EQ(o.caps[3].cap, 12.5);

    // Segments of another data set are not this one's candidates, nor is its fit.
    const analysis::TopCutOptions other = workspace.TopCutOptionsOf(DataSetId::Sample1, {}, 0, 1);
    EXPECT_TRUE(other.caps.empty());
}

// The threshold is a candidate only from a fit of this data set, without a problem, on the axis
// in force; when the upper threshold has no value, the highest one that has is taken.
TEST_F(TopCutOptions, TakeTheThresholdOnlyOfAFitThatHoldsHere) {
    const auto froms = [&] {
        std::vector<std::string> f;
        for (const analysis::CapCandidate& c :
             workspace.TopCutOptionsOf(DataSetId::General, {}, 0, 1).caps)
            f.push_back(c.from + "=" + std::to_string(c.cap));
        return f;
    };
    KeepFit(DataSetId::Sample1, XScale::Logarithmic, 1.8);
    EXPECT_TRUE(froms().empty());
    KeepFit(DataSetId::General, XScale::Linear, 1.8);
    EXPECT_TRUE(froms().empty());
    KeepFit(DataSetId::General, XScale::Logarithmic, std::nullopt);
    EXPECT_EQ(froms(), (std::vector<std::string>{"threshold=" + std::to_string(0.6)}));
    const analysis::TopCutOptions lower = workspace.TopCutOptionsOf(DataSetId::General, {}, 0, 1);
    EXPECT_FALSE(lower.caps[0].interval);  // the lower threshold's own: none
    workspace.Mixture().result->problem = "нет";
    EXPECT_TRUE(froms().empty());
}

TEST_F(TopCutOptions, ComputeKeepsTheResultAppliesACapAndRefusesABadList) {
    unsigned told = 0;
    QObject::connect(&workspace, &core::Workspace::Changed, [&](unsigned what) { told |= what; });
    const analysis::TopCutResult& result =
        workspace.ComputeTopCut(DataSetId::General, QStringLiteral("2;1,5"), 0, 3);
    EXPECT_TRUE(result.problem.empty());
    EXPECT_EQ(result.samples, 10);
    ASSERT_EQ(result.caps.size(), std::size(analysis::kCapPercentiles) + 2);
    EXPECT_EQ(result.caps[6].from, "typed");
    EXPECT_DOUBLE_EQ(result.caps[6].cap, 2.0);
    EXPECT_DOUBLE_EQ(result.caps[7].cap, 1.5);
    EXPECT_TRUE(told & core::kTopCut);
    EXPECT_FALSE(told & core::kPicture);
    EXPECT_EQ(workspace.TopCut().typed, QStringLiteral("2;1,5"));
    EXPECT_EQ(workspace.TopCut().seed, 3u);

    told = 0;
    workspace.ApplyCap(2.0);
    EXPECT_EQ(told, static_cast<unsigned>(core::kTopCut | core::kPicture));
    EXPECT_EQ(workspace.TopCut().applied, 2.0);
    // A new workbench keeps the cap applied and redraws it.
    told = 0;
    workspace.ComputeTopCut(DataSetId::General, QString(), 0, 3);
    EXPECT_EQ(told, static_cast<unsigned>(core::kTopCut | core::kPicture));
    EXPECT_EQ(workspace.TopCut().applied, 2.0);

    try {
        workspace.ComputeTopCut(DataSetId::General, QStringLiteral("5;x"), 0, 1);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.Text().contains("Свои пороги")) << e.Text().toStdString();
    }
    EXPECT_EQ(workspace.TopCut().typed, QString());  // the last good one kept

    workspace.Reset();
    EXPECT_FALSE(workspace.TopCut().result);
    EXPECT_FALSE(workspace.TopCut().applied);
}

}  // namespace
