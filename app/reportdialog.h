#pragma once

// "Отчёт...": the picture with a title, axis titles, a legend and, on request, the "Популяции"
// tables, as PDF, PNG or SVG or on the printer; and the picture on the clipboard.

#include <QDialog>
#include <QTimer>

#include "project/analysis.h"
#include "report/report.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

// The report's picture as the windows draw it now, with the split when "Показать на графике" is
// ticked. Throws platform::Error when there is no picture yet.
report::PictureInputs CurrentPictureInputs();
// One legend line for each data set drawn: its file, n, total weight and weighted mean.
std::vector<report::LegendEntry> CurrentLegend();

// Ctrl+C and "Копировать" of the graph window: the report's picture with its axis titles and
// legend (title, unit and tables as last chosen in the dialog) as an image and as SVG.
void CopyPictureToClipboard();

// The report's choices for the open analysis: those made in the dialog for it, else the
// program's last choices with no title.
project::ReportSettings CurrentReportSettings();

class ReportDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ReportDialog(QWidget* parent = nullptr);
    ~ReportDialog() override;

    // What the boxes say.
    report::ReportContent Content() const;
    report::PageOptions Options() const;
    project::ReportSettings Settings() const;

    // "Сохранить...": asks for a file of the chosen format and writes it.
    void SaveClick();
    // "Печать..." and "Просмотр печати...": Qt's print dialog and print preview.
    void PrintClick();
    void PrintPreviewClick();

    QLineEdit* TitleEdit;
    QComboBox* UnitBox;  // "%", "г/т", "ppm", or typed
    QLabel* ProbabilityTitle;
    QCheckBox* TablesBox;      // the "Популяции" tables under the plot
    QComboBox* FormatBox;      // "PDF", "PNG", "SVG"
    QComboBox* PageBox;        // "A4", "Letter"
    QComboBox* ResolutionBox;  // PNG: "150 dpi", "300 dpi", "600 dpi"
    QLabel* Preview;
    QPushButton* SaveButton;
    QPushButton* PrintButton;
    QPushButton* PrintPreviewButton;
    QPushButton* CloseButton;

  private:
    void ScheduleUpdate();
    void UpdatePreview();
    void Remember() const;

    report::PictureInputs inputs_;
    std::vector<report::LegendEntry> legend_;
    project::ReportSettings opened_;  // the choices the dialog opened with
    QTimer previewTimer_;
};

// Opens the dialog over `parent` (tests find it as the active modal widget).
void OpenReportDialog(QWidget* parent);

}  // namespace app
