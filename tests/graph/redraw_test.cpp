#include "graph/redraw.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/mixturelayer.h"
#include "graph/splitlayer.h"
#include "graph/topcutlayer.h"
#include "locale_guard.h"
#include "platform/convert.h"
#include "tables/scaletables.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGrey = qRgb(178, 178, 178);  // the grid at brightness 70
const QRgb kBlue = qRgb(100, 100, 220);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kLightRed = qRgb(255, 90, 90);
const QRgb kGreen = qRgb(0, 128, 0);

const QString kRed = QStringLiteral("Красный");
const QString kBlackName = QStringLiteral("Черный");
const QString kGreenName = QStringLiteral("Зеленый");
const QString kSquare = QStringLiteral("Квадрат");
const QString kTriangle = QStringLiteral("Треуг.");
const QString kRhombus = QStringLiteral("Ромб");

std::string Hex(QRgb c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%06x", c & 0xFFFFFFu);
    return buffer;
}

struct TextCall {
    int x;
    int y;
    QString text;
    bool operator==(const TextCall&) const = default;
};

void PrintTo(const TextCall& call, std::ostream* os) {
    *os << "(" << call.x << ", " << call.y << ", \"" << call.text.toStdString() << "\")";
}

// The canvases a redraw draws on: the window's bitmap, and a painter at the picture's own size
// without antialiasing, which must give the same picture.
enum class CanvasKind { Bitmap, Painter };

std::string KindName(const ::testing::TestParamInfo<CanvasKind>& info) {
    return info.param == CanvasKind::Bitmap ? "Bitmap" : "Painter";
}

// A canvas of either kind on an 870 x 720 picture, keeping a list of the texts written on it.
class RecordingCanvas : public platform::Canvas {
  public:
    explicit RecordingCanvas(CanvasKind kind) : kind_(kind) {
        if (kind == CanvasKind::Bitmap) {
            bitmap_ = std::make_unique<platform::BitmapCanvas>();
            return;
        }
        image_ = QImage(870, 720, QImage::Format_RGB32);
        image_.fill(qRgb(255, 255, 255));
        painter_ = std::make_unique<QPainter>(&image_);
        painterCanvas_ = std::make_unique<platform::PainterCanvas>(
            *painter_, platform::PainterCanvas::Options{});
    }
    ~RecordingCanvas() override {
        painterCanvas_.reset();
        painter_.reset();
    }

    void SetPenColor(QRgb color) override { Target().SetPenColor(color); }
    QRgb PenColor() const override { return Target().PenColor(); }
    void MoveTo(int x, int y) override {
        penX = x;
        penY = y;
        Target().MoveTo(x, y);
    }
    void LineTo(int x, int y) override {
        penX = x;
        penY = y;
        Target().LineTo(x, y);
    }
    void TextOut(int x, int y, const QString& text) override {
        texts.push_back({x, y, text});
        Target().TextOut(x, y, text);
    }
    QSizeF TextSize(const QString& text) const override { return Target().TextSize(text); }

    // The picture as drawn so far.
    QImage& Image() {
        if (painterCanvas_) painterCanvas_->Flush();
        return bitmap_ ? bitmap_->Image() : image_;
    }
    const QImage& Image() const {
        if (painterCanvas_) painterCanvas_->Flush();
        return bitmap_ ? bitmap_->Image() : image_;
    }
    CanvasKind Kind() const { return kind_; }

    std::vector<TextCall> TextsWhere(const std::function<bool(const TextCall&)>& keep) const {
        std::vector<TextCall> result;
        for (const TextCall& call : texts)
            if (keep(call)) result.push_back(call);
        return result;
    }
    std::vector<TextCall> texts;
    int penX = 0;
    int penY = 0;

  private:
    platform::Canvas& Target() const {
        return bitmap_ ? static_cast<platform::Canvas&>(*bitmap_) : *painterCanvas_;
    }

    CanvasKind kind_;
    std::unique_ptr<platform::BitmapCanvas> bitmap_;
    QImage image_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<platform::PainterCanvas> painterCanvas_;
};

// The first pixel where two pictures differ outside the text cells, if any.
::testing::AssertionResult SameOutsideTexts(const QImage& painted, const QImage& bitmap,
                                            const std::vector<TextCall>& texts) {
    const QFontMetrics metrics(platform::BitmapCanvas::TextFont());
    std::vector<QRect> cells;
    for (const TextCall& t : texts)
        cells.push_back(QRect(t.x, t.y, metrics.horizontalAdvance(t.text), metrics.height()));
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            if (painted.pixel(x, y) == bitmap.pixel(x, y)) continue;
            if (std::any_of(cells.begin(), cells.end(),
                            [x, y](const QRect& cell) { return cell.contains(x, y); }))
                continue;
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is " << Hex(painted.pixel(x, y))
                   << " on the painter, " << Hex(bitmap.pixel(x, y)) << " on the bitmap";
        }
    }
    return ::testing::AssertionSuccess();
}

// The start settings of the main window, grid brightness 70, logarithmic axis, nothing
// calculated yet.
void StartInputs(MainState& state, graph::ControlTexts& texts) {
    tables::BuildNormalTables(state.NormProbTable, state.NormQuantileTable, state.ProbAxisLabels);
    tables::BuildTickTables(state.TickValueTable, state.LogTickTable);
    state.GraphWidth = 800;
    state.GraphHeight = 700;
    state.ScaleMode = 1;
    state.GridBrightness = 70;
    state.BinCount1 = state.BinCount2 = state.BinCount3 = 1;
    texts.logCoefficient = QStringLiteral("1");
    texts.linearCoefficient = QStringLiteral("1");
    texts.colour[0] = kRed;
    texts.colour[1] = kBlackName;
    texts.colour[2] = kGreenName;
    texts.marker[0] = kSquare;
    texts.marker[1] = kTriangle;
    texts.marker[2] = kRhombus;
    texts.width[0] = QStringLiteral("4");
    texts.width[1] = QStringLiteral("2");
    texts.width[2] = QStringLiteral("2");
}

// A picture 800 x 700 with the start settings of the main window, grid brightness 70,
// logarithmic axis, nothing calculated yet, in a decimal-comma locale.
class RedrawTest : public ::testing::TestWithParam<CanvasKind> {
  protected:
    RedrawTest() { StartInputs(state, texts); }

    void Draw() { Draw(canvas); }
    // One redraw on `target`. On the painter, the same redraw also goes to a bitmap that starts
    // as the picture does, from copies of the inputs, and the two pictures must agree outside
    // the text cells, also when the redraw stops with an error.
    void Draw(RecordingCanvas& target) {
        if (target.Kind() == CanvasKind::Bitmap) {
            graph::Redraw(target, state, window, points, texts);
            return;
        }
        platform::BitmapCanvas reference;
        reference.Image() = target.Image().copy();
        reference.SetPenColor(target.PenColor());
        reference.MoveTo(target.penX, target.penY);
        MainState referenceState = state;
        graph::GraphFields referenceWindow = window;
        graph::PointsData referencePoints = points;
        const std::size_t firstText = target.texts.size();
        try {
            graph::Redraw(reference, referenceState, referenceWindow, referencePoints, texts);
        } catch (const platform::Error&) {
        }
        auto compare = [&] {
            const std::vector<TextCall> written(target.texts.begin() + firstText,
                                                target.texts.end());
            EXPECT_TRUE(SameOutsideTexts(target.Image(), reference.Image(), written));
            EXPECT_EQ(target.PenColor(), reference.PenColor());
        };
        try {
            graph::Redraw(target, state, window, points, texts);
        } catch (const platform::Error&) {
            compare();
            throw;
        }
        compare();
    }

    QRgb Pixel(int x, int y) const { return canvas.Image().pixel(x, y); }

