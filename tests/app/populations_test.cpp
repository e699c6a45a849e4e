// The tab "Популяции" in the running window set: segments read back from real fits, the
// partition, what fell off the paper, and the tables copied and saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <random>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/populationstab.h"
#include "app/project_io.h"
#include "graph/plotseries.h"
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
#include "workbook/workbook.h"

namespace {

// File dialogs that answer from fields. Besides the names it plays the choice of a file type, so a
// test can combine any typed name with any filter.
class Dialogs : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return open; }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return save; }
    std::optional<QString> SaveFileNameAndFilter(QWidget*, const QString& filter,
                                                 QString* selected) override {
        offered = filter;
        // Gives back the filter at `filterIndex` of the list: from "*.bmp;;*.png", index 1 is
        // "*.png". The caller may pass no place for it.
        if (selected != nullptr) *selected = filter.section(";;", filterIndex, filterIndex);
        return save;
    }
    bool ConfirmReplace(QWidget*, const QString&) override { return true; }
    std::optional<QString> open, save;
    QString offered;
    int filterIndex = 0;
};

// Samples drawn the same way on every machine: 53-bit uniforms from the standard 64-bit
// Mersenne Twister, normals by Box-Muller.
class Normals {
  public:
    // The standard fixes the output of this engine for a given seed but leaves the algorithms of
    // its distributions to each library, which is why the normals are computed by hand below.
    explicit Normals(std::uint64_t seed) : engine_(seed) {}
    double Next() {
        // The two draws are separate statements on purpose: inside one expression their order
        // would be up to the compiler, and the samples could differ between builds. Only the
        // cosine half of the pair is used, so each normal costs two uniforms.
        const double u1 = Uniform();
        const double u2 = Uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }

  private:
    // The shift keeps the upper 53 of 64 bits and the divisor is 2^53. The added half makes the
    // smallest value 0.5 / 2^53, so the logarithm in Next is not taken of 0.
    double Uniform() { return (static_cast<double>(engine_() >> 11) + 0.5) / 9007199254740992.0; }
    std::mt19937_64 engine_;
};

class Populations : public WindowSetTest {
  protected:
    void SetUp() override {
        WindowSetTest::SetUp();
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
    }
    // The reporter and the dialogs are members of the fixture and die after this method, so the
    // platform's pointers to them are cleared here, while both are still alive.
    void TearDown() override {
        platform::SetFileDialogs(nullptr);
        platform::SetErrorReporter(nullptr);
        WindowSetTest::TearDown();
    }
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // Writes the contents (weight 1 each) as a workbook and imports it into the general
    // population through its dialog.
    void ImportContents(const std::vector<double>& contents) {
        QFile file(Path("samples.csv"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (double c : contents) file.write(("1;" + platform::FloatToStr(c) + "\n").toUtf8());
        file.close();
        Form1->Button5Click();
        // The name has to be in place before Form4's button, which asks for the file. Closing the
        // file beforehand makes sure that all rows are on disk.
        dialogs.open = file.fileName();
        Form4->Button1Click();
        // Catches rows that were refused or merged before a test builds on them. It compares with
        // the number of contents, since each got a row of its own.
        ASSERT_EQ(Form4->DataRows1, static_cast<int>(contents.size()));
    }
    // Boundary k goes to row k + 1 of column 1; row 0 is left alone. The bounds are expected in
    // rising order, as all callers give them.
    static void TypeBins(const std::vector<double>& bounds) {
        for (std::size_t k = 0; k < bounds.size(); ++k)
            Form1->StringGrid4->SetCell(1, static_cast<int>(k) + 1,
                                        platform::FloatToStr(bounds[k]));
        // A cell is selected after the typing and before the bin count is read. Tests that fill
        // the other grids by hand do the same before they tick a data set.
        Form1->StringGrid4->SelectCell(1, 1);
        ASSERT_EQ(Form1->State().BinCount1, static_cast<int>(bounds.size()));
    }
    // A drag on the picture from just left of the bin nearest `from` to just right of the bin
    // nearest `to`.
    static void Drag(double fromX, double toX) {
        QWidget* image = Form2->Image1;
        // Rounding outward and one pixel more keeps the end bins inside the range: a drag from
        // 100.4 to 200.2 is pressed at 99 and released at 202. `fromX` must be the left end. The
        // height is the same for both points.
        const QPoint press(static_cast<int>(std::floor(fromX)) - 1, 300);
        const QPoint release(static_cast<int>(std::ceil(toX)) + 1, 300);
        QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(image, release);
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, release);
    }
    // Takes the first column with this header and reads its text as a number under the decimal
    // comma. A missing header is reported as a failure and gives 0, and the test goes on; the row
    // must exist, so callers check rowCount first.
    static double Cell(QTableWidget* table, int row, const QString& header) {
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->horizontalHeaderItem(c)->text() == header)
                return platform::StrToFloat(table->item(row, c)->text());
        ADD_FAILURE() << "no column " << header.toStdString();
        return 0;
    }

