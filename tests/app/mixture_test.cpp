// The tab "Смесь" in the running window set: a fit's figures, intervals, BIC and thresholds as
// the tab shows, copies and saves them; a problem in their place; "Рассчитать" on a worker
// thread that ends with a table, "Отмена" that stops a long bootstrap, and a run dropped when
// the analysis is replaced or the windows close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <functional>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/mixturetab.h"
#include "app/project_io.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "recording_reporter.h"
#include "ui/importdialog.h"
#include "widgets/filedialogs.h"
#include "window_set.h"
#include "workbook/workbook.h"

namespace {

// Answers the file dialogs without a user: `open` and `save` hold the names to give back, empty
// until a test sets them, and every question about replacing a file is answered yes. A test has to
// set the name before it presses the button that asks for one.
class Dialogs : public platform::FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget*, const QString&) override { return open; }
    std::optional<QString> SaveFileName(QWidget*, const QString&) override { return save; }
    bool ConfirmReplace(QWidget*, const QString&) override { return true; }
    std::optional<QString> open, save;
};

// A fit of two lognormal populations with its bootstrap, EM stopped at its limit, and a k that
// was not fitted.
analysis::MixtureResult TwoPopulations() {
    analysis::MixtureResult r;
    r.samples = 600;
    r.censored = 118;
    r.k = 2;
    // Each component is a share, the logarithm of the median, and σ ln. The figures below hold the
    // median itself, so the two must be changed together: ln 0.7165 here goes with 0.7165 there.
    r.fit.components = {{0.9, std::log(0.7165), 0.5}, {0.1, std::log(3.49), 0.25}};
    r.fit.logLikelihood = -812.125;
    r.fit.bic = 1656.5;
    r.fit.iterations = 1000;
    r.fit.iterationLimit = true;
    r.fit.starts = 9;
    r.fit.startsAtBest = 4;
    // The order is share, median, σ ln, σ lg, mean, standard deviation, CV. σ lg, mean and CV
    // follow from the median and σ ln: 0.5 / ln 10 = 0.2171, 0.7165 × exp(0.125) = 0.8119 and
    // sqrt(exp(0.25) − 1) = 0.5329.
    r.figures = {{0.9, 0.7165, 0.5, 0.2171, 0.8119, 0.4264, 0.5329},
                 {0.1, 3.49, 0.25, 0.1086, 3.6, 0.9, 0.2540}};
    // The boundary, then two fractions that the tab shows as percentages: 0.031 of the lower
    // population above it becomes "3,1" and 0.125 of the upper one below it "12,5".
    r.thresholds = {{2.5, 0.031, 0.125}};
    r.logLikelihoodOfK = {{1, -900.5}, {2, -812.125}};
    r.bicOfK = {{1, 1813.8}, {2, 1656.5}};
    // k = 3 has a reason here and no entry in the two maps above, so its row shows dashes and
    // carries this text as the note.
    r.problemOfK = {{3, "совокупность 3 не получает веса"}};
    r.bootstrapAsked = 50;
    r.bootstrapDone = 49;
    // One set per population, in the order of the figures. The sixth interval belongs to the
    // standard deviation, which has no row on the logarithmic axis; the missing CV interval of the
    // second population has to appear as a dash.
    r.intervals = {
        {{0.85, 0.95},
         {0.6, 0.8},
         {0.45, 0.55},
         {0.19, 0.24},
         {0.7, 0.9},
         {0.4, 0.5},
         analysis::Interval{0.5, 0.6}},
        {{0.05, 0.15}, {3.1, 3.9}, {0.2, 0.3}, {0.08, 0.13}, {3.2, 4}, {0.8, 1}, std::nullopt}};
    r.thresholdIntervals = {analysis::Interval{2.25, 2.75}};
    return r;
}

// A cell without an item gives an empty string, so a gap in the table fails as a difference
// between texts and does not stop the test on a null pointer.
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

// The rows as a file keeps them: without the empty cells at their ends.
QList<QStringList> AsInAFile(QList<QStringList> rows) {
    // Works on its own copy of the rows. A row of empty cells shrinks to an empty list but stays
    // in its place, so the blank lines between the tables still count; {"1", "-900,5", "1813,8",
    // ""} just loses its last cell.
    for (QStringList& cells : rows)
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
    return rows;
}

