#include "app/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSettings>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <utility>

#include "analysis/bins.h"
#include "analysis/calcmessages.h"
#include "analysis/cumulative.h"
#include "app/binsdialog.h"
#include "app/forms.h"
#include "app/mixturetab.h"
#include "app/populationstab.h"
#include "app/reportdialog.h"
#include "app/statisticstab.h"
#include "app/topcuttab.h"
#include "graph/export.h"
#include "graph/linefit.h"
#include "graph/plotseries.h"
#include "graph/rangeselect.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/replacefile.h"
#include "platform/settings.h"
#include "steps/populationtables.h"
#include "steps/steps.h"
#include "tables/scaletables.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"

namespace {

// The grid option set of the data and bin grids: lines, row and column sizing and moving,
// editing in place; one cell selected at a time.
constexpr int kEditableGridOptions = 1999;

QGroupBox* MakeGroup(QWidget* parent, const QString& title, int x, int y, int w, int h) {
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(x, y, w, h);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, int x, int y, int w, int h) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(x, y, w, h);
    return button;
}

platform::StringGrid* MakeGrid(QWidget* parent, const QString& name, int x, int y, int w, int h) {
    auto* grid = new platform::StringGrid(parent);
    grid->setGeometry(x, y, w, h);
    grid->setAccessibleName(name);
    return grid;
}

QComboBox* MakeCombo(QWidget* parent, const QString& text, int x, int y, int w) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // What the user types is what the program reads: no completion from the list.
    combo->setCompleter(nullptr);
    combo->setGeometry(x, y, w, 21);
    combo->setEditText(text);
    return combo;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& text, int x, int y, int w) {
    auto* edit = new QLineEdit(text, parent);
    edit->setGeometry(x, y, w, 21);
    return edit;
}

// Refills a combo box's list and keeps the text it shows.
void FillItems(QComboBox* combo, const QStringList& items) {
    // clear() wipes the edit text too, and addItems on an empty list selects its first entry, so
    // the text is saved first and put back last. A text missing from the list gives index -1 and
    // still stays on show, for instance a coefficient of 0,5 beside the entries 1, 0,1, 0,01 and
    // 0,001.
    const QString shown = combo->currentText();
    combo->clear();
    combo->addItems(items);
    const int index = combo->findText(shown, Qt::MatchExactly);
    combo->setCurrentIndex(index);
    combo->setEditText(shown);
}

// Shows the populations tab anew when a handler ends, whichever way it ends, when the workspace
// told of a change to what it shows.
class RefreshAtExit {
  public:
    explicit RefreshAtExit(TForm1* form) : form_(form) {}
    ~RefreshAtExit() {
        try {
            if (form_->PopulationsTold()) form_->RefreshPopulations();
        } catch (...) {
            // Showing is never worth a second error.
        }
    }
    RefreshAtExit(const RefreshAtExit&) = delete;
    RefreshAtExit& operator=(const RefreshAtExit&) = delete;

  private:
    TForm1* form_;
};

// Shows a window, in front of the others also when it was already open behind them.
void ShowInFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

// Calls `act` when the watched widget loses the keyboard to another control of the program (not
// when its window is merely deactivated or a popup opens).
class FocusLeaveWatch : public QObject {
  public:
    // The watch is made a child of the widget it watches, so it is deleted with it and callers
    // need not keep the pointer from new.
    FocusLeaveWatch(QWidget* watched, std::function<void()> act)
        : QObject(watched), act_(std::move(act)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) act_();
        }
        return false;
    }

  private:
    std::function<void()> act_;
};

// Marks a box whose text cannot be used: a red frame and the problem as its tooltip; an empty
// problem takes the mark away.
void MarkProblem(QComboBox* box, const QString& problem) {
    box->setToolTip(problem);
    box->setStyleSheet(
        problem.isEmpty() ? QString() : QStringLiteral("QComboBox { border: 2px solid #d40000; }"));
}

// The numbers of the bins-from-data dialog, kept between runs.
const QString kPerDecadeKey = QStringLiteral("binsFromData/perDecade");
const QString kClassCountKey = QStringLiteral("binsFromData/classCount");
constexpr int kDefaultPerDecade = 10;
constexpr int kDefaultClassCount = 30;

// The message counts bounds from 1 and leaves element 0 out, so a vector of 31 elements is
// reported as 30 bins running from bounds[1] to bounds[30]. At least two elements are needed,
// since bounds[1] is read without a test.
QString ReplaceBinsQuestion(const QString& dataSet, const std::vector<double>& bounds) {
    return QStringLiteral(
               "%1, карманы: границы уже введены. Заменить их границами по данным (%2 шт., от %3 "
               "до %4)?")
        .arg(dataSet, QString::number(bounds.size() - 1), platform::FloatToStr(bounds[1]),
             platform::FloatToStr(bounds.back()));
}

