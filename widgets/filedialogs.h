#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace platform {

// Open- and save-file dialogs, behind an interface that tests replace. The Qt dialogs start in
// the folder where the last dialog with the same filter ended, kept between runs.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // A chosen path, or nullopt when the user cancels. filter uses Qt's syntax ("" for all files).
    virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) = 0;
    virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) = 0;
    // The same, telling which entry of a filter with several ("*.bmp;;*.png") the user chose;
    // this one leaves `selectedFilter` at the first entry.
    virtual std::optional<QString> SaveFileNameAndFilter(QWidget* parent, const QString& filter,
                                                         QString* selectedFilter);
    // Asks whether the existing file at path may be replaced; true for yes.
    virtual bool ConfirmReplace(QWidget* parent, const QString& path) = 0;
};

class QtFileDialogs : public FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) override;
    // The save dialog itself does not ask about replacing: the caller may still change the
    // name and asks with ConfirmReplace.
    std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) override;
    std::optional<QString> SaveFileNameAndFilter(QWidget* parent, const QString& filter,
                                                 QString* selectedFilter) override;
    bool ConfirmReplace(QWidget* parent, const QString& path) override;
};

FileDialogs& CurrentFileDialogs();
void SetFileDialogs(FileDialogs* dialogs);  // nullptr restores the Qt dialogs

// Questions that the user answers with yes or no, behind an interface that tests replace.
class Questions {
  public:
    virtual ~Questions() = default;
    // True for yes. "No" is the answer that Escape and closing the question give.
    virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& question) = 0;

    // What to do with unsaved changes before they would be lost. Cancel is the answer that
    // Escape and closing the question give.
    enum class Unsaved { Save, Discard, Cancel };
    virtual Unsaved AskUnsaved(QWidget* parent, const QString& title, const QString& question) = 0;
};

// Message boxes: "Да" and "Нет", "Нет" preselected; "Сохранить", "Не сохранять" and "Отмена",
// "Сохранить" preselected.
class QtQuestions : public Questions {
  public:
    bool AskYesNo(QWidget* parent, const QString& title, const QString& question) override;
    Unsaved AskUnsaved(QWidget* parent, const QString& title, const QString& question) override;
};

Questions& CurrentQuestions();
void SetQuestions(Questions* questions);  // nullptr restores the message box

}  // namespace platform
