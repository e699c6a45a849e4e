#pragma once

// The program's work without a window: everything the windows share (the main state, the graph
// window's fields, the points window's series, the three data sets' grids, the controls' texts,
// the selections, the approximation grid and the split), and the user's verbs on it. The windows
// and velmora-batch take this one road; the windows read their widgets, call a verb, and show
// what the signal says changed.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/import.h"
#include "analysis/mixture.h"
#include "analysis/populations.h"
#include "analysis/statistics.h"
#include "analysis/topcut.h"
#include "core/drag.h"
#include "graph/graphdata.h"
#include "graph/mixturelayer.h"
#include "graph/plotseries.h"
#include "graph/splitlayer.h"
#include "graph/topcutlayer.h"
#include "platform/canvas.h"
#include "platform/grid.h"
#include "project/analysis.h"
#include "report/report.h"
#include "state/dataset.h"
#include "state/mainstate.h"
#include "steps/populationtables.h"
#include "steps/statisticstables.h"

namespace core {

// What a verb changed, for the windows to show anew; any mix of these.
enum Change : unsigned {
    kData = 1u << 0,         // a data grid, its rows or the line under it
    kBins = 1u << 1,         // a bin grid or its count
    kPicture = 1u << 2,      // the picture must be drawn again
    kPopulations = 1u << 3,  // the tables of "Популяции" and "Статистика"
    kControls = 1u << 4,     // the texts of "Параметры", the scale, the check boxes
    kSplit = 1u << 5,        // the split or "Показать на графике"
    kMixture = 1u << 6,      // the populations by maximum likelihood of "Смесь"
    kTopCut = 1u << 7,       // the top-cut workbench of "Ураганные пробы"
    kAll = (1u << 8) - 1,
};

// One data set: its grids as cell stores, where its rows came from and what its last import and
// calculation found. The grids and the row count are the slot's own unless a window shows its
// own grids (Workspace::ShowIn).
struct DataSetSlot {
    platform::Grid& Data() { return Pick(data_, ownData_); }
    const platform::Grid& Data() const { return Pick(data_, ownData_); }
    platform::Grid& Bins() { return Pick(bins_, ownBins_); }
    const platform::Grid& Bins() const { return Pick(bins_, ownBins_); }
    // The hidden cumulative table of the last calculation.
    platform::Grid& Cumulative() { return Pick(cumulative_, ownCumulative_); }
    const platform::Grid& Cumulative() const { return Pick(cumulative_, ownCumulative_); }
    // The data rows of the last import.
    int& Rows() { return rows_ != nullptr ? *rows_ : ownRows_; }
    int Rows() const { return rows_ != nullptr ? *rows_ : ownRows_; }

    project::ImportSource source;
    analysis::AssayRules rules;  // the rules of the last import
    QString summaryLine;         // the line under the data grid
    analysis::AssaySummary importSummary;
    bool shown = false;  // the data set's check box on "Параметры"

    // A window's grid when one is given, else the slot's own.
    static platform::Grid& Pick(platform::Grid* shown, platform::MemoryGrid& own) {
        return shown != nullptr ? *shown : own;
    }
    static const platform::Grid& Pick(const platform::Grid* shown,
                                      const platform::MemoryGrid& own) {
        return shown != nullptr ? *shown : own;
    }