// Runs a handler under the error dispatcher.
template <typename F>
auto Handler(F f) {
    // f is copied into the returned lambda because the connection runs it after Handler has
    // returned. The lambda takes no arguments, so a value sent by the signal is dropped and the
    // handlers read the control instead.
    return [f] { platform::RunHandler(f); };
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    using Start = steps::StartControls;
    setObjectName("Form1");
    setWindowTitle("Velmora");

    MenuBar1 = new QMenuBar(this);
    FileMenu = MenuBar1->addMenu("&Файл");
    NewAction = FileMenu->addAction("&Новый");
    NewAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    OpenAction = FileMenu->addAction("&Открыть...");
    OpenAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    SaveAction = FileMenu->addAction("&Сохранить");
    SaveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveAsAction = FileMenu->addAction("Сохранить &как...");
    SaveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    FileMenu->addSeparator();
    for (QAction*& recent : RecentActions) {
        recent = FileMenu->addAction(QString());
        recent->setVisible(false);
    }
    FileMenu->addSeparator();
    QuitAction = FileMenu->addAction("&Выход");
    QuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(QuitAction, &QAction::triggered, this, [this] { close(); });
    // The tabs keep their size and place under the menu.
    const int menuHeight = MenuBar1->sizeHint().height();
    MenuBar1->setGeometry(0, 0, 704, menuHeight);
    resize(704, 552 + menuHeight);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(8, 8 + menuHeight, 681, 505);

    // Tab "Загрузка": the data grids and the import buttons.
    TabSheet1 = new QWidget;
    PageControl1->addTab(TabSheet1, "Загрузка");
    GroupBox6 = MakeGroup(TabSheet1, "Генеральная совокупность", 0, 0, 217, 329);
    StringGrid1 = MakeGrid(GroupBox6, "Генеральная совокупность", 8, 16, 201, 297);
    GroupBox7 = MakeGroup(TabSheet1, "Выборка 1", 224, 0, 217, 329);
    StringGrid2 = MakeGrid(GroupBox7, "Выборка 1", 8, 16, 201, 297);
    GroupBox8 = MakeGroup(TabSheet1, "Выборка 2", 448, 0, 217, 329);
    StringGrid3 = MakeGrid(GroupBox8, "Выборка 2", 8, 16, 201, 297);
    // Under each grid, in the group box's free room: what the last import read.
    for (auto [label, box] :
         {std::pair{&ImportSummary1, GroupBox6}, std::pair{&ImportSummary2, GroupBox7},
          std::pair{&ImportSummary3, GroupBox8}}) {
        *label = new QLabel(box);
        (*label)->setGeometry(8, 313, 201, 15);
    }
    GroupBox12 = MakeGroup(TabSheet1, "Генеральное распределение", 0, 336, 185, 73);
    Button5 = MakeButton(GroupBox12, "Открыть Excel", 16, 24, 105, 25);
    GroupBox13 = MakeGroup(TabSheet1, "Распределение по выборке  [1]", 224, 336, 185, 73);
    Button6 = MakeButton(GroupBox13, "Открыть Excel", 16, 24, 105, 25);
    GroupBox14 = MakeGroup(TabSheet1, "Распределение по выборке  [2]", 456, 336, 185, 73);
    Button7 = MakeButton(GroupBox14, "Открыть Excel", 16, 24, 105, 25);
    Button12 = MakeButton(TabSheet1, "Выход из программы", 0, 416, 129, 41);

    // Tab "Карманы": the bin grids, the copy buttons and the hidden cumulative tables.
    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet2, "Карманы");
    GroupBox17 = MakeGroup(TabSheet2, "Генеральная совокупность", 8, 16, 169, 409);
    StringGrid4 = MakeGrid(GroupBox17, "Карманы: генеральная совокупность", 8, 16, 137, 377);
    GroupBox18 = MakeGroup(TabSheet2, "Выборка 1", 192, 16, 161, 409);
    StringGrid8 = MakeGrid(GroupBox18, "Карманы: выборка 1", 16, 16, 137, 353);
    Button13 = MakeButton(GroupBox18, "Копир. карманы", 8, 376, 129, 25);
    GroupBox19 = MakeGroup(TabSheet2, "Выборка 2", 368, 16, 153, 409);
    StringGrid9 = MakeGrid(GroupBox19, "Карманы: выборка 2", 8, 16, 137, 353);
    Button14 = MakeButton(GroupBox19, "Копир. карманы", 8, 376, 129, 25);
    for (platform::StringGrid* grid : {StringGrid4, StringGrid8, StringGrid9})
        grid->SetScrollBarsVisible(false);
    // Below the group boxes, each under its own: bins from the data set's contents.
    BinsFromDataButton1 = MakeButton(TabSheet2, "Карманы по данным...", 8, 432, 169, 25);
    BinsFromDataButton2 = MakeButton(TabSheet2, "Карманы по данным...", 192, 432, 161, 25);
    BinsFromDataButton3 = MakeButton(TabSheet2, "Карманы по данным...", 368, 432, 153, 25);
    BinsFromDataButton1->setAccessibleName("Карманы по данным: генеральная совокупность");
    BinsFromDataButton2->setAccessibleName("Карманы по данным: выборка 1");
    BinsFromDataButton3->setAccessibleName("Карманы по данным: выборка 2");
    StringGrid5 =
        MakeGrid(TabSheet2, "Интегральная таблица: генеральная совокупность", 536, 16, 129, 120);
    StringGrid6 = MakeGrid(TabSheet2, "Интегральная таблица: выборка 1", 536, 144, 129, 120);
    StringGrid7 = MakeGrid(TabSheet2, "Интегральная таблица: выборка 2", 536, 272, 129, 120);

    // Tab "Параметры": X scale, coefficients, grid brightness, the series rows, picture export.
    TabSheet3 = new QWidget;
    PageControl1->addTab(TabSheet3, "Параметры");
    GroupBox4 = MakeGroup(TabSheet3, "Выбор масштаба оси X", 8, 24, 161, 65);
    RadioButton5 = new QRadioButton("Логарифмический  ", GroupBox4);
    RadioButton5->setGeometry(8, 16, 145, 17);
    RadioButton5->setChecked(true);
    RadioButton6 = new QRadioButton("Линейный", GroupBox4);
    RadioButton6->setGeometry(8, 40, 145, 17);
    GroupBox20 = MakeGroup(TabSheet3, "Коэффициенты к шкале  X", 176, 24, 161, 65);
    ComboBox1 = MakeCombo(GroupBox20, Start::kCoefficient, 8, 12, 145);
    ComboBox1->setAccessibleName("Коэффициент логарифмической шкалы X");
    ComboBox2 = MakeCombo(GroupBox20, Start::kCoefficient, 8, 36, 145);
    ComboBox2->setAccessibleName("Коэффициент линейной шкалы X");
    ScrollBar1 = new QScrollBar(Qt::Horizontal, TabSheet3);
    ScrollBar1->setGeometry(16, 96, 121, 17);
    ScrollBar1->setRange(0, 100);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setAccessibleName("Яркость");
    Label2 = new QLabel("Яркость", TabSheet3);
    Label2->move(152, 96);
    Label2->adjustSize();

    GroupBox1 =
        MakeGroup(TabSheet3, QString(59, ' ') + "Интегральные распределения", 16, 128, 513, 257);
    GroupBoxSeries = MakeGroup(GroupBox1, "", 8, 24, 489, 225);
    GroupBoxSeries1 = MakeGroup(GroupBoxSeries, "", 8, 16, 121, 57);
    GroupBoxSeries2 = MakeGroup(GroupBoxSeries, "", 8, 80, 121, 57);
    GroupBoxSeries3 = MakeGroup(GroupBoxSeries, "", 8, 144, 121, 57);
    CheckBox9 = new QCheckBox("Ген. совокупн.", GroupBoxSeries1);
    CheckBox7 = new QCheckBox("Выборка 1", GroupBoxSeries2);
    CheckBox8 = new QCheckBox("Выборка 2", GroupBoxSeries3);
    for (QCheckBox* box : {CheckBox9, CheckBox7, CheckBox8}) box->setGeometry(8, 8, 105, 17);

    GroupBoxColour = MakeGroup(GroupBoxSeries, "Цвет", 144, 8, 113, 209);
    ComboBox6 = MakeCombo(GroupBoxColour, Start::kColour[0], 8, 24, 97);
    ComboBox7 = MakeCombo(GroupBoxColour, Start::kColour[1], 8, 88, 97);
    ComboBox8 = MakeCombo(GroupBoxColour, Start::kColour[2], 8, 148, 97);
    GroupBoxWidth = MakeGroup(GroupBoxSeries, "Толщина линий ", 368, 8, 113, 209);
    Edit9 = MakeEdit(GroupBoxWidth, Start::kWidth[0], 8, 24, 97);
    Edit10 = MakeEdit(GroupBoxWidth, Start::kWidth[1], 8, 87, 97);
    Edit11 = MakeEdit(GroupBoxWidth, Start::kWidth[2], 8, 148, 97);
    // The marker column lies in the outer box, over the inner one.
    GroupBoxMarker = MakeGroup(GroupBox1, "Точки", 272, 32, 97, 209);
    ComboBox11 = MakeCombo(GroupBoxMarker, Start::kMarker[0], 8, 24, 81);
    ComboBox12 = MakeCombo(GroupBoxMarker, Start::kMarker[1], 8, 88, 81);
    ComboBox13 = MakeCombo(GroupBoxMarker, Start::kMarker[2], 8, 148, 81);

    const char* rows[] = {"генеральная совокупность", "выборка 1", "выборка 2"};
    QComboBox* colours[] = {ComboBox6, ComboBox7, ComboBox8};
    QComboBox* markers[] = {ComboBox11, ComboBox12, ComboBox13};
    QLineEdit* widths[] = {Edit9, Edit10, Edit11};
    for (int i = 0; i < 3; ++i) {
        colours[i]->setAccessibleName(QString("Цвет: %1").arg(rows[i]));
        markers[i]->setAccessibleName(QString("Точки: %1").arg(rows[i]));
        widths[i]->setAccessibleName(QString("Толщина линий: %1").arg(rows[i]));
    }

    Button18 = MakeButton(TabSheet3, "Сохранить рисунок как...", 432, 408, 233, 25);
    OffPaperLine = new QLabel(TabSheet3);
    OffPaperLine->setGeometry(16, 438, 649, 36);
    OffPaperLine->setWordWrap(true);
    OffPaperLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    OffPaperLine->setAccessibleName("Вне графика");
    OffPaperLine->hide();

    // Tab "Популяции": what the fitted segments and the curves say about the populations.
    TabSheet4 = new QWidget;
    PageControl1->addTab(TabSheet4, "Популяции");
    PopulationsTab1 = new PopulationsTab(TabSheet4);
    PopulationsTab1->setGeometry(0, 0, 673, 478);

    // Tab "Статистика"
    TabSheet5 = new QWidget;
    PageControl1->addTab(TabSheet5, "Статистика");
    StatisticsTab1 = new StatisticsTab(TabSheet5);
    StatisticsTab1->setGeometry(0, 0, 673, 478);

    // Tab "Смесь": the populations by maximum likelihood.
    TabSheet6 = new QWidget;
    PageControl1->addTab(TabSheet6, "Смесь");
    MixtureTab1 = new MixtureTab(Workspace(), TabSheet6);
    MixtureTab1->setGeometry(0, 0, 673, 478);

    // Tab "Ураганные пробы": the candidate caps, the deciles of the metal and the cumulative CV.
    TabSheet7 = new QWidget;
    PageControl1->addTab(TabSheet7, "Ураганные пробы");
    TopCutTab1 = new TopCutTab(Workspace(), TabSheet7);
    TopCutTab1->setGeometry(0, 0, 673, 478);

    PageControl1->setCurrentIndex(0);

    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, Handler([this] { Timer1Timer(); }));
    Timer1->start();

    connect(Button12, &QPushButton::clicked, this, Handler([this] { Button12Click(); }));
    connect(Button5, &QPushButton::clicked, this, Handler([this] { Button5Click(); }));
    connect(Button6, &QPushButton::clicked, this, Handler([this] { Button6Click(); }));
    connect(Button7, &QPushButton::clicked, this, Handler([this] { Button7Click(); }));
    connect(Button13, &QPushButton::clicked, this, Handler([this] { Button13Click(); }));
    connect(Button14, &QPushButton::clicked, this, Handler([this] { Button14Click(); }));
    connect(BinsFromDataButton1, &QPushButton::clicked, this,
            Handler([this] { BinsFromDataClick(DataSetId::General); }));
    connect(BinsFromDataButton2, &QPushButton::clicked, this,
            Handler([this] { BinsFromDataClick(DataSetId::Sample1); }));
    connect(BinsFromDataButton3, &QPushButton::clicked, this,
            Handler([this] { BinsFromDataClick(DataSetId::Sample2); }));
    StringGrid4->OnSelectCell = [this](int c, int r) {
        platform::RunHandler([&] { StringGrid4SelectCell(c, r); });
    };
    StringGrid8->OnSelectCell = [this](int c, int r) {
        platform::RunHandler([&] { StringGrid8SelectCell(c, r); });
    };
    StringGrid9->OnSelectCell = [this](int c, int r) {
        platform::RunHandler([&] { StringGrid9SelectCell(c, r); });
    };
    for (const DataSetId d : kDataSets) {
        platform::StringGrid* grids[] = {StringGrid1, StringGrid2, StringGrid3};
        grids[IndexOf(d)]->OnEditedByHand = [this, d](int, int r) {
            platform::RunHandler([&] { DataGridEdited(d, r); });
        };
    }
}

