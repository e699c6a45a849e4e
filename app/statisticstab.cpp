/*
 * Shows summary statistics and a table of classes, kept as one copied set of per-data-set results.
 * ShowStatistics takes a new copy, refills the summary, moves the data set choice off an
 * uncalculated entry and ends in ShowClasses, which refills the lower table from the copy.
 * Changing the combo box runs ShowClasses alone. Where there is nothing to show, a hint label
 * takes over from the table. Tables() builds its rows from the same copy, not from the widgets.
 */
#include "app/statisticstab.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include "app/resulttable.h"

namespace {

// Rebuilds the table from nothing. clear() drops the header items with the cells, so labels and
// tooltips are set again on each call, and the column count comes first because labels go to
// existing columns. An empty text leaves a table of no rows and no columns.
void Fill(QTableWidget* table, const TableText& text, const QStringList& tips) {
    table->clear();
    table->setColumnCount(static_cast<int>(text.headers.size()));
    table->setHorizontalHeaderLabels(text.headers);
    table->setRowCount(static_cast<int>(text.rows.size()));
    for (int r = 0; r < text.rows.size(); ++r) {
        // Cells beyond the headers are left out: a row of four cells under three headers shows
        // three. A shorter row leaves its last cells without items.
        for (int c = 0; c < text.rows[r].size() && c < text.headers.size(); ++c) {
            auto* item = new QTableWidgetItem(text.rows[r][c]);
            // Numbers to the right, so that their digits stand under one another.
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns the item from here on, and the next clear() deletes it.
            table->setItem(r, c, item);
        }
    }
    // Header items exist once the labels are set, so tooltips come after them. Surplus tips are
    // ignored, which lets an empty table be filled with the full list.
    for (int c = 0; c < tips.size() && c < table->columnCount(); ++c)
        if (QTableWidgetItem* item = table->horizontalHeaderItem(c)) item->setToolTip(tips[c]);
    table->resizeColumnsToContents();
}

}  // namespace

StatisticsTab::StatisticsTab(QWidget* parent) : QWidget(parent) {
    GroupBoxSummary = new QGroupBox("Статистика", this);
    GroupBoxSummary->setGeometry(8, 4, 657, 118);
    SummaryTable = MakeResultTable(GroupBoxSummary, "Статистика", QRect(8, 18, 641, 92));
    // Created after the table and placed within its rectangle, so the hint lies on top of it.
    SummaryHint = new QLabel(GroupBoxSummary);
    SummaryHint->setGeometry(16, 48, 625, 40);
    SummaryHint->setWordWrap(true);

    GroupBoxClasses = new QGroupBox("Классы", this);
    GroupBoxClasses->setGeometry(8, 126, 657, 318);
    auto* dataLabel = new QLabel("Данные", GroupBoxClasses);
    dataLabel->setGeometry(8, 20, 53, 21);
    ClassesDataSet = new QComboBox(GroupBoxClasses);
    ClassesDataSet->setGeometry(64, 20, 121, 21);
    ClassesDataSet->addItems({DataSetName(DataSetId::General), DataSetName(DataSetId::Sample1),
                              DataSetName(DataSetId::Sample2)});
    ClassesDataSet->setAccessibleName("Данные для таблицы классов");
    dataLabel->setBuddy(ClassesDataSet);
    ClassesTable = MakeResultTable(GroupBoxClasses, "Классы", QRect(8, 48, 641, 262));
    // Few columns: each wide enough for a boundary or a weight of several digits.
    ClassesTable->horizontalHeader()->setMinimumSectionSize(80);
    ClassesHint = new QLabel(GroupBoxClasses);
    ClassesHint->setGeometry(16, 78, 625, 40);
    ClassesHint->setWordWrap(true);
    // Connected after the items are added: the first item moves the index from -1 to 0, and
    // ShowClasses would then run before ClassesTable and ClassesHint are set.
    connect(ClassesDataSet, &QComboBox::currentIndexChanged, this, [this] { ShowClasses(); });

    CopyButton = new QPushButton("Копировать", this);
    CopyButton->setGeometry(8, 450, 105, 25);
    CopyButton->setToolTip("Статистика и классы всех рассчитанных данных — в буфер обмена");
    SaveCsvButton = new QPushButton("Сохранить CSV...", this);
    SaveCsvButton->setGeometry(120, 450, 121, 25);
    SaveCsvButton->setToolTip("Статистика и классы всех рассчитанных данных — в файл CSV");

    ShowStatistics({});
}

void StatisticsTab::ShowStatistics(const StatisticsOfDataSets& statistics) {
    statistics_ = statistics;
    const TableText summary = StatisticsTable(statistics_);
    // One tooltip for each column, in column order; the first is left empty.
    Fill(SummaryTable, summary,
         {"", "Число проб", "Суммарный вес проб", "Среднее содержание, взвешенное по весу",
          "Стандартное отклонение: корень из взвешенной суммы квадратов отклонений, делённой "
          "на суммарный вес",
          "Коэффициент вариации: ст. откл. / среднее", "Наименьшее содержание",
          "Нижний квартиль: 25 % накопленного веса", "Медиана: 50 % накопленного веса",
          "Верхний квартиль: 75 % накопленного веса", "Наибольшее содержание"});
    const bool none = summary.rows.isEmpty();
    SummaryHint->setText(none ? QStringLiteral("Расчётов пока не было: поставьте галочку у "
                                               "данных на вкладке «Параметры».")
                              : QString());
    SummaryHint->setVisible(none);
    // The classes of a data set that has none give way to those of the first one calculated.
    const int shown = ClassesDataSet->currentIndex();
    // With index 1 chosen but empty and index 0 calculated, the choice moves to 0. If no data set
    // has statistics, the loop changes nothing and ShowClasses names the chosen one in its hint.
    if (shown >= 0 && shown < 3 && !statistics_[static_cast<std::size_t>(shown)]) {
        for (int i = 0; i < 3; ++i) {
            if (!statistics_[static_cast<std::size_t>(i)]) continue;
            // Without the block, the change of index would run ShowClasses here and again below.
            const QSignalBlocker block(ClassesDataSet);
            ClassesDataSet->setCurrentIndex(i);
            break;
        }
    }
    // Needed even when the index stays the same, since the statistics behind it may be new.
    ShowClasses();
}

void StatisticsTab::ShowClasses() {
    // Combo indexes count from 0 and data set numbers from 1, so index 2 asks for data set 3.
    const std::optional<DataSetId> d = DataSetOfNumber(ClassesDataSet->currentIndex() + 1);
    std::optional<analysis::DataSetStatistics> chosen;
    if (d) chosen = statistics_[IndexOf(*d)];
    // The leading :: picks the free function, which the member of the same name hides inside the
    // class.
    Fill(ClassesTable, chosen ? ::ClassesTable(chosen->classes) : TableText{},
         {"Номер кармана", "Верхняя граница кармана", "Число проб в кармане",
          "Суммарный вес проб в кармане", "Накопленная частота до границы, %"});
    ClassesTable->setVisible(chosen.has_value());
    ClassesHint->setText(chosen ? QString()
                                : (d ? DataSetName(*d) : QString()) +
                                      QStringLiteral(": данные не рассчитаны и не "
                                                     "показаны."));
    ClassesHint->setVisible(!chosen);
}

QList<QStringList> StatisticsTab::Tables() const { return StatisticsTablesText(statistics_); }
