// The tab "Ураганные пробы" in the running window set: a workbench's caps, statistics, deciles and
// rules as the tab shows, copies and saves them; a problem and a bad typed list in their place; a
// cap applied and taken off; "Рассчитать" on a worker thread that ends with a table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/project_io.h"
#include "app/topcuttab.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "recording_reporter.h"
#include "ui/importdialog.h"
#include "widgets/filedialogs.h"
#include "window_set.h"
#include "workbook/workbook.h"

namespace {

class Dialogs : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return open; }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return save; }
    bool ConfirmReplace(QWidget*, const QString&) override { return true; }
    std::optional<QString> open, save;
};

// A workbench of 40 samples with a percentile's cap and a threshold's with its interval, the
// bootstrap of the mean, and two of the rules tripped.
analysis::TopCutResult Workbench() {
    analysis::TopCutResult r;
    r.samples = 40;
    r.weight = 52.5;
    r.mean = 1.25;
    r.cv = 1.75;
    r.max = 31.25;
    r.caps = {{9.5, "P97.5", std::nullopt, 2, 3.0, 1.0, 20.0, 1.75, 1.25},
              {12.5, "threshold", analysis::Interval{10.0, 14.5}, 1, 1.5, 1.125, 10.0, 1.75, 1.5}};
    for (int d = 0; d < 10; ++d)
        r.deciles.deciles.push_back({d == 9 ? 55.0 : 5.0, 4, 0.5 * (d + 1)});
    for (int p = 0; p < 10; ++p) r.deciles.percentiles.push_back({5.5, p == 9 ? 0 : 1, 1.0 + p});
    r.deciles.halves = {{0.0, 0, 0.0}, {0.0, 0, 0.0}};
    r.deciles.topDecileOver40 = true;
    r.deciles.topPercentileShort = true;
    r.cumulativeCv = {1.75, 1.5};
    r.bootstrap.resamples = 40;
    r.bootstrap.mean = {1.0, 1.5};
    r.bootstrap.capped = {{0.75, 1.25}, {0.875, 1.375}};
    r.bootstrap.movesMean = {true, false};
    return r;
}

QStringList Row(QTableWidget* table, int row) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return cells;
}

QStringList Headers(QTableWidget* table) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) cells << table->horizontalHeaderItem(c)->text();
    return cells;
}

QList<QStringList> Rows(QTableWidget* table) {
    QList<QStringList> rows = {Headers(table)};
    for (int r = 0; r < table->rowCount(); ++r) rows << Row(table, r);
    return rows;
}

// The rows as a file keeps them: without the empty cells at their ends.
QList<QStringList> AsInAFile(QList<QStringList> rows) {
    for (QStringList& cells : rows)
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
    return rows;
}

// The cells of a file as the workbook reader reads them, without the empty cells at row ends.
QList<QStringList> ReadBack(const QString& path) {
    auto book = workbook::Workbook::Open(path.toStdString());
    QList<QStringList> rows;
    book->ForEachCell(1, [&rows](int row, int col, const workbook::Value& value) {
        while (rows.size() < row) rows << QStringList{};
        QStringList& cells = rows[row - 1];
        while (cells.size() < col) cells << QString();
        cells[col - 1] = platform::VarToStr(value);
    });
    return AsInAFile(rows);
}

class TopCut : public WindowSetTest {
  protected:
    void SetUp() override {
        WindowSetTest::SetUp();
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
        tab = Form1->TopCutTab1;
    }
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // 50 rows of weight 1: contents 1 .. 49 and one of 600, imported into the general
    // population.
    void LoadRows() {
        const QString name = Path("rows.csv");
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 1; i < 50; ++i) file.write("1;" + QByteArray::number(i) + "\n");
        file.write("1;600\n");
        file.close();
        dialogs.open = name;
        Form1->Button5Click();
        Form4->Button1Click();
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
        ASSERT_EQ(Form1->Workspace().Set(DataSetId::General).Rows(), 50);
    }

    // Runs the event loop until `done` holds, at most `seconds`.
    static bool WaitFor(const std::function<bool()>& done, int seconds) {
        QDeadlineTimer deadline(seconds * 1000);
        while (!done() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return done();
    }

    LocaleGuard locale{LocaleGuard::DecimalComma()};
    RecordingReporter reporter;
    Dialogs dialogs;
    QTemporaryDir dir;
    TopCutTab* tab = nullptr;
};

