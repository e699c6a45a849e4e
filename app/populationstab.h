#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "graph/populations.h"
#include "graph/splitlayer.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// One stored segment as the tab lists it.
struct SegmentRow {
    int dataSet = 0;  // 1 general population, 2 sample 1, 3 sample 2
    int number = 0;   // the selection's number
    graph::SegmentReading reading;
};

// Everything the tab shows besides the partition, gathered from the program's state.
struct PopulationsView {
    graph::Axis axis = graph::Axis::Logarithmic;
    QString coefficientProblem;  // not empty: the coefficient of the axis is no number
    std::vector<SegmentRow> segments;
    std::array<std::optional<graph::OffPaper>, 3> offPaper;  // after each data set's calculation
};

// The tab "Популяции": the parameters behind each segment, the two-population partition of a
// bent curve, and what fell off the paper. It only shows; the main window fills it.
class PopulationsTab : public QWidget {
    Q_OBJECT
  public:
    explicit PopulationsTab(QWidget* parent = nullptr);

    void ShowView(const PopulationsView& view);
    void ShowPartition(int dataSet, graph::Axis axis, const graph::Partition& partition);
    // dataSet: the data set the text is about, 0 for none.
    void ShowPartitionProblem(const QString& text, int dataSet = 0);
    // The data set is no longer shown: a split result of it gives way to the starting hint.
    void ForgetPartitionOf(int dataSet);
    // The split that the picture draws: the last one that bent, while "Показать на графике"
    // is ticked; none otherwise.
    std::optional<graph::SplitLayer> SplitOnGraph() const;

    // The tab's tables as rows of cells: a title row before each table, an empty row between.
    QList<QStringList> Tables() const;

    QGroupBox* GroupBoxSegments;
    QTableWidget* SegmentTable;
    QLabel* SegmentHint;
    QGroupBox* GroupBoxPartition;
    QComboBox* PartitionDataSet;
    QLineEdit* ShareEdit;
    QPushButton* PartitionButton;  // "Разделить"
    QCheckBox* ShowOnGraph;        // "Показать на графике", off at the start
    QLabel* PartitionSummary;
    QTableWidget* PartitionTable;
    QGroupBox* GroupBoxOffPaper;
    QTableWidget* OffPaperTable;
    QLabel* OffPaperHint;
    QPushButton* CopyButton;     // "Копировать"
    QPushButton* SaveCsvButton;  // "Сохранить CSV..."
    QPushButton* ReportButton;   // "Отчёт..."

  private:
    void ShowPartitionHint();

    QString partitionTitle_;
    int partitionDataSet_ = 0;  // whose split result the partition box shows, 0 for none
    std::optional<graph::SplitLayer> split_;  // the split shown, when it bent
};

// Names of the data sets as the tab writes them.
QString DataSetName(int dataSet);

// Four significant digits, the locale's separator: the paper's own precision.
QString PaperNumber(double value);

// Tab-separated text of rows of cells, for the clipboard.
QString TabSeparated(const QList<QStringList>& rows);
// ";"-separated text, fields quoted where they hold ";", quotes or line breaks.
QString SemicolonSeparated(const QList<QStringList>& rows);
