#include "analysis/importdialog.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/filedialogs.h"
#include "platform/stringgrid.h"
#include "workbook/workbook.h"

namespace analysis {

namespace {

QString ColumnName(int column) {
    if (column >= 1 && column <= 26) return QString(QChar('A' + column - 1));
    return QString::number(column);
}

// Closes the workbook when the import leaves, on every path.
struct WorkbookCloser {
    workbook::Workbook* book;
    ~WorkbookCloser() {
        if (book) book->Close();
    }
};

// The busy cursor for as long as it lives.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

[[noreturn]] void ImportFailed(const QString& path, const QString& what) {
    throw platform::Error(QString("Cannot import \"%1\": %2").arg(path, what));
}

QString CellPlace(int sheet, int row, int column) {
    return QString("sheet %1, row %2, column %3").arg(sheet).arg(row).arg(ColumnName(column));
}

QString FoundText(const workbook::Value& value) {
    if (value.kind == workbook::Value::Kind::Text || value.kind == workbook::Value::Kind::Other)
        return platform::QuotedStart(QString::fromStdString(value.text));
    return platform::VarToStr(value);
}

}  // namespace

int ColumnOfLetter(const QString& letter) {
    if (letter.size() == 1 && letter[0] >= QChar('A') && letter[0] <= QChar('Z'))
        return letter[0].unicode() - 'A' + 1;
    return 0;
}

ImportedRows ReadImport(const QString& path, int sheet, int firstRow, int weightColumn,
                        int contentColumn, const ImportProgress& progress) {
    if (weightColumn == 0) ImportFailed(path, "the weight column is not a letter from A to Z");
    if (contentColumn == 0) ImportFailed(path, "the content column is not a letter from A to Z");
    if (firstRow < 1) ImportFailed(path, QString("the first row %1 is below 1").arg(firstRow));

    // The workbook layer's errors become the program's; a stop asked for by progress ends the
    // import quietly.
    auto rethrow = [](const workbook::Error& e) {
        if (e.fault() == workbook::Fault::Stopped) throw ImportStopped();
        throw platform::Error(QString::fromStdString(e.what()));
    };
    workbook::ReadProgress reached;
    if (progress) reached = [&progress](int row) { return progress(row); };
    std::unique_ptr<workbook::Workbook> book;
    try {
        book = workbook::Workbook::Open(path.toStdString(), std::move(reached));
    } catch (const workbook::Error& e) {
        rethrow(e);
    }
    WorkbookCloser closer{book.get()};

    auto cell = [&](int row, int column) {
        try {
            return book->Cell(sheet, row, column);
        } catch (const workbook::Error& e) {
            rethrow(e);
            throw;  // not reached
        }
    };
    auto number = [&](const workbook::Value& value, int row, int column) {
        try {
            return platform::VarToFloat(value);
        } catch (const platform::Error& e) {
            ImportFailed(path, QString("%1 holds '%2': %3")
                                   .arg(CellPlace(sheet, row, column), FoundText(value), e.Text()));
        }
    };

    // The data end at the first empty weight cell (a cell whose text is empty).
    auto isEmpty = [](const workbook::Value& value) {
        using Kind = workbook::Value::Kind;
        return value.kind == Kind::Empty ||
               ((value.kind == Kind::Text || value.kind == Kind::Other) && value.text.empty());
    };
    int end = firstRow;
    while (!isEmpty(cell(end, weightColumn))) ++end;
    const int count = end - firstRow;

    ImportedRows rows;
    rows.weights.reserve(count + 1);
    rows.contents.reserve(count + 1);
    for (int i = 1; i <= count; ++i) {
        const int row = firstRow + i - 1;
        rows.weights.push_back(number(cell(row, weightColumn), row, weightColumn));
        rows.contents.push_back(number(cell(row, contentColumn), row, contentColumn));
    }
    return rows;
}

ImportTexts FormatImport(const ImportedRows& rows) {
    const int count = rows.Count();
    ImportTexts texts;
    texts.numbers.Reserve(static_cast<size_t>(count), static_cast<size_t>(count) * 7);
    texts.weights.Reserve(static_cast<size_t>(count), static_cast<size_t>(count) * 6);
    texts.contents.Reserve(static_cast<size_t>(count), static_cast<size_t>(count) * 8);
    char digits[16];
    const QChar separator = platform::DecimalSeparator();
    for (int i = 1; i <= count; ++i) {
        // A row number is plain decimal digits, as IntToStr writes it.
        const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
        texts.numbers.Append(std::string_view(digits, static_cast<size_t>(end - digits)));
        texts.weights.Append(platform::FloatToStr(rows.weights[static_cast<size_t>(i)], separator));
        texts.contents.Append(
            platform::FloatToStr(rows.contents[static_cast<size_t>(i)], separator));
    }
    return texts;
}

void ApplyImport(const ImportLinks& links, int dataSet, const ImportedRows& rows) {
    ApplyImport(links, dataSet, rows, FormatImport(rows));
}

void ApplyImport(const ImportLinks& links, int dataSet, const ImportedRows& rows,
                 ImportTexts texts) {
    const int t = dataSet - 1;
    const int count = rows.Count();
    *links.rowCounts[t] = count;

    // Every import sizes all six buffers, keeping what they hold.
    links.weights[0]->resize(*links.rowCounts[t] + 2, 0.0);
    links.contents[0]->resize(*links.rowCounts[t] + 2, 0.0);
    for (int d = 1; d < 3; ++d) {
        links.weights[d]->resize(*links.rowCounts[d] + 2, 0.0);
        links.contents[d]->resize(*links.rowCounts[d] + 2, 0.0);
    }

    for (int d = 0; d < 3; ++d) {
        platform::StringGrid& grid = *links.grids[d];
        grid.SetColCount(3);
        grid.SetRowCount(*links.rowCounts[d] + 1);
        grid.SetCell(1, 0, "Интерв.");
        grid.SetCell(2, 0, "Сод.");
    }

    // The numbers pass through the target's buffers, elements 1 to count; the grid gets their
    // texts, made beforehand from the same numbers.
    std::vector<double>& weights = *links.weights[t];
    std::vector<double>& contents = *links.contents[t];
    std::copy(rows.weights.begin() + 1, rows.weights.end(), weights.begin() + 1);
    std::copy(rows.contents.begin() + 1, rows.contents.end(), contents.begin() + 1);
    const auto n = static_cast<size_t>(count);
    if (texts.numbers.Rows() != n || texts.weights.Rows() != n || texts.contents.Rows() != n)
        texts = FormatImport(rows);
    platform::StringGrid& grid = *links.grids[t];
    grid.BeginUpdate();
    if (count > 0) grid.SetCell(0, 0, "№");
    grid.SetColumn(0, 1, std::move(texts.numbers));
    grid.SetColumn(1, 1, std::move(texts.weights));
    grid.SetColumn(2, 1, std::move(texts.contents));
    grid.EndUpdate();
}

namespace {

std::chrono::milliseconds g_quietWait{300};

// One import read on a thread of its own: the workbook's pairs and their texts. The interface
// thread asks how far it has come, may ask it to stop, and takes the result when it is done.
class ImportJob {
  public:
    ImportJob(QString path, int sheet, int firstRow, int weightColumn, int contentColumn)
        : thread_([=, this] { Run(path, sheet, firstRow, weightColumn, contentColumn); }) {}
    ~ImportJob() {
        Stop();
        thread_.join();
    }
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    // True when the job ended within the time given.
    bool WaitFor(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, wait, [this] { return done_; });
    }
    bool Done() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    int RowsRead() const { return rowsRead_.load(std::memory_order_relaxed); }
    void Stop() { stop_.store(true); }
    bool Stopped() const { return stop_.load(); }

