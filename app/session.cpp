#include "app/session.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/mixturetab.h"
#include "app/populationstab.h"
#include "app/project_io.h"
#include "app/topcuttab.h"
#include "platform/errors.h"
#include "platform/settings.h"
#include "project/analysisfile.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"

namespace {

const QString kRecentKey = QStringLiteral("Recent/Files");
const QString kAnalysisFilter = QStringLiteral("Анализы (*.velmora)");
// Stored without the dot, as QFileInfo::suffix returns it, and compared without regard to case, so
// "A.VELMORA" counts as an analysis file.
const QString kSuffix = QStringLiteral("velmora");

QString FileName(const QString& path) { return QFileInfo(path).fileName(); }

// The messages of the session, each in one place.
QString UnsavedQuestion(const QString& path) {
    return path.isEmpty()
               ? QStringLiteral("Новый анализ не сохранён. Сохранить изменения?")
               : QStringLiteral("В анализе «%1» есть несохранённые изменения. Сохранить их?")
                     .arg(FileName(path));
}

QString MissingFileMessage(const QString& path) {
    // The two-argument form of arg fills both places in one pass, so a "%2" inside a file name is
    // not taken for a placeholder.
    return QStringLiteral("Файл «%1» не найден: он перемещён, переименован или удалён.\nПапка: %2")
        .arg(FileName(path), QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

QString RecoveryQuestion(const AnalysisSession::RecoveryCopy& copy) {
    const QLocale locale;
    const QString when = QStringLiteral("%1 в %2").arg(
        locale.toString(copy.written.date(), QStringLiteral("dd.MM.yyyy")),
        locale.toString(copy.written.time(), QStringLiteral("HH:mm:ss")));
    const QString what = copy.analysisFile.isEmpty()
                             ? QStringLiteral("нового анализа")
                             : QStringLiteral("анализа «%1»").arg(FileName(copy.analysisFile));
    return QStringLiteral(
               "Программа завершилась, не сохранив изменения. Найдена копия %1, записанная %2.\n"
               "Восстановить её? Если нет, копия останется до следующего сохранения.")
        .arg(what, when);
}

// The import dialogs in the order of the data sets.
std::array<analysis::ImportDialog*, 3> ImportDialogs() { return {Form4, Form7, Form8}; }

QString SidecarPath(const QString& copy) {
    // Strips the last suffix only: "run-12-34.velmora" gives "run-12-34.ini" in the same folder.
    // FindRecoveryCopy and the writer thread both rely on this pairing.
    return QFileInfo(copy).path() + "/" + QFileInfo(copy).completeBaseName() + ".ini";
}

}  // namespace

AnalysisSession::AnalysisSession(Options options) : options_(std::move(options)) {
    // Single shot, and MarkModified does not restart a running timer, so the delay counts from the
    // first change after a copy and steady typing cannot postpone the write for ever.
    recoveryTimer_.setSingleShot(true);
    recoveryTimer_.setInterval(options_.recoveryDelayMs);
    connect(&recoveryTimer_, &QTimer::timeout, this, [this] { WriteRecovery(); });
    // Process ids are reused by the system, so the start time in milliseconds is added to keep the
    // name apart from a copy left by an earlier run with the same id.
    recoveryBase_ = RecoveryFolder() + QStringLiteral("/run-%1-%2")
                                           .arg(QCoreApplication::applicationPid())
                                           .arg(QDateTime::currentMSecsSinceEpoch());
}

AnalysisSession::~AnalysisSession() {
    // The writer thread uses this object, and destroying a joinable std::thread ends the program,
    // so the join comes before anything else.
    if (recoveryWriter_.joinable()) recoveryWriter_.join();
    // When changes are still unsaved the copy stays on disk, where FindRecoveryCopy of a later run
    // can find it.
    if (!modified_) RemoveOwnRecovery();
}

void AnalysisSession::Attach() {
    ++quiet_;
    RestoreRemembered();
    // Captured after the remembered fields are filled in and before the user can change anything.
    // NewAnalysis later restores exactly this state.
    start_ = project::Capture();
    --quiet_;
    ConnectMenu();
    WatchChanges();
    // The main window asks here before closing; a false answer from MayClose stands for a
    // cancelled question or a save that did not succeed.
    Form1->CanClose = [this] { return MayClose(); };
    ShowRecentFiles();
    ShowTitle();
}

QString AnalysisSession::Title() const {
    // A new analysis shows the bare program name until its first change, then "Без имени* —
    // Velmora". A saved file "a.velmora" gives "a.velmora — Velmora", with the star after the name
    // while changes are unsaved.
    if (filePath_.isEmpty() && !modified_) return QStringLiteral("Velmora");
    const QString name = filePath_.isEmpty() ? QStringLiteral("Без имени") : FileName(filePath_);
    return name + (modified_ ? "*" : "") + QStringLiteral(" — Velmora");
}

void AnalysisSession::ShowTitle() {
    if (Form1 != nullptr) Form1->setWindowTitle(Title());
}

void AnalysisSession::MarkModified() {
    // Replace and Attach raise the counter while they fill the controls themselves, so those
    // signals do not count as the user's changes.
    if (quiet_ > 0) return;
    // Set on each change, even when modified_ is already true, because a copy written earlier is
    // now behind. While a write is running the timer is left alone, and RecoveryDone starts it
    // when it sees this flag.
    recoveryDue_ = true;
    if (!recoveryTimer_.isActive() && !writing_) recoveryTimer_.start();
    if (modified_) return;
    modified_ = true;
    ShowTitle();
}

// Touches only the state in memory, so callers follow it with RemoveOwnRecovery to delete the
// files. Stopping the timer keeps a pending write from making a copy of work that is no longer
// unsaved.
void AnalysisSession::SetClean() {
    modified_ = false;
    recoveryDue_ = false;
    recoveryTimer_.stop();
    ShowTitle();
}

// Every change of what the analysis file keeps reaches one of these: the data and bin grids
// (typing, imports, bins from data, copied bins), the controls of "Параметры", the selections
// on the picture, the "Популяции" tab's share and data set, the fit of "Смесь" and the report's
// choices. The cumulative tables and the picture follow from these and are not watched.
void AnalysisSession::WatchChanges() {
    auto changed = [this] { MarkModified(); };
    TForm1& f = *Form1;
    for (platform::StringGrid* grid : {f.StringGrid1, f.StringGrid2, f.StringGrid3, f.StringGrid4,
                                       f.StringGrid8, f.StringGrid9}) {
        const QAbstractItemModel* model = grid->model();
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::columnsInserted, this, changed);
        connect(model, &QAbstractItemModel::columnsRemoved, this, changed);
    }
    for (QRadioButton* button : {f.RadioButton5, f.RadioButton6})
        connect(button, &QRadioButton::toggled, this, changed);
    for (QComboBox* box : {f.ComboBox1, f.ComboBox2}) {
        connect(box, &QComboBox::editTextChanged, this, changed);
        connect(box, &QComboBox::currentIndexChanged, this, changed);
    }
    for (QComboBox* box :
         {f.ComboBox6, f.ComboBox7, f.ComboBox8, f.ComboBox11, f.ComboBox12, f.ComboBox13})
        connect(box, &QComboBox::currentIndexChanged, this, changed);
    for (QLineEdit* edit : {f.Edit9, f.Edit10, f.Edit11})
        connect(edit, &QLineEdit::textChanged, this, changed);
    for (QCheckBox* box : {f.CheckBox9, f.CheckBox7, f.CheckBox8})
        connect(box, &QCheckBox::toggled, this, changed);
    connect(f.ScrollBar1, &QScrollBar::valueChanged, this, changed);
    connect(f.PopulationsTab1->ShareEdit, &QLineEdit::textChanged, this, changed);
    connect(f.PopulationsTab1->PartitionDataSet, &QComboBox::currentIndexChanged, this, changed);
    // The split and whether the picture shows it are the analysis's too.
    connect(f.PopulationsTab1->PartitionButton, &QPushButton::clicked, this, changed);
    connect(f.PopulationsTab1->ShowOnGraph, &QCheckBox::toggled, this, changed);
    // So are the fit of "Смесь" and whether the picture shows it, and the workbench of
    // "Ураганные пробы" with its applied cap; a workspace made anew is not a change.
    connect(&f.Workspace(), &core::Workspace::Changed, this, [this](unsigned what) {
        if ((what & (core::kMixture | core::kTopCut)) && what != core::kAll) MarkModified();
    });

    // A release on the picture fits a segment; Delete and Ctrl+Z take selections away.
    graph::GraphLinks& links = Form2->Links;
    const QPointer<AnalysisSession> self(this);
    // The report's choices go with the analysis.
    f.ReportChoicesChanged = [self] {
        if (self) self->MarkModified();
    };
    links.approximate = [self, approximate = std::move(links.approximate)] {
        if (approximate) approximate();
        if (self) self->MarkModified();
    };
    links.selectionsChanged = [self, told = std::move(links.selectionsChanged)] {
        if (told) told();
        if (self) self->MarkModified();
    };
}

void AnalysisSession::ConnectMenu() {
    TForm1& f = *Form1;
    // Wraps a command so that what it throws is handled by RunHandler; an exception must not pass
    // out of a slot into Qt's event loop.
    auto run = [](auto command) { return [command] { platform::RunHandler(command); }; };
    connect(f.NewAction, &QAction::triggered, this, run([this] { NewAnalysis(); }));
    connect(f.OpenAction, &QAction::triggered, this, run([this] { OpenWithDialog(); }));
    connect(f.SaveAction, &QAction::triggered, this, run([this] { Save(); }));
    connect(f.SaveAsAction, &QAction::triggered, this, run([this] { SaveAs(); }));
    // The path is read from the action when it is clicked, so this one connection stays right when
    // ShowRecentFiles assigns the action another file.
    for (QAction* recent : f.RecentActions)
        connect(recent, &QAction::triggered, this,
                run([this, recent] { OpenFile(recent->data().toString()); }));
    // The list as the last run to save or open a file left it.
    connect(f.FileMenu, &QMenu::aboutToShow, this, [this] { ShowRecentFiles(); });
    // The commands work from the graph window too.
    Form2->addActions({f.NewAction, f.OpenAction, f.SaveAction, f.SaveAsAction, f.QuitAction});
}

QStringList AnalysisSession::RecentFiles() const {
    QStringList files = platform::ProgramSettings().value(kRecentKey).toStringList();
    // An empty entry in the settings would otherwise become a menu line without a name.
    files.removeAll(QString());
    if (files.size() > kRecentFiles) files = files.mid(0, kRecentFiles);
    return files;
}

void AnalysisSession::AddRecent(const QString& path) {
    QStringList files = RecentFiles();
    const QString full = QFileInfo(path).absoluteFilePath();
    // Removing before prepending moves a known file to the front instead of listing it twice: a,
    // b, c with b opened becomes b, a, c. In a full list a new file pushes out the last one.
    files.removeAll(full);
    files.prepend(full);
    platform::ProgramSettings().setValue(kRecentKey, files.mid(0, kRecentFiles));
    ShowRecentFiles();
}

void AnalysisSession::RemoveRecent(const QString& path) {
    QStringList files = RecentFiles();
    // Compares the text as stored, so the caller passes a path exactly as RecentFiles returns it.
    files.removeAll(path);
    platform::ProgramSettings().setValue(kRecentKey, files);
    ShowRecentFiles();
}

void AnalysisSession::ShowRecentFiles() {
    const QStringList files = RecentFiles();
    for (int i = 0; i < kRecentFiles; ++i) {
        QAction* action = Form1->RecentActions[static_cast<std::size_t>(i)];
        const bool shown = i < files.size();
        action->setVisible(shown);
        if (!shown) continue;
        // The ampersand makes the number the menu's access key: the first file, "a.velmora",
        // becomes "&1 a.velmora". The menu shows only the name, so the full path goes into the
        // data and the tips.
        action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(FileName(files[i])));
        action->setData(files[i]);
        action->setToolTip(QDir::toNativeSeparators(files[i]));
        action->setStatusTip(QDir::toNativeSeparators(files[i]));
    }
}

