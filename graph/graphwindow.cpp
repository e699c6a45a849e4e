#include "graph/graphwindow.h"

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("Form2");
    setWindowTitle("Form2");
    resize(419, 346);
}

void TForm2::FormCreate() {
    // The window system chooses the position; the designed size stays.
}
