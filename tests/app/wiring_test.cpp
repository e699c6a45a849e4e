// The scale, coefficient and series controls of the main window, and the picture export.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "locale_guard.h"
#include "platform/errors.h"
#include "recording_reporter.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"
#include "window_set.h"

namespace {

// Answers the save dialog with a path (or a cancel) and the replace question with a yes or no.
class ScriptedDialogs : public platform::FileDialogs {
  public:
    // The empty braces give an empty optional, so a request for a file to open counts as cancelled
    // here.
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return {}; }
    // Keeps the filter it was offered and hands back whatever the test put in `answer`; an empty
    // optional is the cancel.
    std::optional<QString> SaveFileName(QWidget*, const QString& filter) override {
        filters << filter;
        return answer;
    }
    // Notes the path before answering, so a test can check both that the question came up and
    // which file it named. An empty `asked` means that nobody asked.
    bool ConfirmReplace(QWidget*, const QString& path) override {
        asked << path;
        return replace;
    }
    std::optional<QString> answer;
    // Starts as a refusal: a test that wants a file overwritten has to say so.
    bool replace = false;
    QStringList filters, asked;
};

// Puts the recording reporter and the scripted dialogs in place of the real ones for the length of
// one test. Errors then collect in `reporter.texts`, where a test can compare them word for word
// or require that there are none.
class Wiring : public WindowSetTest {
  protected:
    void SetUp() override {
        // The base goes first here and last in TearDown, so the two substitutes are installed and
        // withdrawn while the base's set-up is in force.
        WindowSetTest::SetUp();
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
    }
    void TearDown() override {
        // Both registered pointers lead to members of this fixture, so they must be withdrawn
        // before the fixture is destroyed; otherwise they would outlive what they point to.
        platform::SetFileDialogs(nullptr);
        platform::SetErrorReporter(nullptr);
        WindowSetTest::TearDown();
    }
    // The worked example (weights 1, 1, 2; contents 0,5, 1,5, 2,5; boundaries 1, 2, 3) in every
    // data set.
    static void FillAllDataSets() {
        // The four arrays run in parallel: index d picks a data grid, its bins grid, its row count
        // and its bin count. A change of order in one needs the same change in the others.
        platform::StringGrid* data[] = {Form1->StringGrid1, Form1->StringGrid2, Form1->StringGrid3};
        platform::StringGrid* bins[] = {Form1->StringGrid4, Form1->StringGrid8, Form1->StringGrid9};
        int* rows[] = {&Form4->DataRows1, &Form4->DataRows2, &Form4->DataRows3};
        std::int32_t* counts[] = {&Form1->State().BinCount1, &Form1->State().BinCount2,
                                  &Form1->State().BinCount3};
        // The contents carry a decimal comma, which suits the fixture's locale. A test that
        // switches to a decimal point has to rewrite column 2 before it calculates.
        const char* cells[][2] = {{"1", "0,5"}, {"1", "1,5"}, {"2", "2,5"}};
        for (int d = 0; d < 3; ++d) {
            for (int i = 0; i < 3; ++i) {
                // SetCell takes the column first, then the row. Filling starts at row 1, so i = 2
                // puts weight 2 and content 2,5 in row 3.
                data[d]->SetCell(1, i + 1, cells[i][0]);
                data[d]->SetCell(2, i + 1, cells[i][1]);
            }
            for (int k = 1; k <= 3; ++k) bins[d]->SetCell(1, k, QString::number(k));
            *rows[d] = 3;
            *counts[d] = 3;
        }
    }
    // Selections 1..4 of the data sets 1, 2, 3 and 0, all fields set.
    static void FourSelections() {
        // The arrays below have five elements for four selections, because selections count from 1
        // and element 0 is a filler. The values all differ, so a test can tell exactly which
        // selection was changed.
        Form3->Points().SelectionCount = 4;
        // Entry i names the data set that owns selection i. Taking data set 2 off the picture
        // should therefore touch index 2 alone, and selection 4, owned by 0, should survive the
        // resets tested below.
        Form2->Fields().Series = {0, 1, 2, 3, 0};
        Form2->Fields().StartX = {0, 10, 20, 30, 40};
        Form2->Fields().EndX = {0, 11, 21, 31, 41};
        Form3->Points().Slope = {0, 1, 2, 3, 4};
        Form3->Points().Intercept = {0, 5, 6, 7, 8};
    }
    // The flags are numbers, not booleans: the three series flags hold 1, 2 and 3 when set, and
    // `sample` holds 1 or 2 according to the sample that owns the approximation. Comparing all
    // five at once also catches a flag that changed when it should not have.
    struct Flags {
        int active1, active2, active3, general, sample;
        bool operator==(const Flags&) const = default;
    };
    // The values fill the struct by position, so their order has to follow the declaration of
    // Flags.
    static Flags Now() {
        return {Form1->State().SeriesActive1, Form1->State().SeriesActive2,
                Form1->State().SeriesActive3, Form1->State().ApproxOnGeneral,
                Form1->State().ApproxOnSample};
    }

