/*
 * Drives the import dialogs through their boxes and buttons and checks what reaches the grids, the
 * buffers and the messages. A fixture links three grids, three dialogs and one workspace, and
 * replaces the error reporter, the file dialog and the questions with scripted ones. A test fills
 * a dialog and presses its button, waits for the preview to finish counting where one opens, and
 * then compares a snapshot taken before with one taken after. Input comes from the fixtures or is
 * written by the test into a temporary directory. Some tests at the end call the readers directly,
 * without a dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <random>

#include "core/workspace.h"
#include "locale_guard.h"
#include "platform/errors.h"
#include "recording_reporter.h"
#include "scripted_questions.h"
#include "test_files.h"
#include "ui/importdialog.h"
#include "ui/importpreview.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"

namespace {

// Ends with a slash, so that a file name can be appended as it is. The macro has to be a string
// literal: further down it is also joined to other literals such as "/damaged-truncated.xlsx".
const QString kFixtures = QString(VELMORA_FIXTURES) + "/import/";

// Answers the open-file dialog with a fixed path, or cancels.
class ScriptedDialogs : public platform::FileDialogs {
  public:
    // Counts the call before it answers, so a cancelled dialog counts too. Tests compare the count
    // to tell whether a bad box was reported before the file was asked for.
    std::optional<QString> OpenFileName(QWidget*, const QString& filter) override {
        ++opened;
        lastFilter = filter;
        return answer;
    }
    // Saving and replacing are declined, as if the user had cancelled; the tests here look at
    // opening alone.
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return {}; }
    bool ConfirmReplace(QWidget*, const QString&) override { return false; }
    // Empty means that the user cancels. The fixture's Open sets it on each call; a test that
    // presses another button has to set it first.
    std::optional<QString> answer;
    int opened = 0;
    QString lastFilter;
};

// The directory iterator holds a descriptor of its own while it runs, and that one is in the
// count. So the number means something just in comparison with another result of this function,
// where the extra one cancels out.
int OpenFileCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Whether this process holds the file open (the first window shown opens font files too).
bool IsOpen(const QString& path) {
    // The links under /proc/self/fd hold resolved absolute paths, so the path asked about is
    // resolved the same way before comparing. This form of canonical throws when the file does not
    // exist, so call this for an existing file.
    const auto target = std::filesystem::canonical(path.toStdString());
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // An entry whose link cannot be read gives an empty path through the error code instead of
        // an exception. That path does not equal the target, and the search goes on.
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == target) return true;
    }
    return false;
}

// The data grids, row counts and buffers of the three data sets, and the three dialogs.
class Import : public ::testing::Test {
  protected:
    // The scripted reporter, file dialog and questions are in place before any dialog is used, so
    // that a failing import ends in a list of texts and not in a message box that waits for a
    // click.
    void SetUp() override {
        // The settings of this run, not the user's; every test starts from the default rules.
        QStandardPaths::setTestModeEnabled(true);
        // Loading through a preview stores its rules under this group. Left in place, a stored
        // "skip the row" would make a later test's plain file with an empty content open a preview
        // where that test expects a direct import.
        QSettings("Velmora", "Velmora").remove("Import");
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
        platform::SetQuestions(&questions);
        for (int d = 0; d < 3; ++d) grids[d].SetOptions(1999);
        // The dialogs fill the workspace, which works on these grids and row counts.
        workspace.ShowIn({{{&grids[0], nullptr, nullptr, &form4.DataRows1},
                           {&grids[1], nullptr, nullptr, &form4.DataRows2},
                           {&grids[2], nullptr, nullptr, &form4.DataRows3}}},
                         approximation, {}, {});
        // The links are filled completely, workspace and three summary labels, before they are
        // assigned to the three dialogs below.
        links.workspace = &workspace;
        for (int d = 0; d < 3; ++d) {
            summaryLines[d].setGeometry(8, 313, 201, 15);
            links.summaries[d] = &summaryLines[d];
        }
        form4.Links = links;
        form7.Links = links;
        form8.Links = links;
    }
    // The three globals point at members of this fixture, which is destroyed after the test. They
    // are cleared here so that nothing reaches a destroyed object between tests.
    void TearDown() override {
        platform::SetErrorReporter(nullptr);
        platform::SetFileDialogs(nullptr);
        platform::SetQuestions(nullptr);
    }

    // Fills the dialog's boxes and presses "Открыть" as the user would.
    void Open(analysis::ImportDialog& dialog, const QString& file, const QString& sheet,
              const QString& firstRow, const QString& weight = "A", const QString& content = "B") {
        // Sets the four boxes and nothing else: the weight form and the "To" box keep what the
        // test chose before. The click runs the handler before it returns, so the caller can check
        // the outcome at once, unless a preview opened, which goes on counting afterwards.
        dialog.show();
        dialog.Edit3->setText(sheet);
        dialog.Edit4->setText(firstRow);
        dialog.Edit1->setText(weight);
        dialog.Edit2->setText(content);
        // An empty file name stands for pressing Cancel in the file dialog.
        dialogs.answer = file.isEmpty() ? std::nullopt : std::optional<QString>(file);
        dialog.Button1->click();
    }

    // The preview that the dialog shows, once it has counted the whole sheet.
    static analysis::ImportPreview* CountedPreview(const analysis::ImportDialog& dialog) {
        // Null when the dialog imported directly or reported an error, so callers assert on the
        // result before using it. After a change in the preview that starts a new count, call this
        // again before reading the summary or the button.
        analysis::ImportPreview* preview = dialog.Preview();
        if (preview == nullptr) return nullptr;
        QElapsedTimer clock;
        clock.start();
        // The count finishes through the event loop, so events are processed while waiting. The
        // wait is bounded by 20 seconds; after that the preview comes back still counting and the
        // caller's own checks fail, instead of the test hanging.
        while (preview->Counting() && clock.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return preview;
    }
    // "Отмена" of the preview, if one shows.
    static void CancelPreview(const analysis::ImportDialog& dialog) {
        if (analysis::ImportPreview* preview = dialog.Preview()) preview->CancelButton->click();
        // Carries out the deletions scheduled with deleteLater now, and not at the next return to
        // the event loop, which a test may not reach. Pointers to the closed preview must not be
        // used after this.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Reads the rows the grid currently has, from row 0, so the header text comes first; callers
    // that want data alone drop it with mid(1). Rows hidden by a smaller row count are not in the
    // list.
    QStringList Column(int d, int col) const {
        QStringList out;
        for (int r = 0; r < grids[d].RowCount(); ++r) out << grids[d].Cell(col, r);
        return out;
    }

    // Everything an import may change, to compare before and after a failure.
    struct Snapshot {
        // Column c of data set d is at d * 3 + c: the contents of sample 1 (d = 1, c = 2) are at
        // 5.
        std::array<QStringList, 9> columns;
        // The two counts differ by the header: a set of five rows has a grid of 6 rows and a count
        // of 5. Both are kept, so that a change of just one of them shows.
        std::array<int, 3> rows, counts;
        std::array<std::vector<double>, 3> weights, contents;
        // Compares the texts and the doubles exactly, without a tolerance, since a failed import
        // must leave the very same values. The summary labels and the remembered rules are not
        // part of the comparison.
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() const {
        Snapshot s;
        for (int d = 0; d < 3; ++d) {
            for (int c = 0; c < 3; ++c) s.columns[d * 3 + c] = Column(d, c);
            s.rows[d] = grids[d].RowCount();
            s.counts[d] = RowCount(d);
            s.weights[d] = Weights(d);
            s.contents[d] = Contents(d);
        }
        return s;
    }

    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    ScriptedQuestions questions;
    // The import buffers and row count of data set d (0 to 2).
    const std::vector<double>& Weights(int d) const {
        // The buffers count rows from 1: element 0 is a filler 0, and one more 0 follows the last
        // row, so five rows make seven elements. Set 0 is read from the working buffers, which
        // follow the latest import target, so after an import into another set their size no
        // longer tells the row count of set 0.
        const MainState& s = workspace.State();
        return d == 0 ? s.WorkWeights : d == 1 ? s.Weights2 : s.Weights3;
    }
    const std::vector<double>& Contents(int d) const {
        const MainState& s = workspace.State();
        return d == 0 ? s.WorkContents : d == 1 ? s.Contents2 : s.Contents3;
    }
    int RowCount(int d) const {
        return workspace.Set(DataSetAt(static_cast<std::size_t>(d))).Rows();
    }

    // Declared before the workspace, as the forms with the row counts are, because the workspace
    // is given pointers to them. Members are destroyed in reverse order, so these outlive it.
    std::array<platform::StringGrid, 3> grids;
    std::array<QLabel, 3> summaryLines;
    TForm4 form4;
    TForm7 form7;
    TForm8 form8;
    core::Workspace workspace{core::Workspace::Begin::Empty};
    platform::MemoryGrid approximation;
    analysis::ImportDialogLinks links;
};

// The parameter is a file extension; the same sheets exist as a fixture in each format, so one set
// of expected values serves them all.
class ImportEachFormat : public Import, public ::testing::WithParamInterface<const char*> {
  protected:
    QString File() const { return kFixtures + "import." + GetParam(); }
};

TEST_P(ImportEachFormat, ReadsFromTheFirstRowToTheFirstEmptyWeight) {
    // Data start in row 3 of sheet 1. Five rows are expected, although the fourth has a weight
    // that reads as 0: a zero is a value, and just an empty weight cell ends the data.
    Open(form4, File(), "1", "3");
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_FALSE(form4.isVisible());

    // A number, a formula, texts with a decimal comma, a truth value, an empty content; the empty
    // weight in row 8 ends the data.
    EXPECT_EQ(form4.DataRows1, 5);
    // Five data rows and the header row.
    EXPECT_EQ(grids[0].RowCount(), 6);
    EXPECT_EQ(grids[0].ColCount(), 3);
    EXPECT_EQ(Column(0, 0), QStringList({"№", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(Column(0, 1), QStringList({"Интерв.", "1", "2", "2,5", "0", "1,5"}));
    EXPECT_EQ(Column(0, 2), QStringList({"Сод.", "0,5", "1,5", "0,75", "3", "0"}));
    // A filler at index 0, five weights in rows 1 to 5, and a closing 0. The weight 2.5 in row 3
    // is the text "2,5" converted to a number.
    EXPECT_EQ(Weights(0), (std::vector<double>{0, 1, 2, 2.5, 0, 1.5, 0}));
    EXPECT_EQ(Contents(0), (std::vector<double>{0, 0.5, 1.5, 0.75, 3, 0, 0}));

    // Data sets never loaded get a one-row grid whose header row is an ordinary row.
    for (int d : {1, 2}) {
        EXPECT_EQ(grids[d].RowCount(), 1);
        EXPECT_EQ(grids[d].FixedRows(), 0);
        EXPECT_EQ(grids[d].Cell(1, 0), "Интерв.");
        EXPECT_EQ(grids[d].Cell(2, 0), "Сод.");
        EXPECT_EQ(grids[d].Cell(0, 0), "");
        // No rows, so just the two fillers are left.
        EXPECT_EQ(Weights(d).size(), 2u);
    }
}

// Workbooks with several sheets (a text file has one).
using ImportEachWorkbook = ImportEachFormat;

TEST_P(ImportEachWorkbook, FailuresChangeNothingAndNameTheFileAndPlace) {
    // A set that is already filled makes the later comparison meaningful: against an empty one, an
    // import that wrongly cleared the data would look like no change at all.
    Open(form4, kFixtures + "import.ods", "2", "1");  // something loaded before
    ASSERT_TRUE(reporter.texts.isEmpty());
    const Snapshot before = Take();

    struct Case {
        const char* sheet;
        const char* firstRow;
        const char* weight;
        const char* content;
        // An empty place means that the text is a count of the whole sheet with no cell to name;
        // such a case is searched for its text alone, without the data set and file in front.
        QString place;  // after the data set and the file
        QString what;   // in the message, or in the preview that opens in its place
        bool preview = false;
    };
    // With import.xlsx the second case expects a message that begins "Генеральная совокупность,
    // файл «import.xlsx», лист 4, строка 2, столбец B: «abc» — не число". The cases marked as
    // preview expect no message but a preview whose summary holds the text.
    const Case cases[] = {
        {"3", "1", "A", "B", "", "Пропущено строк, где вес — код или пробелы: 1.", true},
        {"4", "1", "A", "B", ", лист 4, строка 2, столбец B: ", "«abc» — не число"},
        {"5", "1", "A", "B", ", лист 5, строка 2, столбец B: ", "в ячейке ошибка «#DIV/0!»"},
        {"9", "1", "A", "B", ", лист 9: ", "в книге нет такого листа (листов в книге: 5)"},
        {"2", "11", "A", "B", ", лист 2, строка 11, столбцы A и B: ", "данных нет", true},
        {"2", "1", "C", "D", ", лист 2, строка 1, столбцы C и D: ", "данных нет", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        reporter.texts.clear();
        // Another set's dialog is open as well, and the expected text still names the general
        // population, because its dialog is the one that imports.
        form7.show();
        Open(form4, File(), c.sheet, c.firstRow, c.weight, c.content);
        const QString start =
            "Генеральная совокупность, файл «" + QFileInfo(File()).fileName() + "»" + c.place;
        if (c.preview) {
            // What the assay rules may read opens the preview in place of the message.
            EXPECT_TRUE(reporter.texts.isEmpty());
            const analysis::ImportPreview* preview = CountedPreview(form4);
            ASSERT_NE(preview, nullptr);
            EXPECT_TRUE(
                preview->Summary->text().contains(c.place.isEmpty() ? c.what : start + c.what))
                << preview->Summary->text().toStdString();
            // Where a place is named there are no data at all and the button must be off. The case
            // with an empty place has rows left to load beside the skipped one, so its button is
            // not checked here.
            EXPECT_FALSE(preview->LoadButton->isEnabled() && !c.place.isEmpty());
            // Closes the preview before the next case, so that the next pass does not find this
            // one still showing.
            CancelPreview(form4);
            EXPECT_TRUE(Take() == before);
            EXPECT_TRUE(form4.isVisible());
            continue;
        }
        ASSERT_EQ(reporter.texts.size(), 1);
        const QString& text = reporter.texts[0];
        EXPECT_TRUE(text.startsWith(start + c.what)) << text.toStdString();
        EXPECT_TRUE(Take() == before) << text.toStdString();
        EXPECT_TRUE(form4.isVisible()) << "the dialog stays open after a failure";
        // The file itself, not a count of descriptors: the first preview shown opens fonts.
        EXPECT_FALSE(IsOpen(File())) << "the workbook is closed";
    }
}

// The alias used by the next line gives the same fixture a second suite name. That lets the tests
// on several sheets run without "csv", whose single sheet could not hold their cases.
INSTANTIATE_TEST_SUITE_P(Formats, ImportEachFormat, ::testing::Values("xlsx", "ods", "xls", "csv"));
INSTANTIATE_TEST_SUITE_P(Formats, ImportEachWorkbook, ::testing::Values("xlsx", "ods", "xls"));

TEST_F(Import, TenRowsFromTheFirstRow) {
    Open(form4, kFixtures + "import.xlsx", "2", "1");
    ASSERT_TRUE(reporter.texts.isEmpty());
    EXPECT_EQ(form4.DataRows1, 10);
    EXPECT_EQ(grids[0].RowCount(), 11);
    // Cell takes the column first and then the row, so this is the running number in column 0 of
    // the tenth data row.
    EXPECT_EQ(grids[0].Cell(0, 10), "10");
    EXPECT_EQ(grids[0].Cell(1, 10), "10");
    EXPECT_EQ(grids[0].Cell(2, 10), "2,5");
}

// A text "2,5" that the locale's conversion refuses opens the preview, which reads it by its own
// separator; "Загрузить" writes it as the program writes numbers.
TEST_F(Import, TextNumbersWithTheOtherSeparatorAreReadThroughThePreview) {
    LocaleGuard point(LocaleGuard::DecimalPoint());
    Open(form4, kFixtures + "import.xlsx", "1", "3");
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    // Nothing is imported yet: opening the preview must leave the row count alone until the load
    // button is pressed.
    EXPECT_EQ(form4.DataRows1, 0);
    analysis::ImportPreview* preview = CountedPreview(form4);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->Summary->text().startsWith(
        "Строк с данными: 5 (до первой пустой ячейки веса); будет загружено: 5."))
        << preview->Summary->text().toStdString();
    ASSERT_TRUE(preview->LoadButton->isEnabled());
    preview->LoadButton->click();
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(form4.DataRows1, 5);
    // Row 3 holds the text "2,5". The value is 2.5, and the grid writes it with the separator of
    // the current locale, which is a point here.
    EXPECT_EQ(grids[0].Cell(1, 3), "2.5");
    EXPECT_FALSE(form4.isVisible());
    EXPECT_EQ(form4.Preview(), nullptr);
}

// The dialog applies its rows, read directly or through the preview, with the workspace's
// verb that velmora-batch calls: the batch's import of the request and rules the dialog
// remembers gives the same cells, buffers and line, and the workspace tells its windows.
TEST_F(Import, TheDialogImportsThroughTheWorkspaceAsTheBatchDoes) {
    struct Case {
        QLocale locale;
        bool throughPreview;  // "2,5" under a decimal point opens the preview
    };
    // The same file and first row take both ways: under a decimal comma the text "2,5" converts at
    // once and no preview opens, under a decimal point it needs one.
    const Case cases[] = {{LocaleGuard::DecimalComma(), false},
                          {LocaleGuard::DecimalPoint(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throughPreview);
        LocaleGuard locale(c.locale);
        std::vector<unsigned> told;
        // Collects the masks the workspace sends while the import runs. The connection covers the
        // preview's load button too, so that both ways are observed alike.
        const QMetaObject::Connection connection =
            QObject::connect(&workspace, &core::Workspace::Changed,
                             [&told](unsigned what) { told.push_back(what); });
        Open(form7, kFixtures + "import.xlsx", "1", "3");
        if (c.throughPreview) {
            analysis::ImportPreview* preview = CountedPreview(form7);
            ASSERT_NE(preview, nullptr);
            ASSERT_TRUE(preview->LoadButton->isEnabled());
            preview->LoadButton->click();
        }
        // The handler writes to a vector that lives for one pass of the loop, so the connection
        // ends within the same pass.
        QObject::disconnect(connection);
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
        ASSERT_EQ(form4.DataRows2, 5);
        ASSERT_FALSE(told.empty());
        // Each notice is a mask of bits, so the data bit is tested on its own; the last notice may
        // carry others beside it.
        EXPECT_TRUE(told.back() & core::kData);
        const core::DataSetSlot& set = workspace.Set(DataSetId::Sample1);
        EXPECT_EQ(set.source.path, kFixtures + "import.xlsx");
        EXPECT_EQ(set.summaryLine, summaryLines[1].toolTip());
        EXPECT_FALSE(set.summaryLine.isEmpty());

        // A second workspace that has no windows repeats the import from the request and rules the
        // dialog kept. If the dialog changed rows on its own, outside the workspace's import, the
        // two results would differ.
        core::Workspace batch(core::Workspace::Begin::Empty);
        batch.Import(DataSetId::Sample1, form7.ImportedRequest, form7.ImportedRules);
        const platform::Grid& read = batch.Set(DataSetId::Sample1).Data();
        // Checked first, so that a difference in length shows as such and not as a long list of
        // unequal cells.
        ASSERT_EQ(read.RowCount(), grids[1].RowCount());
        for (int col = 0; col < 3; ++col) {
            QStringList cells;
            for (int r = 0; r < read.RowCount(); ++r) cells << read.Cell(col, r);
            EXPECT_EQ(cells, Column(1, col)) << "column " << col;
        }
        EXPECT_EQ(batch.State().Weights2, Weights(1));
        EXPECT_EQ(batch.State().Contents2, Contents(1));
        EXPECT_EQ(batch.Set(DataSetId::Sample1).summaryLine, set.summaryLine);
    }
}

// An import that reads no row used to leave the data set empty, and the hand corrections with
// it: now it is an error that names where it looked, and nothing changes.
TEST_F(Import, AnImportOfNoRowsIsAnErrorAndChangesNothing) {
    Open(form7, kFixtures + "import.xlsx", "2", "1");  // something loaded before
    ASSERT_TRUE(reporter.texts.isEmpty());
    const Snapshot before = Take();
    testfiles::TempDir dir;
    // Two sheets without a single row; the case below asks for the second.
    testfiles::WriteZip(dir.Path("blank.xlsx"),
                        testfiles::XlsxParts({testfiles::Worksheet(""), testfiles::Worksheet("")}));
    const QString blank = QString::fromStdString(dir.Path("blank.xlsx"));

    struct Case {
        const char* what;
        QString file, sheet, firstRow, weight, content;
        QString message;
    };
    // Four ways to a first weight cell that is empty: a blank row above the data, a row past the
    // end, a column without data and a sheet without rows. The third gives F for both weight and
    // content, and its message names one column, not two.
    const Case cases[] = {
        {"an empty first row", kFixtures + "import.xlsx", "1", "2", "A", "B",
         "Выборка 1, файл «import.xlsx», лист 1, строка 2, столбцы A и B: данных нет — ячейка A2 "
         "пуста; укажите лист, первую строку и столбец веса, где начинаются данные; загруженные "
         "раньше данные не изменены."},
        {"a first row past the data", kFixtures + "import.csv", "1", "10", "A", "B",
         "Выборка 1, файл «import.csv», лист 1, строка 10, столбцы A и B: данных нет — ячейка "
         "A10 пуста; укажите лист, первую строку и столбец веса, где начинаются данные; "
         "загруженные раньше данные не изменены."},
        {"an empty column", kFixtures + "import.xls", "2", "1", "F", "F",
         "Выборка 1, файл «import.xls», лист 2, строка 1, столбец F: данных нет — ячейка F1 "
         "пуста; укажите лист, первую строку и столбец веса, где начинаются данные; "
         "загруженные раньше данные не изменены."},
        {"an empty sheet", blank, "2", "1", "A", "B",
         "Выборка 1, файл «blank.xlsx», лист 2, строка 1, столбцы A и B: данных нет — ячейка A1 "
         "пуста; укажите лист, первую строку и столбец веса, где начинаются данные; загруженные "
         "раньше данные не изменены."},
    };
    // The preview opens in place of the message and says it; "Загрузить" stays off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reporter.texts.clear();
        Open(form7, c.file, c.sheet, c.firstRow, c.weight, c.content);
        EXPECT_TRUE(reporter.texts.isEmpty());
        const analysis::ImportPreview* preview = CountedPreview(form7);
        ASSERT_NE(preview, nullptr);
        // Compared at the end, because the summary may say something else before the message.
        EXPECT_TRUE(preview->Summary->text().endsWith(c.message))
            << preview->Summary->text().toStdString();
        EXPECT_FALSE(preview->LoadButton->isEnabled());
        CancelPreview(form7);
        EXPECT_TRUE(Take() == before);
        EXPECT_TRUE(form7.isVisible());
    }
}

TEST_F(Import, EachDialogFillsItsOwnDataSet) {
    // "Открыть Excel" of the general population pressed last...
    Open(form4, kFixtures + "import.xlsx", "2", "1");
    // ...then "Открыть" in sample 1's dialog still fills sample 1.
    Open(form7, kFixtures + "import.xlsx", "1", "3");
    // All three counts are members of form4, also for the sets that the other two dialogs fill.
    ASSERT_TRUE(reporter.texts.isEmpty());
    EXPECT_EQ(form4.DataRows1, 10);
    EXPECT_EQ(form4.DataRows2, 5);
    EXPECT_EQ(form4.DataRows3, 0);
    EXPECT_EQ(grids[0].RowCount(), 11);
    EXPECT_EQ(grids[0].Cell(1, 10), "10");
    EXPECT_EQ(grids[1].Cell(1, 3), "2,5");
    EXPECT_EQ(Weights(1)[3], 2.5);
    // Five rows were imported last, into sample 1, and 5 + 2 makes 7. The general population still
    // has its ten rows in the grid and in its own count.
    EXPECT_EQ(Weights(0).size(), 7u);  // the general buffers follow the target's count
    EXPECT_FALSE(form7.isVisible());

    Open(form8, kFixtures + "import.csv", "1", "3");
    EXPECT_EQ(form4.DataRows3, 5);
    EXPECT_EQ(grids[2].Cell(2, 2), "1,5");
}

// Ten rows followed by five: the grid shrinks to 6 rows with the header, but the ninth weight of
// the first import can still be read below the visible end. Code that reads the grid must
// therefore go by its row count and not by whether a cell holds text.
TEST_F(Import, ShorterImportHidesOldRowsAndKeepsTheirTexts) {
    Open(form4, kFixtures + "import.xlsx", "2", "1");
    Open(form4, kFixtures + "import.xlsx", "1", "3");
    EXPECT_EQ(grids[0].RowCount(), 6);
    EXPECT_EQ(grids[0].Cell(1, 9), "9");  // hidden, stored
}

// Cancelling the file dialog closes the import dialog, unlike a failed import, which leaves it
// open for another try.
TEST_F(Import, CancelHidesTheDialogAndChangesNothing) {
    const Snapshot before = Take();
    Open(form4, QString(), "1", "3");
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_EQ(dialogs.lastFilter,
              "Книги и таблицы (*.xlsx *.ods *.xls *.csv *.txt *.dat *.gslib *.out *.prn);;Все "
              "файлы (*)");
    EXPECT_FALSE(form4.isVisible());
    EXPECT_TRUE(reporter.texts.isEmpty());
    EXPECT_TRUE(Take() == before);
}

// Every message names its place (the data set and the box, or the data set, the file, the sheet,
// the row and the column), says in Russian what is wrong and what to do, and may end with the
// platform's own text; nothing changes. A bad box is reported before the file is asked for and
// then holds the focus with its text selected.
TEST_F(Import, EachFailureNamesItsPlaceAndSaysWhatToDo) {
    // The expected texts quote numbers with a decimal comma, so the locale is fixed for the whole
    // test.
    LocaleGuard comma(LocaleGuard::DecimalComma());
    Open(form4, kFixtures + "import.ods", "2", "1");  // something loaded before
    ASSERT_TRUE(reporter.texts.isEmpty());
    const Snapshot before = Take();
    testfiles::TempDir dir;
    // The first row is good and the second holds the weight under test, so the messages for these
    // files name row 2.
    auto csv = [&](const std::string& name, const std::string& weight) {
        testfiles::WriteFile(dir.Path(name), "1;2\n" + weight + ";3\n");
        return QString::fromStdString(dir.Path(name));
    };
    testfiles::WriteZip(dir.Path("na.xlsx"),
                        testfiles::XlsxParts({testfiles::Worksheet(
                            "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"e\"><v>#N/A</v>"
                            "</c></row>")}));
    // Builds one number cell in the sheet's first row. Columns count from 0 here, so number(1,
    // HUGE_VAL) is the cell that the message calls row 1, column B.
    const auto number = [](unsigned col, double v) {
        using testfiles::U16;
        return testfiles::Record(0x0203, U16(0) + U16(col) + U16(0) + testfiles::F64(v));
    };
    // Three sheets, for two of the cases below: sheet 2 is a chart and has no cells to read, and
    // sheet 3 holds an infinite number in column B.
    testfiles::WriteCompound(
        dir.Path("chart.xls"),
        {{"Workbook", testfiles::BiffStream(true, "",
                                            {{"S", 0, number(0, 1) + number(1, 2)},
                                             {"C", 2, ""},
                                             {"I", 0, number(0, 1) + number(1, HUGE_VAL)}})}});
    // A GeoEAS file whose row 4 (line 8 of the file) misses its last field.
    testfiles::WriteFile(dir.Path("south.dat"), "South\n3\nX\nY\nAu\n1 2 0.5\n3 4 1\n5 6\n");
    const QString geoEas = QString::fromStdString(dir.Path("south.dat"));
    const QString na = QString::fromStdString(dir.Path("na.xlsx"));
    const QString chart = QString::fromStdString(dir.Path("chart.xls"));
    const QString book = kFixtures + "import.xlsx";

    using Dialog = analysis::ImportDialog;
    struct Case {
        QString file, sheet, firstRow, weight, content;
        QString message;   // its first line
        QString platform;  // what its last line holds; empty: the message has one line
        // A pointer to a member, so that the table can name a box without a dialog. Null marks a
        // case that fails after the file was chosen.
        QLineEdit* Dialog::*box = nullptr;  // the box that gets the focus
    };
    const QString gp = "Генеральная совокупность, ";
    const QString sheetBox = "впишите номер листа книги — целое число от 1.";
    const QString rowBox = "впишите номер первой строки данных — целое число от 1.";
    const QString letterBox =
        "впишите латинские буквы столбца, от A до XFD, или название столбца из строки "
        "заголовка.";
    // Where several boxes are bad, the first in order is the one reported: the case with sheet
    // "-1" and row "x" expects a message about the sheet alone.
    const Case cases[] = {
        // The boxes, in the dialog's order.
        {book, "x", "1", "A", "B", gp + "поле «Номер листа»: «x» — не целое число; " + sheetBox,
         "'x' is not a valid integer value", &Dialog::Edit3},
        {book, " ", "1", "A", "B", gp + "поле «Номер листа»: пусто; " + sheetBox, "",
         &Dialog::Edit3},
        {book, "0", "1", "A", "B", gp + "поле «Номер листа»: 0 — меньше 1; " + sheetBox, "",
         &Dialog::Edit3},
        {book, "-1", "x", "AA", "B", gp + "поле «Номер листа»: -1 — меньше 1; " + sheetBox, "",
         &Dialog::Edit3},
        {book, "1", "3,5", "A", "B", gp + "поле «Номер строки»: «3,5» — не целое число; " + rowBox,
         "'3,5' is not a valid integer value", &Dialog::Edit4},
        {book, "1", "99999999999", "A", "B",
         gp + "поле «Номер строки»: «99999999999» — не целое число; " + rowBox,
         "'99999999999' is not a valid integer value", &Dialog::Edit4},
        {book, "1", "0", "A", "B", gp + "поле «Номер строки»: 0 — меньше 1; " + rowBox, "",
         &Dialog::Edit4},
        {book, "1", "1", "A", "", gp + "поле «Содержание»: пусто; " + letterBox, "",
         &Dialog::Edit2},
        // The file.
        {book, "1", "1", "A", "B",
         gp + "файл «import.xlsx», лист 1, строка 1, столбец A: «Интервал» — не число; если это "
              "заголовок, впишите в поле «Номер строки» номер строки под ним.",
         "Could not convert variant of type (OleStr) into type (Double)"},
        {csv("big.csv", "-1e999"), "1", "1", "A", "B",
         gp + "файл «big.csv», лист 1, строка 2, столбец A: «-1e999» — слишком большое число; "
              "исправьте значение в книге.",
         "Could not convert variant of type (OleStr) into type (Double)"},
        {na, "1", "1", "A", "B",
         gp + "файл «na.xlsx», лист 1, строка 1, столбец B: в ячейке ошибка «#N/A»; исправьте "
              "формулу или значение в книге.",
         "Could not convert variant of type (Error) into type (Double)"},
        {chart, "3", "1", "A", "B",
         gp + "файл «chart.xls», лист 3, строка 1, столбец B: «INF» — бесконечное число; "
              "исправьте значение в книге.",
         "'INF' is not a valid floating point value"},
        {chart, "2", "1", "A", "B",
         gp + "файл «chart.xls», лист 2: это диаграмма, в ней нет ячеек; впишите в поле «Номер "
              "листа» номер листа с данными.",
         ""},
        {book, "6", "1", "A", "B",
         gp + "файл «import.xlsx», лист 6: в книге нет такого листа (листов в книге: 5); "
              "впишите в поле «Номер листа» номер от 1 до 5.",
         ""},
        {book, "1", "1048577", "A", "B",
         gp + "файл «import.xlsx», лист 1, строка 1048577, столбец A: строка за концом листа "
              "(строк в листе: 1048576); впишите в поле «Номер строки» номер первой строки "
              "данных.",
         ""},
        {kFixtures + "missing.xlsx", "1", "1", "A", "B",
         gp + "файл «missing.xlsx»: файл не открывается; проверьте, что он есть и его можно "
              "читать.",
         "cannot open the file"},
        {csv("noise.xlsx", std::string("\x01\x02", 2)), "1", "1", "A", "B",
         gp + "файл «noise.xlsx»: это не книга, которую читает программа; сохраните данные как "
              ".xlsx, .ods, .xls или .csv.",
         "not a workbook"},
        {geoEas, "1", "2", "A", "C",
         gp + "файл «south.dat», лист 1, строка 4, столбец C: полей в строке: 2, переменных в "
              "заголовке файла GeoEAS: 3 (строка файла 8); исправьте эту строку файла.",
         ""},
        {VELMORA_FIXTURES "/damaged-truncated.xlsx", "1", "1", "A", "B",
         gp + "файл «damaged-truncated.xlsx»: файл повреждён; откройте его в программе "
              "электронных таблиц и сохраните заново.",
         "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        reporter.texts.clear();
        const int opened = dialogs.opened;
        // Moves the focus away from the boxes first. Two cases in a row may name the same box, and
        // without this the focus left by the earlier one would satisfy the check below.
        form4.Button1->setFocus();
        Open(form4, c.file, c.sheet, c.firstRow, c.weight, c.content);
        ASSERT_EQ(reporter.texts.size(), 1);
        const QStringList lines = reporter.texts[0].split('\n');
        EXPECT_EQ(lines[0], c.message);
        // A message is one line of the program's own, and a second one follows when there is a
        // lower-level text to pass on. An empty expectation therefore also checks that no second
        // line was added.
        if (c.platform.isEmpty()) {
            EXPECT_EQ(lines.size(), 1);
        } else {
            EXPECT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines.last().contains(c.platform)) << lines.last().toStdString();
        }
        EXPECT_TRUE(Take() == before);
        EXPECT_TRUE(form4.isVisible());
        // A bad box stops the import before the file dialog, so the count of openings stays. Any
        // other failure needs the file, so the dialog was asked exactly once more.
        if (c.box != nullptr) {
            QLineEdit* box = form4.*c.box;
            EXPECT_EQ(dialogs.opened, opened) << "the file is not asked for";
            EXPECT_EQ(form4.focusWidget(), box);
            // The whole text is selected, so that typing replaces the bad entry. For an empty box
            // both sides are empty.
            EXPECT_EQ(box->selectedText(), box->text());
        } else {
            EXPECT_EQ(dialogs.opened, opened + 1);
        }
    }
}

// What the strict reading refuses but the assay rules may read, and column boxes that are no
// letters, open the preview in place of a message; nothing changes until "Загрузить".
// "Просмотр..." opens it for any file.
TEST_F(Import, WhatTheRulesMayReadOpensThePreview) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    Open(form4, kFixtures + "import.ods", "2", "1");  // something loaded before
    ASSERT_TRUE(reporter.texts.isEmpty());
    const Snapshot before = Take();
    testfiles::TempDir dir;
    // The second weight uses a point while the locale has a comma. The strict reading refuses it,
    // and the preview reads both rows.
    testfiles::WriteFile(dir.Path("point.csv"), "1;2\n1.5;3\n");
    const QString book = kFixtures + "import.xlsx";

    struct Case {
        const char* what;
        QString file, weight, content;
        QString summaryEnd;  // the end of the preview's summary
        bool loadable;
    };
    // "AA" is a valid column and leads to an empty cell, so the summary says that there are no
    // data. The Cyrillic "А" and the digit "2" are not column letters and are looked up as header
    // names; with data starting in row 1 there is no row above that could hold a header.
    const Case cases[] = {
        {"a decimal point under a decimal comma", QString::fromStdString(dir.Path("point.csv")),
         "A", "B", "будет загружено: 2.", true},
        {"two letters", book, "AA", "B",
         "лист 1, строка 1, столбцы AA и B: данных нет — ячейка AA1 пуста; укажите лист, первую "
         "строку и столбец веса, где начинаются данные; загруженные раньше данные не изменены.",
         false},
        {"a Cyrillic letter", book, "А", "B",
         "лист 1, строка 1: заголовка «А» нет — данные начинаются с первой строки, над ними нет "
         "строки заголовков; впишите в поле «Интервал (вес)» буквы столбца или в поле «Номер "
         "строки» номер строки под заголовками.",
         false},
        {"a digit", book, "A", "2", "заголовка «2» нет", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(form4, c.file, "1", "1", c.weight, c.content);
        EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
        const analysis::ImportPreview* preview = CountedPreview(form4);
        ASSERT_NE(preview, nullptr);
        const QString summary = preview->Summary->text();
        EXPECT_TRUE(summary.contains(c.summaryEnd)) << summary.toStdString();
        EXPECT_EQ(preview->LoadButton->isEnabled(), c.loadable);
        CancelPreview(form4);
        EXPECT_TRUE(Take() == before);
        EXPECT_TRUE(form4.isVisible());
    }

    // "Просмотр..." on a file that "Открыть" imports at once.
    form4.Edit3->setText("2");
    form4.Edit1->setText("A");
    form4.Edit2->setText("B");
    // This press does not go through Open, so the answer of the file dialog is set here. The row
    // box still holds the "1" of the last case above.
    dialogs.answer = book;
    form4.Button3->click();
    const analysis::ImportPreview* preview = CountedPreview(form4);
    ASSERT_NE(preview, nullptr);
    // Ten rows, which the strict reading would import without asking: the preview button shows
    // them all the same and loads nothing by itself.
    EXPECT_EQ(preview->Summary->text().toStdString(),
              "Строк с данными: 10 (до первой пустой ячейки веса); будет загружено: 10.");
    EXPECT_TRUE(preview->LoadButton->isEnabled());
    CancelPreview(form4);
    EXPECT_TRUE(Take() == before);
    EXPECT_TRUE(reporter.texts.isEmpty());
}

// The assay tables that make_import_fixtures.py writes, columns chosen by their header names: the
// preview counts them, "Загрузить" fills the grid with the values worked out by hand from the
// script's rows, under both rules, and the line under the grid says what was read and replaced.
TEST_F(Import, AssayTablesThroughThePreviewUnderBothRules) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    struct Case {
        const char* what;
        QString file, weight, content;
        // Set for the file whose numbers have decimal commas while the program runs with a decimal
        // point; its expected cells are written with points.
        bool pointLocale;
        QStringList weights, contents;  // with x/2 and zeros
        QString line;
        QStringList skippedWeights, skippedContents;  // with x and skipped rows
        QString skippedLine;
    };
    // The drillhole export, 12 rows of Length and Au_ppm: 0.25, <0.005, NS, -, empty, 1.75,
    // <0.01, 3.125, <0.005, 0.062, "< 0.005", 12.4. Under x/2 and zeros every row stays, each
    // "<0.005" gives 0.0025 and "<0.01" 0.005; under x and skipped rows the NS, "-" and empty
    // rows (3 to 5) go, and each limit stands for itself.
    const QStringList holeWeights = {"1,5", "1", "1,5", "1",   "1", "1,5",
                                     "0,5", "2", "1,2", "0,8", "1", "1,5"};
    const QStringList holeContents = {"0,25",  "0,0025", "0",      "0",     "0",      "1,75",
                                      "0,005", "3,125",  "0,0025", "0,062", "0,0025", "12,4"};
    // The lists above without their elements 3 to 5, which leaves 9 of 12 rows.
    const QStringList holeSkippedWeights = {"1,5", "1",   "1,5", "0,5", "2",
                                            "1,2", "0,8", "1",   "1,5"};
    const QStringList holeSkippedContents = {"0,25",  "0,005", "1,75",  "0,01", "3,125",
                                             "0,005", "0,062", "0,005", "12,4"};
    // Both exports hold the same rows, so the expected lines differ in the file name alone. The
    // three "<0,005" include the one written with a space, "< 0.005", which counts under the same
    // code. A code that was replaced shows the value it became and how often.
    auto holeLine = [](const QString& file) {
        return file +
               ", лист 1: 12 строк; <0,005 → 0,0025: 3; <0,01 → 0,005: 1; пусто → 0: 1; "
               "- → 0: 1; NS → 0: 1";
    };
    auto holeSkippedLine = [](const QString& file) {
        return file +
               ", лист 1: 9 строк; <0,005 → 0,005: 3; <0,01 → 0,01: 1; пусто → пропуск: "
               "1; - → пропуск: 1; NS → пропуск: 1";
    };
    // The columns are asked for as "length", " Au_ppm" and "AU_PPM", while the headers are written
    // Length and Au_ppm: names match without regard to case or surrounding spaces.
    const Case cases[] = {
        {"database CSV", kFixtures + "assay-holes.csv", "length", " Au_ppm", false, holeWeights,
         holeContents, holeLine("assay-holes.csv"), holeSkippedWeights, holeSkippedContents,
         holeSkippedLine("assay-holes.csv")},
        {"database .xlsx, grade in AB", kFixtures + "assay-holes.xlsx", "Length", "AU_PPM", false,
         holeWeights, holeContents, holeLine("assay-holes.xlsx"), holeSkippedWeights,
         holeSkippedContents, holeSkippedLine("assay-holes.xlsx")},
        // «Интервал, м» and «Au, г/т» of 10 rows: 0.8, н/о, <0,01, 2.4, <0,01, н/о, 0.35, 5.6,
        // <0,01, 0.12; the two "н/о" rows (2 and 6) are the ones skipped.
        {"laboratory .xls",
         kFixtures + "assay-lab.xls",
         "интервал, м",
         "Au, г/т",
         false,
         {"1", "0,5", "1,2", "1", "0,8", "1", "0,5", "1,25", "0,75", "1"},
         {"0,8", "0", "0,005", "2,4", "0,005", "0", "0,35", "5,6", "0,005", "0,12"},
         "assay-lab.xls, лист 1: 10 строк; <0,01 → 0,005: 3; н/о → 0: 2",
         {"1", "1,2", "1", "0,8", "0,5", "1,25", "0,75", "1"},
         {"0,8", "0,01", "2,4", "0,01", "0,35", "5,6", "0,01", "0,12"},
         "assay-lab.xls, лист 1: 8 строк; <0,01 → 0,01: 3; н/о → пропуск: 2"},
        // «Интервал» and «Au, г/т» of 8 rows with decimal commas, written with points: 0,25,
        // <0,005, н.о., 1,75, <0,005, 0,062, empty, 3,125; rows 3 and 7 are the ones skipped.
        {"semicolons and decimal commas under a point locale",
         kFixtures + "assay-semicolon.csv",
         "Интервал",
         "Au, г/т",
         true,
         {"1.5", "0.5", "1", "1.2", "0.8", "1", "1.5", "0.5"},
         {"0.25", "0.0025", "0", "1.75", "0.0025", "0.062", "0", "3.125"},
         "assay-semicolon.csv, лист 1: 8 строк; <0.005 → 0.0025: 2; пусто → 0: 1; н.о. → 0: 1",
         {"1.5", "0.5", "1.2", "0.8", "1", "0.5"},
         {"0.25", "0.005", "1.75", "0.005", "0.062", "3.125"},
         "assay-semicolon.csv, лист 1: 6 строк; <0.005 → 0.005: 2; пусто → пропуск: 1; н.о. → "
         "пропуск: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Constructed just for the case that needs a decimal point, on top of the comma guard of
        // the test, and gone at the end of the pass.
        std::optional<LocaleGuard> point;
        if (c.pointLocale) point.emplace(LocaleGuard::DecimalPoint());
        // The default rules go first. Loading stores the rules that were used, so the other order
        // would leave the skipping rules for the pass that expects zeros.
        for (const bool skip : {false, true}) {
            SCOPED_TRACE(skip ? "x, skip the row" : "x/2, read as 0");
            Open(form7, c.file, "1", "2", c.weight, c.content);
            ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
            analysis::ImportPreview* preview = CountedPreview(form7);
            ASSERT_NE(preview, nullptr);
            if (skip) {
                preview->BelowLimitBox->setCurrentIndex(1);  // x
                preview->MissingBox->setCurrentIndex(1);     // skip the row
                // A changed rule starts a new count at once. Until it ends the summary shows no
                // numbers and the load button is off, so that rows counted under the old rules
                // cannot be loaded.
                EXPECT_TRUE(preview->Counting());
                EXPECT_EQ(preview->Summary->text(), "Подсчёт…");
                EXPECT_FALSE(preview->LoadButton->isEnabled());
                preview = CountedPreview(form7);
            }
            const QStringList& weightTexts = skip ? c.skippedWeights : c.weights;
            const QStringList& contentTexts = skip ? c.skippedContents : c.contents;
            // The number announced before loading must equal the number of rows that arrive in the
            // grid below.
            EXPECT_TRUE(preview->Summary->text().contains(
                QString("будет загружено: %1.").arg(weightTexts.size())))
                << preview->Summary->text().toStdString();
            ASSERT_TRUE(preview->LoadButton->isEnabled()) << preview->Summary->text().toStdString();
            preview->LoadButton->click();
            EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
            EXPECT_EQ(form4.DataRows2, weightTexts.size());
            EXPECT_EQ(Column(1, 1).mid(1), weightTexts);
            EXPECT_EQ(Column(1, 2).mid(1), contentTexts);
            EXPECT_EQ(summaryLines[1].toolTip(), skip ? c.skippedLine : c.line);
            EXPECT_FALSE(form7.isVisible());
            EXPECT_EQ(form7.Preview(), nullptr);
            // The dialog has already let go of the preview, which the null above shows; this
            // deletes the closed window itself before the next pass opens another.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The second pass leaves "x" and "skip the row" stored. The first pass of the next case
        // expects the defaults again.
        QSettings("Velmora", "Velmora").remove("Import");
    }
}

// A cell that nothing reads names itself and keeps "Загрузить" off; a text such as "1,234" in a
// file whose other numbers do not tell waits for the user's separator; the rules chosen at
// "Загрузить" are the next preview's, and with "пропустить строку" chosen a plain file with
// empty contents shows its preview first.
TEST_F(Import, ThePreviewAsksWhereItMustAndRemembersTheRules) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    testfiles::TempDir dir;
    auto write = [&](const std::string& name, const std::string& bytes) {
        testfiles::WriteFile(dir.Path(name), bytes);
        return QString::fromStdString(dir.Path(name));
    };
    const Snapshot before = Take();

    // Row 3 holds a text that is neither a number nor a code the rules know. The "<0.1" below it
    // is readable, so the summary has this one cell to name.
    Open(form4, write("bad.csv", "Length,Au\n1,0.5\n2,abc\n3,<0.1\n"), "1", "2", "Length", "Au");
    analysis::ImportPreview* preview = CountedPreview(form4);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(
        preview->Summary->text().contains("Не читается: лист 1, строка 3, столбец B: «abc»."))
        << preview->Summary->text().toStdString();
    EXPECT_FALSE(preview->LoadButton->isEnabled());
    CancelPreview(form4);
    EXPECT_TRUE(Take() == before);

    // "1.234" may be one and a fraction or one thousand two hundred thirty-four, and the 7 in the
    // other row does not settle it. Neither separator may be preselected here, and loading waits
    // for the user.
    Open(form4, write("open.csv", "Length;Au\n2;1.234\n1;7\n"), "1", "2", "Length", "Au");
    preview = CountedPreview(form4);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->DecimalRow->isVisibleTo(preview));
    EXPECT_FALSE(preview->DecimalComma->isChecked() || preview->DecimalPoint->isChecked());
    EXPECT_TRUE(preview->Summary->text().contains("«1.234»"))
        << preview->Summary->text().toStdString();
    EXPECT_FALSE(preview->LoadButton->isEnabled());
    // With the comma as the decimal separator the point can just group thousands, so the content
    // becomes 1234.
    preview->DecimalComma->click();  // a thousands point
    preview = CountedPreview(form4);
    ASSERT_TRUE(preview->LoadButton->isEnabled()) << preview->Summary->text().toStdString();
    // Neither rule changes this file's two rows. They are set so that the checks below can find
    // them stored once the file is loaded.
    preview->MissingBox->setCurrentIndex(1);
    preview->BelowLimitBox->setCurrentIndex(2);
    preview = CountedPreview(form4);
    preview->LoadButton->click();
    EXPECT_EQ(Column(0, 2).mid(1), (QStringList{"1234", "7"}));
    // Read back through the program's own function and, below, from the raw setting, so that both
    // the meaning and the stored text are fixed.
    const analysis::AssayRules kept = analysis::RememberedRules();
    EXPECT_EQ(kept.missing, analysis::MissingRule::SkipRow);
    EXPECT_EQ(kept.belowLimit, analysis::BelowLimitRule::Zero);
    EXPECT_EQ(QSettings("Velmora", "Velmora").value("Import/Missing").toString(), "skip");

    // Sheet 1 from row 3 reads at once under the defaults; its row 7 has no content.
    form4.Edit1->setText("A");
    form4.Edit2->setText("B");
    // Under the default rules this import goes through without a preview. With "skip the row"
    // remembered, one of its five rows has an empty content and would be left out, so the preview
    // shows the 4 remaining rows first.
    Open(form4, kFixtures + "import.xlsx", "1", "3");
    preview = CountedPreview(form4);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->MissingBox->currentIndex(), 1);
    EXPECT_EQ(preview->BelowLimitBox->currentIndex(), 2);
    EXPECT_TRUE(preview->Summary->text().contains("будет загружено: 4."))
        << preview->Summary->text().toStdString();
    CancelPreview(form4);
    // The two rows of open.csv are still there, since this preview was cancelled.
    EXPECT_EQ(form4.DataRows1, 2);  // the file before, unchanged
}

TEST(ColumnOfLetter, ALetterAloneGivesItsColumnInEitherCase) {
    // 0 means that the text is not a single Latin letter. "@", "[", "`" and "{" are the characters
    // just before and after the two letter ranges, so they catch a bound that is off by one.
    // Blanks around a letter are ignored, blanks between two letters are not.
    const std::pair<QString, int> cases[] = {{"A", 1},  {"Z", 26}, {"a", 1}, {"z", 26}, {" c\t", 3},
                                             {"", 0},   {"AA", 0}, {"А", 0},  // Cyrillic
                                             {"1", 0},  {"@", 0},  {"[", 0}, {"`", 0},  {"{", 0},
                                             {"a b", 0}};
    for (const auto& [text, column] : cases)
        EXPECT_EQ(analysis::ColumnOfLetter(text), column) << text.toStdString();
}

TEST_F(Import, LowerCaseAndPaddedLettersNameTheSameColumns) {
    const QString book = kFixtures + "import.xlsx";
    Open(form4, book, "2", "1", "A", "B");
    const Snapshot upper = Take();
    // Swaps the columns in between and so overwrites the rows. Without this step the last
    // comparison would hold even if the import with small letters had written nothing.
    Open(form4, book, "2", "1", "B", "A");
    Open(form4, book, "2", "1", " a ", "b");
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_TRUE(Take() == upper);
}

// Types into a cell of the grid as the user does and commits the text with Enter.
void TypeIntoCell(platform::StringGrid& grid, int col, int row, const QString& text) {
    // A failed ASSERT leaves just this helper and not the calling test, so the caller checks the
    // cell afterwards. The window has to be active before any key is sent, since the editor is
    // found through the application's focus.
    grid.show();
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.SelectCell(col, row);
    // The first character opens the cell's editor, which takes the focus; the rest of the text
    // goes to that editor. If the focus were still on the grid, no editor would have opened and
    // the check below stops.
    QTest::keyClicks(&grid, text.left(1));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, &grid);
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the view stores the text on its next turn
}

// Corrections typed into a data set used to vanish under the next import without a word.
TEST_F(Import, ReplacingHandCorrectionsAsksFirst) {
    const QString book = kFixtures + "import.xlsx";
    Open(form4, book, "2", "1");
    // A second import over data that came from a file, with no correction between, replaces them
    // silently. This is the baseline for the questions counted later in the test.
    Open(form4, book, "2", "1");
    EXPECT_TRUE(questions.asked.isEmpty()) << "imported data are replaced without a question";
    TypeIntoCell(grids[0], 2, 3, "7,5");
    ASSERT_EQ(grids[0].Cell(2, 3), "7,5");
    const Snapshot corrected = Take();

    // There is no sheet 9. The file is read before the question is asked, so a failing read does
    // not make the user decide about corrections that would not be replaced anyway.
    Open(form4, book, "9", "1");
    EXPECT_EQ(reporter.texts.size(), 1);
    EXPECT_TRUE(questions.asked.isEmpty()) << "a read that fails asks nothing";

    // "Нет": nothing changes and the dialog stays open.
    questions.answer = false;
    // The read succeeds this time and gets as far as the question. Refusing it must keep the typed
    // "7,5" in the snapshot and leave the dialog open.
    Open(form4, book, "1", "3");
    EXPECT_EQ(questions.asked,
              QStringList{form4.windowTitle() +
                          ": Генеральная совокупность: данные исправлены вручную после загрузки. "
                          "Заменить их данными из файла «import.xlsx»? Исправления пропадут."});
    EXPECT_TRUE(Take() == corrected);
    EXPECT_TRUE(form4.isVisible());

    // Corrections in one data set do not hold up the import of another.
    Open(form7, book, "1", "3");
    // Still the one question from above: the mark of a correction belongs to a data set and not to
    // the workspace as a whole.
    EXPECT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(form4.DataRows2, 5);

    // "Да": the import replaces them, and its rows count as not edited.
    questions.answer = true;
    Open(form4, book, "1", "3");
    EXPECT_EQ(questions.asked.size(), 2);
    EXPECT_EQ(form4.DataRows1, 5);
    EXPECT_EQ(grids[0].Cell(2, 3), "0,75");
    EXPECT_FALSE(form4.isVisible());
    // The import that was confirmed took the place of the corrections, so this one finds nothing
    // edited and the count of questions stays at two.
    Open(form4, book, "2", "1");
    EXPECT_EQ(questions.asked.size(), 2);
    // The single message is the one about sheet 9; neither refusing nor confirming a question
    // reports an error.
    EXPECT_EQ(reporter.texts.size(), 1);
}

TEST_F(Import, DamagedFilesFailAndChangeNothing) {
    // Nothing was loaded here, so the check is that a damaged file leaves an empty set empty and
    // does not bring in the rows it could still read.
    const Snapshot before = Take();
    const QString files[] = {VELMORA_FIXTURES "/damaged-truncated.xlsx",
                             VELMORA_FIXTURES "/damaged-random.xls",
                             VELMORA_FIXTURES "/damaged-empty.xlsx", kFixtures + "missing.xlsx"};
    for (const QString& file : files) {
        reporter.texts.clear();
        Open(form4, file, "1", "1");
        ASSERT_EQ(reporter.texts.size(), 1) << file.toStdString();
        EXPECT_TRUE(reporter.texts[0].contains(QFileInfo(file).fileName()))
            << reporter.texts[0].toStdString();
        EXPECT_TRUE(Take() == before);
    }
}

// Hostile files and input: each import shows one error that names the file and what was found
// there, in a message that fits a box, and changes nothing.
TEST_F(Import, HostileFilesAndInputShowOneErrorAndChangeNothing) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    Open(form4, kFixtures + "import.ods", "2", "1");  // something loaded before
    ASSERT_TRUE(reporter.texts.isEmpty());
    const Snapshot before = Take();
    // Taken after the import above, whose dialog has already been shown, so that whatever the
    // first window opens is in the base count. The cases below expect messages and no previews, so
    // a plain count of descriptors is enough.
    const int filesOpen = OpenFileCount();
    testfiles::TempDir dir;

    auto write = [&](const std::string& name, const std::string& bytes) {
        testfiles::WriteFile(dir.Path(name), bytes);
        return QString::fromStdString(dir.Path(name));
    };
    auto zip = [&](const std::string& name, const testfiles::Entries& parts) {
        testfiles::WriteZip(dir.Path(name), parts);
        return QString::fromStdString(dir.Path(name));
    };
    // A fixed seed gives the same 3000 bytes on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string good = testfiles::ReadFile((kFixtures + "import.xlsx").toStdString());
    std::string rows;
    for (int r = 1; r <= 300; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c><c><v>2</v></c></row>";
    testfiles::WriteZip(dir.Path("plain.xlsx"), testfiles::XlsxParts({testfiles::Worksheet(rows)}));
    // Takes a well-formed workbook and changes the unpacked size recorded for its sheet to
    // 0xFFFFFF00, almost 4 GiB, while the packed data stay small. The expected error is about the
    // size itself.
    std::string inflated = testfiles::ReadFile(dir.Path("plain.xlsx"));
    ASSERT_TRUE(testfiles::PatchInflatedSize(inflated, "xl/worksheets/sheet1.xml", 0xFFFFFF00u));
    // A text file whose second row holds a weight of the given text.
    auto csv = [&](const std::string& name, const std::string& weight) {
        // Row 1 is readable and the tested weight is in row 2, which is why the case for 1e999
        // expects that row in its message.
        return write(name, "1;2\n" + weight + ";3\n");
    };
    const std::string longNumber(100000, '7');
    std::string longWord;
    // Each of these letters takes two bytes in UTF-8, so the quote expected below also shows that
    // a long text is cut by characters and not by bytes.
    for (int i = 0; i < 100000; ++i) longWord += "Ж";
    // A long cell is quoted by its first 40 characters and an ellipsis. Without the cut the
    // message would carry 100,000 letters and break the limit of 300 checked in the loop.
    const QString longQuote = QString(40, QChar(0x0416)) + QChar(0x2026);

    struct Case {
        const char* what;
        QString file;
        QString sheet, firstRow;
        QStringList mustContain;
    };
    const QString book = kFixtures + "import.xlsx";  // five sheets
    // The files are written while this table is built, before the first import. They share one
    // directory, so each has a name of its own, and the loop looks for that name in the message.
    const Case cases[] = {
        {"an empty file", write("empty.xlsx", ""), "1", "1", {"empty"}},
        {"random bytes .xlsx", write("noise.xlsx", noise), "1", "1", {"noise.xlsx"}},
        {"random bytes .ods", write("noise.ods", noise), "1", "1", {"noise.ods"}},
        {"random bytes .xls", write("noise.xls", noise), "1", "1", {"noise.xls"}},
        {"random bytes .csv", write("noise.csv", noise), "1", "1", {"not a workbook"}},
        {"a truncated .xlsx",
         write("cut.xlsx", good.substr(0, good.size() / 2)),
         "1",
         "1",
         {"cut.xlsx"}},
        {"malformed sheet XML",
         zip("malformed.xlsx",
             testfiles::XlsxParts({"<worksheet><sheetData><row><c><v>1</v></c></sheetData>"})),
         "1",
         "1",
         {"malformed.xlsx", "damaged"}},
        {"a sheet inflating to gigabytes",
         write("inflated.xlsx", inflated),
         "1",
         "1",
         {"impossible size"}},
        {"an encrypted workbook",
         [&] {
             // An encrypted workbook is not a zip archive but a compound file with these two
             // streams, whatever its extension says. Their content does not matter here; the
             // message has to speak of a password.
             testfiles::WriteCompound(dir.Path("locked.xlsx"),
                                      {{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}});
             return QString::fromStdString(dir.Path("locked.xlsx"));
         }(),
         "1",
         "1",
         {"password"}},
        {"a sheet past the last", book, "6", "1", {"лист 6", "листов в книге: 5"}},
        {"a first row past the sheet", book, "1", "1048577", {"строка 1048577", "1048576"}},
        {"1e999",
         csv("big.csv", "1e999"),
         "1",
         "1",
         {"строка 2, столбец A: «1e999» — слишком большое число"}},
        {"nan", csv("nan.csv", "nan"), "1", "1", {": «nan» — не число"}},
        {"inf", csv("inf.csv", "inf"), "1", "1", {": «inf» — не число"}},
        {"--1", csv("minus.csv", "--1"), "1", "1", {": «--1» — не число"}},
        {"1,2,3", csv("commas.csv", "\"1,2,3\""), "1", "1", {": «1,2,3» — не число"}},
        {"a number of 100,000 digits",
         csv("digits.csv", longNumber),
         "1",
         "1",
         {": «" + QString(40, QLatin1Char('7')) + QChar(0x2026) + "» — слишком большое число"}},
        {"a word of 100,000 letters",
         csv("word.csv", longWord),
         "1",
         "1",
         {": «" + longQuote + "» — не число"}},
        {"a number cell that overflows",
         zip("overflow.xlsx", testfiles::XlsxParts({testfiles::Worksheet(
                                  "<row r=\"1\"><c r=\"A1\"><v>1e999</v></c><c r=\"B1\"><v>1</v>"
                                  "</c></row>")})),
         "1",
         "1",
         {"overflow.xlsx"}},
        {"a number cell of the .xls that is infinite",
         [&] {
             using testfiles::U16;
             // The column counts from 0 again, so the infinite value lies in column B of row 1, as
             // the expected message says.
             const auto number = [](unsigned col, double v) {
                 return testfiles::Record(0x0203, U16(0) + U16(col) + U16(0) + testfiles::F64(v));
             };
             testfiles::WriteCompound(
                 dir.Path("infinite.xls"),
                 {{"Workbook",
                   testfiles::BiffStream(
                       true, "",
                       {{"S", 0,
                         number(0, 1) + number(1, std::numeric_limits<double>::infinity())}})}});
             return QString::fromStdString(dir.Path("infinite.xls"));
         }(),
         "1",
         "1",
         {"строка 1, столбец B: «INF» — бесконечное число",
          "\n'INF' is not a valid floating point value"}},
        {"a number cell of the .ods that is not finite",
         zip("infinite.ods",
             testfiles::OdsParts("<table:table table:name=\"a\"><table:table-row>"
                                 "<table:table-cell office:value-type=\"float\" "
                                 "office:value=\"1\"/><table:table-cell "
                                 "office:value-type=\"float\" office:value=\"inf\"/>"
                                 "</table:table-row></table:table>")),
         "1",
         "1",
         {"infinite.ods"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reporter.texts.clear();
        Open(form4, c.file, c.sheet, c.firstRow);
        ASSERT_EQ(reporter.texts.size(), 1);
        const QString& text = reporter.texts[0];
        // Prints each message into the test log, so that the wording can be read there as a whole
        // and not just its checked parts.
        std::cout << "  " << c.what << ": " << text.toStdString() << "\n";
        EXPECT_TRUE(text.startsWith("Генеральная совокупность, файл «" +
                                    QFileInfo(c.file).fileName() + "»"))
            << text.toStdString();
        for (const QString& part : c.mustContain)
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
        EXPECT_LT(text.size(), 300) << "fits an error box";
        EXPECT_TRUE(Take() == before);
        // Repeated after each case, so that a reader that keeps its file open on one way out
        // through an error is caught with that case's name.
        EXPECT_EQ(OpenFileCount(), filesOpen) << "the workbook is closed";
    }
}

// A text file of n rows: weight i, content i / 4 with a decimal comma.
QString WriteLongCsv(const QTemporaryDir& dir, int n) {
    const QString path = dir.filePath("long.csv");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text;
    // Whole quarters are written with integers, so no rounding comes in: i = 7 gives 7 / 4 = 1 and
    // 7 % 4 * 25 = 75, hence "7;1,75", while i = 8 gives "8;2" without a decimal part.
    for (int i = 1; i <= n; ++i)
        text += QByteArray::number(i) + ";" + QByteArray::number(i / 4) +
                (i % 4 ? "," + QByteArray::number(i % 4 * 25) : "") + "\n";
    file.write(text);
    return path;
}

// Every import shows its progress window at once.
class NoQuietWait {
  public:
    // The wait is a static setting of the dialog class and holds for all dialogs, so the old value
    // is kept here and put back by the destructor, also when an ASSERT leaves the test early.
    NoQuietWait() : saved_(analysis::ImportDialog::QuietWait()) {
        analysis::ImportDialog::SetQuietWait(std::chrono::milliseconds(0));
    }
    ~NoQuietWait() { analysis::ImportDialog::SetQuietWait(saved_); }

  private:
    std::chrono::milliseconds saved_;
};

// Looks for the window by its object name among the top-level widgets, since the dialog hands out
// no pointer to it. Null means that no progress window is visible, which the tests also use to
// check that it has closed.
QWidget* ShownProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "ImportProgress" && w->isVisible()) return w;
    }
    return nullptr;
}

TEST_F(Import, ALongImportShowsTheRowsReadWhileTheProgramsTimersWait) {
    QTemporaryDir dir;
    constexpr int kRows = 300000;
    const QString file = WriteLongCsv(dir, kRows);
    NoQuietWait noWait;

    // A window timer of the program, as the brightness poll and the redraw are.
    QWidget window;
    // A tick every 2 ms would come many times during an import of 300,000 rows if timers were let
    // through, so a count of zero says that they were held back.
    QTimer poll(&window);
    bool inImport = false;
    int ticksInImport = 0;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++ticks;
        // Adds 1 while the flag is set and 0 otherwise.
        ticksInImport += inImport;
    });
    poll.start(2);

    QString title, label;
    bool modal = false;
    // Posted before the import starts, because Open does not return until the import has ended.
    // The handler just records what it sees; if it finds no window the title stays empty and the
    // check after the import fails.
    QTimer::singleShot(0, [&] {  // runs while the import waits for its file to be read
        if (QWidget* progress = ShownProgressWindow()) {
            title = progress->windowTitle();
            modal = progress->isModal();
            if (auto* l = progress->findChild<QLabel*>()) label = l->text();
        }
    });
    inImport = true;
    Open(form4, file, "1", "1");
    inImport = false;

    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_EQ(title, "Загрузка");
    EXPECT_TRUE(modal);
    EXPECT_TRUE(label.contains("long.csv") && label.contains("Прочитано строк:"))
        << label.toStdString();
    EXPECT_EQ(ShownProgressWindow(), nullptr);
    EXPECT_EQ(ticksInImport, 0) << "a timer handler ran in the middle of the import";
    EXPECT_EQ(form4.DataRows1, kRows);
    EXPECT_EQ(grids[0].Cell(0, kRows), QString::number(kRows));
    // Row 299999 holds 299999 / 4 = 74999.75, a value whose decimals show that the comma was read.
    EXPECT_EQ(grids[0].Cell(2, kRows - 1), "74999,75");
    // The buffers count from 1, so the index equals the row number and the last weight is the
    // number of rows.
    EXPECT_EQ(Weights(0)[kRows], kRows);
    EXPECT_FALSE(form4.isVisible());

    QElapsedTimer clock;
    // Gives the timer up to two seconds to tick. Without this check a timer that was stopped for
    // good would also pass the test above.
    clock.start();
    while (ticks == 0 && clock.elapsed() < 2000) QApplication::processEvents();
    EXPECT_GT(ticks, 0) << "the timer ticks again after the import";
}

TEST_F(Import, CancellingALongImportChangesNothing) {
    QTemporaryDir dir;
    const QString file = WriteLongCsv(dir, 300000);
    Open(form4, kFixtures + "import.xlsx", "2", "1");  // something loaded before
    const Snapshot before = Take();
    NoQuietWait noWait;

    bool cancelled = false;
    // Presses the button from inside the import, as a user would while the progress window is up.
    // The flag is set after the click and tells the test that the window and its button were
    // really found.
    QTimer::singleShot(0, [&] {
        if (QWidget* progress = ShownProgressWindow()) {
            for (QPushButton* b : progress->findChildren<QPushButton*>()) {
                if (b->text() == "Отмена") {
                    b->click();
                    cancelled = true;
                }
            }
        }
    });
    Open(form4, file, "1", "1");
    // Needed before the other checks: had the window not appeared, the import would have run to
    // its end and the comparison below would fail without saying why.
    ASSERT_TRUE(cancelled);
    // Stopping at the user's wish is not an error, so no message may appear.
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_TRUE(Take() == before);
    EXPECT_TRUE(form4.isVisible()) << "the dialog stays open for another try";
    EXPECT_EQ(ShownProgressWindow(), nullptr);
    EXPECT_FALSE(IsOpen(file)) << "the workbook is closed";
}

// A drill-hole export without a length column: From and To chosen in the dialog, the hole,
// composites and one rock code chosen in the preview, and all of it kept with the data set.
TEST_F(Import, FromToHolesCompositesAndAFilterThroughTheDialogAndThePreview) {
    // The list index is the numeric value of the enumeration, so the order of the entries in the
    // box must follow it.
    form4.WeightFormBox->setCurrentIndex(static_cast<int>(analysis::WeightForm::FromTo));
    EXPECT_EQ(form4.Label1->text(), "От");
    ASSERT_TRUE(form4.Edit5->isEnabled());
    // An empty "От" or "До" is named by its label and waits with the focus.
    for (auto [from, box] : {std::pair{"", form4.Edit1}, std::pair{"From", form4.Edit5}}) {
        // The first pass leaves both boxes empty and expects "От" to be named. The second fills
        // "От", leaves "До" empty and expects that one, so the boxes are checked in this order.
        reporter.texts.clear();
        Open(form4, kFixtures + "drillholes.csv", "1", "2", from, "Cu");
        ASSERT_EQ(reporter.texts.size(), 1);
        EXPECT_TRUE(reporter.texts[0].contains(box == form4.Edit1 ? "«От»" : "«До»"))
            << reporter.texts[0].toStdString();
        EXPECT_EQ(form4.focusWidget(), box) << (box == form4.Edit1 ? "От" : "До");
        EXPECT_EQ(form4.Preview(), nullptr);
    }
    reporter.texts.clear();
    // Open does not set this box, so it is filled once here and keeps its text for the later
    // imports in this test.
    form4.Edit5->setText("To");
    Open(form4, kFixtures + "drillholes.csv", "1", "2", "From", "Cu");
    analysis::ImportPreview* preview = CountedPreview(form4);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->WeightFormBox->currentIndex(), 1);
    EXPECT_EQ(preview->ToBox->currentText(), "To");
    // Setting the text from code does not send editingFinished, to which the preview reacts, so
    // the signal is sent by hand. Then the new count is awaited and the pointer is renewed.
    auto type = [&](QComboBox* box, const QString& text) {
        box->setEditText(text);
        emit box->lineEdit()->editingFinished();
        preview = CountedPreview(form4);
    };
    type(preview->HoleBox, "HoleID");
    preview->CompositeEdit->setText("2");
    emit preview->CompositeEdit->editingFinished();
    preview = CountedPreview(form4);
    // The whole file without a filter gives six composites of 2 m, and two pieces are too short to
    // be kept.
    EXPECT_TRUE(preview->Summary->text().contains("Композиты 2 м: 6 (отброшено 2"))
        << preview->Summary->text().toStdString();

    type(preview->FilterBox, "Rock");
    // The list shows the distinct texts of the column with the number of rows of each. Four of the
    // nine intervals are "Ox", and that entry is first because it is met first in the file.
    ASSERT_EQ(preview->FilterValues->count(), 3);
    EXPECT_EQ(preview->FilterValues->item(0)->text(), "Ox — 4");
    // Ticking a value starts another count, so the preview is awaited again before its button is
    // read.
    preview->FilterValues->item(0)->setCheckState(Qt::Checked);
    preview = CountedPreview(form4);
    ASSERT_TRUE(preview->LoadButton->isEnabled()) << preview->Summary->text().toStdString();
    // DH1: [0, 2) 0,625 and [2, 4) 1 m at 1; DH2: [10, 12) 0,3 and [12, 14) 1 m at 0,4.
    preview->LoadButton->click();
    // With "Ox" alone, DH1 has 0 to 1.5 m at 0.5 and 1.5 to 3 m at 1. The first composite is (1.5
    // * 0.5 + 0.5 * 1) / 2 = 0.625, and the last metre stands alone. DH2 has 10 to 11 m at 0.2 and
    // 11 to 13 m at 0.4: (0.2 + 0.4) / 2 = 0.3, and again one metre is left.
    EXPECT_EQ(Column(0, 1).mid(1), (QStringList{"2", "1", "2", "1"}));
    EXPECT_EQ(Column(0, 2).mid(1), (QStringList{"0,625", "1", "0,3", "0,4"}));
    // One entry for each composite after the filler at index 0. The numbers count the hole names
    // from 1, so 1 is DH1 and 2 is DH2.
    EXPECT_EQ(form4.ImportedHoles, (std::vector<std::int32_t>{0, 1, 1, 2, 2}));
    EXPECT_EQ(form4.ImportedHoleNames, (QStringList{"DH1", "DH2"}));
    EXPECT_EQ(form4.ImportedRequest.compositeLength, 2.0);
    ASSERT_EQ(form4.ImportedRequest.filters.size(), 1u);
    EXPECT_EQ(form4.ImportedRequest.filters[0].values, QStringList{"Ox"});
    // Nothing is dropped this time: both short composites have 1 m, which is half of the length
    // and enough to stay.
    EXPECT_TRUE(summaryLines[0].toolTip().contains("композиты 2 м: 4 (отброшено 0)"))
        << summaryLines[0].toolTip().toStdString();

    // The same file again offers the same choices, the filter ticked.
    Open(form4, kFixtures + "drillholes.csv", "1", "2", "From", "Cu");
    preview = CountedPreview(form4);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->HoleBox->currentText(), "HoleID");
    EXPECT_EQ(preview->CompositeEdit->text(), "2");
    // The filter is ticked and the list still has three entries with the other two open, so a
    // remembered choice can be widened and not just removed.
    ASSERT_EQ(preview->FilterValues->count(), 3);
    EXPECT_EQ(preview->FilterValues->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(preview->FilterValues->item(1)->checkState(), Qt::Unchecked);
    CancelPreview(form4);
}

// Point samples: no weight, a missing-value code and -99 for "not sampled".
TEST_F(Import, PointSamplesWithoutWeightAndTrimmingLimitsThroughThePreview) {
    form7.WeightFormBox->setCurrentIndex(static_cast<int>(analysis::WeightForm::None));
    // Without a weight there is no column to name, so the box is off, and the empty weight text
    // passed below is no error.
    EXPECT_FALSE(form7.Edit1->isEnabled());
    Open(form7, kFixtures + "points.csv", "1", "2", "", "Au");
    analysis::ImportPreview* preview = CountedPreview(form7);
    ASSERT_NE(preview, nullptr);
    preview->MissingBox->setCurrentIndex(1);  // skip the row
    preview = CountedPreview(form7);
    // The contents are 0.5, 1E31, an empty cell, -99, 2.5 and 0. The default limits already take
    // out 1E31, the rule chosen above skips the empty cell, and this limit takes out -99, which
    // leaves three rows.
    preview->TrimBelowEdit->setText("-98");
    emit preview->TrimBelowEdit->editingFinished();
    preview = CountedPreview(form7);
    EXPECT_TRUE(preview->Summary->text().contains("Без веса"))
        << preview->Summary->text().toStdString();
    preview->TrimAboveEdit->setText("abc");
    emit preview->TrimAboveEdit->editingFinished();
    // Checked without waiting for a count: a limit that cannot be read turns the button off at
    // once, and the summary names the box.
    EXPECT_FALSE(preview->LoadButton->isEnabled());
    EXPECT_TRUE(preview->Summary->text().contains("Пропуск: от"))
        << preview->Summary->text().toStdString();
    // Puts back the value the box has by default, so that the rows are again cut by the lower
    // limit alone.
    preview->TrimAboveEdit->setText("1e21");
    emit preview->TrimAboveEdit->editingFinished();
    preview = CountedPreview(form7);
    ASSERT_TRUE(preview->LoadButton->isEnabled()) << preview->Summary->text().toStdString();
    preview->ZeroBox->setCurrentIndex(1);
    preview = CountedPreview(form7);
    preview->LoadButton->click();
    EXPECT_EQ(Column(1, 1).mid(1), (QStringList{"1", "1", "1"}));
    // Each row has the weight 1, and the content 0 is still in the grid although zeros were set to
    // be excluded: that choice is kept with the imported rules, checked below, and takes no row
    // out here.
    EXPECT_EQ(Column(1, 2).mid(1), (QStringList{"0,5", "2,5", "0"}));
    EXPECT_EQ(form7.ImportedRules.trimBelow, -98.0);
    EXPECT_EQ(form7.ImportedRules.nonPositive, analysis::NonPositiveRule::Exclude);
    EXPECT_EQ(form7.ImportedRequest.weightForm, analysis::WeightForm::None);

    // A missing-value code in a table that the letters alone would read goes to the preview.
    testfiles::TempDir dir;
    // 1E31 converts to a number without trouble, so the strict reading has nothing to object to.
    // It lies above the default upper limit of 1e21, and that is what must lead to the preview.
    testfiles::WriteFile(dir.Path("gslib.csv"), "1;0,5\n1;1E31\n");
    form8.WeightFormBox->setCurrentIndex(0);
    Open(form8, QString::fromStdString(dir.Path("gslib.csv")), "1", "1");
    preview = CountedPreview(form8);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->Summary->text().contains("Вне пределов"))
        << preview->Summary->text().toStdString();
    CancelPreview(form8);
}

}  // namespace

namespace {

// A weight below 0 is refused with its place, through "Открыть" (the strict reading) and through
// the preview's reading alike, and nothing changes; a weight of 0 reads, and one that the
// trimming limits make missing skips its row.
TEST_F(Import, ANegativeWeightIsRefusedNamingItsCell) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    Open(form4, kFixtures + "import.ods", "2", "1");  // something loaded before
    ASSERT_TRUE(reporter.texts.isEmpty());
    const Snapshot before = Take();
    testfiles::TempDir dir;
    // In the first file the very first weight is negative. In the second there is a header and a
    // weight of 0 before the bad one, so the message has to name row 4 and the 0 must have been
    // accepted.
    testfiles::WriteFile(dir.Path("all.csv"), "-1;2\n-1;3\n-1;4\n");
    testfiles::WriteFile(dir.Path("late.csv"), "Вес;Au\n1;2\n0;3\n-0,25;4\n");
    testfiles::WriteZip(dir.Path("book.xlsx"),
                        testfiles::XlsxParts({testfiles::Worksheet(
                            "<row r=\"1\"><c r=\"C1\"><v>2</v></c><c r=\"D1\"><v>1</v></c></row>"
                            "<row r=\"2\"><c r=\"C2\"><v>-3.5</v></c><c r=\"D2\"><v>1</v></c>"
                            "</row>")}));
    const QString fix =
        "исправьте вес в файле или укажите другой столбец веса; загруженные раньше данные не "
        "изменены.";
    struct Case {
        std::string file;
        QString firstRow, weight, content;
        QString place, weightText;
    };
    // The weight is quoted as the locale writes it: the cell of the workbook holds -3.5 and the
    // message says "-3,5". That case also uses columns C and D, so the letter in the message
    // cannot be a fixed A.
    const Case cases[] = {
        {"all.csv", "1", "A", "B", "лист 1, строка 1, столбец A", "-1"},
        {"late.csv", "2", "A", "B", "лист 1, строка 4, столбец A", "-0,25"},
        {"book.xlsx", "1", "C", "D", "лист 1, строка 2, столбец C", "-3,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = QString::fromStdString(dir.Path(c.file));
        const QString message =
            "Генеральная совокупность, файл «" + QString::fromStdString(c.file) + "», " + c.place +
            ": вес " + c.weightText + " меньше нуля: интервал не бывает короче нуля; " + fix;
        reporter.texts.clear();
        Open(form4, path, "1", c.firstRow, c.weight, c.content);
        ASSERT_EQ(reporter.texts.size(), 1);
        EXPECT_EQ(reporter.texts[0].toStdString(), message.toStdString());
        EXPECT_TRUE(Take() == before);
        EXPECT_TRUE(form4.isVisible());

        // The same file and columns again, now straight through the reader that the preview uses,
        // with the default rules. Its text must equal the dialog's message to the letter.
        analysis::AssayRequest request;
        request.path = path;
        request.firstRow = c.firstRow.toInt();
        request.weightColumn = c.weight;
        request.contentColumn = c.content;
        try {
            analysis::ReadAssayRows(request, {});
            // Reached just when the reader returns normally. An exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << "no error";
        } catch (const analysis::AssayCellError& e) {
            EXPECT_EQ(e.Text().toStdString(), message.toStdString());
        }
    }
    EXPECT_TRUE(Take() == before);

    // Above the lower trimming limit the weight is refused; below it, it is missing.
    analysis::AssayRequest request;
    request.path = QString::fromStdString(dir.Path("late.csv"));
    request.firstRow = 2;
    request.weightColumn = "A";
    request.contentColumn = "B";
    analysis::AssayRules rules;
    // -0.25 is below -0.1, so the limit turns it into a missing weight and its row is skipped
    // before the sign could matter. Under the default limit the same cell was refused above.
    rules.trimBelow = -0.1;
    const analysis::AssayRows read = analysis::ReadAssayRows(request, rules);
    // A filler at index 0 and the weights 1 and 0. The rows as read have no closing 0, unlike the
    // buffers that the workspace makes from them.
    EXPECT_EQ(read.rows.weights, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(read.summary.skippedByTrim, 1);
}

}  // namespace

// A sheet filled to the format's last row reads whole on both roads: the end of the data is the
// end of the sheet, and no row past it is asked for.
TEST(ImportToTheLastRow, ASheetOf1048576RowsReadsWhole) {
    constexpr int kRows = 1048576;
    std::string rows;
    rows.reserve(size_t{kRows} * 48);
    for (int r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        // The content follows the row number, so a row that was lost or read twice would shift the
        // values and show in the last one.
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c><c r=\"B" + n + "\"><v>" +
                std::to_string(r % 7) + "</v></c></row>";
    }
    testfiles::TempDir dir;
    const std::string path = dir.Path("full.xlsx");
    testfiles::WriteZip(path, testfiles::XlsxParts({testfiles::Worksheet(rows)}));
    // Lets go of the sheet's text, about 80 bytes for each of a million rows, before the readers
    // need memory of their own.
    rows = std::string();

    // Just the path is set: the defaults are enough to read the weights from A and the contents
    // from B, starting in row 1.
    analysis::ImportRequest request;
    request.path = QString::fromStdString(path);
    const analysis::ImportedRows read = analysis::ReadImport(request);
    ASSERT_EQ(read.Count(), kRows);
    // 1048576 = 7 * 149796 + 4, so the last content is 4. It would be another number if reading
    // had stopped one row early.
    EXPECT_EQ(read.contents.back(), kRows % 7);

    analysis::AssayRequest assay;
    assay.path = request.path;
    const analysis::AssayRows byRules = analysis::ReadAssayRows(assay, {});
    EXPECT_EQ(byRules.summary.rowsRead, kRows);
    // Both readers go over the same sheet, so their vectors must agree element by element, the
    // filler at index 0 included.
    EXPECT_EQ(byRules.rows.contents, read.contents);
    EXPECT_EQ(byRules.rows.weights, read.weights);
}
