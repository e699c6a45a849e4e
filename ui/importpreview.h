#pragma once

// The preview of an assay table before it is imported: the first rows of the sheet with the
// chosen columns marked, the columns by header name or letters, the rules for values below the
// detection limit and for samples not analysed, and what the reading of the whole sheet found.

#include <QDialog>
#include <QTimer>
#include <memory>
#include <vector>

#include "ui/importdialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QWidget;

namespace analysis {

class ImportJob;

// The summary shown in the preview: the rows read, skipped and why, the substitutions, the
// codes and the rule applied, the texts that need a decimal separator, the first bad cell.
QString PreviewSummaryText(const AssaySummary& summary, const AssayRules& rules);

class ImportPreview : public QDialog {
    Q_OBJECT
  public:
    // How many rows below the header row the table shows.
    static constexpr int kRows = 50;

    // request: the data set, the file, the sheet, the first data row and the column boxes'
    // texts; rules: the choices to start from. The parent is the import dialog.
    ImportPreview(const AssayRequest& request, const AssayRules& rules, ImportDialog* parent);
    ~ImportPreview() override;

    AssayRules Rules() const { return rules_; }
    // True while the whole sheet is being counted.
    bool Counting() const;

    QTableWidget* Table;
    QComboBox* WeightFormBox;
    QLabel* WeightLabel;  // "Интервал (вес)", or "От" with From and To
    QComboBox* WeightBox;
    QComboBox* ToBox;
    QComboBox* ContentBox;
    QComboBox* HoleBox;
    QLineEdit* CompositeEdit;
    QLineEdit* TrimBelowEdit;
    QLineEdit* TrimAboveEdit;
    QComboBox* ZeroBox;  // contents at or below 0: "ниже первой границы" or "исключить"
    // "Только строки, где": the column, and its values to tick (none ticked: every row).
    QComboBox* FilterBox;
    QListWidget* FilterValues;
    QComboBox* BelowLimitBox;
    QComboBox* MissingBox;
    QWidget* DecimalRow;
    QRadioButton* DecimalComma;
    QRadioButton* DecimalPoint;
    QLabel* Summary;
    QPushButton* LoadButton;
    QPushButton* CancelButton;

  signals:
    // The rows were imported as the request says.
    void Loaded(const analysis::AssayRequest& request);

  public slots:
    void accept() override;
    // Closing stops the counting.
    void done(int result) override;

  private:
    void ReadFirstRows();
    void MarkColumns();
    void Recount();
    void Poll();
    void ChoicesChanged();
    void ShowWeightForm();
    void ListValues(const AssaySummary& summary);

    ImportDialog* dialog_;
    AssayRequest request_;
    AssayRules rules_;
    QStringList headers_;
    int maxColumn_ = kLastColumn;
    bool counting_ = false;  // the current job has not been shown yet
    bool counted_ = false;   // the current job has ended with rows to import
    bool listed_ = false;    // FilterValues lists the values of the filter column
    std::unique_ptr<ImportJob> job_;
    std::vector<std::unique_ptr<ImportJob>> stopping_;  // jobs of earlier choices, ending
    QTimer poll_;
};

}  // namespace analysis
