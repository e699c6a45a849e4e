/*
 * Lays out a window with one titled group box and its grid, and resets the selection count in plot
 * data it only refers to, which must outlive it.
 */
#include "ui/pointswindow.h"

#include <QGroupBox>

#include "widgets/stringgrid.h"

TForm3::TForm3(graph::PointsData& points, QWidget* parent)
    : QWidget(parent, Qt::Window), points_(points) {
    setObjectName("Form3");
    setWindowTitle("Form3");
    resize(681, 390);
    GroupBox1 = new QGroupBox("Апроксимация", this);
    GroupBox1->setGeometry(8, 8, 217, 329);
    StringGrid2 = new platform::StringGrid(GroupBox1);
    StringGrid2->setGeometry(8, 16, 201, 297);
    StringGrid2->setAccessibleName("Апроксимация");
}

void TForm3::FormCreate() { points_.SelectionCount = 0; }
