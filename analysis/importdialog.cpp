#include "analysis/importdialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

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
        return QString::fromStdString(value.text);
    return platform::VarToStr(value);
}

}  // namespace

int ColumnOfLetter(const QString& letter) {
    if (letter.size() == 1 && letter[0] >= QChar('A') && letter[0] <= QChar('Z'))
        return letter[0].unicode() - 'A' + 1;
    return 0;
}

ImportedRows ReadImport(const QString& path, int sheet, int firstRow, int weightColumn,
                        int contentColumn) {
    if (weightColumn == 0) ImportFailed(path, "the weight column is not a letter from A to Z");
    if (contentColumn == 0) ImportFailed(path, "the content column is not a letter from A to Z");
    if (firstRow < 1) ImportFailed(path, QString("the first row %1 is below 1").arg(firstRow));

    std::unique_ptr<workbook::Workbook> book;
    try {
        book = workbook::Workbook::Open(path.toStdString());
    } catch (const workbook::Error& e) {
        throw platform::Error(QString::fromStdString(e.what()));
    }
    WorkbookCloser closer{book.get()};

    auto cell = [&](int row, int column) {
        try {
            return book->Cell(sheet, row, column);
        } catch (const workbook::Error& e) {
            throw platform::Error(QString::fromStdString(e.what()));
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

void ApplyImport(const ImportLinks& links, int dataSet, const ImportedRows& rows) {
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

    std::vector<double>& weights = *links.weights[t];
    std::vector<double>& contents = *links.contents[t];
    platform::StringGrid& grid = *links.grids[t];
    grid.BeginUpdate();
    for (int i = 1; i <= count; ++i) {
        weights[i] = rows.weights[i];
        contents[i] = rows.contents[i];
        grid.SetCell(1, i, platform::FloatToStr(weights[i]));
        grid.SetCell(2, i, platform::FloatToStr(contents[i]));
        grid.SetCell(0, 0, "№");
        grid.SetCell(0, i, platform::IntToStr(i));
    }
    grid.EndUpdate();
}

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
        // A million rows take a few seconds: show that the program is busy.
        WaitCursor wait;
        const ImportedRows rows = ReadImport(*path, sheet, firstRow, weightColumn, contentColumn);
        ApplyImport(Links, dataSet_, rows);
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
