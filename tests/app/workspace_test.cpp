// One road: each scenario driven through the windows' handlers and through core::Workspace in
// the same process gives the same picture, the same "Популяции" and "Статистика" tables and the
// same legend, step by step.
#include "core/workspace.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <variant>

#include "app/mainwindow.h"
#include "app/mixturetab.h"
#include "app/populationstab.h"
#include "app/project_io.h"
#include "app/reportdialog.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "project/workspacemap.h"
#include "recording_reporter.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/stringgrid.h"
#include "window_set.h"

namespace {

const QString kBook = QString(VELMORA_FIXTURES) + "/import/import.xlsx";

class BookDialog : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return kBook; }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return {}; }
    bool ConfirmReplace(QWidget*, const QString&) override { return false; }
};

// The steps of a scenario, as the user takes them.
struct Import {
    int set;
    int firstRow;  // of sheet 2: weights 1..10, contents 0,25..2,5 from row 1
};
struct Bins {
    int set;
    std::vector<double> bounds;  // bounds[1..m]
};
struct CopyBins {
    int set;
};
struct Linear {
    bool on;
};
struct Coefficient {
    QString text;
};
struct Show {
    int set;
    bool on;
};
// A drag from just beside point `from` to just beside point `to` of the data set's series
// (right to left when `to` < `from`).
struct Drag {
    int set;
    int from, to;
};
struct Delete {};
struct Undo {};
struct Split {
    int set;
    QString share;
};
struct ShowSplit {
    bool on;
};
struct SaveAndOpen {};
using Step = std::variant<Import, Bins, CopyBins, Linear, Coefficient, Show, Drag, Delete, Undo,
                          Split, ShowSplit, SaveAndOpen>;

std::vector<double> Bounds(std::initializer_list<double> values) {
    std::vector<double> bounds{0.0};
    bounds.insert(bounds.end(), values.begin(), values.end());
    return bounds;
}

const DoubleArray& SeriesX(const graph::PointsData& points, int set) {
    return set == 1 ? points.PlotX1 : set == 2 ? points.PlotX2 : points.PlotX3;
}

// The pixel just beside a point, on the side a drag from or to it takes.
int Beside(const DoubleArray& x, int point, bool left) {
    const double at = x.at(static_cast<std::size_t>(point));
    return left ? static_cast<int>(std::ceil(at)) - 1 : static_cast<int>(std::floor(at)) + 1;
}

QString Bound(double value) { return platform::FloatToStr(value); }

class OneRoad : public WindowSetTest {
  protected:
    void SetUp() override {
        WindowSetTest::SetUp();
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
        Form1->show();
    }