void TForm1::FormCreate() {
    // 1. Brightness.
    ScrollBar1->setValue(steps::StartControls::kBrightness);
    State().GridBrightness = 0;
    // 2. The cumulative tables are never shown.
    StringGrid5->hide();
    StringGrid6->hide();
    StringGrid7->hide();
    // 3. The window system chooses the position; the designed size stays.
    // 4. The step buttons are member functions only: nothing to hide.
    // 5. Flags and counts.
    State().ApproxOnGeneral = 0;
    State().ApproxOnSample = 0;
    State().SeriesActive1 = 0;
    State().SeriesActive2 = 0;
    State().SeriesActive3 = 0;
    State().BinCount1 = 1;
    State().BinCount2 = 1;
    State().BinCount3 = 1;
    // 6. The first bin of each bin grid is numbered.
    StringGrid4->SetCell(0, 1, "1");
    StringGrid8->SetCell(0, 1, "1");
    StringGrid9->SetCell(0, 1, "1");
    // 7. Editable, resizable and movable data and bin grids.
    for (platform::StringGrid* grid :
         {StringGrid1, StringGrid2, StringGrid3, StringGrid4, StringGrid8, StringGrid9})
        grid->SetOptions(kEditableGridOptions);
    // 8. Combo box lists; each keeps the text it shows.
    FillItems(ComboBox6, {"Красный", "Черный", "Зеленый"});
    FillItems(ComboBox7, {"Черный", "Красный", "Зеленый"});
    FillItems(ComboBox8, {"Зеленый", "Черный", "Красный"});
    FillItems(ComboBox11, {"Квадрат", "Ромб", "Треуг."});
    FillItems(ComboBox12, {"Ромб", "Квадрат", "Треуг."});
    FillItems(ComboBox13, {"Треуг.", "Ромб", "Квадрат"});
    FillItems(ComboBox1, {"1", "0,1", "0,01", "0,001"});
    FillItems(ComboBox2, {"1", "0,1", "0,01", "0,001"});
    // 9. Scales.
    State().ScaleMode = 1;
    State().DrawMode = 0;
    // 10. The scale tables.
    tables::BuildNormalTables(State().NormProbTable, State().NormQuantileTable,
                              State().ProbAxisLabels);
    tables::BuildTickTables(State().TickValueTable, State().LogTickTable);
    // The scale, coefficient and series controls act from now on, with their start states set.
    ConnectWiring();
    // What the workspace says changed: the tabs at the end of the handler, the picture at once.
    connect(&Workspace(), &core::Workspace::Changed, this, [this](unsigned what) {
        if (what & core::kPopulations) populationsTold_ = true;
        if ((what & core::kPicture) && Form2 != nullptr) Form2->ShowPicture();
    });
}