    // Built with the fixture, so the decimal comma is already in force when SetUp runs.
    LocaleGuard locale{LocaleGuard::DecimalComma()};
    RecordingReporter reporter;
    ScriptedDialogs dialogs;
};

TEST_F(Wiring, SwitchingTheScaleWithNoSeriesOnlyResetsTheSelections) {
    FourSelections();
    Form1->RadioButton6->click();
    EXPECT_EQ(Form1->State().ScaleMode, 2);
    // Selections 1 to 3 belong to data sets and go to 0 in this scale mode; selection 4 keeps its
    // 40.
    EXPECT_EQ(Form2->Fields().StartX, graph::IntArray({0, 0, 0, 0, 40}));
    EXPECT_EQ(Form2->Fields().EndX, graph::IntArray({0, 0, 0, 0, 41}));
    EXPECT_EQ(Form3->Points().Slope, DoubleArray({0, 0, 0, 0, 4}));
    EXPECT_EQ(Form3->Points().Intercept, DoubleArray({0, 0, 0, 0, 8}));
    EXPECT_FALSE(Form2->isVisible());  // no calculation, no build
    EXPECT_EQ(Form1->State().DrawMode, 0);

    Form1->RadioButton5->click();
    EXPECT_EQ(Form1->State().ScaleMode, 1);
    // The way back resets to -100 instead of 0, so the reset value depends on the mode being
    // entered: StartX[1] has gone from 10 to 0 to -100.
    EXPECT_EQ(Form2->Fields().StartX, graph::IntArray({0, -100, -100, -100, 40}));
    EXPECT_EQ(Form3->Points().Intercept, DoubleArray({0, -100, -100, -100, 8}));

    // Clicking the button that is already selected does nothing.
    Form2->Fields().StartX = {0, 1, 2, 3, 40};
    // The planted 1, 2, 3 match neither reset value, 0 or -100, so a second reset would show.
    Form1->RadioButton5->click();
    EXPECT_EQ(Form2->Fields().StartX, graph::IntArray({0, 1, 2, 3, 40}));
    EXPECT_TRUE(reporter.texts.isEmpty());
}

