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

std::optional<QString> FileDialogs::SaveFileNameAndFilter(QWidget* parent, const QString& filter,
                                                          QString* selectedFilter) {
    if (selectedFilter != nullptr) *selectedFilter = filter.section(";;", 0, 0);
    return SaveFileName(parent, filter);
}

std::optional<QString> QtFileDialogs::OpenFileName(QWidget* parent, const QString& filter) {
    return Chosen(QFileDialog::getOpenFileName(parent, "Открыть", QString(), filter));
}

std::optional<QString> QtFileDialogs::SaveFileName(QWidget* parent, const QString& filter) {
    return SaveFileNameAndFilter(parent, filter, nullptr);
}

std::optional<QString> QtFileDialogs::SaveFileNameAndFilter(QWidget* parent, const QString& filter,
                                                            QString* selectedFilter) {
    QString chosenFilter = filter.section(";;", 0, 0);
    const QString path =
        QFileDialog::getSaveFileName(parent, "Сохранить как", QString(), filter, &chosenFilter,
                                     QFileDialog::DontConfirmOverwrite);
    if (selectedFilter != nullptr) *selectedFilter = chosenFilter;
    return Chosen(path);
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
