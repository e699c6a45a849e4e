/*
 * Lays out and paints the report: title, probability picture, legend, tables and the cumulative CV
 * chart. MakePlan measures every block in picture pixels without regard to the device; PaintReport
 * makes the same plan, scales it to fit the given area and walks the blocks downwards with the
 * same line heights and gaps, so a change to a step in one has to be made in the other.
 * PictureInputsOf first takes copies of what the window draws from, and the redraw works on a
 * further copy, so painting leaves the window's own state alone. The builders of legend lines fix
 * the order of their lines, and the painter picks each line's sample by its position.
 */
#include "report/report.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/calcmessages.h"
#include "graph/redraw.h"
#include "platform/canvas.h"
#include "platform/convert.h"

namespace report {

namespace {

// The layout is worked out in picture pixels and scaled as a whole to the target.
constexpr double kPictureWidth = 870;
constexpr double kPictureHeight = 720;
constexpr double kTitleEm = 20;
constexpr double kAxisTitleEm = 13;
// The picture's own labels: their cells stay within the 13 rows that the window's font takes, so
// that labels placed one above another in the window do not meet here either.
constexpr double kLabelEm = 11;
constexpr double kLegendEm = 12;
constexpr double kTableEm = 10;
constexpr double kGap = 16;          // between the picture and the legend
constexpr double kTitleGap = 10;     // under the title
constexpr double kTablesGap = 14;    // between the picture and the tables
constexpr double kSampleWidth = 28;  // the legend's column of markers and lines
constexpr double kSampleGap = 8;     // between that column and the texts
constexpr double kEntryGap = 8;      // between two data sets of the legend
constexpr double kLegendMinWidth = 200;
constexpr double kLegendMaxTextWidth = 330;  // longer file names are shortened in the middle
constexpr double kCellPadding = 12;          // between two columns of a table
// Where the axis titles go in the picture: the X title under the grade labels, centred under
// the plot; the probability title turned upwards in the left margin, centred on the plot.
constexpr double kContentTitleTop = 686;
constexpr double kProbabilityTitleCentreX = 9;

// Metrics in picture pixels, the same on every device: a large unhinted font scaled down.
constexpr double kMeasureScale = 64;

// Both Measure and DeviceFont start from this font, so the plan is measured in the face that is
// painted. Hinting is off because it would fit glyph widths to one device's pixels, and widths
// would no longer grow in step with the size.
QFont BaseFont(bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setBold(bold);
    return font;
}

// Sets the font 64 times too large and divides the results by 64, so an em of 12 is measured at
// 768 pixels and the rounding to whole font pixels hardly matters. The metrics are made again
// after the size is set, since QFontMetricsF does not follow later changes to its font. `font` has
// to be declared before `metrics`, which is initialised from it.
struct Measure {
    explicit Measure(double em, bool bold = false) : font(BaseFont(bold)), metrics(font) {
        font.setPixelSize(static_cast<int>(std::lround(em * kMeasureScale)));
        metrics = QFontMetricsF(font);
    }
    double Width(const QString& text) const {
        return metrics.horizontalAdvance(text) / kMeasureScale;
    }
    double Height() const { return metrics.height() / kMeasureScale; }
    // The width comes in picture pixels and is enlarged to the size of the metrics; the result is
    // text, so nothing is scaled back.
    QString Elided(const QString& text, double width) const {
        return metrics.elidedText(text, Qt::ElideMiddle, width * kMeasureScale);
    }
    QFont font;
    QFontMetricsF metrics;
};

// The font of `em` picture pixels on the painter's device at `scale` painter units per pixel.
QFont DeviceFont(const QPainter& painter, double em, double scale, bool bold = false) {
    QFont font = BaseFont(bold);
    const int dpi = painter.device() != nullptr ? painter.device()->logicalDpiY() : 72;
    // Pixels become points by 72 / dpi: an em of 12 at scale 2 on a 144 dpi device gives 12
    // points, which are 24 device pixels again. Without a device 72 dpi is taken, so points equal
    // pixels. The lower bounds keep the divisor from being zero and the size above zero, as Qt
    // requires.
    font.setPointSizeF(std::max(em * scale * 72.0 / std::max(dpi, 1), 0.01));
    return font;
}

// Rounds by way of text: the value is printed with `digits` significant digits and read back, then
// formatted as a plain number. With 4 digits 123456 is printed as 1.235e+05 and read back as
// 123500, so the exponent does not reach FloatToStr as text. Infinities and NaN become a dash.
QString Significant(double value, int digits) {
    if (!std::isfinite(value)) return QStringLiteral("—");
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return platform::FloatToStr(std::strtod(buffer, nullptr));
}

// A row with no cells at all counts as empty too.
bool EmptyRow(const QStringList& row) {
    return std::all_of(row.begin(), row.end(), [](const QString& c) { return c.isEmpty(); });
}

// The tables split where an empty row stands: a title row, then the rows of the table. A title
// with nothing under it (the two populations' table when nothing was split) is left out.
std::vector<QList<QStringList>> Sections(const QList<QStringList>& rows) {
    std::vector<QList<QStringList>> sections;
    QList<QStringList> current;
    // Ends the section being gathered. Several empty rows in a row, or one at the start, add
    // nothing, because `current` is then empty. The rows title, header, data, empty, title give
    // one section of three rows; the lone title at the end is dropped.
    const auto close = [&] {
        if (current.size() > 1) sections.push_back(current);
        current.clear();
    };
    for (const QStringList& row : rows) {
        if (EmptyRow(row)) {
            close();
            continue;
        }
        current << row;
    }
    // The last table has no empty row after it, so it is closed here.
    close();
    return sections;
}

// The legend's lines for the segments the picture draws: a title, then a line for each data set
// that has any, with their numbers as the "Отрезки" table gives them; empty without segments.
QStringList SegmentLines(const std::array<std::vector<int>, 3>& drawn) {
    // Segments 1 and 3 of one data set give two lines: the heading, then that data set's title
    // with "№ 1, 3". The heading is added at the end, once it is known that there is something
    // under it.
    QStringList lines;
    for (const DataSetId d : kDataSets) {
        const std::vector<int>& numbers = drawn[IndexOf(d)];
        if (numbers.empty()) continue;
        QStringList texts;
        for (int n : numbers) texts << QString::number(n);
        lines << QStringLiteral("%1: № %2").arg(analysis::DataSetTitle(d), texts.join(", "));
    }
    if (!lines.isEmpty()) lines.prepend(QStringLiteral("Отрезки"));
    return lines;
}

// The split when the picture draws it: its data set shown, on the axis shown.
bool SplitShown(const PictureInputs& inputs) {
    if (!inputs.split || !inputs.split->partition.bends) return false;
    // A number outside 1 to 3 matches none of the cases and gives false. PaintReport relies on
    // this when it takes the colour at dataSet - 1: the split's lines exist only after this test
    // has passed.
    const int d = inputs.split->dataSet;
    const MainState& s = inputs.state;
    const bool shown = (d == 1 && s.SeriesActive1 == 1) || (d == 2 && s.SeriesActive2 == 2) ||
                       (d == 3 && s.SeriesActive3 == 3);
    // A split belongs to the axis it was made on; with the other scale showing, it gets no place
    // in the legend.
    return shown && ScaleOfMode(s.ScaleMode) == inputs.split->axis;
}

// The lines the legend gives a split: a title and one line each for A, B and their mixture.
QStringList SplitLines(const graph::SplitLayer& split, const QString& unit) {
    // The order of title, A, B, mixture is fixed, because PaintReport chooses the sample line by
    // the index 1, 2 or 3.
    const graph::Partition& p = split.partition;
    const bool log = split.axis == XScale::Logarithmic;
    // A share is a fraction and is written in percent: 0.25 for A reads 25 and leaves 75 for B.
    // Parameters that are not valid are left out, and the share then stands alone. The value shown
    // follows the axis: the median on a logarithmic one, the mean on a linear one.
    auto population = [&](const QString& name, double share, const graph::PopulationParameters& q) {
        QString line = QStringLiteral("%1: доля %2 %").arg(name, Significant(share * 100, 4));
        if (q.valid) {
            line += log ? QStringLiteral(", медиана %1 %2").arg(Significant(q.median, 4), unit)
                        : QStringLiteral(", среднее %1 %2").arg(Significant(q.mean, 4), unit);
        }
        return line;
    };
    const std::optional<DataSetId> set = DataSetOfNumber(split.dataSet);
    return {
        QStringLiteral("Две совокупности: %1").arg(set ? analysis::DataSetTitle(*set) : QString()),
        population(QStringLiteral("A (нижняя)"), p.share, p.lower),
        population(QStringLiteral("B (верхняя)"), 1 - p.share, p.upper),
        QStringLiteral("смесь A и B")};
}

// The mixture when the picture draws it: its data set shown, on the axis shown.
bool MixtureShown(const PictureInputs& inputs) {
    if (!inputs.mixture || inputs.mixture->components.empty()) return false;
    const int d = inputs.mixture->dataSet;
    const MainState& s = inputs.state;
    const bool shown = (d == 1 && s.SeriesActive1 == 1) || (d == 2 && s.SeriesActive2 == 2) ||
                       (d == 3 && s.SeriesActive3 == 3);
    return shown && ScaleOfMode(s.ScaleMode) == inputs.mixture->axis;
}

// The cap applied when the picture shows its data set.
bool TopCutShown(const PictureInputs& inputs) {
    // Unlike the split and the mixture, the cap is not tied to an axis, so the scale mode is not
    // compared here.
    if (!inputs.topCut) return false;
    const int d = inputs.topCut->dataSet;
    const MainState& s = inputs.state;
    return (d == 1 && s.SeriesActive1 == 1) || (d == 2 && s.SeriesActive2 == 2) ||
           (d == 3 && s.SeriesActive3 == 3);
}

// The chart of the cumulative CV under the tables, in picture pixels.
constexpr double kChartWidth = 420;
constexpr double kChartHeight = 240;

// Everything about the layout that does not depend on the target.
struct Plan {
    double titleHeight = 0;  // title and the gap under it, whole pixels
    double legendWidth = 0;
    double legendHeight = 0;
    double tablesWidth = 0;
    double tablesHeight = 0;
    std::vector<QStringList> legend;  // per data set, lines already shortened
    // The segments drawn: their lines, and the data set of each line but the title (0 there).
    QStringList segments;
    // Runs parallel to `segments`: the entry at an index belongs to the line at that index, and
    // PaintReport reads both with one counter.
    std::vector<int> segmentSets;
    QStringList split;    // empty when no split is drawn
    QStringList mixture;  // empty when no mixture is drawn
    QStringList topCut;   // empty when no cap is applied
    bool chart = false;   // the cumulative CV under the tables
    std::vector<QList<QStringList>> sections;
    std::vector<std::vector<double>> columns;  // per section, the width of each column
    QSizeF size;
};

// Works out sizes only and paints nothing; NaturalSize and PaintReport both call it and get the
// same plan for the same inputs. Every legend block adds its lines times the line height plus one
// kEntryGap, exactly the steps that PaintReport takes.
Plan MakePlan(const PictureInputs& inputs, const ReportContent& content) {
    Plan plan;
    // Rounded up so that the picture below starts on a whole picture pixel. Without a title the
    // height stays 0 and the picture starts at the top.
    if (!content.title.isEmpty())
        plan.titleHeight = std::ceil(Measure(kTitleEm, true).Height() + kTitleGap);

    const Measure legend(kLegendEm);
    const Measure legendBold(kLegendEm, true);
    double textWidth = 0;
    for (const LegendEntry& entry : content.legend) {
        QStringList lines = LegendLines(entry, content.unit);
        // Lines are shortened before they are measured, so one long file name cannot widen the
        // legend without limit. The first line is then measured in bold, as it is painted;
        // LegendLines always gives at least that line.
        for (QString& line : lines) line = legend.Elided(line, kLegendMaxTextWidth);
        textWidth = std::max(textWidth, legendBold.Width(lines.front()));
        for (int i = 1; i < lines.size(); ++i)
            textWidth = std::max(textWidth, legend.Width(lines[i]));
        plan.legendHeight += lines.size() * legend.Height() + kEntryGap;
        plan.legend.push_back(lines);
    }
    const std::array<std::vector<int>, 3> drawn =
        graph::DrawnSegments(inputs.state, inputs.window, inputs.points, inputs.texts);
    plan.segments = SegmentLines(drawn);
    if (!plan.segments.isEmpty()) {
        // The 0 stands for the heading. The loop after it visits the data sets in the same order
        // as SegmentLines and skips the same empty ones, which keeps the two lists in step.
        plan.segmentSets.push_back(0);
        for (const DataSetId d : kDataSets)
            if (!drawn[IndexOf(d)].empty()) plan.segmentSets.push_back(NumberOf(d));
        for (QString& line : plan.segments) line = legend.Elided(line, kLegendMaxTextWidth);
        textWidth = std::max(textWidth, legendBold.Width(plan.segments.front()));
        for (int i = 1; i < plan.segments.size(); ++i)
            textWidth = std::max(textWidth, legend.Width(plan.segments[i]));
        plan.legendHeight += plan.segments.size() * legend.Height() + kEntryGap;
    }
    if (SplitShown(inputs)) {
        plan.split = SplitLines(*inputs.split, content.unit);
        for (const QString& line : plan.split) textWidth = std::max(textWidth, legend.Width(line));
        plan.legendHeight += plan.split.size() * legend.Height() + kEntryGap;
    }
    if (MixtureShown(inputs)) {
        plan.mixture = MixtureLegendLines(*inputs.mixture, content.unit);
        for (QString& line : plan.mixture) line = legend.Elided(line, kLegendMaxTextWidth);
        textWidth = std::max(textWidth, legendBold.Width(plan.mixture.front()));
        for (int i = 1; i < plan.mixture.size(); ++i)
            textWidth = std::max(textWidth, legend.Width(plan.mixture[i]));
        plan.legendHeight += plan.mixture.size() * legend.Height() + kEntryGap;
    }
    if (TopCutShown(inputs)) {
        plan.topCut = TopCutLegendLines(*inputs.topCut, content.unit);
        for (QString& line : plan.topCut) line = legend.Elided(line, kLegendMaxTextWidth);
        textWidth = std::max(textWidth, legendBold.Width(plan.topCut.front()));
        for (int i = 1; i < plan.topCut.size(); ++i)
            textWidth = std::max(textWidth, legend.Width(plan.topCut[i]));
        plan.legendHeight += plan.topCut.size() * legend.Height() + kEntryGap;
    }
    // The sample column, its gap and the widest text, but at least kLegendMinWidth: a text of 100
    // gives 136 and is raised to 200, a text of 330 gives 366.
    plan.legendWidth = std::max(kLegendMinWidth, std::ceil(kSampleWidth + kSampleGap + textWidth));

    if (!content.tables.isEmpty()) {
        const Measure cell(kTableEm);
        const Measure bold(kTableEm, true);
        plan.sections = Sections(content.tables);
        for (const QList<QStringList>& section : plan.sections) {
            std::vector<double> widths;
            // The title row runs across the columns, so its width is compared with the whole table
            // and does not widen the first column.
            double titleWidth = bold.Width(section.front().join(QStringLiteral(" ")));
            for (int r = 1; r < section.size(); ++r) {
                // Row 0 is the title and row 1 the header, which is painted in bold and therefore
                // measured in bold.
                const Measure& m = r == 1 ? bold : cell;
                for (int c = 0; c < section[r].size(); ++c) {
                    // Rows may differ in length; a longer row adds the missing columns. As c grows
                    // by one, a single push_back is enough each time.
                    if (static_cast<std::size_t>(c) >= widths.size()) widths.push_back(0);
                    widths[static_cast<std::size_t>(c)] = std::max(
                        widths[static_cast<std::size_t>(c)], m.Width(section[r][c]) + kCellPadding);
                }
            }
            double total = 0;
            for (double w : widths) total += w;
            plan.tablesWidth = std::max({plan.tablesWidth, total, titleWidth});
            // One line for each row, the title included, and a gap of kTableEm after each section.
            plan.tablesHeight += section.size() * cell.Height() + kTableEm;
            plan.columns.push_back(widths);
        }
        plan.tablesHeight = std::ceil(plan.tablesHeight);
    }

    plan.chart = !content.cumulativeCv.empty();
    // The picture and the legend share a row, and the tables run under both: 870 + 16 + 200 = 1086
    // pixels with the narrowest legend, more when a table is wider.
    const double width =
        std::max(kPictureWidth + kGap + plan.legendWidth, std::ceil(plan.tablesWidth));
    // A legend taller than the picture pushes the tables and the chart down. With no title and a
    // short legend the height is 720; a chart without tables makes it 720 + 14 + 240 = 974.
    double height = plan.titleHeight + std::max(kPictureHeight, plan.legendHeight);
    if (!plan.sections.empty()) height += kTablesGap + plan.tablesHeight;
    if (plan.chart) height += kTablesGap + kChartHeight;
    plan.size = QSizeF(std::ceil(width), std::ceil(height));
    return plan;
}

// Saves the painter's state and restores it on every way out.
class SavedState {
  public:
    explicit SavedState(QPainter& painter) : painter_(painter) { painter_.save(); }
    ~SavedState() { painter_.restore(); }
    // A copy would restore the painter a second time, so copying is ruled out.
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

