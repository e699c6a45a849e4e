#pragma once

#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "analysis/import.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace core {
class Workspace;
}  // namespace core

namespace analysis {

// Shows the line in a label, elided to its width, the whole text as its tooltip.
void ShowImportSummary(QLabel* label, const QString& line);

class ImportPreview;

// What an import dialog reads and writes outside itself: the workspace whose data sets it fills,
// and the line under each data grid that tells what the last import read (may be null).
struct ImportDialogLinks {
    core::Workspace* workspace = nullptr;
    std::array<QLabel*, 3> summaries{};
};

// The "Загрузка" dialog of one data set: sheet number, first row, column letters or header names,
// "Открыть", "Отмена" and "Просмотр...". Enter presses "Открыть" (or the focused button), Escape
// presses "Отмена".
class ImportDialog : public QWidget {
    Q_OBJECT
  public:
    ImportDialog(DataSetId dataSet, QSize designSize, int groupTop, QWidget* parent = nullptr);

    void FormCreate();
    // "Открыть": checks the boxes (a bad one is reported, named by its label, and gets the
    // focus), asks for the file and imports it into this dialog's data set. The file is read on a
    // thread of its own; an import that takes longer than QuietWait() shows the rows read so far
    // in a modal progress window, whose "Отмена" ends the import with nothing changed. While that
    // window shows, the program's timers hold their ticks until the import has ended. A data set
    // changed by hand since its last import is replaced only when the user says yes.
    void Button1Click();
    // "Отмена": hides the dialog; nothing changes.
    void Button2Click();
    // "Просмотр...": checks the boxes, asks for the file and shows its preview.
    void Button3Click();
    // The preview open over the dialog, if any.
    ImportPreview* Preview() const;
    // Imports what a preview read through the workspace: the hand-edit question first; false
    // when the user says no.
    bool ImportPreviewed(const AssayRequest& request, const AssayRules& rules, AssayRows& result,
                         ImportTexts texts);
    // Gives the first box ("Номер листа") the focus with its whole text selected, so that what
    // the user types replaces it.
    void SelectFirstField();

    // How long an import may run before its progress window shows (tests shorten it).
    static std::chrono::milliseconds QuietWait();
    static void SetQuietWait(std::chrono::milliseconds wait);

    DataSetId DataSet() const { return dataSet_; }
    ImportDialogLinks Links;
    // The file of the last import into this data set and the rules it was read by; empty
    // before the first import.
    QString ImportedFrom;
    AssayRules ImportedRules;
    // How that import read the file: the weight form, To, the hole column, the composites and
    // the filters (path, sheet and first row as well), the hole of each row it gave and the
    // detection limit of each row read from "<x" (0 for the others and for rows edited by hand
    // since).
    AssayRequest ImportedRequest;
    std::vector<std::int32_t> ImportedHoles;
    QStringList ImportedHoleNames;
    std::vector<double> ImportedLimits;
    // A file already chosen (on the command line): the next "Открыть" or "Просмотр..." reads it
    // without asking, once.
    QString ChosenFile;

    QGroupBox* GroupBox2;
    QLineEdit* Edit3;
    QLabel* Label3;
    QLineEdit* Edit4;
    QLabel* Label4;
    QGroupBox* GroupBox1;
    QLineEdit* Edit1;
    QLabel* Label1;
    QLineEdit* Edit2;
    QLabel* Label2;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    // Under the buttons: how a row's weight is given ("Вес: столбец", "Вес: До − От", "Без
    // веса") and the To column. Any form but the first opens the preview.
    QComboBox* WeightFormBox;
    QLineEdit* Edit5;
    QLabel* Label5;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A new title ("Генеральная совокупность — книга.xlsx") widens the dialog to show it whole.
    void changeEvent(QEvent* event) override;

  private:
    QLineEdit* FieldEdit(ImportField field) const;
    // The request from the boxes; a bad box gets the focus and its error is thrown.
    ImportRequest CheckedFields();
    void OpenPreview(const ImportRequest& request);
    AssayRequest AssayRequestOf(const ImportRequest& request) const;
    void WeightFormChanged();
    void ShowSummaryLine(const QString& line);

    DataSetId dataSet_;
};

}  // namespace analysis

// Import dialog of the general population; it also holds the row counts of all three data sets.
class TForm4 : public analysis::ImportDialog {
    Q_OBJECT
  public:
    explicit TForm4(QWidget* parent = nullptr);
    int DataRows1 = 0;
    int DataRows2 = 0;
    int DataRows3 = 0;
};

// Import dialog of sample 1.
class TForm7 : public analysis::ImportDialog {
    Q_OBJECT
  public:
    explicit TForm7(QWidget* parent = nullptr);
};

// Import dialog of sample 2.
class TForm8 : public analysis::ImportDialog {
    Q_OBJECT
  public:
    explicit TForm8(QWidget* parent = nullptr);
};