    LocaleGuard locale{LocaleGuard::DecimalComma()};
    RecordingReporter reporter;
    Dialogs dialogs;
    QTemporaryDir dir;
};

TEST_F(Populations, IsTheFourthTabAndHintsWhileItHasNothing) {
    ASSERT_EQ(Form1->PageControl1->count(), 7);
    EXPECT_EQ(Form1->PageControl1->tabText(3), "Популяции");
    Form1->PageControl1->setCurrentIndex(3);
    PopulationsTab* tab = Form1->PopulationsTab1;
    EXPECT_EQ(tab->SegmentTable->rowCount(), 0);
    EXPECT_FALSE(tab->SegmentHint->text().isEmpty());
    EXPECT_EQ(tab->OffPaperTable->rowCount(), 0);
    EXPECT_FALSE(tab->OffPaperHint->text().isEmpty());
    EXPECT_FALSE(tab->PartitionSummary->text().isEmpty());
}

TEST_F(Populations, ASegmentOverLognormalDataGivesItsMedianAndSigma) {
    Normals normals(20261216);
    std::vector<double> contents;
    // A lognormal sample: the median is 2 and the standard deviation of the logarithm 0.8, the two
    // figures that the segment has to give back.
    for (int i = 0; i < 20000; ++i) contents.push_back(2.0 * std::exp(0.8 * normals.Next()));
    ImportContents(contents);
    std::vector<double> bounds;
    // A hundred boundaries at equal steps of the logarithm, from 0.107 to 100, so that the points
    // are evenly spread over the logarithmic axis chosen below.
    for (int k = 1; k <= 100; ++k) bounds.push_back(0.1 * std::pow(10.0, 3.0 * k / 100));
    TypeBins(bounds);
    Form1->ComboBox1->setCurrentIndex(1);  // "0,1": the axis reads 0,1 to 100
    // Ticking calculates the data set and puts it on the graph, so contents, boundaries and scale
    // have to be ready by now.
    Form1->CheckBox9->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    // The central part, about 16 % to 84 %.
    auto x = [](double grade) {
        // Uses the same tick tables as the window, read at the time of the call, so that grades
        // land where the picture has them.
        return graph::LogScalePixelX(grade, 0.1, 800, Form1->State().TickValueTable,
                                     Form1->State().LogTickTable);
    };
    // One σ to each side of the median on the logarithmic scale: from 2 × exp(−0.8) = 0.90 to 2 ×
    // exp(0.8) = 4.45.
    Drag(x(2.0 * std::exp(-0.8)), x(2.0 * std::exp(0.8)));
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_EQ(Form3->Points().SelectionCount, 1);

    QTableWidget* table = Form1->PopulationsTab1->SegmentTable;
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "Ген. совокупн.");
    const double median = Cell(table, 0, "Медиана");
    const double sigma = Cell(table, 0, "σ ln");
    EXPECT_NEAR(median, 2.0, 0.05 * 2.0);
    EXPECT_NEAR(sigma, 0.8, 0.1 * 0.8);
    // These two checks compare the shown figures with each other and not with the sample, so they
    // can be tight. With exact values σ lg = 0.8 / 2.3026 = 0.347 and the mean = 2 × exp(0.32) =
    // 2.75.
    EXPECT_NEAR(Cell(table, 0, "σ lg"), sigma / std::log(10.0), 0.001);
    EXPECT_NEAR(Cell(table, 0, "Среднее"), median * std::exp(sigma * sigma / 2), 0.01 * median);

    // Hiding the data set takes its segment off the tab.
    Form1->CheckBox9->setChecked(false);
    EXPECT_EQ(table->rowCount(), 0);
}

