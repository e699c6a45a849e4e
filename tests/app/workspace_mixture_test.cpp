// The workspace's verbs of the populations by maximum likelihood: the rows the fit reads (the
// data grid as the calculation reads it, with the import's detection limits and holes), its
// options (the axis in force, the segments drawn and the split as starts) and the state the
// verbs keep.
#include <gtest/gtest.h>

#include <cmath>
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

TEST(MixtureRowsOf, ReadsTheDataGridAsTheCalculationDoesWithTheImportsMarks) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    core::Workspace workspace;
    ImportDrillholes(workspace);
    core::DataSetSlot& set = workspace.Set(DataSetId::General);
    ASSERT_EQ(set.Rows(), 9);
    // A hand edit of row 2's content and of row 6's weight: the grid counts, not the import.
    set.Data().SetCell(2, 2, "7,5");
    set.Data().SetCell(1, 6, "2");
    set.source.limits.assign(10, 0.0);
    set.source.limits[3] = 0.05;  // row 3 read from "<0,05"

    analysis::MixtureRows rows = workspace.MixtureRowsOf(DataSetId::General);
    const std::vector<double> contents = {0.5, 7.5, 0, 2, 4, 0.2, 0.4, 3, 1};
    const std::vector<double> weights = {1.5, 1.5, 1, 1.5, 1.2, 2, 2, 0.6, 0.5};
    EXPECT_EQ(rows.contents, contents);
    ASSERT_EQ(rows.weights.size(), weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        EXPECT_DOUBLE_EQ(rows.weights[i], weights[i]) << "row " << i + 1;
    EXPECT_EQ(rows.limits, (std::vector<double>{0, 0, 0.05, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rows.holes, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 2, 2, 2, 2}));

    // Marks of another number of rows are not these rows' own; no marks at all stay none.
    set.source.limits.assign(9, 0.0);
    set.source.holes.clear();
    rows = workspace.MixtureRowsOf(DataSetId::General);
    EXPECT_TRUE(rows.limits.empty());
    EXPECT_TRUE(rows.holes.empty());

    // A cell that is no number is refused as the calculation refuses it.
    set.Data().SetCell(2, 4, "abc");
    try {
        workspace.MixtureRowsOf(DataSetId::General);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.Text().contains("строка 4")) << e.Text().toStdString();
        EXPECT_TRUE(e.Text().contains("Сод.")) << e.Text().toStdString();
    }
}

// The import's "<x" rows reach the fit censored at x, by hole; a row edited by hand since is
// measured: its content is the one typed.
TEST(MixtureRowsOf, CensorsTheImportsBelowLimitRowsUntilTheyAreEdited) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    core::Workspace workspace;
    analysis::AssayRequest r;
    r.path = QString(VELMORA_FIXTURES) + "/import/assay-holes.csv";
    r.firstRow = 2;
    r.weightColumn = "Length";
    r.contentColumn = "Au_ppm";
    r.holeColumn = "HoleID";
    workspace.Import(DataSetId::General, r, {});
    ASSERT_EQ(workspace.Set(DataSetId::General).Rows(), 12);
    analysis::MixtureRows rows = workspace.MixtureRowsOf(DataSetId::General);
    EXPECT_EQ(rows.limits,
              (std::vector<double>{0, 0.005, 0, 0, 0, 0, 0.01, 0, 0.005, 0, 0.005, 0}));
    EXPECT_EQ(rows.holes, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
    EXPECT_EQ(rows.weights[6], 0.5);

    workspace.Set(DataSetId::General).Data().SetCell(2, 7, "0,02");
    workspace.DataEditedByHand(DataSetId::General, 7);
    rows = workspace.MixtureRowsOf(DataSetId::General);
    EXPECT_EQ(rows.limits, (std::vector<double>{0, 0.005, 0, 0, 0, 0, 0, 0, 0.005, 0, 0.005, 0}));
    EXPECT_EQ(rows.contents[6], 0.02);
}