// Returns true when the caller may replace or close the work. After "discard" modified_ is still
// true: the caller clears it only once the replacement has succeeded, so a cancelled file dialog
// or an unreadable file leaves the work marked as unsaved.
bool AnalysisSession::MayDiscardChanges() {
    if (!modified_) return true;
    switch (platform::CurrentQuestions().AskUnsaved(Form1, QStringLiteral("Velmora"),
                                                    UnsavedQuestion(filePath_))) {
        case platform::Questions::Unsaved::Save: {
            // A save that fails is reported and keeps the changes where they are.
            bool saved = false;
            // saved stays false both when Save throws and when the user cancels the file dialog
            // inside it, so neither case lets the changes be lost.
            platform::RunHandler([&] { saved = Save(); });
            return saved;
        }
        case platform::Questions::Unsaved::Discard:
            return true;
        case platform::Questions::Unsaved::Cancel:
            break;
    }
    return false;
}

bool AnalysisSession::MayClose() {
    if (!MayDiscardChanges()) return false;
    RememberWindowsAndFields();
    // Changes the user chose to discard are not offered at the next start.
    if (modified_) {
        SetClean();
        RemoveOwnRecovery();
    }
    return true;
}

void AnalysisSession::Replace(const project::Analysis& analysis) {
    ++quiet_;
    for (analysis::ImportDialog* dialog : ImportDialogs()) dialog->hide();
    // A fit still running belongs to the analysis it was started in: it is dropped.
    Form1->MixtureTab1->Abandon();
    Form1->TopCutTab1->Abandon();
    // The split belongs to the analysis it was made in, as every other result does.
    Form1->PopulationsTab1->ForgetPartition();
    Form1->Workspace().ForgetSplit();
    project::Restore(analysis);
    // The brightness poll's correction of a position below its least belongs to the opening.
    Form1->Timer1Timer();
    --quiet_;
}