  private:
    QPainter& painter_;
};

// Writes a text with its top-left corner at `at` and keeps its cell.
void WriteText(QPainter& painter, const QFont& font, const QPointF& at, const QString& text,
               ReportLayout& layout) {
    // Measured on the painter's device, because the kept cell must match what is painted there and
    // not the plan's estimate. drawText takes the baseline, hence the ascent added to the top. The
    // font and the pen stay set on the painter; callers must set their own pen before drawing
    // lines.
    const QFontMetricsF metrics(font, painter.device());
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(at.x(), at.y() + metrics.ascent()), text);
    layout.texts.push_back(QRectF(at, QSizeF(metrics.horizontalAdvance(text), metrics.height())));
}

}  // namespace

PictureInputs PictureInputsOf(const MainState& state, const graph::GraphFields& window,
                              const graph::PointsData& points, const graph::ControlTexts& texts,
                              const graph::SplitLayer* split, const graph::MixtureLayer* mixture,
                              const graph::TopCutLayer* topCut) {
    // Only the fields listed here are carried over, and the rest of MainState keeps its defaults.
    // A state field that the redraw starts to read has to be added to this list, or the report
    // will draw with the default instead of the window's value.
    PictureInputs inputs;
    MainState& s = inputs.state;
    s.DrawMode = state.DrawMode;
    s.SeriesActive1 = state.SeriesActive1;
    s.SeriesActive2 = state.SeriesActive2;
    s.SeriesActive3 = state.SeriesActive3;
    s.ApproxOnGeneral = state.ApproxOnGeneral;
    s.ApproxOnSample = state.ApproxOnSample;
    s.GraphWidth = state.GraphWidth;
    s.GraphHeight = state.GraphHeight;
    s.ScaleMode = state.ScaleMode;
    s.BinCount1 = state.BinCount1;
    s.BinCount2 = state.BinCount2;
    s.BinCount3 = state.BinCount3;
    s.NormProbTable = state.NormProbTable;
    s.NormQuantileTable = state.NormQuantileTable;
    s.ProbAxisLabels = state.ProbAxisLabels;
    s.LogTickTable = state.LogTickTable;
    s.TickValueTable = state.TickValueTable;
    s.ImportTarget = state.ImportTarget;
    s.GridBrightness = state.GridBrightness;
    s.MeanContent1 = state.MeanContent1;
    s.MeanContent2 = state.MeanContent2;
    s.MeanContent3 = state.MeanContent3;
    inputs.window = window;
    // Both are cleared whatever the window holds at the moment, so a drag in progress does not
    // reach the report.
    inputs.window.DragPhase = 0;
    inputs.window.ButtonHeld = 0;
    inputs.points = points;
    inputs.texts = texts;
    // A null pointer leaves the optional empty, which the later tests take as nothing to draw.
    // Layers that are given are copied, so the caller's objects need not outlive this call.
    if (split != nullptr) inputs.split = *split;
    if (mixture != nullptr) inputs.mixture = *mixture;
    if (topCut != nullptr) inputs.topCut = *topCut;
    return inputs;
}