void TForm1::ConnectWiring() {
    // A radio button acts when it becomes selected; a combo box at every change of its text,
    // typed or picked; a check box at every change of its mark.
    connect(RadioButton5, &QRadioButton::toggled, this, [this](bool on) {
        if (on) platform::RunHandler([this] { RadioButton5Click(); });
    });
    connect(RadioButton6, &QRadioButton::toggled, this, [this](bool on) {
        if (on) platform::RunHandler([this] { RadioButton6Click(); });
    });
    // A coefficient acts at every change of its text that can draw; a text that cannot is marked
    // on the box while the user types and reported when the user presses Enter or leaves it.
    QComboBox* coefficients[] = {ComboBox1, ComboBox2};
    for (int which = 0; which < 2; ++which) {
        QComboBox* box = coefficients[which];
        connect(box, &QComboBox::editTextChanged, this,
                [this, which] { CoefficientEdited(which); });
        connect(box->lineEdit(), &QLineEdit::returnPressed, this,
                [this, which] { CoefficientEditDone(which); });
        new FocusLeaveWatch(box, [this, which] { CoefficientEditDone(which); });
    }
    // A width box takes only the codes that draw both markers and segments: 1 to 4 for the
    // general population, 1 to 3 for the samples. Left empty, it gets its last code back.
    QLineEdit* widths[] = {Edit9, Edit10, Edit11};
    for (int i = 0; i < 3; ++i) {
        QLineEdit* edit = widths[i];
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(i == 0 ? QStringLiteral("[1-4]") : QStringLiteral("[1-3]")), edit));
        edit->setToolTip(i == 0 ? QStringLiteral("Толщина линий: 1, 2, 3 или 4")
                                : QStringLiteral("Толщина линий: 1, 2 или 3"));
        connect(edit, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            if (!text.trimmed().isEmpty()) acceptedWidth_[i] = text;
        });
        new FocusLeaveWatch(edit, [this, edit, i] {
            if (edit->text().trimmed().isEmpty()) edit->setText(acceptedWidth_[i]);
        });
    }
    connect(CheckBox9, &QCheckBox::toggled, this, Handler([this] { CheckBox9Click(); }));
    connect(CheckBox7, &QCheckBox::toggled, this, Handler([this] { CheckBox7Click(); }));
    connect(CheckBox8, &QCheckBox::toggled, this, Handler([this] { CheckBox8Click(); }));
    connect(Button18, &QPushButton::clicked, this, Handler([this] { Button18Click(); }));
    connect(PopulationsTab1->PartitionButton, &QPushButton::clicked, this,
            Handler([this] { PartitionClick(); }));
    // The split shown or taken off the picture at once, not at the next idle redraw.
    connect(PopulationsTab1->ShowOnGraph, &QCheckBox::toggled, this, [this](bool shown) {
        Workspace().ShowSplit(shown);
        if (Form2->isVisible()) Form2->SetTimerInterval(TForm2::kDragInterval);
    });
    connect(PopulationsTab1->CopyButton, &QPushButton::clicked, this,
            Handler([this] { CopyPopulationsClick(); }));
    connect(PopulationsTab1->ReportButton, &QPushButton::clicked, this,
            Handler([this] { app::OpenReportDialog(this); }));
    connect(PopulationsTab1->SaveCsvButton, &QPushButton::clicked, this,
            Handler([this] { SavePopulationsCsvClick(); }));
    connect(StatisticsTab1->CopyButton, &QPushButton::clicked, this,
            Handler([this] { CopyStatisticsClick(); }));
    connect(StatisticsTab1->SaveCsvButton, &QPushButton::clicked, this,
            Handler([this] { SaveStatisticsCsvClick(); }));
    MixtureTab1->BeforeCalculate = [this] { TakeControls(); };
    connect(MixtureTab1->CopyButton, &QPushButton::clicked, this,
            Handler([this] { CopyMixtureClick(); }));
    connect(MixtureTab1->SaveCsvButton, &QPushButton::clicked, this,
            Handler([this] { SaveMixtureCsvClick(); }));
    TopCutTab1->BeforeCalculate = [this] { TakeControls(); };
    connect(TopCutTab1->CopyButton, &QPushButton::clicked, this,
            Handler([this] { CopyTopCutClick(); }));
    connect(TopCutTab1->SaveCsvButton, &QPushButton::clicked, this,
            Handler([this] { SaveTopCutCsvClick(); }));
    // The cap drawn or taken off the picture at once, not at the next idle redraw.
    for (QPushButton* button : {TopCutTab1->ApplyButton, TopCutTab1->RemoveButton})
        connect(button, &QPushButton::clicked, this, [] {
            if (Form2->isVisible()) Form2->SetTimerInterval(TForm2::kDragInterval);
        });
    // The fit shown or taken off the picture at once, not at the next idle redraw.
    connect(MixtureTab1->ShowOnGraph, &QCheckBox::toggled, this, [] {
        if (Form2->isVisible()) Form2->SetTimerInterval(TForm2::kDragInterval);
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheet4 || PageControl1->widget(index) == TabSheet5)
            RefreshPopulations();
    });
}