    // The step through the windows' handlers; what a handler reports is kept.
    void InWindows(const Step& step) {
        analysis::ImportDialog* dialogs3[] = {Form4, Form7, Form8};
        platform::StringGrid* bins[] = {Form1->StringGrid4, Form1->StringGrid8, Form1->StringGrid9};
        QCheckBox* boxes[] = {Form1->CheckBox9, Form1->CheckBox7, Form1->CheckBox8};
        [&] {
            if (const auto* s = std::get_if<Import>(&step)) {
                if (s->set == 1) Form1->Button5Click();
                if (s->set == 2) Form1->Button6Click();
                if (s->set == 3) Form1->Button7Click();
                analysis::ImportDialog& dialog = *dialogs3[s->set - 1];
                dialog.Edit3->setText("2");
                dialog.Edit4->setText(QString::number(s->firstRow));
                dialog.Button1Click();
                dialog.hide();
                return;
            }
            if (const auto* s = std::get_if<Bins>(&step)) {
                platform::StringGrid& grid = *bins[s->set - 1];
                const int m = static_cast<int>(s->bounds.size()) - 1;
                for (int i = 1; i <= m; ++i)
                    grid.SetCell(1, i, Bound(s->bounds[static_cast<std::size_t>(i)]));
                if (s->set == 1) Form1->StringGrid4SelectCell(1, m);
                if (s->set == 2) Form1->StringGrid8SelectCell(1, m);
                if (s->set == 3) Form1->StringGrid9SelectCell(1, m);
                return;
            }
            if (const auto* s = std::get_if<CopyBins>(&step)) {
                if (s->set == 2) Form1->Button13Click();
                if (s->set == 3) Form1->Button14Click();
                return;
            }
            if (const auto* s = std::get_if<Linear>(&step)) {
                (s->on ? Form1->RadioButton6 : Form1->RadioButton5)->setChecked(true);
                return;
            }
            if (const auto* s = std::get_if<Coefficient>(&step)) {
                Form1->ComboBox1->setEditText(s->text);
                return;
            }
            if (const auto* s = std::get_if<Show>(&step)) {
                boxes[s->set - 1]->setChecked(s->on);
                return;
            }
            if (const auto* s = std::get_if<Drag>(&step)) {
                const DoubleArray& x = SeriesX(Form3->Points(), s->set);
                const bool right = s->from < s->to;
                const int press = Beside(x, s->from, right);
                const int release = Beside(x, s->to, !right);
                Form2->Image1MouseDown(press, 300);
                Form2->Image1MouseMove(release, 300);
                platform::RunHandler([&] { Form2->Image1MouseUp(release, 300); });
                return;
            }
            if (std::holds_alternative<Delete>(step)) {
                Form2->FormKeyDown(Qt::Key_Delete);
                return;
            }
            if (std::holds_alternative<Undo>(step)) {
                Form2->UndoLastSegment();
                return;
            }
            if (const auto* s = std::get_if<Split>(&step)) {
                Form1->PopulationsTab1->PartitionDataSet->setCurrentIndex(s->set - 1);
                Form1->PopulationsTab1->ShareEdit->setText(s->share);
                platform::RunHandler([] { Form1->PartitionClick(); });
                return;
            }
            if (const auto* s = std::get_if<ShowSplit>(&step)) {
                Form1->PopulationsTab1->ShowOnGraph->setChecked(s->on);
                return;
            }
            if (std::holds_alternative<SaveAndOpen>(step)) {
                const project::Analysis saved = project::Capture();
                Form1->PopulationsTab1->ForgetPartition();
                project::Restore(saved);
            }
        }();
        Form1->RefreshPopulations();
        Form2->Timer1Timer();
    }

    // The same step as one verb of the workspace.
    void InWorkspace(const Step& step) {
        core::Workspace& w = workspace;
        try {
            [&] {
                if (const auto* s = std::get_if<Import>(&step)) {
                    analysis::AssayRequest request;
                    request.path = kBook;
                    request.sheet = 2;
                    request.firstRow = s->firstRow;
                    request.weightColumn = "A";
                    request.contentColumn = "B";
                    w.Import(static_cast<DataSetId>(s->set), request, analysis::RememberedRules());
                    return;
                }
                if (const auto* s = std::get_if<Bins>(&step)) {
                    w.SetBins(static_cast<DataSetId>(s->set), s->bounds);
                    return;
                }
                if (const auto* s = std::get_if<CopyBins>(&step)) {
                    w.CopyBins(static_cast<DataSetId>(s->set));
                    return;
                }
                if (const auto* s = std::get_if<Linear>(&step)) {
                    w.SetScale(s->on ? XScale::Linear : XScale::Logarithmic);
                    return;
                }
                if (const auto* s = std::get_if<Coefficient>(&step)) {
                    w.SetCoefficient(0, s->text);
                    return;
                }
                if (const auto* s = std::get_if<Show>(&step)) {
                    w.SetShown(static_cast<DataSetId>(s->set), s->on);
                    return;
                }
                if (const auto* s = std::get_if<Drag>(&step)) {
                    const DoubleArray& x = SeriesX(w.Points(), s->set);
                    const bool right = s->from < s->to;
                    const int release = Beside(x, s->to, !right);
                    w.Press(Beside(x, s->from, right));
                    w.Move(release);
                    w.Release(release);
                    return;
                }
                if (std::holds_alternative<Delete>(step)) {
                    w.DeleteSampleSelections();
                    return;
                }
                if (std::holds_alternative<Undo>(step)) {
                    w.UndoLastSegment();
                    return;
                }
                if (const auto* s = std::get_if<Split>(&step)) {
                    w.Split(static_cast<DataSetId>(s->set), s->share);
                    return;
                }
                if (const auto* s = std::get_if<ShowSplit>(&step)) {
                    w.ShowSplit(s->on);
                    return;
                }
                if (std::holds_alternative<SaveAndOpen>(step)) {
                    project::OpenInto(w, project::AnalysisOf(w));
                }
            }();
        } catch (const platform::Error& e) {
            workspaceErrors << e.Text();
        }
        w.Redraw();
    }

