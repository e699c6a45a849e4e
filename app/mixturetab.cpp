/*
 * Fits a mixture of populations to one data set on a worker thread and shows the outcome as a
 * summary and three tables. Calculate takes the rows, options and choices on the window's thread;
 * the worker sends progress and its result back as queued calls, so it touches no widget itself.
 * Finish stores a completed result in the workspace, whose change signal leads to ShowState. A
 * non-null thread_ means a fit is running, and run_ lets calls queued by an earlier run be
 * recognised and dropped.
 */
#include "app/mixturetab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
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
#include "platform/errors.h"

namespace {

// The most resamples the tab asks for.
constexpr int kMaxBootstrap = 100000;

}  // namespace

MixtureTab::MixtureTab(core::Workspace& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
    auto* dataLabel = new QLabel("Данные", this);
    dataLabel->setGeometry(8, 8, 45, 21);
    DataSet = new QComboBox(this);
    DataSet->setGeometry(56, 8, 121, 21);
    DataSet->addItems({DataSetName(DataSetId::General), DataSetName(DataSetId::Sample1),
                       DataSetName(DataSetId::Sample2)});
    DataSet->setAccessibleName("Данные для смеси");
    dataLabel->setBuddy(DataSet);
    auto* populationsLabel = new QLabel("Совокупностей", this);
    populationsLabel->setGeometry(186, 8, 93, 21);
    Populations = new QComboBox(this);
    Populations->setGeometry(280, 8, 61, 21);
    Populations->addItems({"авто", "1", "2", "3", "4"});
    Populations->setAccessibleName("Число совокупностей");
    Populations->setToolTip("«авто»: число от 1 до 4 с наименьшим BIC");
    populationsLabel->setBuddy(Populations);
    auto* bootstrapLabel = new QLabel("Бутстреп, B", this);
    bootstrapLabel->setGeometry(352, 8, 69, 21);
    Bootstrap = new QSpinBox(this);
    Bootstrap->setGeometry(424, 8, 73, 21);
    Bootstrap->setRange(0, kMaxBootstrap);
    Bootstrap->setValue(200);
    Bootstrap->setAccessibleName("Число повторов бутстрепа");
    Bootstrap->setToolTip("Повторы бутстрепа для 95 % интервалов; 0 — без интервалов");
    bootstrapLabel->setBuddy(Bootstrap);
    auto* seedLabel = new QLabel("Зерно", this);
    seedLabel->setGeometry(508, 8, 37, 21);
    Seed = new QSpinBox(this);
    Seed->setGeometry(548, 8, 109, 21);
    Seed->setRange(0, 2147483647);
    Seed->setValue(1);
    Seed->setAccessibleName("Зерно случайных чисел бутстрепа");
    Seed->setToolTip("С тем же зерном бутстреп даёт те же интервалы");
    seedLabel->setBuddy(Seed);

    CalculateButton = new QPushButton("Рассчитать", this);
    CalculateButton->setGeometry(8, 34, 105, 25);
    Progress = new QProgressBar(this);
    Progress->setGeometry(120, 36, 285, 21);
    Progress->setRange(0, 1);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->setAccessibleName("Ход бутстрепа");
    CancelButton = new QPushButton("Отмена", this);
    CancelButton->setGeometry(412, 34, 81, 25);
    CancelButton->setEnabled(false);
    ShowOnGraph = new QCheckBox("Показать на графике", this);
    ShowOnGraph->setGeometry(504, 36, 161, 21);
    ShowOnGraph->setToolTip(
        "Линии совокупностей, кривая смеси и пороги с их интервалами поверх точек");

    SourceNote = new QLabel(this);
    SourceNote->setGeometry(8, 62, 657, 30);
    SourceNote->setWordWrap(true);
    SourceNote->setText(QStringLiteral(
        "Цифры этой вкладки — метод максимального правдоподобия по самим пробам с их весами, "
        "интервалы — бутстреп. Отрезки и «Разделить» на вкладке «Популяции» читают совокупности "
        "с вероятностной бумаги."));
    Summary = new QLabel(this);
    Summary->setGeometry(8, 94, 657, 44);
    Summary->setWordWrap(true);
    Summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    TablesArea = new QScrollArea(this);
    TablesArea->setGeometry(8, 140, 657, 304);
    TablesArea->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    // The pointers come by reference, so each call sets the members themselves. The tables' own
    // scroll bars are off because the surrounding area scrolls them together.
    auto addTable = [&](const QString& name, QLabel*& title, QTableWidget*& table) {
        title = new QLabel(name, inner);
        table = MakeResultTable(inner, name, QRect());
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(title);
        layout->addWidget(table);
    };
    addTable(QStringLiteral("Совокупности"), PopulationsTitle, PopulationsTable);
    // Columns as wide as their texts; only the notes on each k take the rest of the width.
    PopulationsTable->horizontalHeader()->setStretchLastSection(false);
    // The thresholds before the BIC of each k: the figures read most, first.
    addTable(QStringLiteral("Пороги"), ThresholdsTitle, ThresholdsTable);
    ThresholdsTable->horizontalHeader()->setStretchLastSection(false);
    addTable(QStringLiteral("Число совокупностей"), LikelihoodTitle, LikelihoodTable);
    layout->addStretch(1);
    TablesArea->setWidget(inner);

    CopyButton = new QPushButton("Копировать", this);
    CopyButton->setGeometry(8, 450, 105, 25);
    SaveCsvButton = new QPushButton("Сохранить CSV...", this);
    SaveCsvButton->setGeometry(120, 450, 121, 25);

    connect(CalculateButton, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { Calculate(); }); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
    // toggled also fires when code sets the box, which is why ShowState blocks signals: otherwise
    // showing the state would write back into the workspace.
    connect(ShowOnGraph, &QCheckBox::toggled, this,
            [this](bool shown) { workspace_.ShowMixture(shown); });
    // `what` is a bit mask. Changes without the mixture bit are ignored, so they leave choices not
    // yet calculated in the boxes alone.
    connect(&workspace_, &core::Workspace::Changed, this, [this](unsigned what) {
        if (what & core::kMixture) ShowState();
    });
    ShowState();
}

