#include "ui/importdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "analysis/importjob.h"
#include "core/workspace.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "ui/importpreview.h"
#include "widgets/filedialogs.h"
#include "widgets/windowtitle.h"

namespace analysis {

namespace {

// The busy cursor for as long as it lives.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

namespace {

std::chrono::milliseconds g_quietWait{300};

// Holds the ticks of the program's timers (those that belong to its windows) while it lives,
// so that no timer handler runs in the middle of the import's handler. The progress window's own
// timers and Qt's internal ones go on.
class TimerHold : public QObject {
  public:
    explicit TimerHold(QObject* exempt) : exempt_(exempt) { qApp->installEventFilter(this); }
    ~TimerHold() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::Timer) return false;
        auto* timer = qobject_cast<QTimer*>(receiver);
        if (timer == nullptr || !timer->parent() || !timer->parent()->isWidgetType()) return false;
        for (QObject* o = timer; o != nullptr; o = o->parent()) {
            if (o == exempt_) return false;
        }
        return true;  // the timer ticks again after the import
    }

  private:
    QObject* exempt_;
};

// The modal window that shows how many rows of the file have been read. "Отмена", Escape and the
// window's close button ask the import to stop; the window itself closes when the import ends.
class ProgressWindow : public QDialog {
  public:
    ProgressWindow(QWidget* parent, const QString& fileName, ImportJob& job)
        : QDialog(parent), job_(job), fileName_(fileName) {
        setObjectName("ImportProgress");
        setWindowTitle("Загрузка");
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(this);
        label_->setMinimumWidth(280);
        layout->addWidget(label_);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0);  // the number of rows is not known before the end
        bar->setTextVisible(false);
        layout->addWidget(bar);
        cancel_ = new QPushButton("Отмена", this);
        layout->addWidget(cancel_, 0, Qt::AlignRight);
        connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
        Update();
    }

    void Update() {
        QString text = QString("Чтение файла «%1»\nПрочитано строк: %2")
                           .arg(fileName_, QLocale().toString(job_.RowsRead()));
        if (job_.Stopped()) text += "\nОтмена…";
        if (label_->text() != text) label_->setText(text);
    }

    void reject() override {
        job_.Stop();
        cancel_->setEnabled(false);
        Update();
    }

  private:
    ImportJob& job_;
    QString fileName_;
    QLabel* label_;
    QPushButton* cancel_;
};

// Shows the progress window until the job has ended; false when the user stopped the import.
bool ShowProgressUntilDone(QWidget* parent, const QString& path, ImportJob& job) {
    ProgressWindow window(parent, QFileInfo(path).fileName(), job);
    TimerHold hold(&window);
    QEventLoop loop;
    QTimer poll(&window);
    poll.setInterval(40);
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        window.Update();
        if (job.Done()) loop.quit();
    });
    QApplication::changeOverrideCursor(Qt::BusyCursor);  // the window's button still answers
    window.show();
    poll.start();
    loop.exec();  // the first poll ends it when the job is already done
    window.hide();
    return !job.Stopped();
}

}  // namespace

std::chrono::milliseconds ImportDialog::QuietWait() { return g_quietWait; }

void ImportDialog::SetQuietWait(std::chrono::milliseconds wait) { g_quietWait = wait; }