// The cells of a file as the workbook reader reads them, without the empty cells at row ends.
QList<QStringList> ReadBack(const QString& path) {
    auto book = workbook::Workbook::Open(path.toStdString());
    QList<QStringList> rows;
    // Rows and columns count from 1. The lists grow up to the position of each cell, so whatever
    // the reader skips stays as an empty row or cell: a first cell at row 3, column 2 makes three
    // rows and pads the third to two cells.
    book->ForEachCell(1, [&rows](int row, int col, const workbook::Value& value) {
        while (rows.size() < row) rows << QStringList{};
        QStringList& cells = rows[row - 1];
        while (cells.size() < col) cells << QString();
        cells[col - 1] = platform::VarToStr(value);
    });
    return AsInAFile(rows);
}

class Mixture : public WindowSetTest {
  protected:
    // The base set-up runs first because the tab is taken from Form1, which belongs to the window
    // set.
    void SetUp() override {
        WindowSetTest::SetUp();
        platform::SetErrorReporter(&reporter);
        platform::SetFileDialogs(&dialogs);
        tab = Form1->MixtureTab1;
    }
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // 80 rows of two lognormal populations, at the normal quantiles of their ranks: 60 around
    // 0,5 (σ ln 0,4) and 20 around 5 (σ ln 0,3), imported into the general population.
    void LoadTwoPopulations() {
        const QString name = Path("two.csv");
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Φ(mid) = 0.5 · erfc(−mid / √2) rises with mid, so the half that holds the quantile is
        // known at each step. The bracket of 12 halved 80 times is finer than a double can tell
        // apart. p must lie well inside (0, 1) for the answer to fall within ±6.
        auto quantile = [](double p) {  // by bisection of erfc, enough for a fixture
            double low = -6, high = 6;
            for (int i = 0; i < 80; ++i) {
                const double mid = (low + high) / 2;
                (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? low : high) = mid;
            }
            return low;
        };
        // Each row is a weight of 1 and a content, with no heading. Ranks are taken at (i + 0.5) /
        // 60, which keeps them off 0 and 1: the first is 0.0083 with quantile −2.394, so its
        // content is 0.5 × exp(−0.958) = 0.192.
        for (int i = 0; i < 60; ++i)
            file.write(
                "1;" +
                platform::FloatToStr(0.5 * std::exp(0.4 * quantile((i + 0.5) / 60))).toUtf8() +
                "\n");
        for (int i = 0; i < 20; ++i)
            file.write("1;" +
                       platform::FloatToStr(5 * std::exp(0.3 * quantile((i + 0.5) / 20))).toUtf8() +
                       "\n");
        // Closing writes out what QFile still buffers; the import below opens the file by name and
        // has to find all 80 rows.
        file.close();
        dialogs.open = name;
        Form1->Button5Click();
        Form4->Button1Click();
        ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
        ASSERT_EQ(Form1->Workspace().Set(DataSetId::General).Rows(), 80);
    }

