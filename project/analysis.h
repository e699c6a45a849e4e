#pragma once

// Everything an analysis file holds, as plain values: what brings the program back exactly as
// it was. No window, no database: the windows fill it and read it (app/), the file layer saves
// and loads it.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/mixture.h"
#include "analysis/populations.h"
#include "analysis/topcut.h"
#include "graph/graphdata.h"
#include "graph/splitlayer.h"
#include "platform/grid.h"
#include "state/mainstate.h"

// Field by field, the scale tables included.
bool operator==(const MainState& a, const MainState& b);
namespace graph {
bool operator==(const OffPaper& a, const OffPaper& b);
}

namespace project {

// The texts of consecutive rows of one grid column: UTF-8 back to back and where each text
// ends. A million rows are two allocations, not a million.
struct TextColumn {
    std::string chars;
    std::vector<std::uint32_t> ends;

    std::size_t Rows() const { return ends.size(); }
    std::string_view Text(std::size_t row) const;
    QString QText(std::size_t row) const;
    void Append(std::string_view utf8);
    void Append(const QString& text);
    bool operator==(const TextColumn&) const = default;
};

// The main state as the file keeps it: the scale tables are built at every start and are left
// out; and a kept state with the scale tables of the running program put back.
MainState WithoutScaleTables(MainState state);
MainState WithScaleTables(MainState kept, const MainState& running);

// The texts of a grid's visible cells, columns 0 .. ColCount-1 and rows 0 .. RowCount-1, and
// how many of the first columns and rows are fixed (0 .. count - 1, 0 for an empty grid).
struct GridTexts {
    std::int32_t colCount = 0;
    std::int32_t rowCount = 0;
    std::int32_t fixedCols = 0;
    std::int32_t fixedRows = 0;
    std::vector<TextColumn> columns;  // colCount columns of rowCount texts each

