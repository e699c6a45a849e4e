#pragma once

// The read-only tables of the result tabs ("Популяции", "Статистика").

#include <QRect>
#include <QString>

class QTableWidget;
class QWidget;

// A table at `geometry` in `parent`, named `name` for screen readers: cells not editable, a
// selection of one block for copying, no row numbers, rows of 20 and columns of 58 pixels, the
// last column stretched to the table's width.
QTableWidget* MakeResultTable(QWidget* parent, const QString& name, const QRect& geometry);