    // Runs the event loop until `done` holds, at most `seconds`.
    static bool WaitFor(const std::function<bool()>& done, int seconds) {
        // Returns as soon as `done` holds, so a generous limit costs time just when something
        // fails. The condition is asked once more after the loop, and one that came true in the
        // last pass still counts.
        QDeadlineTimer deadline(seconds * 1000);
        while (!done() && !deadline.hasExpired()) {
            // What the worker thread sends to the window thread is delivered here; a plain sleep
            // would leave the tab waiting for its result.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return done();
    }

    // Set before SetUp builds the windows, because the expected texts and the written files use
    // the decimal comma.
    LocaleGuard locale{LocaleGuard::DecimalComma()};
    RecordingReporter reporter;
    Dialogs dialogs;
    QTemporaryDir dir;
    // Points into the current window set. After DestroyWindowSet it must be read from Form1 again
    // before any use.
    MixtureTab* tab = nullptr;
};

TEST_F(Mixture, IsTheSixthTabAndShowsAFitsFiguresIntervalsAndThresholds) {
    ASSERT_EQ(Form1->PageControl1->count(), 7);
    EXPECT_EQ(Form1->PageControl1->tabText(5), "Смесь");
    EXPECT_TRUE(tab->SourceNote->text().contains("«Популяции»"));
    EXPECT_TRUE(tab->PopulationsTable->isHidden());
    EXPECT_TRUE(tab->Summary->text().contains("«Рассчитать»"));

    // The arguments after the data set are the asked k (0 for "авто"), the number of resamples and
    // the seed. The checks follow without running the event loop, so the tab has to refresh within
    // this call.
    Form1->Workspace().SetMixture(DataSetId::Sample1, 0, 50, 7, TwoPopulations());
    // The choices come with the result.
    EXPECT_EQ(tab->DataSet->currentText(), "Выборка 1");
    EXPECT_EQ(tab->Populations->currentText(), "авто");
    EXPECT_EQ(tab->Bootstrap->value(), 50);
    EXPECT_EQ(tab->Seed->value(), 7);
    const QString summary = tab->Summary->text();
    EXPECT_TRUE(
        summary.startsWith("Выборка 1: k = 2 (авто, по наименьшему BIC), проб 600, из "
                           "них ниже предела обнаружения 118"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("достигли стартов: 4 из 9")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("бутстреп: 49 из 50")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("пределом в 1000 итераций")) << summary.toStdString();

    // Shares are shown as percentages and each population takes two columns, value and interval.
    // The second CV has no interval, hence the dash.
    const QList<QStringList> populations = {
        {"Показатель", "Совок. 1", "95 % ДИ", "Совок. 2", "95 % ДИ"},
        {"Доля, %", "90", "85–95", "10", "5–15"},
        {"Медиана", "0,7165", "0,6–0,8", "3,49", "3,1–3,9"},
        {"σ ln", "0,5", "0,45–0,55", "0,25", "0,2–0,3"},
        {"σ lg", "0,2171", "0,19–0,24", "0,1086", "0,08–0,13"},
        {"Среднее", "0,8119", "0,7–0,9", "3,6", "3,2–4"},
        {"CV", "0,5329", "0,5–0,6", "0,254", "—"},
    };
    EXPECT_EQ(Headers(tab->PopulationsTable), populations[0]);
    ASSERT_EQ(tab->PopulationsTable->rowCount(), 6);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(Row(tab->PopulationsTable, r), populations[r + 1]);
    const QList<QStringList> likelihood = {
        {"k", "ln L", "BIC", "Примечание"},
        {"1", "-900,5", "1813,8", ""},
        {"2", "-812,125", "1656,5", "выбрано"},
        {"3", "—", "—", "совокупность 3 не получает веса"},
    };
    EXPECT_EQ(Headers(tab->LikelihoodTable), likelihood[0]);
    ASSERT_EQ(tab->LikelihoodTable->rowCount(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Row(tab->LikelihoodTable, r), likelihood[r + 1]);
    const QList<QStringList> thresholds = {
        {"Между", "Порог", "95 % ДИ", "Нижняя выше, %", "Верхняя ниже, %"},
        {"1 и 2", "2,5", "2,25–2,75", "3,1", "12,5"},
    };
    EXPECT_EQ(Headers(tab->ThresholdsTable), thresholds[0]);
    EXPECT_EQ(Row(tab->ThresholdsTable, 0), thresholds[1]);

    // "Копировать" and "Сохранить CSV..." give the same rows under their titles.
    QList<QStringList> expected = {{"Смесь. " + summary}};
    // An empty row separates the blocks, and each table after the first has its title in a row of
    // its own. The same list is compared with the clipboard, the file and the restored analysis.
    expected << populations << QStringList{} << QStringList{"Пороги"} << thresholds << QStringList{}
             << QStringList{"Число совокупностей"} << likelihood;
    EXPECT_EQ(tab->Tables(), expected);
    // The clipboard text goes through a file and the workbook reader, so separators and line ends
    // are checked the way a spreadsheet would meet them and not as one long string.
    tab->CopyButton->click();
    QFile pasted(Path("pasted.txt"));
    ASSERT_TRUE(pasted.open(QIODevice::WriteOnly));
    pasted.write(QApplication::clipboard()->text().toUtf8());
    pasted.close();
    // The reader takes "-900,5" and the like as numbers and gives them back as it shows them.
    EXPECT_EQ(ReadBack(pasted.fileName()), AsInAFile(expected));
    dialogs.save = Path("mixture");
    tab->SaveCsvButton->click();
    QFile saved(Path("mixture.csv"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The UTF-8 byte order mark comes first. The name was given as "mixture", so finding
    // "mixture.csv" also shows that the extension is added.
    EXPECT_TRUE(saved.read(3) == "\xEF\xBB\xBF");
    saved.close();
    EXPECT_EQ(ReadBack(saved.fileName()), AsInAFile(expected));
    EXPECT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    // A saved and reopened analysis shows the same tables without fitting again.
    const project::Analysis captured = project::Capture();
    // Replaces the shown result with an empty one for another data set; otherwise the comparison
    // after Restore would pass even if Restore did nothing.
    Form1->Workspace().SetMixture(DataSetId::General, 1, 0, 1, analysis::MixtureResult{});
    project::Restore(captured);
    EXPECT_EQ(tab->Tables(), expected);
    EXPECT_EQ(tab->DataSet->currentText(), "Выборка 1");
}

TEST_F(Mixture, ShowsTheLinearAxisNoThresholdAndAProblemInPlaceOfTheTables) {
    analysis::MixtureResult linear;
    linear.axis = XScale::Linear;
    linear.samples = 40;
    linear.k = 2;
    linear.fit.components = {{0.5, 1, 0.5}, {0.5, 1.2, 2}};
    linear.fit.starts = linear.fit.startsAtBest = 3;
    // On the linear axis the σ ln and σ lg places are zero and get no rows; mean, standard
    // deviation and CV are shown instead. The second CV is absent and becomes a dash.
    linear.figures = {{0.5, 1, 0, 0, 1, 0.5, 0.5}, {0.5, 1.2, 0, 0, 1.2, 2, std::nullopt}};
    linear.thresholds = {{std::nullopt, 0, 0}};
    linear.logLikelihoodOfK = {{2, -50}};
    // BIC = −2 ln L + parameters × ln n. Two populations have five parameters (two means, two
    // deviations, one share), so 100 + 5 × ln 40 = 118.4.
    linear.bicOfK = {{2, 118.4}};
    // k is asked as 2 here, which the summary calls "задано", and with no resamples the interval
    // columns disappear: three columns instead of five.
    Form1->Workspace().SetMixture(DataSetId::General, 2, 0, 1, linear);
    EXPECT_TRUE(tab->Summary->text().contains("k = 2 (задано)"));
    EXPECT_TRUE(tab->Summary->text().contains("без бутстрепа"));
    EXPECT_FALSE(tab->Summary->text().contains("итераций"));
    EXPECT_EQ(Headers(tab->PopulationsTable), (QStringList{"Показатель", "Совок. 1", "Совок. 2"}));
    ASSERT_EQ(tab->PopulationsTable->rowCount(), 4);
    EXPECT_EQ(Row(tab->PopulationsTable, 1), (QStringList{"Среднее", "1", "1,2"}));
    EXPECT_EQ(Row(tab->PopulationsTable, 2), (QStringList{"Ст. откл.", "0,5", "2"}));
    EXPECT_EQ(Row(tab->PopulationsTable, 3), (QStringList{"CV", "0,5", "—"}));
    EXPECT_EQ(Row(tab->ThresholdsTable, 0), (QStringList{"1 и 2", "нет порога", "0", "0"}));

    analysis::MixtureResult problem;
    problem.problem =
        "для трёх совокупностей нужно не меньше 9 проб, а их 5: загрузите больше "
        "проб или выберите меньше совокупностей";
    problem.samples = 5;
    Form1->Workspace().SetMixture(DataSetId::Sample2, 3, 200, 1, problem);
    EXPECT_EQ(tab->Summary->text(), "Выборка 2: " + QString::fromStdString(problem.problem));
    EXPECT_TRUE(tab->PopulationsTable->isHidden());
    EXPECT_TRUE(tab->ThresholdsTable->isHidden());
    // The block titles remain when there is a problem, with nothing between them but the empty
    // rows.
    EXPECT_EQ(
        tab->Tables(),
        (QList<QStringList>{
            {"Смесь. " + tab->Summary->text()}, {}, {"Пороги"}, {}, {"Число совокупностей"}}));
}

TEST_F(Mixture, CalculateFitsOnAWorkerAndEndsWithATable) {
    LoadTwoPopulations();
    tab->Populations->setCurrentIndex(0);
    tab->Bootstrap->setValue(20);
    // The click only starts the fit. The state checked next is the one the tab takes on inside the
    // click, before any event is processed.
    tab->CalculateButton->click();
    // While it runs no second run can start, and "Отмена" can be pressed.
    EXPECT_TRUE(tab->Running());
    EXPECT_FALSE(tab->CalculateButton->isEnabled());
    EXPECT_TRUE(tab->CancelButton->isEnabled());
    ASSERT_TRUE(WaitFor([this] { return !tab->Running(); }, 120));
    EXPECT_TRUE(tab->CalculateButton->isEnabled());
    EXPECT_FALSE(tab->CancelButton->isEnabled());
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();

    const core::MixtureState& state = Form1->Workspace().Mixture();
    ASSERT_TRUE(state.result.has_value());
    EXPECT_EQ(state.bootstrap, 20);
    EXPECT_TRUE(state.result->problem.empty()) << state.result->problem;
    EXPECT_EQ(state.result->samples, 80);
    // The two populations of the rows, at their medians.
    ASSERT_EQ(state.result->k, 2);
    // Populations come in order of rising median. The file has 20 of its 80 rows around 5, hence
    // the share 0.25 of the second.
    EXPECT_NEAR(state.result->figures[0].median, 0.5, 0.05);
    EXPECT_NEAR(state.result->figures[1].median, 5, 0.5);
    EXPECT_NEAR(state.result->figures[1].share, 0.25, 0.02);
    ASSERT_EQ(state.result->intervals.size(), 2u);
    EXPECT_TRUE(tab->Summary->text().startsWith(
        QStringLiteral("Ген. совокупн.: k = %1 (авто").arg(state.result->k)));
    EXPECT_EQ(tab->PopulationsTable->rowCount(), 6);
    // One column for the names and a value with its interval for each population: 1 + 2 × 2 = 5
    // when k is 2.
    EXPECT_EQ(tab->PopulationsTable->columnCount(), 1 + 2 * state.result->k);
    EXPECT_EQ(tab->LikelihoodTable->rowCount(), 4);

    // "Показать на графике" goes to the workspace, which the picture reads.
    tab->ShowOnGraph->setChecked(true);
    EXPECT_TRUE(Form1->Workspace().Mixture().showOnGraph);
}

TEST_F(Mixture, CancelStopsALongBootstrapAndKeepsTheResultBefore) {
    LoadTwoPopulations();
    tab->Populations->setCurrentIndex(1);  // k = 1: quick resamples, many of them
    tab->Bootstrap->setValue(100000);
    tab->CalculateButton->click();
    // Waits for the first progress so that "Отмена" meets a run already under way and not one that
    // has barely started.
    ASSERT_TRUE(WaitFor([this] { return tab->Progress->value() > 0; }, 60));
    EXPECT_TRUE(tab->Running());
    tab->CancelButton->click();
    // Cancelling is a request: the run ends once the worker has noticed it and the event loop has
    // brought the news. No result existed before this run, so none may be there afterwards.
    ASSERT_TRUE(WaitFor([this] { return !tab->Running(); }, 30));
    EXPECT_FALSE(Form1->Workspace().Mixture().result.has_value());
    EXPECT_TRUE(tab->Summary->text().contains("расчёт отменён"))
        << tab->Summary->text().toStdString();
    EXPECT_TRUE(tab->CalculateButton->isEnabled());
    ASSERT_TRUE(reporter.texts.isEmpty()) << reporter.texts.join("\n").toStdString();
}

// A new or opened analysis drops the run of the one before; the windows closing while a fit
// runs wait for it to stop.
TEST_F(Mixture, ARunIsDroppedWhenTheAnalysisIsReplacedOrTheWindowsClose) {
    LoadTwoPopulations();
    tab->Populations->setCurrentIndex(1);
    tab->Bootstrap->setValue(100000);
    tab->CalculateButton->click();
    ASSERT_TRUE(tab->Running());
    // Unlike "Отмена", this frees the tab at once, with no pass of the event loop in between.
    tab->Abandon();
    EXPECT_FALSE(tab->Running());
    EXPECT_TRUE(tab->CalculateButton->isEnabled());
    // Its result, queued or not, never reaches the workspace.
    WaitFor([] { return false; }, 1);
    EXPECT_FALSE(Form1->Workspace().Mixture().result.has_value());

    tab->CalculateButton->click();
    ASSERT_TRUE(tab->Running());
    // Destroys the windows with the second run still going; `tab` is not used after this line.
    DestroyWindowSet();
    EXPECT_EQ(Form1, nullptr);
    CreateWindowSet();
}

}  // namespace