TEST_F(Populations, ASegmentOverNormalDataOnTheLinearAxis) {
    Normals normals(7);
    std::vector<double> contents;
    for (int i = 0; i < 20000; ++i) contents.push_back(30 + 8 * normals.Next());
    ImportContents(contents);
    std::vector<double> bounds;
    // Boundaries from 0.6 to 60 reach more than 3.6 σ to each side of the mean 30, so they cover
    // nearly the whole sample.
    for (int k = 1; k <= 100; ++k) bounds.push_back(0.6 * k);
    TypeBins(bounds);
    Form1->RadioButton6->setChecked(true);
    Form1->CheckBox9->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    // Again one σ to each side, this time in plain units: 30 − 8 = 22 and 30 + 8 = 38.
    Drag(graph::LinearScalePixelX(22, 1, 800), graph::LinearScalePixelX(38, 1, 800));
    QTableWidget* table = Form1->PopulationsTab1->SegmentTable;
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_NEAR(Cell(table, 0, "Среднее"), 30, 0.05 * 30);
    EXPECT_NEAR(Cell(table, 0, "Ст. откл."), 8, 0.1 * 8);
}

TEST_F(Populations, PartitionsABentCurveAndSaysWhenThereIsNoBend) {
    Normals normals(11);
    std::vector<double> contents;
    // 14000 of the 20000 contents belong to the lower population, the share of 70 % expected
    // below. With σ ln 0.6 in both, the medians 0.5 and 8 lie ln 16 / 0.6 = 4.6 σ apart, enough
    // for a clear bend.
    for (int i = 0; i < 14000; ++i) contents.push_back(0.5 * std::exp(0.6 * normals.Next()));
    for (int i = 0; i < 6000; ++i) contents.push_back(8.0 * std::exp(0.6 * normals.Next()));
    ImportContents(contents);
    std::vector<double> bounds;
    for (int k = 1; k <= 100; ++k) bounds.push_back(0.01 * std::pow(10.0, 5.0 * k / 100));
    TypeBins(bounds);
    Form1->ComboBox1->setCurrentIndex(3);
    Form1->CheckBox9->setChecked(true);
    PopulationsTab* tab = Form1->PopulationsTab1;
    // The share box is still empty, so the share itself has to be found from the curve.
    tab->PartitionButton->click();
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_EQ(tab->PartitionTable->rowCount(), 2);
    EXPECT_NEAR(Cell(tab->PartitionTable, 0, "Доля, %"), 70, 3);
    EXPECT_NEAR(Cell(tab->PartitionTable, 0, "Медиана"), 0.5, 0.05);
    EXPECT_NEAR(Cell(tab->PartitionTable, 1, "Медиана"), 8, 0.8);

    // A typed share is taken as given.
    tab->ShareEdit->setText("60");
    tab->PartitionButton->click();
    // An exact comparison is right here: a typed share must come through untouched, while the one
    // found before was allowed 3 points either way.
    EXPECT_EQ(Cell(tab->PartitionTable, 0, "Доля, %"), 60);

    // Sample 1 is not calculated: the tab says so.
    tab->PartitionDataSet->setCurrentIndex(1);
    tab->PartitionButton->click();
    EXPECT_EQ(tab->PartitionTable->rowCount(), 0);
    // The summary begins with the name of the data set, so a reason cannot be taken for one about
    // the set chosen before.
    EXPECT_TRUE(tab->PartitionSummary->text().startsWith("Выборка 1:"));

    // One lognormal population does not bend.
    tab->PartitionDataSet->setCurrentIndex(0);
    // Emptied so that the share is searched for again; with the 60 left in the box this would test
    // another path.
    tab->ShareEdit->clear();
    for (double& c : contents) c = 2.0 * std::exp(0.7 * normals.Next());
    ImportContents(contents);
    // The data set is taken off the graph and put back so that the split works on the curve of the
    // new contents.
    Form1->CheckBox9->setChecked(false);
    Form1->CheckBox9->setChecked(true);
    tab->PartitionButton->click();
    EXPECT_EQ(tab->PartitionTable->rowCount(), 0);
    EXPECT_TRUE(tab->PartitionSummary->text().startsWith("Ген. совокупн.:"));
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

TEST_F(Populations, CountsWhatFellOffThePaper) {
    // Contents 0 and -1 lie off the logarithmic axis (counted below the first boundary), 5 above
    // the last boundary 3; no bin's share is off the scale.
    ImportContents({0, -1, 1, 2, 5});
    // A weight other than 1 makes the number of samples and their total weight differ, so swapped
    // columns would show.
    Form1->StringGrid1->SetCell(1, 2, "2");  // the weight of -1
    TypeBins({0.5, 1, 2, 3});
    Form1->CheckBox9->setChecked(true);
    QTableWidget* table = Form1->PopulationsTab1->OffPaperTable;
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "Ген. совокупн.");
    // Two samples, 0 and −1, lie off the axis, and the next column holds their weight, 1 + 2 = 3.
    // The two columns after it do the same for the single content 5 above the last boundary: one
    // sample, weight 1.
    EXPECT_EQ(table->item(0, 1)->text(), "2");
    EXPECT_EQ(table->item(0, 2)->text(), "3");
    EXPECT_EQ(table->item(0, 3)->text(), "1");
    EXPECT_EQ(table->item(0, 4)->text(), "1");
    EXPECT_EQ(table->item(0, 5)->text(), "нет");
    // The boundary 0,5 lies left of the axis from 1; nothing right of its end, 1000.
    ASSERT_EQ(table->columnCount(), 8);
    EXPECT_EQ(table->horizontalHeaderItem(6)->text(), "Левее оси");
    EXPECT_EQ(table->horizontalHeaderItem(7)->text(), "Правее оси");
    // The count is followed by the boundaries themselves in brackets; a count of 0 stands alone.
    EXPECT_EQ(table->item(0, 6)->text(), "1 (0,5)");
    EXPECT_EQ(table->item(0, 7)->text(), "0");
    EXPECT_TRUE(Form1->PopulationsTab1->OffPaperHint->isHidden());
}