void TForm1::TakeControls() {
    core::Workspace& w = Workspace();
    w.Texts() = GraphControlTexts();
    const analysis::ImportDialog* dialogs[] = {Form4, Form7, Form8};
    const QCheckBox* boxes[] = {CheckBox9, CheckBox7, CheckBox8};
    for (const DataSetId d : kDataSets) {
        w.Set(d).rules = dialogs[IndexOf(d)]->ImportedRules;
        w.Set(d).shown = boxes[IndexOf(d)]->isChecked();
    }
}

void TForm1::RadioButton5Click() {
    RefreshAtExit refresh(this);
    graph::ShowPictureAtExit showAtExit(Form2);
    TakeControls();
    Workspace().SetScale(XScale::Logarithmic);
}

void TForm1::RadioButton6Click() {
    RefreshAtExit refresh(this);
    graph::ShowPictureAtExit showAtExit(Form2);
    TakeControls();
    Workspace().SetScale(XScale::Linear);
}

void TForm1::ComboBox1Change() {
    RefreshAtExit refresh(this);
    graph::ShowPictureAtExit showAtExit(Form2);
    TakeControls();
    Workspace().SetCoefficient(0, CoefficientText(0));
}

void TForm1::ComboBox2Change() {
    RefreshAtExit refresh(this);
    graph::ShowPictureAtExit showAtExit(Form2);
    TakeControls();
    Workspace().SetCoefficient(1, CoefficientText(1));
}

// Falls back to the last accepted text when the box's own cannot draw: with 0,1 accepted and the
// box now holding 0, the result is 0,1. The accepted text is returned without a new check, so a
// caller that converts it still has to handle an error, as RefreshPopulations does.
QString TForm1::CoefficientText(int which) const {
    const QComboBox* box = which == 0 ? ComboBox1 : ComboBox2;
    const QString text = box->currentText();
    return graph::UsableCoefficient(text) ? text : acceptedCoefficient_[which];
}

namespace {

QString CoefficientBoxName(int which) {
    return which == 0 ? QStringLiteral("Коэффициент логарифмической шкалы X")
                      : QStringLiteral("Коэффициент линейной шкалы X");
}

// What is wrong with a coefficient text, and what to do; empty when it can draw.
QString CoefficientProblem(int which, const QString& text) {
    if (graph::UsableCoefficient(text)) return QString();
    // UsableCoefficient tells only yes or no, so the text is converted once more to choose the
    // message: abc throws and is called not a number, while -1 converts and is told to be above 0.
    bool number = true;
    try {
        (void)graph::CoefficientValue(text);
    } catch (const platform::Error&) {
        number = false;
    }
    const QString example =
        QStringLiteral("Введите число больше 0, например 1 или %1.").arg(platform::FloatToStr(0.1));
    if (!number)
        return QStringLiteral("%1: «%2» — не число. %3")
            .arg(CoefficientBoxName(which), platform::QuotedStart(text), example);
    // The three texts go into a single arg call, so a typed %1 or %3 appears as typed instead of
    // being replaced by another text.
    return QStringLiteral("%1: «%2» — коэффициент должен быть больше 0. %3")
        .arg(CoefficientBoxName(which), platform::QuotedStart(text), example);
}

}  // namespace

TForm1::AcceptedTexts TForm1::Accepted() const {
    AcceptedTexts texts;
    for (int i = 0; i < 2; ++i) texts.coefficient[i] = acceptedCoefficient_[i];
    for (int i = 0; i < 3; ++i) texts.width[i] = acceptedWidth_[i];
    return texts;
}

// Replaces the fallbacks alone: box texts, marks and picture stay as they are. A usable text put
// into a box afterwards, when it differs from the one shown, overwrites its fallback again through
// the box's own signal.
void TForm1::SetAccepted(const AcceptedTexts& texts) {
    for (int i = 0; i < 2; ++i) acceptedCoefficient_[i] = texts.coefficient[i];
    for (int i = 0; i < 3; ++i) acceptedWidth_[i] = texts.width[i];
}

void TForm1::resizeEvent(QResizeEvent* event) {
    MenuBar1->resize(width(), MenuBar1->height());
    QWidget::resizeEvent(event);
}

void TForm1::ShowCoefficientMarks() {
    MarkProblem(ComboBox1, CoefficientProblem(0, ComboBox1->currentText()));
    MarkProblem(ComboBox2, CoefficientProblem(1, ComboBox2->currentText()));
}

void TForm1::CoefficientEdited(int which) {
    QComboBox* box = which == 0 ? ComboBox1 : ComboBox2;
    const QString problem = CoefficientProblem(which, box->currentText());
    MarkProblem(box, problem);
    // A text that cannot draw changes nothing: the picture stays as it was.
    if (!problem.isEmpty()) return;
    // Stored before the redraw, so it is the fallback for later unusable texts even when the
    // redraw itself ends in an error.
    acceptedCoefficient_[which] = box->currentText();
    platform::RunHandler([this, which] {
        if (which == 0)
            ComboBox1Change();
        else
            ComboBox2Change();
    });
}