QString ContentAxisTitle(const QString& unit) { return QStringLiteral("Содержание, ") + unit; }

QString ProbabilityAxisTitle() { return QStringLiteral("Накопленная частота, %"); }

LegendEntry LegendEntryOf(DataSetId dataSet, const QString& fileName,
                          const analysis::Statistics& s) {
    return {dataSet, fileName, s.n, s.weight, s.mean};
}

QStringList LegendLines(const LegendEntry& entry, const QString& unit) {
    QStringList lines = {analysis::DataSetTitle(entry.dataSet)};
    // Without a file name the line is left out and the entry has two lines instead of three; the
    // plan and the painter both go by the actual number of lines.
    if (!entry.fileName.isEmpty()) lines << QStringLiteral("файл «%1»").arg(entry.fileName);
    // The count grouped as the locale groups it ("n = 23 685"), as the import's summary does.
    lines << QStringLiteral("n = %1; вес %2; среднее %3 %4")
                 .arg(QLocale().toString(entry.count), Significant(entry.weight, 6),
                      Significant(entry.mean, 4), unit);
    return lines;
}

// The order is title, one line for each population, the mixture, then the thresholds. With two
// populations and one threshold that makes five lines, at indexes 0 to 4, and PaintReport works
// out the kind of each sample from these positions.
QStringList MixtureLegendLines(const graph::MixtureLayer& mixture, const QString& unit) {
    const bool log = mixture.axis == XScale::Logarithmic;
    const std::optional<DataSetId> set = DataSetOfNumber(mixture.dataSet);
    QStringList lines = {QStringLiteral("Совокупности по ММП: %1")
                             .arg(set ? analysis::DataSetTitle(*set) : QString())};
    for (std::size_t j = 0; j < mixture.components.size(); ++j) {
        // The median exp(y) of a lognormal population, the mean of a normal one.
        const analysis::MixtureComponent& p = mixture.components[j];
        lines << QStringLiteral("Совокупность %1: %2 %, %3 %4 %5")
                     .arg(QString::number(j + 1), Significant(p.share * 100, 3),
                          log ? QStringLiteral("медиана") : QStringLiteral("среднее"),
                          Significant(log ? std::exp(p.location) : p.location, 4), unit);
    }
    lines << QStringLiteral("смесь совокупностей");
    // Threshold t lies between populations t + 1 and t + 2 as the reader counts them, so the first
    // is named 1–2. One without a value still gets a line that says so, and an interval is shown
    // only beside a value.
    for (std::size_t t = 0; t < mixture.thresholds.size(); ++t) {
        const graph::MixtureThreshold& threshold = mixture.thresholds[t];
        QString line = QStringLiteral("Порог %1–%2: ").arg(t + 1).arg(t + 2);
        if (!threshold.value) {
            line += QStringLiteral("нет порога");
        } else {
            line += QStringLiteral("%1 %2").arg(Significant(*threshold.value, 3), unit);
            if (threshold.interval)
                line += QStringLiteral(" (%1–%2)")
                            .arg(Significant(threshold.interval->low, 3),
                                 Significant(threshold.interval->high, 3));
        }
        lines << line;
    }
    return lines;
}