    ::testing::AssertionResult PixelIs(int x, int y, QRgb colour) const {
        if (Pixel(x, y) == colour) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                             << Hex(Pixel(x, y)) << ", expected " << Hex(colour);
    }
    ::testing::AssertionResult PixelIsNot(int x, int y, QRgb colour) const {
        if (Pixel(x, y) != colour) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << Hex(colour);
    }
    // Every pixel of row y from x1 to x2 has the colour.
    ::testing::AssertionResult RowIs(int y, int x1, int x2, QRgb colour) const {
        for (int x = x1; x <= x2; ++x)
            if (Pixel(x, y) != colour) return PixelIs(x, y, colour);
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult ColumnIs(int x, int y1, int y2, QRgb colour) const {
        for (int y = y1; y <= y2; ++y)
            if (Pixel(x, y) != colour) return PixelIs(x, y, colour);
        return ::testing::AssertionSuccess();
    }
    // The rows y1 .. y2 of column x that have the colour.
    std::set<int> RowsOf(int x, int y1, int y2, QRgb colour) const {
        std::set<int> rows;
        for (int y = y1; y <= y2; ++y)
            if (Pixel(x, y) == colour) rows.insert(y);
        return rows;
    }
    std::set<int> ColumnsOf(int y, int x1, int x2, QRgb colour) const {
        std::set<int> columns;
        for (int x = x1; x <= x2; ++x)
            if (Pixel(x, y) == colour) columns.insert(x);
        return columns;
    }
    bool AnyBlack(int x1, int x2, int y1, int y2) const {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (Pixel(x, y) == kBlack) return true;
        return false;
    }

    // Makes data set `set` show one point at (x, y).
    void ShowPoint(int set, double x, double y) {
        if (set == 1) {
            state.SeriesActive1 = 1;
            state.DrawMode = 2;
            points.PlotX1 = {0.0, x};
            points.PlotY1 = {0.0, y};
        } else if (set == 2) {
            state.SeriesActive2 = 2;
            points.PlotX2 = {0.0, x};
            points.PlotY2 = {0.0, y};
        } else {
            state.SeriesActive3 = 3;
            points.PlotX3 = {0.0, x};
            points.PlotY3 = {0.0, y};
        }
    }

    void AddSelection(int series, int startX, int endX, double slope, double intercept) {
        state.DrawMode = 2;
        const int n = ++points.SelectionCount;
        graph::GrowTo(window.Series, n + 1);
        graph::GrowTo(window.StartX, n + 1);
        graph::GrowTo(window.EndX, n + 1);
        graph::GrowTo(points.Slope, n + 1);
        graph::GrowTo(points.Intercept, n + 1);
        window.Series[n] = series;
        window.StartX[n] = startX;
        window.EndX[n] = endX;
        points.Slope[n] = slope;
        points.Intercept[n] = intercept;
    }

    LocaleGuard locale_{LocaleGuard::DecimalComma()};
    MainState state;
    graph::GraphFields window;
    graph::PointsData points;
    graph::ControlTexts texts;
    RecordingCanvas canvas{GetParam()};
};

bool IsPercentLabel(const TextCall& c) {
    return (c.x == 27 || c.x == 30 || c.x == 35) && c.y >= 0 && c.y < 670;
}
bool IsGradeLabel(const TextCall& c) { return c.y == 670; }

// ---- probability axis ------------------------------------------------------------------------

// The labelled levels are double grey rows across the plot; other levels single rows. The
// linear axis keeps x = 820 free of vertical lines.
TEST_P(RedrawTest, LabelledLevelsAreDoubleGreyRowsAcrossThePlot) {
    state.ScaleMode = 2;
    Draw();
    const int labelled[] = {356, 382, 412, 453, 487, 497, 509, 525, 551, 574, 603, 623, 642, 665,
                            309, 283, 253, 212, 178, 168, 156, 140, 114, 91,  62,  42,  23,  0};
    for (int y : labelled) {
        for (int row : {y, y + 1}) {
            SCOPED_TRACE(row);
            // Label cells reach at most x = 58, so the line shows whole from 59 on.
            EXPECT_TRUE(RowIs(row, 59, 819, kGrey));
            EXPECT_TRUE(PixelIs(820, row, kWhite));
        }
    }
    // Between 40 % (356/357) and its neighbours: the level at 354 is a single line.
    EXPECT_TRUE(PixelIs(400, 354, kGrey));
    EXPECT_TRUE(PixelIs(400, 355, kWhite));
    EXPECT_TRUE(PixelIs(400, 358, kWhite));
}

TEST_P(RedrawTest, GridGreyFollowsTheBrightnessRoundedHalfToEven) {
    struct Case {
        int brightness;
        int grey;
    };
    // 178.5 -> 178 and 127.5 -> 128 are halves; 25.5 -> 26 is one that 10 x 2.55 in doubles
    // (25.4999...) would miss.
    const Case cases[] = {{70, 178}, {90, 230}, {0, 0}, {50, 128}, {10, 26}, {100, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        state.GridBrightness = c.brightness;
        Draw();
        const QRgb grey = qRgb(c.grey, c.grey, c.grey);
        EXPECT_TRUE(PixelIs(400, 356, grey));  // a horizontal grid row
        EXPECT_TRUE(PixelIs(133, 355, grey));  // a vertical line of the grade axis
        EXPECT_TRUE(PixelIs(54, 690, grey));   // the left axis
    }
}

TEST_P(RedrawTest, LeftAxisIsTwoGreyColumnsDownToTheLastRowAndLabelsBlankIt) {
    Draw();
    for (int y : {0, 200, 450, 699}) {
        EXPECT_TRUE(PixelIs(54, y, kGrey));
        EXPECT_TRUE(PixelIs(55, y, kGrey));
    }
    EXPECT_TRUE(PixelIs(54, 700, kWhite));
    EXPECT_TRUE(PixelIs(53, 200, kWhite));
    // The 99,95 % label at (27, 19) is wider than 27 pixels: its white cell covers the left
    // axis and the 99,95 % grid row under it, which were drawn before it.
    EXPECT_TRUE(PixelIs(54, 20, kWhite));
    EXPECT_TRUE(PixelIs(57, 23, kWhite));
    EXPECT_TRUE(PixelIs(59, 23, kGrey));
}

TEST_P(RedrawTest, BlueSigmaPairsAndMedianRows) {
    Draw();
    for (int y : {48, 49, 143, 144, 239, 240, 426, 427, 522, 523, 617, 618}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(RowIs(y, 55, 819, kBlue));
        EXPECT_TRUE(PixelIsNot(54, y, kBlue));
        EXPECT_TRUE(PixelIsNot(820, y, kBlue));
    }
    for (int y : {47, 50, 142, 145, 238, 241, 425, 428, 521, 524, 616, 619})
        EXPECT_TRUE(PixelIsNot(400, y, kBlue)) << y;
    for (int y : {332, 333, 334}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(RowIs(y, 55, 829, kBlue));
        EXPECT_TRUE(PixelIs(830, y, kWhite));
    }
    EXPECT_TRUE(PixelIsNot(400, 331, kBlue));
    EXPECT_TRUE(PixelIsNot(400, 335, kBlue));
}

TEST_P(RedrawTest, PercentLabelsSitAtTheirRowsInBothLocales) {
    struct Case {
        QLocale locale;
        QString sep;
    };
    const Case cases[] = {{LocaleGuard::DecimalComma(), QStringLiteral(",")},
                          {LocaleGuard::DecimalPoint(), QStringLiteral(".")}};
    for (const Case& c : cases) {
        LocaleGuard guard(c.locale);
        RecordingCanvas picture(GetParam());
        Draw(picture);
        auto t = [&c](const char* text) { return QString::fromLatin1(text).replace(",", c.sep); };
        // 99,98 %, 97 % and 4 % are never written; 50 % only by the lower pass; the 96 % text
        // starts at row 160, its cell ending just above the 95 % label.
        const std::vector<TextCall> expected = {
            {27, 19, t("99,95")}, {30, 38, t("99,9")},  {30, 59, t("99,8")}, {30, 87, t("99,5")},
            {30, 106, t("99")},   {30, 139, t("98")},   {30, 160, t("96")},  {30, 173, t("95")},
            {30, 205, t("90")},   {30, 246, t("80")},   {30, 279, t("70")},  {30, 304, t("60")},
            {30, 328, t("50")},   {30, 352, t("40")},   {30, 383, t("30")},  {30, 413, t("20")},
            {30, 454, t("10")},   {35, 483, t("5")},    {35, 505, t("3")},   {35, 518, t("2")},
            {35, 544, t("1")},    {30, 565, t("0,5")},  {30, 594, t("0,2")}, {30, 614, t("0,1")},
            {30, 633, t("0,05")}, {30, 656, t("0,02")},
        };
        EXPECT_EQ(picture.TextsWhere(IsPercentLabel), expected);
    }
}

// ---- frame texts -----------------------------------------------------------------------------

TEST_P(RedrawTest, SigmaLabelsAndTheirGlyphs) {
    Draw();
    const std::vector<TextCall> expected = {
        {825, 43, "+3"}, {825, 138, "+2"}, {830, 232, "+"},
        {830, 420, "-"}, {825, 517, "-2"}, {825, 609, "-3"},
    };
    EXPECT_EQ(canvas.TextsWhere([](const TextCall& c) { return c.x >= 825; }), expected);
    struct Base {
        int bx, by;
    };
    for (Base b : {Base{835, 43}, {835, 138}, {835, 232}, {832, 420}, {833, 517}, {831, 609}}) {
        SCOPED_TRACE(b.by);
        EXPECT_TRUE(RowIs(b.by + 4, b.bx + 5, b.bx + 11, kBlack));  // the top bar
        EXPECT_TRUE(PixelIs(b.bx + 12, b.by + 4, kWhite));
        EXPECT_TRUE(RowIs(b.by + 10, b.bx + 6, b.bx + 9, kBlack));  // the bottom of the bowl
        EXPECT_TRUE(PixelIs(b.bx + 10, b.by + 10, kWhite));
        // Row 5 of the glyph has ink at 4 .. 5 and 9 only.
        EXPECT_EQ(ColumnsOf(b.by + 5, b.bx + 6, b.bx + 12, kBlack), (std::set<int>{b.bx + 9}));
    }
}

TEST_P(RedrawTest, TitlesAreWrittenWhereTheFrameWantsThem) {
    Draw();
    const std::vector<TextCall> expected = {
        {620, 685, QStringLiteral("Граничные содержания, %, г/т")},
        {10, 10, QStringLiteral("%")},
        {5, 240, QStringLiteral("На-")},
        {5, 255, QStringLiteral("коп-")},
        {5, 270, QStringLiteral("лен-")},
        {5, 285, QStringLiteral("ные")},
        {5, 310, QStringLiteral("час-")},
        {5, 325, QStringLiteral("тос-")},
        {5, 340, QStringLiteral("ти")},
    };
    EXPECT_EQ(canvas.TextsWhere([](const TextCall& c) { return c.x <= 10 || c.y == 685; }),
              expected);
}

// Three decimals at most, halves to even, but never fewer than four significant digits.
TEST_P(RedrawTest, MeanContentsShowThreeDecimalsOrFourSignificantDigitsHalvesToEven) {
    struct Case {
        double mean;
        const char* comma;
        const char* point;
    };
    const Case cases[] = {
        {1.0625, "1,062", "1.062"},            // 1062.5 -> 1062
        {2.1875, "2,188", "2.188"},            // 2187.5 -> 2188
        {12.5, "12,5", "12.5"},                // no trailing zeros
        {3.0, "3", "3"},                       // no separator
        {-1.0625, "-1,062", "-1.062"},         // halves to even below zero too
        {0.0001, "0,0001", "0.0001"},          // four significant digits, not 0
        {0.363793141, "0,3638", "0.3638"},     // not 0,364
        {0.015625, "0,01562", "0.01562"},      // 1562.5 -> 1562
        {-0.0234375, "-0,02344", "-0.02344"},  // 2343.75 -> 2344
        {0.125, "0,125", "0.125"},             // no trailing zeros
        {0.0, "0", "0"},
        {3e9, "3000000000", "3000000000"},  // mean x 1000 is far beyond the integer range
        {123456789.0625, "123456789,062", "123456789.062"},
    };
    for (const Case& c : cases) {
        for (bool comma : {true, false}) {
            SCOPED_TRACE(std::to_string(c.mean) + (comma ? " comma" : " point"));
            LocaleGuard guard(comma ? LocaleGuard::DecimalComma() : LocaleGuard::DecimalPoint());
            state.SeriesActive1 = 1;
            state.MeanContent1 = c.mean;
            RecordingCanvas picture(GetParam());
            Draw(picture);
            const std::vector<TextCall> expected = {
                {45, 700,
                 QStringLiteral("              Cг=") +
                     QString::fromLatin1(comma ? c.comma : c.point) + "%"}};
            EXPECT_EQ(picture.TextsWhere([](const TextCall& t) { return t.y == 700; }), expected);
            EXPECT_EQ(state.MeanContent1, c.mean);  // an active data set keeps its mean
        }
    }
}

TEST_P(RedrawTest, MeanContentPrefixesKeepTheirSpacesAndLetters) {
    state.SeriesActive1 = 1;
    state.SeriesActive2 = 2;
    state.SeriesActive3 = 3;
    state.MeanContent1 = 1.5;
    state.MeanContent2 = 2.25;
    state.MeanContent3 = 0.125;
    Draw();
    // A Latin C before "г", Cyrillic Es (U+0421) before "1" and "2".
    // Written from the last to the first, so that no text's blanks cover the one before.
    const std::vector<TextCall> expected = {
        {245, 700, QString::fromUtf8("        \u04212=0,125%")},
        {145, 700, QString::fromUtf8("          \u04211=2,25%")},
        {45, 700, QString::fromUtf8("              C\u0433=1,5%")},
    };
    EXPECT_EQ(canvas.TextsWhere([](const TextCall& t) { return t.y == 700; }), expected);
    // The leading spaces are painted as white cells: the first ink of the general population's
    // text lies well right of x = 45.
    EXPECT_FALSE(AnyBlack(45, 80, 700, 712));
}

// Means with many digits, two or three data sets shown: each text keeps as many digits as fit
// before the letters of the next one (at least four significant), and every text shows on the
// picture from its first letter on as it does written alone, none cut by the blanks of the next.
TEST_P(RedrawTest, MeanContentsKeepTheDigitsThatFitBeforeTheNextOne) {
    struct Case {
        const char* name;
        std::array<double, 3> means;
        std::array<bool, 3> shown;
        std::array<const char*, 3> texts;  // the digits written
    };
    const Case cases[] = {
        {"general population and sample 1",
         {0.363793141, 0.2718281828, 0.0},
         {true, true, false},
         {"0,3638", "0,2718", nullptr}},
        {"all three, long ones",
         {12345.678901, 4321.98765, 2.718281828},
         {true, true, true},
         {"12345,7", "4321,988", "2,718"}},
        {"general population and sample 2",
         {98765.4321, 0.0, 1234567.891},
         {true, false, true},
         {"98765,432", nullptr, "1234567,891"}},
    };
    const std::array<int, 3> xs = {45, 145, 245};
    const std::array<QString, 3> prefixes = {QStringLiteral("              Cг="),
                                             QStringLiteral("          С1="),
                                             QStringLiteral("        С2=")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.SeriesActive1 = c.shown[0] ? 1 : 0;
        state.SeriesActive2 = c.shown[1] ? 2 : 0;
        state.SeriesActive3 = c.shown[2] ? 3 : 0;
        state.MeanContent1 = c.means[0];
        state.MeanContent2 = c.means[1];
        state.MeanContent3 = c.means[2];
        RecordingCanvas together(GetParam());
        Draw(together);
        const QFontMetrics metrics(platform::BitmapCanvas::TextFont());
        for (int i = 0; i < 3; ++i) {
            if (!c.shown[static_cast<std::size_t>(i)]) continue;
            SCOPED_TRACE(i + 1);
            const QString text = prefixes[static_cast<std::size_t>(i)] +
                                 QString::fromUtf8(c.texts[static_cast<std::size_t>(i)]) + "%";
            const auto written = together.TextsWhere([&](const TextCall& t) {
                return t.y == 700 && t.x == xs[static_cast<std::size_t>(i)];
            });
            ASSERT_EQ(written.size(), 1u);
            EXPECT_EQ(written.front().text, text);
            // The text written alone on a white picture: the same ink where it is written.
            RecordingCanvas single(GetParam());
            single.TextOut(xs[static_cast<std::size_t>(i)], 700, text);
            // From its first letter: the digits of the one before may run on under its blanks.
            const QString& prefix = prefixes[static_cast<std::size_t>(i)];
            const int x = xs[static_cast<std::size_t>(i)];
            const int left =
                x + metrics.horizontalAdvance(prefix.left(prefix.indexOf(prefix.trimmed())));
            const int right = x + metrics.horizontalAdvance(text);
            for (int y = 700; y < 713; ++y)
                for (int p = left; p < right; ++p)
                    ASSERT_EQ(together.Image().pixel(p, y), single.Image().pixel(p, y))
                        << "at (" << p << ", " << y << ")";
        }
    }
}

TEST_P(RedrawTest, WithNoDataSetOnlyTheFrameIsDrawnAndMeansAreCleared) {
    state.MeanContent1 = 7.5;
    state.MeanContent2 = 8.5;
    state.MeanContent3 = 9.5;
    state.SeriesActive2 = 3;  // not its own id: counts as off
    state.DrawMode = 2;
    Draw();
    EXPECT_EQ(state.MeanContent1, 0.0);
    EXPECT_EQ(state.MeanContent2, 0.0);
    EXPECT_EQ(state.MeanContent3, 0.0);
    EXPECT_TRUE(canvas.TextsWhere([](const TextCall& t) { return t.y == 700; }).empty());
    for (int y = 700; y <= 712; ++y) EXPECT_TRUE(RowIs(y, 0, 600, kWhite)) << y;
    // The frame is all there: grid, blue lines, labels.
    EXPECT_TRUE(PixelIs(400, 356, kGrey));
    EXPECT_TRUE(PixelIs(400, 333, kBlue));
    EXPECT_EQ(canvas.TextsWhere(IsPercentLabel).size(), 26u);
    EXPECT_EQ(canvas.TextsWhere(IsGradeLabel).size(), 27u);
}

// ---- clearing --------------------------------------------------------------------------------

TEST_P(RedrawTest, ClearingPaintsTheWholePictureWhite) {
    canvas.Image().fill(qRgb(1, 2, 3));
    state.ScaleMode = 3;  // no grade axis, so that columns between the frame lines are free
    Draw();
    EXPECT_TRUE(RowIs(2, 0, 53, kWhite));  // the left axis crosses at 54/55
    EXPECT_TRUE(RowIs(2, 56, 869, kWhite));
    EXPECT_TRUE(RowIs(719, 0, 869, kWhite));
    EXPECT_TRUE(ColumnIs(869, 0, 719, kWhite));
    EXPECT_TRUE(ColumnIs(0, 0, 719, kWhite));
}

TEST_P(RedrawTest, BeforeAnyGraphTheRedrawClearsOnlyTheTopLeftCorner) {
    const QRgb old = qRgb(1, 2, 3);
    canvas.Image().fill(old);
    state.GraphWidth = 0;
    state.GraphHeight = 0;
    Draw();
    // Rows 0 .. 100, x = 0 .. 69 are cleared.
    EXPECT_TRUE(PixelIs(69, 100, kWhite));
    EXPECT_TRUE(PixelIs(69, 50, kWhite));
    EXPECT_TRUE(PixelIs(0, 100, kWhite));
    EXPECT_TRUE(PixelIs(70, 100, old));
    EXPECT_TRUE(PixelIs(69, 101, old));
    EXPECT_TRUE(PixelIs(400, 400, old));
    // The frame is still drawn, with its fixed positions.
    EXPECT_TRUE(RowIs(47, 840, 846, kBlack));   // the +3 sigma glyph
    EXPECT_TRUE(AnyBlack(620, 700, 685, 697));  // the X axis title
}

// ---- drag band -------------------------------------------------------------------------------

TEST_P(RedrawTest, DragBandFollowsTheDrag) {
    struct Case {
        const char* name;
        int phase, general, sample, start, current, cursor;
        int firstYellow, lastYellow;  // columns; first > last: none
        bool cursorColumn;            // the cursor column alone is yellow
    };
    const Case cases[] = {
        {"right", 1, 1, 0, 300, 340, 340, 301, 340, false},
        {"left", 1, 1, 0, 340, 300, 300, 0, -1, true},
        {"sample 1", 1, 0, 1, 300, 340, 340, 301, 340, false},
        {"sample 2", 1, 0, 2, 300, 340, 340, 301, 340, false},
        {"no data set to approximate", 1, 0, 3, 300, 340, 340, 0, -1, false},
        {"released", 2, 1, 0, 300, 340, 340, 0, -1, false},
    };
    state.ScaleMode = 3;  // no vertical grid lines across the band
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.DragPhase = c.phase;
        state.ApproxOnGeneral = c.general;
        state.ApproxOnSample = c.sample;
        window.DragStartX = c.start;
        window.DragCurrentX = c.current;
        window.CursorX = c.cursor;
        Draw();
        // Rows 5, 355 and 649 carry no horizontal grid line.
        for (int y : {5, 355, 649}) {
            std::set<int> expected;
            for (int x = c.firstYellow; x <= c.lastYellow; ++x) expected.insert(x);
            if (c.cursorColumn) expected.insert(c.cursor);
            EXPECT_EQ(ColumnsOf(y, 250, 400, kYellow), expected) << "row " << y;
        }
        EXPECT_TRUE(ColumnsOf(650, 250, 400, kYellow).empty());
    }
}

// ---- grade axis ------------------------------------------------------------------------------

TEST_P(RedrawTest, LogarithmicAxisLinesAndThickTicks) {
    Draw();
    // Row 355 has no horizontal grid line.
    const int pairs[] = {55,  133, 178, 210, 235, 256, 273, 288, 301, 313, 390, 435, 467, 492,
                         512, 529, 544, 557, 569, 646, 691, 723, 748, 768, 785, 800, 813};
    for (int x : pairs) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(PixelIs(x, 355, kGrey));
        EXPECT_TRUE(PixelIs(x + 1, 355, kGrey));
        EXPECT_TRUE(PixelIs(x + 1, 664, kGrey));
        EXPECT_TRUE(PixelIs(x + 1, 667, kWhite));  // lines end at row 664, the grid at 666
    }
    EXPECT_TRUE(PixelIs(311, 355, kGrey));  // tick 0.98, the last of the first decade
    EXPECT_TRUE(PixelIs(312, 355, kWhite));
    EXPECT_TRUE(PixelIs(822, 355, kGrey));  // tick 98, the last line
    EXPECT_TRUE(PixelIs(823, 355, kWhite));
    EXPECT_TRUE(PixelIs(132, 355, kWhite));
    EXPECT_TRUE(PixelIs(135, 355, kWhite));
}

