/*
 * Carries an analysis between the live workspace and the plain value that a file holds. AnalysisOf
 * only reads the workspace. OpenInto resets one and refills it through PutShared, then PutSources,
 * then the controls, and draws last, since the picture depends on all of these. Loops address the
 * data sets by index from 0, while the stored boxes of the split, the mixture and the top cut hold
 * a data set's number. What can be worked out again, such as statistics and the split's table, is
 * rebuilt on the way back.
 */
#include "project/workspacemap.h"

#include "graph/plotseries.h"

namespace project {

Analysis AnalysisOf(const core::Workspace& w) {
    Analysis a;
    const MainState& state = w.State();
    // The state keeps the three counts in separate fields; the array lets the loop below reach
    // them by data set index.
    const std::int32_t counts[] = {state.BinCount1, state.BinCount2, state.BinCount3};
    for (int i = 0; i < 3; ++i) {
        const core::DataSetSlot& set = w.Set(DataSetAt(static_cast<std::size_t>(i)));
        DataSet& d = a.dataSets[i];
        d.data = TextsOf(set.Data());
        d.dataRows = set.Rows();
        d.source = set.source;
        d.summaryLine = set.summaryLine;
        d.bins = TextsOf(set.Bins());
        d.binCount = counts[i];
        d.cumulative = TextsOf(set.Cumulative());
        d.offPaper = w.OffPaper()[static_cast<std::size_t>(i)];
    }
    Controls& c = a.controls;
    const graph::ControlTexts& texts = w.Texts();
    // Any mode but 2 is stored as 1, so a ScaleMode of 0 also goes into the file as 1.
    c.scale = state.ScaleMode == 2 ? 2 : 1;
    c.coefficient[0] = texts.logCoefficient;
    c.coefficient[1] = texts.linearCoefficient;
    // The last accepted text is kept beside the typed one, because OpenInto falls back to it when
    // the typed text cannot be used.
    for (int i = 0; i < 2; ++i) c.acceptedCoefficient[i] = w.acceptedCoefficient[i];
    for (std::size_t i = 0; i < 3; ++i) {
        c.colour[i] = texts.colour[i];
        c.marker[i] = texts.marker[i];
        c.width[i] = texts.width[i];
        c.acceptedWidth[i] = w.acceptedWidth[i];
        c.shown[i] = w.Set(DataSetAt(i)).shown;
    }
    c.brightness = w.brightness;
    // The scale tables stay out of the analysis; PutShared fills them in from the workspace being
    // opened into.
    a.state = WithoutScaleTables(state);
    a.graph = w.Graph();
    a.points = w.Points();
    a.approximation = TextsOf(w.Approximation());
    a.share = w.SplitResult().share;
    const std::optional<DataSetId> splitSet = w.SplitResult().dataSet;
    // This is an index, while a.partition.dataSet below is a number. Here 0 also results when
    // there is no split, so only the latter tells the two cases apart.
    a.partitionDataSet = splitSet ? static_cast<std::int32_t>(IndexOf(*splitSet)) : 0;
    // Each SeriesActive field counts as drawn only when it holds its own data set's number, hence
    // the comparisons with 1, 2 and 3.
    a.graphShown = state.SeriesActive1 == 1 || state.SeriesActive2 == 2 || state.SeriesActive3 == 3;
    // The box "Две совокупности" as "Разделить" leaves it, and "Показать на графике".
    const core::SplitState& split = w.SplitResult();
    a.partition.dataSet = split.dataSet ? NumberOf(*split.dataSet) : 0;
    a.partition.split = split.layer;
    // The message is kept only for a data set that was chosen but gave no layer. With a layer it
    // is left out, and PutShared clears it in the box.
    if (!split.layer && split.dataSet) a.partition.text = split.problem;
    a.partition.showOnGraph = split.showOnGraph;
    a.report = w.reportChoices;
    const core::MixtureState& mixture = w.Mixture();
    a.mixture.dataSet = NumberOf(mixture.dataSet);
    a.mixture.populations = mixture.populations;
    a.mixture.bootstrap = mixture.bootstrap;
    a.mixture.seed = mixture.seed;
    a.mixture.showOnGraph = mixture.showOnGraph;
    a.mixture.result = mixture.result;
    const core::TopCutState& topCut = w.TopCut();
    a.topCut.dataSet = NumberOf(topCut.dataSet);
    a.topCut.typed = topCut.typed;
    a.topCut.bootstrap = topCut.bootstrap;
    a.topCut.seed = topCut.seed;
    a.topCut.applied = topCut.applied;
    a.topCut.result = topCut.result;
    return a;
}

void PutShared(core::Workspace& w, const Analysis& a) {
    for (int i = 0; i < 3; ++i) {
        core::DataSetSlot& set = w.Set(DataSetAt(static_cast<std::size_t>(i)));
        const DataSet& d = a.dataSets[i];
        const auto k = static_cast<std::size_t>(i);
        // The grids and the row count go in before the statistics below, which are computed from
        // the slot's Data and Cumulative grids and not from the analysis.
        PutTexts(set.Data(), d.data);
        PutTexts(set.Bins(), d.bins);
        PutTexts(set.Cumulative(), d.cumulative);
        set.Rows() = d.dataRows;
        w.OffPaper()[k] = d.offPaper;
        // The file keeps what fell off the paper for a data set that was calculated; its
        // statistics come again from the rows and boundaries of that calculation.
        w.Statistics()[k] =
            d.offPaper ? steps::StatisticsOfTables(
                             set.Data(), d.dataRows, set.Cumulative(), d.binCount,
                             static_cast<analysis::NonPositiveRule>(d.source.nonPositiveRule))
                       : std::nullopt;
    }
    // The workspace's current state is passed in as the source of the scale tables, so they
    // survive while the rest comes from the analysis.
    w.State() = WithScaleTables(a.state, w.State());
    w.Graph() = a.graph;
    w.Points() = a.points;
    PutTexts(w.Approximation(), a.approximation);
    w.SplitResult().share = a.share;
    // The split as the box showed it; without one, the box's text or its starting hint.
    w.ForgetSplit();
    core::SplitState& split = w.SplitResult();
    const PartitionBox& box = a.partition;
    split.dataSet = DataSetOfNumber(box.dataSet);
    split.layer = box.split;
    // The table is not stored; it is made again from the layer's data set, axis and partition.
    if (box.split)
        split.table = PartitionTable(static_cast<DataSetId>(box.split->dataSet), box.split->axis,
                                     box.split->partition);
    // With a split the message is cleared, with a stored text it is replaced, and with neither it
    // stays as ForgetSplit left it.
    if (box.split)
        split.problem.clear();
    else if (!box.text.isEmpty())
        split.problem = box.text;
    split.showOnGraph = box.showOnGraph;
    w.reportChoices = a.report;
    // "Смесь" as it was left, its fit shown and drawn again without fitting.
    core::MixtureState& mixture = w.Mixture();
    // A number that names no data set falls back to General, whereas the split above may stay
    // without one.
    mixture.dataSet = DataSetOfNumber(a.mixture.dataSet).value_or(DataSetId::General);
    mixture.populations = a.mixture.populations;
    mixture.bootstrap = a.mixture.bootstrap;
    mixture.seed = a.mixture.seed;
    mixture.showOnGraph = a.mixture.showOnGraph;
    mixture.result = a.mixture.result;
    // "Ураганные пробы" as it was left, its tables and applied cap shown without computing.
    core::TopCutState& topCut = w.TopCut();
    topCut.dataSet = DataSetOfNumber(a.topCut.dataSet).value_or(DataSetId::General);
    topCut.typed = a.topCut.typed;
    topCut.bootstrap = a.topCut.bootstrap;
    topCut.seed = a.topCut.seed;
    topCut.applied = a.topCut.applied;
    topCut.result = a.topCut.result;
}

// The rules are stored as plain numbers inside the source and are cast back to their enums here
// without a range check, so they must already be valid values.
void PutSources(core::Workspace& w, const Analysis& a) {
    for (int i = 0; i < 3; ++i) {
        core::DataSetSlot& set = w.Set(DataSetAt(static_cast<std::size_t>(i)));
        const DataSet& d = a.dataSets[i];
        set.source = d.source;
        set.summaryLine = d.summaryLine;
        set.rules.belowLimit = static_cast<analysis::BelowLimitRule>(d.source.belowLimitRule);
        set.rules.missing = static_cast<analysis::MissingRule>(d.source.missingRule);
        set.rules.nonPositive = static_cast<analysis::NonPositiveRule>(d.source.nonPositiveRule);
        set.rules.trimBelow = d.source.trimBelow;
        set.rules.trimAbove = d.source.trimAbove;
    }
}

void OpenInto(core::Workspace& w, const Analysis& a) {
    w.Reset();
    PutShared(w, a);
    PutSources(w, a);
    for (int i = 0; i < 3; ++i)
        w.Set(DataSetAt(static_cast<std::size_t>(i))).shown = a.controls.shown[i];
    const Controls& c = a.controls;
    graph::ControlTexts& texts = w.Texts();
    // A coefficient box whose text cannot draw draws with the last one that could.
    for (int i = 0; i < 2; ++i) w.acceptedCoefficient[i] = c.acceptedCoefficient[i];
    // A typed text that UsableCoefficient refuses is replaced in the box itself by the accepted
    // one, so the typed text is gone after opening.
    texts.logCoefficient =
        graph::UsableCoefficient(c.coefficient[0]) ? c.coefficient[0] : c.acceptedCoefficient[0];
    texts.linearCoefficient =
        graph::UsableCoefficient(c.coefficient[1]) ? c.coefficient[1] : c.acceptedCoefficient[1];
    for (std::size_t i = 0; i < 3; ++i) {
        texts.colour[i] = c.colour[i];
        texts.marker[i] = c.marker[i];
        w.acceptedWidth[i] = c.acceptedWidth[i];
        // Only a blank width falls back: two spaces give the accepted width, while any other text
        // is put back as typed.
        texts.width[i] = c.width[i].trimmed().isEmpty() ? c.acceptedWidth[i] : c.width[i];
    }
    w.brightness = c.brightness;
    // Drawn afresh, as opening an analysis in the windows draws it.
    graph::PrepareGraphCanvas(w.State(), w.Canvas());
    w.Redraw();
    // Sent last, when the state, the controls and the picture are all in place.
    w.Tell(core::kAll);
}

}  // namespace project
