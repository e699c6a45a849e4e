// velmora-batch: the window's picture bit for bit, its analysis opening in the windows, and its
// command line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>

#ifdef __linux__
#include <sched.h>
#endif

#include "analysis/populations.h"
#include "analysis/topcut.h"
#include "app/binsdialog.h"
#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/populationstab.h"
#include "app/project_io.h"
#include "batch/cli.h"
#include "full_disk.h"
#include "graph/export.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "project/analysisfile.h"
#include "recording_reporter.h"
#include "steps/populationtables.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"
#include "window_set.h"

namespace {

const QString kBook = QString(VELMORA_FIXTURES) + "/import/import.xlsx";

// Takes the place of the user in the import: each open request gets the fixture book. No save path
// is needed, since the test writes the window's picture through graph::SavePicture.
class OpenDialog : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return kBook; }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return {}; }
    bool ConfirmReplace(QWidget*, const QString&) override { return false; }
};

struct Result {
    int code = -1;
    QString out, err;
};

// The real program, in the Russian locale the windows use here (in the folder given, if one is);
// its standard output to a file when one is named.
Result Batch(const QStringList& arguments, const QString& folder = {},
             const QString& standardOutput = {}) {
    QProcess process;
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    if (!standardOutput.isEmpty()) process.setStandardOutputFile(standardOutput);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "ru_RU.UTF-8");
    env.remove("LC_ALL");
    process.setProcessEnvironment(env);
    process.start(VELMORA_BATCH, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    // A file that cannot be read gives empty bytes, so two missing files would compare equal.
    // Callers that compare must check one side for emptiness.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage SettledPicture() {
    QTest::qWait(10);
    // The window's timer goes back to its idle interval when drawing is over; the short wait
    // before lets pending events start it. A picture taken earlier could be half drawn. Four
    // seconds without settling fail the test.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return Form2->Timer1->interval() == TForm2::kIdleInterval; }, 4000));
    // A deep copy, which stays valid after the windows are destroyed and does not follow later
    // drawing.
    return Form2->GraphCanvas().Image().copy();
}

// The same fixture and job through the windows (import, bins typed, the axis and coefficient
// chosen, the tick, "Сохранить рисунок как...") and through velmora-batch: the same file, byte
// for byte; and the batch's analysis, opened in the windows, draws that picture again.
// The tests that drive the windows too: the window set taken down however a test ends.
class BatchAndWindows : public WindowSetTest {
  protected:
    // Shows the main window, imports sheet 2 of the book into the general population with
    // "Открыть Excel" and fills its bins with "Карманы по данным...", 10 classes a decade;
    // answered says whether the dialog came up.
    void ImportSheet2WithBinsFromData(bool& answered) {
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        ASSERT_TRUE(QTest::qWaitFor([] { return Form1->State().GridBrightness == 70; }, 2000));
        Form1->Button5Click();
        Form4->Edit3->setText("2");
        Form4->Button1Click();
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<BinsFromDataDialog*>(QApplication::activeModalWidget());
            answered = d != nullptr;
            if (!d) return;
            d->PerDecadeBox->setCurrentText("10");
            d->FillButton->click();
        });
        Form1->BinsFromDataButton1->click();
    }
};

TEST_F(BatchAndWindows, GivesTheWindowsPictureBitForBit) {
    struct Case {
        const char* name;
        bool linear;
        const char* coefficient;  // as typed into the box
        QStringList arguments;
    };
    const Case cases[] = {
        {"logarithmic, 0,1", false, "0,1", {"--coefficient", "0.1"}},
        {"linear", true, "1", {"--axis", "linear"}},
    };
    LocaleGuard locale(LocaleGuard::DecimalComma());
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    OpenDialog dialogs;
    platform::SetFileDialogs(&dialogs);
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestroyWindowSet();  // each case starts a program afresh
        CreateWindowSet();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        // The brightness poll has run, as it has long before any user could tick a data set.
        ASSERT_TRUE(QTest::qWaitFor([] { return Form1->State().GridBrightness == 70; }, 2000));
        Form1->Button5Click();
        Form4->Edit3->setText("2");
        Form4->Button1Click();
        if (c.linear) Form1->RadioButton6->click();
        if (!c.linear) Form1->ComboBox1->setEditText(c.coefficient);
        const char* bins[] = {"0,5", "1", "1,5", "2", "2,5"};
        for (int i = 0; i < 5; ++i) Form1->StringGrid4->SetCell(1, i + 1, bins[i]);
        Form1->StringGrid4SelectCell(1, 5);
        Form1->CheckBox9->setChecked(true);
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
        const QImage window = SettledPicture();
        const QString windowFile = dir.filePath(QStringLiteral("окно-%1.bmp").arg(c.linear));
        graph::SavePicture(window, windowFile, "bmp");

        const QString batchFile = dir.filePath(QStringLiteral("batch-%1.bmp").arg(c.linear));
        const QString analysis = dir.filePath(QStringLiteral("batch-%1.velmora").arg(c.linear));
        const Result run = Batch(QStringList{"--workbook", kBook, "--sheet", "2", "--weight", "A",
                                             "--content", "B", "--bins", "0,5;1;1,5;2;2,5",
                                             "--picture", batchFile, "--analysis", analysis}
                                 << c.arguments);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_FALSE(Bytes(windowFile).isEmpty());
        EXPECT_TRUE(Bytes(batchFile) == Bytes(windowFile)) << "the batch's picture differs";

        DestroyWindowSet();
        CreateWindowSet();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        // The controls of the other data sets are those of a program just started.
        const project::Controls fresh = project::Capture().controls;
        const project::Analysis fromBatch = project::Load(analysis);
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(fromBatch.controls.colour[i], fresh.colour[i]) << i;
            EXPECT_EQ(fromBatch.controls.marker[i], fresh.marker[i]) << i;
            EXPECT_EQ(fromBatch.controls.width[i], fresh.width[i]) << i;
        }
        project::Restore(fromBatch);
        EXPECT_TRUE(SettledPicture() == window) << "the batch's analysis draws otherwise";
        EXPECT_EQ(Form1->StringGrid1->Cell(2, 10), "2,5");
        DestroyWindowSet();

        // Drawn again from its analysis, the picture is the same file.
        const QString again = dir.filePath(QStringLiteral("again-%1.bmp").arg(c.linear));
        const Result redraw = Batch({analysis, "--picture", again});
        ASSERT_EQ(redraw.code, 0) << redraw.err.toStdString();
        EXPECT_TRUE(Bytes(again) == Bytes(windowFile)) << "drawn again from the analysis";
    }
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    platform::SetFileDialogs(nullptr);
    platform::SetErrorReporter(nullptr);
}

// Two data sets, a segment and a split through the windows and through velmora-batch: the
// general population and sample 1 with its bins copied, both ticked, a drag over sample 1's
// points from 1 to 2, the split of the general population shown on the picture. The picture and
// the "Популяции" tables are the same, byte for byte.
TEST_F(BatchAndWindows, GiveOnePictureAndTablesWithASampleASegmentAndASplit) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    OpenDialog dialogs;
    platform::SetFileDialogs(&dialogs);
    QTemporaryDir dir;
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    ASSERT_TRUE(QTest::qWaitFor([] { return Form1->State().GridBrightness == 70; }, 2000));
    Form1->Button5Click();
    Form4->Edit3->setText("2");
    Form4->Button1Click();
    Form1->Button6Click();
    Form7->Edit3->setText("2");
    Form7->Edit4->setText("3");
    Form7->Button1Click();
    Form1->RadioButton6->click();
    for (int i = 1; i <= 10; ++i) Form1->StringGrid4->SetCell(1, i, platform::FloatToStr(0.25 * i));
    Form1->StringGrid4SelectCell(1, 10);
    Form1->Button13Click();
    Form1->CheckBox9->setChecked(true);
    Form1->CheckBox7->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    // Boundaries 1 to 2 are points 4 to 8: pressed just left of the one, released just right of
    // the other.
    const DoubleArray& x = Form3->Points().PlotX2;
    ASSERT_GE(x.size(), 9u);
    const int press = static_cast<int>(std::ceil(x[4])) - 1;
    const int release = static_cast<int>(std::floor(x[8])) + 1;
    Form2->Image1MouseDown(press, 300);
    Form2->Image1MouseMove(release, 300);
    Form2->Image1MouseUp(release, 300);
    Form1->PopulationsTab1->ShareEdit->setText("30");
    Form1->PartitionClick();
    Form1->PopulationsTab1->ShowOnGraph->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    ASSERT_TRUE(Form1->PopulationsTab1->SplitOnGraph().has_value()) << "the curve was split";
    const QImage window = SettledPicture();
    const QString windowFile = dir.filePath("окно.bmp");
    graph::SavePicture(window, windowFile, "bmp");
    Form1->RefreshPopulations();
    const QByteArray windowTables =
        QByteArray("\xEF\xBB\xBF") + SemicolonSeparated(Form1->PopulationsTab1->Tables()).toUtf8();
    ASSERT_TRUE(windowTables.contains("Выборка 1;1;")) << "the segment is listed";

    const QString picture = dir.filePath("batch.bmp");
    const QString tables = dir.filePath("batch.csv");
    const Result run = Batch({"--workbook",   kBook,
                              "--sheet",      "2",
                              "--weight",     "A",
                              "--content",    "B",
                              "--bins",       "0,25;0,5;0,75;1;1,25;1,5;1,75;2;2,25;2,5",
                              "--axis",       "linear",
                              "--set",        "2",
                              "--sheet",      "2",
                              "--first-row",  "3",
                              "--weight",     "A",
                              "--content",    "B",
                              "--segment",    "2:1-2",
                              "--split",      "30",
                              "--show-split", "--picture",
                              picture,        "--table",
                              tables});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(Bytes(picture) == Bytes(windowFile)) << "the batch's picture differs";
    EXPECT_EQ(Bytes(tables).toStdString(), windowTables.toStdString());
}