TEST_P(RedrawTest, LogarithmicLabelsSitUnderTheirTicks) {
    Draw();
    const std::vector<TextCall> expected = {
        {55, 670, "1"},  {133, 670, "2"}, {178, 670, "3"}, {210, 670, "4"},   {235, 670, "5"},
        {256, 670, "6"}, {273, 670, "7"}, {288, 670, "8"}, {301, 670, "9"},   {313, 670, "10"},
        {390, 670, "2"}, {435, 670, "3"}, {467, 670, "4"}, {492, 670, "5"},   {512, 670, "6"},
        {529, 670, "7"}, {544, 670, "8"}, {557, 670, "9"}, {569, 670, "100"}, {646, 670, "2"},
        {691, 670, "3"}, {723, 670, "4"}, {748, 670, "5"}, {768, 670, "6"},   {785, 670, "7"},
        {798, 670, "8"}, {808, 670, "9"},
    };
    EXPECT_EQ(canvas.TextsWhere(IsGradeLabel), expected);
    // The ink of each label starts at its x, not left of it.
    for (int x : {55, 313, 569, 785, 798, 808}) {
        SCOPED_TRACE(x);
        EXPECT_FALSE(AnyBlack(x - 1, x - 1, 670, 682));
        EXPECT_TRUE(AnyBlack(x, x + 3, 670, 682));
    }
    // No label under the tick 70 (785/786 carries the "7" of the tick 80, x 800 - 15).
    EXPECT_FALSE(AnyBlack(776, 784, 670, 682));
}

TEST_P(RedrawTest, LogarithmicDecadeLabelsFollowTheCoefficientText) {
    struct Case {
        const char* text;
        bool comma;
        const char *first, *second, *third;
    };
    const Case cases[] = {
        {"1", true, "1", "10", "100"},
        {"0,1", true, "0,1", "1", "10"},
        {"0,01", true, "0,01", "0,1", "1"},
        {"0,001", true, "0,001", "0,01", "0,1"},
        // The list texts count in every locale.
        {"0,001", false, "0.001", "0.01", "0.1"},
        {"0,1", false, "0.1", "1", "10"},
        // A typed power of ten labels the decades c, 10c and 100c, written in the locale.
        {"10", true, "10", "100", "1000"},
        {"0,0001", true, "0,0001", "0,001", "0,01"},
        {"1e-4", false, "0.0001", "0.001", "0.01"},
        // A text that cannot draw never reaches the redraw from the main window; read here, it
        // labels 0.
        {"0.1", true, "0", "0", "0"},
        {"", true, "0", "0", "0"},
        {"-1", true, "0", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.comma ? " comma" : " point"));
        LocaleGuard guard(c.comma ? LocaleGuard::DecimalComma() : LocaleGuard::DecimalPoint());
        texts.logCoefficient = QString::fromLatin1(c.text);
        RecordingCanvas picture(GetParam());
        Draw(picture);
        const auto labels = picture.TextsWhere(IsGradeLabel);
        ASSERT_EQ(labels.size(), 27u);
        EXPECT_EQ(labels[0], (TextCall{55, 670, c.first}));
        EXPECT_EQ(labels[9], (TextCall{313, 670, c.second}));
        EXPECT_EQ(labels[18], (TextCall{569, 670, c.third}));
    }
}

