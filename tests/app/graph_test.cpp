// The graph window in the running window set: builds, timer cadence, mouse ranges, Delete.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "graph/plotseries.h"
#include "graph/rangeselect.h"
#include "locale_guard.h"
#include "platform/errors.h"
#include "recording_reporter.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/stringgrid.h"
#include "window_set.h"

namespace {

// Runs the real windows in a decimal comma locale and checks what their shared state holds
// afterwards. Tests fill the grids and state of Form1, trigger a build or send mouse and key
// events to Form2, then read the plotted points and fitted lines from Form3, the drag fields and
// timer interval from Form2, and the error texts from the reporter. Point and selection arrays
// count from 1 and element 0 is a filler, so three boundaries give vectors of size 4. Timer1's
// interval doubles as a signal: 1 means a redraw is pending, 5000 means the last redraw went
// through.
class GraphWindow : public WindowSetTest {
  protected:
    // The base class goes first because it sets up the window set; the reporter is installed after
    // it, so the texts a test sees come from its own actions and not from the start of the
    // windows.
    void SetUp() override {
        WindowSetTest::SetUp();
        platform::SetErrorReporter(&reporter);
    }
    // The reverse order of SetUp. The reporter is a member and dies with the fixture soon after
    // this call, so its pointer has to be withdrawn here or it would dangle for whatever reports
    // next.
    void TearDown() override {
        platform::SetErrorReporter(nullptr);
        WindowSetTest::TearDown();
    }
    // Weights 1, 1, 2 with contents 0,5, 1,5, 2,5 and boundaries 1, 2, 3 in data set 1.
    static void FillGeneralPopulation() {
        // Column 1 takes the weight and column 2 the content; row 0 is the header, hence i + 1.
        // Each content falls in a bin of its own, so the cumulative weights 1, 2, 4 of 4 give the
        // fractions 0,25, 0,5 and 1. Tests use the middle one, which is drawn at Y = 332,5.
        const char* cells[][2] = {{"1", "0,5"}, {"1", "1,5"}, {"2", "2,5"}};
        for (int i = 0; i < 3; ++i) {
            Form1->StringGrid1->SetCell(1, i + 1, cells[i][0]);
            Form1->StringGrid1->SetCell(2, i + 1, cells[i][1]);
        }
        // The row count and the bin count are stored apart from the cells, so both are set to
        // match the three rows and three boundaries written here.
        Form4->DataRows1 = 3;
        for (int k = 1; k <= 3; ++k) Form1->StringGrid4->SetCell(1, k, QString::number(k));
        Form1->State().BinCount1 = 3;
    }
    // Points of the general population at X = 100 .. 300 owning new selections.
    static void PlacePoints() {
        // The build comes first to bring up the graph window; the points are written after it, so
        // they stand whatever the build computed. They lie on y = 600 - x / 2 (100 gives 550, 300
        // gives 450), and BinCount1 must equal the five points that follow the filler element.
        Form1->Button1Click();
        Form3->Points().PlotX1 = {0, 100, 150, 200, 250, 300};
        Form3->Points().PlotY1 = {0, 550, 525, 500, 475, 450};
        Form1->State().BinCount1 = 5;
        Form1->State().ApproxOnGeneral = 1;
    }