// A split shown on the picture (--split, --show-split) goes with the batch's analysis: opened in
// the windows, and drawn again from it by the batch, it is the same picture, the split on it.
TEST_F(BatchAndWindows, AShownSplitGoesWithItsAnalysis) {
    QTemporaryDir dir;
    QFile book(dir.filePath("u.csv"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write("1;0\n");
    for (int c = 1; c <= 100; ++c) book.write(QStringLiteral("1;%1\n").arg(c).toUtf8());
    book.write("1;150\n");
    book.close();
    QStringList bounds;
    for (int k = 1; k <= 20; ++k) bounds << QString::number(5 * k);
    const QStringList job = {
        "--workbook", book.fileName(),  "--weight",      "A", "--content", "B",
        "--bins",     bounds.join(';'), "--coefficient", "1", "--split",   "50"};
    const QString plain = dir.filePath("plain.bmp");
    ASSERT_EQ(Batch(QStringList(job) << "--picture" << plain).code, 0);
    const QString shown = dir.filePath("shown.bmp");
    const QString analysis = dir.filePath("shown.velmora");
    const Result run = Batch(QStringList(job) << "--show-split"
                                              << "--picture" << shown << "--analysis" << analysis);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    ASSERT_FALSE(Bytes(shown) == Bytes(plain)) << "the split is not drawn";

    const QString again = dir.filePath("again.bmp");
    ASSERT_EQ(Batch({analysis, "--picture", again}).code, 0);
    EXPECT_TRUE(Bytes(again) == Bytes(shown)) << "drawn again from the analysis";

    LocaleGuard locale(LocaleGuard::DecimalComma());
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    project::Restore(project::Load(analysis));
    EXPECT_TRUE(Form1->PopulationsTab1->ShowOnGraph->isChecked());
    const QString window = dir.filePath("window.bmp");
    graph::SavePicture(SettledPicture(), window, "bmp");
    EXPECT_TRUE(Bytes(window) == Bytes(shown)) << "the windows draw the analysis otherwise";
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// "Карманы по данным..." in the window and --auto-bins without --coefficient choose the same
// logarithmic coefficient and give the same picture: the contents of the book's sheet 2, 0,25 ..
// 2,5 with weights 1 .. 10, lie in the decades of 0,1 and of 0,01 alike, and the axis from 0,01
// to 10 is the nearer to their middle. A coefficient given, or the linear axis, stays as given.
TEST_F(BatchAndWindows, FitsTheCoefficientToTheDataAsBinsFromDataDoes) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    QStandardPaths::setTestModeEnabled(true);  // the dialog's settings of this run only
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    OpenDialog dialogs;
    platform::SetFileDialogs(&dialogs);
    QTemporaryDir dir;
    bool answered = false;
    ASSERT_NO_FATAL_FAILURE(ImportSheet2WithBinsFromData(answered));
    ASSERT_TRUE(answered);
    EXPECT_EQ(Form1->ComboBox1->currentText(), "0,01");
    Form1->CheckBox9->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    const QString windowFile = dir.filePath("window.bmp");
    graph::SavePicture(SettledPicture(), windowFile, "bmp");
    DestroyWindowSet();

    const QStringList job = {"--workbook", kBook,       "--sheet", "2",           "--weight",
                             "A",          "--content", "B",       "--auto-bins", "10"};
    struct Case {
        QStringList arguments;
        const char* coefficient;  // of the logarithmic axis, in the analysis
    };
    const Case cases[] = {
        {{}, "0,01"},
        {{"--coefficient", "1"}, "1"},
        {{"--coefficient", "0.5"}, "0,5"},
        {{"--axis", "linear"}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const QString picture = dir.filePath("batch.bmp");
        const QString analysis = dir.filePath("batch.velmora");
        QFile::remove(picture);
        QFile::remove(analysis);
        QStringList arguments = job;
        const Result run =
            Batch(arguments << c.arguments << "--picture" << picture << "--analysis" << analysis);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(project::Load(analysis).controls.coefficient[0], c.coefficient);
        if (c.arguments.isEmpty()) {
            EXPECT_TRUE(Bytes(picture) == Bytes(windowFile)) << "the batch's picture differs";
        }
    }
    platform::SetFileDialogs(nullptr);
    platform::SetErrorReporter(nullptr);
}

// The same import and bins through the windows ("Открыть Excel", "Карманы по данным...", the
// tick, "Сохранить") and through velmora-batch (--auto-bins, --analysis) give the same analysis
// file, byte for byte: the batch keeps nothing the window does not, and so no larger a file.
TEST_F(BatchAndWindows, SavesTheWindowsAnalysisFile) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    QStandardPaths::setTestModeEnabled(true);  // the dialog's settings of this run only
    RecordingReporter reporter;
    platform::SetErrorReporter(&reporter);
    OpenDialog dialogs;
    platform::SetFileDialogs(&dialogs);
    QTemporaryDir dir;
    bool answered = false;
    ASSERT_NO_FATAL_FAILURE(ImportSheet2WithBinsFromData(answered));
    Form1->CheckBox9->setChecked(true);
    SettledPicture();
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    const QString window = dir.filePath("window.velmora");
    project::Save(project::Capture(), window);
    DestroyWindowSet();

    const QString batch = dir.filePath("batch.velmora");
    const Result run = Batch({"--workbook", kBook, "--sheet", "2", "--weight", "A", "--content",
                              "B", "--auto-bins", "10", "--analysis", batch});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_FALSE(Bytes(window).isEmpty());
    EXPECT_EQ(Bytes(batch).size(), Bytes(window).size());
    EXPECT_TRUE(Bytes(batch) == Bytes(window)) << "the batch's analysis differs";
    platform::SetFileDialogs(nullptr);
    platform::SetErrorReporter(nullptr);
}

// A job that draws no picture starts no GUI: it runs where no platform plugin could start (one
// for a display, with none there), and gives the tables it gives where one could.
TEST(BatchStart, AJobWithoutAPictureNeedsNoPlatform) {
    QTemporaryDir dir;
    const QStringList job = {"--workbook", kBook, "--sheet", "2",   "--weight", "A",
                             "--content",  "B",   "--bins",  "1;2", "--table"};
    const Result plain = Batch(job + QStringList{dir.filePath("plain.csv")});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(env);
    process.start(VELMORA_BATCH, job + QStringList{dir.filePath("headless.csv")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_FALSE(Bytes(dir.filePath("plain.csv")).isEmpty());
    EXPECT_EQ(Bytes(dir.filePath("headless.csv")), Bytes(dir.filePath("plain.csv")));
    // A picture still needs one: the same environment refuses it.
    process.start(VELMORA_BATCH,
                  QStringList{"--workbook", kBook, "--sheet", "2", "--weight", "A", "--content",
                              "B", "--bins", "1;2", "--picture", dir.filePath("p.png")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_TRUE(process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0);
}

// A report drawn again from a saved analysis is the report of the job that saved it: the same
// legend (every shown data set with its weight) and the same tables, byte for byte.
TEST(Batch, ReportsASavedAnalysisAsTheJobThatSavedIt) {
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    const QStringList jobs[] = {
        {"--bins", "0,5;1;1,5;2;2,5"},
        {"--bins", "0,5;1;1,5;2;2,5", "--axis", "linear"},
        {"--bins", "0,5;1;1,5;2;2,5", "--coefficient", "0,1", "--set", "2", "--sheet", "2",
         "--weight", "A", "--content", "B", "--first-row", "3", "--segment", "1:0,5-2"},
        {"--bins", "0,25;0,5;0,75;1;1,25;1,5;1,75;2;2,25;2,5", "--axis", "linear", "--split", "30",
         "--show-split"},
    };
    int run = 0;
    for (const QStringList& job : jobs) {
        SCOPED_TRACE(job.join(' ').toStdString());
        const QString first = dir.filePath(QStringLiteral("job-%1.svg").arg(run));
        const QString analysis = dir.filePath(QStringLiteral("job-%1.velmora").arg(run));
        const QString again = dir.filePath(QStringLiteral("again-%1.svg").arg(run));
        ++run;
        const Result saved =
            Batch(QStringList{"--workbook", kBook, "--sheet", "2", "--weight", "A", "--content",
                              "B", "--picture", first, "--report", "--analysis", analysis}
                  << job);
        ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
        const Result opened = Batch({analysis, "--picture", again, "--report"});
        ASSERT_EQ(opened.code, 0) << opened.err.toStdString();
        const QByteArray report = Bytes(first);
        ASSERT_FALSE(report.isEmpty());
        EXPECT_TRUE(report.contains("import.xlsx")) << "the legend names the book";
        EXPECT_TRUE(report.contains(QString("вес 55;").toUtf8())) << "the weight is the rows'";
        if (job.contains("--split")) {
            EXPECT_TRUE(report.contains(QString("Доля, %").toUtf8())) << "the split's table";
        }
        EXPECT_TRUE(Bytes(again) == report) << "the report of the saved analysis differs";
    }
}

// The report of a saved analysis keeps the choices "Отчёт..." made for it: their title, unit and
// tables, where a job's own report has no title, "%" and the tables.
TEST(Batch, ReportsASavedAnalysisUnderItsReportChoices) {
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    const QString analysis = dir.filePath("split.velmora");
    const Result saved = Batch({"--workbook", kBook, "--sheet", "2", "--weight", "A", "--content",
                                "B", "--bins", "0,25;0,5;0,75;1;1,25;1,5;1,75;2;2,25;2,5", "--axis",
                                "linear", "--split", "30", "--analysis", analysis});
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    const project::Analysis plain = project::Load(analysis);
    ASSERT_FALSE(plain.report.has_value());

    struct Case {
        std::optional<project::ReportSettings> choices;
        const char* title;  // in the report, or none
        const char* axis;   // the content axis's title
        bool tables;
    };
    project::ReportSettings titled;
    titled.title = "Скважина 7, зона окисления";
    titled.unit = "г/т";
    titled.tables = false;
    project::ReportSettings tabled = titled;
    tabled.title.clear();
    tabled.unit = "ppm";
    tabled.tables = true;
    const Case cases[] = {
        {std::nullopt, nullptr, "Содержание, %", true},
        {titled, "Скважина 7, зона окисления", "Содержание, г/т", false},
        {tabled, nullptr, "Содержание, ppm", true},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(run);
        project::Analysis a = plain;
        a.report = c.choices;
        const QString file = dir.filePath(QStringLiteral("chosen-%1.velmora").arg(run));
        project::Save(a, file);
        const QString picture = dir.filePath(QStringLiteral("chosen-%1.svg").arg(run));
        ++run;
        const Result opened = Batch({file, "--picture", picture, "--report"});
        ASSERT_EQ(opened.code, 0) << opened.err.toStdString();
        const QByteArray report = Bytes(picture);
        ASSERT_TRUE(report.contains("import.xlsx")) << "no legend";
        if (c.title != nullptr) {
            EXPECT_TRUE(report.contains(QByteArray(c.title))) << "the title is left out";
        } else {
            EXPECT_FALSE(report.contains(QByteArray(titled.title.toUtf8())));
        }
        EXPECT_TRUE(report.contains(QByteArray(c.axis))) << "the unit is not the analysis's";
        EXPECT_EQ(report.contains(QString("Доля, %").toUtf8()), c.tables) << "the tables";
    }

    // The page and the resolution chosen: a landscape Letter page at 150 dpi, else A4 at 300.
    project::Analysis letter = plain;
    letter.report = titled;
    letter.report->page = "Letter";
    letter.report->dotsPerInch = 150;
    const std::pair<std::optional<project::ReportSettings>, QSize> pages[] = {
        {std::nullopt, QSize(3508, 2480)}, {letter.report, QSize(1650, 1275)}};
    for (const auto& [choices, size] : pages) {
        project::Analysis a = plain;
        a.report = choices;
        const QString file = dir.filePath("page.velmora");
        project::Save(a, file);
        const QString picture = dir.filePath("page.png");
        QFile::remove(picture);
        const Result opened = Batch({file, "--picture", picture, "--report"});
        ASSERT_EQ(opened.code, 0) << opened.err.toStdString();
        EXPECT_EQ(QImage(picture).size(), size);
    }
}

// --set starts a sample's options, which are read as the general population's are; the others
// stay the run's wherever they stand. --segment names a data set given and a range.
TEST(Batch, SetsAndSegmentsGoIntoTheJobOrAreRefused) {
    const QStringList general = {"--workbook", "a.xlsx", "--weight", "A",
                                 "--content",  "B",      "--bins",   "1;2"};
    batch::Parsed p = batch::ParseCommandLine(
        general + QStringList{"--set",     "3",           "--workbook",  "b.xlsx",    "--sheet",
                              "2",         "--weight",    "C",           "--content", "D",
                              "--picture", "x.png",       "--auto-bins", "4",         "--set",
                              "2",         "--no-weight", "--content",   "E",         "--segment",
                              "2:0,5-1.5"});
    ASSERT_EQ(p.what, batch::Parsed::What::Run) << p.error.toStdString();
    EXPECT_EQ(p.job.picture, "x.png");
    EXPECT_EQ(p.job.weight, "A");
    EXPECT_EQ(p.job.sheet, 1);
    ASSERT_EQ(p.job.samples.size(), 2u);
    const batch::SampleJob& second = p.job.samples[0];
    EXPECT_EQ(second.dataSet, DataSetId::Sample2);
    EXPECT_EQ(second.book, "b.xlsx");
    EXPECT_EQ(second.options->sheet, 2);
    EXPECT_EQ(second.options->weight, "C");
    EXPECT_EQ(second.options->autoBins, 4);
    EXPECT_TRUE(second.ownBins);
    const batch::SampleJob& first = p.job.samples[1];
    EXPECT_EQ(first.dataSet, DataSetId::Sample1);
    EXPECT_TRUE(first.book.isEmpty());
    EXPECT_EQ(first.options->weightForm, analysis::WeightForm::None);
    EXPECT_FALSE(first.ownBins);
    ASSERT_EQ(p.job.segments.size(), 1u);
    EXPECT_EQ(p.job.segments[0].dataSet, DataSetId::Sample1);
    EXPECT_EQ(p.job.segments[0].from, 0.5);
    EXPECT_EQ(p.job.segments[0].to, 1.5);

    const struct {
        QStringList arguments;
        const char* error;
    } refused[] = {
        {{"--set", "1"}, "--set «1»: нужно 2"},
        {{"--set", "2", "--content", "B", "--set", "2"}, "--set 2 задан дважды"},
        {{"--set", "2", "--content", "B"}, "--set 2: нужен вес"},
        {{"--segment", "2:1-2"}, "--segment 2: набор 2 не задан"},
        {{"--segment", "1:2-1"}, "--segment «1:2-1»: нужно НАБОР:ОТ-ДО"},
        {{"--segment", "4:1-2"}, "--segment «4:1-2»"},
        {{"--set", "2", "--workbook", "b.png", "--no-weight", "--content", "B", "--picture",
          "b.png"},
         "--picture «b.png» заменил бы входной файл"},
    };
    for (const auto& c : refused) {
        p = batch::ParseCommandLine(general + c.arguments);
        EXPECT_EQ(p.what, batch::Parsed::What::Error) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(p.error.startsWith(QString::fromUtf8(c.error)))
            << p.error.toStdString() << " / " << c.error;
    }
}

// Good and bad command lines: the exit code and what is said.
TEST(Batch, CommandLinesGiveTheirExitCodesAndMessages) {
    QTemporaryDir dir;
    const QString damaged = QString(VELMORA_FIXTURES) + "/damaged-truncated.ods";
    const QStringList job = {"--sheet", "2", "--weight", "A", "--content", "B", "--bins", "1;2;3"};
    struct Case {
        QStringList arguments;
        int code;
        const char* stream;  // "out" or "err"
        QString said;
    };
    const Case cases[] = {
        {{"--help"}, 0, "out", "Использование: velmora-batch"},
        {{"--version"}, 0, "out", "velmora-batch "},
        {{},
         2,
         "err",
         "velmora-batch: не задана ни одна книга\nПодробнее: «velmora-batch --help»."},
        {{"--bogus"}, 2, "err", "неизвестный параметр «--bogus»"},
        {QStringList{"--workbook", kBook, "--weight", "A", "--content", "B"}, 2, "err",
         "нужны карманы"},
        {QStringList{"--workbook", kBook} << job << "--axis"
                                          << "sideways",
         2, "err", "ось «sideways»"},
        {QStringList{"--workbook", kBook} << job << "--coefficient"
                                          << "0",
         2, "err", "коэффициент «0» должен быть числом больше 0"},
        {QStringList{"--workbook", kBook} << job << "--populations"
                                          << "5",
         2, "err", "--populations «5»: нужно auto, 1, 2, 3 или 4"},
        {QStringList{"--workbook", kBook} << job << "--show-populations", 2, "err",
         "--show-populations рисует совокупности по максимуму правдоподобия"},
        {QStringList{"--workbook", kBook} << job << "--apply-cap"
                                          << "P99",
         2, "err", "--apply-cap применяет порог ураганных проб: добавьте --top-cut"},
        {QStringList{"--workbook", kBook} << job << "--top-cut"
                                          << "--apply-cap"
                                          << "x",
         2, "err", "--apply-cap «x»: нужно число больше 0 или P90"},
        {QStringList{"--workbook", kBook} << job << "--bootstrap"
                                          << "10",
         2, "err", "--bootstrap — для совокупностей по максимуму правдоподобия"},
        {QStringList{"--workbook", kBook, "--workbook", kBook} << job << "--picture"
                                                               << dir.filePath("a.bmp"),
         2, "err", "нужно «{}»"},
        {QStringList{"--each", dir.filePath("*.nothing")} << job, 2, "err", "нет ни одного файла"},
        {QStringList{"--workbook", kBook} << job << "--picture" << dir.filePath("a.bmp")
                                          << "--report",
         2, "err", "--report: .bmp — картинка окна без легенды"},
        {{dir.filePath("any.velmora"), "--picture", dir.filePath("a.jpg")},
         2,
         "err",
         "рисунок «" + dir.filePath("a.jpg") + "»: расширение .bmp, .png, .svg или .pdf"},
        {QStringList{"--workbook", kBook} << job << "--picture" << dir.filePath("report.svg")
                                          << "--report",
         0, "err", "import.xlsx: готово"},
        {QStringList{"--workbook", kBook} << job << "--picture" << dir.filePath("one.png"), 0,
         "err", "import.xlsx: готово, строк 10"},
        // One good and one damaged book: the damaged one is named with the window's message.
        {QStringList{"--workbook", kBook, "--workbook", damaged}
             << job << "--picture" << dir.filePath("{}.bmp") << "--summary"
             << dir.filePath("summary.csv"),
         1, "err", "damaged-truncated.ods: ошибка\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result r = Batch(c.arguments);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        const QString& said = QLatin1String(c.stream) == QLatin1String("out") ? r.out : r.err;
        EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("one.png")));
    // The report's legend: the book, n, the total weight (1 + 2 + ... + 10) and the mean.
    const QString svg = QString::fromUtf8(Bytes(dir.filePath("report.svg")));
    for (const char* text : {"import.xlsx", "n = 10", "вес 55", "среднее 1,75"})
        EXPECT_TRUE(svg.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(QFile::exists(dir.filePath("import.bmp")));
    EXPECT_FALSE(QFile::exists(dir.filePath("damaged-truncated.bmp")));
    const QString summary = QString::fromUtf8(Bytes(dir.filePath("summary.csv")));
    EXPECT_TRUE(
        summary.contains("Книга;Строк;Среднее;Доля A, %;Медиана A;Медиана B;"
                         "Расхождение, %;Ошибка"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("import.xlsx;10;1,75;"));
    EXPECT_TRUE(
        summary.contains("damaged-truncated.ods;;;;;;;\"Генеральная совокупность, файл "
                         "«damaged-truncated.ods»: файл повреждён"))
        << summary.toStdString();
}

QJsonDocument JsonOf(const QString& path) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Bytes(path), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << path.toStdString() << ": " << error.errorString().toStdString();
    return document;
}

// Writes weight;content rows, with a decimal comma, as a CSV book.
QString WriteBook(const QTemporaryDir& dir, const QString& name, const QStringList& rows) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(rows.join('\n').toUtf8() + '\n');
    return path;
}

// One book gives one object; several give one array in the order of the books (a failed one
// with its message), or with "{}" in the name one file per book that went through. The mean of
// 0,1, 0,2 and 0,4 has no short decimal: its JSON number reads back to the same double.
TEST(Batch, JsonGivesAnObjectPerBookInOneArrayOrAFileEach) {
    QTemporaryDir dir;
    const QString tricky = WriteBook(dir, "tricky.csv", {"1;0,1", "1;0,2", "1;0,4"});
    const QString second = WriteBook(dir, "second.csv", {"2;0,25", "3;0,5"});
    const QString damaged = QString(VELMORA_FIXTURES) + "/damaged-truncated.ods";
    const QStringList job = {"--weight", "A", "--content", "B", "--bins", "0,15;0,3;0,5"};

    const Result one =
        Batch(QStringList{"--workbook", tricky, "--json", dir.filePath("one.json")} << job);
    ASSERT_EQ(one.code, 0) << one.err.toStdString();
    const QJsonDocument document = JsonOf(dir.filePath("one.json"));
    ASSERT_TRUE(document.isObject());
    const QJsonObject o = document.object();
    const double mean = (0.1 * 1 + 0.2 * 1 + 0.4 * 1) / 3;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(o.value("mean").toDouble()),
              std::bit_cast<std::uint64_t>(mean));
    EXPECT_TRUE(Bytes(dir.filePath("one.json")).contains("\"mean\": 0.2333333333333333"));
    EXPECT_EQ(o.value("book").toString(), tricky);
    EXPECT_EQ(o.value("rows").toInt(), 3);
    EXPECT_EQ(o.value("median").toDouble(), 0.2);
    for (const char* key : {"weight", "sd", "cv", "min", "q1", "q3", "max", "skipped", "off_paper",
                            "classes", "split"})
        EXPECT_TRUE(o.contains(key)) << key;
    EXPECT_EQ(o.value("classes").toArray().size(), 3);

    const Result array = Batch(QStringList{"--workbook", tricky, "--workbook", damaged,
                                           "--workbook", second, "--json", dir.filePath("all.json")}
                               << job);
    EXPECT_EQ(array.code, 1);
    const QJsonDocument all = JsonOf(dir.filePath("all.json"));
    ASSERT_TRUE(all.isArray());
    const QJsonArray books = all.array();
    ASSERT_EQ(books.size(), 3);
    EXPECT_EQ(books[0].toObject().value("book").toString(), tricky);
    EXPECT_EQ(books[1].toObject().value("book").toString(), damaged);
    EXPECT_TRUE(books[1].toObject().value("error").toString().contains("файл повреждён"));
    EXPECT_FALSE(books[1].toObject().contains("mean"));
    EXPECT_EQ(books[2].toObject().value("weight").toDouble(), 5);

    const Result each = Batch(QStringList{"--workbook", tricky, "--workbook", damaged, "--workbook",
                                          second, "--json", dir.filePath("{}.json")}
                              << job);
    EXPECT_EQ(each.code, 1);
    EXPECT_TRUE(JsonOf(dir.filePath("tricky.json")).isObject());
    EXPECT_EQ(JsonOf(dir.filePath("second.json")).object().value("mean").toDouble(), 0.4);
    EXPECT_FALSE(QFile::exists(dir.filePath("damaged-truncated.json")));

    const Result analysis = Batch({dir.filePath("a.velmora"), "--picture", dir.filePath("a.bmp"),
                                   "--json", dir.filePath("a.json")});
    EXPECT_EQ(analysis.code, 2);
    EXPECT_TRUE(analysis.err.contains("--json")) << analysis.err.toStdString();
}

// A split gives its share and the medians of A and B with the misfit; a curve that cannot be
// split gives the reason, as "Популяции" says it.
TEST(Batch, JsonSplitGivesItsFiguresOrItsReason) {
    QTemporaryDir dir;
    // Contents 0, 1 .. 100 and 150, boundaries 5, 10 .. 100: a share of 50 % splits the curve.
    QStringList rows = {"1;0"};
    for (int c = 1; c <= 100; ++c) rows << QStringLiteral("1;%1").arg(c);
    rows << "1;150";
    const QString book = WriteBook(dir, "line.csv", rows);
    QStringList bounds;
    for (int k = 1; k <= 20; ++k) bounds << QString::number(5 * k);
    const Result split =
        Batch({"--workbook", book, "--weight", "A", "--content", "B", "--bins", bounds.join(';'),
               "--axis", "linear", "--split", "50", "--json", dir.filePath("split.json")});
    ASSERT_EQ(split.code, 0) << split.err.toStdString();
    const QJsonObject s = JsonOf(dir.filePath("split.json")).object().value("split").toObject();
    EXPECT_EQ(s.keys(), (QStringList{"median_a", "median_b", "misfit", "share"}));
    EXPECT_EQ(s.value("share").toDouble(), 50);
    EXPECT_LT(s.value("median_a").toDouble(), s.value("median_b").toDouble());
    EXPECT_GE(s.value("misfit").toDouble(), 0);

    // Ten rows in five bins leave too few points.
    const Result none =
        Batch({"--workbook", kBook, "--sheet", "2", "--weight", "A", "--content", "B", "--bins",
               "0,5;1;1,5;2;2,5", "--split", "--json", dir.filePath("none.json")});
    ASSERT_EQ(none.code, 0) << none.err.toStdString();
    const QJsonObject r = JsonOf(dir.filePath("none.json")).object().value("split").toObject();
    EXPECT_EQ(r.keys(), QStringList{"reason"});
    EXPECT_TRUE(r.value("reason").toString().startsWith("Слишком мало точек"))
        << r.value("reason").toString().toStdString();
}

// Two lognormal populations, 80 rows of median 0,3 and σ ln 0,5 and 20 of median 5 and σ ln
// 0,4 at their quantiles, weights 1 to 2; the lower grades under 0,15 are "<0,15".
QString TwoPopulationBook(const QTemporaryDir& dir, int* censored = nullptr) {
    QStringList rows;
    int below = 0;
    for (int i = 0; i < 100; ++i) {
        const bool lower = i < 80;
        const int n = lower ? 80 : 20;
        const int j = lower ? i : i - 80;
        const double z = graph::NormalQuantile((j + 0.5) / n);
        const double grade = lower ? 0.3 * std::exp(0.5 * z) : 5 * std::exp(0.4 * z);
        const QString weight = platform::FloatToStr(1 + (i % 5) / 4.0);
        if (grade < 0.15) {
            rows << weight + ";<0,15";
            ++below;
        } else {
            rows << weight + ";" + platform::FloatToStr(std::round(grade * 1e4) / 1e4);
        }
    }
    if (censored != nullptr) *censored = below;
    return WriteBook(dir, "two.csv", rows);
}

// --populations through the program: the populations object in the JSON, the same bytes for the
// same seed, the samples' fits, k and the first threshold at the end of the summary; a data set
// too small for its populations says so and the run still ends with 0.
TEST(Batch, PopulationsGoIntoTheJsonAndTheSummary) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    QTemporaryDir dir;
    int censored = 0;
    const QString book = TwoPopulationBook(dir, &censored);
    ASSERT_GT(censored, 3);
    const QStringList job = {"--workbook",  book, "--weight",      "A",    "--content",   "B",
                             "--auto-bins", "10", "--populations", "auto", "--bootstrap", "40",
                             "--seed",      "4"};
    const Result a = Batch(
        job + QStringList{"--json", dir.filePath("a.json"), "--summary", dir.filePath("a.csv")});
    ASSERT_EQ(a.code, 0) << a.err.toStdString();
    const QJsonObject p = JsonOf(dir.filePath("a.json")).object().value("populations").toObject();
    EXPECT_FALSE(p.contains("problem")) << p.value("problem").toString().toStdString();
    EXPECT_EQ(p.value("k").toInt(), 2);
    EXPECT_EQ(p.value("samples").toInt(), 100);
    EXPECT_EQ(p.value("censored").toInt(), censored);
    EXPECT_TRUE(p.value("bic").toObject().contains("1"));
    EXPECT_TRUE(p.value("bic").toObject().contains("2"));
    EXPECT_GE(p.value("starts_at_best").toInt(), 1);
    const QJsonArray components = p.value("components").toArray();
    ASSERT_EQ(components.size(), 2);
    const QJsonObject low = components[0].toObject();
    const QJsonObject high = components[1].toObject();
    EXPECT_LT(low.value("median").toDouble(), high.value("median").toDouble());
    EXPECT_NEAR(low.value("share").toDouble() + high.value("share").toDouble(), 1, 1e-12);
    for (const QJsonObject& c : {low, high})
        for (const char* key : {"share_ci", "median_ci", "sigma_ln_ci"}) {
            const QJsonArray ci = c.value(key).toArray();
            ASSERT_EQ(ci.size(), 2) << key;
            EXPECT_LE(ci[0].toDouble(), ci[1].toDouble()) << key;
        }
    const QJsonObject threshold = p.value("thresholds").toArray()[0].toObject();
    const double value = threshold.value("value").toDouble();
    EXPECT_GT(value, low.value("median").toDouble());
    EXPECT_LT(value, high.value("median").toDouble());

    // The same seed, the same bytes.
    const Result b = Batch(job + QStringList{"--json", dir.filePath("b.json")});
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    EXPECT_EQ(Bytes(dir.filePath("a.json")), Bytes(dir.filePath("b.json")));

    const QStringList lines = QString::fromUtf8(Bytes(dir.filePath("a.csv"))).split("\r\n");
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(";Загрузка;Совокупностей;Порог 1")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(";2;" + PaperNumber(value))) << lines[1].toStdString();

    // Sample 1 from the same book is fitted too; on the linear axis the components give the mean
    // and the SD, without intervals when the bootstrap is off.
    const Result linear = Batch({"--workbook",    book,
                                 "--weight",      "A",
                                 "--content",     "B",
                                 "--auto-bins",   "10",
                                 "--axis",        "linear",
                                 "--populations", "2",
                                 "--bootstrap",   "0",
                                 "--set",         "2",
                                 "--weight",      "A",
                                 "--content",     "B",
                                 "--json",        dir.filePath("linear.json")});
    ASSERT_EQ(linear.code, 0) << linear.err.toStdString();
    const QJsonObject l = JsonOf(dir.filePath("linear.json")).object();
    const QJsonObject normal =
        l.value("populations").toObject().value("components").toArray()[0].toObject();
    EXPECT_EQ(normal.keys(),
              (QStringList{"cv", "mean", "mean_ci", "sd", "sd_ci", "share", "share_ci"}));
    EXPECT_TRUE(normal.value("mean_ci").isNull());
    EXPECT_EQ(l.value("sets")
                  .toObject()
                  .value("2")
                  .toObject()
                  .value("populations")
                  .toObject()
                  .value("k")
                  .toInt(),
              2);

    // Five rows cannot hold three populations.
    const QString few = WriteBook(dir, "few.csv", {"1;1", "1;2", "1;3", "1;4", "1;5"});
    const Result small =
        Batch({"--workbook", few, "--workbook", book, "--weight", "A", "--content", "B",
               "--auto-bins", "5", "--populations", "3", "--bootstrap", "0", "--json",
               dir.filePath("{}.json"), "--summary", dir.filePath("small.csv")});
    EXPECT_EQ(small.code, 0) << small.err.toStdString();
    const QString problem = JsonOf(dir.filePath("few.json"))
                                .object()
                                .value("populations")
                                .toObject()
                                .value("problem")
                                .toString();
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_TRUE(
        small.err.contains("few.csv: готово, строк 5; few.csv, лист 1: 5 строк\n"
                           "Ген. совокупн., совокупности: " +
                           problem + "\n"))
        << small.err.toStdString();
    EXPECT_TRUE(small.err.endsWith("книг: 2, обработано: 2, с ошибками: 0, без совокупностей: 1\n"))
        << small.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(Bytes(dir.filePath("small.csv")))
                    .contains(";Ген. совокупн.: " + problem + ";\r\n"));
}

// A book with a few high assays: weights and contents of ten rows.
const double kTopCutWeights[] = {1, 2, 1, 1.5, 1, 2, 1, 1, 0.5, 1};
const double kTopCutContents[] = {0.5, 1, 1, 2, 2, 3, 4, 6, 20, 50};

QString TopCutBook(const QTemporaryDir& dir) {
    QStringList rows;
    for (int i = 0; i < 10; ++i)
        rows << platform::FloatToStr(kTopCutWeights[i]) + ";" +
                    platform::FloatToStr(kTopCutContents[i]);
    return WriteBook(dir, "high.csv", rows);
}

// --top-cut through the program: the top_cut object with its caps in order (the percentiles,
// then the typed ones), figures checked by hand, the same bytes for the same seed, the P99 cap
// and its metal at the end of the summary; a bad list ends the run with 2, before any book.
TEST(Batch, TopCutGoesIntoTheJsonAndTheSummary) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    QTemporaryDir dir;
    const QString book = TopCutBook(dir);
    const QStringList job = {"--workbook",  book,     "--weight",       "A",         "--content",
                             "B",           "--bins", "1;2;5;10;20;50", "--top-cut", "10;50",
                             "--bootstrap", "60",     "--seed",         "5"};
    const Result a = Batch(
        job + QStringList{"--json", dir.filePath("a.json"), "--summary", dir.filePath("a.csv")});
    ASSERT_EQ(a.code, 0) << a.err.toStdString();
    const QJsonObject t = JsonOf(dir.filePath("a.json")).object().value("top_cut").toObject();
    ASSERT_FALSE(t.contains("problem")) << t.value("problem").toString().toStdString();
    EXPECT_EQ(t.value("samples").toInt(), 10);
    double weight = 0, metal = 0;
    for (int i = 0; i < 10; ++i) {
        weight += kTopCutWeights[i];
        metal += kTopCutWeights[i] * kTopCutContents[i];
    }
    EXPECT_DOUBLE_EQ(t.value("weight").toDouble(), weight);
    EXPECT_DOUBLE_EQ(t.value("mean").toDouble(), metal / weight);
    EXPECT_EQ(t.value("max").toDouble(), 50);

    const QJsonArray caps = t.value("caps").toArray();
    ASSERT_EQ(caps.size(), 8);
    const QStringList froms = {"P90", "P95", "P97.5", "P99", "P99.5", "P99.9", "typed", "typed"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(caps[i].toObject().value("from").toString(), froms[i]);
    // The P99 cap is the weighted percentile of the rows.
    const std::vector<double> w(std::begin(kTopCutWeights), std::end(kTopCutWeights));
    const std::vector<double> x(std::begin(kTopCutContents), std::end(kTopCutContents));
    std::vector<double> w1{0}, x1{0};
    w1.insert(w1.end(), w.begin(), w.end());
    x1.insert(x1.end(), x.begin(), x.end());
    const analysis::TopCutSamples samples = analysis::OrderTopCutSamples(w1, x1, 10);
    const QJsonObject p99 = caps[3].toObject();
    EXPECT_DOUBLE_EQ(p99.value("cap").toDouble(), analysis::WeightedPercentile(samples, 99));
    // The typed cap of 10: the two highest rows above it, their metal taken down to 10.
    const QJsonObject ten = caps[6].toObject();
    EXPECT_EQ(ten.value("cap").toDouble(), 10);
    EXPECT_EQ(ten.value("above_count").toInt(), 2);
    EXPECT_DOUBLE_EQ(ten.value("above_weight").toDouble(), 1.5);
    const double capped = metal - 0.5 * (20 - 10) - 1 * (50 - 10);
    EXPECT_DOUBLE_EQ(ten.value("mean").toDouble(), capped / weight);
    EXPECT_NEAR(ten.value("metal_removed_pct").toDouble(), 100 * (metal - capped) / metal, 1e-12);
    EXPECT_LT(ten.value("cv").toDouble(), ten.value("cv_before").toDouble());
    EXPECT_DOUBLE_EQ(ten.value("cv_before").toDouble(), t.value("cv").toDouble());
    // A cap at the maximum removes nothing.
    const QJsonObject top = caps[7].toObject();
    EXPECT_EQ(top.value("metal_removed_pct").toDouble(), 0);
    EXPECT_EQ(top.value("above_count").toInt(), 0);
    EXPECT_DOUBLE_EQ(top.value("cv").toDouble(), top.value("cv_before").toDouble());
    // With the bootstrap every cap has its mean's interval; the uncapped one holds the mean.
    for (const QJsonValue& cap : caps) {
        EXPECT_EQ(cap.toObject().value("mean_ci").toArray().size(), 2);
        EXPECT_TRUE(cap.toObject().value("moves_mean").isBool());
        EXPECT_FALSE(cap.toObject().contains("interval"));
    }
    const QJsonArray ci = t.value("mean_ci").toArray();
    ASSERT_EQ(ci.size(), 2);
    EXPECT_LE(ci[0].toDouble(), metal / weight);
    EXPECT_GE(ci[1].toDouble(), metal / weight);
    EXPECT_EQ(t.value("bootstrap").toInt(), 60);

    // The decile analysis: ten deciles holding every sample and all the metal, the top one the
    // two highest rows (20 ends at 11 of 12, past 90 %, and 50 at 12); ten percentiles, two
    // halves.
    const QJsonArray deciles = t.value("deciles").toArray();
    ASSERT_EQ(deciles.size(), 10);
    int count = 0;
    double share = 0;
    for (const QJsonValue& d : deciles) {
        count += d.toObject().value("count").toInt();
        share += d.toObject().value("metal_pct").toDouble();
    }
    EXPECT_EQ(count, 10);
    EXPECT_NEAR(share, 100, 1e-9);
    const QJsonObject tenth = deciles[9].toObject();
    EXPECT_EQ(tenth.value("count").toInt(), 2);
    EXPECT_DOUBLE_EQ(tenth.value("metal_pct").toDouble(), 100 * (0.5 * 20 + 50) / metal);
    EXPECT_DOUBLE_EQ(tenth.value("mean").toDouble(), 40);
    const QJsonArray percentiles = t.value("percentiles").toArray();
    ASSERT_EQ(percentiles.size(), 10);
    EXPECT_EQ(percentiles[0].toObject().value("percentile").toInt(), 91);
    EXPECT_EQ(percentiles[9].toObject().value("percentile").toInt(), 100);
    EXPECT_EQ(t.value("halves").toArray().size(), 2);
    const QJsonObject rules = t.value("rules").toObject();
    EXPECT_TRUE(rules.value("top_decile_over_40").toBool());  // 71 % of the metal
    EXPECT_EQ(rules.keys(),
              (QStringList{"half_percentile_over_5", "percentile_over_10", "top_decile_over_40",
                           "top_decile_over_twice_ninth", "top_percentile_short"}));
    // Ten samples: 2 % of them rounds down to none taken away.
    EXPECT_EQ(t.value("cumulative_cv").toArray().size(), 1);
    EXPECT_DOUBLE_EQ(t.value("cumulative_cv").toArray()[0].toDouble(), t.value("cv").toDouble());

    // The same seed, the same bytes.
    const Result b = Batch(job + QStringList{"--json", dir.filePath("b.json")});
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    EXPECT_EQ(Bytes(dir.filePath("a.json")), Bytes(dir.filePath("b.json")));

    const QStringList lines = QString::fromUtf8(Bytes(dir.filePath("a.csv"))).split("\r\n");
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(";Загрузка;Ураганный порог P99;Снято металла P99, %"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(";" + PaperNumber(p99.value("cap").toDouble()) + ";" +
                                  PaperNumber(p99.value("metal_removed_pct").toDouble())))
        << lines[1].toStdString();

    // Without the bootstrap there are no intervals.
    const Result plain =
        Batch({"--workbook", book, "--weight", "A", "--content", "B", "--bins", "1;2;5",
               "--top-cut", "--bootstrap", "0", "--json", dir.filePath("plain.json")});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    const QJsonObject p = JsonOf(dir.filePath("plain.json")).object().value("top_cut").toObject();
    EXPECT_TRUE(p.value("mean_ci").isNull());
    EXPECT_EQ(p.value("caps").toArray().size(), 6);
    EXPECT_FALSE(p.value("caps").toArray()[0].toObject().contains("mean_ci"));

    const Result bad = Batch({"--workbook", book, "--weight", "A", "--content", "B", "--bins",
                              "1;2;5", "--top-cut", "5;x", "--json", dir.filePath("bad.json")});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains("--top-cut «5;x»: нужны числа больше 0")) << bad.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.json")));
}

// With --populations the fit comes first, and its upper threshold is a candidate with its
// interval; a segment drawn gives its upper end; a sample with rows gets its own workbench.
TEST(Batch, TopCutTakesTheThresholdTheSegmentAndTheSamples) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    QTemporaryDir dir;
    const QString book = TwoPopulationBook(dir);
    const Result r = Batch({"--workbook",    book,
                            "--weight",      "A",
                            "--content",     "B",
                            "--auto-bins",   "10",
                            "--populations", "2",
                            "--bootstrap",   "30",
                            "--top-cut",     "3",
                            "--set",         "2",
                            "--weight",      "A",
                            "--content",     "B",
                            "--json",        dir.filePath("t.json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = JsonOf(dir.filePath("t.json")).object();
    const QJsonObject threshold =
        o.value("populations").toObject().value("thresholds").toArray()[0].toObject();
    ASSERT_TRUE(threshold.value("value").isDouble());
    const QJsonArray caps = o.value("top_cut").toObject().value("caps").toArray();
    ASSERT_EQ(caps.size(), 8);
    const QJsonObject cap = caps[6].toObject();
    EXPECT_EQ(cap.value("from").toString(), "threshold");
    EXPECT_EQ(cap.value("cap").toDouble(), threshold.value("value").toDouble());
    EXPECT_EQ(cap.value("interval").toArray(), threshold.value("ci").toArray());
    EXPECT_EQ(caps[7].toObject().value("from").toString(), "typed");
    const QJsonObject sample =
        o.value("sets").toObject().value("2").toObject().value("top_cut").toObject();
    EXPECT_EQ(sample.value("samples").toInt(), 100);
    EXPECT_EQ(sample.value("caps").toArray().size(), 8);
    EXPECT_TRUE(o.value("sets").toObject().value("2").toObject().contains("populations"));

    const QString high = TopCutBook(dir);
    const Result s = Batch({"--workbook", high, "--weight", "A", "--content", "B", "--bins",
                            "1;2;3;4;6;10;20;50", "--segment", "1:1-6", "--top-cut", "--bootstrap",
                            "0", "--json", dir.filePath("s.json")});
    ASSERT_EQ(s.code, 0) << s.err.toStdString();
    const QJsonArray drawn =
        JsonOf(dir.filePath("s.json")).object().value("top_cut").toObject().value("caps").toArray();
    ASSERT_EQ(drawn.size(), 7);
    EXPECT_EQ(drawn[6].toObject().value("from").toString(), "segment");
    EXPECT_GT(drawn[6].toObject().value("cap").toDouble(), 0);
}

// --show-populations draws the general population's fit over the points: the picture changes,
// and the report's legend names the populations and the threshold; without it the picture is
// the one of a run without --populations.
TEST(Batch, ShowPopulationsDrawsTheFit) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    QTemporaryDir dir;
    const QString book = TwoPopulationBook(dir);
    const QStringList job = {"--workbook", book, "--weight",    "A",
                             "--content",  "B",  "--auto-bins", "10"};
    const QStringList fit = {"--populations", "2", "--bootstrap", "20"};
    const auto picture = [&](const QString& name, const QStringList& more) {
        const Result r = Batch(job + more + QStringList{"--picture", dir.filePath(name)});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return Bytes(dir.filePath(name));
    };
    const QByteArray plain = picture("plain.png", {});
    EXPECT_EQ(picture("fitted.png", fit), plain);
    const QByteArray shown = picture("shown.png", fit + QStringList{"--show-populations"});
    EXPECT_NE(shown, plain);
    const QString svg = QString::fromUtf8(
        picture("shown.svg", fit + QStringList{"--show-populations", "--report"}));
    EXPECT_TRUE(svg.contains("Совокупности по ММП")) << svg.left(200).toStdString();
    EXPECT_TRUE(svg.contains("Совокупность 1:"));
    EXPECT_TRUE(svg.contains("Совокупность 2:"));
    EXPECT_TRUE(svg.contains("Порог 1–2:"));
}

// --apply-cap applies a cap of the workbench as "Применить" does: by number or by a candidate's
// name, drawn on the picture and named in the report; a name the workbench has not draws nothing.
TEST(Batch, ApplyCapDrawsTheCap) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    QTemporaryDir dir;
    const QString book = TwoPopulationBook(dir);
    const QStringList job = {"--workbook",  book, "--weight",  "A",           "--content", "B",
                             "--auto-bins", "10", "--top-cut", "--bootstrap", "0"};
    const auto picture = [&](const QString& name, const QStringList& more) {
        const Result r = Batch(job + more + QStringList{"--picture", dir.filePath(name)});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return Bytes(dir.filePath(name));
    };
    const QByteArray plain = picture("plain.png", {});
    // P90 (about 5) lies on the axis the bins chose; P99 (about 10.4) beyond its right end.
    const QByteArray named = picture("named.png", {"--apply-cap", "P90"});
    EXPECT_NE(named, plain);
    EXPECT_EQ(picture("unknown.png", {"--apply-cap", "P42"}), plain);
    const QString svg = QString::fromUtf8(picture("cap.svg", {"--apply-cap", "P90", "--report"}));
    EXPECT_TRUE(svg.contains("Ураганные пробы: Генеральная совокупность"))
        << svg.left(200).toStdString();
    // The legend's line, its texts joined (the SVG writes a line in pieces).
    QString texts = svg;
    texts.remove(QRegularExpression("<[^>]*>|\\s"));
    EXPECT_TRUE(texts.contains("(P90);")) << texts.toStdString();
}

// The job's segments (two: one start of two populations) and its split (another) are starts of
// the fit besides the fitter's own.
TEST(Batch, TheJobsSegmentsAndSplitAreStartsOfTheFit) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    QTemporaryDir dir;
    const QString book = TwoPopulationBook(dir);
    const QStringList job = {"--workbook",  book, "--weight",      "A",    "--content",     "B",
                             "--auto-bins", "10", "--coefficient", "0,01", "--populations", "2",
                             "--bootstrap", "0"};
    const auto starts = [&](const QStringList& extra, const QString& name) {
        const Result r = Batch(job + extra + QStringList{"--json", dir.filePath(name)});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        const QJsonObject o = JsonOf(dir.filePath(name)).object();
        return std::pair{o.value("populations").toObject().value("starts").toInt(),
                         o.value("split").toObject().contains("share")};
    };
    const auto [own, unsplit] = starts({}, "own.json");
    EXPECT_FALSE(unsplit);
    const auto [more, split] =
        starts({"--split", "80", "--segment", "1:0,1-0,5", "--segment", "1:2-10"}, "more.json");
    EXPECT_TRUE(split);
    EXPECT_EQ(more, own + 2);
}

