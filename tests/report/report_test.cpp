// The report: SVG, PDF, PNG and the printer, from the picture of three data sets and a split.
#include "report/report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "graph/redraw.h"
#include "locale_guard.h"
#include "platform/canvas.h"
#include "platform/convert.h"
#include "sample_picture.h"
#include "ui/reportprinter.h"

namespace {

// The texts a reader of the report must find in it.
QStringList ExpectedTexts(const report::ReportContent& content) {
    QStringList texts = {content.title, report::ContentAxisTitle(content.unit),
                         report::ProbabilityAxisTitle(),
                         QStringLiteral("Две совокупности: Генеральная совокупность")};
    for (const report::LegendEntry& entry : content.legend)
        texts << report::LegendLines(entry, content.unit);
    return texts;
}

class Report : public ::testing::Test {
  protected:
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    LocaleGuard locale{LocaleGuard::DecimalComma()};
    QTemporaryDir dir;
    report::PictureInputs in = SamplePicture();
    report::ReportContent content = SampleContent();
};

TEST_F(Report, SamplePictureHasASplitThatBends) {
    ASSERT_TRUE(in.split.has_value());
    EXPECT_TRUE(in.split->partition.bends) << in.split->partition.reason;
}

// The SVG is XML whose text elements hold the title, the legend and the axis titles. A line that
// changes script (Latin file names in Cyrillic words) is written as one element per run, each
// at the line's baseline: the runs of one baseline, left to right, make the line.
// The legend's count of rows is grouped as the locale groups it ("n = 23 685"), as the import's
// summary line and the window's other counts are.
TEST_F(Report, LegendGroupsTheCountAsTheLocaleDoes) {
    for (const QLocale& pinned : {LocaleGuard::DecimalComma(), LocaleGuard::DecimalPoint()}) {
        LocaleGuard guard(pinned);
        const QStringList lines =
            report::LegendLines({DataSetId::General, "cu.csv", 23685, 26154.5, 0.3638}, "%");
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[2].startsWith("n = 23" + pinned.groupSeparator() + "685; вес"))
            << lines[2].toStdString();
    }
}

TEST_F(Report, SvgIsXmlWithTitleLegendAndAxisTitlesAsTextElements) {
    const QByteArray svg = report::SvgData(in, content);
    QXmlStreamReader xml(svg);
    std::map<std::pair<QString, double>, std::map<double, QString>> runs;  // by transform and y
    QSizeF viewBox;
    QStringList transforms;  // of the enclosing groups
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("g")) transforms.removeLast();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("g"))
            transforms << xml.attributes().value("transform").toString();
        if (xml.name() == QLatin1String("svg")) {
            const QStringList box = xml.attributes().value("viewBox").toString().split(' ');
            ASSERT_EQ(box.size(), 4);
            viewBox = QSizeF(box[2].toDouble(), box[3].toDouble());
        }
        if (xml.name() == QLatin1String("text")) {
            const double x = xml.attributes().value("x").toDouble();
            const double y = xml.attributes().value("y").toDouble();
            runs[{transforms.join('|'), y}][x] = xml.readElementText();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(viewBox, report::NaturalSize(in, content));
    QStringList lines;
    for (const auto& [where, line] : runs) {
        QString text;
        for (const auto& [x, run] : line) text += run;
        lines << text.trimmed();
    }
    for (const QString& expected : ExpectedTexts(content))
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString();
    // The picture's own labels are texts too, with the sigma of one font.
    EXPECT_TRUE(lines.contains(QStringLiteral("99,95")));
    EXPECT_TRUE(lines.contains(QStringLiteral("+3σ")));
}

// Forwards to a canvas and keeps the cell of every text, in picture pixels.
class CellRecorder : public platform::Canvas {
  public:
    explicit CellRecorder(platform::Canvas& target) : target_(target) {}
    void SetPenColor(QRgb color) override { target_.SetPenColor(color); }
    QRgb PenColor() const override { return target_.PenColor(); }
    void MoveTo(int x, int y) override { target_.MoveTo(x, y); }
    void LineTo(int x, int y) override { target_.LineTo(x, y); }
    void TextOut(int x, int y, const QString& text) override {
        cells.push_back(QRectF(QPointF(x, y), target_.TextSize(text)));
        target_.TextOut(x, y, text);
    }
    QSizeF TextSize(const QString& text) const override { return target_.TextSize(text); }
    std::vector<QRectF> cells;

