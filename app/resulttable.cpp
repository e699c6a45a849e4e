/*
 * Builds result tables and refills them in place: each fill replaces the former cells, measures
 * the new columns and rows, and sizes the widget from them. The row height chosen at creation
 * enters that measurement.
 */
#include "app/resulttable.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <algorithm>

QTableWidget* MakeResultTable(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* table = new QTableWidget(parent);
    table->setGeometry(geometry);
    table->setAccessibleName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setDefaultSectionSize(58);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void FillResultTable(QTableWidget* table, QLabel* title, const TableText& text,
                     std::initializer_list<int> textColumns) {
    table->clear();
    table->setColumnCount(static_cast<int>(text.headers.size()));
    table->setHorizontalHeaderLabels(text.headers);
    table->setRowCount(static_cast<int>(text.rows.size()));
    for (int r = 0; r < text.rows.size(); ++r) {
        // A row longer than the headers is cut at the last header; a shorter one leaves its
        // remaining cells without items.
        for (int c = 0; c < text.rows[r].size() && c < text.headers.size(); ++c) {
            auto* item = new QTableWidgetItem(text.rows[r][c]);
            if (std::find(textColumns.begin(), textColumns.end(), c) == textColumns.end())
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
    // As wide as its columns' texts, at least: the tab's area scrolls sideways too.
    QHeaderView* header = table->horizontalHeader();
    const bool stretch = header->stretchLastSection();
    // A stretched last column takes its width from the viewport, not from its text, which would
    // spoil the sum below; the former setting returns after measuring.
    header->setStretchLastSection(false);
    table->resizeColumnsToContents();
    int width = 2 * table->frameWidth() + 2;
    for (int c = 0; c < table->columnCount(); ++c) width += table->columnWidth(c);
    header->setStretchLastSection(stretch);
    table->setMinimumWidth(width);
    // Counts the default height for each row, so a row resized on its own would not fit: three
    // rows of 20 give 60, plus the header, both frame edges and 2 spare pixels.
    const int height = header->sizeHint().height() +
                       table->verticalHeader()->defaultSectionSize() * table->rowCount() +
                       2 * table->frameWidth() + 2;
    table->setFixedHeight(height);
    const bool shown = !text.headers.isEmpty();
    table->setVisible(shown);
    title->setVisible(shown);
}