    LocaleGuard locale{LocaleGuard::DecimalComma()};
    RecordingReporter reporter;
};

TEST_F(GraphWindow, IsHiddenUntilTheFirstBuildWhileItsTimerAlreadyRuns) {
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(Form2->windowTitle(), "График");
    EXPECT_EQ(Form2->size(), QSize(900, 760));
    // The timer does not depend on the window being shown: it already ticks at the idle pace of
    // 5000 ms while the window is hidden.
    EXPECT_TRUE(Form2->Timer1->isActive());
    EXPECT_EQ(Form2->Timer1->interval(), 5000);
    EXPECT_EQ(Form2->Fields().ButtonHeld, 0);
    EXPECT_EQ(Form3->Points().SelectionCount, 0);
}

TEST_F(GraphWindow, ABuildShowsThePreparedPictureAndRedrawsAtOnce) {
    FillGeneralPopulation();
    Form1->Button3Click();  // the calculation fires the logarithmic builder
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(Form2->size(), QSize(900, 760));
    EXPECT_EQ(Form2->Image1->geometry(), QRect(0, 0, 870, 720));
    EXPECT_EQ(Form2->GraphCanvas().Image().size(), QSize(870, 720));
    EXPECT_EQ(Form1->State().GraphWidth, 800);
    EXPECT_EQ(Form1->State().GraphHeight, 700);
    EXPECT_EQ(Form1->State().DrawMode, 2);
    // The build asks for a redraw by shortening the interval to 1 ms. This has to be read before
    // the event loop runs again, since the first successful tick puts 5000 back, which the timed
    // comparison further down waits for.
    EXPECT_EQ(Form2->Timer1->interval(), 1);
    ASSERT_EQ(Form3->Points().PlotX1.size(), 4u);
    EXPECT_EQ(Form3->Points().PlotX1[1],
              graph::LogScalePixelX(1, 1, 800, Form1->State().TickValueTable,
                                    Form1->State().LogTickTable));
    EXPECT_EQ(Form3->Points().PlotY1[2], 332.5);  // cumulative 0,5
    // The redraw follows within a few milliseconds and goes back to the idle pace.
    QTRY_COMPARE_WITH_TIMEOUT(Form2->Timer1->interval(), 5000, 1000);

    // Closed, it only hides; the next build shows it again with the same sizes.
    Form2->close();
    EXPECT_FALSE(Form2->isVisible());
    // Button17 builds on the linear axis, so the same boundary 1 moves from its logarithmic place
    // to the one LinearScalePixelX gives, while the window keeps its sizes.
    Form1->Button17Click();
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(Form2->size(), QSize(900, 760));
    EXPECT_EQ(Form3->Points().PlotX1[1], graph::LinearScalePixelX(1, 1, 800));
}

TEST_F(GraphWindow, PreparationClearsThePictureAndDrawsTheTemporaryAxis) {
    // A red line along the last row, 719, serves as a marker: whatever the preparation does not
    // clear stays red. It runs the full width of 870 so that the right end of the cleared area can
    // be found.
    Form2->GraphCanvas().SetPenColor(qRgb(255, 0, 0));
    Form2->GraphCanvas().MoveTo(0, 719);
    Form2->GraphCanvas().LineTo(870, 719);
    Form1->Button1Click();
    const QImage& picture = Form2->GraphCanvas().Image();
    // The pixels bracket the temporary axis. Columns 24 and 25 are black and 26 is white, which
    // fixes its right side; row 699 is black and row 700 white, which fixes its lower end.
    EXPECT_EQ(picture.pixel(24, 0), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(25, 699), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(25, 700), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(26, 300), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(789, 719), qRgb(255, 255, 255));  // cleared up to x = 789
    EXPECT_EQ(picture.pixel(790, 719), qRgb(255, 0, 0));
}

TEST_F(GraphWindow, BuildsOnlyTheDataSetsThatAreOn) {
    Form1->State().SeriesActive3 = 3;
    // 42 and 43 are markers no build would produce. Data set 1 is off, so finding them afterwards
    // shows that a build neither recalculates nor empties the points of a set that is switched
    // off.
    Form3->Points().PlotX1 = {0, 42};
    Form3->Points().PlotY1 = {0, 43};
    Form1->StringGrid7->SetCell(1, 1, "10");
    Form1->StringGrid7->SetCell(2, 1, "0,5");
    Form1->Button2Click();
    EXPECT_EQ(Form3->Points().PlotX1, DoubleArray({0, 42}));
    EXPECT_EQ(Form3->Points().PlotY1, DoubleArray({0, 43}));
    EXPECT_TRUE(Form3->Points().PlotX2.empty());
    // One filled row gives the filler element and one point. Its cumulative value 0,5 lands on the
    // same Y = 332,5 as in the general population, so the data sets share one vertical scale.
    ASSERT_EQ(Form3->Points().PlotX3.size(), 2u);
    EXPECT_NEAR(Form3->Points().PlotX3[1], 313.33, 0.005);
    EXPECT_EQ(Form3->Points().PlotY3[1], 332.5);
}

TEST_F(GraphWindow, ADragWithTheRealMouseMarksARangeAndFitsItsLine) {
    PlacePoints();
    // Points whose 15-digit texts are not the doubles themselves.
    Form3->Points().PlotX1 = {0,
                              100 + 1.0 / 3,
                              140 + 1.0 / 3,
                              180 + 2.0 / 3,
                              220 + 1.0 / 7,
                              260 + 3.0 / 7,
                              300 + 2.0 / 3};
    Form3->Points().PlotY1 = {0,
                              550 + 5.0 / 9,
                              530 + 1.0 / 9,
                              509 + 5.0 / 7,
                              491 + 1.0 / 3,
                              470 + 2.0 / 9,
                              450 + 4.0 / 7};
    // PlacePoints has set the count to 5, but the arrays now hold six points after the filler
    // element, so the count is raised to match.
    Form1->State().BinCount1 = 6;
    QWidget* image = Form2->Image1;
    // The move before the press gives the window a known cursor position outside the coming range.
    // The press at 120 then starts the drag, and the last move, at 280, sets its end.
    QTest::mouseMove(image, QPoint(90, 300));
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(120, 300));
    EXPECT_EQ(Form2->Fields().DragPhase, 1);
    EXPECT_EQ(Form2->Fields().ButtonHeld, 1);
    EXPECT_EQ(Form2->Fields().DragStartX, 120);
    EXPECT_EQ(Form2->Fields().StartX[1], 120);
    // While the button is held the timer runs at 1 ms, so the marked range follows the mouse. The
    // release slows it to 2000, a pace of its own between dragging and the idle 5000.
    EXPECT_EQ(Form2->Timer1->interval(), 1);