    void ExpectTheSame(const char* scenario, std::size_t step) {
        SCOPED_TRACE(testing::Message() << scenario << ", step " << step + 1);
        EXPECT_EQ(workspaceErrors, reporter.texts);
        const bool same = Form2->GraphCanvas().Image() == workspace.Picture();
        EXPECT_TRUE(same) << "the picture";
        if (!same && qEnvironmentVariableIsSet("VELMORA_KEEP_PICTURES")) {
            Form2->GraphCanvas().Image().save("/tmp/ws-window.png");
            workspace.Picture().save("/tmp/ws-workspace.png");
        }
        EXPECT_EQ(Form1->PopulationsTab1->Tables(), workspace.Tables()) << "«Популяции»";
        EXPECT_EQ(StatisticsTablesText(Form1->StatisticsOf), workspace.StatisticsTables());
        const std::vector<report::LegendEntry> window = app::CurrentLegend();
        const std::vector<report::LegendEntry> own = workspace.Legend();
        ASSERT_EQ(window.size(), own.size()) << "the legend";
        for (std::size_t i = 0; i < own.size(); ++i) {
            EXPECT_EQ(window[i].dataSet, own[i].dataSet);
            EXPECT_EQ(window[i].fileName, own[i].fileName);
            EXPECT_EQ(window[i].count, own[i].count);
            EXPECT_EQ(window[i].weight, own[i].weight);
            EXPECT_EQ(window[i].mean, own[i].mean);
        }
    }

    LocaleGuard locale{LocaleGuard::DecimalComma()};
    RecordingReporter reporter;
    BookDialog dialogs;
    core::Workspace workspace;
    QStringList workspaceErrors;
};

const std::vector<double> kTen = Bounds({0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5});

TEST_F(OneRoad, EveryScenarioGivesTheWindowsPictureTablesAndLegend) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        int segments;  // listed in «Популяции» at the end
        int errors;    // reported on the way
        bool split;    // drawn at the end
    } scenarios[] = {
        {"logarithmic: a drag right, one left, Ctrl+Z",
         {Import{1, 1}, Bins{1, kTen}, Coefficient{"0,1"}, Show{1, true}, Drag{1, 2, 5},
          Drag{1, 8, 6}, Undo{}, Drag{1, 3, 9}},
         2,
         0,
         false},
        {"linear: all three data sets, copied bins, Delete of the samples' segments",
         {Import{1, 1}, Import{2, 3}, Import{3, 5}, Bins{1, kTen}, CopyBins{2}, Bins{3, kTen},
          Linear{true}, Show{1, true}, Drag{1, 2, 6}, Show{2, true}, Drag{2, 2, 5}, Show{3, true},
          Drag{3, 1, 4}, Delete{}, Show{2, false}, Drag{3, 2, 6}},
         1,
         0,
         false},
        {"a split drawn, then saved and opened",
         {Import{1, 1}, Bins{1, kTen}, Linear{true}, Show{1, true}, Split{1, "30"}, ShowSplit{true},
          Drag{1, 2, 6}, SaveAndOpen{}, Drag{1, 6, 9}, Split{1, "30"}},
         2,
         0,
         true},
        {"nothing to split, a drag without an owner",
         {Import{1, 1}, Bins{1, Bounds({0.5, 1, 1.5, 2, 2.5})}, Split{1, ""}, Show{1, true},
          Split{2, ""}, Show{1, false}, Drag{1, 1, 3}},
         0,
         1,
         false},
    };
    for (const auto& scenario : scenarios) {
        DestroyWindowSet();
        CreateWindowSet();
        Form1->show();
        Form1->Timer1Timer();  // the brightness poll's first tick
        reporter.texts.clear();
        workspace.Reset();
        workspaceErrors.clear();
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            InWindows(scenario.steps[i]);
            InWorkspace(scenario.steps[i]);
            ExpectTheSame(scenario.name, i);
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(static_cast<int>(workspace.Populations().segments.size()), scenario.segments)
            << scenario.name;
        EXPECT_EQ(workspaceErrors.size(), scenario.errors)
            << scenario.name << ": " << workspaceErrors.join("\n").toStdString();
        EXPECT_EQ(workspace.DrawnSplit().has_value(), scenario.split) << scenario.name;
    }
}