QString CapSourceText(const QString& from) {
    if (from == QStringLiteral("threshold")) return QStringLiteral("порог смеси");
    if (from == QStringLiteral("segment")) return QStringLiteral("конец отрезка");
    if (from == QStringLiteral("typed")) return QStringLiteral("введён");
    // A source without a wording here is shown as it came.
    return from;
}

QStringList TopCutLegendLines(const graph::TopCutLayer& topCut, const QString& unit) {
    const std::optional<DataSetId> set = DataSetOfNumber(topCut.dataSet);
    QString line = QStringLiteral("Порог %1 %2").arg(Significant(topCut.cap, 4), unit);
    if (!topCut.from.isEmpty()) line += QStringLiteral(" (%1)").arg(CapSourceText(topCut.from));
    if (topCut.metalRemovedPercent) {
        const double removed = *topCut.metalRemovedPercent;
        // The minus is put in front of a positive share of metal removed, so 5 reads as −5, while
        // 0 stands without a sign.
        line += QStringLiteral("; металл %1%2 %")
                    .arg(removed > 0 ? QStringLiteral("−") : QString(), Significant(removed, 3));
    }
    return {
        QStringLiteral("Ураганные пробы: %1").arg(set ? analysis::DataSetTitle(*set) : QString()),
        line};
}

