/*
 * Takes data set 1 from an assay table to a finished picture with no window, keeping the three
 * sets' grids and the drawing state as members. The usual path is import, then axis, then bins,
 * then Calculate, which turns the grids into the cumulative table, statistics and plotted points
 * and draws them. Split and Tables work from those kept results, so they belong after Calculate or
 * Open. Analysis copies the members out into one saved value, and Open puts such a value back and
 * redraws without calculating the cumulative table again.
 */
#include "batch/road.h"

#include "analysis/bins.h"
#include "analysis/calcmessages.h"
#include "analysis/cumulative.h"
#include "graph/rangeselect.h"
#include "graph/redraw.h"
#include "platform/convert.h"
#include "steps/statisticstables.h"
#include "steps/steps.h"
#include "tables/scaletables.h"

namespace batch {

Road::Road() {
    // The main window's start.
    state_.ApproxOnGeneral = 0;
    state_.ApproxOnSample = 0;
    state_.SeriesActive1 = 0;
    state_.SeriesActive2 = 0;
    state_.SeriesActive3 = 0;
    state_.BinCount1 = 1;
    state_.BinCount2 = 1;
    state_.BinCount3 = 1;
    // Column 0 holds the row number, so each bin grid starts with one numbered row, in step with
    // the bin counts of 1 above.
    for (platform::MemoryGrid& bins : bins_) bins.SetCell(0, 1, "1");
    state_.ScaleMode = 1;
    state_.DrawMode = 0;
    // These tables depend on no data. Analysis leaves them out of what it saves and Open takes
    // them over from the current state, so they have to be built here first.
    tables::BuildNormalTables(state_.NormProbTable, state_.NormQuantileTable,
                              state_.ProbAxisLabels);
    tables::BuildTickTables(state_.TickValueTable, state_.LogTickTable);
    // The brightness poll sets this from the scroll bar's start position within 10 ms.
    state_.GridBrightness = 100 - steps::StartControls::kBrightness;
    // The graph and points windows' start.
    window_.ButtonHeld = 0;
    points_.SelectionCount = 0;
    texts_ = steps::StartControlTexts();
    source_.sheet = source_.firstRow = QStringLiteral("1");
    source_.weightColumn = QStringLiteral("A");
    source_.contentColumn = QStringLiteral("B");
}

void Road::Import(const analysis::AssayRequest& request, const analysis::AssayRules& rules) {
    // Reading comes before any member is changed, so if it throws, the previous data set stays
    // whole.
    analysis::AssayRows result = analysis::ReadAssayRows(request, rules);
    analysis::ImportLinks links;
    // The links point at this object's own members, so the import writes straight into them; the
    // request's data set says which of the three is filled.
    links.grids = {&data_[0], &data_[1], &data_[2]};
    links.rowCounts = {&rows_[0], &rows_[1], &rows_[2]};
    links.weights = {&state_.WorkWeights, &state_.Weights2, &state_.Weights3};
    links.contents = {&state_.WorkContents, &state_.Contents2, &state_.Contents3};
    analysis::ApplyImport(links, request.dataSet, result.rows);
    summaryLine_ = analysis::ImportSummaryLine(request.path, request.sheet, result.rows.Count(),
                                               result.summary);
    source_.path = request.path;
    source_.sheet = QString::number(request.sheet);
    source_.firstRow = QString::number(request.firstRow);
    source_.weightColumn = request.weightColumn;
    source_.contentColumn = request.contentColumn;
    // The rules are kept as integers and Open casts one back, so renumbering an enum would change
    // the meaning of analyses already saved.
    source_.belowLimitRule = static_cast<std::int32_t>(result.summary.belowLimitRule);
    source_.missingRule = static_cast<std::int32_t>(rules.missing);
    nonPositive_ = rules.nonPositive;
    source_.nonPositiveRule = static_cast<std::int32_t>(rules.nonPositive);
    source_.weightForm = static_cast<std::int32_t>(request.weightForm);
    source_.toColumn = request.toColumn;
    source_.holeColumn = request.holeColumn;
    source_.compositeLength = request.compositeLength;
    // Without the clear, a second import would add its filters to those of the first.
    source_.filters.clear();
    for (const analysis::RowFilter& f : request.filters)
        source_.filters.emplace_back(f.column, f.values);
    source_.trimBelow = rules.trimBelow;
    source_.trimAbove = rules.trimAbove;
    source_.holes = result.rows.holes;
    source_.holeNames = result.rows.holeNames;
    // Moved last, because the summary line and the below-limit rule above still read it.
    importSummary_ = std::move(result.summary);
}

// Only the bin grid and its count are handed on; the cumulative table and the picture keep their
// old contents until Calculate runs.
void Road::SetBins(const std::vector<double>& bounds) {
    analysis::FillBins(bins_[0], bounds, state_.BinCount1);
}

void Road::SetBinsFromData(int classes, bool fitCoefficient) {
    const QString name = analysis::DataSetTitle(1);
    const std::vector<double> contents = analysis::ReadContents(data_[0], rows_[0], name);
    // The axis must be chosen before this call, since it decides how the classes are spaced. Every
    // mode but 2 counts as logarithmic, including the starting 1.
    const bool logarithmic = scaleMode_ != 2;
    const std::vector<double> bounds = analysis::BinsFromContents(
        contents, rows_[0],
        logarithmic ? analysis::BinScale::Logarithmic : analysis::BinScale::Linear, classes, name);
    // On the linear axis a request to fit is dropped without an error, and the weights are not
    // read at all.
    const bool fit = fitCoefficient && logarithmic;
    const std::vector<double> weights =
        fit ? analysis::ReadWeights(data_[0], rows_[0], name) : std::vector<double>();
    SetBins(bounds);
    if (fit)
        SetAxis(graph::XScale::Logarithmic,
                steps::LogCoefficientForData(weights, contents, rows_[0], texts_.logCoefficient));
}

void Road::SetAxis(graph::XScale scale, const QString& coefficient) {
    if (scale == graph::XScale::Linear) {
        // "Линейный": the scale, and the selections' marks as the radio button leaves them.
        scaleMode_ = 2;
        state_.ScaleMode = 2;
        graph::ResetSelections(window_, points_, {1, 2, 3}, 0);
        texts_.linearCoefficient = coefficient;
    } else if (coefficient != texts_.logCoefficient) {
        // A coefficient typed into the box: the selections go.
        graph::ResetSelections(window_, points_, {1, 2, 3}, -100);
        // The comparison above is between texts, not numbers: going from "1" to "1.0" counts as a
        // change and resets the selections, while "1" to "1" does nothing.
        texts_.logCoefficient = coefficient;
    }
}

void Road::Calculate() {
    // The tick: the general population owns new ranges, then its calculation.
    state_.SeriesActive1 = 1;
    state_.ApproxOnGeneral = 1;
    state_.ApproxOnSample = 0;
    // This must run first: it refreshes the work arrays, bounds and mean in the state that the
    // next steps take. The returned count replaces the one passed in, and all later steps go by
    // it.
    state_.BinCount1 = analysis::RunCumulative(analysis::DataSetTitle(1), data_[0], rows_[0],
                                               bins_[0], state_.BinCount1, state_.WorkWeights,
                                               state_.WorkContents, state_.BinBounds,
                                               state_.MeanContent1, cumulative_[0], nonPositive_);
    // Read once, so that the off-paper count and the plotted series use the same axis and the
    // coefficient text belonging to it.
    const bool linear = state_.ScaleMode == 2;
    offPaper_[0] =
        steps::OffPaperOfCalculation(state_, cumulative_[0], rows_[0], state_.BinCount1,
                                     linear ? graph::XScale::Linear : graph::XScale::Logarithmic,
                                     linear ? texts_.linearCoefficient : texts_.logCoefficient);
    // Takes the same non-positive rule as the cumulative calculation; with another rule the
    // statistics could disagree with the curve.
    statistics_ = steps::StatisticsOfCalculation(state_, rows_[0], state_.BinCount1, nonPositive_);
    state_.SeriesActive1 = 1;
    // The graph builder of the axis in force, after the graph preparation.
    graph::PrepareGraphCanvas(state_, canvas_);
    // All three sets go in, not just the first: an opened analysis can have sets 2 or 3 active,
    // and their points must follow the same axis and coefficient.
    steps::BuildShownSeries(state_,
                            {{{state_.SeriesActive1, 1, &bins_[0], &cumulative_[0],
                               state_.BinCount1, &points_.PlotX1, &points_.PlotY1},
                              {state_.SeriesActive2, 2, &bins_[1], &cumulative_[1],
                               state_.BinCount2, &points_.PlotX2, &points_.PlotY2},
                              {state_.SeriesActive3, 3, &bins_[2], &cumulative_[2],
                               state_.BinCount3, &points_.PlotX3, &points_.PlotY3}}},
                            linear ? graph::XScale::Linear : graph::XScale::Logarithmic,
                            linear ? texts_.linearCoefficient : texts_.logCoefficient, canvas_);
    RedrawPicture();
}

void Road::RedrawPicture() {
    graph::DrawOptions options;
    const std::optional<graph::SplitLayer> split = DrawnSplit();
    // The options hold a bare pointer, so the local copy of the split has to live until the redraw
    // returns.
    options.split = split ? &*split : nullptr;
    graph::Redraw(canvas_, state_, window_, points_, texts_, options);
}

graph::Partition Road::Split(std::optional<double> share) {
    const platform::Grid& cumulative = cumulative_[0];
    // Bins sit in rows from 1 on, so a grid of 41 rows holds at most 40; with a bin count of 50, m
    // becomes 40 and no row past the end is read.
    const int m = std::min(state_.BinCount1, cumulative.RowCount() - 1);
    const std::vector<double> bounds = steps::CumulativeColumn(cumulative, 1, m);
    const std::vector<double> fractions = steps::CumulativeColumn(cumulative, 2, m);
    const graph::Axis axis = state_.ScaleMode == 2 ? graph::Axis::Linear : graph::Axis::Logarithmic;
    // Kept as percent text: a share of 0.25 becomes "25", and no share gives an empty text.
    share_ = share ? platform::FloatToStr(*share * 100) : QString();
    const graph::Partition partition =
        graph::PartitionTwoPopulations(bounds, fractions, axis, share);
    // The table, the drawn layer and the problem text change together: either the first two are
    // set and the text is empty, or the reverse. The picture is not redrawn here, so a shown split
    // appears with the next redraw.
    if (partition.bends) {
        partition_ = PartitionTable(1, axis, partition);
        partitionProblem_.clear();
        split_ = graph::SplitLayer{1, axis, partition};
    } else {
        partition_.reset();
        partitionProblem_ = DataSetName(1) + ": " + QString::fromStdString(partition.reason);
        split_.reset();
    }
    return partition;
}

QList<QStringList> Road::Tables() const {
    PopulationsView view;
    view.axis = state_.ScaleMode == 2 ? graph::Axis::Linear : graph::Axis::Logarithmic;
    view.offPaper = offPaper_;
    // Without a split, the summary and its table go in empty.
    return TablesText(SegmentsTable(view), partition_ ? partition_->summary : QString(),
                      partition_ ? partition_->table : TableText{}, OffPaperTable(offPaper_));
}

project::Analysis Road::Analysis() const {
    project::Analysis a;
    for (int i = 0; i < 3; ++i) {
        project::DataSet& d = a.dataSets[i];
        const auto k = static_cast<std::size_t>(i);
        d.data = project::TextsOf(data_[k]);
        d.dataRows = rows_[k];
        d.bins = project::TextsOf(bins_[k]);
        d.binCount = i == 0 ? state_.BinCount1 : i == 1 ? state_.BinCount2 : state_.BinCount3;
        d.cumulative = project::TextsOf(cumulative_[k]);
        d.offPaper = offPaper_[k];
        // Each set first gets the same source defaults as the constructor gives; set 1 is then
        // overwritten with its real source after the loop.
        d.source.sheet = d.source.firstRow = QStringLiteral("1");
        d.source.weightColumn = QStringLiteral("A");
        d.source.contentColumn = QStringLiteral("B");
    }
    a.dataSets[0].source = source_;
    a.dataSets[0].summaryLine = summaryLine_;
    project::Controls& c = a.controls;
    c.scale = state_.ScaleMode == 2 ? 2 : 1;
    // Nothing typed waits for acceptance here, so the typed and accepted fields get the same text.
    // Open reads back the accepted one.
    c.coefficient[0] = c.acceptedCoefficient[0] = texts_.logCoefficient;
    c.coefficient[1] = c.acceptedCoefficient[1] = texts_.linearCoefficient;
    for (std::size_t i = 0; i < 3; ++i) {
        c.colour[i] = texts_.colour[i];
        c.marker[i] = texts_.marker[i];
        c.width[i] = c.acceptedWidth[i] = texts_.width[i];
    }
    c.brightness = steps::StartControls::kBrightness;
    c.shown[0] = state_.SeriesActive1 == 1;
    a.state = project::WithoutScaleTables(state_);
    a.graph = window_;
    a.points = points_;
    a.approximation = project::TextsOf(approximation_);
    a.share = share_;
    a.graphShown = state_.SeriesActive1 == 1;
    // The box "Две совокупности" as "Разделить" leaves it, and "Показать на графике".
    if (split_ || !partitionProblem_.isEmpty()) a.partition.dataSet = 1;
    a.partition.split = split_;
    if (!split_) a.partition.text = partitionProblem_;
    a.partition.showOnGraph = showSplit_;
    return a;
}

void Road::Open(const project::Analysis& a) {
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        project::PutTexts(data_[k], a.dataSets[i].data);
        project::PutTexts(bins_[k], a.dataSets[i].bins);
        project::PutTexts(cumulative_[k], a.dataSets[i].cumulative);
        rows_[k] = a.dataSets[i].dataRows;
        offPaper_[k] = a.dataSets[i].offPaper;
    }
    source_ = a.dataSets[0].source;
    summaryLine_ = a.dataSets[0].summaryLine;
    nonPositive_ = static_cast<analysis::NonPositiveRule>(source_.nonPositiveRule);
    // A stored off-paper result marks set 1 as calculated. Only then are the statistics worked out
    // again, from the grids, row count and rule restored above.
    statistics_ = a.dataSets[0].offPaper
                      ? steps::StatisticsOfTables(data_[0], rows_[0], cumulative_[0],
                                                  a.dataSets[0].binCount, nonPositive_)
                      : std::nullopt;
    const project::Controls& c = a.controls;
    texts_.logCoefficient = c.acceptedCoefficient[0];
    texts_.linearCoefficient = c.acceptedCoefficient[1];
    for (std::size_t i = 0; i < 3; ++i) {
        texts_.colour[i] = c.colour[i];
        texts_.marker[i] = c.marker[i];
        // A blank width falls back to the accepted one: typed "  " with accepted "2" gives "2",
        // while typed "3" is taken as it is.
        texts_.width[i] = c.width[i].trimmed().isEmpty() ? c.acceptedWidth[i] : c.width[i];
    }
    // The current state is both an input and the target: it supplies the scale tables that the
    // saved state lacks.
    state_ = project::WithScaleTables(a.state, state_);
    window_ = a.graph;
    points_ = a.points;
    project::PutTexts(approximation_, a.approximation);
    share_ = a.share;
    split_ = a.partition.split;
    partitionProblem_ = split_ ? QString() : a.partition.text;
    partition_.reset();
    // The table's text is not saved, so it is rebuilt from the split's own data set, axis and
    // partition.
    if (split_) partition_ = PartitionTable(split_->dataSet, split_->axis, split_->partition);
    showSplit_ = a.partition.showOnGraph;
    // Brings the second copy of the mode into line, so a later SetBinsFromData spaces its classes
    // for the opened axis.
    scaleMode_ = state_.ScaleMode;
    // Drawn afresh, as opening an analysis in the windows draws it.
    graph::PrepareGraphCanvas(state_, canvas_);
    // Draws from the plotted points as they were saved; the series are not built again.
    RedrawPicture();
}

}  // namespace batch