// The detection limits an import read, as hand edits leave them: a data row typed into loses its
// own; the header row and rows below the data hold none; a move takes every one; the last one
// gone leaves none at all.
TEST(Workspace, AnEditByHandTakesTheLimitOffItsRow) {
    analysis::AssayRequest request;
    request.path = QString(VELMORA_FIXTURES) + "/import/assay-holes.csv";
    request.firstRow = 2;
    request.weightColumn = "Length";
    request.contentColumn = "Au_ppm";
    analysis::AssayRules rules;
    rules.missing = analysis::MissingRule::SkipRow;
    core::Workspace w;
    auto limits = [&w] { return w.Set(DataSetId::Sample1).source.limits; };
    w.Import(DataSetId::Sample1, request, rules);
    // Kept: 0.25, <0.005, 1.75, <0.01, 3.125, <0.005, 0.062, < 0.005, 12.4.
    ASSERT_EQ(limits(), (std::vector<double>{0, 0, 0.005, 0, 0.01, 0, 0.005, 0, 0.005, 0}));
    const std::pair<int, std::vector<double>> steps[] = {
        {0, {0, 0, 0.005, 0, 0.01, 0, 0.005, 0, 0.005, 0}},
        {10, {0, 0, 0.005, 0, 0.01, 0, 0.005, 0, 0.005, 0}},
        {1, {0, 0, 0.005, 0, 0.01, 0, 0.005, 0, 0.005, 0}},
        {4, {0, 0, 0.005, 0, 0, 0, 0.005, 0, 0.005, 0}},
        {2, {0, 0, 0, 0, 0, 0, 0.005, 0, 0.005, 0}},
        {6, {0, 0, 0, 0, 0, 0, 0, 0, 0.005, 0}},
        {8, {}},
    };
    for (const auto& [row, after] : steps) {
        w.DataEditedByHand(DataSetId::Sample1, row);
        EXPECT_EQ(limits(), after) << "after row " << row;
    }
    w.Import(DataSetId::Sample1, request, rules);
    w.DataEditedByHand(DataSetId::General, 2);  // another data set's row
    EXPECT_EQ(limits().size(), 10u);
    w.DataEditedByHand(DataSetId::Sample1, -1);
    EXPECT_TRUE(limits().empty());
}