    QTest::mouseMove(image, QPoint(280, 310));
    EXPECT_EQ(Form2->Fields().CursorX, 280);
    EXPECT_EQ(Form2->Fields().DragCurrentX, 280);
    EXPECT_EQ(Form2->Timer1->interval(), 1);

    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(280, 310));
    EXPECT_EQ(Form2->Fields().ButtonHeld, 0);
    EXPECT_EQ(Form2->Fields().DragPhase, 2);
    EXPECT_EQ(Form2->Timer1->interval(), 2000);
    EXPECT_EQ(Form2->Fields().ReleaseCount, 1);
    // Between 120 and 280 lie the points at about 140,3, 180,7, 220,1 and 260,4. The first and the
    // last become the ends of the range, and the two between them make RangeInnerCount 2. The
    // pixel positions of the mouse, 120 and 280, are kept apart in StartX and EndX.
    EXPECT_EQ(Form2->Fields().RangeFirstX[1], 140 + 1.0 / 3);
    EXPECT_EQ(Form2->Fields().RangeLastX[1], 260 + 3.0 / 7);
    EXPECT_EQ(Form2->Fields().RangeInnerCount, 2);
    EXPECT_EQ(Form2->Fields().EndX[1], 280);
    EXPECT_EQ(Form2->Fields().Series[1], 1);
    platform::StringGrid* grid = Form3->StringGrid2;
    EXPECT_EQ(grid->ColCount(), 3);
    EXPECT_EQ(grid->RowCount(), 3);  // the header and the first two inner rows shown
    const char* rows[][2] = {{"140,333333333333", "530,111111111111"},
                             {"180,666666666667", "509,714285714286"},
                             {"220,142857142857", "491,333333333333"},
                             {"260,428571428571", "470,222222222222"}};
    // The grid shows rows 0 to 2, yet four points are stored: the cells past RowCount keep their
    // texts and can still be read. Each text carries 15 significant digits with a decimal comma.
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(grid->Cell(1, r), rows[r - 1][0]) << "row " << r;
        EXPECT_EQ(grid->Cell(2, r), rows[r - 1][1]) << "row " << r;
    }

    // The line through the points as the texts hold them, from tests/graph/
    // linefit_reference.py; the doubles themselves would give slope -0.49879261477145476 and
    // intercept 600.1089202327399.
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_EQ(Form3->Points().SelectionCount, 1);
    EXPECT_EQ(Form3->Points().Slope[1], -0.49885218525484865);
    EXPECT_EQ(Form3->Points().Intercept[1], 600.1178360704852);
}

TEST_F(GraphWindow, APressAndReleaseWithoutMoveEndsTheRangeAtTheLastMove) {
    PlacePoints();
    QWidget* image = Form2->Image1;
    // The range is closed by the last mouse move and not by the release. The cursor was last seen
    // at 260, so the range from 120 takes in the points 150, 200 and 250 and ends at 250. StartX
    // and EndX come from the press and release themselves, so both are 120.
    QTest::mouseMove(image, QPoint(260, 300));
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(120, 300));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(120, 300));
    EXPECT_EQ(Form2->Fields().RangeLastX[1], 250);
    EXPECT_EQ(Form2->Fields().StartX[1], 120);
    EXPECT_EQ(Form2->Fields().EndX[1], 120);
}

TEST_F(GraphWindow, AReleaseWithoutOwnerRepeatsTheLastLineWithoutASeries) {
    PlacePoints();
    QWidget* image = Form2->Image1;
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(120, 300));
    QTest::mouseMove(image, QPoint(280, 300));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(280, 300));
    // With no data set owning new selections, the second drag picks no points: Series[2] and
    // RangeFirstX[2] stay 0. The release is still counted and stored with its pixel range, and its
    // slope and intercept equal those of the first selection.
    Form1->State().ApproxOnGeneral = 0;
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QTest::mouseMove(image, QPoint(500, 300));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(500, 300));
    ASSERT_EQ(Form3->Points().SelectionCount, 2);
    EXPECT_EQ(Form2->Fields().Series[2], 0);
    EXPECT_EQ(Form2->Fields().StartX[2], 400);
    EXPECT_EQ(Form2->Fields().EndX[2], 500);
    EXPECT_EQ(Form3->Points().Slope[2], Form3->Points().Slope[1]);
    EXPECT_EQ(Form3->Points().Intercept[2], Form3->Points().Intercept[1]);
    EXPECT_EQ(Form2->Fields().ReleaseCount, 2);
    EXPECT_EQ(Form2->Fields().RangeFirstX[2], 0);
}

TEST_F(GraphWindow, AReleaseBeforeAnyRangeFailsTheFitAndKeepsTheSelection) {
    // This build leaves new selections without an owner and no earlier range exists, so the fit
    // meets empty texts and fails. The report puts the advice for the user first and the
    // conversion error on a second line.
    Form1->Button1Click();
    QTest::mousePress(Form2->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(120, 300));
    QTest::mouseRelease(Form2->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(280, 300));
    EXPECT_EQ(reporter.texts,
              QStringList({"График, выделение 1: новые выделения не принадлежат ни одному "
                           "набору данных. Поставьте галочку у набора на вкладке «Параметры» и "
                           "протяните мышь над его точками.\n"
                           "'' is not a valid floating point value"}));
    // The selection is counted although its fit failed, and it holds zeros. The arrays therefore
    // stay in step with SelectionCount, and a later selection gets the next index.
    ASSERT_EQ(Form3->Points().SelectionCount, 1);
    EXPECT_EQ(Form3->Points().Slope[1], 0.0);
    EXPECT_EQ(Form3->Points().Intercept[1], 0.0);
    EXPECT_EQ(Form2->Fields().Series[1], 0);
}