// The import's messages name the options where the window names its dialog's boxes: the same
// faults, with "укажите в --first-row" for "впишите в поле «Номер строки»".
TEST(Batch, ImportMessagesNameTheOptionsNotTheDialogsBoxes) {
    QTemporaryDir dir;
    const QString book = WriteBook(dir, "h.csv", {"Length;Au;Au;Rock", "1;0,5;1;ox", "2;1,5;2;ox"});
    const QStringList bins = {"--bins", "1;2"};
    struct Case {
        QStringList arguments;
        QString said;
    };
    const Case cases[] = {
        {{"--weight", "Length", "--content", "B"},
         "над ними нет строки заголовков; укажите в --weight буквы столбца или в --first-row номер "
         "строки под заголовками."},
        {{"--weight", "A", "--content", "D"},
         "«Length» — не число, не значение ниже предела обнаружения («<0,005») и не код пробы без "
         "анализа (н/о, н.о., -, NS, n.a., N/A, —); если это заголовок, укажите в --first-row "
         "номер строки под ним."},
        {{"--first-row", "2", "--weight", "Length", "--content", "Grade"},
         "в строке заголовков нет «Grade» (в ней: «Length», «Au», «Au», «Rock»); укажите в "
         "--content "
         "заголовок из этой строки или буквы столбца."},
        {{"--first-row", "2", "--weight", "Length", "--content", "Au"},
         "заголовок «Au» стоит в столбцах B и C; укажите в --content буквы нужного столбца."},
        {{"--first-row", "2", "--from", "Length", "--to", "Depth", "--content", "B"},
         "укажите в --to заголовок из этой строки или буквы столбца."},
        {{"--first-row", "2", "--weight", "A", "--content", "B", "--where", "Kind=ox"},
         "укажите в --where заголовок из этой строки или буквы столбца."},
        {{"--first-row", "2", "--weight", "A", "--content", " "},
         "Генеральная совокупность, параметр --content: пусто; укажите латинские буквы столбца"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result r = Batch(QStringList{book} << c.arguments << bins);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("поле")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("впишите")) << r.err.toStdString();
    }
    const Result sheet =
        Batch({kBook, "--sheet", "9", "--weight", "A", "--content", "B", "--bins", "1;2"});
    EXPECT_EQ(sheet.code, 1) << sheet.err.toStdString();
    EXPECT_TRUE(
        sheet.err.contains("в книге нет такого листа (листов в книге: 5); укажите в "
                           "--sheet номер от 1 до 5."))
        << sheet.err.toStdString();
}