TEST_F(Wiring, EachCheckAndUncheckSetsTheFlagsOfTheTable) {
    FillAllDataSets();
    struct Step {
        QCheckBox* box;
        bool check;
        Flags after;
    };
    // The steps build on each other, each starting from the flags the last one left. `general` and
    // `sample` are never both set: checking CheckBox7 in step 2 moves the ownership from {1, 0} to
    // {0, 1}, and checking CheckBox9 in the last step moves it back. Step 4 unchecks CheckBox7
    // while `sample` is 2, and the flag still drops to 0 although series 3 stays on.
    const Step steps[] = {
        {Form1->CheckBox9, true, {1, 0, 0, 1, 0}},  {Form1->CheckBox7, true, {1, 2, 0, 0, 1}},
        {Form1->CheckBox8, true, {1, 2, 3, 0, 2}},  {Form1->CheckBox7, false, {1, 0, 3, 0, 0}},
        {Form1->CheckBox9, false, {0, 0, 3, 0, 0}}, {Form1->CheckBox8, false, {0, 0, 0, 0, 0}},
        {Form1->CheckBox7, true, {0, 2, 0, 0, 1}},  {Form1->CheckBox9, true, {1, 2, 0, 1, 0}},
    };
    int i = 0;
    for (const Step& s : steps) {
        // setChecked emits no clicked signal, so the flags can follow only if the handler listens
        // to the change of state.
        s.box->setChecked(s.check);
        EXPECT_EQ(Now(), s.after) << "step " << i++;
    }
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

TEST_F(Wiring, UncheckingTakesTheSeriesAndItsSelectionsOffThePicture) {
    FillAllDataSets();
    Form1->CheckBox7->setChecked(true);
    // Three boundaries plus the unused element 0 make four. The assertion stops the test here if
    // the series was not built, since the checks below would then mean nothing.
    ASSERT_EQ(Form3->Points().PlotX2.size(), 4u);
    // The selections are planted after the check, so that only the uncheck can alter them.
    FourSelections();
    Form1->CheckBox7->setChecked(false);
    EXPECT_EQ(Form3->Points().PlotX2, DoubleArray({0, -100, -100, -100}));
    EXPECT_EQ(Form3->Points().PlotY2, DoubleArray({0, -100, -100, -100}));
    // Of the four selections only number 2 belongs to this series, so 20 becomes -100 and the rest
    // stay.
    EXPECT_EQ(Form2->Fields().StartX, graph::IntArray({0, 10, -100, 30, 40}));
    EXPECT_EQ(Form3->Points().Slope, DoubleArray({0, 1, -100, 3, 4}));

    // A series never built has no points to move.
    Form1->CheckBox8->setChecked(true);
    // Emptied by hand to stand for a series without points: the uncheck must then not write to
    // indices 1 to 3.
    Form3->Points().PlotX3.clear();
    Form3->Points().PlotY3.clear();
    Form1->CheckBox8->setChecked(false);
    EXPECT_TRUE(Form3->Points().PlotX3.empty());
}

TEST_F(Wiring, UncheckingSampleOneRecalculatesTheGeneralPopulationOnlyWhileItIsShown) {
    FillAllDataSets();
    Form1->CheckBox7->setChecked(true);
    // The bad boundary works as a tripwire: a calculation of the general population would leave an
    // error in the reporter, so an empty list proves that none ran.
    Form1->StringGrid4->SetCell(1, 1, "no bins here");  // a calculation would fail
    Form1->CheckBox7->setChecked(false);
    EXPECT_EQ(Form1->State().SeriesActive1, 0);  // its curve does not appear
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    // Shown, it is recalculated: here that fails, and the sample's points stay.
    Form1->StringGrid4->SetCell(1, 1, "1");
    // With both series shown, unchecking the sample hands the approximation back to the general
    // population, which is why it is calculated again.
    Form1->CheckBox9->setChecked(true);
    Form1->CheckBox7->setChecked(true);
    // A copy, not a reference, so it still holds the old points after the uncheck.
    const DoubleArray before = Form3->Points().PlotX2;
    Form1->StringGrid4->SetCell(1, 1, "x");
    Form1->CheckBox7->setChecked(false);
    EXPECT_EQ(reporter.texts,
              QStringList({"Генеральная совокупность, карманы, строка 1, столбец «Границы»: «x» — "
                           "не число; введите число.\n'x' is not a valid floating point value"}));
    // The flags are cleared before the recalculation and the points are moved after it, so a
    // failure in between leaves the series inactive with its points where they were.
    EXPECT_EQ(Form1->State().SeriesActive2, 0);
    EXPECT_EQ(Form1->State().ApproxOnSample, 0);
    EXPECT_EQ(Form3->Points().PlotX2, before);
}

TEST_F(Wiring, AFailedCheckKeepsTheFlagsSetBeforeTheCalculation) {
    FillAllDataSets();
    // A point is no decimal separator under this locale. The message therefore names the comma as
    // the separator, where a plain "x" gets the general advice to enter a number.
    Form1->StringGrid4->SetCell(1, 2, "2.5");
    Form1->CheckBox9->setChecked(true);
    EXPECT_EQ(reporter.texts,
              QStringList({"Генеральная совокупность, карманы, строка 2, столбец «Границы»: «2.5» "
                           "— не число; десятичный разделитель — запятая.\n'2.5' is not a valid "
                           "floating point value"}));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Now(), (Flags{1, 0, 0, 1, 0}));
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(Wiring, AFailedCheckOfTheSecondSampleLeavesItTheOnlyOwner) {
    FillAllDataSets();
    Form1->CheckBox9->setChecked(true);
    ASSERT_EQ(Form1->State().ApproxOnGeneral, 1);
    // Spoils content row 2's weight in the third data set, so the general population's own data
    // stay valid and the single error comes from the sample.
    Form1->StringGrid3->SetCell(1, 2, "x");
    Form1->CheckBox8->setChecked(true);
    ASSERT_EQ(reporter.texts.size(), 1);
    // Ownership had already passed from the general population to the sample when the calculation
    // failed, and it is not rolled back.
    EXPECT_EQ(Form1->State().ApproxOnSample, 2);
    EXPECT_EQ(Form1->State().ApproxOnGeneral, 0);
}

TEST_F(Wiring, TypingACoefficientRecalculatesAtEveryKeystrokeThatCanDraw) {
    FillAllDataSets();
    Form1->CheckBox9->setChecked(true);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    QLineEdit* edit = Form1->ComboBox1->lineEdit();
    edit->setFocus();
    edit->selectAll();
    // The 7.0 is a marker that a build would overwrite: while PlotX1[1] still reads 7, nothing has
    // been built.
    Form3->Points().PlotX1.assign(4, 7.0);
    // An emptied box, "0" and "0,0" cannot draw: nothing is built, no box appears while the user
    // types, and the box shows the problem.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form3->Points().PlotX1[1], 7.0);
    EXPECT_FALSE(Form1->ComboBox1->toolTip().isEmpty());

    // What is typed is what the handler sees: "0" stays "0", with no completion to "0,1".
    QTest::keyClick(edit, Qt::Key_0);
    EXPECT_EQ(Form1->ComboBox1->currentText(), "0");
    EXPECT_TRUE(Form1->ComboBox1->toolTip().contains("больше 0"));
    EXPECT_EQ(Form3->Points().PlotX1[1], 7.0);
    // Three keystrokes, passing through "0," and "0,0" before "0,05". The reporter check below
    // covers those halfway texts as well as the last one.
    QTest::keyClicks(edit, ",05");
    EXPECT_EQ(Form1->ComboBox1->currentText(), "0,05");
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_TRUE(Form1->ComboBox1->toolTip().isEmpty());
    // c = 0,05: boundary 1 is the tick 2 x 10 x 0,05.
    EXPECT_EQ(Form3->Points().PlotX1[1],
              graph::LogScalePixelX(1, 0.05, 800, Form1->State().TickValueTable,
                                    Form1->State().LogTickTable));

    // A colour typed in lower case stays as typed.
    QLineEdit* colour = Form1->ComboBox6->lineEdit();
    colour->selectAll();
    // The Cyrillic letter is passed as the event's text with an unknown key code, as it has no key
    // constant of its own here.
    QTest::sendKeyEvent(QTest::Press, colour, Qt::Key_unknown, QStringLiteral("к"), Qt::NoModifier);
    EXPECT_EQ(Form1->ComboBox6->currentText(), "к");
}

TEST_F(Wiring, PickingACoefficientFromTheListWorksInAPointLocale) {
    // Lies over the fixture's comma guard and ends with the test body, before TearDown, so the two
    // guards are undone in reverse order.
    LocaleGuard point(LocaleGuard::DecimalPoint());
    FillAllDataSets();
    // QString::number writes a point whatever the locale, giving "0.5", "1.5" and "2.5". Only the
    // first grid needs this, since only the general population is shown.
    for (platform::StringGrid* grid : {Form1->StringGrid1})
        for (int i = 1; i <= 3; ++i) grid->SetCell(2, i, QString::number(i - 0.5));
    Form1->CheckBox9->setChecked(true);
    // The list entry has a comma although the locale uses a point, and it must still be read as
    // 0.1.
    Form1->ComboBox1->setCurrentIndex(1);  // "0,1"
    EXPECT_EQ(Form1->ComboBox1->currentText(), "0,1");
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(Form3->Points().PlotX1[1],
              graph::LogScalePixelX(1, 0.1, 800, Form1->State().TickValueTable,
                                    Form1->State().LogTickTable));
}

TEST_F(Wiring, OpenExcelBringsAnOpenDialogToTheFront) {
    Form1->show();
    Form1->Button5->click();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form4));
    // Form1 takes the activation back first, so that the second click has to bring Form4 forward
    // again.
    QApplication::setActiveWindow(Form1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->Button5->click();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form4));
}