// Under "исключить" a content at or below 0 leaves the fit as it leaves the curve, but a row
// censored at its detection limit stays: its content is not read.
TEST(MixtureRowsOf, LeavesOutTheContentsTheExcludingRuleLeavesOut) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    analysis::AssayRules rules;
    rules.nonPositive = analysis::NonPositiveRule::Exclude;
    core::Workspace workspace;
    ImportDrillholes(workspace, rules);
    core::DataSetSlot& set = workspace.Set(DataSetId::General);
    ASSERT_EQ(set.Rows(), 9);
    set.Data().SetCell(2, 7, "0");
    set.source.limits.assign(10, 0.0);
    set.source.limits[7] = 0.1;
    const analysis::MixtureRows rows = workspace.MixtureRowsOf(DataSetId::General);
    EXPECT_EQ(rows.weights[2], 0.0);  // the empty content read as 0
    EXPECT_DOUBLE_EQ(rows.weights[6], 2.0);
    EXPECT_DOUBLE_EQ(rows.weights[0], 1.5);
}

// Sheet 2 of the import fixture: weights 1..10, contents 0,25..2,5, on an axis from 0,1 with
// nine bins, so that a drag and a split have points to take.
class MixtureOptions : public ::testing::Test {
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

    LocaleGuard comma{LocaleGuard::DecimalComma()};
    core::Workspace workspace;
};

TEST_F(MixtureOptions, TakeTheChoicesAndTheAxisInForce) {
    analysis::MixtureOptions o = workspace.MixtureOptionsOf(DataSetId::General, 3, 50, 7);
    EXPECT_EQ(o.axis, XScale::Logarithmic);
    EXPECT_EQ(o.populations, 3);
    EXPECT_EQ(o.bootstrap, 50);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.threads, 0);
    EXPECT_TRUE(o.starts.empty());  // nothing drawn, nothing split
    workspace.SetScale(XScale::Linear);
    o = workspace.MixtureOptionsOf(DataSetId::General, 0, 0, 1);
    EXPECT_EQ(o.axis, XScale::Linear);
    EXPECT_EQ(o.populations, 0);
}

// Each segment drawn on the data set's points is a population of one start, in axis units
// (ln of the median and sigma ln on the logarithmic axis), sharing the weight by the stretch of
// the curve each spans; the split is a start of two with its share.
TEST_F(MixtureOptions, TakeTheDrawnSegmentsAndTheSplitAsStarts) {
    Drag(1, 3);
    Drag(5, 8);
    const std::vector<SegmentRow> segments = workspace.Populations().segments;
    ASSERT_EQ(segments.size(), 2u);
    ASSERT_TRUE(workspace.Split(DataSetId::General, QStringLiteral("20")).bends);
    const graph::Partition& split = workspace.SplitResult().layer->partition;

    const analysis::MixtureOptions o = workspace.MixtureOptionsOf(DataSetId::General, 0, 0, 1);
    ASSERT_EQ(o.starts.size(), 2u);
    const std::vector<analysis::MixtureComponent>& drawn = o.starts[0];
    ASSERT_EQ(drawn.size(), 2u);
    double spans[2];
    for (std::size_t j = 0; j < 2; ++j)
        spans[j] = std::abs(segments[j].reading.percentTo - segments[j].reading.percentFrom);
    // In rising location: the first drag's line, over the lowest points, is the steeper one
    // here and meets 50 % further right.
    for (std::size_t j = 0; j < 2; ++j) {
        const graph::PopulationParameters& p = segments[1 - j].reading.population;
        ASSERT_TRUE(p.valid);
        SCOPED_TRACE(j);
        EXPECT_DOUBLE_EQ(drawn[j].location, std::log(p.median));
        EXPECT_DOUBLE_EQ(drawn[j].sigma, p.sigmaLn);
        EXPECT_DOUBLE_EQ(drawn[j].share, spans[1 - j] / (spans[0] + spans[1]));
    }
    EXPECT_LT(drawn[0].location, drawn[1].location);

    const std::vector<analysis::MixtureComponent>& two = o.starts[1];
    ASSERT_EQ(two.size(), 2u);
    EXPECT_DOUBLE_EQ(two[0].share, 0.2);
    EXPECT_DOUBLE_EQ(two[1].share, 0.8);
    EXPECT_DOUBLE_EQ(two[0].location, std::log(split.lower.median));
    EXPECT_DOUBLE_EQ(two[0].sigma, split.lower.sigmaLn);
    EXPECT_DOUBLE_EQ(two[1].location, std::log(split.upper.median));
    EXPECT_DOUBLE_EQ(two[1].sigma, split.upper.sigmaLn);

    // The starts are the data set's own: sample 1 has neither segments nor a split.
    EXPECT_TRUE(workspace.MixtureOptionsOf(DataSetId::Sample1, 0, 0, 1).starts.empty());
}

