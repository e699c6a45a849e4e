/*
 * Drives the application's real windows through their global pointers, Form1 to Form8, and checks
 * what the user would see together with the numbers kept in Form1's state. Data and bin boundaries
 * are put into the grids as text, a button, check box or handler starts the work, and the results
 * are read back from the cumulative grids, the state, Form3's points and the recorded error
 * messages. Two things must be in place first: the decimal comma, because the cells hold texts
 * such as "0,5", and a bin count, which comes from selecting a grid cell, from a calculation or
 * from the bins-from-data dialog. Reporters and scripted questions are local objects that a test
 * registers globally, so it registers null again before it ends.
 */
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "analysis/calcmessages.h"
#include "app/binsdialog.h"
#include "app/forms.h"
#include "locale_guard.h"
#include "platform/errors.h"
#include "recording_reporter.h"
#include "scripted_questions.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"
#include "window_set.h"

namespace {

// Gives the tests below their suite name; WindowSetTest supplies the windows. Test bodies use
// Form1 and the other globals without creating them, except the typing test, which rebuilds the
// set between its runs.
class MainWindow : public WindowSetTest {};

// A plain TEST, since it needs a form that has only been constructed. Start-up has not run on it,
// so the scale mode and bin count are still 0 and the tables empty, where StartValues finds 1, 1
// and filled tables.
TEST(MainState, IsZeroUntilFormCreate) {
    TForm1 form;
    EXPECT_EQ(form.State().ScaleMode, 0);
    EXPECT_EQ(form.State().BinCount1, 0);
    EXPECT_TRUE(form.State().NormProbTable.empty());
    EXPECT_TRUE(form.State().TickValueTable.empty());
    EXPECT_TRUE(form.State().WorkWeights.empty());
}

// The state after start-up. Scale mode and the three bin counts begin at 1, not 0; other tests
// rely on this, for example to see that a refused bin fill left BinCount3 at 1.
TEST_F(MainWindow, StartValues) {
    EXPECT_EQ(Form1->State().DrawMode, 0);
    EXPECT_EQ(Form1->State().SeriesActive1, 0);
    EXPECT_EQ(Form1->State().SeriesActive2, 0);
    EXPECT_EQ(Form1->State().SeriesActive3, 0);
    EXPECT_EQ(Form1->State().ApproxOnGeneral, 0);
    EXPECT_EQ(Form1->State().ApproxOnSample, 0);
    EXPECT_EQ(Form1->State().GraphWidth, 0);
    EXPECT_EQ(Form1->State().GraphHeight, 0);
    EXPECT_EQ(Form1->State().ScaleMode, 1);
    EXPECT_EQ(Form1->State().BinCount1, 1);
    EXPECT_EQ(Form1->State().BinCount2, 1);
    EXPECT_EQ(Form1->State().BinCount3, 1);
    EXPECT_EQ(Form1->State().ImportTarget, 0);
    EXPECT_EQ(Form1->State().MeanContent1, 0.0);
    EXPECT_TRUE(Form1->State().WorkWeights.empty());
    EXPECT_TRUE(Form1->State().BinBounds.empty());
    EXPECT_EQ(Form4->DataRows1, 0);
    EXPECT_EQ(Form4->DataRows2, 0);
    EXPECT_EQ(Form4->DataRows3, 0);

    // The scale tables are built last.
    ASSERT_EQ(Form1->State().NormProbTable.size(), 100u);
    // The sizes are asserted, not just expected, because the lines below index the tables as far
    // as 261, and reading past the end of a short vector is undefined.
    ASSERT_EQ(Form1->State().NormQuantileTable.size(), 100u);
    ASSERT_EQ(Form1->State().ProbAxisLabels.size(), 100u);
    ASSERT_EQ(Form1->State().TickValueTable.size(), 300u);
    ASSERT_EQ(Form1->State().LogTickTable.size(), 300u);
    // Index 81 pairs a probability with its quantile: the standard normal distribution reaches
    // 0.9998 at about 3.54. The axis labels are percentages with an order of their own, so 99.98
    // stands at index 29. The comparisons are exact, so the tables must hold these very values.
    EXPECT_EQ(Form1->State().NormProbTable[81], 0.9998);
    EXPECT_EQ(Form1->State().NormQuantileTable[81], 3.540083799);
    EXPECT_EQ(Form1->State().ProbAxisLabels[29], 99.98);
    EXPECT_EQ(Form1->State().TickValueTable[261], 100.0);
    EXPECT_EQ(Form1->State().LogTickTable[66], -1.0);
}

TEST_F(MainWindow, BrightnessFollowsTheScrollBarAndNeverExceedsNinety) {
    EXPECT_EQ(Form1->ScrollBar1->value(), 30);
    EXPECT_EQ(Form1->State().GridBrightness, 0);  // before the first tick
    // Calling the handler directly makes one tick happen at a known moment. The real timer needs a
    // running event loop, so it cannot tick in between.
    Form1->Timer1Timer();
    // Brightness is 100 minus the scroll bar position: 100 - 30 = 70.
    EXPECT_EQ(Form1->State().GridBrightness, 70);

    // The position is what the user sets, snapped is where the tick leaves the bar, and brightness
    // is 100 minus snapped.
    struct Case {
        int position, snapped, brightness;
    };
    // Positions under 10 are pushed up to 10, which is what caps the brightness at 90. The values
    // 9 and 10 sit on either side of that limit; 55 and 100 stay where they are and give 45 and 0.
    for (const Case c : {Case{0, 10, 90}, Case{9, 10, 90}, Case{10, 10, 90}, Case{55, 55, 45},
                         Case{100, 100, 0}}) {
        Form1->ScrollBar1->setValue(c.position);
        Form1->Timer1Timer();
        EXPECT_EQ(Form1->ScrollBar1->value(), c.snapped) << c.position;
        EXPECT_EQ(Form1->State().GridBrightness, c.brightness) << c.position;
    }
}

TEST_F(MainWindow, TimerPollsEveryTenMilliseconds) {
    EXPECT_TRUE(Form1->Timer1->isActive());
    EXPECT_EQ(Form1->Timer1->interval(), 10);
    Form1->ScrollBar1->setValue(3);
    // This waits with the event loop running, so here the real timer moves the bar from 3 to 10.
    // The wait ends as soon as the value matches; the 2000 ms are only the upper limit.
    QTRY_COMPARE_WITH_TIMEOUT(Form1->ScrollBar1->value(), 10, 2000);
    EXPECT_EQ(Form1->State().GridBrightness, 90);
}

TEST_F(MainWindow, WindowsAreCreatedInOrder) {
    // Each start-up runs after its own global is set and before any later window exists.
    const QStringList expected = {"Form1: Form1",
                                  "Form2: Form1 Form2",
                                  "Form3: Form1 Form2 Form3",
                                  "Form4: Form1 Form2 Form3 Form4",
                                  "Form7: Form1 Form2 Form3 Form4 Form7",
                                  "Form8: Form1 Form2 Form3 Form4 Form7 Form8"};
    EXPECT_EQ(WindowCreationOrder(), expected);

    // Sizes are checked on windows that have not been shown, so they must be final once the set is
    // created.
    struct Window {
        QWidget* widget;
        const char* caption;
        int width, height;
    };
    // The main window is taller by its menu bar, which sits above the tabs; the import dialogs
    // by the weight form and the To box below their buttons.
    const int menu = Form1->MenuBar1->height();
    // With it Form4 is expected at 266 by 344, Form7 at 260 by 347 and Form8 at 258 by 348.
    const int weightForm = 64;
    // Without this check a menu bar of height 0 would go unnoticed, because the same height is
    // added to the expected size of the main window below.
    EXPECT_GT(menu, 10);
    for (const Window& w :
         {Window{Form1, "Velmora", 704, 552 + menu}, Window{Form3, "Form3", 681, 390},
          Window{Form4, "Загрузка", 266, 280 + weightForm},
          Window{Form7, "Загрузка", 260, 283 + weightForm},
          Window{Form8, "Загрузка", 258, 284 + weightForm}}) {
        EXPECT_EQ(w.widget->windowTitle(), QString(w.caption))
            << w.widget->objectName().toStdString();
        EXPECT_EQ(w.widget->size(), QSize(w.width, w.height))
            << w.widget->objectName().toStdString();
        EXPECT_FALSE(w.widget->isVisible());
    }
}

// A dialog is wide enough for the window system to write its title whole beside the icon and the
// three buttons (at least 100 pixels), in a bold face as title bars do: the import dialogs under
// the data set's name, also with the book's name, and the bins-from-data dialog.
TEST_F(MainWindow, DialogsAreWideEnoughForTheirTitles) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Returns an AssertionResult instead of a bool so that a failure prints the title, the width
    // found and the width needed.
    auto wideEnough = [&](const QWidget& window) {
        const int needed = metrics.horizontalAdvance(window.windowTitle()) + 100;
        if (window.width() >= needed) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << window.windowTitle().toStdString() << ": "
                                             << window.width() << " wide, " << needed << " needed";
    };
    // The click also puts the data set's name into the title, so the title measured is the one the
    // user gets.
    Form1->Button5Click();
    EXPECT_TRUE(wideEnough(*Form4));
    // The longer title is set while the dialog is already open, and its width has to do for that
    // one as well.
    Form4->setWindowTitle(QStringLiteral("Генеральная совокупность — анализы Cu 2026.xlsx"));
    EXPECT_TRUE(wideEnough(*Form4));
    Form1->Button6Click();
    EXPECT_TRUE(wideEnough(*Form7));
    Form1->Button7Click();
    EXPECT_TRUE(wideEnough(*Form8));
    for (const DataSetId set : kDataSets) {
        // 10 classes per decade and 30 classes are the numbers the dialog also starts with when no
        // settings are stored. show() gives the dialog its size without blocking, as exec() would.
        BinsFromDataDialog dialog(Form1, analysis::DataSetTitle(set), XScale::Logarithmic, 10, 30);
        dialog.show();
        EXPECT_TRUE(wideEnough(dialog));
    }
}