// Adds a temporary folder to the wiring fixture. Each test gets its own, removed with its contents
// at the end, so the file counts below start from zero.
class Export : public Wiring {
  protected:
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

TEST_F(Export, WritesThePictureAsAnOnlyOnceSuffixedBitmap) {
    // Both handlers are called directly, so the test does not have to wait for a timer before it
    // exports.
    Form1->Button1Click();
    Form2->Timer1Timer();
    struct Case {
        const char* chosen;
        const char* written;
    };
    // The suffix is added unless the name already ends in it, in either case. A ".bmp" in the
    // middle does not count: "dotted.bmp.txt" ends in ".txt" and so gains ".BMP".
    for (const Case c :
         {Case{"graph", "graph.BMP"}, Case{"picture.bmp", "picture.bmp"},
          Case{"upper.BMP", "upper.BMP"}, Case{"dotted.bmp.txt", "dotted.bmp.txt.BMP"}}) {
        dialogs.answer = Path(c.chosen);
        Form1->Button18->click();
        QImageReader reader(Path(c.written));
        EXPECT_EQ(reader.format(), "bmp") << c.written;
        const QImage saved = reader.read();
        EXPECT_EQ(saved.size(), QSize(870, 720)) << c.written;
        // QImage's comparison also looks at the pixel format, so both sides are brought to one
        // format and only the picture can differ.
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
                  Form2->GraphCanvas().Image().convertToFormat(QImage::Format_RGB32))
            << c.written;
    }
    EXPECT_EQ(dialogs.filters.first(), "*.bmp;;*.png");
    EXPECT_TRUE(dialogs.asked.isEmpty());
    // One file per case: a stray "graph" without its suffix would make five.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
    EXPECT_TRUE(reporter.texts.isEmpty());
}

