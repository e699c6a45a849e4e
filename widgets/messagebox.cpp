#include "widgets/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>

namespace platform {

void MessageBoxReporter::Report(const QString& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // No widgets to show a box with: the text still reaches the user.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QCoreApplication::applicationName(), text);
}

void UseMessageBoxForErrors() {
    static MessageBoxReporter reporter;
    SetDefaultErrorReporter(&reporter);
}

}  // namespace platform
