#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "analysis/populations.h"
#include "graph/splitlayer.h"
#include "steps/populationtables.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The tab "Популяции": the parameters behind each segment, the two-population partition of a
// bent curve, and what fell off the paper. It only shows; the main window fills it.
class PopulationsTab : public QWidget {
    Q_OBJECT
  public:
    explicit PopulationsTab(QWidget* parent = nullptr);

    void ShowView(const PopulationsView& view);
    void ShowPartition(DataSetId dataSet, XScale axis, const graph::Partition& partition);
    // dataSet: the data set the text is about, if any.
    void ShowPartitionProblem(const QString& text, std::optional<DataSetId> dataSet = std::nullopt);
    // The data set is no longer shown: a split result of it gives way to the starting hint.
    void ForgetPartitionOf(DataSetId dataSet);
    // A new or opened analysis: the split result of the last one gives way to the starting hint.
    void ForgetPartition() { ShowPartitionHint(); }
    // The split that the picture draws: the last one that bent, while "Показать на графике"
    // is ticked; none otherwise.
    std::optional<graph::SplitLayer> SplitOnGraph() const;

    // What the box "Две совокупности" shows, as an analysis file keeps it: whose result, the
    // split when it bent, and whether it shows its starting hint.
    int PartitionShownFor() const { return partitionDataSet_; }
    const std::optional<graph::SplitLayer>& Split() const { return split_; }
    bool ShowsPartitionHint() const { return startHint_; }
    // The box as at the start: the hint on what to do.
    void ShowPartitionHint();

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
    QString partitionTitle_;
    // The texts shown in the three tables, for Tables().
    TableText segments_, partition_, offPaper_;
    int partitionDataSet_ = 0;  // whose split result the partition box shows, 0 for none
    std::optional<graph::SplitLayer> split_;  // the split shown, when it bent
    bool startHint_ = false;                  // the box shows its starting hint
};
