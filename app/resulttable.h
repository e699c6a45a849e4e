#pragma once

// The read-only tables of the result tabs ("Популяции", "Статистика").

#include <QRect>
#include <QString>
#include <initializer_list>

#include "steps/populationtables.h"

class QLabel;
class QTableWidget;
class QWidget;

// A table at `geometry` in `parent`, named `name` for screen readers: cells not editable, a
// selection of one block for copying, no row numbers, rows of 20 and columns of 58 pixels, the
// last column stretched to the table's width.
QTableWidget* MakeResultTable(QWidget* parent, const QString& name, const QRect& geometry);

// Fills a table with its texts and makes it as high as its rows, and at least as wide as its
// columns' texts: the tab's area scrolls, not the table. `textColumns`: the columns of words, to
// the left; numbers stand to the right, so that their digits stand under one another. A table
// without columns is hidden with its title.
void FillResultTable(QTableWidget* table, QLabel* title, const TableText& text,
                     std::initializer_list<int> textColumns);