bool AnalysisSession::NewAnalysis() {
    if (!MayDiscardChanges()) return false;
    // Restoring comes first and SetClean after the path is cleared, because SetClean redraws the
    // title from filePath_.
    Replace(start_);
    filePath_.clear();
    SetClean();
    RemoveOwnRecovery();
    return true;
}

bool AnalysisSession::OpenWithDialog() {
    // The question about unsaved changes comes before the file dialog; cancelling either one
    // leaves the analysis as it is and returns false.
    if (!MayDiscardChanges()) return false;
    const std::optional<QString> path =
        platform::CurrentFileDialogs().OpenFileName(Form1, kAnalysisFilter);
    if (!path) return false;
    Open(*path);
    return true;
}

bool AnalysisSession::OpenFile(const QString& path) {
    if (!MayDiscardChanges()) return false;
    Open(path);
    return true;
}

void AnalysisSession::Open(const QString& path) {
    if (!QFileInfo::exists(path)) {
        // Looked up before removal, because the message tells the user about the recent list only
        // when the file was really in it.
        const bool recent = RecentFiles().contains(path);
        if (recent) RemoveRecent(path);
        throw platform::Error(
            MissingFileMessage(path) +
            (recent ? QStringLiteral("\nОн убран из списка последних файлов.") : QString()));
    }
    // A file that cannot be read throws here, before anything has changed.
    const project::Analysis analysis = project::Load(path);
    Replace(analysis);
    // Made absolute so that a later change of the working directory does not redirect Save.
    filePath_ = QFileInfo(path).absoluteFilePath();
    SetClean();
    RemoveOwnRecovery();
    AddRecent(filePath_);
}