TEST_F(Populations, FollowsDeleteAndScaleChanges) {
    // Sample 1: weights 1 with contents 1 .. 6, bins 1 .. 6.
    for (int i = 1; i <= 6; ++i) {
        Form1->StringGrid2->SetCell(1, i, "1");
        Form1->StringGrid2->SetCell(2, i, QString::number(i));
        Form1->StringGrid8->SetCell(1, i, QString::number(i));
    }
    // These rows were typed and not imported, so the number of rows that an import would have set
    // is given by hand, before the tick.
    Form4->DataRows2 = 6;
    Form1->StringGrid8->SelectCell(1, 1);
    Form1->CheckBox7->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    Drag(Form3->Points().PlotX2[2], Form3->Points().PlotX2[4]);
    QTableWidget* table = Form1->PopulationsTab1->SegmentTable;
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "Выборка 1");

    // The key goes to the graph window, where the range was drawn; the tab in the other window has
    // to lose its row at once.
    QTest::keyClick(Form2, Qt::Key_Delete);
    EXPECT_EQ(table->rowCount(), 0);

    Drag(Form3->Points().PlotX2[2], Form3->Points().PlotX2[4]);
    ASSERT_EQ(table->rowCount(), 1);
    Form1->RadioButton6->setChecked(true);  // every range is taken off the graph
    EXPECT_EQ(table->rowCount(), 0);
    // The heading changes with the axis even though the table has no rows left.
    EXPECT_EQ(table->horizontalHeaderItem(7)->text(), "Ст. откл.");
}