// With a coefficient that is no power of ten the digits 2 .. 9 would read as multiples of their
// decade, and with 2 the tick "5" would stand at 10: the thick ticks read their values instead,
// each under its own tick, as many as fit without touching. A power of ten keeps the digits.
TEST_P(RedrawTest, LogarithmicTicksReadTheirValuesUnlessTheCoefficientIsAPowerOfTen) {
    // The thick ticks of the window's picture: 1 .. 9, 10 .. 90, 100 .. 900 times c.
    const int ticks[] = {55,  133, 178, 210, 235, 256, 273, 288, 301, 313, 390, 435, 467, 492,
                         512, 529, 544, 557, 569, 646, 691, 723, 748, 768, 785, 800, 813};
    const auto valueAt = [&](int x, double c) -> std::optional<double> {
        for (int i = 0; i < 27; ++i)
            if (ticks[i] == x) return (i % 9 + 1) * std::pow(10.0, i / 9) * c;
        return std::nullopt;
    };
    const auto labelsWith = [&](const char* coefficient) {
        texts.logCoefficient = QString::fromLatin1(coefficient);
        RecordingCanvas picture(GetParam());
        Draw(picture);
        return picture.TextsWhere(IsGradeLabel);
    };

    // 10: the picture of 1, the decades read 10, 100 and 1000.
    std::vector<TextCall> ofOne = labelsWith("1");
    ASSERT_EQ(ofOne.size(), 27u);
    ofOne[0].text = "10";
    ofOne[9].text = "100";
    ofOne[18].text = "1000";
    EXPECT_EQ(labelsWith("10"), ofOne);

    struct Case {
        const char* text;
        bool comma;
        double c;
        std::vector<TextCall> some;  // labels that must be there
    };
    const Case cases[] = {
        {"2",
         true,
         2,
         {{55, 670, "2"},
          {133, 670, "4"},
          {235, 670, "10"},
          {313, 670, "20"},
          {390, 670, "40"},
          {492, 670, "100"},
          {569, 670, "200"},
          {646, 670, "400"},
          {748, 670, "1000"}}},
        {"0,05", true, 0.05, {{55, 670, "0,05"}, {235, 670, "0,25"}, {313, 670, "0,5"}}},
        {"0.05", false, 0.05, {{55, 670, "0.05"}, {235, 670, "0.25"}, {569, 670, "5"}}},
        {"2,5", true, 2.5, {{55, 670, "2,5"}, {313, 670, "25"}, {748, 670, "1250"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.comma ? " comma" : " point"));
        LocaleGuard guard(c.comma ? LocaleGuard::DecimalComma() : LocaleGuard::DecimalPoint());
        const std::vector<TextCall> labels = labelsWith(c.text);
        for (const TextCall& wanted : c.some)
            EXPECT_NE(std::find(labels.begin(), labels.end(), wanted), labels.end())
                << wanted.text.toStdString();
        // Each label is its tick's value, in the locale; none touches the next.
        const QFontMetrics metrics(platform::BitmapCanvas::TextFont());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const TextCall& label = labels[i];
            SCOPED_TRACE(label.text.toStdString());
            const std::optional<double> value = valueAt(label.x, c.c);
            ASSERT_TRUE(value.has_value()) << label.x;
            EXPECT_EQ(label.text, platform::FloatToStr(*value));
            const int right = label.x + metrics.horizontalAdvance(label.text);
            EXPECT_LE(right, 870);
            if (i + 1 < labels.size()) {
                EXPECT_LT(right + 3, labels[i + 1].x);
            }
        }
        EXPECT_LT(labels.size(), 27u);  // the crowded ends leave some ticks without
    }
}

TEST_P(RedrawTest, LinearAxisLinesAndLabels) {
    state.ScaleMode = 2;
    Draw();
    EXPECT_TRUE(PixelIs(61, 355, kGrey));  // G = 1
    EXPECT_TRUE(PixelIs(60, 355, kWhite));
    EXPECT_TRUE(PixelIs(62, 355, kWhite));
    for (int x : {87, 119, 817}) {  // thick at G = 5, 10, 120
        SCOPED_TRACE(x);
        EXPECT_TRUE(PixelIs(x, 355, kGrey));
        EXPECT_TRUE(PixelIs(x + 1, 355, kGrey));
        EXPECT_TRUE(PixelIs(x + 2, 355, kWhite));
        EXPECT_TRUE(PixelIs(x + 1, 664, kGrey));
        EXPECT_TRUE(PixelIs(x + 1, 667, kWhite));
    }
    EXPECT_TRUE(PixelIs(133, 355, kWhite));  // no logarithmic line
    const auto labels = canvas.TextsWhere(IsGradeLabel);
    ASSERT_EQ(labels.size(), 12u);
    EXPECT_EQ(labels[0], (TextCall{115, 670, "5"}));
    EXPECT_EQ(labels[5], (TextCall{432, 670, "30"}));
    EXPECT_EQ(labels[11], (TextCall{813, 670, "60"}));
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i].text, QString::number(5 * (i + 1)));
}

TEST_P(RedrawTest, LinearLabelsScaleWithTheCoefficient) {
    state.ScaleMode = 2;
    texts.linearCoefficient = QStringLiteral("0,5");
    Draw();
    const auto labels = canvas.TextsWhere(IsGradeLabel);
    ASSERT_EQ(labels.size(), 12u);
    EXPECT_EQ(labels[0].text, "2,5");
    EXPECT_EQ(labels[1].text, "5");
    EXPECT_EQ(labels[11].text, "30");
}

TEST_P(RedrawTest, SwitchingTheScaleLeavesNoTraceOfTheOtherAxis) {
    Draw();
    ASSERT_TRUE(PixelIs(133, 355, kGrey));
    state.ScaleMode = 2;
    Draw();
    EXPECT_TRUE(PixelIs(133, 355, kWhite));
    EXPECT_TRUE(PixelIs(87, 355, kGrey));
    state.ScaleMode = 1;
    Draw();
    EXPECT_TRUE(PixelIs(87, 355, kWhite));
    EXPECT_TRUE(PixelIs(133, 355, kGrey));
}

TEST_P(RedrawTest, LinearLabelsReadTheListTextsInEveryLocale) {
    struct Case {
        const char* text;
        bool comma;
        const char *first, *last;
    };
    for (Case c : {Case{"0,1", false, "0.5", "6"}, Case{"0,01", false, "0.05", "0.6"},
                   Case{"0,001", false, "0.005", "0.06"}, Case{"0,1", true, "0,5", "6"},
                   Case{"0,05", true, "0,25", "3"}}) {
        SCOPED_TRACE(std::string(c.text) + (c.comma ? " comma" : " point"));
        LocaleGuard guard(c.comma ? LocaleGuard::DecimalComma() : LocaleGuard::DecimalPoint());
        state.ScaleMode = 2;
        texts.linearCoefficient = QString::fromLatin1(c.text);
        RecordingCanvas picture(GetParam());
        Draw(picture);
        const auto labels = picture.TextsWhere(IsGradeLabel);
        ASSERT_EQ(labels.size(), 12u);
        EXPECT_EQ(labels.front(), (TextCall{115, 670, c.first}));
        EXPECT_EQ(labels.back(), (TextCall{813, 670, c.last}));
    }
}

TEST_P(RedrawTest, BadLinearCoefficientStopsTheRedrawAtTheFirstLabelledTick) {
    struct Case {
        const char* text;
        bool comma;
    };
    for (Case c : {Case{"abc", true}, Case{"0.1", true}}) {
        SCOPED_TRACE(c.text);
        LocaleGuard guard(c.comma ? LocaleGuard::DecimalComma() : LocaleGuard::DecimalPoint());
        state.ScaleMode = 2;
        texts.linearCoefficient = QString::fromLatin1(c.text);
        state.MeanContent2 = 4.0;  // sample 1 is off: cleared before the failure
        ShowPoint(1, 300, 400);
        RecordingCanvas picture(GetParam());
        try {
            Draw(picture);
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Text(), QStringLiteral("'%1' is not a valid floating point value")
                                    .arg(QString::fromLatin1(c.text)));
        }
        const QImage& image = picture.Image();
        auto at = [&image](int x, int y) { return image.pixel(x, y); };
        EXPECT_EQ(at(87, 355), kGrey);  // G = 5, thick
        EXPECT_EQ(at(88, 355), kGrey);
        EXPECT_EQ(at(119, 355), kGrey);   // G = 10, its thin line
        EXPECT_EQ(at(120, 355), kWhite);  // ... but not its thick one
        EXPECT_EQ(at(125, 355), kWhite);  // G = 11 never came
        EXPECT_TRUE(picture.TextsWhere(IsGradeLabel).empty());
        EXPECT_EQ(picture.TextsWhere(IsPercentLabel).size(), 26u);  // drawn before the axis
        EXPECT_NE(at(400, 48), kBlue);                              // no sigma lines
        EXPECT_NE(at(296, 396), kLightRed);                         // no markers
        EXPECT_EQ(state.MeanContent2, 0.0);
    }
}

// ---- segments --------------------------------------------------------------------------------

TEST_P(RedrawTest, SegmentCopiesByWidthCodeAndSlope) {
    struct Case {
        const char* name;
        int series;
        const char* code;
        double slope;
        int endX;
        bool probeColumn;  // probe a column (flat lines) or a row (steep lines)
        int probe;
        std::set<int> painted;  // rows or columns of the probe in the data set's colour
    };
    const Case cases[] = {
        // y = -0.5 x + 600 from x = 100 to 400: row 550 at x = 100, 475 at x = 250.
        {"flat 4, start", 1, "4", -0.5, 400, true, 100, {549, 550, 551, 552}},
        {"flat 4", 1, "4", -0.5, 400, true, 250, {474, 475, 476, 477}},
        {"flat 4, end pixel", 1, "4", -0.5, 400, true, 400, {}},
        {"flat 3", 1, "3", -0.5, 400, true, 250, {474, 475, 476}},
        {"flat 2", 1, "2", -0.5, 400, true, 250, {475, 476}},
        {"flat 1", 1, "1", -0.5, 400, true, 250, {475}},
        {"flat 5", 1, "5", -0.5, 400, true, 250, {}},
        // y = -2 x + 600 from x = 100 to 250: x = 100 at row 400, 175 at row 250.
        {"steep 4, start", 1, "4", -2.0, 250, false, 400, {99, 100, 101, 102}},
        {"steep 4", 1, "4", -2.0, 250, false, 250, {174, 175, 176, 177}},
        {"steep 3", 1, "3", -2.0, 250, false, 250, {174, 175, 176}},
        {"steep 2", 1, "2", -2.0, 250, false, 250, {175, 176}},
        // y = -x + 600 would pass (250, 350).
        {"slope -1", 1, "4", -1.0, 400, true, 250, {}},
        // "4" draws segments for the general population only.
        {"sample 1, code 4", 2, "4", -0.5, 400, true, 250, {}},
        {"sample 1, code 3", 2, "3", -0.5, 400, true, 250, {474, 475, 476}},
        {"sample 2, code 2", 3, "2", -0.5, 400, true, 250, {475, 476}},
        {"no data set", 0, "4", -0.5, 400, true, 250, {}},
    };
    const QRgb colours[] = {kLightRed, kLightRed, kBlack, kGreen};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        points.SelectionCount = 0;
        AddSelection(c.series, 100, c.endX, c.slope, 600.0);
        for (QString& w : texts.width) w = QStringLiteral("9");
        if (c.series > 0) texts.width[c.series - 1] = QString::fromLatin1(c.code);
        Draw();
        const QRgb colour = colours[c.series];
        const std::set<int> painted =
            c.probeColumn ? RowsOf(c.probe, 300, 600, colour) : ColumnsOf(c.probe, 60, 300, colour);
        EXPECT_EQ(painted, c.painted);
    }
}