bool AnalysisSession::Save() {
    if (filePath_.isEmpty()) return SaveAs();
    return SaveTo(filePath_);
}

bool AnalysisSession::SaveAs() {
    std::optional<QString> chosen =
        platform::CurrentFileDialogs().SaveFileName(Form1, kAnalysisFilter);
    if (!chosen) return false;
    QString path = *chosen;
    // The suffix is added unless it is already there, so "a" becomes "a.velmora" and "a.txt"
    // becomes "a.txt.velmora".
    if (QFileInfo(path).suffix().compare(kSuffix, Qt::CaseInsensitive) != 0) path += "." + kSuffix;
    // Checked after the suffix is added, as the completed name may belong to a file the user did
    // not pick. Saving over the analysis' own file needs no question.
    if (QFileInfo::exists(path) && QFileInfo(path) != QFileInfo(filePath_) &&
        !platform::CurrentFileDialogs().ConfirmReplace(Form1, path))
        return false;
    return SaveTo(path);
}

// Path, clean state and recovery files change only after the write has succeeded; when it throws,
// the work stays modified and its copy stays on disk. The override cursor is a stack, so both ways
// out must restore it once.
bool AnalysisSession::SaveTo(const QString& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        project::Save(project::Capture(), path);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;  // reported by the handler; the file on disk is as it was
    }
    QApplication::restoreOverrideCursor();
    filePath_ = QFileInfo(path).absoluteFilePath();
    SetClean();
    RemoveOwnRecovery();
    RemoveDeclinedRecovery();
    AddRecent(filePath_);
    RememberWindowsAndFields();
    return true;
}

