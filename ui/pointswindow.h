#pragma once

#include <QWidget>

#include "graph/graphdata.h"

class QGroupBox;

namespace platform {
class StringGrid;
}

// The points window: never shown, it holds the plot series, the selections' fitted lines and
// the approximation grid of the last range.
class TForm3 : public QWidget, public graph::PointsData {
    Q_OBJECT
  public:
    explicit TForm3(QWidget* parent = nullptr);
    void FormCreate();

    QGroupBox* GroupBox1;
    platform::StringGrid* StringGrid2;  // "Апроксимация": rows of X and Y of the marked points
};