TEST_P(RedrawTest, RemovedHiddenAndUnassignedSelectionsPaintNothing) {
    RecordingCanvas plain(GetParam());
    Draw(plain);
    struct Case {
        const char* name;
        int series;
        int x;
        double v;
    };
    for (Case c : {Case{"removed", 1, 0, 0.0}, Case{"hidden", 1, -100, -100.0},
                   Case{"hidden sample", 2, -100, -100.0}}) {
        SCOPED_TRACE(c.name);
        points.SelectionCount = 0;
        AddSelection(c.series, c.x, c.x, c.v, c.v);
        texts.width[1] = QStringLiteral("3");
        RecordingCanvas picture(GetParam());
        Draw(picture);
        EXPECT_TRUE(picture.Image() == plain.Image());
    }
    // A fitted line whose selection never got a data set.
    points.SelectionCount = 0;
    AddSelection(0, 100, 400, -0.5, 600);
    RecordingCanvas picture(GetParam());
    Draw(picture);
    EXPECT_TRUE(picture.Image() == plain.Image());
}

TEST_P(RedrawTest, SegmentColoursOfSamplesAreRememberedAcrossRedraws) {
    struct Case {
        int series;
        QRgb second;  // colour of the segment in the redraw where the name is unknown
    };
    // The general population forgets its choice: with an unknown name the pen keeps the blue
    // of the median line. Sample 1 keeps black, sample 2 green.
    for (Case c : {Case{1, kBlue}, Case{2, kBlack}, Case{3, kGreen}}) {
        SCOPED_TRACE(c.series);
        window.Sample1LineColour = window.Sample2LineColour = 0;
        points.SelectionCount = 0;
        AddSelection(c.series, 100, 400, -0.5, 600);
        texts.width[c.series - 1] = QStringLiteral("1");
        texts.colour[0] = kRed;
        texts.colour[1] = kBlackName;
        texts.colour[2] = kGreenName;
        Draw();
        texts.colour[c.series - 1] = QStringLiteral("Синий");
        Draw();
        EXPECT_TRUE(PixelIs(250, 475, c.second));
        EXPECT_EQ(window.Sample1LineColour, c.series == 2 ? 2 : 0);
        EXPECT_EQ(window.Sample2LineColour, c.series == 3 ? 3 : 0);
    }
}

// ---- markers ---------------------------------------------------------------------------------

struct Vertex {
    int x, y;
};

// The corners of an outline of size d around (300, 400).
std::vector<Vertex> Corners(const QString& shape, int d) {
    if (shape == kSquare)
        return {{300 - d, 400 - d}, {300 + d, 400 - d}, {300 + d, 400 + d}, {300 - d, 400 + d}};
    if (shape == kTriangle) return {{300, 400 - d}, {300 + d, 400 + d}, {300 - d, 400 + d}};
    return {{300, 400 - d}, {300 + d, 400}, {300, 400 + d}, {300 - d, 400}};
}

TEST_P(RedrawTest, MarkerShapesAndSizesByWidthCode) {
    struct Case {
        int set;
        QString shape;
        const char* code;
        int largest;  // outlines 1 .. largest are drawn
    };
    const Case cases[] = {
        {1, kSquare, "4", 4},   {1, kSquare, "3", 3},
        {1, kSquare, "2", 2},   {1, kSquare, "1", 2},
        {1, kSquare, "0", 2},   {1, kSquare, "1,5", 2},
        {1, kSquare, "5", 0},   {1, QStringLiteral("Круг"), "4", 0},
        {2, kTriangle, "2", 2}, {2, kTriangle, "3", 3},
        {2, kTriangle, "4", 4}, {3, kRhombus, "2", 3},
        {3, kRhombus, "3", 4},  {3, kRhombus, "4", 5},
        {1, kRhombus, "4", 5},  {3, kSquare, "2", 2},
    };
    const QRgb colours[] = {kWhite, kLightRed, kBlack, kGreen};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape.toStdString() + " " + c.code + " set " + std::to_string(c.set));
        state.SeriesActive1 = state.SeriesActive2 = state.SeriesActive3 = 0;
        ShowPoint(c.set, 300, 400);
        texts.marker[c.set - 1] = c.shape;
        texts.width[c.set - 1] = QString::fromLatin1(c.code);
        Draw();
        const QRgb colour = colours[c.set];
        for (int d = 1; d <= c.largest + 1; ++d) {
            for (Vertex v : Corners(c.shape, d)) {
                if (d <= c.largest) {
                    EXPECT_TRUE(PixelIs(v.x, v.y, colour)) << "size " << d;
                } else {
                    EXPECT_TRUE(PixelIsNot(v.x, v.y, colour)) << "size " << d;
                }
            }
        }
        // Outlines only (a triangle's first edge passes through the centre).
        if (c.shape != kTriangle) {
            EXPECT_TRUE(PixelIsNot(300, 400, colour));
        }
    }
}

TEST_P(RedrawTest, MarkerVerticesAreRoundedAfterTheSizeIsAdded) {
    texts.width[0] = QStringLiteral("1");  // sizes 1 and 2
    ShowPoint(1, 300.5, 400);
    Draw();
    // Size 1: x corners R(299.5) = 300 and R(301.5) = 302; size 2: R(298.5) = 298, R(302.5) = 302.
    EXPECT_EQ(ColumnsOf(399, 295, 305, kLightRed), (std::set<int>{298, 300, 301, 302}));
    EXPECT_EQ(ColumnsOf(398, 295, 305, kLightRed), (std::set<int>{298, 299, 300, 301, 302}));
    EXPECT_EQ(RowsOf(301, 395, 405, kLightRed), (std::set<int>{398, 399, 401, 402}));
}

TEST_P(RedrawTest, UnknownColourNameKeepsTheLastPen) {
    struct Case {
        const char* name;
        QString general;  // empty: general population not shown
        QString sample;
        QRgb expected;  // colour of sample 1's marker
    };
    const Case cases[] = {
        {"first drawn takes the median blue", QString(), QStringLiteral("Синий"), kBlue},
        {"after the general population's red", kRed, QStringLiteral("Синий"), kLightRed},
        {"after an unknown general colour", QStringLiteral("x"), QStringLiteral("x"), kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.SeriesActive1 = 0;
        if (!c.general.isEmpty()) {
            ShowPoint(1, 100, 400);
            texts.colour[0] = c.general;
        }
        ShowPoint(2, 300, 400);
        texts.colour[1] = c.sample;
        Draw();
        EXPECT_TRUE(PixelIs(300, 399, c.expected));  // the triangle's apex
        if (!c.general.isEmpty()) {
            EXPECT_TRUE(PixelIs(99, 399, c.expected));
        }
    }
}

TEST_P(RedrawTest, GeneralPopulationMarkersStopAtTheEndOfItsArrays) {
    ShowPoint(1, 0, 0);
    state.BinCount1 = 5;
    points.PlotX1 = {0, 100, 200, 300};
    points.PlotY1 = {0, 100, 200};  // shorter: points 1 and 2 only
    Draw();
    EXPECT_TRUE(PixelIs(96, 96, kLightRed));
    EXPECT_TRUE(PixelIs(196, 196, kLightRed));
    EXPECT_EQ(points.PlotX1.size(), 4u);  // its arrays are left as they are
    EXPECT_EQ(points.PlotY1.size(), 3u);
}

TEST_P(RedrawTest, GeneralPopulationIsDrawnOnlyInDrawModeTwo) {
    ShowPoint(1, 300, 400);
    AddSelection(1, 100, 400, -0.5, 600);
    state.DrawMode = 0;
    ShowPoint(2, 500, 400);
    Draw();
    EXPECT_TRUE(PixelIsNot(296, 396, kLightRed));
    EXPECT_TRUE(PixelIsNot(250, 475, kLightRed));
    EXPECT_TRUE(PixelIs(500, 398, kBlack));  // the samples are drawn whatever the mode
}

TEST_P(RedrawTest, SamplePlotArraysGetFixedLengths) {
    struct Case {
        const char* name;
        int bins1, bins2, bins3;
        int active2, active3;
        std::size_t before2, before3, after2, after3;
    };
    const Case cases[] = {
        {"sample 1 grows", 1, 3, 1, 2, 0, 0, 0, 8, 0},
        {"sample 1 shrinks", 1, 3, 1, 2, 0, 20, 0, 8, 0},
        {"sample 2 to the largest count + 2", 10, 1, 2, 0, 3, 0, 30, 0, 12},
        {"both", 4, 2, 3, 2, 3, 1, 1, 7, 6},
        {"flags off", 5, 5, 5, 0, 0, 1, 1, 1, 1},
        {"no bins", 1, 0, 0, 2, 3, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.BinCount1 = c.bins1;
        state.BinCount2 = c.bins2;
        state.BinCount3 = c.bins3;
        state.SeriesActive2 = c.active2;
        state.SeriesActive3 = c.active3;
        points.PlotX2.assign(c.before2, 0.0);
        points.PlotY2.assign(c.before2, 0.0);
        points.PlotX3.assign(c.before3, 0.0);
        points.PlotY3.assign(c.before3, 0.0);
        Draw();
        EXPECT_EQ(points.PlotX2.size(), c.after2);
        EXPECT_EQ(points.PlotY2.size(), c.after2);
        EXPECT_EQ(points.PlotX3.size(), c.after3);
        EXPECT_EQ(points.PlotY3.size(), c.after3);
    }
}

TEST_P(RedrawTest, SampleWithoutPlottedPointsGetsMarkersInTheCorner) {
    state.SeriesActive2 = 2;
    state.BinCount2 = 3;
    Draw();
    // Black triangles of sizes 1 and 2 around (0, 0): their bases on rows 1 and 2.
    EXPECT_EQ(ColumnsOf(1, 0, 10, kBlack), (std::set<int>{0, 1}));
    EXPECT_EQ(ColumnsOf(2, 0, 10, kBlack), (std::set<int>{0, 1, 2}));
}

TEST_P(RedrawTest, BadWidthCodeStopsTheRedrawAtItsDataSet) {
    struct Case {
        int bad;  // data set whose width code is no number
        bool general, sample1, sample2;
        std::size_t x2, x3;  // lengths of the sample arrays afterwards
    };
    const Case cases[] = {
        {1, false, false, false, 2, 2},
        {2, true, false, false, 6, 2},
        {3, true, true, false, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        points.SelectionCount = 0;
        AddSelection(1, 100, 400, -0.5, 600);
        ShowPoint(1, 300, 200);
        ShowPoint(2, 500, 200);
        ShowPoint(3, 700, 200);
        texts.width[0] = QStringLiteral("4");
        texts.width[1] = QStringLiteral("2");
        texts.width[2] = QStringLiteral("2");
        texts.width[c.bad - 1] = QStringLiteral("x");
        RecordingCanvas picture(GetParam());
        try {
            Draw(picture);
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Text(), QStringLiteral("'x' is not a valid floating point value"));
        }
        const QImage& image = picture.Image();
        // The segment came first; "x" is simply no segment width.
        EXPECT_EQ(image.pixel(250, 475) == kLightRed, c.bad != 1);
        EXPECT_EQ(image.pixel(299, 199) == kLightRed, c.general);
        EXPECT_EQ(image.pixel(500, 199) == kBlack, c.sample1);
        EXPECT_EQ(image.pixel(700, 199) == kGreen, c.sample2);
        EXPECT_EQ(points.PlotX2.size(), c.x2);
        EXPECT_EQ(points.PlotX3.size(), c.x3);
        // The pen took the failing data set's colour before its width code was read.
        const QRgb pens[] = {kLightRed, kBlack, kGreen};
        EXPECT_EQ(picture.PenColor(), pens[c.bad - 1]);
    }
}

// Absurd sizes, coordinates and slopes draw off the picture or nowhere; the redraw finishes and
// its frame texts are where they always are.
TEST_P(RedrawTest, HostileValuesStillGiveThePicture) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int width, height, brightness;
    };
    const Case cases[] = {
        {"huge width", kMax, 700, 70},
        {"negative height", 800, kMin, 70},
        {"negative width", kMin, 700, 70},
        {"brightness out of range", 800, 700, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.GraphWidth = c.width;
        state.GraphHeight = c.height;
        state.GridBrightness = c.brightness;
        state.ScaleMode = 1;
        points.SelectionCount = 0;
        AddSelection(1, kMax, kMin, 1e300, kNaN);
        AddSelection(1, kMin, kMax, -1e300, 1e300);
        AddSelection(2, kMax, kMax, -0.5, -1e300);
        state.SeriesActive1 = 1;
        state.BinCount1 = 3;
        points.PlotX1 = {0, 1e300, kNaN, -1e300};
        points.PlotY1 = {0, -1e300, 5, kNaN};
        window.DragPhase = 1;
        state.ApproxOnGeneral = 1;
        window.CursorX = kMin;
        window.DragStartX = kMax - 3;
        window.DragCurrentX = kMax;
        RecordingCanvas picture(GetParam());
        ASSERT_NO_THROW(Draw(picture));
        EXPECT_EQ(
            picture.TextsWhere([](const TextCall& t) { return t.x == 825 || t.x == 830; }).size(),
            6u);
        for (int x = 840; x <= 846; ++x) EXPECT_EQ(picture.Image().pixel(x, 47), kBlack) << x;
        state.ScaleMode = 2;
        ASSERT_NO_THROW(Draw(picture));
    }
}

// ---- bookkeeping -----------------------------------------------------------------------------

TEST_P(RedrawTest, MaxBinCountAndRangeColumnLengths) {
    struct Case {
        int bins1, bins2, bins3;
        int max;
        std::size_t length;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 334},
        {3, 7, -2, 7, 340},
        {-5, -3, -9, -3, 330},        // signed comparison
        {-400, -500, -401, -400, 2},  // still the selection being dragged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        state.BinCount1 = c.bins1;
        state.BinCount2 = c.bins2;
        state.BinCount3 = c.bins3;
        window.StartX.assign(1000, 0);
        window.EndX.assign(2, 0);
        window.StartX[1] = 123;
        window.EndX[1] = 456;
        window.Series = {0, 1};
        Draw();
        EXPECT_EQ(window.MaxBinCount, c.max);
        EXPECT_EQ(window.StartX.size(), c.length);
        EXPECT_EQ(window.EndX.size(), c.length);
        if (c.length > 1) {
            EXPECT_EQ(window.StartX[1], 123);
            EXPECT_EQ(window.EndX[1], 456);
        }
        EXPECT_EQ(window.Series.size(), 2u);
    }
}