// Contents 0, 1 .. 100 and 150 in the general population with boundaries 5, 10 .. 100, shown on
// the graph: 20 bins strictly between 0 and 100 %, one sample at 0 and one above the last bin.
// A share of 50 % splits the curve.
class SplitPopulations : public Populations {
  protected:
    void SetUp() override {
        Populations::SetUp();
        // 102 samples of weight 1. At the first boundary 6 of them (0 to 5) are counted, 5.9 %; at
        // the last 101, or 99.0 %. Without the 150 the last bin would reach 100 % and no longer
        // count as a point for the split.
        std::vector<double> contents = {0};
        for (int c = 1; c <= 100; ++c) contents.push_back(c);
        contents.push_back(150);
        ImportContents(contents);
        std::vector<double> bounds;
        for (int k = 1; k <= 20; ++k) bounds.push_back(5 * k);
        TypeBins(bounds);
        Form1->CheckBox9->setChecked(true);
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    }
    static constexpr const char* kStartHint =
        "Выберите данные и нажмите «Разделить»: кривая с изгибом делится на две совокупности.";
};

TEST_F(SplitPopulations, EnterInTheShareBoxPressesSplit) {
    PopulationsTab* tab = Form1->PopulationsTab1;
    // Keys reach a widget through the focus only in a shown, active window with the right page in
    // front, so all of this comes before the typing.
    Form1->show();
    Form1->PageControl1->setCurrentWidget(Form1->TabSheet4);
    QApplication::setActiveWindow(Form1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    tab->ShareEdit->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), "50");
    // Typing a share alone splits nothing: the hint stays until Return is pressed.
    EXPECT_EQ(tab->PartitionSummary->text(), kStartHint);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(tab->PartitionTable->rowCount(), 2);
    EXPECT_EQ(Cell(tab->PartitionTable, 0, "Доля, %"), 50);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