  private:
    friend class Workspace;
    platform::MemoryGrid ownData_, ownBins_, ownCumulative_;
    int ownRows_ = 0;
    platform::Grid* data_ = nullptr;
    platform::Grid* bins_ = nullptr;
    platform::Grid* cumulative_ = nullptr;
    int* rows_ = nullptr;
};

// The grids and the row count of a data set as a window shows them.
struct ShownGrids {
    platform::Grid* data = nullptr;
    platform::Grid* bins = nullptr;
    platform::Grid* cumulative = nullptr;
    int* rows = nullptr;
};

// The split of "Популяции": the last "Разделить" and "Показать на графике".
struct SplitState {
    std::optional<DataSetId> dataSet;    // the data set the result is about, if any
    QString share;                       // the typed share, as the box held it
    std::optional<PartitionText> table;  // when the curve bent
    QString problem;                     // why it did not, or the starting hint
    std::optional<graph::SplitLayer> layer;
    bool showOnGraph = false;  // "Показать на графике"
};

// The populations by maximum likelihood of "Смесь": the tab's choices, the last result and
// whether the picture draws it.
struct MixtureState {
    DataSetId dataSet = DataSetId::General;
    int populations = 0;  // 0: "auto", else 1..4
    int bootstrap = 200;  // B; 0: none
    std::uint64_t seed = 1;
    // The last fit of `dataSet`, of its rows as they were then.
    std::optional<analysis::MixtureResult> result;
    bool showOnGraph = false;  // the tab's "Показать на графике"
};

// The top-cut workbench of "Ураганные пробы": the tab's choices, the last result and the cap
// applied as a what-if.
struct TopCutState {
    DataSetId dataSet = DataSetId::General;
    QString typed;        // the caps typed, as the box held them: "5;8;12,5"
    int bootstrap = 200;  // B of the mean's bootstrap; 0: none
    std::uint64_t seed = 1;
    // The last workbench of `dataSet`, of its rows as they were then.
    std::optional<analysis::TopCutResult> result;
    // The cap applied as a what-if: drawn on the paper as a vertical line, its statistics shown
    // beside the raw ones. The data are not changed.
    std::optional<double> applied;
};

// A data set's rows as the top-cut workbench reads them: weights and contents in elements 1..n
// as the calculation reads the data grid, the import's holes (element i for row i, or none) and
// the rule of contents at or below 0.
struct TopCutRows {
    std::vector<double> weights{0.0};
    std::vector<double> contents{0.0};
    int n = 0;
    std::vector<std::int32_t> holes;
    analysis::NonPositiveRule rule = analysis::NonPositiveRule::BelowFirstBound;
};

// The caps typed into a box or given to --top-cut: numbers separated by ";", with either
// decimal separator, each above 0. None for a text that is not such a list; an empty text is an
// empty list.
std::optional<std::vector<double>> ReadTypedCaps(const QString& text);

// One data set as the legend of a report reads it.
struct LegendSource {
    bool drawn = false;  // ticked, with rows, calculated and drawn
    QString source;      // the file its rows came from
    const std::optional<analysis::DataSetStatistics>* statistics = nullptr;
    int rows = 0;
    const platform::Grid* data = nullptr;
    double mean = 0.0;
};

// The legend of a report from the drawn data sets: the statistics of each one's calculation, or,
// for an opened analysis whose data grid no longer reads as numbers, its rows, their weight as
// the grid holds it and the picture's mean. The window's report and both forms of
// velmora-batch take it from here.
std::vector<report::LegendEntry> LegendOf(const std::array<LegendSource, 3>& sources);

class Workspace : public QObject {
    Q_OBJECT
  public:
    // How a workspace begins: with the start values of every window, or with every field zero
    // and every array empty, as the main window's is until its FormCreate.
    enum class Begin { AtStartValues, Empty };
    explicit Workspace(Begin begin = Begin::AtStartValues);
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The windows' own grids, row counts, approximation grid and picture stand for the
    // workspace's: every verb reads and writes them. `prepareGraph` is the graph window's
    // preparation (its size, shown in front, the picture cleared), after which a build and a fit
    // draw on `canvas`; the window's timer then redraws.
    void ShowIn(const std::array<ShownGrids, 3>& grids, platform::Grid& approximation,
                std::function<void()> prepareGraph, std::function<platform::Canvas&()> canvas);