TEST_P(RedrawTest, RangeColumnsNeverDropStoredSelections) {
    points.SelectionCount = 500;
    window.StartX.assign(502, 0);
    window.EndX.assign(502, 0);
    window.StartX[500] = 77;
    window.EndX[501] = 88;  // the range being dragged
    Draw();
    ASSERT_EQ(window.StartX.size(), 502u);
    EXPECT_EQ(window.StartX[500], 77);
    EXPECT_EQ(window.EndX[501], 88);
}

// ---- the split over the points ---------------------------------------------------------------

// Two lognormal populations, 50 % each, medians 2 and 20, on the logarithmic axis.
graph::SplitLayer TwoPopulations(int dataSet) {
    graph::SplitLayer layer;
    layer.dataSet = dataSet;
    layer.axis = XScale::Logarithmic;
    graph::Partition& p = layer.partition;
    p.bends = true;
    p.share = 0.5;
    p.lower.valid = p.upper.valid = true;
    p.lower.median = 2;
    p.lower.sigmaLog10 = 0.2;
    p.upper.median = 20;
    p.upper.sigmaLog10 = 0.25;
    return layer;
}

// The split is the last layer, in its data set's colour, drawn only while that data set is shown
// on the axis it was made on; any other time the picture is the one without it.
TEST_P(RedrawTest, SplitIsDrawnOverThePointsOnlyWhereItBelongs) {
    ShowPoint(1, 300, 400);
    ShowPoint(3, 500, 300);
    Draw();
    const QImage without = canvas.Image().copy();
    struct Case {
        const char* name;
        int dataSet;
        XScale axis;
        bool bends;
        bool drawn;
    };
    const Case cases[] = {
        {"general population", 1, XScale::Logarithmic, true, true},
        {"sample 2, green", 3, XScale::Logarithmic, true, true},
        {"sample 1 not shown", 2, XScale::Logarithmic, true, false},
        {"made on the linear axis", 1, XScale::Linear, true, false},
        {"no bend", 1, XScale::Logarithmic, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph::SplitLayer layer = TwoPopulations(c.dataSet);
        layer.axis = c.axis;
        layer.partition.bends = c.bends;
        RecordingCanvas picture(GetParam());
        graph::DrawOptions options;
        options.split = &layer;
        graph::Redraw(picture, state, window, points, texts, options);
        const QImage& image = picture.Image();
        if (!c.drawn) {
            EXPECT_EQ(image, without);
            continue;
        }
        const QRgb colour = c.dataSet == 1 ? kLightRed : kGreen;
        const graph::SplitCurves curves =
            graph::SplitLayerCurves(layer.partition, layer.axis, 1.0, 800, 700);
        ASSERT_EQ(curves.lineA.size(), 2u);
        ASSERT_EQ(curves.lineB.size(), 2u);
        ASSERT_EQ(curves.mixture.size(), 1u);
        auto at = [&image](const QPointF& p) {
            return image.pixel(platform::RoundHalfEven(p.x()), platform::RoundHalfEven(p.y()));
        };
        EXPECT_EQ(at(curves.lineA[0]), colour);
        EXPECT_EQ(at(curves.lineB[0]), colour);
        for (std::size_t i = 0; i + 1 < curves.mixture[0].size(); i += 25)
            EXPECT_EQ(at(curves.mixture[0][i]), colour) << i;
        // Over the general population's marker at (300, 400) where the mixture crosses x = 300.
        int changed = 0;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 870; ++x)
                if (image.pixel(x, y) != without.pixel(x, y)) {
                    ++changed;
                    ASSERT_EQ(image.pixel(x, y), colour) << x << "," << y;
                }
        EXPECT_GT(changed, 2000);
    }
}

// Where a legend must tell the populations apart (a report's), B's line is drawn in short dashes
// and A's in the long ones: the picture differs from the window's only along B's line, and the
// legend's samples of A, B and the mixture are one, two and several pieces.
TEST(SplitLayer, DrawsPopulationBInDashesOfItsOwnWhenAsked) {
    MainState state;
    graph::ControlTexts texts;
    StartInputs(state, texts);
    state.SeriesActive1 = 1;
    state.ScaleMode = 1;
    texts.logCoefficient = QStringLiteral("1");
    const graph::SplitLayer layer = TwoPopulations(1);
    auto picture = [&](bool distinct) {
        MainState s = state;
        graph::GraphFields window;
        graph::PointsData points;
        platform::BitmapCanvas canvas;
        graph::DrawOptions options;
        options.split = &layer;
        options.distinctPopulationDashes = distinct;
        graph::Redraw(canvas, s, window, points, texts, options);
        return canvas.Image().copy();
    };
    const QImage window = picture(false);
    const QImage report = picture(true);
    const graph::SplitCurves curves =
        graph::SplitLayerCurves(layer.partition, layer.axis, 1.0, 800, 700);
    ASSERT_EQ(curves.lineB.size(), 2u);
    const QPointF b0 = curves.lineB[0], b1 = curves.lineB[1];
    const QPointF along = (b1 - b0) / std::hypot(b1.x() - b0.x(), b1.y() - b0.y());
    int changed = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 870; ++x) {
            if (report.pixel(x, y) == window.pixel(x, y)) continue;
            ++changed;
            const QPointF d = QPointF(x, y) - b0;
            const double off = std::abs(d.x() * along.y() - d.y() * along.x());
            ASSERT_LT(off, 2.5) << x << "," << y << " is not on B's line";
        }
    EXPECT_GT(changed, 50);

    // The painted pieces of a legend sample from x = 1 to 27 on row 6.
    auto pieces = [](graph::SplitLine line) {
        platform::BitmapCanvas canvas;
        graph::DrawSplitLegendLine(canvas, QStringLiteral("Красный"), line, 1, 27, 6);
        QString row;
        for (int x = 0; x < 30; ++x)
            row += canvas.Image().pixel(x, 6) == kLightRed ? QLatin1Char('#') : QLatin1Char('.');
        return row.split(QLatin1Char('.'), Qt::SkipEmptyParts).size();
    };
    EXPECT_EQ(pieces(graph::SplitLine::Mixture), 1);
    EXPECT_EQ(pieces(graph::SplitLine::PopulationA), 2);
    EXPECT_GE(pieces(graph::SplitLine::PopulationB), 3);
}

// The lines of a split: A and B straight across the plot where they are on it, the mixture
// between them, nearer A where A's share dominates and nearer B above, and all within the plot.
TEST(SplitLayerCurves, FollowTheTwoPopulationsAndStayOnThePlot) {
    const graph::SplitLayer layer = TwoPopulations(1);
    const graph::SplitCurves curves =
        graph::SplitLayerCurves(layer.partition, layer.axis, 1.0, 800, 700);
    // A is 50 % at grade 2: x = 55 + 775 log10(2) / 3; y of z = 0 is the median row 332.5.
    auto yOf = [](const std::vector<QPointF>& line, double x) {
        const double t = (x - line[0].x()) / (line[1].x() - line[0].x());
        return line[0].y() + t * (line[1].y() - line[0].y());
    };
    const double x2 = 55 + 775 * std::log10(2.0) / 3;
    ASSERT_EQ(curves.lineA.size(), 2u);
    EXPECT_NEAR(yOf(curves.lineA, x2), 332.5, 1e-9);
    const double x20 = 55 + 775 * std::log10(20.0) / 3;
    EXPECT_NEAR(yOf(curves.lineB, x20), 332.5, 1e-9);
    // One sigma of A (0,2 in log10) further the line is at z = 1.
    EXPECT_NEAR(yOf(curves.lineA, x2 + 775 * 0.2 / 3), 332.5 - 332.5 / 3.54, 1e-9);
    for (const auto& line : {curves.lineA, curves.lineB})
        for (const QPointF& p : line) {
            EXPECT_GE(p.x(), 55 - 1e-9);
            EXPECT_LE(p.x(), 820 + 1e-9);
            EXPECT_GE(p.y(), -1e-9);
            EXPECT_LE(p.y(), 665 + 1e-9);
        }
    ASSERT_FALSE(curves.mixture.empty());
    for (const auto& piece : curves.mixture) {
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const QPointF& p = piece[i];
            ASSERT_GE(p.y(), 0);
            ASSERT_LE(p.y(), 665);
            if (i > 0) {
                ASSERT_LE(p.y(), piece[i - 1].y() + 1e-9);  // rises with the grade
            }
        }
    }
    // Half way between the medians the mixture is at 50 %: A is nearly all below, B above.
    const double middle = 55 + 775 * std::log10(std::sqrt(40.0)) / 3;
    const std::vector<QPointF>& piece = curves.mixture.front();
    const auto near = std::min_element(piece.begin(), piece.end(), [middle](auto& a, auto& b) {
        return std::fabs(a.x() - middle) < std::fabs(b.x() - middle);
    });
    EXPECT_NEAR(near->y(), 332.5, 10);
    // A population that is not valid has no line; without both, no mixture.
    graph::Partition half = layer.partition;
    half.upper.valid = false;
    const graph::SplitCurves one = graph::SplitLayerCurves(half, layer.axis, 1.0, 800, 700);
    EXPECT_EQ(one.lineA.size(), 2u);
    EXPECT_TRUE(one.lineB.empty());
    EXPECT_TRUE(one.mixture.empty());
}

