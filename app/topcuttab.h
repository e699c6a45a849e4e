#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/topcut.h"
#include "steps/topcuttables.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTableWidget;
class QThread;

namespace core {
class Workspace;
}

// The small chart of the CV as the highest samples are taken away, beside the tab's tables.
class CumulativeCvView : public QWidget {
  public:
    explicit CumulativeCvView(QWidget* parent = nullptr);
    void SetValues(std::vector<double> values);
    const std::vector<double>& Values() const { return values_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<double> values_;
};

// The tab "Ураганные пробы": the candidate caps of one data set and what each does to the mean,
// the metal and the CV, the decile analysis and the cumulative CV, with the bootstrap of the
// mean. "Рассчитать" computes on a worker thread while the window stays responsive; the result
// goes into the workspace, and the tab shows the workspace's state whenever it changes. A cap
// selected in the table is applied as a what-if with "Применить" and taken off with "Снять".
class TopCutTab : public QWidget {
    Q_OBJECT
  public:
    TopCutTab(core::Workspace& workspace, QWidget* parent = nullptr);
    // A running calculation is cancelled and waited for.
    ~TopCutTab() override;

    // The workspace's choices, result and applied cap, shown anew.
    void ShowState();
    // "Рассчитать": takes the rows and the options on this thread and starts the workbench;
    // nothing while one runs. A typed text that is not a list of caps shows its message.
    void Calculate();
    // "Отмена": the bootstrap stops at its next resample, and the result shown before stays.
    void Cancel();
    // Stops a running calculation and waits for it, its result dropped.
    void Abandon();
    bool Running() const { return thread_ != nullptr; }
    // "Применить": the cap of the selected row as a what-if; "Снять": none.
    void ApplySelected();
    void RemoveCap();

    // The tab's tables as rows of cells (TopCutTablesText).
    QList<QStringList> Tables() const;

    // Called before the rows are taken: the window's controls into the workspace.
    std::function<void()> BeforeCalculate;

    QComboBox* DataSet;
    QLineEdit* Typed;     // "Свои пороги": "5;8;12,5"
    QSpinBox* Bootstrap;  // B, 0 for none
    QSpinBox* Seed;
    QPushButton* CalculateButton;  // "Рассчитать"
    QProgressBar* Progress;        // the resamples of the bootstrap done
    QPushButton* CancelButton;     // "Отмена"
    QPushButton* ApplyButton;      // "Применить"
    QPushButton* RemoveButton;     // "Снять"
    QLabel* Summary;
    QScrollArea* TablesArea;
    QLabel* CapsTitle;
    QTableWidget* CapsTable;
    QLabel* StatisticsTitle;
    QTableWidget* StatisticsTable;
    CumulativeCvView* CvChart;
    QLabel* DecilesTitle;
    QTableWidget* DecilesTable;
    QLabel* PercentilesTitle;
    QTableWidget* PercentilesTable;
    QLabel* RulesTitle;
    QTableWidget* RulesTable;
    QPushButton* CopyButton;     // "Копировать"
    QPushButton* SaveCsvButton;  // "Сохранить CSV..."

  private:
    struct Choice {
        int dataSet = 1;
        QString typed;
        int bootstrap = 200;
        std::uint64_t seed = 1;
    };
    void ShowText(const TopCutText& text);
    void Finish(int run, Choice choice, analysis::TopCutResult result);
    void ShowRunning(bool running);

    core::Workspace& workspace_;
    TopCutText text_;
    std::unique_ptr<QThread> thread_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    int run_ = 0;  // the number of the last run started; a result of another is dropped
};