// Builds the shape that Sections and MakePlan expect: a title row of one cell, a header row, then
// one row for each cap. The eight cells of a cap row must stay in the order of the eight headers.
QList<QStringList> TopCutTable(DataSetId dataSet, const analysis::TopCutResult& result,
                               std::optional<double> applied, const QString& unit) {
    QList<QStringList> rows = {
        {QStringLiteral("Ураганные пробы: %1").arg(analysis::DataSetTitle(dataSet))},
        {QStringLiteral("Порог, %1").arg(unit), QStringLiteral("Источник"),
         QStringLiteral("Проб выше"), QStringLiteral("Вес выше"),
         QStringLiteral("Среднее, %1").arg(unit), QStringLiteral("Металл снят, %"),
         QStringLiteral("CV до"), QStringLiteral("CV после")}};
    for (const analysis::CapRow& row : result.caps) {
        QString from = CapSourceText(QString::fromStdString(row.from));
        // The mark needs exact equality, so `applied` has to be the very value of a row; a cap
        // that is not in the table marks none.
        if (applied && *applied == row.cap) from += QStringLiteral(" (применён)");
        rows << QStringList{
            Significant(row.cap, 4),         from,
            QString::number(row.aboveCount), Significant(row.aboveWeight, 6),
            Significant(row.mean, 4),        Significant(row.metalRemovedPercent, 3),
            Significant(row.cvBefore, 3),    Significant(row.cv, 3)};
    }
    return rows;
}

