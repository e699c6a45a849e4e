#include "app/resulttable.h"

#include <QHeaderView>
#include <QTableWidget>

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
