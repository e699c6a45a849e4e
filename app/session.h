#pragma once

// The open analysis as the user works on it: its file, whether it has changes not yet saved, the
// "Файл" menu's commands, the recent files, the remembered windows and import fields, and the
// recovery copy that lets a crash lose at most a few seconds of work.

#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "project/analysis.h"

class AnalysisSession : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRecentFiles = 5;

    struct Options {
        // Where recovery copies are kept; empty: "Velmora/recovery" in the user's data folder.
        QString recoveryFolder;
        // How long after a change the recovery copy is written at the latest.
        int recoveryDelayMs = 5000;
    };

    // A recovery copy left by a run that ended without saving or discarding its changes.
    struct RecoveryCopy {
        QString path;
        QDateTime written;
        QString analysisFile;  // the analysis file that run had open; empty for a new one
    };

    explicit AnalysisSession(Options options);
    AnalysisSession() : AnalysisSession(Options{}) {}
    // Waits for a recovery copy being written; removes this run's copy when nothing is unsaved.
    ~AnalysisSession() override;

    // Joins the window set: the menu, the close question, the change signals; puts back the
    // remembered window places and import fields, and takes the state that "Новый" returns to.
    void Attach();

    const QString& FilePath() const { return filePath_; }
    bool IsModified() const { return modified_; }
    // The window title: "Velmora", or the file's name (or "Без имени"), "*" while changed.
    QString Title() const;
    // The recent analysis files, newest first.
    QStringList RecentFiles() const;

    // The menu's commands; each is true when it did its work, false when the user cancelled or
    // it failed (a failure is reported and changes nothing).
    bool NewAnalysis();
    bool OpenWithDialog();
    bool OpenFile(const QString& path);  // throws platform::Error when it cannot be opened
    bool Save();
    bool SaveAs();
    // Asks what to do with unsaved changes, if there are any: true when they were saved or
    // may be discarded, false when the user cancelled or the save failed.
    bool MayDiscardChanges();
    // The program ends: asks about unsaved changes, then keeps the windows' places and the import
    // fields for the next run. False keeps the program running.
    bool MayClose();

    // The command line: an analysis file opens; any other file opens the general population's
    // import dialog on that file.
    void OpenFromCommandLine(const QStringList& arguments);

    // Something the analysis file keeps has changed.
    void MarkModified();

    // The newest recovery copy of a run that has ended, if any.
    std::optional<RecoveryCopy> FindRecoveryCopy() const;
    // At start: offers the newest recovery copy, saying when it was written. Accepted, it becomes
    // the open analysis, unsaved; declined, it stays until the next save.
    void OfferRecovery();
    // This run's recovery copy (written or not).
    QString RecoveryPath() const;
    // Writes the recovery copy now if one is due, and waits until it is written (tests).
    void FlushRecovery();

  signals:
    void RecoveryWritten();

  private:
    void WatchChanges();
    void ConnectMenu();
    void RestoreRemembered();
    void RememberWindowsAndFields() const;
    void ShowTitle();
    void ShowRecentFiles();
    void AddRecent(const QString& path);
    void RemoveRecent(const QString& path);
    // Opens the file without asking about unsaved changes; throws when it cannot be opened.
    void Open(const QString& path);
    // Puts an analysis into the windows, hiding the import dialogs; the state afterwards counts
    // as saved.
    void Replace(const project::Analysis& analysis);
    bool SaveTo(const QString& path);
    void SetClean();
    // Recovery copies.
    void LockOwnRecovery();
    void WriteRecovery();
    void RecoveryDone(bool ok);
    void RemoveOwnRecovery();
    void RemoveDeclinedRecovery();
    QString RecoveryFolder() const;

    Options options_;
    QString filePath_;
    bool modified_ = false;
    int quiet_ = 0;  // > 0 while the program itself changes the windows (opening, "Новый")
    project::Analysis start_;

    QTimer recoveryTimer_;
    std::thread recoveryWriter_;
    std::atomic<bool> writing_{false};
    bool recoveryDue_ = false;  // changed since the last copy was taken
    QString recoveryBase_;      // this run's copy, without extension
    std::unique_ptr<QLockFile> recoveryLock_;
    QStringList declinedRecovery_;  // copies of ended runs that the user declined
};