TEST_F(MainWindow, KeyPressOnTheWindowItselfSetsTheCaption) {
    Form1->show();
    // Key events need a window that is really on screen; going on earlier would make the focus
    // checks below depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));

    // A key typed into a control stays with the control.
    Form1->PageControl1->setCurrentIndex(2);
    // The third tab has to be current first, because a widget on a hidden page cannot take the
    // focus.
    Form1->Edit9->setFocus();
    QTest::keyClick(Form1->Edit9, Qt::Key_5);
    EXPECT_EQ(Form1->windowTitle(), "Velmora");

    // With no control focused, the window gets the key.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    // Shift+Q makes the caption "g", not the letter typed, and Escape afterwards leaves it at "g".
    QTest::keyClick(Form1, Qt::Key_Q, Qt::ShiftModifier);
    EXPECT_EQ(Form1->windowTitle(), "g");
    QTest::keyClick(Form1, Qt::Key_Escape);
    EXPECT_EQ(Form1->windowTitle(), "g");
}

TEST_F(MainWindow, OtherWindowsOnlyHideWhenClosed) {
    Form1->Button5Click();
    ASSERT_TRUE(Form4->isVisible());
    // close() has to succeed and still keep the dialog object, since the second click on Button5
    // shows the same global Form4 again.
    EXPECT_TRUE(Form4->close());
    EXPECT_FALSE(Form4->isVisible());
    ASSERT_NE(Form4, nullptr);
    Form1->Button5Click();
    EXPECT_TRUE(Form4->isVisible());
}