void TForm1::CoefficientEditDone(int which) {
    // The report can take the focus from the box, which fires the focus watch and brings control
    // back here while the first report is still open; the flag ends that inner call.
    if (reportingCoefficient_) return;
    const QComboBox* box = which == 0 ? ComboBox1 : ComboBox2;
    const QString problem = CoefficientProblem(which, box->currentText());
    if (problem.isEmpty()) return;
    // Enter followed by leaving the box would report the same text twice. The clock starts when
    // the report has returned, so the reading time does not count: a repeat 120 ms later is
    // dropped, one 400 ms later is reported, and a different problem is reported at once.
    if (problem == lastCoefficientReport_ && lastCoefficientReportAt_.isValid() &&
        lastCoefficientReportAt_.elapsed() < 300)
        return;
    reportingCoefficient_ = true;
    platform::CurrentErrorReporter().Report(
        problem +
        QStringLiteral("\nГрафик построен с коэффициентом «%1».").arg(acceptedCoefficient_[which]));
    reportingCoefficient_ = false;
    lastCoefficientReport_ = problem;
    lastCoefficientReportAt_.start();
}

// A data set's check box: the workspace calculates and draws it, or takes it off; a split result
// of a data set taken off gives way to the tab's hint.
void TForm1::ShownClick(DataSetId dataSet, bool shown) {
    RefreshAtExit refresh(this);
    graph::ShowPictureAtExit showAtExit(Form2);
    TakeControls();
    if (!shown) PopulationsTab1->ForgetPartitionOf(dataSet);
    Workspace().SetShown(dataSet, shown);
}

void TForm1::CheckBox9Click() { ShownClick(DataSetId::General, CheckBox9->isChecked()); }

void TForm1::CheckBox7Click() { ShownClick(DataSetId::Sample1, CheckBox7->isChecked()); }

void TForm1::CheckBox8Click() { ShownClick(DataSetId::Sample2, CheckBox8->isChecked()); }

void TForm1::Button18Click() {
    QString filter;
    const std::optional<QString> chosen =
        platform::CurrentFileDialogs().SaveFileNameAndFilter(this, kSaveDialogFilter, &filter);
    if (!chosen) return;
    // PictureFileFor settles the final name and format from the chosen name and filter, so the
    // question about replacing is asked for file.name and not for the name the dialog returned.
    const graph::PictureFile file = graph::PictureFileFor(*chosen, filter == "*.png");
    if (QFileInfo::exists(file.name) &&
        !platform::CurrentFileDialogs().ConfirmReplace(this, file.name))
        return;
    graph::SavePicture(Form2->GraphCanvas().Image(), file.name, file.format);
}

QString OffPaperText(const std::array<std::optional<graph::OffPaper>, 3>& offPaper,
                     const std::array<bool, 3>& shown, bool brief,
                     const std::array<analysis::NonPositiveRule, 3>& rules) {
    QStringList above;
    QStringList zeros;
    QStringList beyond;
    for (const DataSetId d : kDataSets) {
        const auto& o = offPaper[IndexOf(d)];
        if (!shown[IndexOf(d)] || !o) continue;
        if (o->aboveLastCount > 0)
            above << analysis::DataSetTitle(d) +
                         QStringLiteral(" — выше последней границы: %1 (вес %2)")
                             .arg(QLocale().toString(o->aboveLastCount))
                             .arg(platform::FloatToStr(o->aboveLastWeight));
        if (o->atOrBelowZeroCount > 0) {
            QString zero =
                analysis::DataSetTitle(d) + QStringLiteral(" — %1 (вес %2)")
                                                .arg(QLocale().toString(o->atOrBelowZeroCount))
                                                .arg(platform::FloatToStr(o->atOrBelowZeroWeight));
            if (!brief)
                zero += rules[IndexOf(d)] == analysis::NonPositiveRule::Exclude
                            ? QStringLiteral(", исключено из веса, среднего и кривой")
                            : QStringLiteral(", в кривой от первой границы");
            zeros << zero;
        }
        QStringList sides;
        if (o->leftOfAxis.count > 0) sides << "левее оси: " + BeyondAxisText(o->leftOfAxis);
        if (o->rightOfAxis.count > 0) sides << "правее оси: " + BeyondAxisText(o->rightOfAxis);
        if (!sides.isEmpty())
            beyond << analysis::DataSetTitle(d) + QStringLiteral(" — ") + sides.join(", ");
    }
    QStringList sentences;
    if (!above.isEmpty()) {
        sentences << QStringLiteral("Вне карманов: %1.").arg(above.join("; "));
        if (!brief)
            sentences << QStringLiteral(
                "Их вес входит в общий, но ни в один карман, поэтому кривая не доходит до "
                "100 %.");
    }
    if (!zeros.isEmpty()) sentences << QStringLiteral("Содержание ≤ 0: %1.").arg(zeros.join("; "));
    if (!beyond.isEmpty()) {
        sentences << (brief ? QStringLiteral("Вне оси X: %1.")
                            : QStringLiteral("Границы вне оси X (их точки стоят на её краю): %1."))
                         .arg(beyond.join("; "));
    }
    return sentences.join(' ');
}

