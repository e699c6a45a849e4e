/*
 * Captures a grid's texts as plain values, puts them back into a grid, and decides whether two
 * analyses are equal. Texts go from the grid's store through TextsOf into one TextColumn per
 * column, and PutTexts returns them through platform::ColumnTexts. Equality starts at the operator
 * for Analysis and descends into the operators and file-local helpers for its parts, which use ==
 * without a tolerance. The comparisons written out here name their fields by hand, so a field
 * added to one of those structs goes unnoticed until it is added here too. Two more functions
 * empty a main state's scale tables and refill them from a running state.
 */
#include "project/analysis.h"

#include <algorithm>

namespace project {

// A text starts where the previous row's text ends. For the rows "ab", "" and "c", chars is "abc"
// and ends is {2, 2, 3}: row 1 gives begin 2 and length 0, row 2 gives begin 2 and length 1. The
// row must be below Rows(), as ends is read unchecked. The view points into chars, so it must not
// be used after a later Append or after the column is gone.
std::string_view TextColumn::Text(std::size_t row) const {
    const std::uint32_t begin = row == 0 ? 0 : ends[row - 1];
    return std::string_view(chars).substr(begin, ends[row] - begin);
}

// The size is passed along because the text is not zero-terminated: the next row's bytes follow it
// directly.
QString TextColumn::QText(std::size_t row) const {
    const std::string_view text = Text(row);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The end is taken after the bytes are added, which keeps ends non-decreasing and its last element
// equal to chars.size(). An empty text adds no bytes but still adds an end, so it counts as a row.
void TextColumn::Append(std::string_view utf8) {
    chars.append(utf8);
    ends.push_back(static_cast<std::uint32_t>(chars.size()));
}

// The local byte array has to live through the call, as the view borrows its bytes; the other
// overload copies them into chars before it is destroyed.
void TextColumn::Append(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    Append(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// A position outside the stored columns and rows gives an empty string, so a caller can't tell it
// from an empty cell by isEmpty(). The limits come from the columns themselves, not from colCount
// and rowCount.
QString GridTexts::Cell(int col, int row) const {
    if (col < 0 || row < 0 || static_cast<std::size_t>(col) >= columns.size()) return {};
    const TextColumn& column = columns[static_cast<std::size_t>(col)];
    if (static_cast<std::size_t>(row) >= column.Rows()) return {};
    return column.QText(static_cast<std::size_t>(row));
}

}  // namespace project

bool operator==(const MainState& a, const MainState& b) {
    return a.DrawMode == b.DrawMode && a.SeriesActive1 == b.SeriesActive1 &&
           a.SeriesActive2 == b.SeriesActive2 && a.SeriesActive3 == b.SeriesActive3 &&
           a.ApproxOnGeneral == b.ApproxOnGeneral && a.ApproxOnSample == b.ApproxOnSample &&
           a.GraphWidth == b.GraphWidth && a.GraphHeight == b.GraphHeight &&
           a.ScaleMode == b.ScaleMode && a.BinCount1 == b.BinCount1 && a.BinCount2 == b.BinCount2 &&
           a.BinCount3 == b.BinCount3 && a.WorkWeights == b.WorkWeights &&
           a.WorkContents == b.WorkContents && a.Weights2 == b.Weights2 &&
           a.Contents2 == b.Contents2 && a.Weights3 == b.Weights3 && a.Contents3 == b.Contents3 &&
           a.BinBounds == b.BinBounds && a.ImportTarget == b.ImportTarget &&
           a.GridBrightness == b.GridBrightness && a.MeanContent1 == b.MeanContent1 &&
           a.MeanContent2 == b.MeanContent2 && a.MeanContent3 == b.MeanContent3 &&
           a.NormProbTable == b.NormProbTable && a.NormQuantileTable == b.NormQuantileTable &&
           a.ProbAxisLabels == b.ProbAxisLabels && a.LogTickTable == b.LogTickTable &&
           a.TickValueTable == b.TickValueTable;
}

// Defined in namespace graph so that argument-dependent lookup finds it when DataSet's defaulted
// comparison compares its optional OffPaper.
bool graph::operator==(const OffPaper& a, const OffPaper& b) {
    return a.atOrBelowZeroCount == b.atOrBelowZeroCount &&
           a.atOrBelowZeroWeight == b.atOrBelowZeroWeight && a.aboveLastCount == b.aboveLastCount &&
           a.aboveLastWeight == b.aboveLastWeight && a.clampedBins == b.clampedBins &&
           a.leftOfAxis.count == b.leftOfAxis.count && a.leftOfAxis.low == b.leftOfAxis.low &&
           a.leftOfAxis.high == b.leftOfAxis.high && a.rightOfAxis.count == b.rightOfAxis.count &&
           a.rightOfAxis.low == b.rightOfAxis.low && a.rightOfAxis.high == b.rightOfAxis.high;
}

namespace project {

// The figures count even when valid is false on both sides, so two invalid results with different
// leftovers are unequal.
static bool SamePopulation(const graph::PopulationParameters& a,
                           const graph::PopulationParameters& b) {
    return a.valid == b.valid && a.median == b.median && a.mean == b.mean &&
           a.sigmaLog10 == b.sigmaLog10 && a.sigmaLn == b.sigmaLn && a.sd == b.sd && a.cv == b.cv &&
           a.points == b.points;
}

static bool SameSplit(const graph::SplitLayer& a, const graph::SplitLayer& b) {
    const graph::Partition& p = a.partition;
    const graph::Partition& q = b.partition;
    return a.dataSet == b.dataSet && a.axis == b.axis && p.bends == q.bends &&
           p.reason == q.reason && p.share == q.share && p.inflection == q.inflection &&
           SamePopulation(p.lower, q.lower) && SamePopulation(p.upper, q.upper) &&
           p.misfitPercent == q.misfitPercent;
}

// The first test makes sure both splits are present or both absent; only then may the second
// dereference both after checking just one.
bool PartitionBox::operator==(const PartitionBox& other) const {
    if (split.has_value() != other.split.has_value()) return false;
    if (split && !SameSplit(*split, *other.split)) return false;
    return dataSet == other.dataSet && text == other.text && showOnGraph == other.showOnGraph;
}

static bool SameGraph(const graph::GraphFields& a, const graph::GraphFields& b) {
    return a.CursorX == b.CursorX && a.DragPhase == b.DragPhase && a.DragStartX == b.DragStartX &&
           a.DragCurrentX == b.DragCurrentX && a.MaxBinCount == b.MaxBinCount &&
           a.ReleaseCount == b.ReleaseCount && a.RangeFirstX == b.RangeFirstX &&
           a.RangeLastX == b.RangeLastX && a.RangeSeries == b.RangeSeries &&
           a.RangeInnerCount == b.RangeInnerCount && a.ButtonHeld == b.ButtonHeld &&
           a.Sample1LineColour == b.Sample1LineColour &&
           a.Sample2LineColour == b.Sample2LineColour && a.Series == b.Series &&
           a.StartX == b.StartX && a.EndX == b.EndX;
}

static bool SamePoints(const graph::PointsData& a, const graph::PointsData& b) {
    return a.PlotX1 == b.PlotX1 && a.PlotY1 == b.PlotY1 && a.PlotX2 == b.PlotX2 &&
           a.PlotY2 == b.PlotY2 && a.PlotX3 == b.PlotX3 && a.PlotY3 == b.PlotY3 &&
           a.SelectionCount == b.SelectionCount && a.Slope == b.Slope && a.Intercept == b.Intercept;
}

// The state is compared with its scale tables, so an analysis whose tables were emptied differs
// from the same one with filled tables. Bring both sides to the same form before comparing them.
bool operator==(const Analysis& a, const Analysis& b) {
    for (int i = 0; i < 3; ++i)
        if (!(a.dataSets[i] == b.dataSets[i])) return false;
    return a.controls == b.controls && a.state == b.state && SameGraph(a.graph, b.graph) &&
           SamePoints(a.points, b.points) && a.approximation == b.approximation &&
           a.share == b.share && a.partitionDataSet == b.partitionDataSet &&
           a.graphShown == b.graphShown && a.partition == b.partition && a.report == b.report &&
           a.mixture == b.mixture && a.topCut == b.topCut;
}

namespace {

// Passing both end iterators makes lists of different lengths unequal and keeps the shorter one
// from being read past its end.
bool SameParts(const std::vector<analysis::MetalPart>& a,
               const std::vector<analysis::MetalPart>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const analysis::MetalPart& x, const analysis::MetalPart& y) {
                          return x.metalPercent == y.metalPercent && x.count == y.count &&
                                 x.mean == y.mean;
                      });
}

bool SameTopCut(const analysis::TopCutResult& a, const analysis::TopCutResult& b) {
    auto sameCap = [](const analysis::CapRow& x, const analysis::CapRow& y) {
        return x.cap == y.cap && x.from == y.from && x.interval == y.interval &&
               x.aboveCount == y.aboveCount && x.aboveWeight == y.aboveWeight && x.mean == y.mean &&
               x.metalRemovedPercent == y.metalRemovedPercent && x.cvBefore == y.cvBefore &&
               x.cv == y.cv;
    };
    const analysis::DecileAnalysis& d = a.deciles;
    const analysis::DecileAnalysis& e = b.deciles;
    return a.problem == b.problem && a.samples == b.samples && a.weight == b.weight &&
           a.mean == b.mean && a.cv == b.cv && a.max == b.max && a.cancelled == b.cancelled &&
           std::equal(a.caps.begin(), a.caps.end(), b.caps.begin(), b.caps.end(), sameCap) &&
           SameParts(d.deciles, e.deciles) && SameParts(d.percentiles, e.percentiles) &&
           SameParts(d.halves, e.halves) && d.topDecileOver40 == e.topDecileOver40 &&
           d.topDecileOverTwiceNinth == e.topDecileOverTwiceNinth &&
           d.percentileOver10 == e.percentileOver10 &&
           d.topPercentileShort == e.topPercentileShort &&
           d.halfPercentileOver5 == e.halfPercentileOver5 && a.cumulativeCv == b.cumulativeCv &&
           a.bootstrap.resamples == b.bootstrap.resamples && a.bootstrap.mean == b.bootstrap.mean &&
           a.bootstrap.capped == b.bootstrap.capped &&
           a.bootstrap.movesMean == b.bootstrap.movesMean &&
           a.bootstrap.cancelled == b.bootstrap.cancelled;
}

}  // namespace

bool operator==(const TopCutBox& a, const TopCutBox& b) {
    return a.dataSet == b.dataSet && a.typed == b.typed && a.bootstrap == b.bootstrap &&
           a.seed == b.seed && a.applied == b.applied &&
           a.result.has_value() == b.result.has_value() &&
           (!a.result || SameTopCut(*a.result, *b.result));
}

// Works on its own copy, so the caller's state keeps its tables. The five tables emptied here are
// the same five that WithScaleTables restores; the two lists have to change together.
MainState WithoutScaleTables(MainState state) {
    state.NormProbTable.clear();
    state.NormQuantileTable.clear();
    state.ProbAxisLabels.clear();
    state.LogTickTable.clear();
    state.TickValueTable.clear();
    return state;
}

MainState WithScaleTables(MainState kept, const MainState& running) {
    kept.NormProbTable = running.NormProbTable;
    kept.NormQuantileTable = running.NormQuantileTable;
    kept.ProbAxisLabels = running.ProbAxisLabels;
    kept.LogTickTable = running.LogTickTable;
    kept.TickValueTable = running.TickValueTable;
    return kept;
}

// Reads from row 0 and column 0, so the fixed cells are captured with the others.
GridTexts TextsOf(const platform::Grid& grid) {
    GridTexts texts;
    texts.colCount = grid.ColCount();
    texts.rowCount = grid.RowCount();
    texts.fixedCols = grid.Store().FixedCols();
    texts.fixedRows = grid.Store().FixedRows();
    // The columns are created even when the grid has no rows, so columns.size() matches colCount;
    // each one then simply has no texts.
    texts.columns.resize(static_cast<std::size_t>(texts.colCount));
    const platform::CellStore& store = grid.Store();
    for (int c = 0; c < texts.colCount; ++c) {
        TextColumn& column = texts.columns[static_cast<std::size_t>(c)];
        column.ends.reserve(static_cast<std::size_t>(texts.rowCount));
        for (int r = 0; r < texts.rowCount; ++r) column.Append(store.CellUtf8(c, r));
    }
    return texts;
}

// Nothing between BeginUpdate and EndUpdate returns early, and an added return would have to keep
// the two calls paired.
void PutTexts(platform::Grid& grid, const GridTexts& texts) {
    grid.BeginUpdate();
    grid.ClearTexts();
    grid.SetColCount(texts.colCount);
    grid.SetRowCount(texts.rowCount);
    // Runs over the columns stored, not over colCount; the two agree in what TextsOf produces, and
    // texts built elsewhere should keep them equal.
    for (std::size_t c = 0; c < texts.columns.size(); ++c) {
        const TextColumn& column = texts.columns[c];
        platform::ColumnTexts cells;
        // Both totals are already known from the source column: its number of rows and its length
        // in bytes.
        cells.Reserve(column.Rows(), column.chars.size());
        for (std::size_t r = 0; r < column.Rows(); ++r) cells.Append(column.Text(r));
        // Row 0 is where the capture began, so the fixed rows return to their places. The
        // moved-from cells are not reused, as each pass makes a new object.
        grid.SetColumn(static_cast<int>(c), 0, std::move(cells));
    }
    // After the counts, which lower the fixed counts of a grid made smaller.
    grid.SetFixedCounts(texts.fixedCols, texts.fixedRows);
    grid.EndUpdate();
}

}  // namespace project