TEST_F(TopCut, IsTheSeventhTabAndShowsAWorkbenchAndACapApplied) {
    ASSERT_EQ(Form1->PageControl1->count(), 7);
    EXPECT_EQ(Form1->PageControl1->tabText(6), "Ураганные пробы");
    EXPECT_TRUE(tab->CapsTable->isHidden());
    EXPECT_TRUE(tab->Summary->text().contains("«Рассчитать»"));
    EXPECT_FALSE(tab->RemoveButton->isEnabled());

    Form1->Workspace().SetTopCut(DataSetId::Sample1, QStringLiteral("12,5"), 40, 7, Workbench());
    // The choices come with the result.
    EXPECT_EQ(tab->DataSet->currentText(), "Выборка 1");
    EXPECT_EQ(tab->Typed->text(), "12,5");
    EXPECT_EQ(tab->Bootstrap->value(), 40);
    EXPECT_EQ(tab->Seed->value(), 7);
    EXPECT_EQ(tab->Summary->text(),
              "Выборка 1: проб 40, наибольшее содержание 31,25; бутстреп среднего: 40 повторов.");

    const QList<QStringList> caps = {
        {"Порог", "Откуда", "Проб выше", "Их вес", "Среднее", "Металла снято, %", "CV до",
         "CV после", "95 % ДИ среднего", "Сдвиг больше неопределённости"},
        {"9,5", "P97,5", "2", "3", "1", "20", "1,75", "1,25", "0,75–1,25", "да"},
        {"12,5", "порог смеси (10–14,5)", "1", "1,5", "1,125", "10", "1,75", "1,5", "0,875–1,375",
         "нет"},
    };
    EXPECT_EQ(Rows(tab->CapsTable), caps);
    QList<QStringList> statistics = {
        {"Показатель", "Без порога"},  {"Проб", "40"}, {"Вес", "52,5"},    {"Среднее", "1,25"},
        {"95 % ДИ среднего", "1–1,5"}, {"CV", "1,75"}, {"Макс.", "31,25"},
    };
    EXPECT_EQ(Rows(tab->StatisticsTable), statistics);
    const QList<QStringList> deciles = Rows(tab->DecilesTable);
    ASSERT_EQ(deciles.size(), 11);
    EXPECT_EQ(deciles[0], (QStringList{"Дециль", "Металл, %", "Проб", "Среднее"}));
    EXPECT_EQ(deciles[10], (QStringList{"10", "55", "4", "5"}));
    const QList<QStringList> percentiles = Rows(tab->PercentilesTable);
    ASSERT_EQ(percentiles.size(), 13);
    EXPECT_EQ(percentiles[1], (QStringList{"91", "5,5", "1", "1"}));
    EXPECT_EQ(percentiles[10], (QStringList{"100", "5,5", "0", "—"}));
    EXPECT_EQ(percentiles[12], (QStringList{"99,5–100", "0", "0", "—"}));
    const QList<QStringList> rules = Rows(tab->RulesTable);
    ASSERT_EQ(rules.size(), 6);
    EXPECT_EQ(rules[1], (QStringList{"верхний дециль содержит больше 40 % металла", "да"}));
    QStringList verdicts;
    for (int r = 1; r < rules.size(); ++r) verdicts << rules[r][1];
    EXPECT_EQ(verdicts, (QStringList{"да", "нет", "нет", "да", "нет"}));
    EXPECT_EQ(tab->CvChart->Values(), (std::vector<double>{1.75, 1.5}));
    // The chart draws its line in the painter's blue.
    const QImage chart = tab->CvChart->grab().toImage();
    bool line = false;
    for (int y = 0; y < chart.height() && !line; ++y)
        for (int x = 0; x < chart.width() && !line; ++x)
            line = chart.pixelColor(x, y) == QColor(0, 0, 160);
    EXPECT_TRUE(line);

    // The second row applied: the workspace keeps its cap, the statistics show it beside the raw.
    tab->CapsTable->selectRow(1);
    ASSERT_TRUE(tab->ApplyButton->isEnabled());
    tab->ApplyButton->click();
    EXPECT_EQ(Form1->Workspace().TopCut().applied, 12.5);
    EXPECT_TRUE(tab->RemoveButton->isEnabled());
    EXPECT_TRUE(tab->Summary->text().contains("применён порог 12,5 (порог смеси)"))
        << tab->Summary->text().toStdString();
    statistics = {
        {"Показатель", "Без порога", "С порогом 12,5"},
        {"Проб", "40", "40"},
        {"Вес", "52,5", "52,5"},
        {"Среднее", "1,25", "1,125"},
        {"95 % ДИ среднего", "1–1,5", "0,875–1,375"},
        {"CV", "1,75", "1,5"},
        {"Макс.", "31,25", "12,5"},
        {"Проб выше порога", "0", "1"},
        {"Металла снято, %", "0", "10"},
    };
    EXPECT_EQ(Rows(tab->StatisticsTable), statistics);
    EXPECT_EQ(tab->CapsTable->currentRow(), 1);

    // "Копировать" and "Сохранить CSV..." give the same rows under their titles.
    QList<QStringList> expected = {{"Ураганные пробы. " + tab->Summary->text()}};
    expected << caps << QStringList{} << QStringList{"Статистика"} << statistics << QStringList{}
             << QStringList{"Децили"} << deciles << QStringList{}
             << QStringList{"Перцентили верхнего дециля"} << percentiles << QStringList{}
             << QStringList{"Правила"} << rules;
    EXPECT_EQ(tab->Tables(), expected);
    tab->CopyButton->click();
    QFile pasted(Path("pasted.txt"));
    ASSERT_TRUE(pasted.open(QIODevice::WriteOnly));
    pasted.write(QApplication::clipboard()->text().toUtf8());
    pasted.close();
    EXPECT_EQ(ReadBack(pasted.fileName()), AsInAFile(expected));
    dialogs.save = Path("topcut");
    tab->SaveCsvButton->click();
    EXPECT_EQ(ReadBack(Path("topcut.csv")), AsInAFile(expected));
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    // A saved and reopened analysis shows the same tables and cap without computing again.
    const project::Analysis captured = project::Capture();
    Form1->Workspace().SetTopCut(DataSetId::General, {}, 0, 1, analysis::TopCutResult{});
    Form1->Workspace().ApplyCap(std::nullopt);
    project::Restore(captured);
    EXPECT_EQ(tab->Tables(), expected);
    EXPECT_EQ(Form1->Workspace().TopCut().applied, 12.5);

    // "Снять" takes the cap off, and the capped column goes.
    tab->RemoveButton->click();
    EXPECT_FALSE(Form1->Workspace().TopCut().applied.has_value());
    EXPECT_EQ(tab->StatisticsTable->columnCount(), 2);
    EXPECT_FALSE(tab->RemoveButton->isEnabled());
}

