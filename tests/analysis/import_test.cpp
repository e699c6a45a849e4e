#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <random>

#include "analysis/importdialog.h"
#include "locale_guard.h"
#include "platform/errors.h"
#include "platform/filedialogs.h"
#include "platform/stringgrid.h"
#include "recording_reporter.h"
#include "test_files.h"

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

// Whether this process holds the file open (the first window shown opens font files too).
bool IsOpen(const QString& path) {
    const auto target = std::filesystem::canonical(path.toStdString());
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == target) return true;
    }
    return false;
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

// Hostile files and input: each import shows one error that names the file and what was found
// there, in a message that fits a box, and changes nothing.
TEST_F(Import, HostileFilesAndInputShowOneErrorAndChangeNothing) {
    LocaleGuard comma(LocaleGuard::DecimalComma());
    Open(form4, kFixtures + "import.ods", "2", "1");  // something loaded before
    ASSERT_TRUE(reporter.texts.isEmpty());
    const Snapshot before = Take();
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
    std::mt19937 random(20240611);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string good = testfiles::ReadFile((kFixtures + "import.xlsx").toStdString());
    std::string rows;
    for (int r = 1; r <= 300; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c><c><v>2</v></c></row>";
    testfiles::WriteZip(dir.Path("plain.xlsx"), testfiles::XlsxParts({testfiles::Worksheet(rows)}));
    std::string inflated = testfiles::ReadFile(dir.Path("plain.xlsx"));
    ASSERT_TRUE(testfiles::PatchInflatedSize(inflated, "xl/worksheets/sheet1.xml", 0xFFFFFF00u));
    // A text file whose second row holds a weight of the given text.
    auto csv = [&](const std::string& name, const std::string& weight) {
        return write(name, "1;2\n" + weight + ";3\n");
    };
    const std::string longNumber(100000, '7');
    std::string longWord;
    for (int i = 0; i < 100000; ++i) longWord += "Ж";
    const QString longQuote = QString(40, QChar(0x0416)) + QChar(0x2026);

    struct Case {
        const char* what;
        QString file;
        QString sheet, firstRow;
        QStringList mustContain;
    };
    const QString book = kFixtures + "import.xlsx";  // five sheets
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
             testfiles::WriteCompound(dir.Path("locked.xlsx"),
                                      {{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}});
             return QString::fromStdString(dir.Path("locked.xlsx"));
         }(),
         "1",
         "1",
         {"password"}},
        {"sheet 0", book, "0", "1", {"sheet 0"}},
        {"sheet -1", book, "-1", "1", {"sheet -1"}},
        {"a sheet past the last", book, "6", "1", {"sheet 6"}},
        {"first row 0", book, "1", "0", {"first row 0 is below 1"}},
        {"first row -1", book, "1", "-1", {"first row -1 is below 1"}},
        {"a first row past the sheet", book, "1", "1048577", {"1048577"}},
        {"1e999", csv("big.csv", "1e999"), "1", "1", {"row 2, column A holds '1e999'"}},
        {"nan", csv("nan.csv", "nan"), "1", "1", {"holds 'nan'"}},
        {"inf", csv("inf.csv", "inf"), "1", "1", {"holds 'inf'"}},
        {"--1", csv("minus.csv", "--1"), "1", "1", {"holds '--1'"}},
        {"1,2,3", csv("commas.csv", "\"1,2,3\""), "1", "1", {"holds '1,2,3'"}},
        {"1.5 under a decimal comma", csv("point.csv", "1.5"), "1", "1", {"holds '1.5'"}},
        {"a number of 100,000 digits",
         csv("digits.csv", longNumber),
         "1",
         "1",
         {"holds '" + QString(40, QLatin1Char('7')) + QChar(0x2026) + "'"}},
        {"a word of 100,000 letters",
         csv("word.csv", longWord),
         "1",
         "1",
         {"holds '" + longQuote + "'"}},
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
         {"row 1, column B holds 'INF': 'INF' is not a valid floating point value"}},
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
        std::cout << "  " << c.what << ": " << text.toStdString() << "\n";
        EXPECT_TRUE(text.contains(c.file)) << text.toStdString();
        for (const QString& part : c.mustContain)
            EXPECT_TRUE(text.contains(part)) << text.toStdString();
        EXPECT_LT(text.size(), 300) << "fits an error box";
        EXPECT_TRUE(Take() == before);
        EXPECT_EQ(OpenFileCount(), filesOpen) << "the workbook is closed";
    }
}

// A text file of n rows: weight i, content i / 4 with a decimal comma.
QString WriteLongCsv(const QTemporaryDir& dir, int n) {
    const QString path = dir.filePath("long.csv");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text;
    for (int i = 1; i <= n; ++i)
        text += QByteArray::number(i) + ";" + QByteArray::number(i / 4) +
                (i % 4 ? "," + QByteArray::number(i % 4 * 25) : "") + "\n";
    file.write(text);
    return path;
}

// Every import shows its progress window at once.
class NoQuietWait {
  public:
    NoQuietWait() : saved_(analysis::ImportDialog::QuietWait()) {
        analysis::ImportDialog::SetQuietWait(std::chrono::milliseconds(0));
    }
    ~NoQuietWait() { analysis::ImportDialog::SetQuietWait(saved_); }

  private:
    std::chrono::milliseconds saved_;
};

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
    QTimer poll(&window);
    bool inImport = false;
    int ticksInImport = 0;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++ticks;
        ticksInImport += inImport;
    });
    poll.start(2);

    QString title, label;
    bool modal = false;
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
    EXPECT_EQ(grids[0].Cell(2, kRows - 1), "74999,75");
    EXPECT_EQ(weights[0][kRows], kRows);
    EXPECT_FALSE(form4.isVisible());

    QElapsedTimer clock;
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
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
    EXPECT_TRUE(Take() == before);
    EXPECT_TRUE(form4.isVisible()) << "the dialog stays open for another try";
    EXPECT_EQ(ShownProgressWindow(), nullptr);
    EXPECT_FALSE(IsOpen(file)) << "the workbook is closed";
}

}  // namespace