TEST_F(SplitPopulations, UntickingADataSetClearsItsResultsFromTheTab) {
    PopulationsTab* tab = Form1->PopulationsTab1;
    // A range on the graph gives the segment table its row, so that all three tables have
    // something to lose when the data set is hidden.
    Drag(Form3->Points().PlotX1[4], Form3->Points().PlotX1[12]);
    tab->ShareEdit->setText("50");
    tab->PartitionButton->click();
    ASSERT_EQ(tab->SegmentTable->rowCount(), 1);
    ASSERT_EQ(tab->PartitionTable->rowCount(), 2);
    EXPECT_FALSE(tab->PartitionTable->isHidden());
    ASSERT_EQ(tab->OffPaperTable->rowCount(), 1);

    // Sample 2 shown and hidden again: the general population's results stay.
    for (int i = 1; i <= 3; ++i) {
        Form1->StringGrid3->SetCell(1, i, "1");
        Form1->StringGrid3->SetCell(2, i, QString::number(i));
        Form1->StringGrid9->SetCell(1, i, QString::number(i));
    }
    Form4->DataRows3 = 3;
    Form1->StringGrid9->SelectCell(1, 1);
    Form1->CheckBox8->setChecked(true);
    // The second row belongs to Sample 2 and has to go again with its tick, without touching the
    // other.
    EXPECT_EQ(tab->OffPaperTable->rowCount(), 2);
    Form1->CheckBox8->setChecked(false);
    EXPECT_EQ(tab->SegmentTable->rowCount(), 1);
    EXPECT_EQ(tab->PartitionTable->rowCount(), 2);
    ASSERT_EQ(tab->OffPaperTable->rowCount(), 1);
    EXPECT_EQ(tab->OffPaperTable->item(0, 0)->text(), "Ген. совокупн.");
    // Index 2 is Sample 2 and index 0 the general population. The stored counts are cleared as
    // well as the rows that show them.
    EXPECT_FALSE(Form1->OffPaperOf[2].has_value());

    Form1->CheckBox9->setChecked(false);
    EXPECT_EQ(tab->SegmentTable->rowCount(), 0);
    EXPECT_EQ(tab->PartitionTable->rowCount(), 0);
    // With its data set gone the split leaves no summary behind; the tab returns to its starting
    // hint.
    EXPECT_EQ(tab->PartitionSummary->text(), kStartHint);
    EXPECT_EQ(tab->OffPaperTable->rowCount(), 0);
    EXPECT_FALSE(tab->OffPaperHint->isHidden());
    EXPECT_FALSE(Form1->OffPaperOf[0].has_value());

    // Ticked again: the new calculation's counts; the split waits for "Разделить".
    Form1->CheckBox9->setChecked(true);
    ASSERT_EQ(tab->OffPaperTable->rowCount(), 1);
    // The content 0 lies off the logarithmic axis and 150 above the last boundary 100, one sample
    // each.
    EXPECT_EQ(tab->OffPaperTable->item(0, 1)->text(), "1");
    EXPECT_EQ(tab->OffPaperTable->item(0, 3)->text(), "1");
    EXPECT_EQ(tab->PartitionSummary->text(), kStartHint);
    tab->PartitionButton->click();
    EXPECT_EQ(tab->PartitionTable->rowCount(), 2);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// "Показать на графике" draws the split over the points in the data set's colour as soon as it
// is ticked; unticked, or before it is, the picture is the one without it, pixel for pixel.
TEST_F(SplitPopulations, ShowOnGraphDrawsTheSplitOverThePointsAndOnlyThen) {
    PopulationsTab* tab = Form1->PopulationsTab1;
    EXPECT_EQ(tab->ShowOnGraph->text(), "Показать на графике");
    EXPECT_FALSE(tab->ShowOnGraph->isChecked());
    // Calls the timer's handler directly, so the picture is drawn now and the test does not depend
    // on timing.
    Form2->Timer1Timer();
    // A copy of the pixels, because the window goes on drawing on the same canvas and the
    // comparison needs the earlier state.
    const QImage before = Form2->GraphCanvas().Image().copy();
    tab->ShareEdit->setText("50");
    tab->PartitionButton->click();
    ASSERT_EQ(tab->PartitionTable->rowCount(), 2);
    // The split exists and fills its table, but until the box is ticked nothing is handed to the
    // graph.
    EXPECT_FALSE(tab->SplitOnGraph().has_value());
    Form2->Timer1Timer();
    EXPECT_EQ(Form2->GraphCanvas().Image(), before);

    tab->ShowOnGraph->setChecked(true);
    EXPECT_EQ(Form2->Timer1->interval(), TForm2::kDragInterval);  // redrawn at once
    const std::optional<graph::SplitLayer> split = tab->SplitOnGraph();
    ASSERT_TRUE(split.has_value());
    // The general population is data set 1 here, while OffPaperOf keeps it at index 0.
    EXPECT_EQ(split->dataSet, 1);
    Form2->Timer1Timer();
    const QImage shown = Form2->GraphCanvas().Image().copy();
    const QRgb lightRed = qRgb(255, 90, 90);
    int changed = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Any pixel that differs must have exactly the colour of the split. A blended edge or
            // a shifted point, axis or label would fail here.
            if (shown.pixel(x, y) == before.pixel(x, y)) continue;
            ++changed;
            ASSERT_EQ(shown.pixel(x, y), lightRed) << x << "," << y;
        }
    }
    // Without a lower limit the loop above would also pass on a picture where nothing was drawn.
    EXPECT_GT(changed, 1000);
    // The curves are computed again from the split and the axis handed to the graph, which tells
    // where on the picture they have to be found.
    const graph::SplitCurves curves =
        graph::SplitLayerCurves(split->partition, split->axis, 1.0, 800, 700);
    ASSERT_EQ(curves.lineA.size(), 2u);
    ASSERT_EQ(curves.lineB.size(), 2u);
    ASSERT_FALSE(curves.mixture.empty());
    auto pixel = [&shown](const QPointF& p) {
        // A curve point is fractional; it is rounded to the nearest pixel, halves to the even one,
        // before the picture is read.
        return shown.pixel(platform::RoundHalfEven(p.x()), platform::RoundHalfEven(p.y()));
    };
    EXPECT_EQ(pixel(curves.lineA[0]), lightRed);  // where the first dash of A starts
    EXPECT_EQ(pixel(curves.lineB[0]), lightRed);
    const std::vector<QPointF>& mixture = curves.mixture.front();
    EXPECT_EQ(pixel(mixture[mixture.size() / 2]), lightRed);

    tab->ShowOnGraph->setChecked(false);
    Form2->Timer1Timer();
    EXPECT_EQ(Form2->GraphCanvas().Image(), before);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// A split drawn with "Показать на графике" comes back with a saved analysis: the same picture,