ImportDialog::ImportDialog(DataSetId dataSet, QSize designSize, int groupTop, QWidget* parent)
    : QWidget(parent, Qt::Dialog), dataSet_(dataSet) {
    setWindowTitle("Загрузка");
    resize(designSize);

    auto edit = [](QWidget* owner, int x, int y, const QString& text) {
        auto* e = new QLineEdit(text, owner);
        e->setGeometry(x, y, 121, 21);
        return e;
    };
    auto label = [](QWidget* owner, int x, int y, const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, owner);
        l->move(x, y + 3);
        l->adjustSize();
        l->setBuddy(buddy);
        return l;
    };

    GroupBox2 = new QGroupBox("Параметры листа", this);
    GroupBox2->setGeometry(8, groupTop, 233, 97);
    Edit3 = edit(GroupBox2, 8, 24, "1");
    Label3 = label(GroupBox2, 136, 24, FieldLabel(ImportField::Sheet), Edit3);
    Edit4 = edit(GroupBox2, 8, 56, "1");
    Label4 = label(GroupBox2, 136, 56, FieldLabel(ImportField::FirstRow), Edit4);

    GroupBox1 = new QGroupBox("Параметры столбцов", this);
    GroupBox1->setGeometry(8, groupTop + 104, 233, 89);
    Edit1 = edit(GroupBox1, 8, 24, "A");
    Label1 = label(GroupBox1, 136, 24, FieldLabel(ImportField::WeightLetter), Edit1);
    Edit2 = edit(GroupBox1, 8, 48, "B");
    Label2 = label(GroupBox1, 136, 48, FieldLabel(ImportField::ContentLetter), Edit2);

    // A focused button takes Enter as its own press; anywhere else Enter presses "Открыть"
    // (keyPressEvent).
    Button1 = new QPushButton("Открыть", this);
    Button1->setGeometry(80, 216, 163, 25);
    Button1->setAutoDefault(true);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { Button1Click(); }); });
    // In the free room left of "Открыть", inside the designed size.
    Button2 = new QPushButton("Отмена", this);
    Button2->setGeometry(8, 216, 65, 25);
    Button2->setAutoDefault(true);
    connect(Button2, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { Button2Click(); }); });
    // Under "Отмена" and "Открыть", inside the designed size.
    Button3 = new QPushButton("Просмотр...", this);
    Button3->setGeometry(80, 248, 163, 25);
    Button3->setAutoDefault(true);
    connect(Button3, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { Button3Click(); }); });

    // Below the designed controls, in room added under them.
    resize(designSize + QSize(0, 64));
    WeightFormBox = new QComboBox(this);
    WeightFormBox->addItems(WeightFormTexts());
    WeightFormBox->setGeometry(8, 282, 235, 22);
    Edit5 = edit(this, 8, 312, "");
    Label5 = label(this, 136, 312, FieldLabel(ImportField::ToColumn), Edit5);
    connect(WeightFormBox, &QComboBox::currentIndexChanged, this, [this] { WeightFormChanged(); });
    WeightFormChanged();
}

void ImportDialog::WeightFormChanged() {
    const auto form = static_cast<WeightForm>(WeightFormBox->currentIndex());
    Label1->setText(FieldLabel(form == WeightForm::FromTo ? ImportField::FromColumn
                                                          : ImportField::WeightLetter));
    Label1->adjustSize();
    Edit1->setEnabled(form != WeightForm::None);
    Edit5->setEnabled(form == WeightForm::FromTo);
    Label5->setEnabled(form == WeightForm::FromTo);
}

void ImportDialog::FormCreate() {
    // The window system chooses the position; the designed size stays.
}

QLineEdit* ImportDialog::FieldEdit(ImportField field) const {
    switch (field) {
        case ImportField::Sheet:
            return Edit3;
        case ImportField::FirstRow:
            return Edit4;
        case ImportField::WeightLetter:
        case ImportField::FromColumn:
            return Edit1;
        case ImportField::ToColumn:
            return Edit5;
        default:
            break;
    }
    return Edit2;
}

ImportRequest ImportDialog::CheckedFields() {
    try {
        const auto form = static_cast<WeightForm>(WeightFormBox->currentIndex());
        // Without a weight the box is not read; with From and To it reads "От", and its message
        // names it so.
        const bool weightEmpty = Edit1->text().trimmed().isEmpty();
        const QString weight = form != WeightForm::Column && weightEmpty ? "A" : Edit1->text();
        ImportRequest request =
            ReadImportFields(dataSet_, Edit3->text(), Edit4->text(), weight, Edit2->text());
        if (form == WeightForm::FromTo && weightEmpty)
            FailEmptyField(dataSet_, ImportField::FromColumn);
        if (form == WeightForm::FromTo && Edit5->text().trimmed().isEmpty())
            FailEmptyField(dataSet_, ImportField::ToColumn);
        return request;
    } catch (const ImportFieldError& e) {
        // The box to correct waits with its text selected when the message has been read.
        QLineEdit* edit = FieldEdit(e.Field());
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        throw;
    }
}