TEST_F(GraphWindow, DeleteClearsTheTickedSamplesSelectionsOnly) {
    PlacePoints();
    Form3->Points().SelectionCount = 3;
    // Three selections owned by data sets 1, 2 and 3. Ticking CheckBox7 picks data set 2, so
    // Delete sets the four values of selection 2 to 0. The entries are zeroed in place, not
    // removed, so the other selections keep their indexes.
    Form2->Fields().Series = {0, 1, 2, 3};
    Form2->Fields().StartX = {0, 10, 20, 30};
    Form2->Fields().EndX = {0, 11, 21, 31};
    Form3->Points().Slope = {0, 1, 2, 3};
    Form3->Points().Intercept = {0, 4, 5, 6};
    {
        // Ticking the box normally recalculates and shows the graph. Its signals are blocked so
        // that just its state changes and the points and selections prepared above stay as they
        // are.
        const QSignalBlocker quiet(Form1->CheckBox7);
        Form1->CheckBox7->setChecked(true);
    }
    QTest::keyClick(Form2, Qt::Key_Backspace);  // any other key does nothing
    EXPECT_EQ(Form2->Fields().StartX, graph::IntArray({0, 10, 20, 30}));
    QTest::keyClick(Form2, Qt::Key_Delete);
    EXPECT_EQ(Form2->Fields().StartX, graph::IntArray({0, 10, 0, 30}));
    EXPECT_EQ(Form2->Fields().EndX, graph::IntArray({0, 11, 0, 31}));
    EXPECT_EQ(Form3->Points().Slope, DoubleArray({0, 1, 0, 3}));
    EXPECT_EQ(Form3->Points().Intercept, DoubleArray({0, 4, 0, 6}));
}

TEST_F(GraphWindow, AFailingRedrawReportsItsErrorOnceUntilItIsMended) {
    PlacePoints();
    Form1->State().SeriesActive1 = 1;
    Form1->State().DrawMode = 2;
    Form1->Edit9->setText("x");
    // The ticks are called directly, with no event loop running in between, so the number of
    // redraw attempts is exact: three failures with the same text make one report.
    for (int tick = 0; tick < 3; ++tick) Form2->Timer1Timer();
    EXPECT_EQ(reporter.texts, QStringList({"'x' is not a valid floating point value"}));
    EXPECT_EQ(Form2->Timer1->interval(), 1);  // a failed redraw leaves the interval

    Form1->Edit9->setText("y");  // another message is shown at once
    Form2->Timer1Timer();
    Form2->Timer1Timer();
    EXPECT_EQ(reporter.texts.size(), 2);

    Form1->Edit9->setText("4");
    Form2->Timer1Timer();
    EXPECT_EQ(Form2->Timer1->interval(), 5000);
    // The repeat check compares with the last failure and is reset by a good redraw. In order: x
    // is reported once for three ticks, y once for two, then 4 draws, and y is reported once more,
    // which makes three texts in all.
    Form1->Edit9->setText("y");  // after a good redraw the same message shows again
    Form2->Timer1Timer();
    Form2->Timer1Timer();
    EXPECT_EQ(reporter.texts, QStringList({"'x' is not a valid floating point value",
                                           "'y' is not a valid floating point value",
                                           "'y' is not a valid floating point value"}));
}

// ---- everyday use: keyboard, placement, small screens, undo ---------------------------------

// Types a text key by key into whatever widget has the keyboard, as a keyboard does, letting the
// events of each key settle.
void TypeIntoFocus(const QString& text) {
    // The focus is looked up anew for each key. If showing the graph took the keyboard in the
    // middle of a text, the remaining characters would go elsewhere and the caller's check of the
    // text would fail. The texts must be Latin-1, since toLatin1 turns other characters into 0.
    for (const QChar ch : text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, ch.toLatin1());
        QApplication::processEvents();
    }
}

TEST_F(GraphWindow, TypingACoefficientWhileTheGraphIsShownKeepsTheKeyboard) {
    FillGeneralPopulation();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(Form1->CheckBox9, Qt::LeftButton);
    ASSERT_TRUE(Form2->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), Form1);

    QLineEdit* edit = Form1->ComboBox1->lineEdit();
    edit->setFocus();
    edit->selectAll();
    // On the way to 0,05 the box holds 0 and 0,0, which are not above 0 and cannot draw. Typing
    // must pass through them without an error box and without losing the focus, and the build has
    // to follow once the text is usable.
    TypeIntoFocus("0,05");
    EXPECT_EQ(Form1->ComboBox1->currentText(), "0,05");
    EXPECT_EQ(QApplication::activeWindow(), Form1);
    EXPECT_EQ(QApplication::focusWidget(), Form1->ComboBox1);  // the box stands for its editor
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    // The picture is built from 0,05: its points and its decade labels.
    EXPECT_EQ(Form3->Points().PlotX1[1],
              graph::LogScalePixelX(1, 0.05, 800, Form1->State().TickValueTable,
                                    Form1->State().LogTickTable));
    EXPECT_EQ(Form1->GraphControlTexts().logCoefficient, "0,05");

    // Ticking another box recalculates and shows the graph again, still without the keyboard.
    QTest::mouseClick(Form1->CheckBox7, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), Form1);
}