// A --split that leaves the curve whole says why, as "Популяции" does: the book's line on
// stderr, the summary's share column and the run's last line; the run still ends with 0, since
// the book went through and its outputs are those of the window.
TEST(Batch, SplitThatMakesNoSplitSaysWhy) {
    QTemporaryDir dir;
    QStringList rows = {"1;0"};
    for (int c = 1; c <= 100; ++c) rows << QStringLiteral("1;%1").arg(c);
    rows << "1;150";
    const QString line = WriteBook(dir, "line.csv", rows);
    const QString few = WriteBook(dir, "few.csv", {"1;1", "1;2", "1;3", "1;4", "1;5"});
    QStringList bounds;
    for (int k = 1; k <= 20; ++k) bounds << QString::number(5 * k);
    const QString summary = dir.filePath("summary.csv");
    const Result r =
        Batch({"--workbook", line, "--workbook", few, "--weight", "A", "--content", "B", "--bins",
               bounds.join(';'), "--axis", "linear", "--split", "50", "--summary", summary});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QString reason =
        "Ген. совокупн.: Слишком мало точек: для разделения нужно не меньше 8 "
        "карманов на графике";
    EXPECT_TRUE(r.err.contains("line.csv: готово, строк 102;")) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("few.csv: не разделено, строк 5; few.csv, лист 1: 5 строк\n" + reason))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("few.csv: готово")) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("книг: 2, обработано: 2, с ошибками: 0, не разделено: 1\n"))
        << r.err.toStdString();
    const QString table = QString::fromUtf8(Bytes(summary));
    EXPECT_TRUE(table.contains("\r\nline.csv;102;") && table.contains(";50;"))
        << table.toStdString();
    EXPECT_TRUE(table.contains("\r\nfew.csv;5;3;" + reason)) << table.toStdString();
}