  private:
    platform::Canvas& target_;
};

// At scale 1 without antialiasing the SVG, drawn again by Qt's renderer, is the bitmap picture
// of the same redraw, pixel for pixel, wherever neither of the two wrote a text.
TEST_F(Report, SvgAtScaleOneRendersBackToTheBitmapOutsideTextCells) {
    const QSizeF natural = report::NaturalSize(in, content);
    const QSize size(static_cast<int>(natural.width()), static_cast<int>(natural.height()));
    QImage rendered(size, QImage::Format_RGB32);
    rendered.fill(Qt::white);
    {
        QSvgRenderer renderer(report::SvgData(in, content, 1.0, false));
        ASSERT_TRUE(renderer.isValid());
        QPainter painter(&rendered);
        renderer.render(&painter, QRectF(QPointF(0, 0), natural));
    }
    // Where the report put the picture and its texts: the same layout on an image.
    QImage scratch(size, QImage::Format_RGB32);
    scratch.fill(Qt::white);
    report::ReportLayout layout;
    {
        QPainter painter(&scratch);
        layout = report::PaintReport(painter, QRectF(QPointF(0, 0), natural), in, content, false);
    }
    ASSERT_EQ(layout.scale, 1.0);
    ASSERT_EQ(layout.picture.size(), QSizeF(870, 720));
    const QPoint offset = layout.picture.topLeft().toPoint();
    ASSERT_EQ(QPointF(offset), layout.picture.topLeft());

    report::PictureInputs copy = in;
    platform::BitmapCanvas bitmap;
    CellRecorder recorder(bitmap);
    graph::DrawOptions options;
    options.frameTexts = false;
    options.fittedLabels = true;
    options.split = &*copy.split;
    options.distinctPopulationDashes = true;
    graph::Redraw(recorder, copy.state, copy.window, copy.points, copy.texts, options);

    std::vector<QRectF> cells = recorder.cells;
    for (const QRectF& t : layout.texts) cells.push_back(t.translated(-offset));
    for (QRectF& cell : cells) cell.adjust(-1, -1, 1, 1);  // the ink of a glyph's edge
    int compared = 0;
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 870; ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            if (std::any_of(cells.begin(), cells.end(),
                            [&centre](const QRectF& c) { return c.contains(centre); }))
                continue;
            ++compared;
            ASSERT_EQ(rendered.pixel(x + offset.x(), y + offset.y()), bitmap.Image().pixel(x, y))
                << "picture pixel " << x << "," << y;
        }
    }
    EXPECT_GT(compared, 870 * 720 * 9 / 10);
}

// The lines of text of an SVG: its text elements joined by baseline, left to right.
QStringList SvgLines(const QByteArray& svg) {
    QXmlStreamReader xml(svg);
    std::map<std::pair<QString, double>, std::map<double, QString>> runs;
    QStringList transforms;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("g")) transforms.removeLast();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("g"))
            transforms << xml.attributes().value("transform").toString();
        if (xml.name() == QLatin1String("text")) {
            const double x = xml.attributes().value("x").toDouble();
            const double y = xml.attributes().value("y").toDouble();
            runs[{transforms.join('|'), y}][x] = xml.readElementText();
        }
    }
    QStringList lines;
    for (const auto& [where, line] : runs) {
        QString text;
        for (const auto& [x, run] : line) text += run;
        lines << text.trimmed();
    }
    return lines;
}

// Every text element of an SVG, as it stands.
QStringList SvgTexts(const QByteArray& svg) {
    QXmlStreamReader xml(svg);
    QStringList texts;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
            texts << xml.readElementText().trimmed();
    return texts;
}