// On the linear axis a segment's population is its mean and SD; a split made on the other axis
// is no start of this one.
TEST_F(MixtureOptions, TakeTheLinearAxisMeanAndSd) {
    ASSERT_TRUE(workspace.Split(DataSetId::General, QStringLiteral("20")).bends);
    workspace.SetScale(XScale::Linear);
    Drag(2, 6);
    const std::vector<SegmentRow> segments = workspace.Populations().segments;
    ASSERT_EQ(segments.size(), 1u);
    const graph::PopulationParameters& p = segments[0].reading.population;
    ASSERT_TRUE(p.valid);
    const analysis::MixtureOptions o = workspace.MixtureOptionsOf(DataSetId::General, 0, 0, 1);
    ASSERT_EQ(o.starts.size(), 1u);
    ASSERT_EQ(o.starts[0].size(), 1u);
    EXPECT_DOUBLE_EQ(o.starts[0][0].location, p.median);
    EXPECT_DOUBLE_EQ(o.starts[0][0].sigma, p.sd);
    EXPECT_DOUBLE_EQ(o.starts[0][0].share, 1.0);
}

// The verbs keep the choices and the result, tell the tab (and the picture when the mixture is
// drawn), and "Новый" forgets them.
TEST_F(MixtureOptions, VerbsKeepTheFitAndTellWhatChanged) {
    std::vector<unsigned> told;
    QObject::connect(&workspace, &core::Workspace::Changed,
                     [&told](unsigned what) { told.push_back(what); });
    const analysis::MixtureResult& fit = workspace.FitMixture(DataSetId::General, 2, 0, 5);
    const analysis::MixtureResult again =
        analysis::FitMixture(workspace.MixtureRowsOf(DataSetId::General),
                             workspace.MixtureOptionsOf(DataSetId::General, 2, 0, 5));
    EXPECT_EQ(fit, again);
    const core::MixtureState& state = workspace.Mixture();
    EXPECT_EQ(state.dataSet, DataSetId::General);
    EXPECT_EQ(state.populations, 2);
    EXPECT_EQ(state.bootstrap, 0);
    EXPECT_EQ(state.seed, 5u);
    EXPECT_EQ(told, std::vector<unsigned>{core::kMixture});

    told.clear();
    workspace.ShowMixture(true);
    analysis::MixtureResult other;
    other.problem = "нет";
    workspace.SetMixture(DataSetId::Sample1, 0, 200, 1, other);
    EXPECT_EQ(told, (std::vector<unsigned>{core::kMixture | core::kPicture,
                                           core::kMixture | core::kPicture}));
    EXPECT_EQ(workspace.Mixture().result, other);
    EXPECT_EQ(workspace.Mixture().dataSet, DataSetId::Sample1);

    workspace.Reset();
    EXPECT_FALSE(workspace.Mixture().result);
    EXPECT_FALSE(workspace.Mixture().showOnGraph);
    EXPECT_EQ(workspace.Mixture().bootstrap, 200);
    EXPECT_EQ(workspace.Mixture().dataSet, DataSetId::General);
}

}  // namespace
