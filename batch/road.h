#pragma once

// The main window's road for the general population, taken without a window: import, bins, the
// axis and its coefficient, the tick of "Ген. совокупн.", the redraw, and the split of
// "Популяции". Each step is the program's own (the same functions the windows call, in the same
// order), so that the picture is the window's, bit for bit.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "analysis/import.h"
#include "analysis/populations.h"
#include "analysis/statistics.h"
#include "graph/graphdata.h"
#include "graph/plotseries.h"
#include "graph/splitlayer.h"
#include "platform/canvas.h"
#include "platform/grid.h"
#include "project/analysis.h"
#include "state/mainstate.h"
#include "steps/populationtables.h"

namespace batch {

class Road {
  public:
    // The program's start: the windows' start values.
    Road();

    // "Открыть Excel" and "Открыть" (or "Загрузить" after a preview): the rows of the assay
    // table by the rules, all or nothing. Throws platform::Error with the window's message.
    void Import(const analysis::AssayRequest& request, const analysis::AssayRules& rules);
    // The boundaries typed into the bin grid (bounds[1..m]; bounds[0] is not used), or made from
    // the data as "Карманы по данным..." makes them for the axis in force; with
    // `fitCoefficient` on the logarithmic axis it also sets the coefficient to the one that
    // dialog chooses.
    void SetBins(const std::vector<double>& bounds);
    void SetBinsFromData(int classes, bool fitCoefficient = false);
    // "Линейный" chosen, and the coefficient typed into the axis's box (before the tick).
    void SetAxis(XScale scale, const QString& coefficient);
    // The tick of "Ген. совокупн.": the calculation, the graph and the redraw.
    void Calculate();
    // "Разделить" with the share typed (none: the curve's own); the partition, or the reason
    // it does not bend.
    graph::Partition Split(std::optional<double> share);

    // "Показать на графике": the split drawn over the points from the next redraw on.
    void ShowSplit(bool shown) { showSplit_ = shown; }
    // The redraw of the graph window's timer.
    void RedrawPicture();

    // The picture as "Сохранить рисунок как..." saves it.
    const QImage& Picture() const { return canvas_.Image(); }
    // What "Сохранить CSV..." of "Популяции" writes, as rows of cells.
    QList<QStringList> Tables() const;
    // The analysis as "Сохранить" saves it from the windows.
    project::Analysis Analysis() const;
    // An analysis put back and drawn as opening it in the windows draws it.
    void Open(const project::Analysis& analysis);

    int Rows() const { return rows_[0]; }
    // The line under the data grid after the import, as the window shows it.
    const QString& SummaryLine() const { return summaryLine_; }
    double Mean() const { return state_.MeanContent1; }
    // The statistics and classes of the last calculation (or of an opened analysis's), as the
    // "Статистика" tab shows them and the report's legend gives them; none before either.
    const std::optional<analysis::DataSetStatistics>& Statistics() const { return statistics_; }
    // What the last import found: the rows it skipped and why, the composites it made.
    const analysis::AssaySummary& ImportSummary() const { return importSummary_; }
    // What the last calculation left off the paper; none before it.
    const std::optional<graph::OffPaper>& OffPaper() const { return offPaper_[0]; }
    const graph::ControlTexts& Texts() const { return texts_; }
    MainState& State() { return state_; }
    graph::GraphFields& Window() { return window_; }
    graph::PointsData& Points() { return points_; }
    // The split drawn over the points when the report shows it.
    std::optional<graph::SplitLayer> DrawnSplit() const {
        return showSplit_ ? split_ : std::nullopt;
    }

  private:
    MainState state_;
    graph::GraphFields window_;
    graph::PointsData points_;
    std::array<platform::MemoryGrid, 3> data_, bins_, cumulative_;
    platform::MemoryGrid approximation_;
    std::array<int, 3> rows_{};
    std::array<std::optional<graph::OffPaper>, 3> offPaper_;
    std::optional<analysis::DataSetStatistics> statistics_;
    analysis::NonPositiveRule nonPositive_ = analysis::NonPositiveRule::BelowFirstBound;
    graph::ControlTexts texts_;
    project::ImportSource source_;
    QString summaryLine_;
    analysis::AssaySummary importSummary_;
    int scaleMode_ = 1;
    QString share_;
    std::optional<PartitionText> partition_;
    QString partitionProblem_;
    std::optional<graph::SplitLayer> split_;
    bool showSplit_ = false;
    platform::BitmapCanvas canvas_;
};

}  // namespace batch