// The options of the weight, the hole, composites, filters, trimming limits and zeros: what
// each good line puts into the job, and the message of each refused one.
TEST(Batch, ImportOptionsGoIntoTheJobOrAreRefused) {
    using analysis::NonPositiveRule;
    using analysis::RowFilter;
    using analysis::WeightForm;
    const QStringList book = {"--workbook", "b.csv", "--content", "Cu", "--bins", "1;2"};
    struct Good {
        QStringList arguments{};
        WeightForm form = WeightForm::Column;
        QString weight{}, from{}, to{}, hole{};
        double composite = 0;
        std::vector<RowFilter> filters{};
        double below = -1e21, above = 1e21;
        NonPositiveRule zeros = NonPositiveRule::BelowFirstBound;
    };
    const Good good[] = {
        {.arguments = {"--weight", "Length"}, .form = WeightForm::Column, .weight = "Length"},
        {.arguments = {"--from", "FROM", "--to", "TO", "--hole", "HoleID", "--composite", "2,5",
                       "--where", "Rock= Ox, Tr", "--where", "E=1,2"},
         .form = WeightForm::FromTo,
         .from = "FROM",
         .to = "TO",
         .hole = "HoleID",
         .composite = 2.5,
         .filters = {{"Rock", {"Ox", "Tr"}}, {"E", {"1", "2"}}}},
        {.arguments = {"--no-weight", "--trim-below", "−99", "--trim-above", "1E31", "--zeros",
                       "exclude"},
         .form = WeightForm::None,
         .below = -99,
         .above = 1e31,
         .zeros = NonPositiveRule::Exclude},
        {.arguments = {"--weight", "A", "--trim-above", "0.5", "--zeros", "below-first"},
         .form = WeightForm::Column,
         .weight = "A",
         .above = 0.5},
    };
    for (const Good& c : good) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const batch::Parsed parsed = batch::ParseCommandLine(book + c.arguments);
        ASSERT_EQ(parsed.what, batch::Parsed::What::Run) << parsed.error.toStdString();
        const batch::Job& job = parsed.job;
        EXPECT_EQ(job.weightForm, c.form);
        EXPECT_EQ(job.weight, c.weight);
        EXPECT_EQ(job.from, c.from);
        EXPECT_EQ(job.to, c.to);
        EXPECT_EQ(job.hole, c.hole);
        EXPECT_EQ(job.composite, c.composite);
        EXPECT_EQ(job.filters, c.filters);
        EXPECT_EQ(job.rules.trimBelow, c.below);
        EXPECT_EQ(job.rules.trimAbove, c.above);
        EXPECT_EQ(job.rules.nonPositive, c.zeros);
    }

    const std::pair<QStringList, QString> refused[] = {
        {{"--weight", "A", "--from", "B", "--to", "C"}, "вес задаётся одним способом"},
        {{"--weight", "A", "--no-weight"}, "вес задаётся одним способом"},
        {{"--from", "B"}, "--from и --to задаются вместе"},
        {{}, "нужен вес: --weight СТОЛБЕЦ, --from и --to или --no-weight"},
        {{"--weight", "A", "--composite", "2"}, "--composite: композиты делаются из интервалов"},
        {{"--from", "B", "--to", "C", "--composite", "0"},
         "--composite «0»: нужна длина композита в метрах — число больше 0"},
        {{"--from", "B", "--to", "C", "--composite", "-2"}, "--composite «-2»"},
        {{"--from", "B", "--to", "C", "--composite", "два"}, "--composite «два»"},
        {{"--no-weight", "--trim-below", "abc"}, "--trim-below «abc»: нужно число"},
        {{"--no-weight", "--trim-above", ""}, "--trim-above «»: нужно число"},
        {{"--no-weight", "--trim-below", "5", "--trim-above", "1"},
         "--trim-below 5 не меньше --trim-above 1"},
        {{"--no-weight", "--where", "Rock"}, "--where «Rock»: нужно СТОЛБЕЦ=ЗНАЧЕНИЕ"},
        {{"--no-weight", "--where", "Rock= , "}, "--where «Rock= , »"},
        {{"--no-weight", "--where", "=Ox"}, "--where «=Ox»"},
        {{"--no-weight", "--zeros", "none"}, "--zeros «none»: нужно below-first или exclude"},
    };
    for (const auto& [arguments, said] : refused) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const batch::Parsed parsed = batch::ParseCommandLine(book + arguments);
        EXPECT_EQ(parsed.what, batch::Parsed::What::Error);
        EXPECT_TRUE(parsed.error.startsWith(said)) << parsed.error.toStdString();
    }
}

