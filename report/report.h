#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "analysis/statistics.h"
#include "graph/graphdata.h"
#include "graph/mixturelayer.h"
#include "graph/splitlayer.h"
#include "graph/topcutlayer.h"
#include "state/dataset.h"

class QPainter;

namespace report {

// Everything the redraw reads, copied, so that making a report never changes the program's state
// (the redraw writes a few fields as it goes).
struct PictureInputs {
    MainState state;  // without the data sets' rows, which the picture does not read
    graph::GraphFields window;
    graph::PointsData points;
    graph::ControlTexts texts;
    std::optional<graph::SplitLayer> split;      // drawn when given
    std::optional<graph::MixtureLayer> mixture;  // drawn when given
    std::optional<graph::TopCutLayer> topCut;    // a cap applied: drawn and named when given
};

// The inputs of a report from those of the window's redraw. No drag is in progress in a report.
PictureInputs PictureInputsOf(const MainState& state, const graph::GraphFields& window,
                              const graph::PointsData& points, const graph::ControlTexts& texts,
                              const graph::SplitLayer* split = nullptr,
                              const graph::MixtureLayer* mixture = nullptr,
                              const graph::TopCutLayer* topCut = nullptr);

// One line of the legend: a data set shown on the picture.
struct LegendEntry {
    DataSetId dataSet = DataSetId::General;
    QString fileName;     // the file its rows came from, without folders; empty: not written
    int count = 0;        // n, the rows of the calculation
    double weight = 0.0;  // their total weight
    double mean = 0.0;    // the weighted mean content
};

// A data set's legend entry from its statistics, the figures of the "Статистика" tab: n, the
// total weight and the mean of the samples by the data set's rule for contents at or below 0.
LegendEntry LegendEntryOf(DataSetId dataSet, const QString& fileName,
                          const analysis::Statistics& s);

// What the report writes around the picture.
struct ReportContent {
    QString title;                       // empty: no title line
    QString unit = QStringLiteral("%");  // the content unit: "%", "г/т", "ppm" or typed
    std::vector<LegendEntry> legend;     // in this order
    // The "Популяции" tables as rows of cells; an empty row separates two tables and the first
    // row of each is its title. Empty: no tables. A table of its title only is left out.
    QList<QStringList> tables;
    // The cumulative CV of the top-cut workbench, drawn as a chart under the tables; empty: no
    // chart.
    std::vector<double> cumulativeCv;
};

enum class Page { A4, Letter };

// Where the parts of a report went, in the painter's coordinates.
struct ReportLayout {
    double scale = 1.0;  // painter units per picture pixel
    QRectF picture;      // the 870 x 720 picture
    QRectF title;        // empty without a title
    QRectF legend;
    QRectF tables;              // empty without tables
    QRectF chart;               // the cumulative CV's chart; empty without it
    std::vector<QRectF> texts;  // the cell of every text written, the picture's own included
};

// The report's own texts.
QString ContentAxisTitle(const QString& unit);  // "Содержание, <unit>"
QString ProbabilityAxisTitle();                 // "Накопленная частота, %"
// The legend's lines for one data set: its name, "файл «<name>»" when there is one, and
// "n = <n>; вес <weight>; среднее <mean> <unit>", numbers as the program writes them (the
// locale's decimal separator; weight to 6 and mean to 4 significant digits).
QStringList LegendLines(const LegendEntry& entry, const QString& unit);
// The legend's lines for a mixture drawn on the picture: "Совокупности по ММП: <data set>", a
// line for each population, "Совокупность 1: 92,4 %, медиана 0,4512 <unit>" (the mean in place
// of the median on the linear axis), "смесь совокупностей", then one for each threshold between
// populations j and j + 1, "Порог 1–2: 1,8 <unit> (1,5–2,2)" or "Порог 1–2: нет порога".
// Numbers as the program writes them: the share to 3 significant digits, the median or mean to
// 4, the thresholds and their intervals to 3.
QStringList MixtureLegendLines(const graph::MixtureLayer& mixture, const QString& unit);

// The legend's lines for a cap applied: "Ураганные пробы: <data set>", then
// "Порог 12,5 <unit> (P99); металл −8,2 %" (the source and the metal removed when known), the
// cap to 4 significant digits and the metal removed to 3.
QStringList TopCutLegendLines(const graph::TopCutLayer& topCut, const QString& unit);
// The source of a cap as the report writes it: "P99" as it stands, "порог смеси",
// "конец отрезка", "введён".
QString CapSourceText(const QString& from);
// The top-cut table of a data set's workbench, as rows of cells for ReportContent::tables: its
// title "Ураганные пробы: <data set>", a header, and a row for each cap: the cap, its source
// ("(применён)" after the source of the cap applied), the samples above it and their weight, the
// capped mean, the metal removed in % and the CV before and after.
QList<QStringList> TopCutTable(DataSetId dataSet, const analysis::TopCutResult& result,
                               std::optional<double> applied, const QString& unit);

// The size of a report laid out at one picture pixel per unit, title, legend and tables
// included.
QSizeF NaturalSize(const PictureInputs& inputs, const ReportContent& content);

// Draws the report into `area` of the painter, as large as fits there, at the top of the area
// and centred across it: the title over everything; the picture with the axis titles in its
// margins; the legend right of the picture (the data sets, the segments drawn, the split, the
// mixture's populations and thresholds, the cap applied); the tables under both, and the chart
// of the cumulative CV under them. The picture is the window's redraw without its own titles and
// mean contents, its labels placed by the report's font metrics (the end of the last decade
// labelled too), the split's population B in dashes of its own. `antialias` off at one painter
// unit per picture pixel on whole units gives the window's picture pixel for pixel (the texts
// and B's line apart). Throws platform::Error where the window's redraw fails (a width code that
// is no number, a bad linear coefficient).
ReportLayout PaintReport(QPainter& painter, const QRectF& area, const PictureInputs& inputs,
                         const ReportContent& content, bool antialias = true);

// How a page is made.
struct PageOptions {
    Page page = Page::A4;   // always landscape
    int dotsPerInch = 300;  // PNG only: 150, 300 or 600
    double marginMillimetres = 10;
};

// The files. Each replaces a file of that name only when it is complete; a file that cannot be
// written throws platform::Error with the message that names it.
// SVG: the report at its natural size times `scale`, texts as text elements.
void WriteSvg(const QString& fileName, const PictureInputs& inputs, const ReportContent& content,
              double scale = 1.0, bool antialias = true);
QByteArray SvgData(const PictureInputs& inputs, const ReportContent& content, double scale = 1.0,
                   bool antialias = true);
// PDF: one landscape page, vector.
void WritePdf(const QString& fileName, const PictureInputs& inputs, const ReportContent& content,
              const PageOptions& options = {});
// PNG: the landscape page at options.dotsPerInch (A4 at 300 dpi is 3508 x 2480).
void WritePng(const QString& fileName, const PictureInputs& inputs, const ReportContent& content,
              const PageOptions& options = {});
QImage PageImage(const PictureInputs& inputs, const ReportContent& content,
                 const PageOptions& options = {});
// The page of the PDF and of the printer: its size, landscape, and the margins.
QPageLayout LandscapeLayout(const PageOptions& options = {});

}  // namespace report