void AnalysisSession::OpenFromCommandLine(const QStringList& arguments) {
    if (arguments.isEmpty()) return;
    // Only the first argument is used. An analysis file is opened as if from the menu; a file of
    // another type is handed to the first import dialog as its chosen file.
    const QString path = QFileInfo(arguments.front()).absoluteFilePath();
    if (QFileInfo(path).suffix().compare(kSuffix, Qt::CaseInsensitive) == 0) {
        platform::RunHandler([&] { OpenFile(path); });
        return;
    }
    platform::RunHandler([&] {
        if (!QFileInfo::exists(path)) throw platform::Error(MissingFileMessage(path));
        Form1->Button5Click();
        Form4->ChosenFile = path;
        Form4->setWindowTitle(QStringLiteral("Генеральная совокупность — %1").arg(FileName(path)));
    });
}

// The windows' places and the import dialogs' boxes, kept between runs.
void AnalysisSession::RestoreRemembered() {
    QSettings settings = platform::ProgramSettings();
    const QByteArray main = settings.value("Windows/main").toByteArray();
    if (!main.isEmpty()) Form1->restoreGeometry(main);
    // Without a stored position the graph window is not moved, and below an import box keeps its
    // text when its key is absent.
    if (settings.contains("Windows/graph"))
        Form2->PlaceAt(settings.value("Windows/graph").toPoint());
    const auto dialogs = ImportDialogs();
    for (int i = 0; i < 3; ++i) {
        // The groups are Import1 to Import3 by the position in ImportDialogs, so changing that
        // order would give one dialog another's settings. The key names must match those in
        // RememberWindowsAndFields.
        settings.beginGroup(QStringLiteral("Import%1").arg(i + 1));
        analysis::ImportDialog& d = *dialogs[static_cast<std::size_t>(i)];
        const std::pair<QLineEdit*, const char*> boxes[] = {
            {d.Edit3, "sheet"}, {d.Edit4, "firstRow"}, {d.Edit1, "weight"}, {d.Edit2, "content"}};
        for (const auto& [box, key] : boxes)
            if (settings.contains(key)) box->setText(settings.value(key).toString());
        settings.endGroup();
    }
}