TEST_F(GraphWindow, ACoefficientThatCannotDrawKeepsThePictureAndSaysSoOnEnterOrLeaving) {
    FillGeneralPopulation();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->PageControl1->setCurrentIndex(2);
    Form1->CheckBox9->setChecked(true);
    QTest::qWait(50);  // the brightness poll has set the grid's grey
    // The points and a deep copy of the picture are taken while the coefficients are good. Both
    // are compared after each bad text, so a rejected coefficient must leave the stored points as
    // well as the drawn image untouched.
    const DoubleArray before = Form3->Points().PlotX1;
    Form2->Timer1Timer();
    const QImage picture = Form2->GraphCanvas().Image().copy();

    struct Case {
        int which;
        const char* text;
        const char* said;  // the start of the message
    };
    for (const Case c : {Case{0, "abc", "Коэффициент логарифмической шкалы X: «abc» — не число."},
                         Case{0, "0",
                              "Коэффициент логарифмической шкалы X: «0» — коэффициент "
                              "должен быть больше 0."},
                         Case{1, "-0,5",
                              "Коэффициент линейной шкалы X: «-0,5» — коэффициент "
                              "должен быть больше 0."}}) {
        SCOPED_TRACE(c.text);
        reporter.texts.clear();
        QComboBox* box = c.which == 0 ? Form1->ComboBox1 : Form1->ComboBox2;
        QLineEdit* edit = box->lineEdit();
        edit->setFocus();
        edit->selectAll();
        TypeIntoFocus(c.text);
        EXPECT_TRUE(reporter.texts.isEmpty()) << "no box while typing";
        EXPECT_TRUE(box->toolTip().startsWith(QString::fromUtf8(c.said)))
            << box->toolTip().toStdString();
        EXPECT_EQ(Form3->Points().PlotX1, before);
        Form2->Timer1Timer();
        EXPECT_TRUE(Form2->GraphCanvas().Image() == picture) << "the picture stays as it was";

        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_EQ(reporter.texts.size(), 1);
        EXPECT_TRUE(reporter.texts[0].startsWith(QString::fromUtf8(c.said)));
        EXPECT_TRUE(reporter.texts[0].contains("Введите число больше 0"));

        QTest::qWait(350);
        Form1->Edit9->setFocus(Qt::TabFocusReason);  // leaving the box says it again
        EXPECT_EQ(reporter.texts.size(), 2);
        // A usable text clears the tooltip. It is also the coefficient that was in force when the
        // points were saved, so the comparison with them holds again in the next round.
        box->setEditText("1");
        EXPECT_TRUE(box->toolTip().isEmpty());
    }
}