QString FittedLine(const QString& full, const QString& brief, const QFontMetrics& metrics,
                   const QSize& size) {
    const auto fits = [&](const QString& text) {
        const QRect lines =
            metrics.boundingRect(QRect(0, 0, size.width(), 1 << 20),
                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        return lines.height() <= size.height() && lines.width() <= size.width();
    };
    if (fits(full)) return full;
    if (fits(brief)) return brief;
    // The longest start of `brief` that ends before a blank and fits with the mark after it.
    const QString mark = QStringLiteral("…");
    for (qsizetype cut = brief.lastIndexOf(' '); cut > 0; cut = brief.lastIndexOf(' ', cut - 1)) {
        const QString start = brief.left(cut) + mark;
        if (fits(start)) return start;
    }
    return mark;
}

void TForm1::ShowOffPaperLine() {
    const std::array<bool, 3> shown = {State().SeriesActive1 == 1, State().SeriesActive2 == 2,
                                       State().SeriesActive3 == 3};
    const std::array<analysis::NonPositiveRule, 3> rules = {Form4->ImportedRules.nonPositive,
                                                            Form7->ImportedRules.nonPositive,
                                                            Form8->ImportedRules.nonPositive};
    const QString text = OffPaperText(OffPaperOf, shown, false, rules);
    // The whole text stays in the tooltip when the line has to be shortened.
    OffPaperLine->setText(FittedLine(text, OffPaperText(OffPaperOf, shown, true, rules),
                                     OffPaperLine->fontMetrics(), OffPaperLine->size()));
    OffPaperLine->setToolTip(text);
    OffPaperLine->setVisible(!text.isEmpty());
}

void TForm1::RefreshPopulations() {
    populationsTold_ = false;
    ShowOffPaperLine();
    PopulationsView view;
    view.axis = ScaleOfMode(State().ScaleMode).value_or(XScale::Logarithmic);
    view.offPaper = OffPaperOf;
    const QString coefficientText = CoefficientText(view.axis == XScale::Linear ? 1 : 0);
    double c = 0;
    try {
        c = graph::CoefficientValue(coefficientText);
    } catch (const platform::Error&) {
        view.coefficientProblem =
            QStringLiteral("Коэффициент шкалы X «%1» не число: отрезки не прочитать.")
                .arg(coefficientText);
    }
    const std::int32_t active[] = {State().SeriesActive1 == 1, State().SeriesActive2 == 2,
                                   State().SeriesActive3 == 3};
    auto at = [](const auto& array, int i) {
        using T = std::decay_t<decltype(array[0])>;
        return i >= 0 && static_cast<std::size_t>(i) < array.size() ? array[i] : T{};
    };
    if (view.coefficientProblem.isEmpty() && State().GraphWidth > 0) {
        for (int l = 1; l <= Form3->Points().SelectionCount; ++l) {
            const std::optional<DataSetId> set = DataSetOfNumber(at(Form2->Fields().Series, l));
            if (!set || !active[IndexOf(*set)]) continue;
            const int from = at(Form2->Fields().StartX, l);
            const int to = at(Form2->Fields().EndX, l);
            if (from == to) continue;  // taken off by Delete or by hiding its data set
            SegmentRow row;
            row.dataSet = *set;
            row.number = l;
            row.reading =
                graph::ReadSegment(at(Form3->Points().Slope, l), at(Form3->Points().Intercept, l),
                                   from, to, view.axis, c, State().GraphWidth, State().GraphHeight);
            view.segments.push_back(row);
        }
    }
    PopulationsTab1->ShowView(view);
    StatisticsTab1->ShowStatistics(StatisticsOf);
}

// "Разделить": the chosen data set's curve, from its cumulative table, on the current axis.
void TForm1::PartitionClick() {
    const std::optional<DataSetId> dataSet =
        DataSetOfNumber(PopulationsTab1->PartitionDataSet->currentIndex() + 1);
    TakeControls();
    const graph::Partition partition =
        Workspace().Split(dataSet, PopulationsTab1->ShareEdit->text().trimmed());
    const core::SplitState& split = Workspace().SplitResult();
    if (!split.dataSet) {
        PopulationsTab1->ShowPartitionProblem(split.problem);
        return;
    }
    const XScale axis = ScaleOfMode(State().ScaleMode).value_or(XScale::Logarithmic);
    PopulationsTab1->ShowPartition(*dataSet, axis, partition);
    if (PopulationsTab1->ShowOnGraph->isChecked() && Form2->isVisible())
        Form2->SetTimerInterval(TForm2::kDragInterval);
}

void TForm1::CopyPopulationsClick() {
    QApplication::clipboard()->setText(TabSeparated(PopulationsTab1->Tables()));
}

namespace {

// A tab's tables as a CSV file with a byte-order mark, under the name the save dialog gives.
void SaveTablesCsv(QWidget* parent, const QList<QStringList>& tables) {
    const std::optional<QString> chosen =
        platform::CurrentFileDialogs().SaveFileName(parent, "*.csv");
    if (!chosen) return;
    QString name = *chosen;
    if (!name.endsWith(".csv", Qt::CaseInsensitive)) name += ".csv";
    if (QFileInfo::exists(name) && !platform::CurrentFileDialogs().ConfirmReplace(parent, name))
        return;
    platform::ReplaceFile(name, QByteArray("\xEF\xBB\xBF") + SemicolonSeparated(tables).toUtf8());
}

}  // namespace

void TForm1::SavePopulationsCsvClick() { SaveTablesCsv(this, PopulationsTab1->Tables()); }

void TForm1::CopyStatisticsClick() {
    QApplication::clipboard()->setText(TabSeparated(StatisticsTab1->Tables()));
}

void TForm1::SaveStatisticsCsvClick() { SaveTablesCsv(this, StatisticsTab1->Tables()); }

void TForm1::CopyMixtureClick() {
    QApplication::clipboard()->setText(TabSeparated(MixtureTab1->Tables()));
}

void TForm1::SaveMixtureCsvClick() { SaveTablesCsv(this, MixtureTab1->Tables()); }

void TForm1::CopyTopCutClick() {
    QApplication::clipboard()->setText(TabSeparated(TopCutTab1->Tables()));
}

void TForm1::SaveTopCutCsvClick() { SaveTablesCsv(this, TopCutTab1->Tables()); }

void TForm1::Timer1Timer() {
    if (ScrollBar1->value() < 10) ScrollBar1->setValue(10);
    State().GridBrightness = 100 - ScrollBar1->value();
}

void TForm1::Button12Click() { close(); }

void TForm1::FormKeyDown() { setWindowTitle("g"); }

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Only a key that reaches the window itself, while none of its controls has the focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus == this) {
        FormKeyDown();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (CanClose && !CanClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // A fit still running ends here, not with the program's last objects.
    MixtureTab1->Abandon();
    TopCutTab1->Abandon();
    QApplication::quit();
}

void TForm1::Button5Click() {
    ShowInFront(Form4);
    Form4->setWindowTitle("Генеральная совокупность");
    State().ImportTarget = 1;
    Form4->SelectFirstField();
}

void TForm1::Button6Click() {
    ShowInFront(Form7);
    Form7->setWindowTitle("Выборка 1");
    State().ImportTarget = 2;
    Form7->SelectFirstField();
}

void TForm1::Button7Click() {
    ShowInFront(Form8);
    Form8->setWindowTitle("Выборка 2");
    State().ImportTarget = 3;
    Form8->SelectFirstField();
}

void TForm1::StringGrid4SelectCell(int col, int row) {
    Workspace().SelectBinCell(DataSetId::General, col, row);
}

void TForm1::StringGrid8SelectCell(int col, int row) {
    Workspace().SelectBinCell(DataSetId::Sample1, col, row);
}

void TForm1::StringGrid9SelectCell(int col, int row) {
    Workspace().SelectBinCell(DataSetId::Sample2, col, row);
}

void TForm1::DataGridEdited(DataSetId dataSet, int row) {
    Workspace().DataEditedByHand(dataSet, row);
    analysis::ImportDialog* dialogs[] = {Form4, Form7, Form8};
    dialogs[IndexOf(dataSet)]->ImportedLimits = Workspace().Set(dataSet).source.limits;
}

void TForm1::Button13Click() { Workspace().CopyBins(DataSetId::Sample1); }

void TForm1::Button14Click() { Workspace().CopyBins(DataSetId::Sample2); }

void TForm1::BinsFromDataClick(DataSetId dataSet) {
    const std::size_t i = IndexOf(dataSet);
    const platform::StringGrid* dataGrids[] = {StringGrid1, StringGrid2, StringGrid3};
    platform::StringGrid* binGrids[] = {StringGrid4, StringGrid8, StringGrid9};
    std::int32_t* counts[] = {&State().BinCount1, &State().BinCount2, &State().BinCount3};
    const int rows[] = {Form4->DataRows1, Form4->DataRows2, Form4->DataRows3};
    const QString name = analysis::DataSetTitle(dataSet);

    // Data that cannot give bins are reported before anything is asked.
    const std::vector<double> contents = analysis::ReadContents(*dataGrids[i], rows[i], name);
    analysis::ContentsAboveZero(contents, rows[i], name);

    QSettings settings = platform::ProgramSettings();
    BinsFromDataDialog dialog(this, name,
                              ScaleOfMode(State().ScaleMode).value_or(XScale::Logarithmic),
                              settings.value(kPerDecadeKey, kDefaultPerDecade).toInt(),
                              settings.value(kClassCountKey, kDefaultClassCount).toInt());
    if (dialog.exec() != QDialog::Accepted) return;
    settings.setValue(kPerDecadeKey, dialog.PerDecade());
    settings.setValue(kClassCountKey, dialog.ClassCount());

    const std::vector<double> bounds =
        analysis::BinsFromContents(contents, rows[i], dialog.Scale(), dialog.Classes(), name);
    // On the logarithmic axis the coefficient follows the data: the three decades that hold the
    // most of their weight.
    const bool logarithmic = dialog.Scale() == XScale::Logarithmic;
    const std::vector<double> weights =
        logarithmic ? analysis::ReadWeights(*dataGrids[i], rows[i], name) : std::vector<double>();
    if (analysis::HoldsAnyBound(*binGrids[i]) &&
        !platform::CurrentQuestions().AskYesNo(this, dialog.windowTitle(),
                                               ReplaceBinsQuestion(name, bounds)))
        return;
    analysis::FillBins(*binGrids[i], bounds, *counts[i]);
    if (logarithmic)
        ChooseLogCoefficient(
            steps::LogCoefficientForData(weights, contents, rows[i], CoefficientText(0)));
}

// As the user sets it: a list text is picked from the list, any other text typed into the box.
// Either way the box's text change recalculates the shown data sets when the text is new.
void TForm1::ChooseLogCoefficient(const QString& text) {
    const int item = ComboBox1->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0)
        ComboBox1->setCurrentIndex(item);
    else
        ComboBox1->setEditText(text);
}