// bit for bit, the same tables, and the tick; a split that did not bend comes back as its reason.
TEST_F(SplitPopulations, ASavedSplitOpensAsItWasDrawn) {
    const QString path = Path("split.velmora");
    struct Case {
        const char* share;
        bool shown;
    };
    // Three states: a split that is drawn, one that is kept but not drawn, and an empty share,
    // which finds no bend in these contents and leaves a reason. Each pass after the first starts
    // in the windows restored by the pass before.
    for (const Case& c : {Case{"50", true}, Case{"50", false}, Case{"", true}}) {
        SCOPED_TRACE(std::string("share ") + c.share + (c.shown ? ", shown" : ", not shown"));
        PopulationsTab* tab = Form1->PopulationsTab1;
        tab->ShareEdit->setText(c.share);
        tab->PartitionButton->click();
        tab->ShowOnGraph->setChecked(c.shown);
        Form2->Timer1Timer();
        // Picture, tables and summary are taken before the windows go, since nothing can be asked
        // of them later.
        const QImage before = Form2->GraphCanvas().Image().copy();
        const QList<QStringList> tables = tab->Tables();
        const QString summary = tab->PartitionSummary->text();
        project::Save(project::Capture(), path);

        DestroyWindowSet();
        CreateWindowSet();
        project::Restore(project::Load(path));
        // The old pointer belonged to the destroyed windows and is read again from the new Form1.
        tab = Form1->PopulationsTab1;
        Form2->Timer1Timer();
        EXPECT_TRUE(Form2->GraphCanvas().Image() == before);
        EXPECT_EQ(tab->Tables(), tables);
        EXPECT_EQ(tab->PartitionSummary->text().toStdString(), summary.toStdString());
        EXPECT_EQ(tab->ShowOnGraph->isChecked(), c.shown);
        // A ticked box alone puts nothing on the graph: in the third case the tick comes back, but
        // there is no split to draw.
        EXPECT_EQ(tab->SplitOnGraph().has_value(), c.shown && *c.share != '\0');
        EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    }
}