// A drill-hole export with From and To, read by hole in composites of 2,5 m, filtered to two rock
// types by name and to codes 1 and 2 by letters; and point samples without a weight, with a
// trimming limit and either rule for zeros. The summary line, the rows and the mean, worked out
// by hand.
//
// Drill holes: the filters keep DH1 0–1,5 at 0,5, 1,5–3 at 1, 3–4 unsampled (skipped), 4–5,5
// at 2 and DH2 10–11 at 0,2, 11–13 at 0,4. DH1 from 0: [0; 2,5) 1,5 m at 0,5 and 1 m at 1:
// 2,5 m at 0,7; [2,5; 5) 0,5 m at 1 and 1 m at 2: 1,5 m at 2,5 / 1,5; [5; 7,5) 0,5 m, dropped.
// DH2 from 10: [10; 12,5) 1 m at 0,2 and 1,5 m at 0,4: 2,5 m at 0,32; [12,5; 15) 0,5 m, dropped.
// The mean: (1,75 + 2,5 + 0,8) / 6,5 = 0,7769.
//
// Points: 0,5; empty; 1E31 (missing); -99 (missing below -98); 2,5; 0. Missing and empty read as
// 0: below the first boundary the mean is 3 / 6 = 0,5; without the zeros 3 / 2 = 1,5.
// A book whose weights fall below 0 is refused with the window's message and draws nothing;
// the other books of the run go on.
TEST(Batch, ANegativeWeightIsRefusedNamingItsCell) {
    QTemporaryDir dir;
    const QString all = WriteBook(dir, "all.csv", {"-1;2", "-1;3", "-1;4"});
    const QString late = WriteBook(dir, "late.csv", {"1;2", "0,5;3", "-2;4"});
    const QString good = WriteBook(dir, "good.csv", {"1;2", "0;3", "2;4"});
    const Result run = Batch({"--workbook", all, "--workbook", late, "--workbook", good, "--weight",
                              "A", "--content", "B", "--bins", "1;2;3;4", "--picture",
                              dir.filePath("{}.png"), "--table", dir.filePath("{}-table.csv")});
    EXPECT_EQ(run.code, 1) << run.err.toStdString();
    for (const auto& [name, place] :
         {std::pair{"all", "строка 1, столбец A: вес -1 меньше нуля"},
          std::pair{"late", "строка 3, столбец A: вес -2 меньше нуля"}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(run.err.contains(QString("%1.csv: ошибка\n").arg(name)))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString("файл «%1.csv», лист 1, ").arg(name) + place))
            << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QString("%1.png").arg(name))));
        EXPECT_FALSE(QFile::exists(dir.filePath(QString("%1-table.csv").arg(name))));
    }
    // A weight of 0 reads: it adds nothing to any bin.
    EXPECT_TRUE(run.err.contains("good.csv: готово, строк 3")) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("good.png")));
}