// ---- the mixture over the points -------------------------------------------------------------

// Two lognormal populations, 70 % of median 5 and 30 % of median 100, the threshold between them
// at 25 with its interval 18 to 35.
graph::MixtureLayer TwoFitted(int dataSet, XScale axis = XScale::Logarithmic) {
    graph::MixtureLayer layer;
    layer.dataSet = dataSet;
    layer.axis = axis;
    layer.components = {{0.7, std::log(5.0), 0.4}, {0.3, std::log(100.0), 0.5}};
    layer.thresholds = {{25.0, analysis::Interval{18.0, 35.0}}};
    return layer;
}

double LogColumn(double grade) { return 55 + 775 * std::log10(grade) / 3; }

// The mixture is drawn in its data set's colour only while that data set is shown on the axis
// it was fitted on and the coefficient can draw: the threshold a column over the plot's height,
// its interval a band of the colour's tint under the grid, each population's line and the
// mixture's curve where the axes put them. Any other time the picture is the one without it.
TEST_P(RedrawTest, MixtureIsDrawnOnlyWhereItBelongs) {
    ShowPoint(1, 300, 400);
    ShowPoint(3, 500, 300);
    struct Case {
        const char* name;
        int dataSet;
        XScale axis;
        const char* coefficient;
        bool drawn;
    };
    const Case cases[] = {
        {"general population", 1, XScale::Logarithmic, "1", true},
        {"sample 2, green", 3, XScale::Logarithmic, "1", true},
        {"sample 1 not shown", 2, XScale::Logarithmic, "1", false},
        {"fitted on the linear axis", 1, XScale::Linear, "1", false},
        {"a coefficient that cannot draw", 1, XScale::Logarithmic, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        texts.logCoefficient = QString::fromLatin1(c.coefficient);
        const graph::MixtureLayer layer = TwoFitted(c.dataSet, c.axis);
        auto draw = [&](const graph::MixtureLayer* mixture) {
            RecordingCanvas picture(GetParam());
            MainState s = state;
            graph::GraphFields w = window;
            graph::PointsData p = points;
            graph::DrawOptions options;
            options.mixture = mixture;
            graph::Redraw(picture, s, w, p, texts, options);
            return picture.Image().copy();
        };
        const QImage without = draw(nullptr);
        const QImage image = draw(&layer);
        if (!c.drawn) {
            EXPECT_EQ(image, without);
            continue;
        }
        const QRgb colour = c.dataSet == 1 ? kLightRed : kGreen;
        const QRgb tint = graph::MixtureBandTint(colour);
        EXPECT_EQ(tint, c.dataSet == 1 ? qRgb(255, 222, 222) : qRgb(204, 230, 204));
        const graph::MixtureCurves curves = graph::MixtureLayerCurves(layer, 1.0, 800, 700);
        ASSERT_EQ(curves.thresholds.size(), 1u);
        ASSERT_TRUE(curves.thresholds[0] && curves.bands[0]);
        EXPECT_NEAR(*curves.thresholds[0], LogColumn(25), 1e-9);
        EXPECT_NEAR(curves.bands[0]->left, LogColumn(18), 1e-9);
        EXPECT_NEAR(curves.bands[0]->right, LogColumn(35), 1e-9);

        // The threshold: two columns over the plot's whole height, over everything else.
        const int t = platform::RoundHalfEven(*curves.thresholds[0]);
        for (int y = 0; y <= 666; ++y) {
            const bool inPlot = y <= 665;
            EXPECT_EQ(image.pixel(t, y) == colour, inPlot) << y;
            EXPECT_EQ(image.pixel(t + 1, y) == colour, inPlot) << y;
        }
        // The band: from its left column to its right one, over the plot's height.
        const int left = platform::RoundHalfEven(curves.bands[0]->left);
        const int right = platform::RoundHalfEven(curves.bands[0]->right);
        // Each population's line starts with a dash; the mixture's curve is solid.
        auto at = [&image](const QPointF& p) {
            return image.pixel(platform::RoundHalfEven(p.x()), platform::RoundHalfEven(p.y()));
        };
        ASSERT_EQ(curves.populations.size(), 2u);
        for (const std::vector<QPointF>& line : curves.populations) {
            ASSERT_EQ(line.size(), 2u);
            EXPECT_EQ(at(line[0]), colour);
        }
        ASSERT_FALSE(curves.mixture.empty());
        for (const std::vector<QPointF>& piece : curves.mixture)
            for (std::size_t i = 0; i < piece.size(); i += 20) EXPECT_EQ(at(piece[i]), colour) << i;
        // In the band the grid stays over the tint, which takes every pixel that was white;
        // outside it only the layer's lines are new.
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 870; ++x) {
                const QRgb now = image.pixel(x, y);
                const bool inBand = x >= left && x <= right && y <= 665;
                if (now == colour) continue;
                if (inBand && without.pixel(x, y) == kWhite)
                    ASSERT_EQ(now, tint) << x << "," << y;
                else
                    ASSERT_EQ(now, without.pixel(x, y)) << x << "," << y;
            }
    }
}

// The layer's lines where the axes put them: each population's line at 50 % on its median and
// at 1 sigma one sigma further, the mixture's curve at the mixture's own probability, the
// threshold's column and band cut to the plot, none for a threshold off the plot or missing.
TEST(MixtureLayerCurves, FollowThePopulationsAndTheAxes) {
    graph::MixtureLayer layer = TwoFitted(1);
    const graph::MixtureCurves curves = graph::MixtureLayerCurves(layer, 1.0, 800, 700);
    auto yOf = [](const std::vector<QPointF>& line, double x) {
        const double t = (x - line[0].x()) / (line[1].x() - line[0].x());
        return line[0].y() + t * (line[1].y() - line[0].y());
    };
    ASSERT_EQ(curves.populations.size(), 2u);
    EXPECT_NEAR(yOf(curves.populations[0], LogColumn(5)), 332.5, 1e-9);
    EXPECT_NEAR(yOf(curves.populations[1], LogColumn(100)), 332.5, 1e-9);
    EXPECT_NEAR(yOf(curves.populations[0], LogColumn(5 * std::exp(0.4))), 332.5 - 332.5 / 3.54,
                1e-9);
    int checked = 0;
    for (const std::vector<QPointF>& piece : curves.mixture)
        for (const QPointF& p : piece) {
            ASSERT_GE(p.y(), 0);
            ASSERT_LE(p.y(), 665);
            const double lnGrade = (p.x() - 55) * 3 / 775 * std::log(10.0);
            const double f = 0.7 * graph::NormalCdf((lnGrade - std::log(5.0)) / 0.4) +
                             0.3 * graph::NormalCdf((lnGrade - std::log(100.0)) / 0.5);
            if (p.y() <= 1 || p.y() >= 664) continue;  // an end found on the plot's edge
            EXPECT_NEAR(p.y(), graph::ZToPixelY(graph::NormalQuantile(f), 665), 1e-6);
            ++checked;
        }
    EXPECT_GT(checked, 100);

    layer.thresholds = {{std::nullopt, std::nullopt},
                        {5000.0, analysis::Interval{0.5, 2.0}},
                        {std::nullopt, analysis::Interval{0.0, 3000.0}}};
    const graph::MixtureCurves cut = graph::MixtureLayerCurves(layer, 1.0, 800, 700);
    ASSERT_EQ(cut.thresholds.size(), 3u);
    EXPECT_FALSE(cut.thresholds[0] || cut.bands[0]);
    EXPECT_FALSE(cut.thresholds[1]) << "above 1000 c, off the plot";
    ASSERT_TRUE(cut.bands[1]);
    EXPECT_EQ(cut.bands[1]->left, 55);
    EXPECT_NEAR(cut.bands[1]->right, LogColumn(2), 1e-9);
    ASSERT_TRUE(cut.bands[2]);
    EXPECT_EQ(cut.bands[2]->left, 55) << "0 lies left of every logarithmic column";
    EXPECT_EQ(cut.bands[2]->right, 820);

    // On the linear axis the columns are the linear mapping's.
    graph::MixtureLayer linear = TwoFitted(1, XScale::Linear);
    linear.components = {{0.5, 10, 2}, {0.5, 30, 3}};
    linear.thresholds = {{20.0, analysis::Interval{18.0, 22.0}}};
    const graph::MixtureCurves l = graph::MixtureLayerCurves(linear, 1.0, 800, 700);
    ASSERT_TRUE(l.thresholds[0]);
    EXPECT_NEAR(*l.thresholds[0], graph::LinearGradeToPixelX(20, 1.0, 800), 1e-9);
    EXPECT_NEAR(yOf(l.populations[1], graph::LinearGradeToPixelX(30, 1.0, 800)), 332.5, 1e-9);
}

// A fit gives a layer only when it has one: not with a problem, not cancelled.
TEST(MixtureLayerOf, TakesTheFitsPopulationsAndThresholds) {
    analysis::MixtureResult result;
    result.axis = XScale::Linear;
    result.k = 2;
    result.fit.components = {{0.4, 1, 0.5}, {0.6, 4, 1}};
    result.thresholds = {{2.5, 0.05, 0.02}};
    result.thresholdIntervals = {analysis::Interval{2.2, 2.9}};
    const std::optional<graph::MixtureLayer> layer = graph::MixtureLayerOf(3, result);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->dataSet, 3);
    EXPECT_EQ(layer->axis, XScale::Linear);
    EXPECT_EQ(layer->components, result.fit.components);
    ASSERT_EQ(layer->thresholds.size(), 1u);
    EXPECT_EQ(layer->thresholds[0].value, std::optional<double>(2.5));
    EXPECT_EQ(layer->thresholds[0].interval, result.thresholdIntervals[0]);

    analysis::MixtureResult noBootstrap = result;
    noBootstrap.thresholdIntervals.clear();
    EXPECT_FALSE(graph::MixtureLayerOf(1, noBootstrap)->thresholds[0].interval);
    analysis::MixtureResult problem = result;
    problem.problem = "для трёх совокупностей нужно не меньше 9 проб";
    EXPECT_FALSE(graph::MixtureLayerOf(1, problem));
    analysis::MixtureResult cancelled = result;
    cancelled.cancelled = true;
    EXPECT_FALSE(graph::MixtureLayerOf(1, cancelled));
}

// ---- the report's placing of labels -----------------------------------------------------------

