/*
 * Builds the report around the current picture and sends it to the clipboard, a file or a printer.
 * The free functions gather the state of the main window, the graph windows and the populations
 * tab; the dialog takes the picture inputs and legend once, when it is constructed, and reads its
 * own boxes afresh for each output. Preview, saving and printing therefore share one picture and
 * differ in page and format. The choices travel with the open analysis through
 * Form1->ReportChoices and, apart from the title, are also kept in the program settings.
 */
#include "app/reportdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <array>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/populationstab.h"
#include "core/workspace.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/settings.h"
#include "steps/steps.h"
#include "ui/graphwindow.h"
#include "ui/importdialog.h"
#include "ui/pointswindow.h"
#include "ui/reportprinter.h"
#include "widgets/filedialogs.h"
#include "widgets/stringgrid.h"

namespace app {

namespace {

const QString kNoPictureMessage = QStringLiteral(
    "Отчёт: графика ещё нет. Поставьте галочку у набора данных на вкладке «Параметры», чтобы "
    "построить его, затем снова нажмите «Отчёт...».");

// FormatBox is filled from kFormats in order, so its current index picks the entry here; the
// suffix also selects the writer in SaveClick.
struct Format {
    const char* name;
    const char* filter;
    const char* suffix;
};
constexpr std::array<Format, 3> kFormats = {
    {{"PDF", "PDF (*.pdf)", "pdf"}, {"PNG", "PNG (*.png)", "png"}, {"SVG", "SVG (*.svg)", "svg"}}};
// ResolutionBox lists these in the same order. Options() uses the index directly, and the
// constructor relies on index 1 being the fallback.
constexpr std::array<int, 3> kResolutions = {150, 300, 600};

// The data sets as the picture shows them: ticked, with rows, calculated and drawn.
bool Drawn(DataSetId dataSet) {
    // All four conditions must hold. An active series flag carries the data set's own number (1, 2
    // or 3), not just a non-zero value, and the row counts of all three sets are on Form4. Sample2
    // leaves the switch for the return at the end, so the function has a return on each path.
    const TForm1& f = *Form1;
    switch (dataSet) {
        case DataSetId::General:
            return f.CheckBox9->isChecked() && f.State().SeriesActive1 == 1 &&
                   Form4->DataRows1 > 0 && f.State().BinCount1 > 0;
        case DataSetId::Sample1:
            return f.CheckBox7->isChecked() && f.State().SeriesActive2 == 2 &&
                   Form4->DataRows2 > 0 && f.State().BinCount2 > 0;
        case DataSetId::Sample2:
            break;
    }
    return f.CheckBox8->isChecked() && f.State().SeriesActive3 == 3 && Form4->DataRows3 > 0 &&
           f.State().BinCount3 > 0;
}

// What the report writes around the picture, as last chosen in the dialog.
report::ReportContent RememberedContent() {
    const project::ReportSettings chosen = CurrentReportSettings();
    report::ReportContent content;
    // Trimmed here because the dialog keeps the title as typed; the unit was already trimmed when
    // the dialog stored it.
    content.title = chosen.title.trimmed();
    content.unit = chosen.unit;
    content.legend = CurrentLegend();
    if (chosen.tables) {
        content.tables = Form1->PopulationsTab1->Tables();
        Form1->Workspace().AddTopCutTables(content);
    }
    return content;
}

}  // namespace

project::ReportSettings CurrentReportSettings() {
    // Choices that belong to the open analysis win over the program's last ones.
    if (Form1->ReportChoices) return *Form1->ReportChoices;
    const QSettings settings = platform::ProgramSettings();
    // A key missing from the settings falls back to the default in ReportSettings. The title is
    // not read at all, so an analysis without its own choices does not inherit the title of
    // another one.
    project::ReportSettings r;
    r.unit = settings.value("Report/unit", r.unit).toString();
    r.tables = settings.value("Report/tables", r.tables).toBool();
    r.format = settings.value("Report/format", r.format).toString();
    r.page = settings.value("Report/page", r.page).toString();
    r.dotsPerInch = settings.value("Report/dpi", r.dotsPerInch).toInt();
    return r;
}

report::PictureInputs CurrentPictureInputs() {
    // One drawn data set is enough; with none there is no picture, and callers rely on this throw
    // to stop before they show or copy anything.
    if (!Drawn(DataSetId::General) && !Drawn(DataSetId::Sample1) && !Drawn(DataSetId::Sample2))
        throw platform::Error(kNoPictureMessage);
    const std::optional<graph::SplitLayer> split = Form1->PopulationsTab1->SplitOnGraph();
    const std::optional<graph::MixtureLayer> mixture = Form1->Workspace().DrawnMixture();
    const std::optional<graph::TopCutLayer> topCut = Form1->Workspace().DrawnTopCut();
    // A null pointer means that the layer is not drawn. The pointers refer to the locals above and
    // are valid only until this function returns.
    return report::PictureInputsOf(Form1->State(), Form2->Fields(), Form3->Points(),
                                   Form1->GraphControlTexts(), split ? &*split : nullptr,
                                   mixture ? &*mixture : nullptr, topCut ? &*topCut : nullptr);
}

std::vector<report::LegendEntry> CurrentLegend() {
    const std::array<analysis::ImportDialog*, 3> dialogs = {Form4, Form7, Form8};
    const std::array<const platform::StringGrid*, 3> grids = {
        Form1->StringGrid1, Form1->StringGrid2, Form1->StringGrid3};
    const std::array<int, 3> rows = {Form4->DataRows1, Form4->DataRows2, Form4->DataRows3};
    const std::array<double, 3> means = {Form1->State().MeanContent1, Form1->State().MeanContent2,
                                         Form1->State().MeanContent3};
    std::array<core::LegendSource, 3> sources;
    // All three slots are filled, including those of sets that are not drawn; the first field
    // tells LegendOf which is which. The arrays above must follow the order of IndexOf.
    for (const DataSetId d : kDataSets) {
        const std::size_t i = IndexOf(d);
        sources[i] = {
            Drawn(d), dialogs[i]->ImportedFrom, &Form1->StatisticsOf[i], rows[i], grids[i],
            means[i]};
    }
    return core::LegendOf(sources);
}

void CopyPictureToClipboard() {
    // Fetched first, so that without a picture the error is thrown before the clipboard is
    // touched.
    const report::PictureInputs inputs = CurrentPictureInputs();
    const report::ReportContent content = RememberedContent();
    const QSize size = report::NaturalSize(inputs, content).toSize();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is handed on; an image should not be
        // shared while a painter is still active on it.
        QPainter painter(&image);
        report::PaintReport(painter, QRectF(QPointF(0, 0), size), inputs, content);
    }
    auto* data = new QMimeData;
    data->setImageData(image);
    // The same picture goes along as SVG, so the receiving program can choose between pixels and
    // vectors.
    data->setData(QStringLiteral("image/svg+xml"), report::SvgData(inputs, content));
    // The clipboard takes ownership of data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

ReportDialog::ReportDialog(QWidget* parent)
    : QDialog(parent), inputs_(CurrentPictureInputs()), legend_(CurrentLegend()) {
    setWindowTitle("Отчёт");
    const project::ReportSettings chosen = CurrentReportSettings();

    TitleEdit = new QLineEdit(this);
    TitleEdit->setPlaceholderText("без заголовка");
    TitleEdit->setText(chosen.title);
    UnitBox = new QComboBox(this);
    UnitBox->setEditable(true);
    UnitBox->addItems({"%", "г/т", "ppm"});
    UnitBox->setEditText(chosen.unit);
    ProbabilityTitle = new QLabel(report::ProbabilityAxisTitle(), this);
    TablesBox = new QCheckBox("Таблицы «Популяции» под графиком", this);
    TablesBox->setChecked(chosen.tables);
    FormatBox = new QComboBox(this);
    for (const Format& format : kFormats) FormatBox->addItem(format.name);
    FormatBox->setCurrentText(chosen.format);
    PageBox = new QComboBox(this);
    PageBox->addItems({"A4", "Letter"});
    PageBox->setCurrentText(chosen.page);
    ResolutionBox = new QComboBox(this);
    for (int dpi : kResolutions) ResolutionBox->addItem(QStringLiteral("%1 dpi").arg(dpi));
    // 300 dpi unless the saved value is in the list: 600 moves the index to 2, while 200 matches
    // nothing and leaves it at 1.
    ResolutionBox->setCurrentIndex(1);
    for (std::size_t i = 0; i < kResolutions.size(); ++i)
        if (kResolutions[i] == chosen.dotsPerInch)
            ResolutionBox->setCurrentIndex(static_cast<int>(i));
    // Read back from the boxes instead of copying chosen, because the boxes may adjust a value: a
    // saved 200 dpi shows as 300. Comparing against the boxes keeps such an adjustment from
    // counting as a change by the user in Remember.
    opened_ = Settings();

    auto* form = new QFormLayout;
    form->addRow("Заголовок", TitleEdit);
    form->addRow("Единица содержания", UnitBox);
    form->addRow("Ось вероятностей", ProbabilityTitle);
    form->addRow(QString(), TablesBox);
    form->addRow("Формат", FormatBox);
    form->addRow("Страница (альбомная)", PageBox);
    form->addRow("Разрешение PNG", ResolutionBox);

    Preview = new QLabel(this);
    Preview->setFixedSize(480, 340);
    Preview->setAlignment(Qt::AlignCenter);
    Preview->setStyleSheet("QLabel { background: #808080; }");

    SaveButton = new QPushButton("Сохранить...", this);
    PrintButton = new QPushButton("Печать...", this);
    PrintPreviewButton = new QPushButton("Просмотр печати...", this);
    CloseButton = new QPushButton("Закрыть", this);
    SaveButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SaveButton);
    buttons->addWidget(PrintButton);
    buttons->addWidget(PrintPreviewButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);

