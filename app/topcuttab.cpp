/*
 * Runs the top-cut calculation for one data set off the GUI thread and displays its outcome.
 * Calculate copies the inputs out of the workspace and starts a worker, which posts progress and
 * its result back as queued calls; Finish joins the thread and hands the result to the workspace.
 * The workspace's Changed signal then leads to ShowState, which refills controls, tables and
 * chart. A run number and a shared cancel flag tie the two threads together: the flag asks the
 * worker to stop, and the number lets late messages of an ended run be dropped.
 */
#include "app/topcuttab.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/resulttable.h"
#include "core/workspace.h"
#include "graph/topcutlayer.h"
#include "platform/errors.h"

namespace {

// The most resamples the tab asks for.
constexpr int kMaxBootstrap = 100000;

const QString kTypedProblem = QStringLiteral(
    "«Свои пороги»: числа больше 0 через «;», с запятой или точкой, например 5;8;12,5.");

}  // namespace

CumulativeCvView::CumulativeCvView(QWidget* parent) : QWidget(parent) {
    setFixedSize(240, 160);
    setAccessibleName(QStringLiteral("CV после удаления наибольших проб"));
}

// Takes the values over and schedules a repaint; the drawing itself happens later in paintEvent.
void CumulativeCvView::SetValues(std::vector<double> values) {
    values_ = std::move(values);
    update();
}

void CumulativeCvView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The margin of 2 on each side leaves 236 by 156 of the fixed 240 by 160 for the chart.
    graph::PaintCumulativeCv(painter, QRectF(rect()).adjusted(2, 2, -2, -2), values_, font());
}

