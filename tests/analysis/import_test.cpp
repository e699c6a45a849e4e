#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <filesystem>
#include <optional>

#include "analysis/importdialog.h"
#include "locale_guard.h"
#include "platform/errors.h"
#include "platform/filedialogs.h"
#include "platform/stringgrid.h"
#include "recording_reporter.h"

namespace {

const QString kFixtures = QString(VELMORA_FIXTURES) + "/import/";

// Answers the open-file dialog with a fixed path, or cancels.
class ScriptedDialogs : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override {
        ++opened;
        return answer;
    }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return {}; }
    bool ConfirmReplace(QWidget*, const QString&) override { return false; }
    std::optional<QString> answer;
    int opened = 0;
};

int OpenFileCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// The data grids, row counts and buffers of the three data sets, and the three dialogs.
class Import : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
        for (int d = 0; d < 3; ++d) {
            grids[d].SetOptions(1999);
            links.grids[d] = &grids[d];
            links.weights[d] = &weights[d];
            links.contents[d] = &contents[d];
        }
        links.rowCounts = {&form4.DataRows1, &form4.DataRows2, &form4.DataRows3};
        form4.Links = links;
        form7.Links = links;
        form8.Links = links;
    }
    void TearDown() override {
        platform::SetErrorReporter(nullptr);
        platform::SetFileDialogs(nullptr);
    }

    // Fills the dialog's boxes and presses "Открыть" as the user would.
    void Open(analysis::ImportDialog& dialog, const QString& file, const QString& sheet,
              const QString& firstRow, const QString& weight = "A", const QString& content = "B") {
        dialog.show();
        dialog.Edit3->setText(sheet);
        dialog.Edit4->setText(firstRow);
        dialog.Edit1->setText(weight);
        dialog.Edit2->setText(content);
        dialogs.answer = file.isEmpty() ? std::nullopt : std::optional<QString>(file);
        dialog.Button1->click();
    }

    QStringList Column(int d, int col) const {
        QStringList out;
        for (int r = 0; r < grids[d].RowCount(); ++r) out << grids[d].Cell(col, r);
        return out;
    }

    // Everything an import may change, to compare before and after a failure.
    struct Snapshot {
        std::array<QStringList, 9> columns;
        std::array<int, 3> rows, counts;
        std::array<std::vector<double>, 3> weights, contents;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() const {
        Snapshot s;
        for (int d = 0; d < 3; ++d) {
            for (int c = 0; c < 3; ++c) s.columns[d * 3 + c] = Column(d, c);
            s.rows[d] = grids[d].RowCount();
            s.counts[d] = *links.rowCounts[d];
            s.weights[d] = weights[d];
            s.contents[d] = contents[d];
        }
        return s;
    }

    RecordingReporter reporter;
    ScriptedDialogs dialogs;
    std::array<platform::StringGrid, 3> grids;
    std::array<std::vector<double>, 3> weights, contents;
    analysis::ImportLinks links;
    TForm4 form4;
    TForm7 form7;
    TForm8 form8;
};

class ImportEachFormat : public Import, public ::testing::WithParamInterface<const char*> {
  protected:
    QString File() const { return kFixtures + "import." + GetParam(); }
};

