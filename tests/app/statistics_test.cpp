// The tab "Статистика" in the running window set: the figures of each ticked data set worked out
// by hand, its table of classes, the rule for contents at or below 0, the report's legend from
// the same figures, the tables copied and saved, and an opened analysis showing them again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/project_io.h"
#include "app/reportdialog.h"
#include "app/statisticstab.h"
#include "full_disk.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "project/analysisfile.h"
#include "recording_reporter.h"
#include "ui/importdialog.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"
#include "window_set.h"
#include "workbook/workbook.h"

namespace {

// Answers the file dialogs from two preset names, so no window opens and waits for a user. Load
// fills `open`; a test that saves sets `save` before it clicks the button.
class Dialogs : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return open; }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return save; }
    // The replacement is agreed to at once, which the full-disk test needs because it saves under
    // the name of an existing file.
    bool ConfirmReplace(QWidget*, const QString&) override { return true; }
    std::optional<QString> open, save;
};

using Rows = std::vector<std::pair<const char*, const char*>>;  // weight and content texts

// Fixture with a fresh window set, a reporter that collects error texts and preset dialogs. An
// empty `reporter.texts` is how the tests tell that no step raised an error.
class Statistics : public WindowSetTest {
  protected:
    // The windows come first, then the reporter and dialogs are installed. Both are handed over as
    // pointers to members of this fixture.
    void SetUp() override {
        WindowSetTest::SetUp();
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
    }
    // Undoes SetUp in reverse order. The global pointers are cleared while `reporter` and
    // `dialogs` still exist, since both die with the fixture.
    void TearDown() override {
        platform::SetFileDialogs(nullptr);
        platform::SetErrorReporter(nullptr);
        WindowSetTest::TearDown();
    }
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // Writes the rows as a workbook and imports them into data set 1, 2 or 3 through its dialog,
    // then types the boundaries into its bin grid.
    void Load(int dataSet, const Rows& rows, const std::vector<const char*>& bounds) {
        // The name carries the number of the data set, so a test that loads sets 1 and 3 writes
        // two files and neither overwrites the other.
        const QString name = Path(QStringLiteral("set%1.csv").arg(dataSet));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // QByteArray around the weight makes `+` join texts; on a bare `const char*` it would move
        // the pointer. The pair ("1", "4") becomes the line `1;4`. The semicolon as separator
        // leaves the comma free for decimals.
        for (const auto& [w, c] : rows) file.write(QByteArray(w) + ';' + c + '\n');
        file.close();
        dialogs.open = name;
        // The array is built on each call from the current global form pointers, so it stays right
        // after a window set is created anew. `dataSet` must be 1, 2 or 3, as it is used as an
        // index less one.
        const std::array<analysis::ImportDialog*, 3> forms = {Form4, Form7, Form8};
        analysis::ImportDialog* dialog = forms[static_cast<std::size_t>(dataSet - 1)];
        if (dataSet == 1) Form1->Button5Click();
        if (dataSet == 2) Form1->Button6Click();
        if (dataSet == 3) Form1->Button7Click();
        dialog->Button1Click();
        platform::StringGrid* bins = dataSet == 1   ? Form1->StringGrid4
                                     : dataSet == 2 ? Form1->StringGrid8
                                                    : Form1->StringGrid9;
        // Boundaries go into column 1 from row 1 down, leaving row 0 alone: of "1", "2", "3", "5"
        // the last lands in row 4.
        for (std::size_t k = 0; k < bounds.size(); ++k)
            bins->SetCell(1, static_cast<int>(k) + 1, bounds[k]);
        // The grid's select handler is called directly with the last filled row, 4 for four
        // boundaries.
        if (dataSet == 1) Form1->StringGrid4SelectCell(1, static_cast<int>(bounds.size()));
        if (dataSet == 2) Form1->StringGrid8SelectCell(1, static_cast<int>(bounds.size()));
        if (dataSet == 3) Form1->StringGrid9SelectCell(1, static_cast<int>(bounds.size()));
        // A failed ASSERT leaves only this function and the calling test goes on, so tests check
        // `reporter.texts` again after ticking a box.
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    }
    // Gives one text per column, an empty one where the table has no item, so positions in the
    // list match the columns and callers can index them.
    static QStringList Row(QTableWidget* table, int row) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(row, c) ? table->item(row, c)->text() : QString());
        return cells;
    }
    // Expects a header item in each column; unlike Row it has no fallback for a missing one.
    static QStringList Headers(QTableWidget* table) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->horizontalHeaderItem(c)->text();
        return cells;
    }

    // The expected texts, such as "2,625", need the decimal comma. As a member it is in force
    // before SetUp creates the windows and until after TearDown.
    LocaleGuard locale{LocaleGuard::DecimalComma()};
    RecordingReporter reporter;
    Dialogs dialogs;
    QTemporaryDir dir;
};

