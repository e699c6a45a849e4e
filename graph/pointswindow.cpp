/*
 * Sets up a separate top-level window with its name, title and size.
 */
#include "graph/pointswindow.h"

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("Form3");
    setWindowTitle("Form3");
    resize(681, 390);
}