TEST_F(MainWindow, ExitButtonEndsTheMessageLoop) {
    Form1->show();
    bool timedOut = false;
    // exec() blocks, so the click is queued beforehand with zero delay and arrives once the loop
    // is running.
    QTimer::singleShot(0, Form1, [] { Form1->Button12->click(); });
    QTimer::singleShot(5000, [&] {
        timedOut = true;
        QApplication::exit(1);
    });
    // The time limit leaves the loop with code 1, so 0 means that the button ended it.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(Form1->isVisible());
}

TEST_F(MainWindow, TabsAndCaptions) {
    // The fourth to seventh, "Популяции", "Статистика", "Смесь" and "Ураганные пробы", are tested
    // on their own.
    ASSERT_EQ(Form1->PageControl1->count(), 7);
    EXPECT_EQ(Form1->PageControl1->tabText(0), "Загрузка");
    EXPECT_EQ(Form1->PageControl1->tabText(1), "Карманы");
    EXPECT_EQ(Form1->PageControl1->tabText(2), "Параметры");
    EXPECT_EQ(Form1->PageControl1->currentIndex(), 0);
    // The tab control starts 8 pixels below the menu bar, which moves it down by the bar's height.
    EXPECT_EQ(Form1->PageControl1->geometry(), QRect(8, 8 + Form1->MenuBar1->height(), 681, 505));
    // QRect::bottom() is top + height - 1, so this holds only if the bar starts at y 0.
    EXPECT_EQ(Form1->MenuBar1->geometry().bottom() + 1, Form1->MenuBar1->height());

    struct Box {
        QGroupBox* box;
        QString title;
        QRect rect;
    };
    // geometry() is relative to the parent widget, so boxes on different tabs may have overlapping
    // rectangles. The spaces in the titles count: GroupBox1's begins with 59 of them, and "Толщина
    // линий " ends with one.
    const Box boxes[] = {
        {Form1->GroupBox6, "Генеральная совокупность", {0, 0, 217, 329}},
        {Form1->GroupBox7, "Выборка 1", {224, 0, 217, 329}},
        {Form1->GroupBox8, "Выборка 2", {448, 0, 217, 329}},
        {Form1->GroupBox12, "Генеральное распределение", {0, 336, 185, 73}},
        {Form1->GroupBox13, "Распределение по выборке  [1]", {224, 336, 185, 73}},
        {Form1->GroupBox14, "Распределение по выборке  [2]", {456, 336, 185, 73}},
        {Form1->GroupBox17, "Генеральная совокупность", {8, 16, 169, 409}},
        {Form1->GroupBox18, "Выборка 1", {192, 16, 161, 409}},
        {Form1->GroupBox19, "Выборка 2", {368, 16, 153, 409}},
        {Form1->GroupBox4, "Выбор масштаба оси X", {8, 24, 161, 65}},
        {Form1->GroupBox20, "Коэффициенты к шкале  X", {176, 24, 161, 65}},
        {Form1->GroupBox1, QString(59, ' ') + "Интегральные распределения", {16, 128, 513, 257}},
        {Form1->GroupBoxColour, "Цвет", {144, 8, 113, 209}},
        {Form1->GroupBoxMarker, "Точки", {272, 32, 97, 209}},
        {Form1->GroupBoxWidth, "Толщина линий ", {368, 8, 113, 209}},
    };
    for (const Box& b : boxes) {
        EXPECT_EQ(b.box->title(), b.title);
        EXPECT_EQ(b.box->geometry(), b.rect) << b.title.toStdString();
    }

    struct Button {
        QPushButton* button;
        const char* caption;
        QRect rect;
    };
    // Button5, Button6 and Button7 can share one rectangle because each position is measured
    // within the button's own parent.
    const Button buttons[] = {
        {Form1->Button5, "Открыть Excel", {16, 24, 105, 25}},
        {Form1->Button6, "Открыть Excel", {16, 24, 105, 25}},
        {Form1->Button7, "Открыть Excel", {16, 24, 105, 25}},
        {Form1->Button12, "Выход из программы", {0, 416, 129, 41}},
        {Form1->Button13, "Копир. карманы", {8, 376, 129, 25}},
        {Form1->Button14, "Копир. карманы", {8, 376, 129, 25}},
        {Form1->Button18, "Сохранить рисунок как...", {432, 408, 233, 25}},
        // Below the bin groups, which end at y 425.
        {Form1->BinsFromDataButton1, "Карманы по данным...", {8, 432, 169, 25}},
        {Form1->BinsFromDataButton2, "Карманы по данным...", {192, 432, 161, 25}},
        {Form1->BinsFromDataButton3, "Карманы по данным...", {368, 432, 153, 25}},
    };
    for (const Button& b : buttons) {
        EXPECT_EQ(b.button->text(), QString(b.caption));
        EXPECT_EQ(b.button->geometry(), b.rect) << b.caption;
    }

    // The two trailing spaces belong to the caption, and the comparison is exact.
    EXPECT_EQ(Form1->RadioButton5->text(), "Логарифмический  ");
    EXPECT_TRUE(Form1->RadioButton5->isChecked());
    EXPECT_EQ(Form1->RadioButton6->text(), "Линейный");
    EXPECT_FALSE(Form1->RadioButton6->isChecked());
    EXPECT_EQ(Form1->CheckBox9->text(), "Ген. совокупн.");
    EXPECT_EQ(Form1->CheckBox7->text(), "Выборка 1");
    EXPECT_EQ(Form1->CheckBox8->text(), "Выборка 2");
    // No data set is shown at the start, in step with the SeriesActive flags at 0. Later tests
    // check one of these boxes to start a calculation.
    for (QCheckBox* box : {Form1->CheckBox9, Form1->CheckBox7, Form1->CheckBox8})
        EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(Form1->Label2->text(), "Яркость");
    EXPECT_EQ(Form1->ScrollBar1->geometry(), QRect(16, 96, 121, 17));
    // The bar itself allows 0 to 100; the lower limit of 10 is applied by the timer tick, not by
    // the bar's range.
    EXPECT_EQ(Form1->ScrollBar1->minimum(), 0);
    EXPECT_EQ(Form1->ScrollBar1->maximum(), 100);
    EXPECT_EQ(Form1->Edit9->text(), "4");
    EXPECT_EQ(Form1->Edit10->text(), "2");
    EXPECT_EQ(Form1->Edit11->text(), "2");
}