TEST_F(GraphWindow, TheLinearAxisDrawsTheListCoefficientsInAPointLocale) {
    LocaleGuard point(LocaleGuard::DecimalPoint());
    FillGeneralPopulation();
    // FillGeneralPopulation writes contents with a decimal comma, which do not suit this locale.
    // QString::number writes a point in any locale, so the same contents 0.5, 1.5 and 2.5 are
    // entered again; the weights are whole numbers and can stay.
    for (int i = 1; i <= 3; ++i) Form1->StringGrid1->SetCell(2, i, QString::number(i - 0.5));
    Form1->RadioButton6->setChecked(true);
    Form1->CheckBox9->setChecked(true);
    for (int index : {1, 2, 3}) {
        Form1->ComboBox2->setCurrentIndex(index);
        Form2->Timer1Timer();
        // The interval tells the outcome: a failed redraw would leave it at 1, as a build sets it,
        // and a good one brings it back to 5000.
        EXPECT_EQ(Form2->Timer1->interval(), 5000) << "the redraw went through";
    }
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// The layout is a pure function of rectangles, so it is tested without windows. The cases show the
// order of choices: right of the main window, else left of it, else the main window moves left
// just far enough, else it goes to the left edge and the graph shrinks. Where even that leaves too
// little width, the graph covers the main window.
TEST(GraphWindowPlace, BesideTheMainWindowWhereTheScreenHasRoom) {
    // Positions are those of the frame while sizes are those of the client area, so the frame is
    // added before fitting: 900 x 760 takes up 902 x 783 on the screen.
    const QSize frame(2, 23);      // what the window manager adds
    const QSize wanted(900, 760);  // the graph window's client size
    const QSize mainSize(706, 575);
    struct Case {
        const char* name;
        QRect available;
        QPoint main;      // the main window's frame position
        QPoint mainTo;    // where it goes
        QPoint graphAt;   // the graph window's frame position
        QSize graphSize;  // its client size
    };
    // On 1920, the main window at 1000 leaves no room on its right, so the graph starts at 1000 -
    // 902 = 98. Centred, the main window moves to 1920 - 902 - 706 = 312 and the graph starts at
    // 1018. On 1600 the rest is 1600 - 706 - 2 = 892 wide; on 1366 x 768 it is 658 wide and 768 -
    // 23 = 745 high. Low on the screen, the top rises to 1080 - 783 = 297. On 800 x 600 the graph
    // fills the screen: 798 x 577.
    const Case cases[] = {
        {"1920 x 1080, main at the left: right of it, whole",
         QRect(0, 0, 1920, 1080),
         {0, 0},
         {0, 0},
         {706, 0},
         {900, 760}},
        {"1920 x 1080, main on the right: left of it",
         QRect(0, 0, 1920, 1080),
         {1000, 100},
         {1000, 100},
         {98, 100},
         {900, 760}},
        {"1920 x 1080, main centred: it moves left just enough",
         QRect(0, 0, 1920, 1080),
         {607, 252},
         {312, 252},
         {1018, 252},
         {900, 760}},
        {"1600 x 1200, main centred: to the left edge, graph a little narrower",
         QRect(0, 0, 1600, 1200),
         {447, 312},
         {0, 312},
         {706, 312},
         {892, 760}},
        {"1366 x 768, main centred: to the left edge, graph narrower and lower",
         QRect(0, 0, 1366, 768),
         {330, 96},
         {0, 96},
         {706, 0},
         {658, 745}},
        {"main window low on the screen: graph moved up to fit",
         QRect(0, 0, 1920, 1080),
         {0, 500},
         {0, 500},
         {706, 297},
         {900, 760}},
        {"a panel on top", QRect(0, 30, 1920, 1050), {0, 30}, {0, 30}, {706, 30}, {900, 760}},
        {"800 x 600: no room beside it, at the right edge over it",
         QRect(0, 0, 800, 600),
         {0, 0},
         {0, 0},
         {0, 0},
         {798, 577}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const graph::GraphWindowLayout got =
            graph::GraphWindowPlace(c.available, QRect(c.main, mainSize), frame, wanted);
        EXPECT_EQ(got.mainTopLeft, c.mainTo);
        EXPECT_EQ(got.topLeft, c.graphAt);
        EXPECT_EQ(got.size, c.graphSize);
    }
}

TEST_F(GraphWindow, OnASmallScreenThePictureScrollsAndTheMouseStaysExact) {
    TForm2::SetScreenAreaForTests(QRect(0, 0, 1366, 768));
    // The screen area is a static setting that outlives the test. The destructor resets it even
    // when an ASSERT leaves the test early, so later tests do not inherit the small screen.
    struct Restore {
        ~Restore() { TForm2::SetScreenAreaForTests(std::nullopt); }
    } restore;
    FillGeneralPopulation();
    Form1->move(0, 0);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    Form1->CheckBox9->setChecked(true);
    ASSERT_TRUE(Form2->isVisible());
    // Beside the main window, inside the screen, narrower than the picture.
    EXPECT_GE(Form2->frameGeometry().left(), Form1->frameGeometry().right());
    EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(Form2->frameGeometry()));
    EXPECT_LT(Form2->width(), 870);
    EXPECT_EQ(Form2->Image1->size(), QSize(870, 720));
    EXPECT_EQ(Form2->GraphCanvas().Image().size(), QSize(870, 720));
    QScrollBar* across = Form2->ImageScroller->horizontalScrollBar();
    // Without something to scroll, the check of pixel 850 would prove nothing about the scrolled
    // picture, so the test stops here if the picture fits in the window.
    ASSERT_GT(across->maximum(), 0);

    // Scrolled to the right end, a press on the picture's pixel 850 is pixel 850.
    across->setValue(across->maximum());
    QTest::mousePress(Form2->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(850, 300));
    EXPECT_EQ(Form2->Fields().DragStartX, 850);
    QTest::mouseRelease(Form2->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(860, 300));
    EXPECT_EQ(Form2->Fields().EndX[1], 860);
}

// A screen too short for the whole picture: the window opens scrolled just far enough down that
// the mean content written under the graph (rows 700 to 712) shows, and keeps the rest on top.
TEST_F(GraphWindow, OnAShortScreenTheMeanContentShowsWithoutScrolling) {
    TForm2::SetScreenAreaForTests(QRect(0, 0, 1366, 730));
    struct Restore {
        ~Restore() { TForm2::SetScreenAreaForTests(std::nullopt); }
    } restore;
    FillGeneralPopulation();
    Form1->move(0, 0);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    Form1->CheckBox9->setChecked(true);
    ASSERT_TRUE(Form2->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(QRect(0, 0, 1366, 730).contains(Form2->frameGeometry()));
    const int shown = Form2->ImageScroller->viewport()->height();
    ASSERT_LT(shown, 713) << "the screen leaves room for the whole picture";
    // Rows 0 to 712 make 713 rows, and the scroll value is the number of rows hidden at the top. A
    // viewport of 690 rows would be scrolled by 23, which makes row 712 the last one visible.
    EXPECT_EQ(Form2->ImageScroller->verticalScrollBar()->value(), 713 - shown);
}

TEST_F(GraphWindow, CtrlZTakesBackTheNewestSegmentOfAnyDataSet) {
    PlacePoints();
    Form3->Points().SelectionCount = 4;
    // The search runs from the newest selection down and skips those whose start and end are
    // equal: 4 (40 and 40) and 3 (0 and 0). The first Ctrl+Z therefore clears 2, the second clears
    // 1, and the third finds nothing. No data set needs to be ticked, unlike with Delete, and
    // SelectionCount stays 4 because entries are zeroed in place.
    Form2->Fields().Series = {0, 1, 2, 1, 3};
    Form2->Fields().StartX = {0, 10, 20, 0, 40};
    Form2->Fields().EndX = {0, 11, 21, 0, 40};  // 3 was taken off by Delete, 4 never dragged
    Form3->Points().Slope = {0, 1, 2, 0, 4};
    Form3->Points().Intercept = {0, 5, 6, 0, 8};
    QTest::keyClick(Form2, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form2->Fields().StartX, graph::IntArray({0, 10, 0, 0, 40}));
    EXPECT_EQ(Form2->Fields().EndX, graph::IntArray({0, 11, 0, 0, 40}));
    EXPECT_EQ(Form3->Points().Slope, DoubleArray({0, 1, 0, 0, 4}));
    EXPECT_EQ(Form3->Points().Intercept, DoubleArray({0, 5, 0, 0, 8}));
    EXPECT_EQ(Form2->Timer1->interval(), 1);  // gone from the picture at the next tick
    QTest::keyClick(Form2, Qt::Key_Z, Qt::ControlModifier);  // the general population's too
    EXPECT_EQ(Form2->Fields().StartX, graph::IntArray({0, 0, 0, 0, 40}));
    QTest::keyClick(Form2, Qt::Key_Z, Qt::ControlModifier);  // nothing left: nothing changes
    EXPECT_EQ(Form2->Fields().StartX, graph::IntArray({0, 0, 0, 0, 40}));
    EXPECT_EQ(Form3->Points().SelectionCount, 4);
    EXPECT_TRUE(reporter.texts.isEmpty());
}

TEST_F(GraphWindow, WidthBoxesTakeOnlyTheCodesThatDraw) {
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->PageControl1->setCurrentIndex(2);
    struct Case {
        QLineEdit* edit;
        int index;
        const char* typed;
        const char* kept;
    };
    // The rows act on the same boxes one after another, so in a refused row the kept text is the
    // code in force at that moment. Edit9 holds 4 until the fourth row changes it to 1; Edit10
    // holds 2 until 3 is typed. The accepted range differs by box: 4 is taken in Edit9 and refused
    // in Edit10.
    for (const Case c : {Case{Form1->Edit9, 0, "5", "4"}, Case{Form1->Edit9, 0, "0", "4"},
                         Case{Form1->Edit9, 0, "4", "4"}, Case{Form1->Edit9, 0, "1", "1"},
                         Case{Form1->Edit10, 1, "4", "2"}, Case{Form1->Edit10, 1, "3", "3"},
                         Case{Form1->Edit11, 2, "x", "2"}, Case{Form1->Edit11, 2, ",", "2"}}) {
        SCOPED_TRACE(std::string(c.typed) + " into " + std::to_string(c.index));
        c.edit->setFocus();
        c.edit->selectAll();
        QTest::keyClick(c.edit, c.typed[0]);
        if (QString(c.typed) != QString(c.kept)) {
            // Refused: the selected code stays, or the box is left with nothing typed.
            EXPECT_TRUE(c.edit->text() == c.kept || c.edit->text().isEmpty())
                << c.edit->text().toStdString();
        } else {
            EXPECT_EQ(c.edit->text(), c.kept);
        }
        // While empty, the picture keeps the last code; leaving the box puts it back.
        EXPECT_EQ(Form1->GraphControlTexts().width[c.index], c.kept);
        // Moving the focus away makes the box restore its code if it was left empty; the text must
        // then agree with the one the picture has been using.
        Form1->ComboBox6->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(c.edit->text(), c.kept);
    }
}

TEST_F(GraphWindow, ThePictureSaysWhatStaysOffThePaper) {
    FillGeneralPopulation();
    Form1->StringGrid1->SetCell(2, 1, "0");    // at or below 0
    Form1->StringGrid1->SetCell(2, 3, "3,5");  // above the last boundary 3
    // isHidden() tells the label's own state. isVisible() would also be false whenever the main
    // window is not on the screen, so it could not tell whether the label has something to say.
    EXPECT_TRUE(Form1->OffPaperLine->isHidden());
    Form1->CheckBox9->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_FALSE(Form1->OffPaperLine->isHidden());
    // Content 0 has weight 1 and content 3,5 has weight 2, out of a total of 4. The bins hold the
    // weights 1 and 1, so the curve ends at 50 %, and the tooltip explains the missing half.
    EXPECT_EQ(Form1->OffPaperLine->toolTip(),
              "Вне карманов: Генеральная совокупность — выше последней границы: 1 (вес 2). Их вес "
              "входит в общий, но ни в один карман, поэтому кривая не доходит до 100 %. "
              "Содержание ≤ 0: Генеральная совокупность — 1 (вес 1), в кривой от первой "
              "границы.");
    // Left out of the data set, they say so.
    Form4->ImportedRules.nonPositive = analysis::NonPositiveRule::Exclude;
    // The changed rule is a plain field, so the data set is switched off and on again to make the
    // text be worked out anew under Exclude.
    Form1->CheckBox9->setChecked(false);
    Form1->CheckBox9->setChecked(true);
    EXPECT_TRUE(Form1->OffPaperLine->toolTip().endsWith(
        "Содержание ≤ 0: Генеральная совокупность — 1 (вес 1), исключено из веса, среднего и "
        "кривой."))
        << Form1->OffPaperLine->toolTip().toStdString();
    Form1->CheckBox9->setChecked(false);  // hidden data sets say nothing
    EXPECT_TRUE(Form1->OffPaperLine->isHidden());
}

// Boundaries the axis in force has no place for stand on its edges, and the line under the series
// rows says how many lie on each side and from where to where; it follows the axis.
TEST_F(GraphWindow, ThePictureSaysWhichBoundariesStandOnTheEdgesOfTheAxis) {
    FillGeneralPopulation();
    // Seven boundaries chosen to fall on both sides of the axis: the first three lie left of its
    // start, 2000 lies past its end, and 1, 2 and 3 stay inside. The points outside are kept and
    // moved to the edge, X = 55 or X = 830, so each boundary still has its point.
    const char* bounds[] = {"0,06", "0,08", "0,1", "1", "2", "3", "2000"};
    for (int k = 1; k <= 7; ++k) Form1->StringGrid4->SetCell(1, k, bounds[k - 1]);
    Form1->State().BinCount1 = 7;
    Form1->CheckBox9->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form1->OffPaperLine->text(),
              "Границы вне оси X (их точки стоят на её краю): Генеральная совокупность — левее "
              "оси: 3 (0,06–0,1), правее оси: 1 (2000).");
    ASSERT_EQ(Form3->Points().PlotX1.size(), 8u);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(Form3->Points().PlotX1[k], 55) << k;  // the left edge
    EXPECT_EQ(Form3->Points().PlotX1[7], 830);                                   // the right edge

    // The axis from 0,01 to 10 holds the small ones.
    Form1->ComboBox1->setCurrentIndex(Form1->ComboBox1->findText("0,01"));
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form1->OffPaperLine->text(),
              "Границы вне оси X (их точки стоят на её краю): Генеральная совокупность — правее "
              "оси: 1 (2000).");
    // The linear axis places 1 .. 60,5.
    Form1->RadioButton6->click();
    EXPECT_EQ(Form1->OffPaperLine->text(),
              "Границы вне оси X (их точки стоят на её краю): Генеральная совокупность — левее "
              "оси: 3 (0,06–0,1), правее оси: 1 (2000).");
    // Within the axis nothing is said.
    Form1->RadioButton5->click();
    // The outlying 2000 becomes 5, and the coefficient is typed last, so the line is read after a
    // build that has both changes. The axis then holds 0,06 as well as 5, and the label hides.
    Form1->StringGrid4->SetCell(1, 7, "5");
    Form1->ComboBox1->setEditText("0,05");
    EXPECT_TRUE(Form1->OffPaperLine->isHidden()) << Form1->OffPaperLine->text().toStdString();
}

