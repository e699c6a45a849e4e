/*
 * Asks the user for file names and yes-or-no answers through two replaceable objects. The Current
 * functions return the object that was set, or a Qt one built on first need and kept until the
 * program ends. The set pointers are not owned, so whoever sets one must keep it alive until it is
 * reset. Both Qt save calls run the same dialog.
 */
#include "platform/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

// Qt's dialogs return an empty path on cancel; here that becomes nullopt.
std::optional<QString> Chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

FileDialogs& DefaultDialogs() {
    static QtFileDialogs dialogs;
    return dialogs;
}

FileDialogs* g_dialogs = nullptr;

Questions* g_questions = nullptr;

}  // namespace

std::optional<QString> FileDialogs::SaveFileNameAndFilter(QWidget* parent, const QString& filter,
                                                          QString* selectedFilter) {
    // Reports the first entry whatever the user picks: "Text (*.txt);;All (*)" gives "Text
    // (*.txt)".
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
    // Goes in as the preselected filter and comes back as the one the user left selected.
    QString chosenFilter = filter.section(";;", 0, 0);
    // DontConfirmOverwrite keeps the dialog silent about an existing file; ConfirmReplace puts
    // that question.
    const QString path =
        QFileDialog::getSaveFileName(parent, "Сохранить как", QString(), filter, &chosenFilter,
                                     QFileDialog::DontConfirmOverwrite);
    // Written on cancel too, so only the returned path tells whether a file was chosen.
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

bool QtQuestions::AskYesNo(QWidget* parent, const QString& title, const QString& question) {
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton("Да", QMessageBox::YesRole);
    QPushButton* no = box.addButton("Нет", QMessageBox::NoRole);
    box.setDefaultButton(no);
    // Escape or closing the box counts as "no", the same button that Enter presses by default.
    box.setEscapeButton(no);
    box.exec();
    // Compared by pointer, since exec() returns no standard button code for buttons added with a
    // text of their own.
    return box.clickedButton() == yes;
}

Questions& CurrentQuestions() {
    static QtQuestions questions;
    return g_questions != nullptr ? *g_questions : questions;
}

void SetQuestions(Questions* questions) { g_questions = questions; }

}  // namespace platform