    auto* top = new QHBoxLayout;
    top->addLayout(form);
    top->addWidget(Preview);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    previewTimer_.setSingleShot(true);
    // Each edit restarts the timer, so quick typing leads to a single repaint 150 ms after the
    // last key.
    previewTimer_.setInterval(150);
    connect(&previewTimer_, &QTimer::timeout, this, [this] { UpdatePreview(); });
    // Connected after the boxes were filled, so filling them schedules nothing. Format and
    // resolution are left out because the preview does not depend on them.
    connect(TitleEdit, &QLineEdit::textChanged, this, [this] { ScheduleUpdate(); });
    connect(UnitBox, &QComboBox::editTextChanged, this, [this] { ScheduleUpdate(); });
    connect(TablesBox, &QCheckBox::toggled, this, [this] { ScheduleUpdate(); });
    connect(PageBox, &QComboBox::currentIndexChanged, this, [this] { ScheduleUpdate(); });
    // The resolution matters for PNG alone. The direct call below sets the initial state, as the
    // saved format was chosen before the signal was connected.
    auto showResolution = [this] { ResolutionBox->setEnabled(FormatBox->currentText() == "PNG"); };
    connect(FormatBox, &QComboBox::currentIndexChanged, this, showResolution);
    showResolution();
    // The click handlers can throw, for example when writing fails, and an exception must not
    // escape into Qt's event handling; hence the RunHandler wrapper.
    connect(SaveButton, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { SaveClick(); }); });
    connect(PrintButton, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { PrintClick(); }); });
    connect(PrintPreviewButton, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { PrintPreviewClick(); }); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    UpdatePreview();
}

