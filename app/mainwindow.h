#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "analysis/assayrules.h"
#include "analysis/populations.h"
#include "core/workspace.h"
#include "graph/graphdata.h"
#include "graph/plotseries.h"
#include "project/analysis.h"
#include "state/mainstate.h"
#include "steps/statisticstables.h"

class QCheckBox;
class QComboBox;
class QFontMetrics;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QAction;
class QPushButton;
class QRadioButton;
class QSize;
class QScrollBar;
class QTabWidget;
class QTimer;
class MixtureTab;
class TopCutTab;
class PopulationsTab;
class StatisticsTab;

// The line under the series rows: for each shown data set (flags by data set 1..3) whose samples
// lie above the last boundary, their counts and weights, and why the curve stops short of
// 100 %; the samples at or below 0, which no logarithmic axis can place, and what the data
// set's rule made of them; then for each shown data set with boundaries beyond the X axis, how
// many lie left and right of it and their range. Empty when nothing lies off the paper. `brief`
// leaves the explanations out.
QString OffPaperText(const std::array<std::optional<graph::OffPaper>, 3>& offPaper,
                     const std::array<bool, 3>& shown, bool brief = false,
                     const std::array<analysis::NonPositiveRule, 3>& rules = {});

// What a word-wrapped label of `size` shows: `full` when its lines fit in the label, else
// `brief`, else as much of `brief` as fits, cut after a word and ended by "…".
QString FittedLine(const QString& full, const QString& brief, const QFontMetrics& metrics,
                   const QSize& size);

namespace platform {
class StringGrid;
}

// The main window: data, bins and graph parameters on three tabs. Its workspace holds the main
// state that every window reads and writes, the graph window's fields and the points window's
// series.
class TForm1 : public QWidget {
    Q_OBJECT
    // Made first: every field is zero until FormCreate sets the start values.
    std::unique_ptr<core::Workspace> workspace_ =
        std::make_unique<core::Workspace>(core::Workspace::Begin::Empty);

  public:
    explicit TForm1(QWidget* parent = nullptr);

    // What the windows share, and its main state by the names the windows give its fields.
    core::Workspace& Workspace() { return *workspace_; }
    const core::Workspace& Workspace() const { return *workspace_; }
    MainState& State() { return workspace_->State(); }
    const MainState& State() const { return workspace_->State(); }

    // Start-up: start values, hidden grids, grid options, combo box lists, scale tables.
    void FormCreate();

    // The brightness poll, every 10 ms.
    void Timer1Timer();
    // "Выход из программы".
    void Button12Click();
    // A key that reaches the window itself.
    void FormKeyDown();

    // "Открыть Excel" of the three data sets.
    void Button5Click();
    void Button6Click();
    void Button7Click();

    // Cell moves in the bin grids and "Копир. карманы".
    void StringGrid4SelectCell(int col, int row);
    void StringGrid8SelectCell(int col, int row);
    void StringGrid9SelectCell(int col, int row);
    // A data grid's cell typed into, or its rows or columns moved (row -1): the row (or every
    // row) loses the detection limit its import read, in the workspace and in the import
    // dialog that keeps it for the analysis file.
    void DataGridEdited(DataSetId dataSet, int row);
    void Button13Click();
    void Button14Click();
    // "Карманы по данным..." under the bin grid of a data set (1, 2, 3): fills the grid with
    // boundaries made from the data set's contents, for the axis and the numbers chosen in a
    // small dialog; asks before replacing boundaries already typed.
    // On the logarithmic axis it also sets the logarithmic coefficient to the power of ten whose
    // three decades hold the most weight of the data set, as the user would choose it.
    void BinsFromDataClick(DataSetId dataSet);

    // The X scale, the two X coefficients and the three series check boxes.
    void RadioButton5Click();
    void RadioButton6Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void CheckBox9Click();
    void CheckBox7Click();
    void CheckBox8Click();

    // "Сохранить рисунок как...": the graph picture to a bitmap (or PNG) file.
    void Button18Click();

    // The tab "Популяции": shown anew after every calculation, fit, Delete, series or scale
    // change; "Разделить", "Копировать" and "Сохранить CSV...".
    void RefreshPopulations();
    // Whether the workspace told of a change to what the tabs show since they were shown.
    bool PopulationsTold() const { return populationsTold_; }
    void PartitionClick();
    void CopyPopulationsClick();
    void SavePopulationsCsvClick();
    // The tab "Статистика": shown anew with "Популяции"; "Копировать" and "Сохранить CSV...".
    void CopyStatisticsClick();
    void SaveStatisticsCsvClick();
    // The tab "Смесь": "Копировать" and "Сохранить CSV...".
    void CopyMixtureClick();
    void SaveMixtureCsvClick();
    // The tab "Ураганные пробы": "Копировать" and "Сохранить CSV...".
    void CopyTopCutClick();
    void SaveTopCutCsvClick();

    // Steps, fired by other handlers: the calculations of the three data sets, the graph
    // builders of the logarithmic and the linear X axis, the graph window preparation and the
    // straight-line approximation.
    void Button3Click();
    void Button15Click();
    void Button16Click();
    void Button2Click();
    void Button17Click();
    void Button1Click();
    void Button11Click();

    // Delete and Ctrl+Z on the graph window: the samples' selections while their boxes are
    // ticked, and the newest segment still drawn (false when there is none).
    void DeleteSelectionsKey();
    bool UndoSegmentKey();