// The report at its natural size, one unit per picture pixel, without antialiasing.
QImage ReportImage(const report::PictureInputs& in, const report::ReportContent& content) {
    const QSizeF natural = report::NaturalSize(in, content);
    QImage image(natural.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    report::PaintReport(painter, QRectF(QPointF(0, 0), natural), in, content, false);
    return image;
}

// The legend's column of samples, right of the picture: for each band of rows that holds the
// colour, which of the column's pixels hold it in any of its rows, top to bottom.
std::vector<QString> SampleBands(const QImage& image, QRgb colour) {
    constexpr int kLeft = 870 + 16, kWidth = 28;
    std::vector<QString> bands;
    QString band;
    for (int y = 0; y < image.height(); ++y) {
        QString row(kWidth, QLatin1Char('.'));
        for (int x = 0; x < kWidth; ++x)
            if (image.pixel(kLeft + x, y) == colour) row[x] = QLatin1Char('#');
        if (!row.contains(QLatin1Char('#'))) {
            if (!band.isEmpty()) bands.push_back(band);
            band.clear();
            continue;
        }
        if (band.isEmpty()) band = row;
        for (int x = 0; x < kWidth; ++x)
            if (row[x] == QLatin1Char('#')) band[x] = QLatin1Char('#');
    }
    if (!band.isEmpty()) bands.push_back(band);
    return bands;
}

// The legend names the segments the picture draws, by data set and number, beside a piece of
// each data set's segment line; without segments it has no such lines.
TEST_F(Report, LegendNamesTheDrawnSegments) {
    const QStringList lines = SvgLines(report::SvgData(in, content));
    for (const QString& expected :
         {QStringLiteral("Генеральная совокупность: № 1, 4, 7, 10"),
          QStringLiteral("Выборка 1: № 2, 5, 8"), QStringLiteral("Выборка 2: № 3, 6, 9")})
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString();

    report::PictureInputs bare = in;
    bare.points.SelectionCount = 0;
    const QStringList none = SvgLines(report::SvgData(bare, content));
    EXPECT_FALSE(std::any_of(none.begin(), none.end(),
                             [](const QString& l) { return l.contains(QStringLiteral(": № ")); }));
    // A piece of line more in the samples' column for each data set: light red, black, green;
    // black has the block's title "Отрезки" there too.
    const QImage with = ReportImage(in, content);
    const QImage without = ReportImage(bare, content);
    const std::pair<QRgb, std::size_t> more[] = {
        {qRgb(255, 90, 90), 1}, {qRgb(0, 0, 0), 2}, {qRgb(0, 128, 0), 1}};
    for (const auto& [colour, added] : more) {
        SCOPED_TRACE(colour);
        EXPECT_EQ(SampleBands(with, colour).size(), SampleBands(without, colour).size() + added);
    }
}

// The legend's samples of population A, population B and their mixture, the last three of the
// general population's colour, are three different lines.
TEST_F(Report, LegendTellsPopulationAFromB) {
    const std::vector<QString> bands = SampleBands(ReportImage(in, content), qRgb(255, 90, 90));
    ASSERT_GE(bands.size(), 3u);
    const QString& a = bands[bands.size() - 3];
    const QString& b = bands[bands.size() - 2];
    const QString& mixture = bands.back();
    EXPECT_NE(a, b) << a.toStdString();
    EXPECT_NE(a, mixture);
    EXPECT_NE(b, mixture);
}

// The general population's mixture as a fit gives it: 70 % of median 0,5 and 30 % of median 9,
// the threshold between them at 2,2 with its interval 1,8 to 2,7.
graph::MixtureLayer GeneralMixture() {
    graph::MixtureLayer mixture;
    mixture.dataSet = 1;
    mixture.axis = XScale::Logarithmic;
    mixture.components = {{0.7, std::log(0.5), 0.5}, {0.3, std::log(9.0), 0.6}};
    mixture.thresholds = {{2.2, analysis::Interval{1.8, 2.7}}};
    return mixture;
}

// The legend names the mixture's populations and its threshold, numbers with the decimal comma,
// beside samples of their lines: each population's dashes, the mixture's solid line and the
// threshold's line are four different samples. A mixture the picture does not draw (fitted on
// the other axis, or of a data set not shown) is not named either.
TEST_F(Report, LegendNamesTheMixturesPopulationsAndThreshold) {
    const QStringList expected = {QStringLiteral("Совокупности по ММП: Генеральная совокупность"),
                                  QStringLiteral("Совокупность 1: 70 %, медиана 0,5 г/т"),
                                  QStringLiteral("Совокупность 2: 30 %, медиана 9 г/т"),
                                  QStringLiteral("смесь совокупностей"),
                                  QStringLiteral("Порог 1–2: 2,2 г/т (1,8–2,7)")};
    EXPECT_EQ(report::MixtureLegendLines(GeneralMixture(), content.unit), expected);
    graph::MixtureLayer none = GeneralMixture();
    none.thresholds = {{std::nullopt, std::nullopt}};
    EXPECT_EQ(report::MixtureLegendLines(none, content.unit).back(),
              QStringLiteral("Порог 1–2: нет порога"));
    graph::MixtureLayer linear = GeneralMixture();
    linear.axis = XScale::Linear;
    linear.components = {{0.25, 4.5, 1}, {0.75, 12, 2}};
    EXPECT_EQ(report::MixtureLegendLines(linear, content.unit)[1],
              QStringLiteral("Совокупность 1: 25 %, среднее 4,5 г/т"));

    report::PictureInputs with = in;
    with.mixture = GeneralMixture();
    const QStringList lines = SvgLines(report::SvgData(with, content));
    for (const QString& line : expected) EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    const std::vector<QString> samples = SampleBands(ReportImage(with, content), qRgb(255, 90, 90));
    ASSERT_EQ(samples.size(), SampleBands(ReportImage(in, content), qRgb(255, 90, 90)).size() + 4);
    const std::set<QString> different(samples.end() - 4, samples.end());
    EXPECT_EQ(different.size(), 4u);

    report::PictureInputs otherAxis = with;
    otherAxis.mixture->axis = XScale::Linear;
    report::PictureInputs notShown = with;
    notShown.state.SeriesActive1 = 0;
    for (const report::PictureInputs* hidden : {&otherAxis, &notShown}) {
        const QStringList text = SvgLines(report::SvgData(*hidden, content));
        EXPECT_FALSE(text.contains(expected.front()));
    }
}

// The report's picture is the redraw with the mixture: its threshold's column in the general
// population's colour, its band in the colour's tint.
TEST_F(Report, PictureDrawsTheMixture) {
    report::PictureInputs with = in;
    with.mixture = GeneralMixture();
    const QSizeF natural = report::NaturalSize(with, content);
    QImage image(natural.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    report::ReportLayout layout;
    {
        QPainter painter(&image);
        layout = report::PaintReport(painter, QRectF(QPointF(0, 0), natural), with, content, false);
    }
    ASSERT_EQ(layout.scale, 1.0);
    const QPoint offset = layout.picture.topLeft().toPoint();
    const graph::MixtureCurves curves = graph::MixtureLayerCurves(*with.mixture, 0.1, 800, 700);
    ASSERT_TRUE(curves.thresholds[0] && curves.bands[0]);
    const int column = platform::RoundHalfEven(*curves.thresholds[0]);
    for (const int y : {5, 200, 640})
        EXPECT_EQ(image.pixel(offset.x() + column, offset.y() + y), qRgb(255, 90, 90)) << y;
    // Most of the band's columns are tinted wherever the grid leaves them; none left of it.
    const int left = platform::RoundHalfEven(curves.bands[0]->left);
    const int right = platform::RoundHalfEven(curves.bands[0]->right);
    auto tinted = [&](int x) {
        int rows = 0;
        for (int y = 0; y <= 665; ++y)
            rows += image.pixel(offset.x() + x, offset.y() + y) == qRgb(255, 222, 222);
        return rows;
    };
    int columns = 0;
    for (int x = left; x <= right; ++x) columns += tinted(x) > 300;
    EXPECT_GT(columns, (right - left) / 2);
    EXPECT_EQ(tinted(left - 1), 0);
}

// ---- the cap applied -------------------------------------------------------------------------

// The general population's workbench: P99 at 12,5 takes 8,2 % of the metal away, a typed cap at
// 20 none.
analysis::TopCutResult GeneralTopCut() {
    analysis::TopCutResult result;
    analysis::CapRow p99;
    p99.cap = 12.5;
    p99.from = "P99";
    p99.aboveCount = 14;
    p99.aboveWeight = 21.75;
    p99.mean = 3.3232;
    p99.metalRemovedPercent = 8.2;
    p99.cvBefore = 1.8765;
    p99.cv = 1.2345;
    analysis::CapRow typed = p99;
    typed.cap = 20;
    typed.from = "typed";
    typed.aboveCount = 0;
    typed.aboveWeight = 0;
    typed.mean = 3.62;
    typed.metalRemovedPercent = 0;
    typed.cv = typed.cvBefore;
    result.caps = {p99, typed};
    result.cumulativeCv = {1.8765, 1.61, 1.44, 1.38, 1.35};
    return result;
}

// The legend names the cap, its source and the metal it takes away, numbers with the decimal
// comma; a cap the workbench's table does not hold is named by its value alone.
TEST_F(Report, LegendNamesTheCapApplied) {
    const analysis::TopCutResult result = GeneralTopCut();
    struct Case {
        int dataSet;
        double cap;
        const char* title;
        const char* line;
    };
    const Case cases[] = {
        {1, 12.5, "Ураганные пробы: Генеральная совокупность",
         "Порог 12,5 г/т (P99); металл −8,2 %"},
        {3, 20, "Ураганные пробы: Выборка 2", "Порог 20 г/т (введён); металл 0 %"},
        {2, 7.25, "Ураганные пробы: Выборка 1", "Порог 7,25 г/т"},
    };
    for (const Case& c : cases) {
        const graph::TopCutLayer layer = graph::TopCutLayerOf(c.dataSet, c.cap, result);
        EXPECT_EQ(report::TopCutLegendLines(layer, content.unit),
                  QStringList({QString::fromUtf8(c.title), QString::fromUtf8(c.line)}));
    }
    EXPECT_EQ(report::CapSourceText(QStringLiteral("threshold")), QStringLiteral("порог смеси"));
    EXPECT_EQ(report::CapSourceText(QStringLiteral("segment")), QStringLiteral("конец отрезка"));

    report::PictureInputs with = in;
    with.topCut = graph::TopCutLayerOf(1, 12.5, result);
    const QStringList lines = SvgLines(report::SvgData(with, content));
    EXPECT_TRUE(lines.contains(QStringLiteral("Ураганные пробы: Генеральная совокупность")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Порог 12,5 г/т (P99); металл −8,2 %")));
    // A cap of a data set the picture does not show changes nothing, byte for byte.
    report::PictureInputs hidden = with;
    hidden.state.SeriesActive1 = 0;
    report::PictureInputs bare = in;
    bare.state.SeriesActive1 = 0;
    EXPECT_EQ(report::SvgData(hidden, content), report::SvgData(bare, content));
}

// The report's picture has the cap's dash-dot column where the axis puts it, in the dark shade
// of the general population's colour, and the legend a sample of it.
TEST_F(Report, PictureDrawsTheCap) {
    report::PictureInputs with = in;
    with.topCut = graph::TopCutLayerOf(1, 12.5, GeneralTopCut());
    const QSizeF natural = report::NaturalSize(with, content);
    QImage image(natural.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    report::ReportLayout layout;
    {
        QPainter painter(&image);
        layout = report::PaintReport(painter, QRectF(QPointF(0, 0), natural), with, content, false);
    }
    ASSERT_EQ(layout.scale, 1.0);
    const QPoint offset = layout.picture.topLeft().toPoint();
    const int column = platform::RoundHalfEven(graph::LogGradeToPixelX(12.5, 0.1, 800));
    const QRgb dark = qRgb(127, 45, 45);
    for (const int y : {0, 9, 13, 14, 18, 200, 648})
        EXPECT_EQ(image.pixel(offset.x() + column + 1, offset.y() + y), dark) << y;
    for (const int y : {10, 12, 15, 17})
        EXPECT_NE(image.pixel(offset.x() + column, offset.y() + y), dark) << y;
    EXPECT_EQ(SampleBands(image, dark).size(), 1u);
    EXPECT_TRUE(SampleBands(ReportImage(in, content), dark).empty());
}

// With tables the workbench's table, the cap applied marked, and the chart of the cumulative CV
// go under the other tables.
TEST_F(Report, TablesEndWithTheCapsAndTheCumulativeCv) {
    const QList<QStringList> table =
        report::TopCutTable(DataSetId::General, GeneralTopCut(), 12.5, content.unit);
    ASSERT_EQ(table.size(), 4);
    EXPECT_EQ(table[0], QStringList{QStringLiteral("Ураганные пробы: Генеральная совокупность")});
    EXPECT_EQ(table[1],
              QStringList({QStringLiteral("Порог, г/т"), QStringLiteral("Источник"),
                           QStringLiteral("Проб выше"), QStringLiteral("Вес выше"),
                           QStringLiteral("Среднее, г/т"), QStringLiteral("Металл снят, %"),
                           QStringLiteral("CV до"), QStringLiteral("CV после")}));
    EXPECT_EQ(table[2],
              QStringList({QStringLiteral("12,5"), QStringLiteral("P99 (применён)"),
                           QStringLiteral("14"), QStringLiteral("21,75"), QStringLiteral("3,323"),
                           QStringLiteral("8,2"), QStringLiteral("1,88"), QStringLiteral("1,23")}));
    EXPECT_EQ(table[3][1], QStringLiteral("введён"));

    report::ReportContent with = content;
    with.tables << QStringList{} << table;
    with.cumulativeCv = GeneralTopCut().cumulativeCv;
    // A line of the SVG joins the runs of one baseline: a table's row is one line.
    const QStringList lines = SvgLines(report::SvgData(in, with));
    for (const QString& text :
         {QStringLiteral("Ураганные пробы: Генеральная совокупность"),
          QStringLiteral("12,5P99 (применён)1421,753,3238,2"), QStringLiteral("Металл снят, %"),
          QStringLiteral("Удалено проб"), QStringLiteral("CV")})
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains(text);
        })) << text.toStdString();
    const QStringList plain = SvgLines(report::SvgData(in, content));
    EXPECT_FALSE(plain.contains(QStringLiteral("Удалено проб")));

    QImage image(report::NaturalSize(in, with).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    report::ReportLayout layout;
    {
        QPainter painter(&image);
        layout = report::PaintReport(painter, QRectF(QPointF(0, 0), report::NaturalSize(in, with)),
                                     in, with, false);
    }
    ASSERT_FALSE(layout.chart.isEmpty());
    EXPECT_GE(layout.chart.top(), layout.tables.bottom());
    EXPECT_LE(layout.chart.bottom(), image.height());
    int line = 0;  // the chart's line, dark blue
    for (int y = static_cast<int>(layout.chart.top()); y < static_cast<int>(layout.chart.bottom());
         ++y)
        for (int x = 0; x < static_cast<int>(layout.chart.right()); ++x)
            line += image.pixel(x, y) == qRgb(0, 0, 160);
    EXPECT_GT(line, 100);
    // Without the chart the report ends with the tables.
    report::ReportContent noChart = with;
    noChart.cumulativeCv.clear();
    EXPECT_LT(report::NaturalSize(in, noChart).height(), report::NaturalSize(in, with).height());
}

// A table with nothing under its title (the two populations' when nothing was split) is left
// out of the report; a split's table stays.
TEST_F(Report, LeavesOutATableWithNothingUnderItsTitle) {
    content.tables = {
        {QStringLiteral("Отрезки")},
        {QStringLiteral("Данные"), QStringLiteral("№")},
        {},
        {QStringLiteral("Две совокупности")},
        {},
        {QStringLiteral("За пределами графика")},
        {QStringLiteral("Данные"), QStringLiteral("Проб ≤ 0")},
        {QStringLiteral("Ген. совокупн."), QStringLiteral("0")},
    };
    report::PictureInputs whole = SamplePicture(false);
    const QStringList texts = SvgTexts(report::SvgData(whole, content));
    EXPECT_FALSE(texts.contains(QStringLiteral("Две совокупности")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Отрезки")));
    EXPECT_TRUE(texts.contains(QStringLiteral("За пределами графика")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Проб ≤ 0")));

    const QStringList split = SvgLines(report::SvgData(in, SampleContent()));
    EXPECT_TRUE(split.contains(
        QStringLiteral("Две совокупности. Ген. совокупн.: доля нижней совокупности 60 %")));
}

// The grade axis's right end has its label, 1000 times the coefficient: "100" for "0,1".
TEST_F(Report, LabelsTheLastDecade) {
    const QStringList texts = SvgTexts(report::SvgData(in, content));
    for (const char* label : {"0,1", "1", "10", "100"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(label))) << label;
}

bool HasTool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

QString Output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// One page of the size chosen, landscape, whose text holds the title, the legend and the axis
// titles: written as a PDF and printed to a PDF printer.
TEST_F(Report, PdfAndPrinterGiveOneLandscapePageWithTheReportTexts) {
    if (!HasTool("pdftotext") || !HasTool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
    struct Case {
        const char* name;
        report::Page page;
        bool printer;
        double width, height;  // points
    };
    const Case cases[] = {
        {"A4", report::Page::A4, false, 841.89, 595.28},
        {"Letter", report::Page::Letter, false, 792, 612},
        {"printer A4", report::Page::A4, true, 841.89, 595.28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(QString::fromLatin1(c.name) + ".pdf");
        report::PageOptions options;
        options.page = c.page;
        if (c.printer) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            report::SetUpPrinter(printer, options);
            report::Print(printer, in, content);
        } else {
            report::WritePdf(file, in, content, options);
        }
        const QString info = Output("pdfinfo", {file});
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
        const QRegularExpressionMatch size =
            QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info);
        ASSERT_TRUE(size.hasMatch()) << info.toStdString();
        EXPECT_NEAR(size.captured(1).toDouble(), c.width, 1);
        EXPECT_NEAR(size.captured(2).toDouble(), c.height, 1);
        // Spaces of every kind as one, as the text comes out of the page.
        auto spaced = [](QString text) { return text.replace(QChar(0x00A0), ' ').simplified(); };
        const QString text = spaced(Output("pdftotext", {file, "-"}));
        for (const QString& expected : ExpectedTexts(content))
            EXPECT_TRUE(text.contains(spaced(expected))) << expected.toStdString();
    }
}

TEST_F(Report, PngIsTheLandscapePageAtTheChosenResolution) {
    struct Case {
        report::Page page;
        int dpi;
        QSize size;
    };
    for (const Case& c : {Case{report::Page::A4, 300, QSize(3508, 2480)},
                          Case{report::Page::Letter, 150, QSize(1650, 1275)}}) {
        SCOPED_TRACE(c.dpi);
        const QString file = Path(QStringLiteral("page%1.png").arg(c.dpi));
        report::PageOptions options;
        options.page = c.page;
        options.dotsPerInch = c.dpi;
        report::WritePng(file, in, content, options);
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), "png");
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), c.size);
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, c.dpi, 0.5);
        // Every pixel of the page as it was drawn.
        EXPECT_TRUE(image.convertToFormat(QImage::Format_RGB32) ==
                    report::PageImage(in, content, options));
        // The picture is on the page: grid, lines and markers leave far from all of it white.
        qint64 ink = 0;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) ink += image.pixel(x, y) != 0xFFFFFFFFu;
        EXPECT_GT(ink, image.width() * image.height() / 9 / 10);
    }
}

// A report draws the picture as it stands, without a drag band and without changing anything of
// the program's, and leaves the data sets' rows out of its copy.
TEST_F(Report, ReportCopiesTheInputsWithoutRowsOrDrag) {
    MainState state = in.state;
    state.WorkWeights.assign(1000, 1.0);
    state.ApproxOnGeneral = 1;
    graph::GraphFields window = in.window;
    window.DragPhase = 1;
    window.DragStartX = 300;
    window.DragCurrentX = 340;
    window.CursorX = 340;
    const report::PictureInputs copy =
        report::PictureInputsOf(state, window, in.points, in.texts, &*in.split);
    EXPECT_TRUE(copy.state.WorkWeights.empty());
    EXPECT_EQ(copy.state.NormQuantileTable, state.NormQuantileTable);
    EXPECT_EQ(copy.window.DragPhase, 0);
    ASSERT_TRUE(copy.split.has_value());
    report::PageOptions options;
    options.dotsPerInch = 150;
    const QImage page = report::PageImage(copy, content, options);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ASSERT_NE(page.pixel(x, y), qRgb(255, 255, 0)) << x << "," << y;
}

TEST_F(Report, AFileThatCannotBeWrittenIsNamedAndNothingIsLeft) {
    const QString folder = Path("missing");
    using Writer = std::function<void(const QString&)>;
    const std::pair<const char*, Writer> writers[] = {
        {"report.svg", [&](const QString& f) { report::WriteSvg(f, in, content); }},
        {"report.pdf", [&](const QString& f) { report::WritePdf(f, in, content); }},
        {"report.png", [&](const QString& f) { report::WritePng(f, in, content); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        const QString file = QDir(folder).filePath(QString::fromLatin1(name));
        try {
            write(file);
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.Text().startsWith(
                QStringLiteral("Файл «%1» в папке «%2» не записан")
                    .arg(QString::fromLatin1(name), QDir::toNativeSeparators(folder))))
                << e.Text().toStdString();
        }
        EXPECT_FALSE(QFile::exists(file));
    }
}

// A width code that is no number stops the report as it stops the window's redraw.
TEST_F(Report, ARedrawErrorStopsTheReportWithItsMessage) {
    in.texts.width[1] = QStringLiteral("x");
    const QString file = Path("report.pdf");
    try {
        report::WritePdf(file, in, content);
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("'x' is not a valid floating point value"));
    }
    EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