// (w, c) = (1, 4) (2, 1) (1, 3) (3, 2) (1, 6), total weight 8, boundaries 1, 2, 3, 5.
// Mean 21/8 = 2,625; variance 19,875/8 = 2,484375, SD 1,57619, CV 1,57619/2,625 = 0,600453.
// Sorted 1 2 3 4 6 with weights 2 3 1 1 1: plotting positions 0,125 0,4375 0,6875 0,8125 0,9375;
// Q1 = 1 + 0,125/0,3125 = 1,4; median = 2 + 0,0625/0,25 = 2,25; Q3 = 3 + 0,0625/0,125 = 3,5.
// Classes: <= 1 holds 1 (weight 2, 25 %), (1, 2] holds 2 (weight 3, 62,5 %), (2, 3] holds 3
// (weight 1, 75 %), (3, 5] holds 4 (weight 1, 87,5 %), and 6 lies above 5 (weight 1).
const Rows kUnequal = {{"1", "4"}, {"2", "1"}, {"1", "3"}, {"3", "2"}, {"1", "6"}};

TEST_F(Statistics, IsTheFifthTabAndShowsTheFiguresOfATickedDataSet) {
    ASSERT_EQ(Form1->PageControl1->count(), 7);
    EXPECT_EQ(Form1->PageControl1->tabText(4), "Статистика");
    StatisticsTab* tab = Form1->StatisticsTab1;
    EXPECT_EQ(tab->SummaryTable->rowCount(), 0);
    // isHidden reads the widget's own flag. isVisible would also be false merely because a parent
    // or the tab page is not on screen.
    EXPECT_FALSE(tab->SummaryHint->isHidden());
    EXPECT_FALSE(tab->ClassesHint->isHidden());

    Load(1, kUnequal, {"1", "2", "3", "5"});
    // Ticking the box is what calculates the data set; loading alone leaves the table empty.
    Form1->CheckBox9->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_TRUE(tab->SummaryHint->isHidden());
    EXPECT_EQ(Headers(tab->SummaryTable),
              (QStringList{"Данные", "n", "Вес", "Среднее", "Ст. откл.", "CV", "Мин.", "Q1",
                           "Медиана", "Q3", "Макс."}));
    ASSERT_EQ(tab->SummaryTable->rowCount(), 1);
    EXPECT_EQ(Row(tab->SummaryTable, 0),
              (QStringList{"Ген. совокупн.", "5", "8", "2,625", "1,57619", "0,600453", "1", "1,4",
                           "2,25", "3,5", "6"}));

    EXPECT_TRUE(tab->ClassesHint->isHidden());
    EXPECT_EQ(Headers(tab->ClassesTable),
              (QStringList{"№", "Граница", "Проб", "Вес", "Накопл., %"}));
    // The last column accumulates weight, not samples: the first class has 2 of 8, so 25, though
    // it holds one sample of five. The row above the last boundary has no number and closes the
    // sum at 100.
    const QList<QStringList> classes = {{"1", "1", "1", "2", "25"},
                                        {"2", "2", "1", "3", "62,5"},
                                        {"3", "3", "1", "1", "75"},
                                        {"4", "5", "1", "1", "87,5"},
                                        {"", "> 5", "1", "1", "100"}};
    ASSERT_EQ(tab->ClassesTable->rowCount(), classes.size());
    for (int r = 0; r < classes.size(); ++r) EXPECT_EQ(Row(tab->ClassesTable, r), classes[r]) << r;

    // Another data set, not calculated: its classes give way to a hint.
    tab->ClassesDataSet->setCurrentIndex(1);
    EXPECT_FALSE(tab->ClassesHint->isHidden());
    EXPECT_TRUE(tab->ClassesTable->isHidden());
    EXPECT_TRUE(tab->ClassesHint->text().startsWith("Выборка 1"));
    // The next calculation shows the classes of a data set that has them.
    Form1->CheckBox9->setChecked(false);
    // setChecked signals only a change of state, so the box has to be unticked first to calculate
    // again.
    Form1->CheckBox9->setChecked(true);
    EXPECT_EQ(tab->ClassesDataSet->currentIndex(), 0);
    EXPECT_FALSE(tab->ClassesTable->isHidden());
}