void AnalysisSession::RememberWindowsAndFields() const {
    QSettings settings = platform::ProgramSettings();
    settings.setValue("Windows/main", Form1->saveGeometry());
    // A window that has not been placed has no position worth keeping, so the stored one is left
    // as it was.
    if (Form2->Placed()) settings.setValue("Windows/graph", Form2->pos());
    const auto dialogs = ImportDialogs();
    for (int i = 0; i < 3; ++i) {
        settings.beginGroup(QStringLiteral("Import%1").arg(i + 1));
        const analysis::ImportDialog& d = *dialogs[static_cast<std::size_t>(i)];
        settings.setValue("sheet", d.Edit3->text());
        settings.setValue("firstRow", d.Edit4->text());
        settings.setValue("weight", d.Edit1->text());
        settings.setValue("content", d.Edit2->text());
        settings.endGroup();
    }
}

// Recovery copies: "run-<pid>-<start>.velmora" in the recovery folder, with a ".ini" beside it
// naming the analysis file and the time, and a ".lock" held while the run lasts. A copy whose
// lock no live run holds was left by a run that ended without saving or discarding.

QString AnalysisSession::RecoveryFolder() const {
    if (!options_.recoveryFolder.isEmpty()) return options_.recoveryFolder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Velmora/recovery");
}

QString AnalysisSession::RecoveryPath() const { return recoveryBase_ + ".velmora"; }

// This run's copy is marked as a running run's for as long as the run lasts; only a dead
// process frees the lock (stale time 0).
void AnalysisSession::LockOwnRecovery() {
    if (recoveryLock_) return;
    // The lock file cannot be created in a folder that does not exist, and this is the first step
    // that writes there.
    QDir().mkpath(RecoveryFolder());
    auto lock = std::make_unique<QLockFile>(recoveryBase_ + ".lock");
    lock->setStaleLockTime(0);
    // When the lock is not obtained recoveryLock_ stays empty and the next write tries again.
    if (lock->tryLock()) recoveryLock_ = std::move(lock);
}

void AnalysisSession::WriteRecovery() {
    if (!recoveryDue_ || !modified_) return;
    if (writing_) {
        recoveryTimer_.start();  // the copy being written is already behind: one more follows
        return;
    }
    LockOwnRecovery();
    // Cleared before the capture, so a change made while the file is being written sets it again
    // and leads to another copy.
    recoveryDue_ = false;
    // The copy of the windows' contents is taken here; the file is written on a thread.
    auto analysis = std::make_shared<project::Analysis>(project::Capture());
    const QString path = RecoveryPath();
    const QString file = filePath_;
    // Assigning to a std::thread that is still joinable would end the program.
    if (recoveryWriter_.joinable()) recoveryWriter_.join();
    writing_ = true;
    recoveryWriter_ = std::thread([this, analysis, path, file] {
        bool ok = true;
        try {
            project::Save(*analysis, path);
            QSettings sidecar(SidecarPath(path), QSettings::IniFormat);
            sidecar.setValue("file", file);
            sidecar.setValue("written", QDateTime::currentDateTime());
            sidecar.sync();
        } catch (...) {
            ok = false;  // the next change tries again; the work in the windows is unharmed
        }
        // Queued to the session's thread, so writing_, recoveryDue_ and the timer are touched on
        // one thread only and need no mutex.
        QMetaObject::invokeMethod(
            this, [this, ok] { RecoveryDone(ok); }, Qt::QueuedConnection);
    });
}

void AnalysisSession::RecoveryDone(bool ok) {
    if (recoveryWriter_.joinable()) recoveryWriter_.join();
    // Must be cleared before RemoveOwnRecovery, which returns at once while a write is marked as
    // running.
    writing_ = false;
    if (!modified_) {
        RemoveOwnRecovery();  // saved or discarded while the copy was being written
        return;
    }
    // Changes made during the write did not start the timer, so it is started here. A failed write
    // does not set recoveryDue_, so it is not repeated until something changes.
    if (recoveryDue_ && !recoveryTimer_.isActive()) recoveryTimer_.start();
    if (ok) emit RecoveryWritten();
}