// A line too long for its label gives up its explanations first, then its end.
TEST_F(GraphWindow, AnOffPaperLineTooLongForItsLabelIsShortened) {
    const QFontMetrics metrics(Form1->OffPaperLine->font());
    const QString full = "Первое предложение длинное. Второе объясняет первое подробно.";
    const QString brief = "Первое предложение длинное.";
    const int line = metrics.height();
    // The widths are measured with the label's own font from the texts expected to fit, so the
    // test holds with whatever font the machine has. The small margins leave room for the text
    // itself but not for the next longer version.
    const QSize wide(metrics.horizontalAdvance(full) + 10, line);
    const QSize middle(metrics.horizontalAdvance(brief) + 10, line);
    const QSize narrow(metrics.horizontalAdvance("Первое предложение…") + 2, line);
    EXPECT_EQ(FittedLine(full, brief, metrics, wide), full);
    EXPECT_EQ(FittedLine(full, brief, metrics, middle), brief);
    // The cut goes back to the end of a whole word before the ellipsis is added. When not even one
    // word fits, as at a width of 1 pixel, the ellipsis alone remains.
    EXPECT_EQ(FittedLine(full, brief, metrics, narrow), "Первое предложение…");
    EXPECT_EQ(FittedLine(full, brief, metrics, QSize(1, line)), "…");
    // Two lines of the narrow width hold the brief text wrapped.
    EXPECT_EQ(FittedLine(full, brief, metrics, QSize(narrow.width(), 2 * line + 4)), brief);
}

TEST_F(GraphWindow, ABuildThatCannotPlaceTheBoundariesNamesTheDataSet) {
    FillGeneralPopulation();
    // k - 3 gives the boundaries -2, -1 and 0. They are in rising order, so the one thing wrong
    // with them is that the largest is not above 0, and the build has nothing positive to divide
    // by.
    for (int k = 1; k <= 3; ++k) Form1->StringGrid4->SetCell(1, k, QString::number(k - 3));
    Form1->CheckBox9->setChecked(true);  // boundaries -2, -1, 0: the largest is 0
    // A single report names the data set and what to enter, with the underlying arithmetic error
    // on its second line.
    ASSERT_EQ(reporter.texts.size(), 1);
    EXPECT_EQ(reporter.texts[0],
              "Генеральная совокупность, график: наибольшая граница карманов не больше 0 — "
              "введите границы больше 0.\nFloating point division by zero");
}

}  // namespace