namespace {

std::optional<QString> AskForFile(QWidget* window, QString& chosenFile) {
    if (!chosenFile.isEmpty()) return std::exchange(chosenFile, QString());
    return platform::CurrentFileDialogs().OpenFileName(
        window,
        "Книги и таблицы (*.xlsx *.ods *.xls *.csv *.txt *.dat *.gslib *.out *.prn);;Все файлы "
        "(*)");
}

// Whether the boxes name their columns by letters alone. A box of two or three letters under a
// header row may be a header name ("Au", "To"): the preview settles it.
bool ByLettersAlone(const ImportRequest& request) {
    if (request.weightColumn == 0 || request.contentColumn == 0) return false;
    return request.firstRow == 1 ||
           (request.weightText.trimmed().size() == 1 && request.contentText.trimmed().size() == 1);
}

// Whether the assay rules may read what the strict reading refused: no row at all, or a cell
// that is a below-limit value, a code or a number with the other separator. A damaged file, a
// missing sheet or a cell that nothing reads keep their message.
bool RulesMayRead(const ImportCellError& e, int weightColumn) {
    if (!e.Cell()) return true;
    using Kind = CellReading::Kind;
    const CellReading reading =
        ReadAssayCell(*e.Cell(), DecimalChoice::Undecided, BelowLimitRule::Half);
    if (reading.kind == Kind::Unreadable) return false;
    return !(reading.kind == Kind::BelowLimit && e.Column() == weightColumn);
}

}  // namespace

void ImportDialog::Button1Click() {
    ImportRequest request = CheckedFields();
    const std::optional<QString> path = AskForFile(window(), ChosenFile);
    if (!path) {
        hide();
        return;
    }
    request.path = *path;
    if (!ByLettersAlone(request) ||
        static_cast<WeightForm>(WeightFormBox->currentIndex()) != WeightForm::Column) {
        OpenPreview(request);
        return;
    }
    QString line;
    {
        // A million rows take a few seconds: show that the program is busy, and after a moment
        // how far the reading has come. The program's state changes only here, on this thread,
        // once the file has been read whole.
        std::optional<WaitCursor> wait(std::in_place);
        ImportJob job(request);
        if (!job.WaitFor(g_quietWait) && !ShowProgressUntilDone(this, *path, job)) return;
        ImportedRows* read = nullptr;
        try {
            read = &job.Rows();
        } catch (const ImportCellError& e) {
            if (!RulesMayRead(e, request.weightColumn)) throw;
            wait.reset();
            OpenPreview(request);
            return;
        }
        ImportedRows& rows = *read;
        // Empty contents read as 0; a user who chose to skip such rows sees them first. So does
        // a file with values outside the trimming limits (missing-value codes such as 1E31),
        // which the preview counts as missing.
        if ((rows.emptyContents > 0 && RememberedRules().missing == MissingRule::SkipRow) ||
            OutsideTrimmingLimits(rows, AssayRules{})) {
            wait.reset();
            OpenPreview(request);
            return;
        }
        // Corrections typed since the last import would be lost: only with the user's yes.
        core::Workspace& workspace = *Links.workspace;
        if (workspace.Set(dataSet_).Data().EditedByHand()) {
            wait.reset();
            if (!platform::CurrentQuestions().AskYesNo(this, windowTitle(),
                                                       HandEditsQuestion(dataSet_, *path)))
                return;
        }
        // The rows and the texts made on the reading thread move into the workspace's verb.
        const AssayRules rules = RememberedRules();
        AssaySummary summary = PlainSummary(rows);
        const AssayRows assayRows{std::move(rows), std::move(summary)};
        const AssayRequest assay = AssayRequestOf(request);
        workspace.Import(dataSet_, assay, rules, assayRows, std::move(job.Texts()));
        line = workspace.Set(dataSet_).summaryLine;
        ImportedFrom = *path;
        ImportedRules = rules;
        ImportedRequest = assay;
        ImportedHoles.clear();
        ImportedHoleNames.clear();
        ImportedLimits.clear();
    }
    ShowSummaryLine(line);
    hide();
}

void ImportDialog::Button3Click() {
    ImportRequest request = CheckedFields();
    const std::optional<QString> path = AskForFile(window(), ChosenFile);
    if (!path) return;
    request.path = *path;
    OpenPreview(request);
}

