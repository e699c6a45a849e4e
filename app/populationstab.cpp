/*
 * Shows the segments, the split of one data set into two populations, and what falls off the
 * graph. ShowView refreshes the first and the last, while ShowPartition and ShowPartitionProblem
 * replace each other's content in the middle box. The tables are kept as text besides filling the
 * widgets, and Tables returns that kept text. The split itself is kept too, for SplitOnGraph to
 * hand to the graph.
 */
#include "app/populationstab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>
#include <cstdio>

#include "app/resulttable.h"
#include "platform/convert.h"

namespace {

// The column count comes before the labels, which reach only columns that exist. Cells beyond the
// headers are dropped: with 3 headers, a row of 5 cells shows its first 3. Empty lists leave a
// table without rows or columns.
void Fill(QTableWidget* table, const QStringList& headers, const QList<QStringList>& rows) {
    table->clear();
    table->setColumnCount(static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < headers.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    table->resizeColumnsToContents();
}

// Must follow each Fill, whose clear() deletes the header items and their tips with them. Tips go
// by position, so their order has to match the table's columns; an empty text gives no tip.
void SetHeaderTips(QTableWidget* table, const QStringList& tips) {
    for (int c = 0; c < tips.size() && c < table->columnCount(); ++c)
        if (QTableWidgetItem* item = table->horizontalHeaderItem(c)) item->setToolTip(tips[c]);
}

}  // namespace

PopulationsTab::PopulationsTab(QWidget* parent) : QWidget(parent) {
    GroupBoxSegments = new QGroupBox("Отрезки", this);
    GroupBoxSegments->setGeometry(8, 4, 657, 170);
    SegmentTable = MakeResultTable(GroupBoxSegments, "Отрезки", QRect(8, 18, 641, 144));
    // Shares the table's area and is created after it, so it lies on top and can stand in for
    // missing rows.
    SegmentHint = new QLabel(GroupBoxSegments);
    SegmentHint->setGeometry(16, 44, 625, 40);
    SegmentHint->setWordWrap(true);

    GroupBoxPartition = new QGroupBox("Две совокупности", this);
    GroupBoxPartition->setGeometry(8, 178, 657, 150);
    auto* dataLabel = new QLabel("Данные", GroupBoxPartition);
    dataLabel->setGeometry(8, 20, 45, 21);
    PartitionDataSet = new QComboBox(GroupBoxPartition);
    PartitionDataSet->setGeometry(56, 20, 121, 21);
    PartitionDataSet->addItems({DataSetName(DataSetId::General), DataSetName(DataSetId::Sample1),
                                DataSetName(DataSetId::Sample2)});
    PartitionDataSet->setAccessibleName("Данные для разделения");
    dataLabel->setBuddy(PartitionDataSet);
    auto* shareLabel = new QLabel("Доля нижней, %", GroupBoxPartition);
    shareLabel->setGeometry(192, 20, 97, 21);
    ShareEdit = new QLineEdit(GroupBoxPartition);
    ShareEdit->setGeometry(292, 20, 73, 21);
    ShareEdit->setPlaceholderText("оценка");
    ShareEdit->setAccessibleName("Доля нижней совокупности, %");
    shareLabel->setBuddy(ShareEdit);
    PartitionButton = new QPushButton("Разделить", GroupBoxPartition);
    PartitionButton->setGeometry(376, 18, 105, 25);
    ShowOnGraph = new QCheckBox("Показать на графике", GroupBoxPartition);
    ShowOnGraph->setGeometry(492, 20, 157, 21);
    ShowOnGraph->setToolTip(QStringLiteral(
        "Линии совокупностей A и B (пунктир) и их смеси поверх точек, в цвете данных"));
    PartitionSummary = new QLabel(GroupBoxPartition);
    PartitionSummary->setGeometry(8, 46, 641, 18);
    PartitionSummary->setWordWrap(true);
    PartitionSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PartitionTable = MakeResultTable(GroupBoxPartition, "Две совокупности", QRect(8, 66, 641, 76));
    // Needs the summary label and the table, so it comes after both are made.
    ShowPartitionHint();
    // Enter in the share box splits with the share just typed.
    connect(ShareEdit, &QLineEdit::returnPressed, PartitionButton, &QPushButton::click);

    GroupBoxOffPaper = new QGroupBox("За пределами графика", this);
    GroupBoxOffPaper->setGeometry(8, 332, 657, 112);
    OffPaperTable =
        MakeResultTable(GroupBoxOffPaper, "За пределами графика", QRect(8, 18, 641, 86));
    OffPaperHint = new QLabel(GroupBoxOffPaper);
    OffPaperHint->setGeometry(16, 48, 625, 20);

    CopyButton = new QPushButton("Копировать", this);
    CopyButton->setGeometry(8, 450, 105, 25);
    SaveCsvButton = new QPushButton("Сохранить CSV...", this);
    SaveCsvButton->setGeometry(120, 450, 121, 25);
    ReportButton = new QPushButton("Отчёт...", this);
    ReportButton->setGeometry(248, 450, 105, 25);
    ReportButton->setToolTip("Рисунок для отчёта с легендой и, по желанию, этими таблицами");

    ShowView(PopulationsView{});
}

// Safe to call with an empty view, as the constructor does: both tables are then filled from it
// and the hints decided by the same rules as later.
void PopulationsTab::ShowView(const PopulationsView& view) {
    segments_ = SegmentsTable(view);
    Fill(SegmentTable, segments_.headers, segments_.rows);
    SetHeaderTips(SegmentTable,
                  {"", "Номер отрезка", "Содержание у начала отрезка", "Содержание у конца отрезка",
                   "Накопленная частота у начала, %", "Накопленная частота у конца, %"});
    QString hint;
    // A coefficient problem comes first and is shown even over existing rows; the advice to mark
    // points appears only when there are none.
    if (!view.coefficientProblem.isEmpty())
        hint = view.coefficientProblem;
    else if (segments_.rows.isEmpty())
        hint = QStringLiteral(
            "Отрезков пока нет: отметьте мышью диапазон точек показанных данных "
            "на графике.");
    SegmentHint->setText(hint);
    SegmentHint->setVisible(!hint.isEmpty());

    // The leading :: picks the free function; the member of the same name, the table widget, would
    // hide it here.
    offPaper_ = ::OffPaperTable(view.offPaper);
    Fill(OffPaperTable, offPaper_.headers, offPaper_.rows);
    SetHeaderTips(OffPaperTable,
                  {"", "Пробы с содержанием 0 или меньше: ниже всех карманов", "",
                   "Пробы с содержанием выше последней границы", "",
                   "Карманы, накопленная частота которых меньше 0,02 % или больше 99,98 %: "
                   "на графике они стоят на краю шкалы",
                   "Границы карманов левее начала оси X: на графике их точки стоят на её левом "
                   "краю",
                   "Границы карманов правее конца оси X: на графике их точки стоят на её правом "
                   "краю"});
    OffPaperHint->setText(QStringLiteral("Расчётов пока не было."));
    OffPaperHint->setVisible(offPaper_.rows.isEmpty());
}

void PopulationsTab::ShowPartition(DataSetId dataSet, XScale axis,
                                   const graph::Partition& partition) {
    // A curve without a bend has no two populations to list, so its reason is shown in place of
    // the table.
    if (!partition.bends) {
        ShowPartitionProblem(DataSetName(dataSet) + ": " + QString::fromStdString(partition.reason),
                             dataSet);
        return;
    }
    // Undoes the layout ShowPartitionProblem may have left: the summary goes back to one line and
    // the table returns below it.
    PartitionSummary->setGeometry(8, 46, 641, 18);
    PartitionTable->show();
    const PartitionText text = ::PartitionTable(dataSet, axis, partition);
    PartitionSummary->setText(text.summary);
    partition_ = text.table;
    Fill(PartitionTable, partition_.headers, partition_.rows);
    partitionTitle_ = PartitionSummary->text();
    partitionDataSet_ = NumberOf(dataSet);
    split_ = graph::SplitLayer{NumberOf(dataSet), axis, partition};
    startHint_ = false;
}

void PopulationsTab::ShowPartitionProblem(const QString& text, std::optional<DataSetId> dataSet) {
    // Without a table the text has the table's place too, for the advice on what to do.
    PartitionTable->hide();
    // The label now reaches down to 46 + 96 = 142, the hidden table's lower edge at 66 + 76.
    PartitionSummary->setGeometry(8, 46, 641, 96);
    PartitionSummary->setText(text);
    partition_ = {};
    Fill(PartitionTable, {}, {});
    partitionTitle_.clear();
    // A problem is tied to its data set too, so ForgetPartitionOf can clear it. 0 stands for none,
    // as data sets are numbered from 1.
    partitionDataSet_ = dataSet ? NumberOf(*dataSet) : 0;
    split_.reset();
    startHint_ = false;
}

// Acts only when the middle box belongs to this data set: with data set 2 shown, forgetting 3
// changes nothing.
void PopulationsTab::ForgetPartitionOf(DataSetId dataSet) {
    if (NumberOf(dataSet) == partitionDataSet_) ShowPartitionHint();
}

// Unticking the box hides the layer but keeps split_, so ticking it again brings the same split
// back. Empty too while no split is held.
std::optional<graph::SplitLayer> PopulationsTab::SplitOnGraph() const {
    if (!ShowOnGraph->isChecked()) return std::nullopt;
    return split_;
}

void PopulationsTab::ShowPartitionHint() {
    ShowPartitionProblem(
        QStringLiteral("Выберите данные и нажмите «Разделить»: кривая с изгибом делится на две "
                       "совокупности."));
    // Set last, because ShowPartitionProblem clears it.
    startHint_ = true;
}

// After a problem or the start hint the partition's title and table are empty, so that message is
// not passed on.
QList<QStringList> PopulationsTab::Tables() const {
    return TablesText(segments_, partitionTitle_, partition_, offPaper_);
}
