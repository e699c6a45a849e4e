#pragma once

#include <QWidget>

#include "graph/graphdata.h"

class QGroupBox;

namespace platform {
class StringGrid;
}

// The points window: never shown, it holds the plot series, the selections' fitted lines and
// the approximation grid of the last range.
class TForm3 : public QWidget {
    Q_OBJECT
  public:
    // `points`: the plot series and fitted lines, kept by the workspace the windows share.
    explicit TForm3(graph::PointsData& points, QWidget* parent = nullptr);

    graph::PointsData& Points() { return points_; }
    const graph::PointsData& Points() const { return points_; }
    void FormCreate();

    QGroupBox* GroupBox1;
    platform::StringGrid* StringGrid2;  // "Апроксимация": rows of X and Y of the marked points

  private:
    graph::PointsData& points_;
};