// Choices are kept however the dialog is closed, including by "Закрыть". The boxes can still be
// read here, since QWidget deletes its children after this body has run.
ReportDialog::~ReportDialog() { Remember(); }

report::ReportContent ReportDialog::Content() const {
    report::ReportContent content;
    content.title = TitleEdit->text().trimmed();
    content.unit = UnitBox->currentText().trimmed();
    content.legend = legend_;
    if (TablesBox->isChecked()) {
        // The tables are read from the tab at the time of each call, unlike the legend, which was
        // taken on opening.
        content.tables = Form1->PopulationsTab1->Tables();
        Form1->Workspace().AddTopCutTables(content);
    }
    return content;
}

report::PageOptions ReportDialog::Options() const {
    report::PageOptions options;
    // Index 1 is "Letter" by the order of the items in the constructor; UpdatePreview relies on it
    // too.
    options.page = PageBox->currentIndex() == 1 ? report::Page::Letter : report::Page::A4;
    options.dotsPerInch = kResolutions[static_cast<std::size_t>(ResolutionBox->currentIndex())];
    return options;
}

project::ReportSettings ReportDialog::Settings() const {
    project::ReportSettings r;
    r.title = TitleEdit->text();
    r.unit = UnitBox->currentText().trimmed();
    r.tables = TablesBox->isChecked();
    r.format = FormatBox->currentText();
    r.page = PageBox->currentText();
    r.dotsPerInch = Options().dotsPerInch;
    return r;
}

void ReportDialog::ScheduleUpdate() { previewTimer_.start(); }