// The worker's function holds `this`, and destroying a QThread that still runs ends the program,
// so the fit must be over before the members go.
MixtureTab::~MixtureTab() { Abandon(); }

void MixtureTab::ShowState() {
    const core::MixtureState& state = workspace_.Mixture();
    {
        const QSignalBlocker b1(DataSet), b2(Populations), b3(Bootstrap), b4(Seed), b5(ShowOnGraph);
        // Data sets are numbered from 1 and the entries from 0: data set 3 is entry 2.
        DataSet->setCurrentIndex(NumberOf(state.dataSet) - 1);
        Populations->setCurrentIndex(state.populations);
        Bootstrap->setValue(state.bootstrap);
        // The seed has 64 bits and the box holds an int: a stored 3000000000 shows as 2147483647,
        // where a plain cast would turn negative.
        Seed->setValue(static_cast<int>(std::min<std::uint64_t>(state.seed, 2147483647)));
        ShowOnGraph->setChecked(state.showOnGraph);
    }
    if (state.result) {
        ShowText(MixtureTables(state.dataSet, state.populations, *state.result));
    } else {
        MixtureText hint;
        hint.summary = QStringLiteral(
            "Выберите данные, число совокупностей и B и нажмите «Рассчитать»: совокупности "
            "подбираются по самим пробам.");
        ShowText(hint);
        // ShowText has just kept the hint as the current text; clearing it keeps the hint out of
        // what Tables returns.
        text_ = {};
    }
}

void MixtureTab::ShowText(const MixtureText& text) {
    text_ = text;
    Summary->setText(text.summary);
    FillResultTable(PopulationsTable, PopulationsTitle, text.populations, {0});
    FillResultTable(LikelihoodTable, LikelihoodTitle, text.likelihood, {0, 3});
    FillResultTable(ThresholdsTable, ThresholdsTitle, text.thresholds, {0});
}

