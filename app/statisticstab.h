#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include "steps/statisticstables.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The tab "Статистика": n, weight, mean, SD, CV and the quartiles of each calculated data set,
// and the table of classes of the data set chosen. It only shows; the main window fills it.
class StatisticsTab : public QWidget {
    Q_OBJECT
  public:
    explicit StatisticsTab(QWidget* parent = nullptr);

    // The statistics of each data set after its calculation (none: not calculated or not shown).
    void ShowStatistics(const StatisticsOfDataSets& statistics);

    // The tab's tables as rows of cells: the statistics, then the classes of every data set
    // that has them (StatisticsTablesText).
    QList<QStringList> Tables() const;

    QGroupBox* GroupBoxSummary;
    QTableWidget* SummaryTable;
    QLabel* SummaryHint;
    QGroupBox* GroupBoxClasses;
    QComboBox* ClassesDataSet;
    QTableWidget* ClassesTable;
    QLabel* ClassesHint;
    QPushButton* CopyButton;     // "Копировать"
    QPushButton* SaveCsvButton;  // "Сохранить CSV..."

  private:
    void ShowClasses();

    StatisticsOfDataSets statistics_;
};
