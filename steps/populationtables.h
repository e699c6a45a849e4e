#pragma once

// The texts of the "Популяции" tab's tables, made from the program's state without a window: the
// tab shows them, copies them and writes them as CSV, and the batch runs write the same CSV.

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "analysis/populations.h"
#include "state/dataset.h"

// One stored segment as the tab lists it.
struct SegmentRow {
    DataSetId dataSet = DataSetId::General;
    int number = 0;  // the selection's number
    graph::SegmentReading reading;
};

// Everything the tab shows besides the partition, gathered from the program's state.
struct PopulationsView {
    XScale axis = XScale::Logarithmic;
    QString coefficientProblem;  // not empty: the coefficient of the axis is no number
    std::vector<SegmentRow> segments;
    std::array<std::optional<graph::OffPaper>, 3> offPaper;  // after each data set's calculation
};

// A table: its column headers and its rows of cells.
struct TableText {
    QStringList headers;
    QList<QStringList> rows;
};

// The segments' table and the table of what fell off the paper.
TableText SegmentsTable(const PopulationsView& view);
TableText OffPaperTable(const std::array<std::optional<graph::OffPaper>, 3>& offPaper);
// The split of a curve that bends: its one-line summary and the table of A and B.
struct PartitionText {
    QString summary;
    TableText table;
};
PartitionText PartitionTable(DataSetId dataSet, XScale axis, const graph::Partition& partition);

// The tab's tables as rows of cells: a title row before each table ("Отрезки", "Две
// совокупности" with the split's summary after ". " when there is one, "За пределами графика"),
// then its headers and rows; an empty row between tables. A table without columns has its title
// row only.
QList<QStringList> TablesText(const TableText& segments, const QString& partitionSummary,
                              const TableText& partition, const TableText& offPaper);

// Names of the data sets as the tab writes them.
QString DataSetName(DataSetId dataSet);

// Four significant digits, the locale's separator: the paper's own precision.
QString PaperNumber(double value);

// The boundaries beyond one end of the X axis: their count, then their range as the bin grid
// writes boundaries, "3 (0,06–0,1)", or the one boundary, "1 (0,06)"; "0" when there are none.
QString BeyondAxisText(const graph::BeyondAxis& beyond);

// Tab-separated text of rows of cells, for the clipboard.
QString TabSeparated(const QList<QStringList>& rows);
// ";"-separated text, fields quoted where they hold ";", quotes or line breaks.
QString SemicolonSeparated(const QList<QStringList>& rows);
