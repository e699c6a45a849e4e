// An analysis saved from the running windows and opened in a new window set brings back the
// same picture, grids and controls, and the next drag and Delete do the same there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/populationstab.h"
#include "app/project_io.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "project/analysisfile.h"
#include "recording_reporter.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"
#include "window_set.h"

namespace {

// Answers the file prompts without a real dialog: opening gives the path the test put in `open`,
// and asking for a save name gives none, as a cancelled dialog would.
class OpenDialog : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return open; }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return {}; }
    bool ConfirmReplace(QWidget*, const QString&) override { return false; }
    std::optional<QString> open;
};

// `col` and `row` count the fixed header cells, while the model index does not, so they are
// subtracted first: with one fixed row and one fixed column, cell (2, 4) is index row 3, column 1.
// The click goes to the viewport because visualRect is in its coordinates.
void ClickCell(platform::StringGrid* grid, int col, int row) {
    const QModelIndex index =
        grid->model()->index(row - grid->FixedRows(), col - grid->FixedCols());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(index).center());
}

void TypeKeys(const char* text) {
    // The focus widget is looked up again for every key, since the first key typed into a grid can
    // open a cell editor that takes the focus.
    for (const char* ch = text; *ch != '\0'; ++ch)
        QTest::keyClick(QApplication::focusWidget(), *ch);
}

// A drag by mouse on the picture from x `from` to x `to`.
void Drag(int from, int to) {
    QWidget* image = Form2->Image1;
    QTest::mouseMove(image, QPoint(from, 300));
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(from, 300));
    // The moves come every 10 pixels and stop short of `to`, which only the release reaches: from
    // 100 to 125 gives moves at 110 and 120 and a release at 125.
    for (int x = from + 10; x < to; x += 10) QTest::mouseMove(image, QPoint(x, 300));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(to, 300));
}

// The picture once the redraws after the last change have settled.
QImage SettledPicture() {
    // qWaitFor tests its condition at once, so without this short run of the event loop it could
    // accept the idle interval left from before the change.
    QTest::qWait(10);
    EXPECT_TRUE(
        QTest::qWaitFor([] { return Form2->Timer1->interval() == TForm2::kIdleInterval; }, 4000));
    // A deep copy keeps these pixels as they are while later redraws paint on the canvas.
    return Form2->GraphCanvas().Image().copy();
}

// The first part in which two analyses differ, for the failure message.
std::string FirstDifference(const project::Analysis& a, const project::Analysis& b) {
    for (int i = 0; i < 3; ++i) {
        const project::DataSet& x = a.dataSets[i];
        const project::DataSet& y = b.dataSets[i];
        const std::string set = "data set " + std::to_string(i + 1) + ": ";
        if (!(x.data == y.data)) return set + "data grid";
        if (!(x.bins == y.bins)) return set + "bin grid";
        if (!(x.cumulative == y.cumulative)) return set + "cumulative table";
        if (!(x.source == y.source)) return set + "source";
        if (x.summaryLine != y.summaryLine) return set + "summary line";
        if (x.dataRows != y.dataRows || x.binCount != y.binCount) return set + "counts";
        if (x.editedByHand != y.editedByHand) return set + "hand edits";
        if (!(x.offPaper == y.offPaper)) return set + "off paper";
    }
    if (!(a.controls == b.controls)) return "controls";
    if (!(a.state == b.state)) return "main state";
    if (!(a.approximation == b.approximation)) return "approximation grid";
    if (a.share != b.share || a.partitionDataSet != b.partitionDataSet) return "populations tab";
    if (a.graphShown != b.graphShown) return "graph shown";
    // Everything compared above is equal by now. With the graph part taken from `b`, `x` equals
    // `b` only if that part was the sole difference; otherwise the points window fields differ
    // too, or alone.
    project::Analysis x = a;
    x.graph = b.graph;
    if (a == b) return "";
    return x == b ? "graph window fields" : "points window fields";
}

// The window set of a round trip, taken down however the test ends.
class AnalysisRoundTrip : public WindowSetTest {};

