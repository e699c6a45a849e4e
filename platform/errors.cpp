/*
 * Turns an exception that ends a handler into a reported text: RunHandler catches it and hands the
 * text to whichever reporter CurrentErrorReporter picks at that moment. Two plain pointers hold
 * the choice and own nothing, so a reporter must outlive its registration. The remaining functions
 * word the error for a file that could not be written.
 */
#include "platform/errors.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>

namespace platform {

void StandardErrorReporter::Report(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

namespace {

ErrorReporter& StandardError() {
    static StandardErrorReporter reporter;
    return reporter;
}

ErrorReporter* g_default = nullptr;
ErrorReporter* g_reporter = nullptr;

}  // namespace

ErrorReporter& CurrentErrorReporter() {
    if (g_reporter != nullptr) return *g_reporter;
    return g_default != nullptr ? *g_default : StandardError();
}

void SetErrorReporter(ErrorReporter* reporter) { g_reporter = reporter; }

void SetDefaultErrorReporter(ErrorReporter* reporter) { g_default = reporter; }

bool RunHandler(const std::function<void()>& handler) {
    QString text;
    try {
        handler();
        return true;
    } catch (const std::exception& e) {  // platform::Error, workbook errors and the rest
        // Copied out here because the exception and its what() text end with the catch block.
        // Anything thrown that is no std::exception passes through to the caller.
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
    // One arg call fills every place at once, so a "%1" inside a file name stays as it is.
    return QStringLiteral(
               "Файл «%1» в папке «%2» не записан: %3. Выберите другую папку или "
               "другое имя.\nCannot create file \"%4\". %5")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()), reason,
             QDir::toNativeSeparators(path), systemText);
}

}  // namespace platform
