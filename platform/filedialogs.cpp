#include "platform/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace platform {

namespace {

std::optional<QString> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

FileDialogs& DefaultDialogs() {
    static QtFileDialogs dialogs;
    return dialogs;
}

FileDialogs* g_dialogs = nullptr;

}  // namespace

std::optional<QString> QtFileDialogs::OpenFileName(QWidget* parent, const QString& filter) {
    return Chosen(QFileDialog::getOpenFileName(parent, "Открыть", QString(), filter));
}

std::optional<QString> QtFileDialogs::SaveFileName(QWidget* parent, const QString& filter) {
    return Chosen(QFileDialog::getSaveFileName(parent, "Сохранить как", QString(), filter, nullptr,
                                               QFileDialog::DontConfirmOverwrite));
}

bool QtFileDialogs::ConfirmReplace(QWidget* parent, const QString& path) {
    const QString text = QStringLiteral("Файл \"%1\" уже существует. Заменить его?")
                             .arg(QDir::toNativeSeparators(path));
    return QMessageBox::question(parent, "Сохранить как", text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

FileDialogs& CurrentFileDialogs() { return g_dialogs != nullptr ? *g_dialogs : DefaultDialogs(); }

void SetFileDialogs(FileDialogs* dialogs) { g_dialogs = dialogs; }

}  // namespace platform