TEST_F(TopCut, ShowsAProblemAndABadTypedListInPlaceOfTheTables) {
    analysis::TopCutResult problem;
    problem.problem = "нет проб с содержанием";
    Form1->Workspace().SetTopCut(DataSetId::Sample2, {}, 200, 1, problem);
    EXPECT_EQ(tab->Summary->text(), "Выборка 2: нет проб с содержанием");
    for (QTableWidget* table : {tab->CapsTable, tab->StatisticsTable, tab->DecilesTable,
                                tab->PercentilesTable, tab->RulesTable})
        EXPECT_TRUE(table->isHidden());
    EXPECT_EQ(tab->Tables(), (QList<QStringList>{{"Ураганные пробы. Выборка 2: нет проб с "
                                                  "содержанием"},
                                                 {},
                                                 {"Статистика"},
                                                 {},
                                                 {"Децили"},
                                                 {},
                                                 {"Перцентили верхнего дециля"},
                                                 {},
                                                 {"Правила"}}));

    // A typed list that is not one starts nothing and says what is wanted.
    for (const char* typed : {"5;пять", "5;-1"}) {
        tab->Typed->setText(QString::fromUtf8(typed));
        tab->CalculateButton->click();
        EXPECT_FALSE(tab->Running()) << typed;
        EXPECT_TRUE(tab->Summary->text().startsWith("«Свои пороги»: числа больше 0 через «;»"))
            << typed << ": " << tab->Summary->text().toStdString();
    }
    EXPECT_EQ(Form1->Workspace().TopCut().result->problem, "нет проб с содержанием");
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

TEST_F(TopCut, CalculateRunsOnAWorkerAndEndsWithATable) {
    LoadRows();
    tab->Typed->setText(QStringLiteral("40;45,5"));
    tab->Bootstrap->setValue(50);
    tab->CalculateButton->click();
    EXPECT_TRUE(tab->Running());
    EXPECT_FALSE(tab->CalculateButton->isEnabled());
    EXPECT_TRUE(tab->CancelButton->isEnabled());
    ASSERT_TRUE(WaitFor([this] { return !tab->Running(); }, 120));
    EXPECT_TRUE(tab->CalculateButton->isEnabled());
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    const core::TopCutState& state = Form1->Workspace().TopCut();
    ASSERT_TRUE(state.result.has_value());
    EXPECT_TRUE(state.result->problem.empty()) << state.result->problem;
    EXPECT_EQ(state.typed, "40;45,5");
    EXPECT_EQ(state.bootstrap, 50);
    EXPECT_EQ(state.result->samples, 50);
    EXPECT_EQ(state.result->max, 600);
    EXPECT_EQ(state.result->bootstrap.resamples, 50);
    // The six percentiles, then the two typed caps; 40 leaves the ten highest above it.
    ASSERT_EQ(tab->CapsTable->rowCount(), 8);
    EXPECT_EQ(Row(tab->CapsTable, 6).mid(0, 3), (QStringList{"40", "свой", "10"}));
    EXPECT_EQ(Row(tab->CapsTable, 7).mid(0, 2), (QStringList{"45,5", "свой"}));
    EXPECT_EQ(tab->DecilesTable->rowCount(), 10);
    // The top five samples carry 790 of 1825: the top decile holds more than 40 % of the metal.
    EXPECT_EQ(Row(tab->RulesTable, 0)[1], "да");
    EXPECT_EQ(tab->CvChart->Values().size(), 2u);  // k = 0 and 1 (2 % of 50)

    // The typed cap applied, as the workspace reads it.
    tab->CapsTable->selectRow(6);
    tab->ApplyButton->click();
    EXPECT_EQ(Form1->Workspace().TopCut().applied, 40.0);
    // Computed anew without it, the cap stays applied and the line says it is not in the table.
    tab->Typed->setText(QString());
    tab->Bootstrap->setValue(0);
    tab->CalculateButton->click();
    ASSERT_TRUE(WaitFor([this] { return !tab->Running(); }, 120));
    EXPECT_EQ(Form1->Workspace().TopCut().applied, 40.0);
    EXPECT_EQ(tab->CapsTable->rowCount(), 6);
    EXPECT_TRUE(tab->Summary->text().contains("применён порог 40, которого нет среди порогов"))
        << tab->Summary->text().toStdString();
}

}  // namespace
