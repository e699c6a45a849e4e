#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "analysis/mixture.h"
#include "steps/mixturetables.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTableWidget;
class QThread;

namespace core {
class Workspace;
}

// The tab "Смесь": populations by maximum likelihood of the rows of one data set, with the BIC of
// each k, the thresholds and the bootstrap's intervals. "Рассчитать" fits on a worker thread while
// the window stays responsive; the result goes into the workspace, and the tab shows the
// workspace's state whenever it changes.
class MixtureTab : public QWidget {
    Q_OBJECT
  public:
    MixtureTab(core::Workspace& workspace, QWidget* parent = nullptr);
    // A running fit is cancelled and waited for.
    ~MixtureTab() override;

    // The workspace's choices, result and "Показать на графике", shown anew.
    void ShowState();
    // "Рассчитать": takes the rows and the options on this thread and starts the fit; nothing
    // while a fit runs.
    void Calculate();
    // "Отмена": the fit stops at its next resample, and the result shown before stays.
    void Cancel();
    // Stops a running fit and waits for it, its result dropped (a new or opened analysis, the
    // program's end).
    void Abandon();
    bool Running() const { return thread_ != nullptr; }

    // The tab's tables as rows of cells (MixtureTablesText).
    QList<QStringList> Tables() const;

    // Called before the rows are taken: the window's controls into the workspace.
    std::function<void()> BeforeCalculate;

    QComboBox* DataSet;
    QComboBox* Populations;  // "авто", "1" .. "4"
    QSpinBox* Bootstrap;     // B, 0 for none
    QSpinBox* Seed;
    QPushButton* CalculateButton;  // "Рассчитать"
    QProgressBar* Progress;        // the resamples of the bootstrap done
    QPushButton* CancelButton;     // "Отмена"
    QCheckBox* ShowOnGraph;        // "Показать на графике"
    QLabel* SourceNote;            // which figures come from the likelihood, which from the paper
    QLabel* Summary;
    QScrollArea* TablesArea;
    QLabel* PopulationsTitle;
    QTableWidget* PopulationsTable;
    QLabel* LikelihoodTitle;
    QTableWidget* LikelihoodTable;
    QLabel* ThresholdsTitle;
    QTableWidget* ThresholdsTable;
    QPushButton* CopyButton;     // "Копировать"
    QPushButton* SaveCsvButton;  // "Сохранить CSV..."

  private:
    struct Choice {
        int dataSet = 1;
        int populations = 0;
        int bootstrap = 200;
        std::uint64_t seed = 1;
    };
    void ShowText(const MixtureText& text);
    void Finish(int run, Choice choice, analysis::MixtureResult result);
    void ShowRunning(bool running);

    core::Workspace& workspace_;
    MixtureText text_;
    std::unique_ptr<QThread> thread_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    int run_ = 0;  // the number of the last run started; a result of another is dropped
};