    // "Открыть" (or "Загрузить") of data set 1..3: its rows by the rules, all or nothing.
    // Throws platform::Error with the window's message.
    void Import(DataSetId dataSet, const analysis::AssayRequest& request,
                const analysis::AssayRules& rules);
    // The same with the rows already read (on the import dialog's thread, or by its preview):
    // the grids, the row counts and buffers, the line under the grid and where the rows came
    // from. `texts` are the grid's texts made beforehand from the rows, or none.
    void Import(DataSetId dataSet, const analysis::AssayRequest& request,
                const analysis::AssayRules& rules, const analysis::AssayRows& read,
                analysis::ImportTexts texts = {});
    // The user changed data row `row` (from 1) of a data set's grid by typing: the row no
    // longer holds what the import read, and loses its detection limit; the header row (0)
    // holds none. Row -1: rows or columns were moved by hand, and every row loses it.
    void DataEditedByHand(DataSetId dataSet, int row);
    // The boundaries typed into a bin grid (bounds[1..m]), then the move out of its last cell.
    void SetBins(DataSetId dataSet, const std::vector<double>& bounds);
    // A cell of a bin grid selected: the bin count follows the grid.
    void SelectBinCell(DataSetId dataSet, int col, int row);
    // "Копир. карманы" of sample 1 (2) or sample 2 (3): the general population's bins.
    void CopyBins(DataSetId dataSet);
    // "Карманы по данным..." with `classes`; with `fitCoefficient` on the logarithmic axis the
    // coefficient is then chosen as that dialog chooses it.
    void SetBinsFromData(DataSetId dataSet, int classes, bool fitCoefficient = false);

    // "Логарифмический" or "Линейный" selected.
    void SetScale(XScale scale);
    // A coefficient that can draw typed into its box (0 logarithmic, 1 linear), told at every
    // change of the box's text; a text that cannot draw changes nothing.
    void SetCoefficient(int which, const QString& text);
    // The colour, marker and width texts of a data set's row on "Параметры".
    void SetSeriesTexts(DataSetId dataSet, const QString& colour, const QString& marker,
                        const QString& width);
    // The calculation of a data set and the graph of the axis in force.
    void Calculate(DataSetId dataSet);
    // The graph builder of an axis after the graph preparation: every data set whose flag is on
    // gets its plot series, in data set order.
    void BuildGraph(XScale scale);
    // A data set's check box ticked or cleared: its calculation and the graph, or its series
    // taken off. The data set ticked last owns new selections.
    void SetShown(DataSetId dataSet, bool shown);
    // The data set whose points new selections take, as ticking it last makes it, without a
    // calculation.
    void OwnRanges(DataSetId dataSet);

    // The mouse on the picture: pressed, moved and released at pixel x. The release fits the
    // selection's line; throws platform::Error when the range holds no point of its owner.
    void Press(int x);
    void Move(int x);
    void Release(int x);
    // The fit of the selection just released (the release ends with it).
    void Fit();
    // Delete on the graph: the samples' selections go while their boxes are ticked.
    void DeleteSampleSelections();
    // Ctrl+Z: the newest segment still drawn goes. False when there is none.
    bool UndoLastSegment();

    // "Разделить" of a data set with the share typed (empty: the curve's own); throws
    // platform::Error for a share outside 0..100. The partition, or the reason it does not bend.
    graph::Partition Split(std::optional<DataSetId> dataSet, const QString& share);
    // The same with the share as a fraction already read (none: the curve's own), and the text
    // the tab keeps for it.
    graph::Partition Split(std::optional<DataSetId> dataSet, std::optional<double> share,
                           const QString& shareText);
    // "Показать на графике".
    void ShowSplit(bool shown);
    // A new or opened analysis: the split result gives way to the tab's hint.
    void ForgetSplit();
    // The split the picture draws: the last one that bent, while it is shown.
    std::optional<graph::SplitLayer> DrawnSplit() const;