TEST_F(MainWindow, ComboBoxesAreEditableAndFilled) {
    struct Combo {
        QComboBox* combo;
        QStringList items;
        const char* shown;
    };
    // The text shown need not be the first item: ComboBox12 lists "Ромб" first but shows "Треуг.",
    // and ComboBox13 does the reverse. The three data sets thus start with three different colours
    // and three different markers.
    const Combo combos[] = {
        {Form1->ComboBox6, {"Красный", "Черный", "Зеленый"}, "Красный"},
        {Form1->ComboBox7, {"Черный", "Красный", "Зеленый"}, "Черный"},
        {Form1->ComboBox8, {"Зеленый", "Черный", "Красный"}, "Зеленый"},
        {Form1->ComboBox11, {"Квадрат", "Ромб", "Треуг."}, "Квадрат"},
        {Form1->ComboBox12, {"Ромб", "Квадрат", "Треуг."}, "Треуг."},
        {Form1->ComboBox13, {"Треуг.", "Ромб", "Квадрат"}, "Ромб"},
        {Form1->ComboBox1, {"1", "0,1", "0,01", "0,001"}, "1"},
        {Form1->ComboBox2, {"1", "0,1", "0,01", "0,001"}, "1"},
    };
    for (const Combo& c : combos) {
        QStringList items;
        for (int i = 0; i < c.combo->count(); ++i) items << c.combo->itemText(i);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(c.combo->currentText(), QString(c.shown));
        EXPECT_TRUE(c.combo->isEditable());
    }
    // Any typed text is kept.
    Form1->ComboBox1->setEditText("0,05");
    EXPECT_EQ(Form1->ComboBox1->currentText(), "0,05");
}