// The calculations of the three data sets, each ending in the graph of the axis in force.
void TForm1::CalculateClick(DataSetId dataSet) {
    RefreshAtExit refresh(this);
    graph::ShowPictureAtExit showAtExit(Form2);
    TakeControls();
    Workspace().Calculate(dataSet);
}

void TForm1::Button3Click() { CalculateClick(DataSetId::General); }

void TForm1::Button15Click() { CalculateClick(DataSetId::Sample1); }

void TForm1::Button16Click() { CalculateClick(DataSetId::Sample2); }

// The graph builders of either scale: the graph window is prepared, then every data set whose
// flag is on gets its plot series, in data set order.
void TForm1::Button2Click() {
    graph::ShowPictureAtExit showAtExit(Form2);
    TakeControls();
    Workspace().BuildGraph(XScale::Logarithmic);
}

void TForm1::Button17Click() {
    graph::ShowPictureAtExit showAtExit(Form2);
    TakeControls();
    Workspace().BuildGraph(XScale::Linear);
}

void TForm1::Button1Click() { Form2->GraphPreparation(); }

void TForm1::DeleteSelectionsKey() {
    TakeControls();
    Workspace().DeleteSampleSelections();
}

bool TForm1::UndoSegmentKey() { return Workspace().UndoLastSegment(); }

void TForm1::Button11Click() {
    RefreshAtExit refresh(this);
    graph::ShowPictureAtExit showAtExit(Form2);
    TakeControls();
    Workspace().Fit();
}

// The texts of the graph controls, as the redraw reads them.
graph::ControlTexts TForm1::GraphControlTexts() const {
    // The coefficients and widths fall back to their last accepted texts, while the colour and
    // marker texts are handed over as they stand, typed words included.
    graph::ControlTexts texts;
    texts.logCoefficient = CoefficientText(0);
    texts.linearCoefficient = CoefficientText(1);
    texts.colour[0] = ComboBox6->currentText();
    texts.colour[1] = ComboBox7->currentText();
    texts.colour[2] = ComboBox8->currentText();
    texts.marker[0] = ComboBox11->currentText();
    texts.marker[1] = ComboBox12->currentText();
    texts.marker[2] = ComboBox13->currentText();
    // A width box left empty while the user types draws with its last code.
    const QLineEdit* widths[] = {Edit9, Edit10, Edit11};
    for (int i = 0; i < 3; ++i) {
        const QString text = widths[i]->text();
        texts.width[i] = text.trimmed().isEmpty() ? acceptedWidth_[i] : text;
    }
    return texts;
}