TEST(Batch, ReadsDrillHolesAndPointSamplesAsTheImportDoes) {
    QTemporaryDir dir;
    const QString fixtures = QString(VELMORA_FIXTURES) + "/import/";
    struct Case {
        QStringList arguments;
        QString summary;                                        // the book's line of the summary
        std::vector<std::pair<const char*, const char*>> rows;  // weight and content texts
    };
    const QString holes =
        "drillholes.csv, лист 1: 5 строк; композиты 2,5 м: 3 (отброшено 2); "
        "не по фильтру: 3; пусто → пропуск: 1";
    const QString points = "points.csv, лист 1: 6 строк; вне пределов: 2; пусто → 0: 1";
    const Case cases[] = {
        {{fixtures + "drillholes.csv", "--from", "From", "--to", "to", "--hole", "HoleID",
          "--content", "Cu", "--composite", "2,5", "--where", "Rock=ox,TR", "--where", "E=1,2",
          "--missing", "skip"},
         "drillholes.csv;3;0,7769;;;;;;\"" + holes + "\"",
         {{"2,5", "0,7"}, {"1,5", "1,66666666666667"}, {"2,5", "0,32"}}},
        {{fixtures + "points.csv", "--no-weight", "--content", "Au", "--trim-below", "-98"},
         "points.csv;6;0,5;;;;;;\"" + points + "\"",
         {{"1", "0,5"}, {"1", "0"}, {"1", "0"}, {"1", "0"}, {"1", "2,5"}, {"1", "0"}}},
        {{fixtures + "points.csv", "--no-weight", "--content", "Au", "--trim-below", "-98",
          "--zeros", "exclude"},
         "points.csv;6;1,5;;;;;;\"" + points + "\"",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const QString summary = dir.filePath("summary.csv");
        const QString analysisFile = dir.filePath("run.velmora");
        const Result run = Batch(QStringList{"--first-row", "2", "--bins", "0,5;1;2", "--summary",
                                             summary, "--analysis", analysisFile}
                                 << c.arguments);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        // The progress line carries the summary line too.
        EXPECT_TRUE(run.err.contains(c.summary.section(";\"", 1).chopped(1)))
            << run.err.toStdString();
        const QString table = QString::fromUtf8(Bytes(summary));
        EXPECT_TRUE(table.contains(";Ошибка;Загрузка\r\n")) << table.toStdString();
        EXPECT_TRUE(table.contains("\r\n" + c.summary + "\r\n")) << table.toStdString();
        const project::Analysis saved = project::Load(analysisFile);
        const project::ImportSource& source = saved.dataSets[0].source;
        // The analysis keeps how the rows were read, as the window keeps it.
        if (c.arguments.contains("--from")) {
            EXPECT_EQ(source.weightForm, 1);
            EXPECT_EQ(source.holeColumn, "HoleID");
            EXPECT_EQ(source.compositeLength, 2.5);
            EXPECT_EQ(source.filters.size(), 2u);
            EXPECT_EQ(source.holes, (std::vector<std::int32_t>{0, 1, 1, 2}));
        } else {
            EXPECT_EQ(source.weightForm, 2);
            EXPECT_EQ(source.trimBelow, -98.0);
            EXPECT_EQ(source.nonPositiveRule, c.arguments.contains("exclude") ? 1 : 0);
        }
        if (c.rows.empty()) continue;
        const project::GridTexts data = saved.dataSets[0].data;
        ASSERT_EQ(data.rowCount, static_cast<int>(c.rows.size()) + 1);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(data.Cell(1, static_cast<int>(i) + 1), QString(c.rows[i].first)) << i + 1;
            EXPECT_EQ(data.Cell(2, static_cast<int>(i) + 1), QString(c.rows[i].second)) << i + 1;
        }
    }
}

// The analysis that a run writes keeps which rows were read from "<x", and their x, for the fit
// that reads them as censored.
TEST(Batch, AnAnalysisKeepsTheDetectionLimitsOfItsRows) {
    QTemporaryDir dir;
    const QString first = dir.filePath("first.velmora");
    const Result run = Batch({QString(VELMORA_FIXTURES) + "/import/assay-holes.csv", "--first-row",
                              "2", "--weight", "Length", "--content", "Au_ppm", "--missing", "skip",
                              "--bins", "0,5;1;2", "--analysis", first});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Kept: 0.25, <0.005, 1.75, <0.01, 3.125, <0.005, 0.062, < 0.005, 12.4.
    const std::vector<double> limits{0, 0, 0.005, 0, 0.01, 0, 0.005, 0, 0.005, 0};
    EXPECT_EQ(project::Load(first).dataSets[0].source.limits, limits);
}

// Every file under the folder with its bytes (a link as the text it points to).
std::map<QString, QByteArray> Tree(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        files[path] = info.isSymLink() ? ("-> " + info.symLinkTarget().toUtf8()) : Bytes(path);
    }
    return files;
}