    // The result of a finished job; rethrows the error it ended with.
    ImportedRows& Rows() {
        if (failure_) std::rethrow_exception(failure_);
        return rows_;
    }
    ImportTexts& Texts() { return texts_; }

  private:
    void Run(const QString& path, int sheet, int firstRow, int weightColumn, int contentColumn) {
        try {
            rows_ = ReadImport(path, sheet, firstRow, weightColumn, contentColumn, [this](int row) {
                rowsRead_.store(row, std::memory_order_relaxed);
                return !stop_.load(std::memory_order_relaxed);
            });
            rowsRead_.store(std::max(RowsRead(), firstRow + rows_.Count() - 1));
            if (!stop_.load()) texts_ = FormatImport(rows_);
        } catch (...) {
            failure_ = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        done_ = true;
        ended_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> rowsRead_{0};
    std::exception_ptr failure_;
    ImportedRows rows_;
    ImportTexts texts_;
    std::thread thread_;  // last: it starts once the members above exist
};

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

ImportDialog::ImportDialog(int dataSet, QSize designSize, int groupTop, QWidget* parent)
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
    Label3 = label(GroupBox2, 136, 24, "Номер листа", Edit3);
    Edit4 = edit(GroupBox2, 8, 56, "1");
    Label4 = label(GroupBox2, 136, 56, "Номер строки", Edit4);

    GroupBox1 = new QGroupBox("Параметры столбцов", this);
    GroupBox1->setGeometry(8, groupTop + 104, 233, 89);
    Edit1 = edit(GroupBox1, 8, 24, "A");
    Label1 = label(GroupBox1, 136, 24, "Интервал (вес)", Edit1);
    Edit2 = edit(GroupBox1, 8, 48, "B");
    Label2 = label(GroupBox1, 136, 48, "Содержание", Edit2);

    Button1 = new QPushButton("Открыть", this);
    Button1->setGeometry(80, 216, 163, 25);
    connect(Button1, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { Button1Click(); }); });
}

void ImportDialog::FormCreate() {
    // The window system chooses the position; the designed size stays.
}

void ImportDialog::Button1Click() {
    const QString weightLetter = Edit1->text();
    const QString contentLetter = Edit2->text();
    const int sheet = platform::StrToInt(Edit3->text());
    const int firstRow = platform::StrToInt(Edit4->text());
    const int weightColumn = ColumnOfLetter(weightLetter);
    const int contentColumn = ColumnOfLetter(contentLetter);

    const std::optional<QString> path =
        platform::CurrentFileDialogs().OpenFileName(window(), QString());
    if (!path) {
        hide();
        return;
    }
    {
        // A million rows take a few seconds: show that the program is busy, and after a moment
        // how far the reading has come. The program's state changes only here, on this thread,
        // once the file has been read whole.
        WaitCursor wait;
        ImportJob job(*path, sheet, firstRow, weightColumn, contentColumn);
        if (!job.WaitFor(g_quietWait) && !ShowProgressUntilDone(this, *path, job)) return;
        ImportedRows& rows = job.Rows();
        ApplyImport(Links, dataSet_, rows, std::move(job.Texts()));
    }
    hide();
}

}  // namespace analysis

TForm4::TForm4(QWidget* parent) : ImportDialog(1, QSize(266, 280), 16, parent) {
    setObjectName("Form4");
}

TForm7::TForm7(QWidget* parent) : ImportDialog(2, QSize(260, 283), 8, parent) {
    setObjectName("Form7");
}

TForm8::TForm8(QWidget* parent) : ImportDialog(3, QSize(258, 284), 8, parent) {
    setObjectName("Form8");
}