// (w, c) = (2, 0) (1, -1) (1, 2) (4, 4), boundaries 1, 2, 3.
// Below the first boundary: all four rows, weight 8, mean 17/8 = 2,125; sorted -1 0 2 4 with
// weights 1 2 1 4, positions 0,0625 0,25 0,4375 0,75: median 2 + 0,0625/0,3125 * 2 = 2,4; class 1
// holds 0 and -1 (weight 3 of 8, 37,5 %).
// Left out: (1, 2) and (4, 4), weight 5, mean 3,6; positions 0,1 and 0,6: median
// 2 + 0,4/0,5 * 2 = 3,6; class 1 is empty, class 2 holds 2 (20 %).
TEST_F(Statistics, FollowTheDataSetsRuleForContentsAtOrBelowZeroAndGiveTheLegendItsFigures) {
    Load(1, {{"2", "0"}, {"1", "-1"}, {"1", "2"}, {"4", "4"}}, {"1", "2", "3"});
    struct Case {
        analysis::NonPositiveRule rule;
        // The columns picked below as 1, 2, 3, 6, 8 and 10 of the summary row; column 0 is the
        // name of the data set.
        QStringList summary;  // n, weight, mean, min, median, max
        QStringList class1, class2;
    };
    // Class 2 shows the changed base: its accumulated share is (3 + 1) / 8 = 50 % with all rows,
    // but 1 / 5 = 20 % once 0 and -1 are left out.
    const Case cases[] = {
        {analysis::NonPositiveRule::BelowFirstBound,
         {"4", "8", "2,125", "-1", "2,4", "4"},
         {"1", "1", "2", "3", "37,5"},
         {"2", "2", "1", "1", "50"}},
        {analysis::NonPositiveRule::Exclude,
         {"2", "5", "3,6", "2", "3,6", "4"},
         {"1", "1", "0", "0", "0"},
         {"2", "2", "1", "1", "20"}},
    };
    StatisticsTab* tab = Form1->StatisticsTab1;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rule));
        // The rule is changed in the imported rules without importing again, so both cases run on
        // the same rows. It must be set before the tick that calculates.
        Form4->ImportedRules.nonPositive = c.rule;
        // Does nothing in the first pass; in the second the box is still ticked and would not
        // signal otherwise.
        Form1->CheckBox9->setChecked(false);
        Form1->CheckBox9->setChecked(true);
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
        ASSERT_EQ(tab->SummaryTable->rowCount(), 1);
        const QStringList row = Row(tab->SummaryTable, 0);
        EXPECT_EQ((QStringList{row[1], row[2], row[3], row[6], row[8], row[10]}), c.summary);
        EXPECT_EQ(Row(tab->ClassesTable, 0), c.class1);
        EXPECT_EQ(Row(tab->ClassesTable, 1), c.class2);

        // The report's legend: the same samples, and the mean of the picture to the bit.
        const analysis::Statistics& s = Form1->StatisticsOf[0]->statistics;
        // Comparing bits catches a mean summed a second time in another order, which could differ
        // in the last digit and still print as the same "3,6".
        EXPECT_EQ(std::bit_cast<std::uint64_t>(s.mean),
                  std::bit_cast<std::uint64_t>(Form1->State().MeanContent1));
        const std::vector<report::LegendEntry> legend = app::CurrentLegend();
        ASSERT_EQ(legend.size(), 1u);
        EXPECT_EQ(QString::number(legend[0].count), c.summary[0]);
        EXPECT_EQ(platform::FloatToStr(legend[0].weight), c.summary[1]);
        EXPECT_EQ(platform::FloatToStr(legend[0].mean), c.summary[2]);
    }
}