TEST_F(AnalysisRoundTrip, GivesBackThePictureAndTheNextDragAndDelete) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    OpenDialog dialogs;
    platform::SetFileDialogs(&dialogs);
    QTemporaryDir dir;
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));

    // Import, one correction typed into the data grid, bins typed, the data set ticked.
    QTest::mouseClick(Form1->Button5, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form4));
    Form4->Edit3->setText("2");
    dialogs.open = QString(VELMORA_FIXTURES) + "/import/import.xlsx";
    QTest::mouseClick(Form4->Button1, Qt::LeftButton);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_EQ(Form4->DataRows1, 10);
    Form1->activateWindow();
    ClickCell(Form1->StringGrid1, 2, 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    TypeKeys("1,7");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(Form1->StringGrid1->Cell(2, 4), "1,7");
    ASSERT_TRUE(Form1->StringGrid1->EditedByHand());

    Form1->PageControl1->setCurrentIndex(1);
    ClickCell(Form1->StringGrid4, 1, 1);
    for (const char* text : {"0,5", "1", "1,5", "2", "2,5"}) {
        TypeKeys(text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    ASSERT_EQ(Form1->State().BinCount1, 5);
    Form1->PageControl1->setCurrentIndex(2);
    Form1->Edit9->setText("3");
    Form1->ComboBox6->setCurrentIndex(2);
    Form1->ScrollBar1->setValue(55);
    QTest::mouseClick(Form1->CheckBox9, Qt::LeftButton);
    ASSERT_TRUE(Form2->isVisible());
    ASSERT_EQ(Form3->Points().PlotX1.size(), 6u);
    SettledPicture();

    // Two selections by mouse, the second taken away by Delete; a share typed.
    const DoubleArray px = Form3->Points().PlotX1;
    auto x = [&](int i) { return platform::RoundHalfEven(px[static_cast<std::size_t>(i)]); };
    Drag(x(1) - 3, x(3) + 3);
    SettledPicture();
    Drag(x(3) - 3, x(5) + 3);
    SettledPicture();
    QTest::keyClick(Form2, Qt::Key_Delete);
    Form1->PopulationsTab1->ShareEdit->setText("40,5");
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_EQ(Form3->Points().SelectionCount, 2);

    // Sample 1's reading choices as a drill-hole preview leaves them.
    Form7->ImportedRequest.weightForm = analysis::WeightForm::FromTo;
    Form7->ImportedRequest.toColumn = "To";
    Form7->ImportedRequest.holeColumn = "HoleID";
    Form7->ImportedRequest.compositeLength = 2;
    Form7->ImportedRequest.filters = {{"Rock", {"Ox", "Tr"}}};
    Form7->ImportedRules.trimBelow = -99;
    Form7->ImportedRules.nonPositive = analysis::NonPositiveRule::Exclude;
    Form7->ImportedHoles = {0, 1, 2, 2};
    Form7->ImportedHoleNames = {"DH1", "DH2"};
    Form7->WeightFormBox->setCurrentIndex(1);
    Form7->Edit5->setText("To");

    const QImage before = SettledPicture();
    const project::Analysis captured = project::Capture();
    EXPECT_EQ(captured.dataSets[1].source.holes, (std::vector<std::int32_t>{0, 1, 2, 2}));
    EXPECT_TRUE(captured.dataSets[0].source.path.endsWith("/import/import.xlsx"));
    EXPECT_EQ(captured.dataSets[0].source.sheet, "2");
    EXPECT_FALSE(captured.dataSets[0].summaryLine.isEmpty());
    const QString path = dir.filePath("работа.velmora");
    project::Save(captured, path);

    // What the next drag, then Delete, then a new drag do in the windows that were saved.
    Drag(x(2) - 3, x(4) + 3);
    const QImage afterDrag = SettledPicture();
    const project::Analysis dragged = project::Capture();
    QTest::keyClick(Form2, Qt::Key_Delete);
    const QImage afterDelete = SettledPicture();
    const project::Analysis deleted = project::Capture();

    DestroyWindowSet();
    CreateWindowSet();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    const project::Analysis loaded = project::Load(path);
    project::Restore(loaded);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    EXPECT_TRUE(SettledPicture() == before) << "the picture differs after opening";
    EXPECT_EQ(FirstDifference(project::Capture(), captured), "")
        << "grids, controls or fields differ";
    EXPECT_EQ(Form1->StringGrid1->Cell(2, 4), "1,7");
    EXPECT_TRUE(Form1->StringGrid1->EditedByHand());
    EXPECT_EQ(Form1->PopulationsTab1->ShareEdit->text(), "40,5");
    EXPECT_EQ(Form1->ScrollBar1->value(), 55);
    EXPECT_EQ(Form1->Edit9->text(), "3");
    EXPECT_EQ(Form7->ImportedRequest.filters,
              (std::vector<analysis::RowFilter>{{"Rock", {"Ox", "Tr"}}}));
    EXPECT_EQ(Form7->ImportedRules.nonPositive, analysis::NonPositiveRule::Exclude);
    EXPECT_EQ(Form7->ImportedHoleNames, (QStringList{"DH1", "DH2"}));
    EXPECT_EQ(Form7->WeightFormBox->currentIndex(), 1);
    EXPECT_EQ(Form7->Label1->text(), "От");
    EXPECT_EQ(Form7->Edit5->text(), "To");

    Drag(x(2) - 3, x(4) + 3);
    EXPECT_TRUE(SettledPicture() == afterDrag) << "the next drag draws otherwise";
    EXPECT_EQ(FirstDifference(project::Capture(), dragged), "")
        << "the next drag selects otherwise";
    QTest::keyClick(Form2, Qt::Key_Delete);
    EXPECT_TRUE(SettledPicture() == afterDelete) << "Delete draws otherwise";
    EXPECT_EQ(FirstDifference(project::Capture(), deleted), "") << "Delete takes away otherwise";
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// A cell typed into a data grid takes the detection limit off its row alone, in the workspace
// and in what the analysis file keeps; a row moved by hand takes every one off. Opened again,
// the analysis gives the workspace the limits it kept.
TEST_F(AnalysisRoundTrip, AHandEditDropsTheDetectionLimitOfItsRowOnly) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    QTemporaryDir dir;
    const QString csv = dir.filePath("cu.csv");
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Length,Cu\n1,<0.01\n2,0.25\n1,<0.02\n1,<0.04\n");
    }
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    analysis::AssayRequest request;
    request.path = csv;
    request.firstRow = 2;
    request.weightColumn = "Length";
    request.contentColumn = "Cu";
    analysis::AssayRows read = analysis::ReadAssayRows(request, {});
    ASSERT_TRUE(Form4->ImportPreviewed(request, {}, read, analysis::FormatImport(read.rows)));
    auto limits = [] { return Form1->Workspace().Set(DataSetId::General).source.limits; };
    auto kept = [] { return project::Capture().dataSets[0].source.limits; };
    const std::vector<double> imported{0, 0.01, 0, 0.02, 0.04};
    EXPECT_EQ(limits(), imported);
    EXPECT_EQ(kept(), imported);

    Form1->activateWindow();
    ClickCell(Form1->StringGrid1, 2, 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    TypeKeys("0,015");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(Form1->StringGrid1->Cell(2, 3), "0,015");
    const std::vector<double> edited{0, 0.01, 0, 0, 0.04};
    EXPECT_EQ(limits(), edited);
    EXPECT_EQ(kept(), edited);
    const QString path = dir.filePath("cu.velmora");
    project::Save(project::Capture(), path);

    Form1->StringGrid1->verticalHeader()->moveSection(0, 1);  // row 1 dragged below row 2
    EXPECT_TRUE(limits().empty());
    EXPECT_TRUE(kept().empty());

    project::Restore(project::Load(path));
    EXPECT_EQ(limits(), edited);
    EXPECT_EQ(kept(), edited);

    // The holes and the rule of contents at or below 0 come back to the workspace too: the fit
    // resamples those holes and leaves out what the rule leaves out.
    project::Analysis withHoles = project::Load(path);
    withHoles.dataSets[0].source.holes = {0, 1, 1, 2, 2};
    withHoles.dataSets[0].source.holeNames = {"DH1", "DH2"};
    withHoles.dataSets[0].source.nonPositiveRule =
        static_cast<std::int32_t>(analysis::NonPositiveRule::Exclude);
    project::Restore(withHoles);
    const core::DataSetSlot& slot = Form1->Workspace().Set(DataSetId::General);
    EXPECT_EQ(slot.source.holes, (std::vector<std::int32_t>{0, 1, 1, 2, 2}));
    EXPECT_EQ(slot.rules.nonPositive, analysis::NonPositiveRule::Exclude);
    EXPECT_EQ(Form1->Workspace().MixtureRowsOf(DataSetId::General).holes,
              (std::vector<std::int32_t>{1, 1, 2, 2}));
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// The fixed rows and columns of every grid, as a file keeps them: the import of the general
// population leaves sample 1's grid one row high, which takes away its fixed row, and sample 1
// imported then shows its header row as an ordinary row.
TEST_F(AnalysisRoundTrip, KeepsEachGridsFixedRowsAndColumns) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    OpenDialog dialogs;
    platform::SetFileDialogs(&dialogs);
    QTemporaryDir dir;
    dialogs.open = QString(VELMORA_FIXTURES) + "/import/import.xlsx";
    using Open = void (TForm1::*)();
    for (auto [open, dialog] :
         {std::pair<Open, analysis::ImportDialog*>{&TForm1::Button5Click, Form4},
          std::pair<Open, analysis::ImportDialog*>{&TForm1::Button6Click, Form7}}) {
        (Form1->*open)();
        dialog->Edit3->setText("2");
        dialog->Button1Click();
    }
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_EQ(Form4->DataRows2, 10);
    ASSERT_EQ(Form1->StringGrid2->FixedRows(), 0);

    struct Shape {
        int rows, cols, fixedRows, fixedCols;
        bool operator==(const Shape&) const = default;
    };
    auto shapes = [] {
        std::vector<Shape> all;
        for (platform::StringGrid* grid :
             {Form1->StringGrid1, Form1->StringGrid2, Form1->StringGrid3, Form1->StringGrid4,
              Form1->StringGrid8, Form1->StringGrid9, Form1->StringGrid5, Form1->StringGrid6,
              Form1->StringGrid7, Form3->StringGrid2})
            all.push_back({grid->model()->rowCount(), grid->model()->columnCount(),
                           grid->FixedRows(), grid->FixedCols()});
        return all;
    };
    const std::vector<Shape> before = shapes();
    EXPECT_EQ(before[1].rows, 11);
    const QString path = dir.filePath("выборка.velmora");
    project::Save(project::Capture(), path);

    DestroyWindowSet();
    CreateWindowSet();
    project::Restore(project::Load(path));
    const std::vector<Shape> after = shapes();
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(after[i] == before[i])
            << after[i].rows << " rows, " << after[i].fixedRows << " fixed";
    }
    EXPECT_EQ(Form1->StringGrid2->Cell(1, 0), Form1->StringGrid1->Cell(1, 0));

    platform::SetFileDialogs(nullptr);
    platform::SetErrorReporter(nullptr);
    DestroyWindowSet();
}

// An analysis of format version 1, written by velmora-batch before the format grew: it opens
// with the picture the batch drew for it, the import's reading choices, each grid's fixed counts
// of a new grid, the starting hint of "Две совокупности" and nothing drawn over the points.
TEST_F(AnalysisRoundTrip, AVersion1AnalysisOpensAsBefore) {
    // The batch wrote it under a decimal point, which the picture's labels show.
    LocaleGuard locale(LocaleGuard::DecimalPoint());
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    const QString data = QString(VELMORA_FIXTURES) + "/../project/data/";
    project::Restore(project::Load(data + "version1.velmora"));
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_TRUE(Form2->isVisible());
    const QImage picture = SettledPicture().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(picture == QImage(data + "version1.png").convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(Form4->DataRows1, 13);
    EXPECT_EQ(Form4->ImportedRequest.weightForm, analysis::WeightForm::FromTo);
    EXPECT_EQ(Form4->ImportedRequest.compositeLength, 1.0);
    EXPECT_EQ(Form4->ImportedRules.nonPositive, analysis::NonPositiveRule::Exclude);
    EXPECT_EQ(Form1->StringGrid1->FixedRows(), 1);
    EXPECT_EQ(Form1->StringGrid1->model()->rowCount(), 13);
    EXPECT_EQ(Form1->StringGrid2->FixedRows(), 0);
    PopulationsTab& tab = *Form1->PopulationsTab1;
    EXPECT_TRUE(tab.ShowsPartitionHint());
    EXPECT_FALSE(tab.ShowOnGraph->isChecked());
    EXPECT_FALSE(Form1->ReportChoices.has_value());
    platform::SetErrorReporter(nullptr);
    DestroyWindowSet();
}

// The numbers of the cumulative table of the general population, read in the locale's way.
std::vector<double> CumulativeNumbers() {
    std::vector<double> numbers;
    const platform::StringGrid& grid = *Form1->StringGrid5;
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 1; c < grid.ColCount(); ++c)
            if (!grid.Cell(c, r).trimmed().isEmpty())
                numbers.push_back(platform::StrToFloat(grid.Cell(c, r)));
    return numbers;
}

// An analysis written under a decimal point (as velmora-batch writes it in scripts) opens in a
// window of a decimal comma, and its next calculation reads every number as the first did.
TEST_F(AnalysisRoundTrip, AnAnalysisOfADecimalPointCalculatesUnderADecimalComma) {
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    OpenDialog dialogs;
    platform::SetFileDialogs(&dialogs);
    QTemporaryDir dir;
    const QString path = dir.filePath("точка.velmora");
    DoubleArray plotX, plotY;
    std::vector<double> cumulative;
    {
        LocaleGuard locale(LocaleGuard::DecimalPoint());
        DestroyWindowSet();  // made again under the decimal point
        CreateWindowSet();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        QTest::mouseClick(Form1->Button5, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form4));
        Form4->Edit3->setText("2");
        dialogs.open = QString(VELMORA_FIXTURES) + "/import/import.xlsx";
        QTest::mouseClick(Form4->Button1, Qt::LeftButton);
        ASSERT_EQ(Form4->DataRows1, 10);
        QApplication::setActiveWindow(Form1);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        Form1->PageControl1->setCurrentIndex(1);
        ClickCell(Form1->StringGrid4, 1, 1);
        for (const char* text : {"0.5", "1", "1.5", "2", "2.5"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            TypeKeys(text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        ASSERT_EQ(Form1->State().BinCount1, 5);
        ASSERT_EQ(Form1->StringGrid4->Cell(1, 1).toStdString(), "0.5");
        Form1->PageControl1->setCurrentIndex(2);
        QTest::mouseClick(Form1->CheckBox9, Qt::LeftButton);
        SettledPicture();
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
        ASSERT_TRUE(Form1->StringGrid1->Cell(2, 2).contains('.') ||
                    Form1->StringGrid1->Cell(3, 2).contains('.'))
            << "the import shows decimal points";
        plotX = Form3->Points().PlotX1;
        plotY = Form3->Points().PlotY1;
        cumulative = CumulativeNumbers();
        ASSERT_FALSE(cumulative.empty());
        project::Save(project::Capture(), path);
        DestroyWindowSet();
    }

    LocaleGuard locale(LocaleGuard::DecimalComma());
    CreateWindowSet();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    project::Restore(project::Load(path));
    EXPECT_EQ(Form1->StringGrid4->Cell(1, 1).toStdString(), "0,5");
    // The data set is calculated again from its grids: taken off the picture and put back.
    Form1->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(Form1->CheckBox9, Qt::LeftButton);
    QTest::mouseClick(Form1->CheckBox9, Qt::LeftButton);
    SettledPicture();
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_TRUE(Form1->CheckBox9->isChecked());
    EXPECT_EQ(Form3->Points().PlotX1, plotX);
    EXPECT_EQ(Form3->Points().PlotY1, plotY);
    EXPECT_EQ(CumulativeNumbers(), cumulative);
}

}  // namespace