// Builds all the widgets first, then the connections, and calls ShowState last, because that
// function touches nearly every control, table and label made here.
TopCutTab::TopCutTab(core::Workspace& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
    auto* dataLabel = new QLabel("Данные", this);
    dataLabel->setGeometry(8, 8, 45, 21);
    DataSet = new QComboBox(this);
    DataSet->setGeometry(56, 8, 121, 21);
    DataSet->addItems({DataSetName(DataSetId::General), DataSetName(DataSetId::Sample1),
                       DataSetName(DataSetId::Sample2)});
    DataSet->setAccessibleName("Данные для ураганных проб");
    dataLabel->setBuddy(DataSet);
    auto* typedLabel = new QLabel("Свои пороги", this);
    typedLabel->setGeometry(186, 8, 75, 21);
    Typed = new QLineEdit(this);
    Typed->setGeometry(264, 8, 113, 21);
    Typed->setPlaceholderText(QStringLiteral("5;8;12,5"));
    Typed->setAccessibleName("Свои пороги");
    Typed->setToolTip(
        QStringLiteral("Пороги сверх стандартных, через «;», с запятой или точкой: 5;8;12,5"));
    typedLabel->setBuddy(Typed);
    auto* bootstrapLabel = new QLabel("Бутстреп, B", this);
    bootstrapLabel->setGeometry(386, 8, 69, 21);
    Bootstrap = new QSpinBox(this);
    Bootstrap->setGeometry(458, 8, 65, 21);
    Bootstrap->setRange(0, kMaxBootstrap);
    Bootstrap->setValue(200);
    Bootstrap->setAccessibleName("Число повторов бутстрепа среднего");
    Bootstrap->setToolTip("Повторы бутстрепа для 95 % интервалов среднего; 0 — без интервалов");
    bootstrapLabel->setBuddy(Bootstrap);
    auto* seedLabel = new QLabel("Зерно", this);
    seedLabel->setGeometry(530, 8, 37, 21);
    Seed = new QSpinBox(this);
    Seed->setGeometry(570, 8, 95, 21);
    // The upper end is the largest value a 32-bit int holds, as QSpinBox works with int; ShowState
    // clips larger seeds to it.
    Seed->setRange(0, 2147483647);
    Seed->setValue(1);
    Seed->setAccessibleName("Зерно случайных чисел бутстрепа среднего");
    Seed->setToolTip("С тем же зерном бутстреп даёт те же интервалы");
    seedLabel->setBuddy(Seed);

    CalculateButton = new QPushButton("Рассчитать", this);
    CalculateButton->setGeometry(8, 34, 105, 25);
    Progress = new QProgressBar(this);
    Progress->setGeometry(120, 36, 201, 21);
    // The idle bar has the range 0 to 1 at value 0, which looks empty. A range of 0 to 0 would
    // make Qt show a moving busy bar.
    Progress->setRange(0, 1);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->setAccessibleName("Ход бутстрепа");
    CancelButton = new QPushButton("Отмена", this);
    CancelButton->setGeometry(328, 34, 81, 25);
    CancelButton->setEnabled(false);
    ApplyButton = new QPushButton("Применить", this);
    ApplyButton->setGeometry(420, 34, 105, 25);
    ApplyButton->setToolTip(
        "Порог выбранной строки — как «что, если»: линия на графике, статистика с порогом рядом "
        "с исходной; данные не меняются");
    RemoveButton = new QPushButton("Снять", this);
    RemoveButton->setGeometry(532, 34, 81, 25);
    RemoveButton->setToolTip("Снять применённый порог");

    Summary = new QLabel(this);
    Summary->setGeometry(8, 62, 657, 44);
    Summary->setWordWrap(true);
    Summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    TablesArea = new QScrollArea(this);
    TablesArea->setGeometry(8, 108, 657, 336);
    TablesArea->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    // Title and table are references to the member pointers, so each call sets two members. The
    // tables get no scroll bars of their own, since TablesArea scrolls them all together.
    auto makeTable = [&](const QString& name, QLabel*& title, QTableWidget*& table) {
        title = new QLabel(name, inner);
        table = MakeResultTable(inner, name, QRect());
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->horizontalHeader()->setStretchLastSection(false);
    };
    // Stacks a title over its table; the stretch at the end keeps a short table at the top when
    // its neighbour in the row is taller.
    auto column = [&](QLabel* title, QTableWidget* table) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(title);
        box->addWidget(table);
        box->addStretch(1);
        return box;
    };
    makeTable(QStringLiteral("Пороги"), CapsTitle, CapsTable);
    CapsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    CapsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(CapsTitle);
    layout->addWidget(CapsTable);
    makeTable(QStringLiteral("Статистика"), StatisticsTitle, StatisticsTable);
    CvChart = new CumulativeCvView(inner);
    auto* chartTitle = new QLabel(QStringLiteral("CV после удаления наибольших проб"), inner);
    auto* statisticsRow = new QHBoxLayout;
    statisticsRow->addLayout(column(StatisticsTitle, StatisticsTable));
    auto* chartBox = new QVBoxLayout;
    chartBox->setSpacing(4);
    chartBox->addWidget(chartTitle);
    chartBox->addWidget(CvChart);
    chartBox->addStretch(1);
    statisticsRow->addLayout(chartBox);
    statisticsRow->addStretch(1);
    layout->addLayout(statisticsRow);
    makeTable(QStringLiteral("Децили"), DecilesTitle, DecilesTable);
    makeTable(QStringLiteral("Перцентили верхнего дециля"), PercentilesTitle, PercentilesTable);
    auto* partsRow = new QHBoxLayout;
    partsRow->addLayout(column(DecilesTitle, DecilesTable));
    partsRow->addLayout(column(PercentilesTitle, PercentilesTable));
    partsRow->addStretch(1);
    layout->addLayout(partsRow);
    makeTable(QStringLiteral("Правила"), RulesTitle, RulesTable);
    layout->addWidget(RulesTitle);
    layout->addWidget(RulesTable);
    layout->addStretch(1);
    // The scroll area becomes the owner of inner, which was created without a parent.
    TablesArea->setWidget(inner);

    CopyButton = new QPushButton("Копировать", this);
    CopyButton->setGeometry(8, 450, 105, 25);
    SaveCsvButton = new QPushButton("Сохранить CSV...", this);
    SaveCsvButton->setGeometry(120, 450, 121, 25);

    connect(CalculateButton, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { Calculate(); }); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(ApplyButton, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { ApplySelected(); }); });
    connect(RemoveButton, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { RemoveCap(); }); });
    // Both the current row and the selection are checked, because Qt can keep a current cell when
    // nothing is selected.
    connect(CapsTable, &QTableWidget::itemSelectionChanged, this, [this] {
        ApplyButton->setEnabled(!Running() && CapsTable->currentRow() >= 0 &&
                                !CapsTable->selectedItems().isEmpty());
    });
    // The signal carries a set of bits; changes without the kTopCut bit leave the tab as it is.
    connect(&workspace_, &core::Workspace::Changed, this, [this](unsigned what) {
        if (what & core::kTopCut) ShowState();
    });
    ShowState();
}

// The worker's callbacks hold this, so the thread has to end before the members go.
TopCutTab::~TopCutTab() { Abandon(); }