    // The populations by maximum likelihood. The rows of a data set as the fit reads them: the
    // data grid's weights and contents, the import's detection limits and holes.
    analysis::MixtureRows MixtureRowsOf(DataSetId dataSet) const;
    // The fit's options for a data set: the axis in force, the tab's choices, and the segments
    // drawn on the data set's points and its split as starts.
    analysis::MixtureOptions MixtureOptionsOf(DataSetId dataSet, int populations, int bootstrap,
                                              std::uint64_t seed) const;
    // A result computed elsewhere (the window's worker thread) kept with its choices.
    void SetMixture(DataSetId dataSet, int populations, int bootstrap, std::uint64_t seed,
                    analysis::MixtureResult result);
    // The whole fit on the calling thread, kept as SetMixture keeps it (velmora-batch).
    const analysis::MixtureResult& FitMixture(DataSetId dataSet, int populations, int bootstrap,
                                              std::uint64_t seed,
                                              const analysis::MixtureProgress& progress = {});
    // The tab's "Показать на графике".
    void ShowMixture(bool shown);
    MixtureState& Mixture() { return mixture_; }
    const MixtureState& Mixture() const { return mixture_; }
    // The mixture the picture and the report draw: the fit, when it has no problem, while it is
    // shown and its data set is drawn.
    std::optional<graph::MixtureLayer> DrawnMixture() const;

    // The top-cut workbench. The rows of a data set as it reads them.
    TopCutRows TopCutRowsOf(DataSetId dataSet) const;
    // Its options: the caps of the upper threshold of this data set's populations by
    // likelihood (the highest threshold with a value, with its interval), of the upper ends of
    // the segments drawn on its points, and the typed ones; the bootstrap's B and seed.
    analysis::TopCutOptions TopCutOptionsOf(DataSetId dataSet, const std::vector<double>& typed,
                                            int bootstrap, std::uint64_t seed) const;
    // A result computed elsewhere (the window's worker thread) kept with its choices; a cap
    // applied before stays applied.
    void SetTopCut(DataSetId dataSet, const QString& typed, int bootstrap, std::uint64_t seed,
                   analysis::TopCutResult result);
    // The whole workbench on the calling thread (velmora-batch); throws platform::Error for a
    // typed text that is not a list of caps.
    const analysis::TopCutResult& ComputeTopCut(DataSetId dataSet, const QString& typed,
                                                int bootstrap, std::uint64_t seed,
                                                const analysis::TopCutProgress& progress = {});
    // A cap applied as a what-if, or none.
    void ApplyCap(std::optional<double> cap);
    TopCutState& TopCut() { return topCut_; }
    const TopCutState& TopCut() const { return topCut_; }
    // The cap the picture and the report draw: the one applied, while the workbench has a result
    // without a problem and its data set is drawn.
    std::optional<graph::TopCutLayer> DrawnTopCut() const;
    // The report's top-cut table after its other tables and the chart of the cumulative CV,
    // while a cap is drawn.
    void AddTopCutTables(report::ReportContent& content) const;

    // The redraw of the graph window's timer, onto the workspace's own picture or a window's.
    void Redraw();
    void Redraw(platform::Canvas& canvas);
    const QImage& Picture() const { return canvas_.Image(); }
    platform::BitmapCanvas& Canvas() { return canvas_; }
    // For a run that neither shows nor saves the picture (velmora-batch without --picture):
    // from here on the verbs compute everything as before but draw nothing, so that no font is
    // loaded and no pixel painted; Picture() stays white. A new analysis keeps this.
    void DrawNothing() { drawNothing_ = true; }

    // What "Популяции" shows besides the split; its tables as rows of cells (what "Сохранить
    // CSV..." writes); the "Статистика" tab's tables.
    PopulationsView Populations() const;
    QList<QStringList> Tables() const;
    QList<QStringList> StatisticsTables() const;
    // The inputs and the legend of a report.
    report::PictureInputs PictureInputs() const;
    std::vector<report::LegendEntry> Legend() const;
    // The picture with its legend and, when asked, the tables of "Популяции".
    report::ReportContent ReportContent(bool withTables) const;
    // The report as this analysis's choices make it: their title, unit and tables; without
    // choices, no title, "%" and the tables.
    report::ReportContent ChosenReportContent() const;
    // The page and resolution of those choices; without choices, A4 at 300 dpi.
    report::PageOptions ChosenPageOptions() const;