// The import's verb leaves the numbers beside the data grid's columns, and the calculation,
// which only reads the grid, leaves them too; an edit of a cell takes its column's away, and the
// calculation then reads that column's texts to the same figures.
TEST(Workspace, AnImportKeepsItsNumbersUntilAnEdit) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    analysis::AssayRequest request;
    request.path = QString(VELMORA_FIXTURES) + "/import/assay-holes.csv";
    request.firstRow = 2;
    request.weightColumn = "Length";
    request.contentColumn = "Au_ppm";
    analysis::AssayRules rules;
    rules.missing = analysis::MissingRule::SkipRow;
    core::Workspace w;
    w.Import(DataSetId::General, request, rules);
    const int n = w.Set(DataSetId::General).Rows();
    ASSERT_GT(n, 0);
    const auto kept = [&w, n](int col) {
        return w.Set(DataSetId::General).Data().Store().KeptNumbers(col, 1, n, QChar(u',')) !=
               nullptr;
    };
    EXPECT_TRUE(kept(1) && kept(2));
    w.SetBins(DataSetId::General, {0, 0.1, 1, 10, 100});
    w.SetShown(DataSetId::General, true);
    w.Calculate(DataSetId::General);
    EXPECT_TRUE(kept(1) && kept(2));
    const double mean = w.State().MeanContent1;

    platform::Grid& data = w.Set(DataSetId::General).Data();
    const QString text = data.Cell(2, 1);
    data.SetCell(2, 1, QStringLiteral("1000"));
    EXPECT_FALSE(kept(2));
    w.Calculate(DataSetId::General);
    EXPECT_NE(w.State().MeanContent1, mean);
    data.SetCell(2, 1, text);  // the text as it was: the same figures from the texts
    w.Calculate(DataSetId::General);
    EXPECT_EQ(w.State().MeanContent1, mean);
}

// The drag alone, without a window: its phases, the ends it keeps, and the points of the owning
// data set it writes into the approximation grid, dragged either way.
TEST(DragMachine, KeepsTheEndsAndThePointsBetweenThem) {
    MainState state;
    graph::GraphFields window;
    graph::PointsData points;
    platform::MemoryGrid grid;
    state.BinCount1 = 4;
    points.PlotX1 = {0, 100, 200, 300, 400};
    points.PlotY1 = {0, 10, 20, 30, 40};
    state.ApproxOnGeneral = 1;
    core::DragMachine drag(state, window, points, grid);
    EXPECT_EQ(drag.CurrentPhase(), core::DragMachine::Phase::BeforeAnyPress);
    drag.Press(150);
    EXPECT_EQ(drag.CurrentPhase(), core::DragMachine::Phase::Held);
    EXPECT_EQ(window.ButtonHeld, 1);
    EXPECT_EQ(window.StartX.at(1), 150);
    drag.Move(390);
    EXPECT_EQ(window.DragCurrentX, 390);
    drag.Release(390);
    EXPECT_EQ(drag.CurrentPhase(), core::DragMachine::Phase::Released);
    EXPECT_EQ(window.ButtonHeld, 0);
    EXPECT_EQ(window.EndX.at(1), 390);
    EXPECT_EQ(window.Series.at(1), 1);
    EXPECT_EQ(window.RangeInnerCount, 0);
    EXPECT_EQ(grid.Cell(1, 1), "200");
    EXPECT_EQ(grid.Cell(1, 2), "300");

    // Right to left: the first point right of the press, the last left of the last move, and
    // nothing between them.
    graph::GraphFields back;
    platform::MemoryGrid backGrid;
    core::DragMachine leftwards(state, back, points, backGrid);
    leftwards.Press(390);
    leftwards.Move(150);
    leftwards.Release(150);
    EXPECT_EQ(back.EndX.at(1), 150);
    EXPECT_EQ(back.RangeInnerCount, 0);
    EXPECT_EQ(backGrid.Cell(1, 1), "400");
    EXPECT_EQ(backGrid.Cell(1, 2), "100");
}

// A fit of two populations as the fitter gives one: 60 % of median 0,6 and 40 % of median 1,8,
// the threshold at 1,1 with its interval 0,9 to 1,3.
analysis::MixtureResult HandFit() {
    analysis::MixtureResult fit;
    fit.axis = XScale::Logarithmic;
    fit.k = 2;
    fit.fit.components = {{0.6, std::log(0.6), 0.3}, {0.4, std::log(1.8), 0.2}};
    fit.thresholds = {{1.1, 0.04, 0.06}};
    fit.thresholdIntervals = {analysis::Interval{0.9, 1.3}};
    return fit;
}