    QString Cell(int col, int row) const;
    bool operator==(const GridTexts&) const = default;
};

// Where a data set was imported from and by which rules, as the import dialog's boxes said.
struct ImportSource {
    QString path;   // the file; empty when the data set was typed or never imported
    QString sheet;  // the box texts: sheet number, first row, the two columns
    QString firstRow;
    QString weightColumn;
    QString contentColumn;
    std::int32_t belowLimitRule = 0;  // analysis::BelowLimitRule as a number
    std::int32_t missingRule = 0;     // analysis::MissingRule as a number
    // How the rows were read: analysis::WeightForm as a number, the To and hole columns, the
    // composite length (0: none), the filters (column and values; every one holds), the
    // trimming limits and analysis::NonPositiveRule as a number. Files without them read as
    // the defaults, which are today's reading.
    std::int32_t weightForm = 0;
    QString toColumn;
    QString holeColumn;
    double compositeLength = 0.0;
    std::vector<std::pair<QString, QStringList>> filters;
    double trimBelow = -1.0e21;
    double trimAbove = 1.0e21;
    std::int32_t nonPositiveRule = 0;
    // The hole of each imported row (element 0 unused; k names holeNames[k - 1]); empty
    // without a hole column.
    std::vector<std::int32_t> holes;
    QStringList holeNames;
    // The detection limit x of each imported row read from "<x" (element 0 unused), 0 for the
    // others and for a row edited by hand since; empty when there is none.
    std::vector<double> limits;
    bool operator==(const ImportSource&) const = default;
};

// One data set: its data grid, where it came from, its bins and its cumulative table.
struct DataSet {
    GridTexts data;             // the data grid as shown, hand corrections included
    std::int32_t dataRows = 0;  // the data rows counted by the import
    ImportSource source;
    QString summaryLine;  // the line under the data grid
    GridTexts bins;       // the bin grid
    std::int32_t binCount = 0;
    GridTexts cumulative;       // the hidden cumulative table of the last calculation
    bool editedByHand = false;  // the data grid changed by typing since its last import
    // What the data set's last calculation left off the paper, if it was calculated.
    std::optional<graph::OffPaper> offPaper;
    bool operator==(const DataSet&) const = default;
};

// The controls of "Параметры", as texts and positions.
struct Controls {
    std::int32_t scale = 1;          // 1 logarithmic X axis, 2 linear
    QString coefficient[2];          // the two coefficient boxes' texts
    QString acceptedCoefficient[2];  // the last coefficient texts that could draw
    QString colour[3];
    QString marker[3];
    QString width[3];
    QString acceptedWidth[3];               // the width texts used while a box is empty
    std::int32_t brightness = 0;            // the brightness scroll bar's position
    bool shown[3] = {false, false, false};  // the three data sets' check boxes
    bool operator==(const Controls&) const = default;
};

// The box "Две совокупности" of "Популяции" as it was left: the split it shows, or the text it
// shows instead, and "Показать на графике".
struct PartitionBox {
    std::int32_t dataSet = 0;                // whose result the box shows (1 .. 3), 0 for none
    std::optional<graph::SplitLayer> split;  // the split shown, when the curve bent
    QString text;  // without a split: why there is none; empty: the box's starting hint
    bool showOnGraph = false;
    bool operator==(const PartitionBox&) const;
};

// The choices of "Отчёт...": what it writes around the picture and how it makes the page. The
// content axis is titled from the unit ("Содержание, <unit>"), the probability axis always the
// same.
struct ReportSettings {
    QString title;
    QString unit = QStringLiteral("%");
    bool tables = false;                     // the "Популяции" tables under the plot
    QString format = QStringLiteral("PDF");  // "PDF", "PNG" or "SVG"
    QString page = QStringLiteral("A4");     // "A4" or "Letter"
    std::int32_t dotsPerInch = 300;          // PNG: 150, 300 or 600
    bool operator==(const ReportSettings&) const = default;
};

// The tab "Смесь" as it was left: its choices, "Показать на графике" and the last fit, kept
// whole so that a reopened analysis shows the same table and picture without fitting again.
struct MixtureBox {
    std::int32_t dataSet = 1;      // the data set chosen, 1 .. 3
    std::int32_t populations = 0;  // 0 "авто", else 1 .. 4
    std::int32_t bootstrap = 200;  // B; 0: none
    std::uint64_t seed = 1;
    bool showOnGraph = false;
    std::optional<analysis::MixtureResult> result;  // none until "Рассчитать" ended
    bool operator==(const MixtureBox&) const = default;
};

// The tab "Ураганные пробы" as it was left: its choices, the cap applied as a what-if and the
// last workbench, kept whole so that a reopened analysis shows the same tables without computing.
struct TopCutBox {
    std::int32_t dataSet = 1;  // the data set chosen, 1 .. 3
    QString typed;             // "Свои пороги" as the box held it
    std::int32_t bootstrap = 200;
    std::uint64_t seed = 1;
    std::optional<double> applied;
    std::optional<analysis::TopCutResult> result;  // none until "Рассчитать" ended
};
bool operator==(const TopCutBox& a, const TopCutBox& b);

struct Analysis {
    DataSet dataSets[3];  // general population, sample 1, sample 2
    Controls controls;
    // The main window's run-time fields; the scale tables are rebuilt at start and are not kept.
    MainState state;
    graph::GraphFields graph;           // the graph window's fields, selections included
    graph::PointsData points;           // plot series and the selections' fitted lines
    GridTexts approximation;            // the points window's grid of the last range
    QString share;                      // the typed share of the "Популяции" tab
    std::int32_t partitionDataSet = 0;  // the data set chosen there (index in its list)
    bool graphShown = false;
    PartitionBox partition;
    // The report's choices made for this analysis; none until "Отчёт..." was used for it, and
    // then the program's last choices hold.
    std::optional<ReportSettings> report;
    MixtureBox mixture;
    TopCutBox topCut;
};

bool operator==(const Analysis& a, const Analysis& b);

// The main state as the file keeps it: the scale tables are built at every start and are left
// out; and a kept state with the scale tables of the running program put back.
MainState WithoutScaleTables(MainState state);
MainState WithScaleTables(MainState kept, const MainState& running);

// The texts of a grid's visible cells, and a grid made to hold exactly these texts (the texts of
// its hidden rows and columns go too).
GridTexts TextsOf(const platform::Grid& grid);
void PutTexts(platform::Grid& grid, const GridTexts& texts);

}  // namespace project