// No output may replace an input of the same run, nor two outputs one file, however the name is
// spelled: through "./", "..", a symbolic link, or "{}" giving two books one name. Each such line
// is refused as a bad command line naming both, and leaves every file as it was. So is a bins file
// of more than 1 MB, or one without an end.
TEST(Batch, RefusesOutputsThatReplaceInputsOrEachOther) {
    QTemporaryDir dir;
    const QString d = dir.path();
    ASSERT_TRUE(QDir(d).mkpath("books/a") && QDir(d).mkpath("books/b") && QDir(d).mkpath("out"));
    const QString book = WriteBook(dir, "book.csv", {"1;0,5", "2;1,5"});
    WriteBook(dir, "books/north.csv", {"1;0,5"});
    WriteBook(dir, "books/south.csv", {"1;0,5"});
    WriteBook(dir, "books/a/x.csv", {"1;0,5"});
    WriteBook(dir, "books/b/x.csv", {"1;0,5"});
    WriteBook(dir, "books/x.csv", {"1;0,5"});
    ASSERT_TRUE(QFile::copy(kBook, d + "/books/x.xlsx"));
    WriteBook(dir, "bins.txt", {"1", "2"});
    WriteBook(dir, "saved.velmora", {"not read"});
    QFile big(d + "/big.txt");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    for (int i = 0; i < 2 * 1024 * 1024 / 8; ++i) big.write("0,5;1;\n\n");
    big.close();
    ASSERT_TRUE(QFile::link("book.csv", d + "/link.png"));
    ASSERT_TRUE(QFile::link(d + "/book.csv", d + "/out/link.json"));
    ASSERT_TRUE(QFile::link("../book.csv", d + "/out/link.csv"));
    ASSERT_TRUE(QFile::link("saved.velmora", d + "/saved.png"));
    const QStringList job = {"--weight", "A", "--content", "B", "--bins", "1;2"};
    const QStringList one = QStringList{"--workbook", book} << job;
    struct Case {
        QStringList arguments;
        QStringList said;  // on stderr
    };
    const Case cases[] = {
        {one + QStringList{"--table", book}, {"--table «" + book + "»", "«" + book + "»"}},
        {one + QStringList{"--table", d + "/./book.csv"}, {"--table «" + d + "/./book.csv»"}},
        {one + QStringList{"--summary", d + "/out/../book.csv"}, {"--summary"}},
        {one + QStringList{"--analysis", book}, {"--analysis"}},
        {one + QStringList{"--picture", d + "/link.png"}, {"--picture «" + d + "/link.png»"}},
        {one + QStringList{"--json", d + "/out/link.json"}, {"--json"}},
        {one + QStringList{"--table", d + "/out/link.csv"}, {"--table"}},
        {QStringList{"--workbook", "book.csv"} << job << "--table"
                                               << "./book.csv",
         {"--table «./book.csv»", "«book.csv»"}},
        {QStringList{"--each", d + "/books/*.csv"} << job << "--table" << d + "/books/{}.csv",
         {"--table «" + d + "/books/north.csv»", "«" + d + "/books/north.csv»"}},
        {QStringList{"--workbook", book, "--weight", "A", "--content", "B", "--bins-file",
                     d + "/bins.txt", "--table", d + "/bins.txt"},
         {"--table", "«" + d + "/bins.txt»"}},
        {{d + "/saved.velmora", "--picture", d + "/saved.png"}, {"--picture", "saved.velmora»"}},
        // Two outputs of one name.
        {one + QStringList{"--table", d + "/out/t.csv", "--summary", d + "/out/./t.csv"},
         {"--table", "--summary", "«" + d + "/out/t.csv»"}},
        // Two books, one output.
        {QStringList{"--workbook", d + "/books/a/x.csv", "--workbook", d + "/books/b/x.csv"}
             << job << "--picture" << d + "/out/{}.png",
         {"«" + d + "/books/a/x.csv»", "«" + d + "/books/b/x.csv»", "«" + d + "/out/x.png»"}},
        {QStringList{"--each", d + "/books/x.*"} << job << "--table" << d + "/out/{}.csv",
         {"«" + d + "/books/x.csv»", "«" + d + "/books/x.xlsx»"}},
        {QStringList{"--workbook", book, "--workbook", book} << job << "--json"
                                                             << d + "/out/{}.json",
         {"«" + book + "»"}},
        // Bins files without bound.
        {QStringList{"--workbook", book, "--weight", "A", "--content", "B", "--bins-file",
                     d + "/big.txt"},
         {"файл карманов «" + d + "/big.txt» больше 1 МБ"}},
        {QStringList{"--workbook", book, "--weight", "A", "--content", "B", "--bins-file",
                     "/dev/zero"},
         {"файл карманов «/dev/zero» больше 1 МБ"}},
    };
    const std::map<QString, QByteArray> start = Tree(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const std::map<QString, QByteArray> before = Tree(d);
        const Result r = Batch(c.arguments, d);
        EXPECT_EQ(r.code, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("velmora-batch: ")) << r.err.toStdString();
        for (const QString& said : c.said)
            EXPECT_TRUE(r.err.contains(said)) << said.toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(Tree(d) == before) << "a file changed";
    }
    // Outputs beside the inputs, in a folder of their own, go through.
    const Result good =
        Batch(QStringList{"--each", d + "/books/*.csv"} << job << "--table" << d + "/out/{}.csv"
                                                        << "--summary" << d + "/books/summary.csv");
    EXPECT_EQ(good.code, 0) << good.err.toStdString();
    EXPECT_TRUE(QFile::exists(d + "/out/north.csv"));
    EXPECT_EQ(Bytes(d + "/books/north.csv"), start.at(d + "/books/north.csv"));
}

// An analysis saved to a symbolic link goes to the file the link points to, and the link stays,
// as the other outputs do; so does a link whose file is not there yet.
TEST(Batch, WritesAnAnalysisThroughASymbolicLink) {
    QTemporaryDir dir;
    const QString d = dir.path();
    ASSERT_TRUE(QDir(d).mkpath("kept") && QDir(d).mkpath("links"));
    const QString book = WriteBook(dir, "book.csv", {"1;0,5", "2;1,5", "3;2,5"});
    const QStringList job = {"--workbook", book, "--weight", "A", "--content", "B"};
    const QString target = d + "/kept/real.velmora";
    ASSERT_EQ(Batch(QStringList(job) << "--bins"
                                     << "1;2"
                                     << "--analysis" << target)
                  .code,
              0);
    ASSERT_EQ(project::Load(target).dataSets[0].binCount, 2);
    ASSERT_TRUE(QFile::link("../kept/real.velmora", d + "/links/link.velmora"));
    ASSERT_TRUE(QFile::link(d + "/kept/new.velmora", d + "/links/new.velmora"));
    for (const QString& name : {QStringLiteral("link.velmora"), QStringLiteral("new.velmora")}) {
        SCOPED_TRACE(name.toStdString());
        const QString link = d + "/links/" + name;
        const QString pointed = QFileInfo(link).symLinkTarget();
        const Result r = Batch(QStringList(job) << "--bins"
                                                << "1;2;3"
                                                << "--analysis" << link);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), pointed);
        EXPECT_EQ(project::Load(pointed).dataSets[0].binCount, 3);
    }
    EXPECT_EQ(QDir(d + "/links").entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    EXPECT_EQ(QDir(d + "/kept").entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

// Arguments of any length are quoted short: an unknown option, a value refused, a book that is
// not there.
TEST(Batch, QuotesLongArgumentsShort) {
    QTemporaryDir dir;
    const QString huge(100000, QLatin1Char('x'));
    const QStringList job = {"--weight", "A", "--content", "B", "--bins", "1;2"};
    struct Case {
        QStringList arguments;
        int code;
        QString said;
    };
    const Case cases[] = {
        {{"--" + huge}, 2, "неизвестный параметр «--" + QString(38, 'x') + "…»"},
        {QStringList{"--workbook", "b.csv"} << job << "--axis" << huge, 2, "ось «xxxx"},
        {QStringList{"--workbook", "b.csv"} << job << "--picture" << huge + ".jpg", 2,
         "рисунок «xxxx"},
        {QStringList{"--workbook", huge + ".csv"} << job, 1, "xxxx"},
        {QStringList{"--workbook", dir.filePath(huge + ".csv"), "--workbook", dir.filePath("b")}
             << job << "--table" << dir.filePath("{}.csv"),
         1, "xxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').left(200).toStdString());
        const Result r = Batch(c.arguments);
        EXPECT_EQ(r.code, c.code) << r.err.left(2000).toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.left(2000).toStdString();
        EXPECT_LT(r.err.size(), 2000) << r.err.left(2000).toStdString();
        EXPECT_LT(r.out.size(), 2000) << r.out.left(2000).toStdString();
    }
}

// On a full disk every output fails: the run ends with 1 and names the file and the cause, and
// the file that was there keeps its bytes (no empty or half file in its place, no temporary
// beside it). The table, summary and JSON are a few hundred bytes, which sit in a write buffer
// until the end; the pictures are written in larger pieces.
TEST(Batch, OnAFullDiskKeepsEachOldOutputAndSaysWhy) {
    FullDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    const QStringList job = {"--workbook", kBook,       "--sheet", "2",      "--weight",
                             "A",          "--content", "B",       "--bins", "1;2;3"};
    struct Case {
        QString file;
        QStringList arguments;
    };
    const Case cases[] = {
        {"keep.csv", {"--table"}},
        {"summary.csv", {"--summary"}},
        {"keep.json", {"--json"}},
        {"keep.bmp", {"--picture"}},
        {"keep.png", {"--picture"}},
        {"report.svg", {"--picture"}},
        {"report.png", {"--report", "--picture"}},
        {"report.pdf", {"--picture"}},
        {"keep.velmora", {"--analysis"}},
    };
    const QByteArray old = "старое содержимое, которое должно остаться\n";
    for (const Case& c : cases) ASSERT_TRUE(disk.Put(c.file, old)) << c.file.toStdString();
    ASSERT_TRUE(disk.Fill());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const Result r = Batch(QStringList(job) << c.arguments << disk.Path(c.file));
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Файл «%1»").arg(c.file))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("не записан: на диске нет места")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Unknown error")) << r.err.toStdString();
        EXPECT_EQ(Bytes(disk.Path(c.file)), old);
    }
    QStringList files = disk.Files();
    files.sort();
    QStringList expected;
    for (const Case& c : cases) expected << c.file;
    expected.sort();
    EXPECT_EQ(files, expected);
}

// Standard output that cannot take the summary (a full disk under "> summary.csv", here
// /dev/full, which refuses every write): the run says so and ends with 1, as with --summary.
TEST(Batch, SaysSoWhenStandardOutputRefusesTheSummary) {
    if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const Result summary = Batch({"--workbook", kBook, "--workbook", kBook, "--sheet", "2",
                                  "--weight", "A", "--content", "B", "--bins", "1;2;3"},
                                 {}, "/dev/full");
    EXPECT_EQ(summary.code, 1) << summary.err.toStdString();
    EXPECT_TRUE(summary.err.contains(
        "velmora-batch: сводка не записана на стандартный вывод: на диске нет места"))
        << summary.err.toStdString();
    const Result help = Batch({"--help"}, {}, "/dev/full");
    EXPECT_EQ(help.code, 1);
    EXPECT_TRUE(help.err.contains("на диске нет места")) << help.err.toStdString();
}

// "--summary -" is the standard output, for one book as for several: the summary is printed
// there, and no file of that name is made.
TEST(Batch, SummaryDashGoesToStandardOutput) {
    QTemporaryDir dir;
    const QString book = WriteBook(dir, "book.csv", {"1;0,5", "3;1,5"});
    const QStringList job = {"--weight", "A", "--content", "B", "--bins", "1;2", "--summary", "-"};
    const QStringList books[] = {{book}, {book, "--workbook", book}};
    for (const QStringList& these : books) {
        SCOPED_TRACE(these.join(' ').toStdString());
        const Result r = Batch(these + job, dir.path());
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("Книга;Строк;Среднее;")) << r.out.toStdString();
        EXPECT_EQ(r.out.count("book.csv;2;1,25;"), these.size() > 1 ? 2 : 1) << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("-")));
    }
}

#ifdef __linux__
// The pool has a thread for each CPU that the process may run on, not for each CPU of the
// machine: under "taskset -c 0" one thread does every book.
TEST(Batch, SizesItsPoolFromTheCpusItMayRunOn) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const int allowed = CPU_COUNT(&before);
    EXPECT_EQ(batch::PoolSize(1000), allowed);
    EXPECT_EQ(batch::PoolSize(1), 1);
    EXPECT_EQ(batch::PoolSize(0), 1);
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    for (int cpus : {1, 2}) {
        if (cpus > allowed) break;
        SCOPED_TRACE(cpus);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int cpu = first, set = 0; set < cpus; ++cpu)
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &fewer);
                ++set;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
        EXPECT_EQ(batch::PoolSize(15), cpus);
        ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    }
}
#endif

}  // namespace