TEST_F(Populations, TooFewPointsSaysHowManyBinsTheSplitNeeds) {
    // Contents 1 .. 5 in bins 1 .. 5: four bins between 0 and 100 %.
    ImportContents({1, 2, 3, 4, 5});
    TypeBins({1, 2, 3, 4, 5});
    Form1->CheckBox9->setChecked(true);
    PopulationsTab* tab = Form1->PopulationsTab1;
    // The cumulative shares are 20, 40, 60, 80 and 100 %. The last is not below 100 %, so 4 of the
    // 5 bins count.
    tab->PartitionButton->click();
    EXPECT_EQ(tab->PartitionSummary->text(),
              "Ген. совокупн.: Слишком мало точек: для разделения нужно не меньше 9 карманов на "
              "графике с накопленной частотой больше 0 и меньше 100 % (сейчас 4). Добавьте "
              "границы карманов.");
    // With the share given, the split needs one bin fewer, 8 instead of 9, and the text has to
    // name the right limit.
    tab->ShareEdit->setText("50");
    tab->PartitionButton->click();
    EXPECT_EQ(tab->PartitionSummary->text(),
              "Ген. совокупн.: Слишком мало точек: для разделения нужно не меньше 8 карманов на "
              "графике с накопленной частотой больше 0 и меньше 100 % (сейчас 4). Добавьте "
              "границы карманов.");
    EXPECT_EQ(tab->PartitionTable->rowCount(), 0);
    // The whole text is shown, in the place of the table.
    QLabel* summary = tab->PartitionSummary;
    // The height that the wrapped text needs at the label's present width must not exceed the
    // height it has, or its last lines would be cut off.
    EXPECT_LE(summary->heightForWidth(summary->width()), summary->height());
    EXPECT_TRUE(tab->PartitionTable->isHidden());
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// Reads every cell of sheet 1 of a file through the workbook layer, as rows of texts.
QList<QStringList> ReadBack(const QString& path) {
    auto book = workbook::Workbook::Open(path.toStdString());
    QList<QStringList> rows;
    book->ForEachCell(1, [&rows](int row, int col, const workbook::Value& value) {
        while (rows.size() < row) rows << QStringList{};
        QStringList& cells = rows[row - 1];
        while (cells.size() < col) cells << QString();
        cells[col - 1] = platform::VarToStr(value);
    });
    // Rows are returned as read, with nothing trimmed. The comparisons below therefore also
    // require that the reader reports no empty cells at the row ends.
    return rows;
}

// The same rows without the empty cells at their ends.
QList<QStringList> Trimmed(QList<QStringList> rows) {
    // Rows that become empty are kept: they are the blank lines between the tables, and removing
    // them would shift everything after them.
    for (QStringList& row : rows)
        while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
    return rows;
}

TEST_F(Populations, CopiedAndSavedTablesReadBackAsCells) {
    // 0 falls off the logarithmic axis and 5 lies above the last boundary 3, so the table of what
    // fell off the paper has figures to copy.
    ImportContents({0, 1, 2, 5});
    TypeBins({1, 2, 3});
    Form1->CheckBox9->setChecked(true);
    const QList<QStringList> tables = Trimmed(Form1->PopulationsTab1->Tables());
    // Guards the comparisons below, which two nearly empty lists would pass as well.
    ASSERT_GE(tables.size(), 5);

    Form1->PopulationsTab1->CopyButton->click();
    QFile pasted(Path("pasted.txt"));
    ASSERT_TRUE(pasted.open(QIODevice::WriteOnly));
    pasted.write(QApplication::clipboard()->text().toUtf8());
    pasted.close();
    EXPECT_EQ(ReadBack(pasted.fileName()), tables);

    dialogs.save = Path("populations");
    Form1->PopulationsTab1->SaveCsvButton->click();
    QFile saved(Path("populations.csv"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The byte order mark tells a spreadsheet that the Cyrillic text is UTF-8. The extension was
    // added to the plain name "populations".
    EXPECT_TRUE(saved.read(3) == "\xEF\xBB\xBF");
    saved.close();
    EXPECT_EQ(ReadBack(saved.fileName()), tables);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

TEST_F(Populations, ThePictureCanBeSavedAsPngBesideTheBitmap) {
    Form1->Button1Click();
    Form2->Timer1Timer();
    // The name's extension decides first; a name without one takes the chosen filter's.
    struct Case {
        int filter;  // 0 "*.bmp", 1 "*.png"
        const char* chosen;
        const char* written;
        const char* format;
    };
    // A known extension in any case wins over the filter: "picture.bmp" stays a bitmap under
    // "*.png". An unknown one counts as part of the name, so "dotted.bmp.txt" becomes
    // "dotted.bmp.txt.png". The expected names also fix the spelling: ".png" in small letters,
    // ".BMP" in capitals.
    const Case cases[] = {
        {1, "graph", "graph.png", "png"},     {1, "picture.bmp", "picture.bmp", "bmp"},
        {1, "upper.BMP", "upper.BMP", "bmp"}, {1, "dotted.bmp.txt", "dotted.bmp.txt.png", "png"},
        {1, "shot.Png", "shot.Png", "png"},   {0, "named.PNG", "named.PNG", "png"},
        {0, "plain", "plain.BMP", "bmp"},
    };
    QStringList written;
    for (const Case& c : cases) {
        dialogs.filterIndex = c.filter;
        dialogs.save = Path(c.chosen);
        Form1->Button18->click();
        // The format and size are read from the written file, so a bitmap saved under a PNG name
        // would not pass for a PNG.
        QImageReader reader(Path(c.written));
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.filter << " " << c.chosen;
        EXPECT_EQ(reader.size(), QSize(870, 720)) << c.filter << " " << c.chosen;
        written << c.written;
    }
    EXPECT_EQ(dialogs.offered, "*.bmp;;*.png");
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // Both lists are sorted the same way before they are compared, since the directory listing has
    // its own order, which may treat capitals differently.
    files.sort();
    written.sort();
    EXPECT_EQ(files, written);  // nothing else, no "picture.bmp.png"
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

}  // namespace