TEST_P(ImportEachFormat, ReadsFromTheFirstRowToTheFirstEmptyWeight) {
    Open(form4, File(), "1", "3");
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_FALSE(form4.isVisible());

    // A number, a formula, texts with a decimal comma, a truth value, an empty content; the empty
    // weight in row 8 ends the data.
    EXPECT_EQ(form4.DataRows1, 5);
    EXPECT_EQ(grids[0].RowCount(), 6);
    EXPECT_EQ(grids[0].ColCount(), 3);
    EXPECT_EQ(Column(0, 0), QStringList({"№", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(Column(0, 1), QStringList({"Интерв.", "1", "2", "2,5", "-1", "1,5"}));
    EXPECT_EQ(Column(0, 2), QStringList({"Сод.", "0,5", "1,5", "0,75", "3", "0"}));
    EXPECT_EQ(weights[0], (std::vector<double>{0, 1, 2, 2.5, -1, 1.5, 0}));
    EXPECT_EQ(contents[0], (std::vector<double>{0, 0.5, 1.5, 0.75, 3, 0, 0}));

    // Data sets never loaded get a one-row grid whose header row is an ordinary row.
    for (int d : {1, 2}) {
        EXPECT_EQ(grids[d].RowCount(), 1);
        EXPECT_EQ(grids[d].FixedRows(), 0);
        EXPECT_EQ(grids[d].Cell(1, 0), "Интерв.");
        EXPECT_EQ(grids[d].Cell(2, 0), "Сод.");
        EXPECT_EQ(grids[d].Cell(0, 0), "");
        EXPECT_EQ(weights[d].size(), 2u);
    }
}

// Workbooks with several sheets (a text file has one).
using ImportEachWorkbook = ImportEachFormat;

TEST_P(ImportEachWorkbook, FailuresChangeNothingAndNameTheFileAndPlace) {
    Open(form4, kFixtures + "import.ods", "2", "1");  // something loaded before
    ASSERT_TRUE(reporter.texts.isEmpty());
    const Snapshot before = Take();
    const int filesOpen = OpenFileCount();

    struct Case {
        const char* sheet;
        const char* firstRow;
        const char* weight;
        const char* content;
        QStringList mustContain;
    };
    const Case cases[] = {
        {"3", "1", "A", "B", {"row 2, column A", "' '"}},      // a blank weight
        {"4", "1", "A", "B", {"row 2, column B", "'abc'"}},    // a text content
        {"5", "1", "A", "B", {"row 2, column B", "#DIV/0!"}},  // an error value
        {"9", "1", "A", "B", {"9"}},                           // no such sheet
        {"1", "3", "a", "B", {"weight column"}},               // lower-case letter
        {"1", "3", "A", "BB", {"content column"}},             // two letters
        {"1", "0", "A", "B", {"first row"}},                   // row below 1
    };
    for (const Case& c : cases) {
        reporter.texts.clear();
        form7.show();
        Open(form4, File(), c.sheet, c.firstRow, c.weight, c.content);
        ASSERT_EQ(reporter.texts.size(), 1) << c.sheet;
        const QString& text = reporter.texts[0];
        EXPECT_TRUE(text.contains(File())) << text.toStdString();
        for (const QString& part : c.mustContain)
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
        EXPECT_TRUE(Take() == before) << text.toStdString();
        EXPECT_TRUE(form4.isVisible()) << "the dialog stays open after a failure";
        EXPECT_EQ(OpenFileCount(), filesOpen) << "the workbook is closed";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportEachFormat, ::testing::Values("xlsx", "ods", "xls", "csv"));
INSTANTIATE_TEST_SUITE_P(Formats, ImportEachWorkbook, ::testing::Values("xlsx", "ods", "xls"));

TEST_F(Import, TenRowsFromTheFirstRow) {
    Open(form4, kFixtures + "import.xlsx", "2", "1");
    ASSERT_TRUE(reporter.texts.isEmpty());
    EXPECT_EQ(form4.DataRows1, 10);
    EXPECT_EQ(grids[0].RowCount(), 11);
    EXPECT_EQ(grids[0].Cell(0, 10), "10");
    EXPECT_EQ(grids[0].Cell(1, 10), "10");
    EXPECT_EQ(grids[0].Cell(2, 10), "2,5");
}

TEST_F(Import, TextNumbersFollowTheLocale) {
    LocaleGuard point(LocaleGuard::DecimalPoint());
    Open(form4, kFixtures + "import.xlsx", "1", "3");
    ASSERT_EQ(reporter.texts.size(), 1);
    EXPECT_TRUE(reporter.texts[0].contains("row 5, column A")) << reporter.texts[0].toStdString();
    EXPECT_TRUE(reporter.texts[0].contains("'2,5'"));
    EXPECT_EQ(form4.DataRows1, 0);
}

TEST_F(Import, EmptyFirstRowLoadsNoRows) {
    Open(form4, kFixtures + "import.xlsx", "1", "2");
    ASSERT_TRUE(reporter.texts.isEmpty());
    EXPECT_EQ(form4.DataRows1, 0);
    EXPECT_EQ(grids[0].RowCount(), 1);
    EXPECT_EQ(grids[0].Cell(1, 0), "Интерв.");
    EXPECT_EQ(grids[0].Cell(2, 0), "Сод.");
}

TEST_F(Import, EachDialogFillsItsOwnDataSet) {
    // "Открыть Excel" of the general population pressed last...
    Open(form4, kFixtures + "import.xlsx", "2", "1");
    // ...then "Открыть" in sample 1's dialog still fills sample 1.
    Open(form7, kFixtures + "import.xlsx", "1", "3");
    ASSERT_TRUE(reporter.texts.isEmpty());
    EXPECT_EQ(form4.DataRows1, 10);
    EXPECT_EQ(form4.DataRows2, 5);
    EXPECT_EQ(form4.DataRows3, 0);
    EXPECT_EQ(grids[0].RowCount(), 11);
    EXPECT_EQ(grids[0].Cell(1, 10), "10");
    EXPECT_EQ(grids[1].Cell(1, 3), "2,5");
    EXPECT_EQ(weights[1][3], 2.5);
    EXPECT_EQ(weights[0].size(), 7u);  // the general buffers follow the target's count
    EXPECT_FALSE(form7.isVisible());

    Open(form8, kFixtures + "import.csv", "1", "3");
    EXPECT_EQ(form4.DataRows3, 5);
    EXPECT_EQ(grids[2].Cell(2, 2), "1,5");
}

TEST_F(Import, ShorterImportHidesOldRowsAndKeepsTheirTexts) {
    Open(form4, kFixtures + "import.xlsx", "2", "1");
    Open(form4, kFixtures + "import.xlsx", "1", "3");
    EXPECT_EQ(grids[0].RowCount(), 6);
    EXPECT_EQ(grids[0].Cell(1, 9), "9");  // hidden, stored
}

TEST_F(Import, CancelHidesTheDialogAndChangesNothing) {
    const Snapshot before = Take();
    Open(form4, QString(), "1", "3");
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_FALSE(form4.isVisible());
    EXPECT_TRUE(reporter.texts.isEmpty());
    EXPECT_TRUE(Take() == before);
}

TEST_F(Import, BadNumbersInTheDialogFailBeforeTheFileIsAsked) {
    Open(form4, kFixtures + "import.xlsx", "x", "3");
    ASSERT_EQ(reporter.texts, QStringList({"'x' is not a valid integer value"}));
    Open(form4, kFixtures + "import.xlsx", "1", "3,5");
    EXPECT_EQ(reporter.texts.last(), "'3,5' is not a valid integer value");
    EXPECT_EQ(dialogs.opened, 0);
}

TEST_F(Import, DamagedFilesFailAndChangeNothing) {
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

}  // namespace