    // Everything back to the start values: "Новый".
    void Reset();

    // The shared fields, by the names the windows give them.
    MainState& State() { return state_; }
    const MainState& State() const { return state_; }
    graph::GraphFields& Graph() { return window_; }
    const graph::GraphFields& Graph() const { return window_; }
    graph::PointsData& Points() { return points_; }
    const graph::PointsData& Points() const { return points_; }
    graph::ControlTexts& Texts() { return texts_; }
    const graph::ControlTexts& Texts() const { return texts_; }
    DataSetSlot& Set(DataSetId dataSet) { return sets_[IndexOf(dataSet)]; }
    const DataSetSlot& Set(DataSetId dataSet) const { return sets_[IndexOf(dataSet)]; }
    platform::Grid& Approximation() { return DataSetSlot::Pick(approximationAt_, approximation_); }
    const platform::Grid& Approximation() const {
        return DataSetSlot::Pick(approximationAt_, approximation_);
    }
    StatisticsOfDataSets& Statistics() { return statistics_; }
    const StatisticsOfDataSets& Statistics() const { return statistics_; }
    SplitState& SplitResult() { return split_; }
    const SplitState& SplitResult() const { return split_; }
    // What fell off the paper in each data set's last calculation.
    std::array<std::optional<graph::OffPaper>, 3>& OffPaper() { return offPaper_; }
    const std::array<std::optional<graph::OffPaper>, 3>& OffPaper() const { return offPaper_; }
    // The coefficient texts that drew last and the width texts used while a box is empty.
    QString acceptedCoefficient[2] = {QStringLiteral("1"), QStringLiteral("1")};
    QString acceptedWidth[3] = {QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("2")};
    int brightness = 0;  // the brightness scroll bar's position
    // The report's choices made for this analysis; none until "Отчёт..." was used for it.
    std::optional<project::ReportSettings> reportChoices;

    // Whether the data set is ticked, calculated, with rows and bins: drawn on the picture.
    bool Drawn(DataSetId dataSet) const;

    // Tells what a verb changed; a verb that throws may still have changed something.
    void Tell(unsigned what) { emit Changed(what); }

  signals:
    void Changed(unsigned what);

  private:
    void Start();
    void BuildGraphOfCurrentScale();
    void RecalculateShown();
    void ResetSelections(std::initializer_list<int> series, int marker);
    void ForgetSplitOf(DataSetId dataSet);
    int BinCount(DataSetId dataSet) const;
    std::int32_t& BinCountField(DataSetId dataSet);

    MainState state_;
    graph::GraphFields window_;
    graph::PointsData points_;
    std::array<DataSetSlot, 3> sets_;
    platform::MemoryGrid approximation_;
    platform::Grid* approximationAt_ = nullptr;
    std::function<void()> prepareGraph_;
    std::function<platform::Canvas&()> canvasAt_;
    platform::Canvas& DrawingCanvas() { return canvasAt_ ? canvasAt_() : OwnCanvas(); }
    platform::Canvas& OwnCanvas() {
        return drawNothing_ ? static_cast<platform::Canvas&>(nothing_) : canvas_;
    }
    std::array<std::optional<graph::OffPaper>, 3> offPaper_;
    StatisticsOfDataSets statistics_;
    graph::ControlTexts texts_;
    SplitState split_;
    MixtureState mixture_;
    TopCutState topCut_;
    platform::BitmapCanvas canvas_;
    bool drawNothing_ = false;
    platform::NullCanvas nothing_;
    DragMachine Drag() { return DragMachine(state_, window_, points_, Approximation()); }
};

}  // namespace core
