/*
 * Holds a whole analysis and runs its steps with or without a window: rows are imported into
 * grids, binned, calculated into cumulative curves, turned into plot points, and then fitted by
 * segments, a split, a mixture or a top cut. The steps share state_, window_ and points_, so a
 * change of scale or coefficient resets the selections and calculates the shown data sets again.
 * Changing methods pass Tell flags for the parts they touched. Views such as Populations, Legend
 * and the drawn layers are worked out from the current state on request. ShowIn swaps the
 * workspace's own grids and canvas for those of a window.
 */
#include "core/workspace.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "analysis/bins.h"
#include "analysis/calcmessages.h"
#include "analysis/cumulative.h"
#include "graph/linefit.h"
#include "graph/rangeselect.h"
#include "graph/redraw.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "steps/steps.h"
#include "tables/scaletables.h"

namespace core {

namespace {

QString PartitionHint() {
    return QStringLiteral(
        "Выберите данные и нажмите «Разделить»: кривая с изгибом делится на две совокупности.");
}

}  // namespace

// Entries follow the order of kDataSets, and a data set that is not drawn gets none. Calculated
// statistics are preferred; without them the entry is put together from the row count, the summed
// weights and the given mean.
std::vector<report::LegendEntry> LegendOf(const std::array<LegendSource, 3>& sources) {
    std::vector<report::LegendEntry> legend;
    for (const DataSetId d : kDataSets) {
        const LegendSource& s = sources[IndexOf(d)];
        if (!s.drawn) continue;
        const QString name = s.source.isEmpty() ? QString() : QFileInfo(s.source).fileName();
        // Two things can be absent here: the pointer may be null and the optional behind it may be
        // empty. Both are tested before the double dereference below.
        if (s.statistics != nullptr && s.statistics->has_value()) {
            legend.push_back(report::LegendEntryOf(d, name, (*s.statistics)->statistics));
        } else {
            // A source without a grid gets a total weight of 0 and still has its entry.
            const double weight = s.data != nullptr ? steps::TotalWeight(*s.data, s.rows) : 0.0;
            legend.push_back({d, name, s.rows, weight, s.mean});
        }
    }
    return legend;
}

Workspace::Workspace(Begin begin) {
    if (begin == Begin::AtStartValues) Start();
}

// Puts the members back to their start values without telling anyone, which lets the constructor
// use it; Reset adds the notification. The state is replaced first, because the bin counts, scale
// mode and tables set further down live inside it and would be wiped by a later replacement.
void Workspace::Start() {
    state_ = MainState{};
    window_ = graph::GraphFields{};
    points_ = graph::PointsData{};
    for (DataSetSlot& set : sets_) {
        set = DataSetSlot{};
        set.Bins().SetCell(0, 1, "1");
        set.source.sheet = set.source.firstRow = QStringLiteral("1");
        set.source.weightColumn = QStringLiteral("A");
        set.source.contentColumn = QStringLiteral("B");
    }
    approximation_ = platform::MemoryGrid{};
    offPaper_ = {};
    statistics_ = {};
    split_ = SplitState{};
    split_.problem = PartitionHint();
    mixture_ = MixtureState{};
    topCut_ = TopCutState{};
    reportChoices.reset();
    canvas_ = platform::BitmapCanvas();
    // The main window's start.
    state_.BinCount1 = state_.BinCount2 = state_.BinCount3 = 1;
    state_.ScaleMode = 1;
    state_.DrawMode = 0;
    tables::BuildNormalTables(state_.NormProbTable, state_.NormQuantileTable,
                              state_.ProbAxisLabels);
    tables::BuildTickTables(state_.TickValueTable, state_.LogTickTable);
    // The brightness poll sets this from the scroll bar's start position within 10 ms.
    brightness = steps::StartControls::kBrightness;
    // The stored value runs the opposite way to the control: a brightness of 30 is kept as 70.
    state_.GridBrightness = 100 - brightness;
    texts_ = steps::StartControlTexts();
    // The accepted texts start equal to the control texts, so a blank width given before any other
    // one still has a value to fall back on in SetSeriesTexts.
    acceptedCoefficient[0] = texts_.logCoefficient;
    acceptedCoefficient[1] = texts_.linearCoefficient;
    for (std::size_t i = 0; i < 3; ++i) acceptedWidth[i] = texts_.width[i];
}

void Workspace::Reset() {
    Start();
    Tell(kAll);
}

int Workspace::BinCount(DataSetId dataSet) const {
    return dataSet == DataSetId::General   ? state_.BinCount1
           : dataSet == DataSetId::Sample1 ? state_.BinCount2
                                           : state_.BinCount3;
}

// Returns a reference so that the bin and calculation routines can change the count in place.
// BinCount must keep the same mapping, since both choose the field by data set.
std::int32_t& Workspace::BinCountField(DataSetId dataSet) {
    return dataSet == DataSetId::General   ? state_.BinCount1
           : dataSet == DataSetId::Sample1 ? state_.BinCount2
                                           : state_.BinCount3;
}

// The position in `grids` is the position in sets_, so the general population comes first and the
// two samples follow. The approximation grid is kept by address and must stay alive while the
// workspace uses it. A non-empty prepareGraph also changes BuildGraph: the callback then prepares
// the canvas, and BuildGraph no longer redraws the picture itself.
void Workspace::ShowIn(const std::array<ShownGrids, 3>& grids, platform::Grid& approximation,
                       std::function<void()> prepareGraph,
                       std::function<platform::Canvas&()> canvas) {
    for (std::size_t i = 0; i < 3; ++i) {
        DataSetSlot& set = sets_[i];
        set.data_ = grids[i].data;
        set.bins_ = grids[i].bins;
        set.cumulative_ = grids[i].cumulative;
        set.rows_ = grids[i].rows;
    }
    approximationAt_ = &approximation;
    prepareGraph_ = std::move(prepareGraph);
    canvasAt_ = std::move(canvas);
}

void Workspace::Import(DataSetId dataSet, const analysis::AssayRequest& request,
                       const analysis::AssayRules& rules) {
    // The dataSet argument wins over the one inside the request, hence the copy. Reading finishes
    // before the other overload changes anything, so an exception from it leaves the previous
    // import in place.
    analysis::AssayRequest read = request;
    read.dataSet = dataSet;
    Import(dataSet, read, rules, analysis::ReadAssayRows(read, rules));
}

// Takes rows that have already been read and stores them together with a record of how they were
// read. It does not call Calculate, so a curve calculated from the earlier rows needs its own
// recalculation.
void Workspace::Import(DataSetId dataSet, const analysis::AssayRequest& request,
                       const analysis::AssayRules& rules, const analysis::AssayRows& result,
                       analysis::ImportTexts texts) {
    // Each array is ordered general population, sample 1, sample 2. The general population's
    // buffers are the same Work arrays that Calculate passes for whichever data set it handles, so
    // they cannot be relied on to keep these rows; later readers go back to the grid.
    analysis::ImportLinks links;
    links.grids = {&sets_[0].Data(), &sets_[1].Data(), &sets_[2].Data()};
    links.rowCounts = {&sets_[0].Rows(), &sets_[1].Rows(), &sets_[2].Rows()};
    links.weights = {&state_.WorkWeights, &state_.Weights2, &state_.Weights3};
    links.contents = {&state_.WorkContents, &state_.Contents2, &state_.Contents3};
    analysis::ApplyImport(links, dataSet, result.rows, std::move(texts));
    DataSetSlot& set = Set(dataSet);
    set.summaryLine = analysis::ImportSummaryLine(request.path, request.sheet, result.rows.Count(),
                                                  result.summary);
    project::ImportSource& source = set.source;
    source.path = request.path;
    source.sheet = QString::number(request.sheet);
    source.firstRow = QString::number(request.firstRow);
    source.weightColumn = request.weightColumn;
    source.contentColumn = request.contentColumn;
    // This rule comes from the import's summary, while the two after it come from the rules passed
    // in.
    source.belowLimitRule = static_cast<std::int32_t>(result.summary.belowLimitRule);
    source.missingRule = static_cast<std::int32_t>(rules.missing);
    source.nonPositiveRule = static_cast<std::int32_t>(rules.nonPositive);
    source.weightForm = static_cast<std::int32_t>(request.weightForm);
    source.toColumn = request.toColumn;
    source.holeColumn = request.holeColumn;
    source.compositeLength = request.compositeLength;
    source.filters.clear();
    for (const analysis::RowFilter& f : request.filters)
        source.filters.emplace_back(f.column, f.values);
    source.trimBelow = rules.trimBelow;
    source.trimAbove = rules.trimAbove;
    // These vectors keep an element for the header, so element r belongs to row r and a full
    // vector is one longer than the row count. MixtureRowsOf and TopCutRowsOf compare that length
    // before using them.
    source.holes = result.rows.holes;
    source.holeNames = result.rows.holeNames;
    source.limits = result.rows.limits;
    set.rules = rules;
    set.importSummary = result.summary;
    Tell(kData | kBins);
}

// Drops the below-limit mark of a row whose content was edited. With marks for rows 1 to 9 the
// vector has 10 elements: row 5 clears element 5, row 10 is outside and changes nothing, and a
// negative row stands for a move and clears them all. The early return sends no notification.
void Workspace::DataEditedByHand(DataSetId dataSet, int row) {
    std::vector<double>& limits = Set(dataSet).source.limits;
    // The header row and rows below the data hold no mark.
    if (limits.empty() || row == 0 || (row > 0 && static_cast<std::size_t>(row) >= limits.size()))
        return;
    if (row > 0) limits[static_cast<std::size_t>(row)] = 0.0;
    // A move of rows would carry the marks onto other contents: none is kept. Nor is the
    // vector once no row has a mark.
    if (row < 0 || std::all_of(limits.begin(), limits.end(), [](double x) { return x == 0; }))
        limits.clear();
    Tell(kData);
}

void Workspace::SetBins(DataSetId dataSet, const std::vector<double>& bounds) {
    analysis::FillBins(Set(dataSet).Bins(), bounds, BinCountField(dataSet));
    Tell(kBins);
}

void Workspace::SelectBinCell(DataSetId dataSet, int col, int row) {
    if (dataSet == DataSetId::General)
        analysis::GeneralBinsSelectCell(Set(DataSetId::General).Bins(), col, row, state_.BinCount1);
    else
        analysis::SampleBinsSelectCell(Set(dataSet).Bins(), col, row, BinCountField(dataSet));
    Tell(kBins);
}

void Workspace::CopyBins(DataSetId dataSet) {
    if (dataSet == DataSetId::General) return;
    analysis::CopyBins(Set(DataSetId::General).Bins(), state_.BinCount1, Set(dataSet).Bins(),
                       BinCountField(dataSet));
    Tell(kBins);
}

// Makes `classes` bins from the data set's own contents and, if asked, adapts the logarithmic
// coefficient to them. Contents and boundaries are worked out before SetBins is called, so an
// exception from those steps leaves the old bins standing.
void Workspace::SetBinsFromData(DataSetId dataSet, int classes, bool fitCoefficient) {
    const DataSetSlot& set = Set(dataSet);
    const QString name = analysis::DataSetTitle(dataSet);
    const std::vector<double> contents = analysis::ReadContents(set.Data(), set.Rows(), name);
    analysis::ContentsAboveZero(contents, set.Rows(), name);
    const bool logarithmic = state_.ScaleMode != 2;
    const std::vector<double> bounds = analysis::BinsFromContents(
        contents, set.Rows(), logarithmic ? XScale::Logarithmic : XScale::Linear, classes, name);
    // Only the logarithmic coefficient can be fitted, so on the linear scale the request is
    // ignored and the weights are not read.
    const bool fit = fitCoefficient && logarithmic;
    const std::vector<double> weights =
        fit ? analysis::ReadWeights(set.Data(), set.Rows(), name) : std::vector<double>();
    // The bins have to be in place before SetCoefficient, which recalculates the shown data sets
    // and must find the new boundaries. Without a fit the bins change but nothing is recalculated
    // here.
    SetBins(dataSet, bounds);
    if (fit)
        SetCoefficient(
            0, steps::LogCoefficientForData(weights, contents, set.Rows(), texts_.logCoefficient));
}

void Workspace::ResetSelections(std::initializer_list<int> series, int marker) {
    graph::ResetSelections(window_, points_, series, marker);
}

// Every ticked data set is calculated again, in data set order; each calculation ends in a graph
// build.
void Workspace::RecalculateShown() {
    // An exception from one calculation ends the loop, and the data sets after it keep their
    // earlier curves.
    for (const DataSetId d : kDataSets)
        if (Set(d).shown) Calculate(d);
}

// The mode is stored first because Calculate and BuildGraph read it. Selections are kept as pixel
// positions, which would mean other contents on the new axis, so those of all three data sets are
// reset before the curves are built again.
void Workspace::SetScale(XScale scale) {
    const bool linear = scale == XScale::Linear;
    state_.ScaleMode = linear ? 2 : 1;
    ResetSelections({1, 2, 3}, linear ? 0 : -100);
    Tell(kControls | kPicture | kPopulations);
    RecalculateShown();
}

// Index 0 is the logarithmic coefficient and any other value the linear one. An unusable text is
// dropped without a message and the current one stays. An accepted text resets the selections and
// recalculates, even if it belongs to the axis not in force.
void Workspace::SetCoefficient(int which, const QString& text) {
    if (!graph::UsableCoefficient(text)) return;
    QString& current = which == 0 ? texts_.logCoefficient : texts_.linearCoefficient;
    acceptedCoefficient[which == 0 ? 0 : 1] = text;
    current = text;
    ResetSelections({1, 2, 3}, -100);
    Tell(kControls | kPicture | kPopulations);
    RecalculateShown();
}

void Workspace::SetSeriesTexts(DataSetId dataSet, const QString& colour, const QString& marker,
                               const QString& width) {
    const std::size_t i = IndexOf(dataSet);
    texts_.colour[i] = colour;
    texts_.marker[i] = marker;
    // A blank width brings back the last accepted one: after "2", a text of spaces leaves "2" in
    // texts_. Other widths are stored as typed, without a check that they are numbers.
    if (!width.trimmed().isEmpty()) acceptedWidth[i] = width;
    texts_.width[i] = width.trimmed().isEmpty() ? acceptedWidth[i] : width;
    Tell(kControls | kPicture);
}

// Sets one flag and clears the other, so new ranges have a single owner. Sample 1 has number 2 and
// gives ApproxOnSample 1; sample 2 has number 3 and gives 2, the values DragMachine::Release and
// Fit compare with.
void Workspace::OwnRanges(DataSetId dataSet) {
    state_.ApproxOnGeneral = dataSet == DataSetId::General ? 1 : 0;
    state_.ApproxOnSample = dataSet == DataSetId::General ? 0 : NumberOf(dataSet) - 1;
}

void Workspace::ForgetSplit() {
    split_.dataSet.reset();
    split_.table.reset();
    split_.layer.reset();
    split_.problem = PartitionHint();
    Tell(kSplit | kPicture);
}

// Does nothing when the split belongs to another data set, so hiding one curve keeps the split of
// the other. The typed share and the choice to show splits stay as they are.
void Workspace::ForgetSplitOf(DataSetId dataSet) {
    if (split_.dataSet == dataSet) {
        split_.dataSet.reset();
        split_.table.reset();
        split_.layer.reset();
        split_.problem = PartitionHint();
        Tell(kSplit | kPicture);
    }
}

// Showing a data set makes it the owner of new ranges and calculates it. Hiding it clears its
// active flag, its derived results, its split, its selections and its plot points, but leaves its
// grids and bins, so it can be shown again without another import.
void Workspace::SetShown(DataSetId dataSet, bool shown) {
    const std::size_t i = IndexOf(dataSet);
    DataSetSlot& set = sets_[i];
    set.shown = shown;
    std::int32_t* const active[] = {&state_.SeriesActive1, &state_.SeriesActive2,
                                    &state_.SeriesActive3};
    DoubleArray* const xs[] = {&points_.PlotX1, &points_.PlotX2, &points_.PlotX3};
    DoubleArray* const ys[] = {&points_.PlotY1, &points_.PlotY2, &points_.PlotY3};
    *active[i] = NumberOf(dataSet);
    Tell(kControls | kPicture | kPopulations);
    if (!shown) {
        *active[i] = 0;
        // Hiding either sample clears the sample ownership, whichever sample held it. New ranges
        // then have no owner until a data set is shown again, unless the general population still
        // owns them.
        if (dataSet == DataSetId::General)
            state_.ApproxOnGeneral = 0;
        else
            state_.ApproxOnSample = 0;
        offPaper_[i].reset();
        statistics_[i].reset();
        ForgetSplitOf(dataSet);
        // Sample 1 taken off draws the general population's curve again while it is shown.
        if (dataSet == DataSetId::Sample1 && Set(DataSetId::General).shown)
            Calculate(DataSetId::General);
        // Resets the selections of the hidden data set only; those of the others still fit their
        // curves.
        ResetSelections({NumberOf(dataSet)}, -100);
        graph::ClearPlotSeries(*xs[i], *ys[i], BinCount(dataSet));
        return;
    }
    // The data set owns new ranges from here on, also when its calculation fails.
    OwnRanges(dataSet);
    Calculate(dataSet);
}

// Runs the chain for one data set: cumulative table, off-paper points, statistics, then the graph.
// The order matters because each later step reads what the calculation left in the grid and in
// state_.
void Workspace::Calculate(DataSetId dataSet) {
    DataSetSlot& set = Set(dataSet);
    double& mean = dataSet == DataSetId::General   ? state_.MeanContent1
                   : dataSet == DataSetId::Sample1 ? state_.MeanContent2
                                                   : state_.MeanContent3;
    std::int32_t& bins = BinCountField(dataSet);
    Tell(kPopulations | kBins);
    // The bin count goes in as the requested number and is replaced by the returned one. Since
    // `bins` refers to the field in state_, the steps below and the graph builder all see the new
    // count.
    bins = analysis::RunCumulative(analysis::DataSetTitle(dataSet), set.Data(), set.Rows(),
                                   set.Bins(), bins, state_.WorkWeights, state_.WorkContents,
                                   state_.BinBounds, mean, set.Cumulative(), set.rules.nonPositive);
    const XScale axis = ScaleOfMode(state_.ScaleMode).value_or(XScale::Logarithmic);
    offPaper_[IndexOf(dataSet)] = steps::OffPaperOfCalculation(
        state_, set.Cumulative(), set.Rows(), bins, axis,
        axis == XScale::Linear ? texts_.linearCoefficient : texts_.logCoefficient);
    // Works from state_ instead of the data grid, so it has to follow this data set's own
    // calculation, before another one reuses the shared work arrays.
    statistics_[IndexOf(dataSet)] =
        steps::StatisticsOfCalculation(state_, set.Rows(), bins, set.rules.nonPositive);
    std::int32_t* const active[] = {&state_.SeriesActive1, &state_.SeriesActive2,
                                    &state_.SeriesActive3};
    *active[IndexOf(dataSet)] = NumberOf(dataSet);
    BuildGraphOfCurrentScale();
}

// The builder of the axis in force follows every calculation.
void Workspace::BuildGraphOfCurrentScale() {
    // A mode that stands for no scale builds nothing here, while other methods fall back to the
    // logarithmic axis in that case.
    if (const std::optional<XScale> scale = ScaleOfMode(state_.ScaleMode)) BuildGraph(*scale);
}

// Places the curves of the active data sets on the picture. The canvas and its size must be ready
// first, because plot points are pixel positions. Without a window the size is fixed at 800 by 700
// on the workspace's own canvas.
void Workspace::BuildGraph(XScale scale) {
    const bool linear = scale == XScale::Linear;
    Tell(kPicture);
    if (prepareGraph_) {
        prepareGraph_();
    } else {
        state_.GraphWidth = 800;
        state_.GraphHeight = 700;
        graph::PrepareGraphCanvas(state_, OwnCanvas());
    }
    // Each row ties a data set's active flag to its own grids, bin count and plot arrays; mixing
    // two rows would put one curve into another's points. A hidden data set is passed too, with a
    // flag of 0.
    steps::BuildShownSeries(
        state_,
        {{{state_.SeriesActive1, DataSetId::General, &sets_[0].Bins(), &sets_[0].Cumulative(),
           state_.BinCount1, &points_.PlotX1, &points_.PlotY1},
          {state_.SeriesActive2, DataSetId::Sample1, &sets_[1].Bins(), &sets_[1].Cumulative(),
           state_.BinCount2, &points_.PlotX2, &points_.PlotY2},
          {state_.SeriesActive3, DataSetId::Sample2, &sets_[2].Bins(), &sets_[2].Cumulative(),
           state_.BinCount3, &points_.PlotX3, &points_.PlotY3}}},
        scale, linear ? texts_.linearCoefficient : texts_.logCoefficient, DrawingCanvas());
    // With a window attached, drawing the finished picture is left to it.
    if (!prepareGraph_) Redraw();
}

void Workspace::Press(int x) {
    Drag().Press(x);
    Tell(kPicture);
}

void Workspace::Move(int x) {
    Drag().Move(x);
    Tell(kPicture);
}

// Sends no notification itself: Fit does so as its first step.
void Workspace::Release(int x) {
    Drag().Release(x);
    Fit();
}

// Fits a line to the points the release put into the approximation grid. The notification precedes
// the attempt, because the drag has already changed the stored ranges even if the fit then fails.
void Workspace::Fit() {
    Tell(kPicture | kPopulations);
    try {
        graph::ApproximateSelection(state_, window_, points_, Approximation(), DrawingCanvas());
    } catch (const platform::Error& e) {
        // New ranges belong to the data set ticked last.
        const std::optional<DataSetId> owner = state_.ApproxOnGeneral == 1  ? DataSetId::General
                                               : state_.ApproxOnSample == 1 ? DataSetId::Sample1
                                               : state_.ApproxOnSample == 2
                                                   ? std::optional<DataSetId>(DataSetId::Sample2)
                                                   : std::nullopt;
        // Tells apart two reasons for a failed fit: no data set owns new ranges, or the owner has
        // no points under the dragged range. The original error text is kept as the second line of
        // the message.
        const QString what =
            !owner ? QStringLiteral(
                         "новые выделения не принадлежат ни одному набору данных. "
                         "Поставьте галочку у набора на вкладке «Параметры» и протяните "
                         "мышь над его точками.")
                   : QStringLiteral(
                         "в протянутом диапазоне нет точек набора «%1», которому "
                         "принадлежат новые выделения (он отмечен последним). Протяните "
                         "мышь над его точками или снова поставьте галочку у нужного "
                         "набора.")
                         .arg(analysis::DataSetTitle(*owner));
        // Both texts go into a single arg call, so a percent sign with a digit inside the first
        // one is not mistaken for the place of the second.
        throw platform::Error(QStringLiteral("График, выделение %1: %2\n%3")
                                  .arg(points_.SelectionCount)
                                  .arg(what, e.Text()));
    }
}

void Workspace::DeleteSampleSelections() {
    graph::DeleteSampleSelections(window_, points_, Set(DataSetId::Sample1).shown,
                                  Set(DataSetId::Sample2).shown);
    Tell(kPicture | kPopulations);
}

// With no segment to take back it returns false and sends no notification.
bool Workspace::UndoLastSegment() {
    if (!graph::TakeBackLastSegment(window_, points_)) return false;
    Tell(kPicture | kPopulations);
    return true;
}

// Turns the typed percentage into a fraction, so "30" becomes 0.3, and hands it to the other
// overload. A blank text passes no share at all. A share outside the open range 0 to 100 throws
// before the stored split is touched.
graph::Partition Workspace::Split(std::optional<DataSetId> dataSet, const QString& shareText) {
    const std::int32_t flags[] = {state_.SeriesActive1 == 1, state_.SeriesActive2 == 2,
                                  state_.SeriesActive3 == 3};
    std::optional<double> share;
    // A data set not drawn is told before the share is read.
    if (dataSet && flags[IndexOf(*dataSet)] && !shareText.trimmed().isEmpty()) {
        const double percent = platform::StrToFloat(shareText.trimmed());
        if (!(percent > 0 && percent < 100))
            throw platform::Error(
                QStringLiteral("Доля нижней совокупности должна быть больше 0 и меньше 100 %."));
        share = percent / 100;
    }
    return Split(dataSet, share, shareText);
}

// Takes the share as a fraction between 0 and 1; shareText is only remembered for display. A data
// set that is not active clears the old split and returns a partition with the reason in it, so
// callers have to look at the result as well as catch exceptions.
graph::Partition Workspace::Split(std::optional<DataSetId> dataSet, std::optional<double> share,
                                  const QString& shareText) {
    const std::int32_t flags[] = {state_.SeriesActive1 == 1, state_.SeriesActive2 == 2,
                                  state_.SeriesActive3 == 3};
    Tell(kSplit | kPicture | kPopulations);
    split_.share = shareText;
    if (!dataSet || !flags[IndexOf(*dataSet)]) {
        split_.dataSet.reset();
        split_.table.reset();
        split_.layer.reset();
        split_.problem = (dataSet ? DataSetName(*dataSet) : QString()) +
                         QStringLiteral(": данные не рассчитаны и не показаны.");
        graph::Partition none;
        none.reason = split_.problem.toStdString();
        return none;
    }
    const DataSetId set = *dataSet;
    const platform::Grid& cumulative = Set(set).Cumulative();
    // The count is limited by the rows the grid really has below its header: 20 bins with a grid
    // of 15 rows gives 14.
    const int m = std::min(BinCount(set), cumulative.RowCount() - 1);
    const std::vector<double> bounds = steps::CumulativeColumn(cumulative, 1, m);
    const std::vector<double> fractions = steps::CumulativeColumn(cumulative, 2, m);
    const XScale axis = ScaleOfMode(state_.ScaleMode).value_or(XScale::Logarithmic);
    const graph::Partition partition =
        graph::PartitionTwoPopulations(bounds, fractions, axis, share);
    // Remembered even when the curve has no bend, so that ForgetSplitOf can later remove the
    // reason stored for this data set.
    split_.dataSet = set;
    if (partition.bends) {
        split_.table = PartitionTable(set, axis, partition);
        split_.problem.clear();
        split_.layer = graph::SplitLayer{NumberOf(set), axis, partition};
    } else {
        split_.table.reset();
        split_.problem = DataSetName(set) + ": " + QString::fromStdString(partition.reason);
        split_.layer.reset();
    }
    return partition;
}

void Workspace::ShowSplit(bool shown) {
    split_.showOnGraph = shown;
    Tell(kSplit | kPicture);
}

// Hiding the split only withholds its layer here; the stored result stays and can be shown again
// without splitting anew.
std::optional<graph::SplitLayer> Workspace::DrawnSplit() const {
    return split_.showOnGraph ? split_.layer : std::nullopt;
}

// Gathers the rows for the mixture fit, counted from 0, while the import's marks are counted from
// 1. For 4 rows a vector of 5 marks matches and its elements 1 to 4 are copied; with any other
// length the marks are left empty and no row counts as censored.
analysis::MixtureRows Workspace::MixtureRowsOf(DataSetId dataSet) const {
    const DataSetSlot& set = Set(dataSet);
    const int n = std::max(set.Rows(), 0);
    const QString title = analysis::DataSetTitle(dataSet);
    analysis::MixtureRows rows;
    rows.contents.resize(static_cast<std::size_t>(n));
    rows.weights.resize(static_cast<std::size_t>(n));
    // The grid's numbers, as the calculation reads them: a hand edit counts, the import's
    // buffers may be older.
    analysis::ReadDataRows(set.Data(), n, title, rows.weights.data(), rows.contents.data());
    // The import's marks of the rows, element r for row r; marks of other rows than these (a
    // grid whose row count changed since) are not the rows' own.
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    if (n > 0 && set.source.limits.size() == count)
        rows.limits.assign(set.source.limits.begin() + 1, set.source.limits.end());
    if (n > 0 && set.source.holes.size() == count)
        rows.holes.assign(set.source.holes.begin() + 1, set.source.holes.end());
    // The rule that leaves contents at or below 0 out of the curve leaves them out of the fit;
    // a censored row's content is not read.
    if (set.rules.nonPositive == analysis::NonPositiveRule::Exclude) {
        // An excluded row gets weight 0 and is not removed, so contents, weights, limits and holes
        // keep the same index for the same row.
        for (std::size_t i = 0; i < rows.contents.size(); ++i) {
            const bool censored = !rows.limits.empty() && rows.limits[i] > 0.0;
            if (!censored && rows.contents[i] <= 0.0) rows.weights[i] = 0.0;
        }
    }
    return rows;
}

// Besides copying the settings, it offers the fit up to two starting points: one from the segments
// drawn on this data set and one from its split. Either is left out when its parameters cannot be
// used.
analysis::MixtureOptions Workspace::MixtureOptionsOf(DataSetId dataSet, int populations,
                                                     int bootstrap, std::uint64_t seed) const {
    analysis::MixtureOptions options;
    options.axis = ScaleOfMode(state_.ScaleMode).value_or(XScale::Logarithmic);
    options.populations = populations;
    options.bootstrap = bootstrap;
    options.seed = seed;
    options.threads = 0;
    const bool logarithmic = options.axis == XScale::Logarithmic;
    const auto component = [&](const graph::PopulationParameters& p,
                               double share) -> std::optional<analysis::MixtureComponent> {
        if (!p.valid) return std::nullopt;
        // Component locations are in axis units: the natural logarithm of the median on the
        // logarithmic axis, so a median of 1 gives 0, and the median itself on the linear one. A
        // median of 0 or below has no finite logarithm and is rejected by the check that follows.
        const double location = logarithmic ? std::log(p.median) : p.median;
        const double sigma = logarithmic ? p.sigmaLn : p.sd;
        if (!std::isfinite(location) || !(sigma > 0.0) || !std::isfinite(sigma))
            return std::nullopt;
        return analysis::MixtureComponent{share, location, sigma};
    };
    // The segments drawn on the data set's points: one start of as many populations, each
    // weighing the stretch of the curve its segment spans.
    std::vector<analysis::MixtureComponent> drawn;
    std::vector<double> spans;
    for (const SegmentRow& row : Populations().segments) {
        if (row.dataSet != dataSet) continue;
        // The share of 0 is a placeholder until the spans of all usable segments are known.
        const std::optional<analysis::MixtureComponent> c = component(row.reading.population, 0);
        if (!c) continue;
        drawn.push_back(*c);
        spans.push_back(std::abs(row.reading.percentTo - row.reading.percentFrom));
    }
    // More segments than the fit allows populations give no start; none of them is picked over the
    // others.
    if (!drawn.empty() && static_cast<int>(drawn.size()) <= analysis::kMaxPopulations) {
        double total = 0.0;
        for (const double span : spans) total += span;
        // Spans of 30 and 10 percent give shares of 0.75 and 0.25. If the total is zero or not
        // finite, two segments get 0.5 each.
        const bool bySpan = total > 0.0 && std::isfinite(total);
        for (std::size_t j = 0; j < drawn.size(); ++j)
            drawn[j].share = bySpan ? spans[j] / total : 1.0 / static_cast<double>(drawn.size());
        // Sorting comes after the shares are set, because `spans` matches `drawn` by index only in
        // the original order.
        std::sort(drawn.begin(), drawn.end(),
                  [](const auto& a, const auto& b) { return a.location < b.location; });
        options.starts.push_back(std::move(drawn));
    }
    // The split of the data set, when its curve bent on this axis.
    if (split_.dataSet == dataSet && split_.layer && split_.layer->axis == options.axis &&
        split_.layer->partition.bends) {
        // The split is used only if it was made on the axis now in force, since its parameters are
        // read in that axis's units. A share of 0.3 gives the lower population 0.3 and the upper
        // one 0.7.
        const graph::Partition& p = split_.layer->partition;
        const std::optional<analysis::MixtureComponent> lower = component(p.lower, p.share);
        const std::optional<analysis::MixtureComponent> upper = component(p.upper, 1 - p.share);
        if (lower && upper && p.share > 0.0 && p.share < 1.0)
            options.starts.push_back({*lower, *upper});
    }
    return options;
}

void Workspace::SetMixture(DataSetId dataSet, int populations, int bootstrap, std::uint64_t seed,
                           analysis::MixtureResult result) {
    mixture_.dataSet = dataSet;
    mixture_.populations = populations;
    mixture_.bootstrap = bootstrap;
    mixture_.seed = seed;
    mixture_.result = std::move(result);
    // The picture is reported as changed only while the mixture is shown on it.
    Tell(mixture_.showOnGraph ? kMixture | kPicture : kMixture);
}

// The result is stored only after the fit returns, so an exception keeps the previous one. The
// returned reference points into mixture_, and a later fit or reset replaces what it refers to.
const analysis::MixtureResult& Workspace::FitMixture(DataSetId dataSet, int populations,
                                                     int bootstrap, std::uint64_t seed,
                                                     const analysis::MixtureProgress& progress) {
    analysis::MixtureResult result = analysis::FitMixture(
        MixtureRowsOf(dataSet), MixtureOptionsOf(dataSet, populations, bootstrap, seed), progress);
    SetMixture(dataSet, populations, bootstrap, seed, std::move(result));
    return *mixture_.result;
}

void Workspace::ShowMixture(bool shown) {
    mixture_.showOnGraph = shown;
    Tell(kMixture | kPicture);
}

// A blank text is a valid empty list, while nullopt means a bad one. "5;8;12,5" gives 5, 8 and
// 12.5; "5;0" is refused because of the zero, and ";" because it holds separators but no number.
std::optional<std::vector<double>> ReadTypedCaps(const QString& text) {
    std::vector<double> caps;
    if (text.trimmed().isEmpty()) return caps;
    for (const QString& part : text.split(';', Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty()) continue;
        const std::optional<double> value = platform::EitherSeparatorNumber(part);
        if (!value || !(*value > 0.0)) return std::nullopt;
        caps.push_back(*value);
    }
    if (caps.empty()) return std::nullopt;
    return caps;
}

// Unlike MixtureRowsOf, the arrays here have n + 1 elements and row r is at index r; element 0
// stays 0. The holes are laid out the same way and can be copied whole.
TopCutRows Workspace::TopCutRowsOf(DataSetId dataSet) const {
    const DataSetSlot& set = Set(dataSet);
    const int n = std::max(set.Rows(), 0);
    const QString title = analysis::DataSetTitle(dataSet);
    TopCutRows rows;
    rows.n = n;
    rows.weights.assign(static_cast<std::size_t>(n) + 1, 0.0);
    rows.contents.assign(static_cast<std::size_t>(n) + 1, 0.0);
    // The grid's numbers, as the calculation reads them: a hand edit counts.
    analysis::ReadDataRows(set.Data(), n, title, rows.weights.data() + 1, rows.contents.data() + 1);
    // The import's holes, element r for row r; those of another row count are not these rows'.
    if (n > 0 && set.source.holes.size() == static_cast<std::size_t>(n) + 1)
        rows.holes = set.source.holes;
    // The rule is handed on with the rows; no weights are set to 0 here.
    rows.rule = set.rules.nonPositive;
    return rows;
}

// Collects the caps to compare, in the order fitted threshold, drawn segments, typed values, each
// labelled with its origin. Equal values from different origins are all kept in this list.
analysis::TopCutOptions Workspace::TopCutOptionsOf(DataSetId dataSet,
                                                   const std::vector<double>& typed, int bootstrap,
                                                   std::uint64_t seed) const {
    analysis::TopCutOptions options;
    options.bootstrap = bootstrap;
    options.seed = seed;
    options.threads = 0;
    // The upper threshold of this data set's populations, fitted on the axis in force.
    const XScale axis = ScaleOfMode(state_.ScaleMode).value_or(XScale::Logarithmic);
    const std::optional<analysis::MixtureResult>& fit = mixture_.result;
    // A threshold is taken only from a fit of this data set that reported no problem and was made
    // on the current axis.
    if (fit && mixture_.dataSet == dataSet && fit->problem.empty() && fit->axis == axis) {
        // Searches from the last threshold down and stops at the first that has a value: with 2.0
        // followed by an empty one, 2.0 is used. The decrement inside the condition keeps the
        // unsigned index from wrapping, also for an empty list.
        for (std::size_t t = fit->thresholds.size(); t-- > 0;) {
            const std::optional<double>& value = fit->thresholds[t].value;
            if (!value) continue;
            analysis::CapCandidate cap{*value, "threshold", std::nullopt};
            // The interval list may be shorter than the thresholds; the cap then goes without an
            // interval.
            if (t < fit->thresholdIntervals.size()) cap.interval = fit->thresholdIntervals[t];
            options.caps.push_back(std::move(cap));
            break;
        }
    }
    // The upper end of each segment drawn on the data set's points.
    for (const SegmentRow& row : Populations().segments) {
        if (row.dataSet != dataSet) continue;
        // A segment's two ends may come in either order, so the larger content is the upper one.
        const double upper = std::max(row.reading.gradeFrom, row.reading.gradeTo);
        options.caps.push_back({upper, "segment", std::nullopt});
    }
    for (const double cap : typed) options.caps.push_back({cap, "typed", std::nullopt});
    return options;
}

void Workspace::SetTopCut(DataSetId dataSet, const QString& typed, int bootstrap,
                          std::uint64_t seed, analysis::TopCutResult result) {
    topCut_.dataSet = dataSet;
    topCut_.typed = typed;
    topCut_.bootstrap = bootstrap;
    topCut_.seed = seed;
    topCut_.result = std::move(result);
    // A cap applied earlier stays applied to the new result, so the picture changes with it.
    Tell(topCut_.applied ? kTopCut | kPicture : kTopCut);
}

// The typed caps are parsed first, so a bad list throws before any rows are read, and the stored
// result is replaced only after the computation succeeds. The returned reference is into topCut_
// and follows later changes there.
const analysis::TopCutResult& Workspace::ComputeTopCut(DataSetId dataSet, const QString& typed,
                                                       int bootstrap, std::uint64_t seed,
                                                       const analysis::TopCutProgress& progress) {
    const std::optional<std::vector<double>> caps = ReadTypedCaps(typed);
    if (!caps)
        throw platform::Error(
            QStringLiteral("«Свои пороги»: «%1» — не список порогов. Введите числа больше 0 через "
                           "«;», например «5;8;12,5».")
                .arg(typed));
    const TopCutRows rows = TopCutRowsOf(dataSet);
    analysis::TopCutResult result =
        analysis::ComputeTopCut(rows.weights, rows.contents, rows.n, rows.holes, rows.rule,
                                TopCutOptionsOf(dataSet, *caps, bootstrap, seed), progress);
    SetTopCut(dataSet, typed, bootstrap, seed, std::move(result));
    return *topCut_.result;
}

void Workspace::ApplyCap(std::optional<double> cap) {
    topCut_.applied = cap;
    Tell(kTopCut | kPicture);
}

void Workspace::Redraw() { Redraw(OwnCanvas()); }

// The options hold plain pointers into the three local optionals, which therefore must live until
// graph::Redraw returns. A null pointer leaves that layer out.
void Workspace::Redraw(platform::Canvas& canvas) {
    graph::DrawOptions options;
    const std::optional<graph::SplitLayer> split = DrawnSplit();
    options.split = split ? &*split : nullptr;
    const std::optional<graph::MixtureLayer> mixture = DrawnMixture();
    options.mixture = mixture ? &*mixture : nullptr;
    const std::optional<graph::TopCutLayer> topCut = DrawnTopCut();
    options.topCut = topCut ? &*topCut : nullptr;
    graph::Redraw(canvas, state_, window_, points_, texts_, options);
}

// A cap is drawn only with a result that has no problem and while its data set is itself drawn.
// The cap and the result survive when it is hidden, so the layer returns with the curve.
std::optional<graph::TopCutLayer> Workspace::DrawnTopCut() const {
    if (!topCut_.applied || !topCut_.result || !topCut_.result->problem.empty() ||
        !Drawn(topCut_.dataSet))
        return std::nullopt;
    return graph::TopCutLayerOf(NumberOf(topCut_.dataSet), *topCut_.applied, *topCut_.result);
}

// DrawnTopCut also guards the dereferences below, because it yields a layer only when a result
// exists. Call this after content.tables and content.unit are set: it appends to the tables, with
// an empty row as separator, and its table uses the unit.
void Workspace::AddTopCutTables(report::ReportContent& content) const {
    if (!DrawnTopCut()) return;
    content.tables << QStringList{}
                   << report::TopCutTable(topCut_.dataSet, *topCut_.result, topCut_.applied,
                                          content.unit);
    content.cumulativeCv = topCut_.result->cumulativeCv;
}

std::optional<graph::MixtureLayer> Workspace::DrawnMixture() const {
    if (!mixture_.showOnGraph || !mixture_.result || !Drawn(mixture_.dataSet)) return std::nullopt;
    return graph::MixtureLayerOf(NumberOf(mixture_.dataSet), *mixture_.result);
}

// Reads every selection anew from its pixels, so the view reflects the axis, coefficient and
// picture size in force now. An unreadable coefficient does not throw: the view carries the
// message and no segments.
PopulationsView Workspace::Populations() const {
    PopulationsView view;
    view.axis = ScaleOfMode(state_.ScaleMode).value_or(XScale::Logarithmic);
    view.offPaper = OffPaper();
    const QString coefficientText =
        view.axis == XScale::Linear ? texts_.linearCoefficient : texts_.logCoefficient;
    double c = 0;
    try {
        c = graph::CoefficientValue(coefficientText);
    } catch (const platform::Error&) {
        view.coefficientProblem =
            QStringLiteral("Коэффициент шкалы X «%1» не число: отрезки не прочитать.")
                .arg(coefficientText);
    }
    const bool active[] = {state_.SeriesActive1 == 1, state_.SeriesActive2 == 2,
                           state_.SeriesActive3 == 3};
    // The selection arrays grow at different moments, StartX on a press and EndX on a release, so
    // an index past the end reads as zero. A zero in Series names no data set, and that selection
    // is skipped.
    auto at = [](const auto& array, int i) {
        using T = std::decay_t<decltype(array[0])>;
        return i >= 0 && static_cast<std::size_t>(i) < array.size() ? array[i] : T{};
    };
    // Before any graph is built the width is 0 and pixels cannot be turned into contents.
    if (view.coefficientProblem.isEmpty() && state_.GraphWidth > 0) {
        for (int l = 1; l <= points_.SelectionCount; ++l) {
            const std::optional<DataSetId> set = DataSetOfNumber(at(window_.Series, l));
            if (!set || !active[IndexOf(*set)]) continue;
            const int from = at(window_.StartX, l);
            const int to = at(window_.EndX, l);
            if (from == to) continue;  // taken off by Delete or by hiding its data set
            SegmentRow row;
            row.dataSet = *set;
            // The original number is kept, so the list can have gaps: with selection 2 deleted,
            // the rows are numbered 1 and 3.
            row.number = l;
            row.reading =
                graph::ReadSegment(at(points_.Slope, l), at(points_.Intercept, l), from, to,
                                   view.axis, c, state_.GraphWidth, state_.GraphHeight);
            view.segments.push_back(row);
        }
    }
    return view;
}

QList<QStringList> Workspace::Tables() const {
    return TablesText(SegmentsTable(Populations()),
                      split_.table ? split_.table->summary : QString(),
                      split_.table ? split_.table->table : TableText{}, OffPaperTable(OffPaper()));
}

QList<QStringList> Workspace::StatisticsTables() const { return StatisticsTablesText(statistics_); }

// Being ticked is not enough: the active flag, at least one row and at least one bin are needed
// too. The legend and the mixture and top-cut layers all rely on this test.
bool Workspace::Drawn(DataSetId dataSet) const {
    const std::int32_t active[] = {state_.SeriesActive1, state_.SeriesActive2,
                                   state_.SeriesActive3};
    const DataSetSlot& set = Set(dataSet);
    return set.shown && active[IndexOf(dataSet)] == NumberOf(dataSet) && set.Rows() > 0 &&
           BinCount(dataSet) > 0;
}

report::PictureInputs Workspace::PictureInputs() const {
    const std::optional<graph::SplitLayer> split = DrawnSplit();
    const std::optional<graph::MixtureLayer> mixture = DrawnMixture();
    const std::optional<graph::TopCutLayer> topCut = DrawnTopCut();
    return report::PictureInputsOf(state_, window_, points_, texts_, split ? &*split : nullptr,
                                   mixture ? &*mixture : nullptr, topCut ? &*topCut : nullptr);
}

std::vector<report::LegendEntry> Workspace::Legend() const {
    const double means[] = {state_.MeanContent1, state_.MeanContent2, state_.MeanContent3};
    std::array<LegendSource, 3> sources;
    for (const DataSetId d : kDataSets) {
        const DataSetSlot& set = Set(d);
        sources[IndexOf(d)] = {Drawn(d),   set.source.path, &statistics_[IndexOf(d)],
                               set.Rows(), &set.Data(),     means[IndexOf(d)]};
    }
    return LegendOf(sources);
}

report::ReportContent Workspace::ReportContent(bool withTables) const {
    report::ReportContent content;
    content.legend = Legend();
    if (withTables) {
        content.tables = Tables();
        AddTopCutTables(content);
    }
    return content;
}

// Without stored choices the defaults are returned. Any page text other than "Letter" also keeps
// the default page, while the resolution is taken over as stored.
report::PageOptions Workspace::ChosenPageOptions() const {
    report::PageOptions options;
    if (!reportChoices) return options;
    if (reportChoices->page == QStringLiteral("Letter")) options.page = report::Page::Letter;
    options.dotsPerInch = reportChoices->dotsPerInch;
    return options;
}

report::ReportContent Workspace::ChosenReportContent() const {
    if (!reportChoices) return ReportContent(true);
    // The tables are left out at first because the unit is not yet known at this point.
    report::ReportContent content = ReportContent(false);
    content.title = reportChoices->title;
    content.unit = reportChoices->unit;
    if (reportChoices->tables) {
        // After the unit: the top-cut table names it.
        content.tables = Tables();
        AddTopCutTables(content);
    }
    return content;
}

}  // namespace core