    // The "Файл" menu above the tabs: "Новый", "Открыть...", "Сохранить", "Сохранить как...",
    // the recent files and "Выход". The actions only fire; the analysis session does the work.
    QMenuBar* MenuBar1;
    QMenu* FileMenu;
    QAction* NewAction;
    QAction* OpenAction;
    QAction* SaveAction;
    QAction* SaveAsAction;
    std::array<QAction*, 5> RecentActions;  // hidden while there is no such file
    QAction* QuitAction;
    // Asked before the window closes (the close button, "Выход из программы", "Выход"); false
    // keeps the program running.
    std::function<bool()> CanClose;

    // Shows the red mark on a coefficient box whose text cannot draw, and takes it away from one
    // whose text can.
    void ShowCoefficientMarks();

    // Tab "Загрузка"
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QGroupBox* GroupBox6;
    platform::StringGrid* StringGrid1;
    // The lines under the data grids that tell what the last import read.
    QLabel* ImportSummary1;
    QLabel* ImportSummary2;
    QLabel* ImportSummary3;
    QGroupBox* GroupBox7;
    platform::StringGrid* StringGrid2;
    QGroupBox* GroupBox8;
    platform::StringGrid* StringGrid3;
    QGroupBox* GroupBox12;
    QPushButton* Button5;
    QGroupBox* GroupBox13;
    QPushButton* Button6;
    QGroupBox* GroupBox14;
    QPushButton* Button7;
    QPushButton* Button12;

    // Tab "Карманы"
    QWidget* TabSheet2;
    QGroupBox* GroupBox17;
    platform::StringGrid* StringGrid4;
    QGroupBox* GroupBox18;
    platform::StringGrid* StringGrid8;
    QPushButton* Button13;
    QGroupBox* GroupBox19;
    platform::StringGrid* StringGrid9;
    QPushButton* Button14;
    QPushButton* BinsFromDataButton1;
    QPushButton* BinsFromDataButton2;
    QPushButton* BinsFromDataButton3;
    platform::StringGrid* StringGrid5;
    platform::StringGrid* StringGrid6;
    platform::StringGrid* StringGrid7;

    // Tab "Параметры"
    QWidget* TabSheet3;
    QGroupBox* GroupBox4;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton6;
    QGroupBox* GroupBox20;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QScrollBar* ScrollBar1;
    QLabel* Label2;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBoxSeries;  // inner box of the check box, colour and width columns
    QGroupBox* GroupBoxSeries1;
    QGroupBox* GroupBoxSeries2;
    QGroupBox* GroupBoxSeries3;
    QCheckBox* CheckBox9;
    QCheckBox* CheckBox7;
    QCheckBox* CheckBox8;
    QGroupBox* GroupBoxColour;
    QComboBox* ComboBox6;
    QComboBox* ComboBox7;
    QComboBox* ComboBox8;
    QGroupBox* GroupBoxMarker;
    QComboBox* ComboBox11;
    QComboBox* ComboBox12;
    QComboBox* ComboBox13;
    QGroupBox* GroupBoxWidth;
    QLineEdit* Edit9;
    QLineEdit* Edit10;
    QLineEdit* Edit11;
    QPushButton* Button18;
    // One line on what stays off the paper in the shown data sets, and why the curve stops
    // short of 100 %; hidden when nothing does.
    QLabel* OffPaperLine;

    // Tab "Популяции"
    QWidget* TabSheet4;
    PopulationsTab* PopulationsTab1;
    // What fell off the paper in each data set's last calculation.
    std::array<std::optional<graph::OffPaper>, 3>& OffPaperOf = workspace_->OffPaper();

    // Tab "Статистика"
    QWidget* TabSheet5;
    StatisticsTab* StatisticsTab1;
    // The statistics and classes of each data set's last calculation.
    StatisticsOfDataSets& StatisticsOf = workspace_->Statistics();

    // Tab "Смесь"
    QWidget* TabSheet6;
    MixtureTab* MixtureTab1;
    // Tab "Ураганные пробы"
    QWidget* TabSheet7;
    TopCutTab* TopCutTab1;

    // The choices of "Отчёт..." made for the open analysis; none until it was used for it.
    std::optional<project::ReportSettings>& ReportChoices = workspace_->reportChoices;
    // Told when those choices change; empty by default.
    std::function<void()> ReportChoicesChanged;

    QTimer* Timer1;

    // The texts of the colour, marker, width and coefficient controls.
    graph::ControlTexts GraphControlTexts() const;

    // Filter of the picture's save dialog.
    static constexpr const char* kSaveDialogFilter = "*.bmp;;*.png";

    // The coefficient texts the graph is built and drawn from: the box's text when it can draw (a
    // number above 0), else the last one that could. `which`: 0 logarithmic, 1 linear.
    QString CoefficientText(int which) const;

    // The coefficient texts that drew last and the width texts used while a box is empty,
    // kept for the analysis file.
    struct AcceptedTexts {
        QString coefficient[2];
        QString width[3];
    };
    AcceptedTexts Accepted() const;
    void SetAccepted(const AcceptedTexts& texts);

  private:
    // Reads the controls the verbs take into the workspace: the graph controls' texts, the
    // import rules of each data set and the three check boxes.
    void TakeControls();
    void CalculateClick(DataSetId dataSet);
    void ShownClick(DataSetId dataSet, bool shown);
    void ChooseLogCoefficient(const QString& text);
    void CoefficientEdited(int which);
    void CoefficientEditDone(int which);
    void ShowOffPaperLine();
    void ConnectWiring();

    QString acceptedCoefficient_[2] = {QStringLiteral("1"), QStringLiteral("1")};
    QString acceptedWidth_[3] = {QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("2")};
    bool reportingCoefficient_ = false;
    bool populationsTold_ = false;
    // The last coefficient problem reported and when: one key press reaches the box's editor
    // twice (the box passes on what its editor leaves), and must give one message.
    QString lastCoefficientReport_;
    QElapsedTimer lastCoefficientReportAt_;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