// The graph window and the report of the windows draw the mixture that the main window's
// workspace holds while the box of "Смесь" asks for it, as the workspace draws it on its own
// road; the box unticked, the window's picture is the one without it, bit for bit.
TEST_F(OneRoad, TheWindowAndItsReportDrawTheWorkspacesMixture) {
    Form1->Timer1Timer();  // the brightness poll's first tick
    for (const Step& step : std::vector<Step>{Import{1, 1}, Bins{1, kTen}, Show{1, true}}) {
        InWindows(step);
        InWorkspace(step);
    }
    const QImage plain = Form2->GraphCanvas().Image().copy();
    EXPECT_FALSE(app::CurrentPictureInputs().mixture.has_value());
    Form1->Workspace().Mixture().result = HandFit();
    Form1->MixtureTab1->ShowOnGraph->setChecked(true);
    workspace.Mixture().result = HandFit();
    workspace.ShowMixture(true);
    Form2->Timer1Timer();
    workspace.Redraw();
    EXPECT_FALSE(Form2->GraphCanvas().Image() == plain);
    EXPECT_TRUE(Form2->GraphCanvas().Image() == workspace.Picture());
    EXPECT_TRUE(app::CurrentPictureInputs().mixture.has_value());

    Form1->MixtureTab1->ShowOnGraph->setChecked(false);
    Form2->Timer1Timer();
    EXPECT_TRUE(Form2->GraphCanvas().Image() == plain);
    EXPECT_FALSE(app::CurrentPictureInputs().mixture.has_value());
}

// The workspace draws the mixture, in its picture and in the report's, only while "Показать на
// графике" is ticked and a fit without a problem exists for a data set that is drawn; any other
// time the picture is the one without it.
// A workspace that draws nothing computes what one that draws does: the same tables, points
// and segments, and a picture left white.
TEST(Workspace, DrawingNothingComputesTheSame) {
    LocaleGuard locale{LocaleGuard::DecimalComma()};
    analysis::AssayRequest request;
    request.path = kBook;
    request.sheet = 2;
    request.firstRow = 1;
    request.weightColumn = "A";
    request.contentColumn = "B";
    core::Workspace drawn;
    core::Workspace blind;
    blind.DrawNothing();
    QImage white(drawn.Picture().size(), drawn.Picture().format());
    white.fill(Qt::white);
    for (core::Workspace* w : {&drawn, &blind}) {
        w->Import(DataSetId::General, request, analysis::RememberedRules());
        w->SetBins(DataSetId::General, kTen);
        w->SetShown(DataSetId::General, true);
        w->OwnRanges(DataSetId::General);
        w->Press(100);
        w->Move(400);
        w->Release(400);
        w->Redraw();
    }
    EXPECT_EQ(blind.Tables(), drawn.Tables());
    EXPECT_EQ(blind.Points().PlotX1, drawn.Points().PlotX1);
    EXPECT_EQ(blind.Points().PlotY1, drawn.Points().PlotY1);
    EXPECT_EQ(blind.Points().Slope, drawn.Points().Slope);
    EXPECT_EQ(blind.Points().SelectionCount, 1);
    EXPECT_TRUE(blind.Picture() == white);
    EXPECT_FALSE(drawn.Picture() == white);
}