// Writes a pending copy at once instead of waiting for the delay, then returns when no write is
// running. The loop has to process events because RecoveryDone, which clears writing_, arrives as
// a queued call; merely blocking would wait for ever.
void AnalysisSession::FlushRecovery() {
    if (recoveryTimer_.isActive()) {
        recoveryTimer_.stop();
        WriteRecovery();
    }
    while (writing_) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void AnalysisSession::RemoveOwnRecovery() {
    if (writing_) return;  // RecoveryDone removes it
    QFile::remove(RecoveryPath());
    QFile::remove(SidecarPath(RecoveryPath()));
}

// Called after a successful save, which is how long the recovery question promises to keep a
// declined copy.
void AnalysisSession::RemoveDeclinedRecovery() {
    for (const QString& copy : std::as_const(declinedRecovery_)) {
        QFile::remove(copy);
        QFile::remove(SidecarPath(copy));
    }
    declinedRecovery_.clear();
}

std::optional<AnalysisSession::RecoveryCopy> AnalysisSession::FindRecoveryCopy() const {
    std::optional<RecoveryCopy> newest;
    const QDir folder(RecoveryFolder());
    for (const QFileInfo& info :
         folder.entryInfoList({QStringLiteral("run-*.velmora")}, QDir::Files)) {
        if (info.absoluteFilePath() == QFileInfo(RecoveryPath()).absoluteFilePath()) continue;
        // A run that still holds its lock is running: its copy is not left behind.
        QLockFile lock(info.path() + "/" + info.completeBaseName() + ".lock");
        lock.setStaleLockTime(0);
        // Obtaining the lock shows that no running program holds it. It is only a test, so it is
        // released at once.
        if (!lock.tryLock()) continue;
        lock.unlock();
        const QSettings sidecar(SidecarPath(info.absoluteFilePath()), QSettings::IniFormat);
        // Without a sidecar the file's own modification time is used and the analysis name is
        // empty, so the copy is offered as a new analysis.
        RecoveryCopy copy{info.absoluteFilePath(),
                          sidecar.value("written", info.lastModified()).toDateTime(),
                          sidecar.value("file").toString()};
        // Only the newest copy is returned; older ones stay on disk untouched.
        if (!newest || copy.written > newest->written) newest = copy;
    }
    return newest;
}

void AnalysisSession::OfferRecovery() {
    const std::optional<RecoveryCopy> copy = FindRecoveryCopy();
    if (!copy) return;
    if (!platform::CurrentQuestions().AskYesNo(Form1, QStringLiteral("Восстановление"),
                                               RecoveryQuestion(*copy))) {
        declinedRecovery_ << copy->path;
        return;
    }
    platform::RunHandler([&] {
        // Loading comes first: if the copy cannot be read, the exception leaves the windows, the
        // path and the copy as they were.
        Replace(project::Load(copy->path));
        filePath_ = copy->analysisFile;
        // Set directly, because Replace muted the change signals. The restored work differs from
        // the file on disk, and Save will write to that file, or ask for a name when the path is
        // empty.
        modified_ = true;
        ShowTitle();
        // The copy becomes this run's own until the work is saved or discarded.
        QFile::remove(RecoveryPath());
        QFile::remove(SidecarPath(RecoveryPath()));
        if (QFile::rename(copy->path, RecoveryPath())) {
            QFile::rename(SidecarPath(copy->path), SidecarPath(RecoveryPath()));
            LockOwnRecovery();
        } else {
            // The copy could not be taken over, so it keeps its old name and is deleted at the
            // next successful save.
            declinedRecovery_ << copy->path;
        }
        // Requests a fresh copy under this run's name, which also covers the case where the rename
        // failed.
        recoveryDue_ = true;
        recoveryTimer_.start();
    });
}
