/*
 * Runs the open, save and question dialogs and remembers a folder for each kind of file dialog and
 * filter in the program settings. A request for a path starts in the remembered folder, stores the
 * folder of the chosen file and turns an empty path into nullopt. Callers reach the dialogs and
 * questions through two replaceable pointers; while these are null, the Qt versions serve.
 */
#include "widgets/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "platform/settings.h"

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

// Not owned: nothing here deletes it, so a replacement must stay alive until another one or
// nullptr is set.
FileDialogs* g_dialogs = nullptr;

// Where the last dialog of this kind (open or save, with this filter) ended.
QString FolderKey(const char* kind, const QString& filter) {
    QString name;
    // Only letters and digits go into the key: "save" with "*.bmp;;*.png" gives
    // "Folders/save_bmppng", and an empty filter with "open" gives "Folders/open_all". Filters
    // that differ only in punctuation share a folder.
    for (const QChar c : filter)
        if (c.isLetterOrNumber()) name += c;
    return QStringLiteral("Folders/%1_%2").arg(kind, name.isEmpty() ? QStringLiteral("all") : name);
}

QString LastFolder(const char* kind, const QString& filter) {
    const QString folder = ProgramSettings().value(FolderKey(kind, filter)).toString();
    // A folder that has since been removed counts as none, and the empty string leaves the start
    // folder to Qt.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void KeepFolder(const char* kind, const QString& filter, const QString& path) {
    // A cancelled dialog gives an empty path and must not overwrite the folder kept earlier.
    if (!path.isEmpty())
        ProgramSettings().setValue(FolderKey(kind, filter), QFileInfo(path).absolutePath());
}

Questions* g_questions = nullptr;

}  // namespace

std::optional<QString> FileDialogs::SaveFileNameAndFilter(QWidget* parent, const QString& filter,
                                                          QString* selectedFilter) {
    if (selectedFilter != nullptr) *selectedFilter = filter.section(";;", 0, 0);
    return SaveFileName(parent, filter);
}

std::optional<QString> QtFileDialogs::OpenFileName(QWidget* parent, const QString& filter) {
    const QString path =
        QFileDialog::getOpenFileName(parent, "Открыть", LastFolder("open", filter), filter);
    KeepFolder("open", filter, path);
    return Chosen(path);
}

std::optional<QString> QtFileDialogs::SaveFileName(QWidget* parent, const QString& filter) {
    return SaveFileNameAndFilter(parent, filter, nullptr);
}

std::optional<QString> QtFileDialogs::SaveFileNameAndFilter(QWidget* parent, const QString& filter,
                                                            QString* selectedFilter) {
    // Passed in as the preselected entry and overwritten by the dialog with the user's choice.
    QString chosenFilter = filter.section(";;", 0, 0);
    const QString path =
        QFileDialog::getSaveFileName(parent, "Сохранить как", LastFolder("save", filter), filter,
                                     &chosenFilter, QFileDialog::DontConfirmOverwrite);
    KeepFolder("save", filter, path);
    // Written on cancel too, so the caller should look at the returned path first.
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
    // Escape and closing the box then report this button as clicked, so the comparison below gives
    // false.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

Questions::Unsaved QtQuestions::AskUnsaved(QWidget* parent, const QString& title,
                                           const QString& question) {
    QMessageBox box(QMessageBox::Warning, title, question, QMessageBox::NoButton, parent);
    QPushButton* save = box.addButton("Сохранить", QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton("Не сохранять", QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton("Отмена", QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) return Unsaved::Save;
    if (box.clickedButton() == discard) return Unsaved::Discard;
    // Reached by the cancel button, which also stands for Escape and closing, so changes are
    // dropped only on an explicit choice.
    return Unsaved::Cancel;
}

Questions& CurrentQuestions() {
    static QtQuestions questions;
    return g_questions != nullptr ? *g_questions : questions;
}

void SetQuestions(Questions* questions) { g_questions = questions; }

}  // namespace platform