TEST_F(MainWindow, GridsStartAsDescribed) {
    for (platform::StringGrid* grid : {Form1->StringGrid1, Form1->StringGrid2, Form1->StringGrid3,
                                       Form1->StringGrid4, Form1->StringGrid8, Form1->StringGrid9})
        EXPECT_EQ(grid->Options(), 1999);
    // These three grids receive the cumulative tables of the calculations. isHidden() is true only
    // for a widget that was itself hidden; isVisible() would say nothing here, since it is false
    // for every control of a window not yet shown.
    for (platform::StringGrid* grid :
         {Form1->StringGrid5, Form1->StringGrid6, Form1->StringGrid7}) {
        EXPECT_TRUE(grid->isHidden());
        EXPECT_EQ(grid->Options(), 0x1F);
    }
    for (platform::StringGrid* grid :
         {Form1->StringGrid4, Form1->StringGrid8, Form1->StringGrid9}) {
        // Cell takes the column first and the row second, so this is the bin number in the first
        // row, beside the boundary in column 1.
        EXPECT_EQ(grid->Cell(0, 1), "1");
        EXPECT_EQ(grid->Cell(0, 0), "");  // headers come with the first selection
        EXPECT_EQ(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    EXPECT_EQ(Form1->StringGrid1->geometry(), QRect(8, 16, 201, 297));
    EXPECT_EQ(Form1->StringGrid4->geometry(), QRect(8, 16, 137, 377));
    EXPECT_EQ(Form1->StringGrid8->geometry(), QRect(16, 16, 137, 353));
    EXPECT_EQ(Form1->StringGrid9->geometry(), QRect(8, 16, 137, 353));
    EXPECT_EQ(Form1->StringGrid1->accessibleName(), "Генеральная совокупность");
}

TEST_F(MainWindow, ImportButtonsShowTheirDialogAndSetTheTarget) {
    struct Case {
        void (TForm1::*click)();
        QWidget* dialog;
        const char* caption;
        int target;
    };
    // The dialogs are not modal, so a click returns at once and the loop can go on with an earlier
    // dialog still open. ImportTarget follows the button pressed last.
    for (const Case& c : {Case{&TForm1::Button5Click, Form4, "Генеральная совокупность", 1},
                          Case{&TForm1::Button6Click, Form7, "Выборка 1", 2},
                          Case{&TForm1::Button7Click, Form8, "Выборка 2", 3}}) {
        (Form1->*c.click)();
        EXPECT_TRUE(c.dialog->isVisible());
        EXPECT_FALSE(c.dialog->isModal());
        EXPECT_EQ(c.dialog->windowTitle(), QString(c.caption));
        EXPECT_EQ(Form1->State().ImportTarget, c.target);
    }
}

// The worked example: weights 1, 1, 2 with contents 0.5, 1.5, 2.5 and boundaries 1, 2, 3.
void FillWorkedExample(platform::StringGrid* data, int& rows, platform::StringGrid* bins) {
    // Each pair is a weight for column 1 and a content for column 2. Row 0 and column 0 are left
    // to headers and numbers, hence 3 columns and 4 rows. The contents use a decimal comma, so the
    // caller must have set that locale.
    const char* cells[][2] = {{"1", "0,5"}, {"1", "1,5"}, {"2", "2,5"}};
    data->SetColCount(3);
    data->SetRowCount(4);
    for (int i = 0; i < 3; ++i) {
        data->SetCell(1, i + 1, cells[i][0]);
        data->SetCell(2, i + 1, cells[i][1]);
    }
    // The number of data rows is kept outside the grid, in Form4, so it has to be set along with
    // the cells.
    rows = 3;
    // Only the cells are written here. The bin count follows when the caller selects a boundary
    // cell or a calculation runs.
    for (int k = 1; k <= 3; ++k) bins->SetCell(1, k, QString::number(k));
}

TEST_F(MainWindow, CalculationsFillTheirCumulativeTableAndSwitchTheirSeriesOn) {
    // The cells are read and written in the current number format: "0,5" goes in and "0,25" comes
    // out.
    LocaleGuard comma(LocaleGuard::DecimalComma());
    // Ties together what belongs to one data set, so that a button working on a neighbour's grid,
    // mean or flag is noticed.
    struct Case {
        platform::StringGrid* data;
        int* rows;
        platform::StringGrid* bins;
        int* binCount;
        void (TForm1::*calculate)();
        platform::StringGrid* cumulative;
        double* mean;
        std::int32_t* flag;
        int id;
    };
    const Case cases[] = {
        {Form1->StringGrid1, &Form4->DataRows1, Form1->StringGrid4, &Form1->State().BinCount1,
         &TForm1::Button3Click, Form1->StringGrid5, &Form1->State().MeanContent1,
         &Form1->State().SeriesActive1, 1},
        {Form1->StringGrid2, &Form4->DataRows2, Form1->StringGrid8, &Form1->State().BinCount2,
         &TForm1::Button15Click, Form1->StringGrid6, &Form1->State().MeanContent2,
         &Form1->State().SeriesActive2, 2},
        {Form1->StringGrid3, &Form4->DataRows3, Form1->StringGrid9, &Form1->State().BinCount3,
         &TForm1::Button16Click, Form1->StringGrid7, &Form1->State().MeanContent3,
         &Form1->State().SeriesActive3, 3},
    };
    for (const Case& c : cases) {
        FillWorkedExample(c.data, *c.rows, c.bins);
        c.bins->SelectCell(1, 1);  // a boundary cell: the count becomes the last boundary's row
        ASSERT_EQ(*c.binCount, 3) << c.id;

        (Form1->*c.calculate)();
        // The weighted mean: (1 × 0.5 + 1 × 1.5 + 2 × 2.5) / 4 = 7 / 4 = 1.75, which a double
        // holds exactly.
        EXPECT_EQ(*c.mean, 1.75) << c.id;
        // The flag of a shown data set holds that set's number, 1, 2 or 3, not merely true.
        EXPECT_EQ(*c.flag, c.id);
        ASSERT_EQ(c.cumulative->RowCount(), 4);
        ASSERT_EQ(c.cumulative->ColCount(), 3);
        // The columns are bin number, boundary and the share of weight at or below it. Of a total
        // weight of 4, 1 lies up to boundary 1, 2 up to boundary 2 and 4 up to boundary 3, giving
        // 0,25, 0,5 and 1.
        const char* expected[][3] = {{"1", "1", "0,25"}, {"2", "2", "0,5"}, {"3", "3", "1"}};
        for (int k = 1; k <= 3; ++k)
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(c.cumulative->Cell(col, k), QString(expected[k - 1][col])) << c.id;
    }
}

// A refused calculation names the place and leaves the data set as it was: no mean, flag, table,
// bin count or working array changes, and no graph opens.
TEST_F(MainWindow, RefusedCalculationChangesNothing) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    RecordingReporter reporter;
    // From here on messages are collected in the reporter's texts, where they can be compared word
    // for word.
    platform::SetErrorReporter(&reporter);
    FillWorkedExample(Form1->StringGrid1, Form4->DataRows1, Form1->StringGrid4);
    Form1->StringGrid4->SelectCell(1, 1);
    // A good run comes first, so that there is a mean, a table and working arrays that a refused
    // run could spoil.
    Form1->Button3Click();
    // The flag is cleared and the graph hidden because a successful run sets both; if they stay
    // off, the refused runs did not get that far.
    Form1->State().SeriesActive1 = 0;
    Form2->hide();
    // A successful calculation would bring this count back to 3, so a count still at 4 at the end
    // shows that nothing was stored.
    Form1->StringGrid4->SelectCell(1, 4);  // the empty row below: count 4
    ASSERT_EQ(Form1->State().BinCount1, 4);
    const DoubleArray weights = Form1->State().WorkWeights;
    const DoubleArray bounds = Form1->State().BinBounds;

    struct Case {
        platform::StringGrid* grid;
        int col, row;
        QString text;
        QString message;
    };
    const QString noBounds =
        "Генеральная совокупность, карманы, столбец «Границы»: границы не введены — введите "
        "границы карманов по возрастанию, начиная со строки 1.";
    // In the first case "1.5" has a point where the locale wants a comma. In the second, the
    // boundaries read 1, 2, 1, so row 3 is not above row 2. Each message has to name the grid, the
    // row and the column.
    const Case cases[] = {
        {Form1->StringGrid1, 2, 2, "1.5",
         "Генеральная совокупность, данные, строка 2, столбец «Сод.»: «1.5» — не число; "
         "десятичный разделитель — запятая.\n'1.5' is not a valid floating point value"},
        {Form1->StringGrid4, 1, 3, "1",  // a typo of 1 for 10
         "Генеральная совокупность, карманы, строка 3, столбец «Границы»: граница «1» не больше "
         "границы «2» строки 2 — границы карманов должны возрастать сверху вниз; исправьте одну "
         "из них."},
    };
    for (const Case& c : cases) {
        // The old text is put back after each case, so the next one meets exactly one wrong cell.
        const QString before = c.grid->Cell(c.col, c.row);
        c.grid->SetCell(c.col, c.row, c.text);
        reporter.texts.clear();
        // RunHandler returns false when the handler fails and passes the message to the reporter.
        EXPECT_FALSE(platform::RunHandler([] { Form1->Button3Click(); }));
        EXPECT_EQ(reporter.texts, QStringList({c.message}));
        c.grid->SetCell(c.col, c.row, before);
    }
    // With all three boundaries empty there is no row to blame, so the message names the column
    // and says where to begin.
    for (int k = 1; k <= 3; ++k) Form1->StringGrid4->SetCell(1, k, "");
    reporter.texts.clear();
    EXPECT_FALSE(platform::RunHandler([] { Form1->Button3Click(); }));
    EXPECT_EQ(reporter.texts, QStringList({noBounds}));
    platform::SetErrorReporter(nullptr);

    // All of these values come from before the refusals: the mean and the table from the good run,
    // the flag and the count from the lines that set them.
    EXPECT_EQ(Form1->State().MeanContent1, 1.75);
    EXPECT_EQ(Form1->State().SeriesActive1, 0);
    EXPECT_EQ(Form1->State().BinCount1, 4);
    EXPECT_EQ(Form1->State().WorkWeights, weights);
    EXPECT_EQ(Form1->State().BinBounds, bounds);
    EXPECT_EQ(Form1->StringGrid5->Cell(2, 1), "0,25");
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(MainWindow, CopyButtonsCopyTheGeneralBins) {
    // Writes the boundaries 10, 20, 30 and 40. Selecting row 2 then gives a count of 4, because
    // the count follows the last filled row and not the cursor.
    for (int k = 1; k <= 4; ++k) Form1->StringGrid4->SetCell(1, k, QString::number(k * 10));
    Form1->StringGrid4->SelectCell(1, 2);
    ASSERT_EQ(Form1->State().BinCount1, 4);
    Form1->Button13->click();
    Form1->Button14->click();
    // The pairs are built after both clicks, so the counts in them are the new ones. The copy has
    // a header row and four bins, 5 rows in all, and carries the numbers in column 0 as well as
    // the boundaries.
    for (auto [grid, count] : {std::pair{Form1->StringGrid8, Form1->State().BinCount2},
                               std::pair{Form1->StringGrid9, Form1->State().BinCount3}}) {
        EXPECT_EQ(count, 4);
        EXPECT_EQ(grid->RowCount(), 5);
        EXPECT_EQ(grid->ColCount(), 2);
        EXPECT_EQ(grid->Cell(1, 4), "40");
        EXPECT_EQ(grid->Cell(0, 4), "4");
    }

    // With the cursor in the empty row below, that row is not copied as a bin.
    Form1->StringGrid4->SelectCell(1, 5);
    // The cursor's empty row counts here, 5 instead of 4, yet the copy below still takes four
    // bins.
    ASSERT_EQ(Form1->State().BinCount1, 5);
    Form1->Button13->click();
    EXPECT_EQ(Form1->State().BinCount2, 4);
    EXPECT_EQ(Form1->StringGrid8->RowCount(), 5);
}

// The bins as a user types them: a value, then Enter (or the arrow key), and so on. Enter moves
// down through the same selection as the arrow key, so the grid and its count come out the same.
// The empty row the cursor ends in is no bin: the graph is built from the three boundaries.
TEST_F(MainWindow, BinsTypedWithEnterGiveTheGridOfTheArrowKeyAndAGraph) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    // Everything typing can change in the grid, in one value, so that runs with different keys can
    // be compared with a single ==.
    struct Snapshot {
        QStringList texts, numbers;
        int count, rows, current;
        bool operator==(const Snapshot&) const = default;
    };
    // Captures nothing and reads Form1 anew on each call, which matters because the windows are
    // destroyed and created again between calls.
    const auto typeBins = [](Qt::Key key) {
        Form1->show();
        QApplication::setActiveWindow(Form1);
        // QApplication::focusWidget() is null while no window of the program is active, and the
        // keys below are sent to it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form1));
        Form1->PageControl1->setCurrentIndex(1);
        platform::StringGrid* grid = Form1->StringGrid4;
        // The model leaves out the fixed row and column: its index (0, 0) is the grid's Cell(1,
        // 1), the first boundary.
        const QModelIndex first = grid->model()->index(0, 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
        for (const char* text : {"1", "2", "3"}) {
            // The focus widget is looked up for each key, since it can change when a cell editor
            // opens or closes.
            QTest::keyClicks(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        Snapshot shot{{}, {}, Form1->State().BinCount1, grid->RowCount(), grid->Row()};
        for (int r = 1; r <= 5; ++r) {
            shot.texts << grid->Cell(1, r);
            shot.numbers << grid->Cell(0, r);
        }
        return shot;
    };
    // After "3" the cursor moves to row 4, which is numbered and counted although empty, hence a
    // count of 4. The 6 rows are the header, those four and one more empty row, whose number is
    // still blank.
    const Snapshot expected{{"1", "2", "3", "", ""}, {"1", "2", "3", "4", ""}, 4, 6, 4};
    EXPECT_EQ(typeBins(Qt::Key_Down), expected);
    for (const Qt::Key enter : {Qt::Key_Enter, Qt::Key_Return}) {
        // A fresh window set gives each Enter run the same empty grid and starting count as the
        // arrow-key run.
        DestroyWindowSet();
        CreateWindowSet();
        EXPECT_EQ(typeBins(enter), expected) << enter;
    }

    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    // The worked example's data; its boundaries are the three just typed.
    FillWorkedExample(Form1->StringGrid1, Form4->DataRows1, Form1->StringGrid4);
    // Checking the box runs the calculation, which drops the empty fourth row: the count goes from
    // 4 to 3 and the cumulative table has a header and three rows.
    Form1->CheckBox9->setChecked(true);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form1->State().BinCount1, 3);
    EXPECT_EQ(Form1->StringGrid5->RowCount(), 4);
    EXPECT_EQ(Form1->StringGrid5->Cell(2, 3), "1");
    // One point more than the three bins. The same size is expected at the end, when the count
    // taken from the grid is 4 again.
    EXPECT_EQ(Form3->Points().PlotX1.size(), 4u);
    EXPECT_EQ(Form1->StringGrid4->Cell(0, 4), "4");  // the numbering waits for the next move

    // Moving into the empty row again counts it, and another data set's calculation, which
    // builds every shown data set, still takes the general population's three bins.
    Form1->StringGrid4SelectCell(1, 3);
    Form1->StringGrid4SelectCell(1, 4);
    ASSERT_EQ(Form1->State().BinCount1, 4);
    FillWorkedExample(Form1->StringGrid2, Form4->DataRows2, Form1->StringGrid8);
    // CheckBox7 shows "Выборка 1" while the general population is still checked, so both are
    // built. Its plot must keep 4 points although its count was just raised to 4.
    Form1->CheckBox7->setChecked(true);
    platform::SetErrorReporter(nullptr);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form3->Points().PlotX1.size(), 4u);
}

// Presses a button as the user does and answers the modal dialog that it opens with `answer`
// (nullptr when no dialog opened).
void PressAndAnswer(QPushButton* button, const std::function<void(BinsFromDataDialog*)>& answer) {
    bool answered = false;
    // click() does not return while a modal dialog is open, so the answer is queued first and runs
    // inside the dialog's own event loop. The answer must close the dialog, or click() never
    // returns.
    QTimer::singleShot(0, [&] {
        answered = true;
        answer(qobject_cast<BinsFromDataDialog*>(QApplication::activeModalWidget()));
    });
    button->click();
    if (!answered) {
        // With no dialog the queued call is still waiting. It has to run now, while the local
        // variables it refers to exist, and it then passes nullptr.
        QApplication::processEvents();  // no dialog held the event loop
        ASSERT_TRUE(answered);
    }
}

TEST_F(MainWindow, BinsFromDataFillTheGridForACalculation) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    QStandardPaths::setTestModeEnabled(true);  // the settings of this run, not the user's
    QSettings settings("Velmora", "Velmora");
    // Asserted before clear(), so the test stops rather than wipe settings outside the test
    // location.
    ASSERT_TRUE(settings.fileName().contains(".qttest")) << settings.fileName().toStdString();
    settings.clear();
    settings.sync();
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    ScriptedQuestions questions;
    // Questions are answered by this object instead of a message box. Its answer is "Нет" until
    // the test sets it to true.
    platform::SetQuestions(&questions);

    // Contents from 0,35 to 7,5 and one at 0, which lies in no bin.
    const char* contents[] = {"0,35", "0,8", "1,2", "2,6", "7,5", "0"};
    platform::StringGrid* data = Form1->StringGrid1;
    data->SetColCount(3);
    for (int i = 0; i < 6; ++i) {
        data->SetCell(1, i + 1, "1");
        data->SetCell(2, i + 1, contents[i]);
    }
    Form4->DataRows1 = 6;
    platform::StringGrid* bins = Form1->StringGrid4;
    // Reads the boundary column from row 1 and cuts the empty cells at the end only; a gap between
    // boundaries would stay in the list and fail the comparison.
    const auto boundaries = [bins] {
        QStringList texts;
        for (int r = 1; r < bins->Store().StoredRows(1); ++r) texts << bins->Cell(1, r);
        while (!texts.isEmpty() && texts.back().isEmpty()) texts.removeLast();
        return texts;
    };

    // The defaults on the logarithmic axis: 10 classes per decade.
    PressAndAnswer(Form1->BinsFromDataButton1, [](BinsFromDataDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Карманы по данным: Генеральная совокупность");
        EXPECT_TRUE(d->LogarithmicAxis->isChecked());
        EXPECT_EQ(d->PerDecadeBox->currentText(), "10");
        EXPECT_EQ(d->ClassCountBox->value(), 30);
        // The class count belongs to the linear axis and the classes per decade to the logarithmic
        // one; the box that does not apply is disabled.
        EXPECT_FALSE(d->ClassCountBox->isEnabled());
        QTest::keyClick(d, Qt::Key_Return);  // "Заполнить"
    });
    // A decade has the ten steps 1, 1,2, 1,5, 2, 2,5, 3, 4, 5, 6 and 8. The list starts at 0,3,
    // the last step below the smallest positive content 0,35, and ends at 8, the first above 7,5:
    // five steps below 1 and ten from 1 on, 15 in all.
    const QStringList logarithmic = {"0,3", "0,4", "0,5", "0,6", "0,8", "1", "1,2", "1,5",
                                     "2",   "2,5", "3",   "4",   "5",   "6", "8"};
    EXPECT_EQ(boundaries(), logarithmic);
    // The axis follows the contents: 0,35 .. 7,5 lie in the decades of 0,1 and of 0,01, and the
    // axis of 0,1 (to 100) is the nearer to their middle; picked from the list.
    EXPECT_EQ(Form1->ComboBox1->currentText(), "0,1");
    EXPECT_EQ(Form1->ComboBox1->currentIndex(), 1);
    EXPECT_EQ(Form1->State().BinCount1, 15);
    EXPECT_EQ(bins->Cell(0, 15), "15");
    EXPECT_EQ(bins->Cell(0, 16), "");
    // The header, 15 bins and an empty row below, which has no number here and is not counted.
    EXPECT_EQ(bins->RowCount(), 17);
    EXPECT_TRUE(questions.asked.isEmpty());  // the grid was empty

    Form1->CheckBox9->setChecked(true);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form1->State().BinCount1, 15);
    ASSERT_EQ(Form1->StringGrid5->RowCount(), 16);
    // Nothing lies at or below 0,3 but the 0, which counts below the first boundary.
    EXPECT_EQ(Form1->StringGrid5->Cell(2, 1), "0,166666666666667");
    // The six weights are equal, so the single 0 gives 1/6 at the first boundary, and all six
    // contents lie at or below 8.
    EXPECT_EQ(Form1->StringGrid5->Cell(2, 15), "1");

    // Over typed bins the program asks; "Нет" keeps them, "Отмена" in the dialog too.
    const auto linearFive = [](BinsFromDataDialog* d) {
        ASSERT_NE(d, nullptr);
        d->LinearAxis->click();
        EXPECT_TRUE(d->ClassCountBox->isEnabled());
        EXPECT_FALSE(d->PerDecadeBox->isEnabled());
        d->ClassCountBox->setValue(5);
        d->FillButton->click();
    };
    PressAndAnswer(Form1->BinsFromDataButton1, linearFive);
    // Five classes are asked for but four boundaries come out, 2 to 8 in steps of 2: the class
    // count is a goal, and the step is a round number. The question states the result before
    // anything in the grid changes.
    EXPECT_EQ(questions.asked,
              QStringList({"Карманы по данным: Генеральная совокупность: Генеральная "
                           "совокупность, карманы: границы уже введены. Заменить их границами по "
                           "данным (4 шт., от 2 до 8)?"}));
    PressAndAnswer(Form1->BinsFromDataButton1,
                   [](BinsFromDataDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(boundaries(), logarithmic);
    EXPECT_EQ(Form1->State().BinCount1, 15);

    // "Да": the linear steps replace every old boundary; the dialog keeps the numbers chosen.
    questions.answer = true;
    PressAndAnswer(Form1->BinsFromDataButton1, [&](BinsFromDataDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->LogarithmicAxis->isChecked());  // the axis follows the graph's scale
        // The 5 comes from the earlier fill, which was answered "Нет": the dialog's numbers are
        // kept even when the bins are not replaced.
        EXPECT_EQ(d->ClassCountBox->value(), 5);
        linearFive(d);
    });
    EXPECT_EQ(boundaries(), QStringList({"2", "4", "6", "8"}));
    EXPECT_EQ(Form1->ComboBox1->currentText(), "0,1");  // linear bins leave it
    EXPECT_EQ(Form1->State().BinCount1, 4);
    // Eleven of the 15 old boundaries must be gone, not just overwritten at the top: a header,
    // four bins and one empty row remain.
    EXPECT_EQ(bins->RowCount(), 6);
    EXPECT_EQ(bins->Cell(0, 5), "");
    // A second QSettings object reads what the dialog stored. The per-decade number is there too,
    // although the linear fill did not use it.
    QSettings kept("Velmora", "Velmora");
    EXPECT_EQ(kept.value("binsFromData/classCount").toInt(), 5);
    EXPECT_EQ(kept.value("binsFromData/perDecade").toInt(), 10);
    // The new bins reach the cumulative table with this recalculation. It also makes the linear
    // axis the one the next dialog opens with.
    Form1->RadioButton6->click();  // the linear scale recalculates the shown data set
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form1->StringGrid5->Cell(1, 4), "8");
    EXPECT_EQ(Form1->StringGrid5->Cell(2, 4), "1");
    PressAndAnswer(Form1->BinsFromDataButton1, [](BinsFromDataDialog* d) {
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->LinearAxis->isChecked());
        d->CancelButton->click();
    });
    // One question was refused and one accepted; filling the empty grid and the two cancelled
    // dialogs asked nothing.
    EXPECT_EQ(questions.asked.size(), 2);

    // Grades in the thousands: the coefficient 100, which the list does not offer, is typed.
    const char* large[] = {"1500", "7000", "42000"};
    for (int i = 0; i < 3; ++i) {
        Form1->StringGrid2->SetCell(1, i + 1, "1");
        Form1->StringGrid2->SetCell(2, i + 1, large[i]);
    }
    Form4->DataRows2 = 3;
    PressAndAnswer(Form1->BinsFromDataButton2, [](BinsFromDataDialog* d) {
        ASSERT_NE(d, nullptr);
        d->LogarithmicAxis->click();
        d->FillButton->click();
    });
    // An axis spans three decades from its coefficient. The logarithmic middle of 1500 to 42000 is
    // about 3,9; the axis of 100 has its middle at 3,5 and that of 1000 at 4,5, so 100 is nearer.
    // By the same rule 0,35 to 7,5, with its middle near 0,2, took 0,1 (middle 0,5) and not 0,01
    // (middle -0,5).
    EXPECT_EQ(Form1->ComboBox1->currentText(), "100");
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    // Data that cannot give bins are named before any dialog opens.
    PressAndAnswer(Form1->BinsFromDataButton3,
                   [](BinsFromDataDialog* d) { EXPECT_EQ(d, nullptr); });
    EXPECT_EQ(reporter.texts,
              QStringList({"Выборка 2, данные: нет данных — загрузите их кнопкой «Открыть "
                           "Excel» на вкладке «Загрузка», затем постройте карманы по данным."}));
    // Still the start value, so the failed attempt did not touch the third data set's count.
    EXPECT_EQ(Form1->State().BinCount3, 1);

    // Both objects are local to this test, so they are unregistered before they go out of scope.
    platform::SetQuestions(nullptr);
    platform::SetErrorReporter(nullptr);
    // Empties the test settings again, so that the chosen 5 classes do not become another test's
    // default.
    settings.clear();
}

}  // namespace
