#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include "app/forms.h"
#include "app/mainwindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    QApplication::setFont(font);
    // The main window ends the program; every other window only hides when closed.
    QApplication::setQuitOnLastWindowClosed(false);

    CreateWindowSet();
    Form1->show();
    const int code = QApplication::exec();
    DestroyWindowSet();
    return code;
}
