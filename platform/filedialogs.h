#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace platform {

// Open- and save-file dialogs, behind an interface that tests replace.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // A chosen path, or nullopt when the user cancels. filter uses Qt's syntax ("" for all files).
    virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) = 0;
    virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) = 0;
};

class QtFileDialogs : public FileDialogs {
  public:
    std::optional<QString> OpenFileName(QWidget* parent, const QString& filter) override;
    std::optional<QString> SaveFileName(QWidget* parent, const QString& filter) override;
};

FileDialogs& CurrentFileDialogs();
void SetFileDialogs(FileDialogs* dialogs);  // nullptr restores the Qt dialogs

}  // namespace platform