TEST(WorkspaceMixture, IsDrawnOnlyWhileShownForADrawnDataSet) {
    LocaleGuard locale{LocaleGuard::DecimalComma()};
    core::Workspace w;
    analysis::AssayRequest request;
    request.path = kBook;
    request.sheet = 2;
    request.firstRow = 1;
    request.weightColumn = "A";
    request.contentColumn = "B";
    w.Import(DataSetId::General, request, analysis::RememberedRules());
    w.SetBins(DataSetId::General, kTen);
    w.SetShown(DataSetId::General, true);
    w.Redraw();
    const QImage plain = w.Picture().copy();

    const analysis::MixtureResult fit = HandFit();
    analysis::MixtureResult problem = fit;
    problem.problem = "для двух совокупностей нужно не меньше 6 проб";
    const struct {
        const char* name;
        bool shown;
        DataSetId dataSet;
        std::optional<analysis::MixtureResult> result;
        bool drawn;
    } cases[] = {
        {"shown", true, DataSetId::General, fit, true},
        {"not shown", false, DataSetId::General, fit, false},
        {"no fit", true, DataSetId::General, std::nullopt, false},
        {"a fit with a problem", true, DataSetId::General, problem, false},
        {"a data set not drawn", true, DataSetId::Sample1, fit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.Mixture().showOnGraph = c.shown;
        w.Mixture().dataSet = c.dataSet;
        w.Mixture().result = c.result;
        EXPECT_EQ(w.DrawnMixture().has_value(), c.drawn);
        EXPECT_EQ(w.PictureInputs().mixture.has_value(), c.drawn);
        w.Redraw();
        EXPECT_EQ(w.Picture() == plain, !c.drawn);
    }
    // The threshold's column over the plot, in the general population's colour.
    w.Mixture() = {};
    w.Mixture().showOnGraph = true;
    w.Mixture().result = fit;
    w.Redraw();
    const double c = graph::CoefficientValue(w.Texts().logCoefficient);
    const int column =
        platform::RoundHalfEven(graph::LogGradeToPixelX(1.1, c, w.State().GraphWidth));
    for (const int y : {10, 300, 600}) EXPECT_EQ(w.Picture().pixel(column, y), qRgb(255, 90, 90));
    // A data set taken off the picture takes its mixture along.
    w.SetShown(DataSetId::General, false);
    EXPECT_FALSE(w.DrawnMixture().has_value());
}

// A workbench of the general population as the verbs keep one: P99 at 1,1 takes 4,5 % of the
// metal away.
analysis::TopCutResult HandTopCut() {
    analysis::TopCutResult result;
    analysis::CapRow p99;
    p99.cap = 1.1;
    p99.from = "P99";
    p99.aboveCount = 2;
    p99.metalRemovedPercent = 4.5;
    result.caps = {p99};
    result.cumulativeCv = {0.9, 0.7};
    return result;
}

// The workspace draws a cap, in its picture and in the report's, only while one is applied and a
// workbench without a problem exists for a data set that is drawn; the report's tables then end
// with the caps' table and its chart of the cumulative CV. Any other time the picture and the
// report's content are those without it.
TEST(WorkspaceTopCut, IsDrawnOnlyWhileAppliedForADrawnDataSet) {
    LocaleGuard locale{LocaleGuard::DecimalComma()};
    core::Workspace w;
    analysis::AssayRequest request;
    request.path = kBook;
    request.sheet = 2;
    request.firstRow = 1;
    request.weightColumn = "A";
    request.contentColumn = "B";
    w.Import(DataSetId::General, request, analysis::RememberedRules());
    w.SetBins(DataSetId::General, kTen);
    w.SetShown(DataSetId::General, true);
    w.Redraw();
    const QImage plain = w.Picture().copy();
    const report::ReportContent plainContent = w.ReportContent(true);

    const analysis::TopCutResult result = HandTopCut();
    analysis::TopCutResult problem = result;
    problem.problem = "нет проб";
    const struct {
        const char* name;
        std::optional<double> applied;
        DataSetId dataSet;
        std::optional<analysis::TopCutResult> result;
        bool drawn;
    } cases[] = {
        {"applied", 1.1, DataSetId::General, result, true},
        {"not applied", std::nullopt, DataSetId::General, result, false},
        {"no workbench", 1.1, DataSetId::General, std::nullopt, false},
        {"a workbench with a problem", 1.1, DataSetId::General, problem, false},
        {"a data set not drawn", 1.1, DataSetId::Sample1, result, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.TopCut().applied = c.applied;
        w.TopCut().dataSet = c.dataSet;
        w.TopCut().result = c.result;
        EXPECT_EQ(w.DrawnTopCut().has_value(), c.drawn);
        EXPECT_EQ(w.PictureInputs().topCut.has_value(), c.drawn);
        w.Redraw();
        EXPECT_EQ(w.Picture() == plain, !c.drawn);
        const report::ReportContent content = w.ReportContent(true);
        if (!c.drawn) {
            EXPECT_EQ(content.tables, plainContent.tables);
            EXPECT_TRUE(content.cumulativeCv.empty());
            continue;
        }
        ASSERT_EQ(content.tables.size(), plainContent.tables.size() + 4);
        EXPECT_TRUE(content.tables[plainContent.tables.size()].isEmpty());
        EXPECT_EQ(content.tables.back()[1], QStringLiteral("P99 (применён)"));
        EXPECT_EQ(content.cumulativeCv, result.cumulativeCv);
        EXPECT_TRUE(w.ReportContent(false).tables.isEmpty());
        EXPECT_TRUE(w.ReportContent(false).cumulativeCv.empty());
    }
    // The cap's dash-dot column over the plot, in the dark shade of the general population's
    // colour; taking the data set off the picture takes the cap along.
    w.TopCut() = {};
    w.TopCut().applied = 1.1;
    w.TopCut().result = result;
    w.Redraw();
    const double c = graph::CoefficientValue(w.Texts().logCoefficient);
    const int column =
        platform::RoundHalfEven(graph::LogGradeToPixelX(1.1, c, w.State().GraphWidth));
    for (const int y : {0, 9, 13, 18, 306})
        EXPECT_EQ(w.Picture().pixel(column, y), qRgb(127, 45, 45)) << y;
    // A cap of the workbench's own table, applied by the verbs, is named with its row (one of a
    // value no other row has: on few samples the highest percentiles meet at the maximum).
    const analysis::TopCutResult& computed = w.ComputeTopCut(DataSetId::General, QString(), 0, 1);
    ASSERT_TRUE(computed.problem.empty()) << computed.problem;
    const auto unique =
        std::find_if(computed.caps.begin(), computed.caps.end(), [&](const analysis::CapRow& row) {
            return std::count_if(computed.caps.begin(), computed.caps.end(),
                                 [&](const analysis::CapRow& r) { return r.cap == row.cap; }) == 1;
        });
    ASSERT_NE(unique, computed.caps.end());
    const analysis::CapRow applied = *unique;
    w.ApplyCap(applied.cap);
    ASSERT_TRUE(w.DrawnTopCut().has_value());
    EXPECT_EQ(w.DrawnTopCut()->from, QString::fromStdString(applied.from));
    EXPECT_EQ(w.DrawnTopCut()->metalRemovedPercent, applied.metalRemovedPercent);
    w.SetShown(DataSetId::General, false);
    EXPECT_FALSE(w.DrawnTopCut().has_value());
}

// The graph window and the report of the windows draw the cap that the main window's workspace
// holds, as the workspace draws it on its own road; without it the window's picture is the one
// it was, bit for bit.
TEST_F(OneRoad, TheWindowAndItsReportDrawTheWorkspacesCap) {
    Form1->Timer1Timer();  // the brightness poll's first tick
    for (const Step& step : std::vector<Step>{Import{1, 1}, Bins{1, kTen}, Show{1, true}}) {
        InWindows(step);
        InWorkspace(step);
    }
    const QImage plain = Form2->GraphCanvas().Image().copy();
    EXPECT_FALSE(app::CurrentPictureInputs().topCut.has_value());
    for (core::Workspace* each : {&Form1->Workspace(), &workspace}) {
        each->TopCut().result = HandTopCut();
        each->TopCut().applied = 1.1;
    }
    Form2->Timer1Timer();
    workspace.Redraw();
    EXPECT_FALSE(Form2->GraphCanvas().Image() == plain);
    EXPECT_TRUE(Form2->GraphCanvas().Image() == workspace.Picture());
    EXPECT_TRUE(app::CurrentPictureInputs().topCut.has_value());

    Form1->Workspace().TopCut().applied.reset();
    Form2->Timer1Timer();
    EXPECT_TRUE(Form2->GraphCanvas().Image() == plain);
    EXPECT_FALSE(app::CurrentPictureInputs().topCut.has_value());
}

}  // namespace