// The size in picture pixels, at scale 1. An area with the same proportions is filled by
// PaintReport without margins.
QSizeF NaturalSize(const PictureInputs& inputs, const ReportContent& content) {
    return MakePlan(inputs, content).size;
}

// Each block is painted at plan coordinates turned into painter units, and the rectangles returned
// in the layout are in painter units too. Blocks that are absent from the plan leave their
// rectangles unset.
ReportLayout PaintReport(QPainter& painter, const QRectF& area, const PictureInputs& inputs,
                         const ReportContent& content, bool antialias) {
    const Plan plan = MakePlan(inputs, content);
    ReportLayout layout;
    // The smaller ratio fits both ways. A plan of 1086 by 720 in an area of 2172 by 1080 has
    // ratios 2 and 1.5 and is painted at 1.5, so it is 1629 wide.
    const double scale =
        std::min(area.width() / plan.size.width(), area.height() / plan.size.height());
    // Written as a negation so that NaN is refused along with zero and negative scales; an empty
    // plan size could give an infinite one. Nothing is painted then and the layout comes back
    // empty.
    if (!(scale > 0) || !std::isfinite(scale)) return layout;
    layout.scale = scale;
    // Centred across the area but kept at its top: in the example of 1629 units in 2172, the left
    // margin is 271.5 and all spare height is left below.
    const QPointF origin(area.x() + (area.width() - plan.size.width() * scale) / 2, area.y());
    auto at = [&](double x, double y) { return origin + QPointF(x * scale, y * scale); };
    auto rect = [&](double x, double y, double w, double h) {
        return QRectF(at(x, y), QSizeF(w * scale, h * scale));
    };

    // Puts back the hints, fonts and pens set below on every return from here on.
    const SavedState saved(painter);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);

    // The title, centred over the whole report.
    if (!content.title.isEmpty()) {
        const QFont font = DeviceFont(painter, kTitleEm, scale, true);
        // The width is taken from the device's own font, since centring by the plan's measure
        // could be slightly off on a coarse device.
        const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(content.title);
        const QPointF left = at(0, 0);
        WriteText(painter, font,
                  QPointF(left.x() + (plan.size.width() * scale - width) / 2, left.y()),
                  content.title, layout);
        layout.title = layout.texts.back();
    }

    // The picture: the window's redraw on copies of its inputs.
    const double top = plan.titleHeight;
    layout.picture = rect(0, top, kPictureWidth, kPictureHeight);
    PictureInputs copy = inputs;  // as the redraw leaves it: the legend's segments take its colours
    {
        platform::PainterCanvas::Options options;
        options.target = layout.picture;
        options.antialias = antialias;
        options.font = DeviceFont(painter, kLabelEm, scale);
        graph::DrawOptions draw;
        draw.frameTexts = false;
        draw.fittedLabels = true;
        // These pointers lead into `copy`, which outlives the canvas and the redraw. The layers
        // are handed over whenever they exist, so SplitShown, MixtureShown and TopCutShown must
        // agree with what Redraw really draws, or the legend would list lines that are not in the
        // picture.
        draw.split = copy.split ? &*copy.split : nullptr;
        draw.mixture = copy.mixture ? &*copy.mixture : nullptr;
        draw.topCut = copy.topCut ? &*copy.topCut : nullptr;
        draw.distinctPopulationDashes = true;
        platform::PainterCanvas canvas(painter, options);
        graph::Redraw(canvas, copy.state, copy.window, copy.points, copy.texts, draw);
        // Done before the text cells are collected and before the axis titles are painted over the
        // same area.
        canvas.Flush();
        layout.texts.insert(layout.texts.end(), canvas.TextCells().begin(),
                            canvas.TextCells().end());
    }

    // The axis titles in the picture's margins.
    {
        const QFont font = DeviceFont(painter, kAxisTitleEm, scale);
        const QFontMetricsF metrics(font, painter.device());
        // The middle of the plot between x = 55 and x = GraphWidth + 20: a GraphWidth of 765 gives
        // (55 + 765 + 20) / 2 = 420. The height is treated alike in the next line, from 0 to
        // GraphHeight - 35.
        const double plotCentreX = (55.0 + inputs.state.GraphWidth + 20) / 2;
        const double plotCentreY = (inputs.state.GraphHeight - 35) / 2.0;
        const QString content_ = ContentAxisTitle(content.unit);
        const QPointF centre = at(plotCentreX, top + kContentTitleTop);
        WriteText(painter, font,
                  QPointF(centre.x() - metrics.horizontalAdvance(content_) / 2, centre.y()),
                  content_, layout);

        const QString probability = ProbabilityAxisTitle();
        const double width = metrics.horizontalAdvance(probability);
        const QPointF middle = at(kProbabilityTitleCentreX, top + plotCentreY);
        painter.save();
        // The origin moves to the title's centre before the turn, so the text can be placed by
        // half its width and height around zero and reads upwards.
        painter.translate(middle);
        painter.rotate(-90);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(-width / 2, -metrics.height() / 2 + metrics.ascent()),
                         probability);
        painter.restore();
        // Taken after the painter is restored, in unturned coordinates, so the width and the
        // height of the text change places.
        layout.texts.push_back(QRectF(middle.x() - metrics.height() / 2, middle.y() - width / 2,
                                      metrics.height(), width));
    }

    // The legend, right of the picture: a marker or line sample, then the lines.
    {
        const QFont font = DeviceFont(painter, kLegendEm, scale);
        const QFont bold = DeviceFont(painter, kLegendEm, scale, true);
        // The plan's line height, not that of the device font, so the rows add up to
        // plan.legendHeight on every device.
        const double line = Measure(kLegendEm).Height();
        const double left = kPictureWidth + kGap;
        const double textLeft = left + kSampleWidth + kSampleGap;
        // The legend starts 8 pixels below the picture's top. The plan does not count them, but it
        // does count the kEntryGap of 8 after the last block, so the last line still ends at top +
        // plan.legendHeight.
        double y = top + 8;
        const double legendTop = y;
        for (std::size_t i = 0; i < plan.legend.size(); ++i) {
            {
                // The data set's marker, on a canvas of its own that is done before the text.
                const std::size_t d = IndexOf(content.legend[i].dataSet);
                platform::PainterCanvas::Options options;
                // The canvas height and the target height are both cut to whole pixels: a line of
                // 14.6 gives 14 in each, so a canvas pixel is exactly `scale` painter units and
                // the marker is not stretched.
                options.picture = QSize(static_cast<int>(kSampleWidth), static_cast<int>(line));
                options.target = rect(left, y, kSampleWidth, std::floor(line));
                options.antialias = antialias;
                platform::PainterCanvas sample(painter, options);
                graph::DrawPointMarker(sample, inputs.texts.colour[d], inputs.texts.marker[d],
                                       inputs.texts.width[d], kSampleWidth / 2, line / 2);
            }
            const QStringList& lines = plan.legend[i];
            for (int l = 0; l < lines.size(); ++l) {
                WriteText(painter, l == 0 ? bold : font, at(textLeft, y), lines[l], layout);
                y += line;
            }
            y += kEntryGap;
        }
        // The segments: a line of each data set's segments beside their numbers.
        for (int l = 0; l < plan.segments.size(); ++l) {
            // The heading has no sample and starts at the legend's left edge; the lines under it
            // are set in by the sample column.
            if (l > 0) {
                platform::PainterCanvas::Options options;
                options.picture = QSize(static_cast<int>(kSampleWidth), static_cast<int>(line));
                options.target = rect(left, y, kSampleWidth, std::floor(line));
                options.antialias = antialias;
                platform::PainterCanvas sample(painter, options);
                // Drawn from `copy`, as Redraw left it, while the markers above use the untouched
                // inputs. The stroke runs from x = 1 to 26 of the 28 pixels.
                graph::DrawSegmentLegendLine(sample, copy.texts, copy.window,
                                             plan.segmentSets[static_cast<std::size_t>(l)], 1,
                                             kSampleWidth - 2, std::floor(line / 2) - 1);
            }
            WriteText(painter, l == 0 ? bold : font, at(l == 0 ? left : textLeft, y),
                      plan.segments[l], layout);
            y += line;
        }
        if (!plan.segments.isEmpty()) y += kEntryGap;
        if (!plan.split.isEmpty()) {
            // The optional is filled and dataSet is 1 to 3 here, because plan.split has lines only
            // when SplitShown was true.
            const QString colour = inputs.texts.colour[inputs.split->dataSet - 1];
            for (int l = 0; l < plan.split.size(); ++l) {
                if (l > 0) {
                    platform::PainterCanvas::Options options;
                    options.picture = QSize(static_cast<int>(kSampleWidth), static_cast<int>(line));
                    options.target = rect(left, y, kSampleWidth, std::floor(line));
                    options.antialias = antialias;
                    platform::PainterCanvas sample(painter, options);
                    const graph::SplitLine kind = l == 1   ? graph::SplitLine::PopulationA
                                                  : l == 2 ? graph::SplitLine::PopulationB
                                                           : graph::SplitLine::Mixture;
                    graph::DrawSplitLegendLine(sample, colour, kind, 1, kSampleWidth - 2,
                                               std::floor(line / 2) - 1);
                }
                WriteText(painter, l == 0 ? bold : font, at(l == 0 ? left : textLeft, y),
                          plan.split[l], layout);
                y += line;
            }
            y += kEntryGap;
        }
        // The mixture: its title, each population's dashes, the mixture's line and each
        // threshold's band with its line.
        if (!plan.mixture.isEmpty()) {
            const QString colour = inputs.texts.colour[inputs.mixture->dataSet - 1];
            const int k = static_cast<int>(inputs.mixture->components.size());
            for (int l = 0; l < plan.mixture.size(); ++l) {
                if (l > 0) {
                    platform::PainterCanvas::Options options;
                    options.picture = QSize(static_cast<int>(kSampleWidth), static_cast<int>(line));
                    options.target = rect(left, y, kSampleWidth, std::floor(line));
                    options.antialias = antialias;
                    platform::PainterCanvas sample(painter, options);
                    const graph::MixtureLine kind = l <= k       ? graph::MixtureLine::Population
                                                    : l == k + 1 ? graph::MixtureLine::Mixture
                                                                 : graph::MixtureLine::Threshold;
                    graph::DrawMixtureLegendLine(sample, colour, kind, l, 1, kSampleWidth - 2,
                                                 std::floor(line / 2) - 1, 1, std::floor(line) - 2);
                }
                WriteText(painter, l == 0 ? bold : font, at(l == 0 ? left : textLeft, y),
                          plan.mixture[l], layout);
                y += line;
            }
            y += kEntryGap;
        }
        // The cap applied: its title, then its dash-dot line beside the cap.
        if (!plan.topCut.isEmpty()) {
            const QString colour = inputs.texts.colour[inputs.topCut->dataSet - 1];
            for (int l = 0; l < plan.topCut.size(); ++l) {
                if (l > 0) {
                    platform::PainterCanvas::Options options;
                    options.picture = QSize(static_cast<int>(kSampleWidth), static_cast<int>(line));
                    options.target = rect(left, y, kSampleWidth, std::floor(line));
                    options.antialias = antialias;
                    platform::PainterCanvas sample(painter, options);
                    // An upright stroke in the middle of the sample: x = 28 / 2 - 1 = 13, from y =
                    // 1 to two pixels short of the line's height.
                    graph::DrawTopCutLegendLine(sample, colour,
                                                static_cast<int>(kSampleWidth / 2) - 1, 1,
                                                static_cast<int>(std::floor(line)) - 2);
                }
                WriteText(painter, l == 0 ? bold : font, at(l == 0 ? left : textLeft, y),
                          plan.topCut[l], layout);
                y += line;
            }
            y += kEntryGap;
        }
        // Covers the gap after the last block too, since y has already moved past it.
        layout.legend = rect(left, legendTop, plan.legendWidth, y - legendTop);
    }

    // The tables under the picture and the legend.
    if (!plan.sections.empty()) {
        const QFont font = DeviceFont(painter, kTableEm, scale);
        const QFont bold = DeviceFont(painter, kTableEm, scale, true);
        const double line = Measure(kTableEm).Height();
        // The same maximum as in MakePlan's height, so the tables start clear of whichever is
        // taller, the picture or the legend.
        const double tablesTop = top + std::max(kPictureHeight, plan.legendHeight) + kTablesGap;
        double y = tablesTop;
        for (std::size_t s = 0; s < plan.sections.size(); ++s) {
            const QList<QStringList>& section = plan.sections[s];
            WriteText(painter, bold, at(0, y), section.front().join(QStringLiteral(" ")), layout);
            y += line;
            for (int r = 1; r < section.size(); ++r) {
                double x = 0;
                for (int c = 0; c < section[r].size(); ++c) {
                    // An empty cell paints nothing and leaves no text cell in the layout, but x
                    // still moves on by the column's width, so the cells after it stay in line.
                    if (!section[r][c].isEmpty())
                        WriteText(painter, r == 1 ? bold : font, at(x, y), section[r][c], layout);
                    x += plan.columns[s][static_cast<std::size_t>(c)];
                }
                if (r == 1) {  // a rule under the header
                    // The pen is set for each rule because WriteText leaves a black one behind. By
                    // now x has passed the last column with its padding, so the rule stops
                    // kCellPadding earlier, at the end of the column's text.
                    QPen pen(QColor(160, 160, 160));
                    pen.setWidthF(0.6 * scale);
                    painter.setPen(pen);
                    painter.drawLine(at(0, y + line), at(x - kCellPadding, y + line));
                }
                y += line;
            }
            y += kTableEm;
        }
        layout.tables = rect(0, tablesTop, plan.tablesWidth, y - tablesTop);
    }

    // The chart of the cumulative CV under the tables.
    if (plan.chart) {
        // Placed by the planned height of the tables, which is rounded up, and not by the y
        // reached above. With no title, a short legend and tables 100 high it starts at 720 + 14 +
        // 100 + 14 = 848 and ends at 1088, the plan's full height.
        double chartTop = top + std::max(kPictureHeight, plan.legendHeight) + kTablesGap;
        if (!plan.sections.empty()) chartTop += plan.tablesHeight + kTablesGap;
        layout.chart = rect(0, chartTop, kChartWidth, kChartHeight);
        const QFont font = DeviceFont(painter, kTableEm, scale);
        graph::PaintCumulativeCv(painter, layout.chart, content.cumulativeCv, font);
    }
    return layout;
}

}  // namespace report