// Reads a file through the workbook reader and returns its cells as texts, so a saved table is
// checked by what an import would see. Rows and columns arrive counted from 1, and gaps are
// filled: a first cell at row 3, column 2 gives two empty rows and then one empty cell before it.
QList<QStringList> ReadBack(const QString& path) {
    auto book = workbook::Workbook::Open(path.toStdString());
    QList<QStringList> rows;
    book->ForEachCell(1, [&rows](int row, int col, const workbook::Value& value) {
        while (rows.size() < row) rows << QStringList{};
        // Taken only after the loop above, because growing `rows` may move its elements and leave
        // an earlier reference dangling.
        QStringList& cells = rows[row - 1];
        while (cells.size() < col) cells << QString();
        cells[col - 1] = platform::VarToStr(value);
    });
    // Without the empty cells at the rows' ends, which a file does not keep.
    for (QStringList& cells : rows)
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
    return rows;
}

TEST_F(Statistics, CopiedAndSavedTablesHoldEveryCalculatedDataSetAndUntickingTakesOneAway) {
    Load(1, kUnequal, {"1", "2", "3", "5"});
    // Set 2 stays unloaded, so this set must follow directly in row 1 of the summary. None of its
    // contents lies above 4, hence no "> 4" row among its classes.
    Load(3, {{"1", "1"}, {"1", "2"}, {"2", "3"}}, {"2", "4"});
    Form1->CheckBox9->setChecked(true);
    Form1->CheckBox8->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    StatisticsTab* tab = Form1->StatisticsTab1;
    ASSERT_EQ(tab->SummaryTable->rowCount(), 2);
    EXPECT_EQ(tab->SummaryTable->item(1, 0)->text(), "Выборка 2");

    // Sample 2: weights 1 1 2 on 1 2 3, positions 0,125 0,375 0,75: median 2 + 0,125/0,375.
    QList<QStringList> expected = {
        {"Статистика"},
        {"Данные", "n", "Вес", "Среднее", "Ст. откл.", "CV", "Мин.", "Q1", "Медиана", "Q3",
         "Макс."},
        Row(tab->SummaryTable, 0),
        {"Выборка 2", "3", "4", "2,25", "0,829156", "0,368514", "1", "1,5", "2,33333", "3", "3"},
        {},
        {"Классы: Ген. совокупн."},
        {"№", "Граница", "Проб", "Вес", "Накопл., %"},
        {"1", "1", "1", "2", "25"},
        {"2", "2", "1", "3", "62,5"},
        {"3", "3", "1", "1", "75"},
        {"4", "5", "1", "1", "87,5"},
        {"", "> 5", "1", "1", "100"},
        {},
        {"Классы: Выборка 2"},
        {"№", "Граница", "Проб", "Вес", "Накопл., %"},
        {"1", "2", "2", "2", "50"},
        {"2", "4", "1", "2", "100"},
    };
    // The first summary row in `expected` comes from the table itself, as the first test checks
    // its figures; the rest is written out by hand.
    EXPECT_EQ(tab->Tables(), expected);

    tab->CopyButton->click();
    QFile pasted(Path("pasted.txt"));
    ASSERT_TRUE(pasted.open(QIODevice::WriteOnly));
    // The clipboard text goes through a file so that the same reader can split it into cells.
    pasted.write(QApplication::clipboard()->text().toUtf8());
    pasted.close();
    EXPECT_EQ(ReadBack(pasted.fileName()), expected);

    // Given without an extension; the file is then looked for as `statistics.csv`.
    dialogs.save = Path("statistics");
    tab->SaveCsvButton->click();
    QFile saved(Path("statistics.csv"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.read(3) == "\xEF\xBB\xBF");
    saved.close();
    EXPECT_EQ(ReadBack(saved.fileName()), expected);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    // The row and the classes go with the tick itself, with no further calculation asked for.
    Form1->CheckBox8->setChecked(false);
    ASSERT_EQ(tab->SummaryTable->rowCount(), 1);
    EXPECT_EQ(tab->SummaryTable->item(0, 0)->text(), "Ген. совокупн.");
    EXPECT_FALSE(tab->Tables().contains(QStringList{"Классы: Выборка 2"}));
}

// "Сохранить CSV..." on a full disk: the file chosen keeps what it had, and the box names it and
// the cause. The tables are a few hundred bytes, all of them in the write buffer until the end.
TEST_F(Statistics, ASaveOnAFullDiskKeepsTheOldFileAndNamesTheCause) {
    FullDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    const QByteArray old = "Данные;n\r\nпрежняя таблица;1\r\n";
    // The old file has to be there before Fill takes the remaining space.
    ASSERT_TRUE(disk.Put("statistics.csv", old));
    ASSERT_TRUE(disk.Fill());
    // The imported workbook is written to the fixture's temporary directory, not to the full disk.
    Load(1, kUnequal, {"1", "2", "3", "5"});
    Form1->CheckBox9->setChecked(true);
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    dialogs.save = disk.Path("statistics.csv");
    Form1->StatisticsTab1->SaveCsvButton->click();
    ASSERT_EQ(reporter.texts.size(), 1);
    EXPECT_TRUE(reporter.texts[0].startsWith("Файл «statistics.csv» в папке «" +
                                             QFileInfo(dialogs.save.value()).absolutePath() +
                                             "» не записан: на диске нет места."))
        << reporter.texts[0].toStdString();
    QFile kept(disk.Path("statistics.csv"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    // The listing also shows that the failed save left no partial or temporary file beside the old
    // one.
    EXPECT_EQ(disk.Files(), QStringList{"statistics.csv"});
}

TEST_F(Statistics, AnOpenedAnalysisShowsTheFiguresOfItsCalculationsAgain) {
    Load(1, kUnequal, {"1", "2", "3", "5"});
    Form1->CheckBox9->setChecked(true);
    const QList<QStringList> before = Form1->StatisticsTab1->Tables();
    // Guards the comparison at the end from passing on two empty tables. One calculated set gives
    // 11 rows here: title, header, figures, a blank, then the classes' title, header and five
    // rows.
    ASSERT_GT(before.size(), 5);
    project::Save(project::Capture(), Path("a.velmora"));
    // The capture is on disk by now. Form1 and its tab are read afresh afterwards, because
    // pointers into the old windows would be dead.
    DestroyWindowSet();
    CreateWindowSet();
    // The new windows start with no figures, so what the tab shows after Restore can only come
    // from the file.
    EXPECT_EQ(Form1->StatisticsTab1->SummaryTable->rowCount(), 0);
    project::Restore(project::Load(Path("a.velmora")));
    EXPECT_EQ(Form1->StatisticsTab1->Tables(), before);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

}  // namespace