// Makes the tab match the workspace, so choices typed but not yet calculated are replaced by the
// stored ones. Runs on construction, on a top-cut change and after a cancelled run.
void TopCutTab::ShowState() {
    const core::TopCutState& state = workspace_.TopCut();
    {
        // Listeners to these four controls must not take the refill for a user's edit.
        const QSignalBlocker b1(DataSet), b2(Typed), b3(Bootstrap), b4(Seed);
        DataSet->setCurrentIndex(NumberOf(state.dataSet) - 1);
        Typed->setText(state.typed);
        Bootstrap->setValue(state.bootstrap);
        // The limit is applied before the cast, so a seed of 3000000000 shows as 2147483647 and
        // does not overflow int.
        Seed->setValue(static_cast<int>(std::min<std::uint64_t>(state.seed, 2147483647)));
    }
    if (state.result) {
        ShowText(TopCutTables(state.dataSet, *state.result, state.applied));
        CvChart->SetValues(state.result->cumulativeCv);
        // A negative row means that no row matches the applied cap, and then none is selected.
        const int applied = AppliedCapRow(*state.result, state.applied);
        if (applied >= 0) CapsTable->selectRow(applied);
    } else {
        TopCutText hint;
        hint.summary = QStringLiteral(
            "Выберите данные и B и нажмите «Рассчитать»: пороги по перцентилям, по порогу смеси, "
            "по отрезкам и свои, с децильным анализом металла.");
        ShowText(hint);
        CvChart->SetValues({});
        // ShowText has just stored the hint as the current text. Emptying it keeps the hint out of
        // Tables().
        text_ = {};
    }
    RemoveButton->setEnabled(state.applied.has_value());
    ApplyButton->setEnabled(!Running() && CapsTable->currentRow() >= 0 &&
                            !CapsTable->selectedItems().isEmpty());
}

void TopCutTab::ShowText(const TopCutText& text) {
    // Kept for Tables() and for Finish, which puts the summary back under a cancellation note.
    text_ = text;
    Summary->setText(text.summary);
    FillResultTable(CapsTable, CapsTitle, text.caps, {1, 9});
    FillResultTable(StatisticsTable, StatisticsTitle, text.statistics, {0});
    FillResultTable(DecilesTable, DecilesTitle, text.deciles, {});
    FillResultTable(PercentilesTable, PercentilesTitle, text.percentiles, {});
    FillResultTable(RulesTable, RulesTitle, text.rules, {0, 1});
}

// Everything the worker needs is gathered here, on the GUI thread, and captured by value. Cap text
// that cannot be read stops the call before a run number is taken or a thread is made, so the
// tables shown stay.
void TopCutTab::Calculate() {
    if (Running()) return;
    // Runs before the controls and rows are read, so that what it changes in the workspace goes
    // into this run.
    if (BeforeCalculate) BeforeCalculate();
    Choice choice;
    choice.dataSet = DataSet->currentIndex() + 1;
    choice.typed = Typed->text().trimmed();
    choice.bootstrap = Bootstrap->value();
    choice.seed = static_cast<std::uint64_t>(Seed->value());
    const DataSetId dataSet = DataSetOfNumber(choice.dataSet).value_or(DataSetId::General);
    const std::optional<std::vector<double>> typed = core::ReadTypedCaps(choice.typed);
    if (!typed) {
        Summary->setText(kTypedProblem);
        return;
    }
    // The rows and the caps as they are now; the worker reads nothing of the workspace.
    core::TopCutRows rows = workspace_.TopCutRowsOf(dataSet);
    analysis::TopCutOptions options =
        workspace_.TopCutOptionsOf(dataSet, *typed, choice.bootstrap, choice.seed);
    // A new flag for each run, so an earlier cancellation cannot stop this one. The tab and the
    // worker's callback share its ownership.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const int run = ++run_;
    // Called on the worker, so it touches no widget itself: the bar is updated by a call queued to
    // the tab's thread. The return value answers whether to go on, and turns false once the flag
    // is set.
    auto progress = [this, run, cancel = cancel_](int done, int total) {
        QMetaObject::invokeMethod(
            this,
            [this, run, done, total] {
                // A report may still be queued when its run has been abandoned or a newer one
                // started.
                if (run != run_ || !Running()) return;
                // A total of 0 becomes 1, which avoids the busy bar, and done is held to the same
                // limit.
                Progress->setRange(0, std::max(total, 1));
                Progress->setValue(std::min(done, std::max(total, 1)));
            },
            Qt::QueuedConnection);
        return !cancel->load();
    };
    // The thread object exists from here, so Running() is already true before start() is called.
    thread_.reset(QThread::create(
        [this, run, choice, rows = std::move(rows), options = std::move(options), progress] {
            analysis::TopCutResult result;
            // An exception leaving the thread function would end the program. A standard one
            // becomes the result's problem text and takes the same way back as a normal result.
            try {
                result = analysis::ComputeTopCut(rows.weights, rows.contents, rows.n, rows.holes,
                                                 rows.rule, options, progress);
            } catch (const std::exception& e) {
                result = analysis::TopCutResult{};
                result.problem = e.what();
            }
            // Queued to the tab, so Finish runs on the GUI thread. The inner lambda is mutable
            // because it moves its captured result out.
            QMetaObject::invokeMethod(
                this,
                [this, run, choice, result = std::move(result)]() mutable {
                    Finish(run, choice, std::move(result));
                },
                Qt::QueuedConnection);
        }));
    ShowRunning(true);
    Summary->setText(QStringLiteral("%1: расчёт…").arg(DataSetName(dataSet)));
    thread_->start();
}