// Returns once the worker is started; the result arrives later in Finish. The order matters:
// BeforeCalculate brings the workspace up to date before the rows and options are read from it.
void MixtureTab::Calculate() {
    if (Running()) return;
    if (BeforeCalculate) BeforeCalculate();
    // The choices travel with the run, so the result is stored with those it was fitted with, even
    // if the boxes, which stay enabled, change meanwhile.
    Choice choice;
    choice.dataSet = DataSet->currentIndex() + 1;
    choice.populations = Populations->currentIndex();
    choice.bootstrap = Bootstrap->value();
    choice.seed = static_cast<std::uint64_t>(Seed->value());
    const DataSetId dataSet = DataSetOfNumber(choice.dataSet).value_or(DataSetId::General);
    // The rows and the starts as they are now; the worker reads nothing of the workspace.
    analysis::MixtureRows rows = workspace_.MixtureRowsOf(dataSet);
    analysis::MixtureOptions options =
        workspace_.MixtureOptionsOf(dataSet, choice.populations, choice.bootstrap, choice.seed);
    // A new flag for each run, shared with the worker's callback, so that cancelling an earlier
    // run cannot stop this one.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const int run = ++run_;
    // Called from the fit on the worker thread, so it posts the bar's update instead of touching
    // the widget. Its return value turns false once the cancel flag is set.
    auto progress = [this, run, cancel = cancel_](int done, int total) {
        QMetaObject::invokeMethod(
            this,
            [this, run, done, total] {
                // An update may still be queued when its run has ended; it must not move the bar
                // of a newer run.
                if (run != run_ || !Running()) return;
                // At least 1, because Qt draws a range of 0 to 0 as a busy indicator. A `done`
                // above the total is held at the total.
                Progress->setRange(0, std::max(total, 1));
                Progress->setValue(std::min(done, std::max(total, 1)));
            },
            Qt::QueuedConnection);
        return !cancel->load();
    };
    thread_.reset(QThread::create(
        [this, run, choice, rows = std::move(rows), options = std::move(options), progress] {
            analysis::MixtureResult result;
            // An exception leaving the thread's function would end the program. It becomes a
            // result whose problem holds the message and takes the same way back as a successful
            // one.
            try {
                result = analysis::FitMixture(rows, options, progress);
            } catch (const std::exception& e) {
                result = analysis::MixtureResult{};
                result.problem = e.what();
            }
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

// Only sets the flag; the thread runs on until the fit sees it. "Рассчитать" stays disabled until
// Finish has put the thread away.
void MixtureTab::Cancel() {
    if (cancel_) cancel_->store(true);
    CancelButton->setEnabled(false);
}

// Blocks the window until the worker has stopped. The worker's calls are queued and do not wait
// for this thread, so the two cannot block each other. cancel_ is set whenever thread_ is, as
// Calculate makes the flag first.
void MixtureTab::Abandon() {
    if (!thread_) return;
    cancel_->store(true);
    thread_->wait();
    thread_.reset();
    ++run_;  // the finished run's result, queued already, is dropped
    ShowRunning(false);
}

void MixtureTab::Finish(int run, Choice choice, analysis::MixtureResult result) {
    if (run != run_ || !thread_) return;
    // The result is posted from inside the thread's function, so the thread may not have ended
    // yet, and it must before its object is deleted.
    thread_->wait();
    thread_.reset();
    ShowRunning(false);
    const DataSetId dataSet = DataSetOfNumber(choice.dataSet).value_or(DataSetId::General);
    if (result.cancelled) {
        // The result shown before stays, and the state it belongs to.
        ShowState();
        const QString cancelled = DataSetName(dataSet) + QStringLiteral(": расчёт отменён");
        // ShowState has just refilled text_, so the summary appended here is the earlier result's
        // and not the "расчёт…" line.
        Summary->setText(workspace_.Mixture().result
                             ? cancelled + QStringLiteral(", показан прежний результат.\n") +
                                   text_.summary
                             : cancelled + QStringLiteral("."));
        return;
    }
    // Nothing is shown from here: the workspace's change signal does that. A result that carries a
    // problem goes the same way.
    workspace_.SetMixture(dataSet, choice.populations, choice.bootstrap, choice.seed,
                          std::move(result));
}

// Runs at both ends of a fit, so the bar is emptied each time and its percentage is visible only
// in between.
void MixtureTab::ShowRunning(bool running) {
    CalculateButton->setEnabled(!running);
    CancelButton->setEnabled(running);
    Progress->setTextVisible(running);
    Progress->setRange(0, 1);
    Progress->setValue(0);
}

QList<QStringList> MixtureTab::Tables() const { return MixtureTablesText(text_); }
