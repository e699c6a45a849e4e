#include "platform/errors.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>
#include <cstdio>
#include <exception>

namespace platform {

void MessageBoxReporter::Report(const QString& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // No widgets to show a box with: the text still reaches the user.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QCoreApplication::applicationName(), text);
}

namespace {

MessageBoxReporter& DefaultReporter() {
    static MessageBoxReporter reporter;
    return reporter;
}

ErrorReporter* g_reporter = nullptr;

}  // namespace

ErrorReporter& CurrentErrorReporter() {
    return g_reporter != nullptr ? *g_reporter : DefaultReporter();
}

void SetErrorReporter(ErrorReporter* reporter) { g_reporter = reporter; }

bool RunHandler(const std::function<void()>& handler) {
    QString text;
    try {
        handler();
        return true;
    } catch (const std::exception& e) {  // platform::Error, workbook errors and the rest
        text = QString::fromUtf8(e.what());
    }
    // Reported outside the catch block: the box runs an event loop of its own.
    CurrentErrorReporter().Report(text);
    return false;
}

QString CannotWriteFileMessage(const QString& path, const QString& reason) {
    return CannotWriteFileMessage(path, reason, reason);
}

QString CannotWriteFileMessage(const QString& path, const QString& reason,
                               const QString& systemText) {
    const QFileInfo file(path);
    return QStringLiteral(
               "Файл «%1» в папке «%2» не записан: %3. Выберите другую папку или "
               "другое имя.\nCannot create file \"%4\". %5")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()), reason,
             QDir::toNativeSeparators(path), systemText);
}

}  // namespace platform