// The page as it will come out, small: white paper on grey.
void ReportDialog::UpdatePreview() {
    const bool letter = PageBox->currentIndex() == 1;
    const QSizeF paper = letter ? QSizeF(279.4, 215.9) : QSizeF(297, 210);  // millimetres
    // The largest scale at which the landscape sheet fits the label with 8 pixels to spare on each
    // side. For A4, 464 / 297 = 1.562 and 324 / 210 = 1.543; the smaller wins and the page becomes
    // 458 x 324 pixels.
    const double scale = std::min((Preview->width() - 16) / paper.width(),
                                  (Preview->height() - 16) / paper.height());
    QImage page(qRound(paper.width() * scale), qRound(paper.height() * scale),
                QImage::Format_RGB32);
    page.fill(Qt::white);
    try {
        QPainter painter(&page);
        // 10 mm of paper, about 15 pixels for A4.
        const double margin = 10 * scale;
        report::PaintReport(
            painter, QRectF(margin, margin, page.width() - 2 * margin, page.height() - 2 * margin),
            inputs_, Content());
    } catch (const platform::Error& e) {
        // The message takes the place of the page image; the next successful update puts an image
        // back.
        Preview->setText(e.Text());
        return;
    }
    Preview->setPixmap(QPixmap::fromImage(page));
}

void ReportDialog::SaveClick() {
    const Format& format = kFormats[static_cast<std::size_t>(FormatBox->currentIndex())];
    const std::optional<QString> chosen =
        platform::CurrentFileDialogs().SaveFileName(this, format.filter);
    if (!chosen) return;
    QString path = *chosen;
    // The suffix is added unless it is already there in any letter case: "fig" becomes "fig.pdf",
    // "fig.PDF" stays, and "fig.v2" becomes "fig.v2.pdf".
    if (QFileInfo(path).suffix().compare(format.suffix, Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".") + format.suffix;
    // Asked after the suffix is settled, because the completed name may hit a file that the chosen
    // name did not.
    if (QFileInfo::exists(path) && !platform::CurrentFileDialogs().ConfirmReplace(this, path))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (format.suffix == QLatin1String("pdf"))
            report::WritePdf(path, inputs_, Content(), Options());
        else if (format.suffix == QLatin1String("png"))
            report::WritePng(path, inputs_, Content(), Options());
        else
            report::WriteSvg(path, inputs_, Content());
    } catch (...) {
        // Override cursors stack, so the wait cursor has to be taken off on this path as well
        // before the error goes on to the handler.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    Remember();
}

void ReportDialog::PrintClick() {
    QPrinter printer(QPrinter::HighResolution);
    // Set before the print dialog opens, so it starts from the page chosen here and the user can
    // still change it there.
    report::SetUpPrinter(printer, Options());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    report::Print(printer, inputs_, Content());
    Remember();
}

void ReportDialog::PrintPreviewClick() {
    QPrinter printer(QPrinter::HighResolution);
    report::SetUpPrinter(printer, Options());
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle("Просмотр печати");
    // Qt emits this whenever the preview needs its pages, possibly several times, so the report is
    // printed anew to the given printer on each request.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        platform::RunHandler([&] { report::Print(*target, inputs_, Content()); });
    });
    dialog.exec();
}

// The choices go with the open analysis once they differ from those the dialog opened with, and
// are the program's last choices for the next analysis too.
void ReportDialog::Remember() const {
    const project::ReportSettings now = Settings();
    // Opening and closing without a change attaches nothing to an analysis that has no choices of
    // its own. Once it has some, they are kept up to date, even when the boxes return to their
    // opening values.
    if (now != opened_ || Form1->ReportChoices) {
        // Compared before the assignment. An empty ReportChoices differs from any settings, so
        // storing the first choices counts as a change; calling Remember again with the same
        // boxes, as after a save and then on closing, does not notify twice.
        const bool changed = Form1->ReportChoices != now;
        Form1->ReportChoices = now;
        if (changed && Form1->ReportChoicesChanged) Form1->ReportChoicesChanged();
    }
    // Written even when nothing changed. The title is left out, as it belongs to one analysis.
    QSettings settings = platform::ProgramSettings();
    settings.setValue("Report/unit", UnitBox->currentText().trimmed());
    settings.setValue("Report/tables", TablesBox->isChecked());
    settings.setValue("Report/format", FormatBox->currentText());
    settings.setValue("Report/page", PageBox->currentText());
    settings.setValue("Report/dpi", Options().dotsPerInch);
}

void OpenReportDialog(QWidget* parent) {
    // If the constructor throws, the destructor does not run, so nothing is remembered either.
    ReportDialog dialog(parent);  // throws before showing when there is no picture
    dialog.exec();
}

}  // namespace app