ImportPreview* ImportDialog::Preview() const {
    for (ImportPreview* preview : findChildren<ImportPreview*>()) {
        if (preview->isVisible()) return preview;
    }
    return nullptr;
}

AssayRequest ImportDialog::AssayRequestOf(const ImportRequest& request) const {
    AssayRequest assay;
    assay.dataSet = dataSet_;
    assay.path = request.path;
    assay.sheet = request.sheet;
    assay.firstRow = request.firstRow;
    assay.weightColumn = request.weightText.trimmed();
    assay.contentColumn = request.contentText.trimmed();
    assay.weightForm = static_cast<WeightForm>(WeightFormBox->currentIndex());
    if (assay.weightForm == WeightForm::FromTo) assay.toColumn = Edit5->text().trimmed();
    return assay;
}

void ImportDialog::OpenPreview(const ImportRequest& request) {
    AssayRequest assay = AssayRequestOf(request);
    AssayRules rules = RememberedRules();
    // The same file and sheet again: the hole, composites, filters and limits chosen for it
    // last time are offered again.
    if (ImportedFrom == assay.path && ImportedRequest.sheet == assay.sheet) {
        if (assay.weightForm == WeightForm::FromTo) {
            assay.holeColumn = ImportedRequest.holeColumn;
            assay.compositeLength = ImportedRequest.compositeLength;
        }
        assay.filters = ImportedRequest.filters;
        rules.trimBelow = ImportedRules.trimBelow;
        rules.trimAbove = ImportedRules.trimAbove;
        rules.nonPositive = ImportedRules.nonPositive;
    }
    auto* preview = new ImportPreview(assay, rules, this);
    connect(preview, &ImportPreview::Loaded, this, [this](const AssayRequest& read) {
        Edit1->setText(read.weightColumn);
        Edit2->setText(read.contentColumn);
        WeightFormBox->setCurrentIndex(static_cast<int>(read.weightForm));
        Edit5->setText(read.toColumn);
        hide();
    });
    connect(preview, &QDialog::finished, preview, &QObject::deleteLater);
    preview->open();
}

bool ImportDialog::ImportPreviewed(const AssayRequest& request, const AssayRules& rules,
                                   AssayRows& result, ImportTexts texts) {
    core::Workspace& workspace = *Links.workspace;
    if (workspace.Set(dataSet_).Data().EditedByHand() &&
        !platform::CurrentQuestions().AskYesNo(this, windowTitle(),
                                               HandEditsQuestion(dataSet_, request.path)))
        return false;
    workspace.Import(dataSet_, request, rules, result, std::move(texts));
    ShowSummaryLine(workspace.Set(dataSet_).summaryLine);
    ImportedFrom = request.path;
    ImportedRules = rules;
    ImportedRules.belowLimit = result.summary.belowLimitRule;
    ImportedRules.decimal = DecimalChoice::Undecided;
    ImportedRequest = request;
    ImportedRequest.valuesColumn.clear();
    ImportedHoles = result.rows.holes;
    ImportedHoleNames = result.rows.holeNames;
    ImportedLimits = result.rows.limits;
    return true;
}

void ImportDialog::ShowSummaryLine(const QString& line) {
    ShowImportSummary(Links.summaries[IndexOf(dataSet_)], line);
}

void ImportDialog::Button2Click() { hide(); }

void ImportDialog::SelectFirstField() {
    Edit3->setFocus(Qt::OtherFocusReason);
    Edit3->selectAll();
}

void ImportDialog::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange) platform::FitWidthToTitle(this);
}

void ImportDialog::keyPressEvent(QKeyEvent* event) {
    // Keys that the boxes and buttons leave unused arrive here.
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Button1->click();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        Button2->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace analysis

TForm4::TForm4(QWidget* parent) : ImportDialog(DataSetId::General, QSize(266, 280), 16, parent) {
    setObjectName("Form4");
}

TForm7::TForm7(QWidget* parent) : ImportDialog(DataSetId::Sample1, QSize(260, 283), 8, parent) {
    setObjectName("Form7");
}

TForm8::TForm8(QWidget* parent) : ImportDialog(DataSetId::Sample2, QSize(258, 284), 8, parent) {
    setObjectName("Form8");
}