TEST_F(Export, CancelWritesNothing) {
    dialogs.answer.reset();
    Form1->Button18->click();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(reporter.texts.isEmpty());
}

TEST_F(Export, AsksBeforeReplacingAFile) {
    // The file on disk has the suffix while the dialog's answer does not, so the question must
    // concern the final name, not the name chosen.
    QFile existing(Path("graph.BMP"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the user's file");
    existing.close();
    dialogs.answer = Path("graph");
    dialogs.replace = false;
    Form1->Button18->click();
    EXPECT_EQ(dialogs.asked, QStringList({Path("graph.BMP")}));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "the user's file");
    existing.close();

    dialogs.replace = true;
    Form1->Button18->click();
    // The old text could not yield a picture size, so the right size shows that the bitmap took
    // its place.
    EXPECT_EQ(QImageReader(Path("graph.BMP")).size(), QSize(870, 720));
}

TEST_F(Export, AFileThatCannotBeCreatedReportsWhy) {
    dialogs.answer = Path("no such folder/graph");
    Form1->Button18->click();
    ASSERT_EQ(reporter.texts.size(), 1);
    // The report has two lines: advice for the user, then the technical message with the full
    // path. The first is checked at its start and end, leaving the reason in the middle open.
    const QStringList lines = reporter.texts[0].split('\n');
    ASSERT_EQ(lines.size(), 2) << reporter.texts[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QString("Файл «graph.BMP» в папке «%1» не записан: ")
                                        .arg(QDir::toNativeSeparators(Path("no such folder")))))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(". Выберите другую папку или другое имя."));
    EXPECT_TRUE(
        lines[1].startsWith(QString("Cannot create file \"%1\". ")
                                .arg(QDir::toNativeSeparators(Path("no such folder/graph.BMP")))));
    // The failed export must not create the folder either.
    EXPECT_FALSE(QFileInfo::exists(Path("no such folder")));
}

}  // namespace