// Forwards to a canvas and keeps every text with the cell that canvas gives it.
class CellRecorder : public platform::Canvas {
  public:
    explicit CellRecorder(platform::Canvas& target) : target_(target) {}
    void SetPenColor(QRgb color) override { target_.SetPenColor(color); }
    QRgb PenColor() const override { return target_.PenColor(); }
    void MoveTo(int x, int y) override { target_.MoveTo(x, y); }
    void LineTo(int x, int y) override { target_.LineTo(x, y); }
    void TextOut(int x, int y, const QString& text) override {
        texts.push_back({x, y, text});
        cells.push_back(QRectF(QPointF(x, y), target_.TextSize(text)));
        target_.TextOut(x, y, text);
    }
    QSizeF TextSize(const QString& text) const override { return target_.TextSize(text); }
    std::vector<TextCall> texts;
    std::vector<QRectF> cells;

  private:
    platform::Canvas& target_;
};

// The picture at three times its size with a font of 33 pixels (11 of the picture's): without
// the frame's own texts, and with fitted labels no label touches another, the left axis or the
// first thick tick, and each sigma label is one text; also with the values of a coefficient that
// is no power of ten under the logarithmic ticks.
TEST(RedrawFitted, LabelsFittedToTheFontTouchNothing) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    MainState state;
    graph::ControlTexts texts;
    StartInputs(state, texts);
    state.SeriesActive1 = 1;
    state.MeanContent1 = 1.5;
    graph::GraphFields window;
    graph::PointsData points;
    const std::pair<int, const char*> cases[] = {{1, "1"}, {2, "1"}, {1, "2"}};
    for (const auto& [scaleMode, coefficient] : cases) {
        SCOPED_TRACE(std::to_string(scaleMode) + " " + coefficient);
        state.ScaleMode = scaleMode;
        texts.logCoefficient = QString::fromLatin1(coefficient);
        QImage image(2610, 2160, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        platform::PainterCanvas::Options options;
        options.target = QRectF(0, 0, 2610, 2160);
        options.antialias = true;
        options.font = QFont(QStringLiteral("DejaVu Sans"));
        options.font.setPixelSize(33);
        platform::PainterCanvas target(painter, options);
        CellRecorder canvas(target);
        graph::DrawOptions fitted;
        fitted.frameTexts = false;
        fitted.fittedLabels = true;
        graph::Redraw(canvas, state, window, points, texts, fitted);

        for (const TextCall& t : canvas.texts) {
            EXPECT_NE(t.y, 685) << t.text.toStdString();  // no title of the window's picture
            EXPECT_NE(t.y, 700) << t.text.toStdString();  // no mean content
            EXPECT_GT(t.x, 10) << t.text.toStdString();   // no syllables of the Y title
        }
        std::vector<QString> sigma;
        for (const TextCall& t : canvas.texts)
            if (t.x >= 825 && t.y < 670) sigma.push_back(t.text);  // not the axis end's label
        EXPECT_EQ(sigma, (std::vector<QString>{"+3σ", "+2σ", "+σ", "−σ", "−2σ", "−3σ"}));
        for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
            const QRectF& cell = canvas.cells[i];
            SCOPED_TRACE(canvas.texts[i].text.toStdString());
            if (canvas.texts[i].y < 670) {
                // A percent label ends left of the axis at x = 54; 99,95 keeps its row.
                if (canvas.texts[i].x < 54) {
                    EXPECT_LE(cell.right(), 52);
                }
            } else {
                // A grade label is clear of the left axis and of the first thick tick (55, 56).
                EXPECT_GE(cell.left(), 57);
                EXPECT_LE(cell.right(), 870);
            }
            for (std::size_t j = i + 1; j < canvas.cells.size(); ++j)
                EXPECT_FALSE(cell.intersects(canvas.cells[j]))
                    << "and " << canvas.texts[j].text.toStdString();
        }
        const auto top = std::find_if(canvas.texts.begin(), canvas.texts.end(),
                                      [](const TextCall& t) { return t.text == "99,95"; });
        ASSERT_NE(top, canvas.texts.end());
        EXPECT_EQ(top->y, 19);
        // The logarithmic axis labels 70, 80 and 90 under their own ticks: 7 right of 785.
        if (scaleMode == 1 && texts.logCoefficient == "1") {
            std::vector<int> lastThree;
            for (const TextCall& t : canvas.texts)
                if (t.y == 670 && (t.text == "7" || t.text == "8" || t.text == "9"))
                    lastThree.push_back(t.x);
            ASSERT_EQ(lastThree.size(), 9u);  // three in each decade
            EXPECT_EQ(lastThree[6], 789);     // tick 70 at 785/786
            EXPECT_EQ(lastThree[7], 804);     // tick 80 at 800/801
            EXPECT_EQ(lastThree[8], 817);     // tick 90 at 813/814
        }
    }
}

// Fitted labels name the right end of the logarithmic axis, 1000 times the coefficient, right of
// its tick as the other decades are named, clear of the ninth tick's label and inside the
// picture; the window's own picture leaves it out, as it always has.
TEST(RedrawFitted, LabelsTheRightEndOfTheLogarithmicAxis) {
    LocaleGuard locale(LocaleGuard::DecimalComma());
    MainState state;
    graph::ControlTexts texts;
    StartInputs(state, texts);
    state.SeriesActive1 = 1;
    state.ScaleMode = 1;
    graph::GraphFields window;
    graph::PointsData points;
    const std::pair<const char*, const char*> cases[] = {
        {"1", "1000"}, {"0,1", "100"}, {"0,001", "1"}, {"2", "2000"}};
    for (const auto& [coefficient, end] : cases) {
        SCOPED_TRACE(coefficient);
        texts.logCoefficient = QString::fromLatin1(coefficient);
        for (const bool fitted : {true, false}) {
            SCOPED_TRACE(fitted ? "fitted" : "the window's");
            platform::BitmapCanvas bitmap;
            CellRecorder canvas(bitmap);
            graph::DrawOptions options;
            options.frameTexts = !fitted;
            options.fittedLabels = fitted;
            graph::Redraw(canvas, state, window, points, texts, options);
            std::vector<std::size_t> row;  // the grade labels, left to right
            for (std::size_t i = 0; i < canvas.texts.size(); ++i)
                if (canvas.texts[i].y == 670) row.push_back(i);
            std::sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
                return canvas.texts[a].x < canvas.texts[b].x;
            });
            ASSERT_FALSE(row.empty());
            const std::size_t last = row.back();
            if (!fitted) {
                EXPECT_NE(canvas.texts[last].text, QString::fromLatin1(end));
                continue;
            }
            EXPECT_EQ(canvas.texts[last].text, QString::fromLatin1(end));
            // Right of the axis's end (794,6 + 30) and of the label before it.
            EXPECT_GE(canvas.texts[last].x, 826);
            EXPECT_LE(canvas.cells[last].right(), 870);
            EXPECT_FALSE(canvas.cells[last].intersects(canvas.cells[row[row.size() - 2]]));
        }
    }
}

// ---- the cap applied ----------------------------------------------------------------------

// A cap is drawn, last, as a dash-dot line two pixels wide in the dark shade of its data set's
// colour (10 rows on, 3 off, 2 on, 3 off from the top) at the column where the axis shown puts
// its content, over the plot's height and nowhere else; a cap of a data set not shown, one the
// axis cannot place or that lies off it, or a coefficient that cannot draw leave the picture as
// it is without the cap.
TEST_P(RedrawTest, CapIsADashDotColumnWhereTheAxisPutsIt) {
    ShowPoint(1, 300, 400);
    ShowPoint(3, 500, 300);
    struct Case {
        const char* name;
        int dataSet;
        int scaleMode;
        double cap;
        const char* coefficient;
        std::optional<double> column;  // none: the axis cannot place it
        bool drawn;
    };
    const Case cases[] = {
        {"general population, logarithmic axis", 1, 1, 25, "1", LogColumn(25), true},
        {"sample 2 on the linear axis", 3, 2, 30, "1", graph::LinearGradeToPixelX(30, 1, 800),
         true},
        {"at the coefficient: the plot's left edge", 1, 1, 1, "1", 55.0, true},
        {"sample 1 not shown", 2, 1, 25, "1", LogColumn(25), false},
        {"at 0 on the logarithmic axis", 1, 1, 0, "1", std::nullopt, false},
        {"right of the logarithmic axis", 1, 1, 1500, "1", std::nullopt, false},
        {"left of the linear axis", 1, 2, -5, "1", std::nullopt, false},
        {"a coefficient that cannot draw", 1, 1, 25, "0", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.ScaleMode = c.scaleMode;
        texts.logCoefficient = texts.linearCoefficient = QString::fromLatin1(c.coefficient);
        graph::TopCutLayer layer;
        layer.dataSet = c.dataSet;
        layer.cap = c.cap;
        auto draw = [&](const graph::TopCutLayer* topCut) {
            RecordingCanvas picture(GetParam());
            MainState s = state;
            graph::GraphFields w = window;
            graph::PointsData p = points;
            graph::DrawOptions options;
            options.topCut = topCut;
            graph::Redraw(picture, s, w, p, texts, options);
            return picture.Image().copy();
        };
        const QImage without = draw(nullptr);
        const QImage image = draw(&layer);
        const std::optional<double> column =
            graph::TopCutColumn(c.cap, c.scaleMode == 1 ? XScale::Logarithmic : XScale::Linear,
                                c.coefficient[0] == '1' ? 1.0 : 0.0, 800);
        ASSERT_EQ(column.has_value(), c.column.has_value());
        if (column) {
            EXPECT_NEAR(*column, *c.column, 1e-9);
        }
        if (!c.drawn) {
            EXPECT_EQ(image, without);
            continue;
        }
        const QRgb dark = c.dataSet == 1 ? qRgb(127, 45, 45) : qRgb(0, 64, 0);
        EXPECT_EQ(graph::TopCutLineColour(texts.colour[c.dataSet - 1]), dark);
        const int x = platform::RoundHalfEven(*c.column);
        for (int y = 0; y < 720; ++y) {
            const int phase = y % 18;
            const bool on = y <= 665 && (phase < 10 || phase == 13 || phase == 14);
            for (int dx = 0; dx < 2; ++dx) {
                const QRgb expected = on ? dark : without.pixel(x + dx, y);
                ASSERT_EQ(image.pixel(x + dx, y), expected) << y;
            }
        }
        for (int y = 0; y < 720; ++y)
            for (int px = 0; px < 870; ++px) {
                if (px == x || px == x + 1) continue;
                ASSERT_EQ(image.pixel(px, y), without.pixel(px, y)) << px << "," << y;
            }
    }
}

// The cap's layer takes the source and the metal removed of the workbench's row of that cap; a
// cap the table does not hold (typed after the run) has neither.
TEST(TopCutLayerOf, TakesTheRowOfItsCap) {
    analysis::TopCutResult result;
    result.caps.resize(2);
    result.caps[0].cap = 9.5;
    result.caps[0].from = "P95";
    result.caps[0].metalRemovedPercent = 3.1;
    result.caps[1].cap = 12.5;
    result.caps[1].from = "typed";
    result.caps[1].metalRemovedPercent = 1.25;
    const graph::TopCutLayer layer = graph::TopCutLayerOf(2, 12.5, result);
    EXPECT_EQ(layer.dataSet, 2);
    EXPECT_EQ(layer.cap, 12.5);
    EXPECT_EQ(layer.from, QStringLiteral("typed"));
    EXPECT_EQ(layer.metalRemovedPercent, 1.25);
    const graph::TopCutLayer other = graph::TopCutLayerOf(1, 11, result);
    EXPECT_TRUE(other.from.isEmpty());
    EXPECT_FALSE(other.metalRemovedPercent);
}

INSTANTIATE_TEST_SUITE_P(Canvases, RedrawTest,
                         ::testing::Values(CanvasKind::Bitmap, CanvasKind::Painter), KindName);

}  // namespace