// Only asks: the worker sees the flag at its next progress call, and the tab counts as running
// until Finish arrives. The button goes grey at once, as a second press would add nothing.
void TopCutTab::Cancel() {
    if (cancel_) cancel_->store(true);
    CancelButton->setEnabled(false);
}

// Unlike Cancel, blocks until the worker has ended. That cannot deadlock on the worker's messages,
// since they are queued and do not wait for this thread. The flag exists whenever thread_ does,
// because Calculate creates it first.
void TopCutTab::Abandon() {
    if (!thread_) return;
    cancel_->store(true);
    thread_->wait();
    thread_.reset();
    ++run_;  // the finished run's result, queued already, is dropped
    ShowRunning(false);
}

// Receives the worker's result on the GUI thread, and drops it if the run was abandoned or
// replaced.
void TopCutTab::Finish(int run, Choice choice, analysis::TopCutResult result) {
    if (run != run_ || !thread_) return;
    // The result is posted from inside the thread function, so the thread may still be on its way
    // out; destroying a running QThread is fatal.
    thread_->wait();
    // Released before the workspace is told, because ShowState asks Running() when it decides
    // whether a cap can be applied.
    thread_.reset();
    ShowRunning(false);
    const DataSetId dataSet = DataSetOfNumber(choice.dataSet).value_or(DataSetId::General);
    // Either flag counts: the calculation as a whole or its bootstrap may have been stopped.
    if (result.cancelled || result.bootstrap.cancelled) {
        // The result shown before stays, and the state it belongs to.
        ShowState();
        // Set after ShowState, which writes the summary label itself. The old summary comes from
        // the stored text, not from the label, so repeated cancellations do not pile up their
        // notes.
        const QString cancelled = DataSetName(dataSet) + QStringLiteral(": расчёт отменён");
        Summary->setText(workspace_.TopCut().result
                             ? cancelled + QStringLiteral(", показан прежний результат.\n") +
                                   text_.summary
                             : cancelled + QStringLiteral("."));
        return;
    }
    // The run's own choices go in with the result, not what the controls hold by now, as they can
    // be edited during a run.
    workspace_.SetTopCut(dataSet, choice.typed, choice.bootstrap, choice.seed, std::move(result));
}

// Switches the buttons between idle and running. The bar goes back to empty in both directions, so
// a new run does not begin with the last one's progress.
void TopCutTab::ShowRunning(bool running) {
    CalculateButton->setEnabled(!running);
    CancelButton->setEnabled(running);
    ApplyButton->setEnabled(!running && CapsTable->currentRow() >= 0);
    Progress->setTextVisible(running);
    Progress->setRange(0, 1);
    Progress->setValue(0);
}

// Relies on the rows of CapsTable standing in the order of the result's caps: row 2 applies
// caps[2]. With no result, no current row or a row past the end, nothing happens.
void TopCutTab::ApplySelected() {
    const core::TopCutState& state = workspace_.TopCut();
    const int row = CapsTable->currentRow();
    if (!state.result || row < 0 || row >= static_cast<int>(state.result->caps.size())) return;
    workspace_.ApplyCap(state.result->caps[static_cast<std::size_t>(row)].cap);
}

// An empty optional stands for no cap; the calculated result is not touched here.
void TopCutTab::RemoveCap() { workspace_.ApplyCap(std::nullopt); }

QList<QStringList> TopCutTab::Tables() const { return TopCutTablesText(text_); }
