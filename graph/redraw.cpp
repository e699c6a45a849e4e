#include "graph/redraw.h"

#include <QRgb>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "graph/mixturelayer.h"
#include "graph/plotseries.h"
#include "graph/splitlayer.h"
#include "graph/topcutlayer.h"
#include "platform/convert.h"
#include "tables/scaletables.h"

namespace graph {

namespace {

using platform::Canvas;
using i64 = std::int64_t;

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kBlue = qRgb(100, 100, 220);
const QRgb kLightRed = qRgb(255, 90, 90);
const QRgb kGreen = qRgb(0, 128, 0);

// Sums of pixel values are formed in 64 bits and held within the range the canvas takes, so
// absurd sizes or coordinates draw off the picture instead of wrapping round.
int Px(i64 value) {
    return static_cast<int>(
        std::clamp<i64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A real coordinate rounded to a pixel, halves to the even neighbour.
int R(double value) { return platform::RoundHalfEven(value); }

// Element i of an array indexed from 1; an element beyond the end reads 0, as a freshly grown one
// would.
template <typename T>
T At(const std::vector<T>& array, i64 i) {
    return i >= 0 && i < static_cast<i64>(array.size()) ? array[static_cast<std::size_t>(i)] : T{};
}

// Grows or shrinks to exactly `count` elements (none for a negative count), new ones 0.
template <typename T>
void ResizeExactly(std::vector<T>& array, i64 count) {
    array.resize(static_cast<std::size_t>(std::max<i64>(count, 0)), T{});
}

void Line(Canvas& canvas, i64 x1, i64 y1, i64 x2, i64 y2) {
    canvas.MoveTo(Px(x1), Px(y1));
    canvas.LineTo(Px(x2), Px(y2));
}

// The grid grey: brightness x 2.55 to the nearest integer, halves to even, done on integers
// (brightness x 255 / 100) so that 70 gives 178 and 10 gives 26. The grey is one colour byte.
QRgb GridGrey(std::int32_t brightness) {
    const i64 scaled = static_cast<i64>(brightness) * 255;
    i64 quotient = scaled / 100;
    i64 remainder = scaled % 100;
    if (remainder < 0) {  // floor division
        remainder += 100;
        quotient -= 1;
    }
    if (remainder > 50 || (remainder == 50 && quotient % 2 != 0)) quotient += 1;
    const int g = static_cast<int>(quotient & 0xFF);
    return qRgb(g, g, g);
}

// A real rounded to a whole number, halves to even, kept as a real (a mean times 1000 can be far
// beyond the integer range). Independent of the floating-point rounding mode.
double RoundHalfEvenReal(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 4503599627370496.0) return value;  // 2^52
    const double floor = std::floor(value);
    const double diff = value - floor;  // exact below 2^52
    if (diff > 0.5) return floor + 1.0;
    if (diff < 0.5) return floor;
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

// ---- the frame: sigma labels, mean contents, titles, drag band --------------------------------

// The hand-drawn lower-case sigma: segments (from, to, row) relative to its base point.
struct GlyphSegment {
    int from;
    int to;
    int row;
};
constexpr std::array<GlyphSegment, 14> kSigmaGlyph = {{
    {1, 1, 2},
    {1, 1, 3},
    {5, 12, 4},
    {4, 6, 5},
    {9, 10, 5},
    {4, 6, 6},
    {9, 11, 6},
    {4, 6, 7},
    {9, 11, 7},
    {4, 6, 8},
    {9, 11, 8},
    {5, 7, 9},
    {9, 11, 9},
    {6, 10, 10},
}};

struct SigmaLabel {
    const char* text;
    const char* fitted;  // the label as one text, for fitted labels
    int x, y;            // the text's top-left corner
    int bx, by;          // the glyph's base point
};
constexpr std::array<SigmaLabel, 6> kSigmaLabels = {{
    {"+3", "+3σ", 825, 43, 835, 43},
    {"+2", "+2σ", 825, 138, 835, 138},
    {"+", "+σ", 830, 232, 835, 232},
    {"-", "−σ", 830, 420, 832, 420},
    {"-2", "−2σ", 825, 517, 833, 517},
    {"-3", "−3σ", 825, 609, 831, 609},
}};

void DrawSigmaLabels(Canvas& canvas, bool fitted) {
    canvas.SetPenColor(kBlack);
    for (const SigmaLabel& label : kSigmaLabels) {
        if (fitted) {
            // The sign, the number and the sigma of one font cannot touch.
            canvas.TextOut(label.x, label.y, QString::fromUtf8(label.fitted));
            continue;
        }
        canvas.TextOut(label.x, label.y, QString::fromLatin1(label.text));
        for (const GlyphSegment& s : kSigmaGlyph) {
            canvas.MoveTo(label.bx + s.from, label.by + s.row);
            canvas.LineTo(label.bx + s.to, label.by + s.row);
        }
    }
}

// A mean content rounded to `decimals` decimals, halves to even, in the locale's form.
QString MeanText(double mean, int decimals) {
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i) scale *= 10.0;
    return platform::FloatToStr(RoundHalfEvenReal(mean * scale) / scale);
}

// A mean content as the picture writes it: to three decimals at most, but never with fewer than
// four significant digits (0,3638, not 0,364), and with fewer decimals, down to those four
// digits, where the text would run into the letters of the next text, which start `room`
// pixels from this text's left.
QString FittedMeanText(const Canvas& canvas, const QString& prefix, double mean, double room) {
    constexpr int kMostDecimals = 3;
    constexpr int kSignificant = 4;
    int first = 0;  // the power of ten of the first significant digit
    if (std::isfinite(mean) && mean != 0.0)
        first = static_cast<int>(std::floor(std::log10(std::fabs(mean))));
    // Decimals beyond 300 would scale past the largest double: such a mean writes as 0.
    const int needed = first < -290 ? 0 : kSignificant - 1 - first;
    const int most = std::max(kMostDecimals, needed);
    const int least = std::clamp(needed, 0, most);
    for (int decimals = most; decimals > least; --decimals) {
        const QString text = MeanText(mean, decimals);
        if (canvas.TextSize(prefix + text + QStringLiteral("%")).width() <= room) return text;
    }
    return MeanText(mean, least);
}

void DrawMeanContents(Canvas& canvas, MainState& state, bool write) {
    if (state.SeriesActive1 != 1) state.MeanContent1 = 0.0;
    if (state.SeriesActive2 != 2) state.MeanContent2 = 0.0;
    if (state.SeriesActive3 != 3) state.MeanContent3 = 0.0;
    if (!write) return;
    // The letter before "г" is a Latin C; those before "1" and "2" are Cyrillic Es.
    struct Mean {
        bool shown;
        int x;
        QString prefix;
        double value;
    };
    const std::array<Mean, 3> means = {{
        {state.SeriesActive1 == 1, 45, QStringLiteral("              Cг="), state.MeanContent1},
        {state.SeriesActive2 == 2, 145, QStringLiteral("          С1="), state.MeanContent2},
        {state.SeriesActive3 == 3, 245, QStringLiteral("        С2="), state.MeanContent3},
    }};
    // Each text may run on under the leading blanks of the next one shown, up to its letters; the
    // last one up to the picture's right edge. They are written from the last to the first, so
    // that no text's blanks cover the digits of the one before.
    double end = static_cast<double>(state.GraphWidth) + 70;
    for (auto m = means.rbegin(); m != means.rend(); ++m) {
        if (!m->shown) continue;
        const QString digits = FittedMeanText(canvas, m->prefix, m->value, end - m->x);
        canvas.TextOut(m->x, 700, m->prefix + digits + QStringLiteral("%"));
        const QString blanks = m->prefix.left(m->prefix.size() - m->prefix.trimmed().size());
        end = m->x + canvas.TextSize(blanks).width();
    }
}

void DrawTitles(Canvas& canvas) {
    canvas.TextOut(620, 685, QStringLiteral("Граничные содержания, %, г/т"));
    canvas.TextOut(10, 10, QStringLiteral("%"));
    canvas.TextOut(5, 240, QStringLiteral("На-"));
    canvas.TextOut(5, 255, QStringLiteral("коп-"));
    canvas.TextOut(5, 270, QStringLiteral("лен-"));
    canvas.TextOut(5, 285, QStringLiteral("ные"));
    canvas.TextOut(5, 310, QStringLiteral("час-"));
    canvas.TextOut(5, 325, QStringLiteral("тос-"));
    canvas.TextOut(5, 340, QStringLiteral("ти"));
}

// The yellow band of a drag in progress: the cursor column, and the columns right of the press
// up to the mouse. A drag to the left shows the cursor column only.
void DrawDragBand(Canvas& canvas, const MainState& state, const GraphFields& window) {
    if (window.DragPhase != 1) return;
    if (state.ApproxOnGeneral != 1 && state.ApproxOnSample != 1 && state.ApproxOnSample != 2)
        return;
    const i64 bottom = static_cast<i64>(state.GraphHeight) - 50;
    canvas.SetPenColor(kYellow);
    Line(canvas, window.CursorX, 0, window.CursorX, bottom);
    const i64 d = static_cast<i64>(window.DragCurrentX) - window.DragStartX;
    for (i64 c = 1; c <= d; ++c) {
        canvas.SetPenColor(kYellow);
        Line(canvas, window.DragStartX + c, 0, window.DragStartX + c, bottom);
    }
}

// ---- the probability axis --------------------------------------------------------------------

// Heights on the probability scale: entry k of the quantile table sits at yU(k) in the upper half
// (its probability p) and at yL(k) in the lower half (1 - p).
class ProbScale {
  public:
    explicit ProbScale(const MainState& state)
        : h_(static_cast<double>(static_cast<i64>(state.GraphHeight) - 35) / 2.0),
          z_(state.NormQuantileTable) {}

    double Half() const { return h_; }
    double Lower(int k) const { return h_ * F(k) + h_; }
    double Upper(int k) const { return h_ - h_ * F(k); }

  private:
    double F(int k) const { return At(z_, k) / tables::ProbScaleLimit; }

    double h_;
    const DoubleArray& z_;
};

// The labelled entries of the quantile table, with the text offsets of their percent labels.
constexpr int kKeep = std::numeric_limits<int>::min();  // the offset keeps its value
struct LabelledEntry {
    int k;
    int upperE;  // vertical offset, upper pass
    bool upperDrawn;
    int upperX;
    int lowerE;  // vertical offset, lower pass, or kKeep
    int lowerG;  // horizontal shift, lower pass
    bool lowerDrawn;
};
// The 96 % label takes E = 33: its text starts at row 160 for a picture 700 high, so its cell
// ends just above the 95 % label at row 173, and the text sits over its grid line at row 168.
constexpr std::array<LabelledEntry, 15> kLabelledEntries = {{
    {1, 5, false, 30, 0, 0, true},
    {11, 5, true, 27, 0, 0, true},
    {21, 11, true, 30, 5, 0, true},
    {31, 20, true, 30, 5, 0, true},
    {41, 33, true, 30, 5, 0, true},
    {46, 48, true, 30, 0, 5, true},
    {48, 25, true, 30, -3, 5, false},
    {50, 25, false, 30, 0, 5, true},
    {55, 33, true, 30, -3, 5, true},
    {60, 46, true, 30, -3, 5, true},
    {65, 37, true, 30, -5, 0, true},
    {71, 24, true, 30, kKeep, 0, true},
    {73, 11, true, 30, kKeep, 0, true},
    {78, 5, true, 30, kKeep, 0, true},
    {81, 0, false, 30, kKeep, 0, true},
}};

bool IsLabelled(int k) {
    return std::any_of(kLabelledEntries.begin(), kLabelledEntries.end(),
                       [k](const LabelledEntry& e) { return e.k == k; });
}

// One grey grid line at row y across the plot, a second under it for a labelled entry.
void DrawGridRow(Canvas& canvas, QRgb grey, i64 right, int y, bool labelled) {
    canvas.SetPenColor(grey);
    Line(canvas, 55, y, right, y);
    if (labelled) {
        canvas.SetPenColor(grey);
        Line(canvas, 55, static_cast<i64>(y) + 1, right, static_cast<i64>(y) + 1);
    }
}

void DrawProbabilityGrid(Canvas& canvas, const MainState& state, QRgb grey) {
    const ProbScale scale(state);
    const i64 bottom = state.GraphHeight;
    const i64 right = static_cast<i64>(state.GraphWidth) + 20;
    canvas.SetPenColor(grey);
    Line(canvas, 55, 0, 55, bottom);
    Line(canvas, 54, 0, 54, bottom);
    for (int k = 1; k <= tables::kNormEntries; ++k)
        DrawGridRow(canvas, grey, right, R(scale.Lower(k)), IsLabelled(k));
    for (int k = 1; k <= tables::kNormEntries; ++k)
        DrawGridRow(canvas, grey, right, R(scale.Upper(k)), IsLabelled(k));
}

// Fitted labels end this far left of the left axis (x = 54).
constexpr int kFittedLabelRight = 51;

void DrawPercentLabels(Canvas& canvas, const MainState& state, bool fitted) {
    const ProbScale scale(state);
    auto text = [&state](int d) { return platform::FloatToStr(At(state.ProbAxisLabels, d)); };
    // A fitted label keeps its row and ends left of the axis.
    auto write = [&canvas, fitted](int x, int y, const QString& label) {
        if (fitted)
            x = kFittedLabelRight - static_cast<int>(std::ceil(canvas.TextSize(label).width()));
        canvas.TextOut(x, y, label);
    };

    // Upper pass, 50 % and above: each text just above its line, at the entry's height from
    // the top less the offset.
    int d = 30;
    int e = 5;
    for (const LabelledEntry& entry : kLabelledEntries) {
        d -= 1;
        e = entry.upperE;
        if (entry.upperDrawn) {
            const double y = (scale.Lower(entry.k) - e) - scale.Half();
            write(entry.upperX, R(y), text(d));
        }
    }
    // Lower pass, 50 % and below; the offset starts from where the upper pass left it.
    d = 16;
    for (const LabelledEntry& entry : kLabelledEntries) {
        d -= 1;
        if (entry.lowerE != kKeep) e = entry.lowerE;
        const int g = entry.lowerG;
        if (entry.lowerDrawn) {
            write(30 + g, Px(static_cast<i64>(R(scale.Lower(entry.k) + e)) - 4), text(d));
        }
    }
}

// The blue pairs at about 1, 2 and 3 sigma on both sides, and the three median rows.
void DrawSigmaLines(Canvas& canvas, const MainState& state) {
    const ProbScale scale(state);
    const i64 right = static_cast<i64>(state.GraphWidth) + 20;
    auto pair = [&](i64 y) {
        Line(canvas, 55, y, right, y);
        Line(canvas, 55, y + 1, right, y + 1);
    };
    canvas.SetPenColor(kBlue);
    pair(R(scale.Lower(35)));
    pair(R(scale.Lower(54)));
    pair(static_cast<i64>(R(scale.Lower(72))) + 6);
    pair(R(scale.Upper(35)));
    pair(R(scale.Upper(54)));
    pair(static_cast<i64>(R(scale.Upper(72))) - 6);
    const i64 median = R(scale.Half());
    const i64 medianRight = static_cast<i64>(state.GraphWidth) + 30;
    Line(canvas, 55, median + 1, medianRight, median + 1);
    Line(canvas, 55, median + 2, medianRight, median + 2);
    Line(canvas, 55, median, medianRight, median);
}

// ---- the grade axis --------------------------------------------------------------------------

// The label coefficient of the logarithmic axis: a list text's number in every locale, a typed
// number as the locale reads it, so that the decades read c, 10c and 100c; 0 for a text that
// cannot draw (the main window never passes one).
double LogCoefficient(const QString& text) { return UsableCoefficient(text).value_or(0.0); }

// A grid line of the grade axis at the real position s; a thick tick adds a second line one
// pixel further, rounded after the shift.
void DrawGradeLine(Canvas& canvas, QRgb grey, i64 bottom, double s) {
    const i64 x = static_cast<i64>(R(s)) + 30;
    canvas.SetPenColor(grey);
    Line(canvas, x, 0, x, bottom);
}

void DrawGradeThickLine(Canvas& canvas, QRgb grey, i64 bottom, double s) {
    const i64 x = static_cast<i64>(R(s + 1)) + 30;
    canvas.SetPenColor(grey);
    Line(canvas, x, 0, x, bottom);
}

// The grade labels, at row 670 under the plot.
struct GradeLabels {
    Canvas& canvas;
    bool fitted;

    // The label of the thick tick at s: at R(s) + shift in the window's picture. Fitted, it
    // starts two pixels right of the tick's second line, where the logarithmic axis's narrow
    // steps leave room for it, or stands centred under the tick where the steps are wide (the
    // linear axis); never left of x = 57, clear of the left axis.
    void Write(double s, int shift, const QString& text, bool centred = false) const {
        canvas.TextOut(Left(s, shift, text, centred), 670, text);
    }

    // Where Write puts the left end of the label.
    int Left(double s, int shift, const QString& text, bool centred = false) const {
        if (!fitted) return Px(static_cast<i64>(R(s)) + shift);
        const double first = static_cast<double>(R(s)) + 30;
        const double second = static_cast<double>(R(s + 1)) + 30;
        double left = second + 3;
        if (centred) left = (first + second + 1) / 2 - canvas.TextSize(text).width() / 2;
        left = std::clamp(left, 57.0, 1e9);
        return Px(std::llround(left));
    }
};

// Whether the thick ticks between the decades of the logarithmic axis read as the digits 2 to 9,
// the multiples of their decade's value: for a coefficient that is a power of ten (and for a text
// that cannot draw, whose decades read 0). For any other coefficient the digits would lie (with
// 2 the tick "5" stands at 10), and the ticks are labelled with their values.
bool DigitTicks(const QString& coefficientText) {
    const std::optional<double> c = UsableCoefficient(coefficientText);
    return !c || PowerOfTenExponent(*c).has_value();
}

// The labels of the thick ticks of the logarithmic axis for a coefficient that is no power of
// ten: every tick's value, value x 10 x c of its tick table entry, written under it as the
// decade labels are. The three decade labels are always written; of the others, those of the
// ticks 5 and 2 of each decade come first, then the rest from the left, each only where it keeps
// a few pixels from every label already placed and ends inside the picture. `end`: the label of
// the axis's right end, at its place, written as the decades' are.
void WriteValueTicks(const GradeLabels& labels, const MainState& state, double coefficient,
                     const std::vector<std::pair<int, double>>& ticks,
                     const std::optional<std::pair<double, QString>>& end) {
    constexpr double kGap = 4;
    constexpr double kPictureWidth = 870;
    struct Label {
        std::size_t tick;
        double left;
        double right;
        QString text;
    };
    std::vector<Label> placed;
    if (end) {
        const double left = labels.Left(end->first, 30, end->second);
        placed.push_back(
            {ticks.size(), left, left + labels.canvas.TextSize(end->second).width(), end->second});
    }
    const auto mantissa = [](std::size_t index) { return index % 9 + 1; };  // 1 .. 9
    std::vector<std::size_t> order;
    for (int rank = 0; rank < 4; ++rank) {
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const std::size_t m = mantissa(i);
            const int r = m == 1 ? 0 : m == 5 ? 1 : m == 2 ? 2 : 3;
            if (r == rank) order.push_back(i);
        }
    }
    for (const std::size_t i : order) {
        const auto [g, s] = ticks[i];
        const QString text = platform::FloatToStr(At(state.TickValueTable, g) * 10 * coefficient);
        const double left = labels.Left(s, 30, text);
        const double right = left + labels.canvas.TextSize(text).width();
        const bool decade = mantissa(i) == 1;
        const bool clear = std::none_of(placed.begin(), placed.end(), [&](const Label& other) {
            return left < other.right + kGap && other.left < right + kGap;
        });
        if (decade || (clear && right <= kPictureWidth)) placed.push_back({i, left, right, text});
    }
    std::sort(placed.begin(), placed.end(),
              [](const Label& a, const Label& b) { return a.tick < b.tick; });
    for (const Label& label : placed)
        labels.Write(label.tick < ticks.size() ? ticks[label.tick].second : end->first, 30,
                     label.text);
}

void DrawLogAxis(Canvas& canvas, const MainState& state, const ControlTexts& texts, QRgb grey,
                 const GradeLabels& labels) {
    const double width = static_cast<double>(static_cast<i64>(state.GraphWidth) - 25);
    const i64 bottom = static_cast<i64>(state.GraphHeight) - 35;
    const double a = width * 0.333 + 25;
    const double b = width * 0.333;
    const double coefficient = LogCoefficient(texts.logCoefficient);
    auto decadeLabel = [&](int g) {
        return platform::FloatToStr(At(state.TickValueTable, g) * 10 * coefficient);
    };
    static const char* const kDigits[] = {"2", "3", "4", "5", "6", "7", "8", "9"};
    const bool digits = DigitTicks(texts.logCoefficient);
    std::vector<std::pair<int, double>> thickTicks;  // with values for labels: (entry, place)

    // First decade, 0.1 .. 0.98.
    constexpr std::array<int, 9> kFirstThick = {66, 76, 86, 96, 106, 111, 116, 121, 126};
    for (int g = 66; g <= 130; ++g) {
        const double s = a + b * At(state.LogTickTable, g);
        DrawGradeLine(canvas, grey, bottom, s);
        const auto* it = std::find(kFirstThick.begin(), kFirstThick.end(), g);
        if (it == kFirstThick.end()) continue;
        DrawGradeThickLine(canvas, grey, bottom, s);
        if (!digits) {
            thickTicks.emplace_back(g, s);
            continue;
        }
        const auto index = it - kFirstThick.begin();
        labels.Write(s, 30, index == 0 ? decadeLabel(g) : QString::fromLatin1(kDigits[index - 1]));
    }

    // Second and third decade, 1 .. 98.
    constexpr std::array<int, 18> kThick = {131, 141, 151, 161, 171, 176, 181, 186, 191,
                                            196, 206, 216, 226, 236, 241, 246, 251, 256};
    for (int g = 131; g <= 260; ++g) {
        const double s = a + width * 0.66 * (At(state.LogTickTable, g) / 2);
        DrawGradeLine(canvas, grey, bottom, s);
        const auto* it = std::find(kThick.begin(), kThick.end(), g);
        if (it == kThick.end()) continue;
        DrawGradeThickLine(canvas, grey, bottom, s);
        if (!digits) {
            thickTicks.emplace_back(g, s);
            continue;
        }
        const auto index = it - kThick.begin();
        if (g == 131 || g == 196) {
            labels.Write(s, 30, decadeLabel(g));
        } else if (index < 9) {  // 2 .. 9
            labels.Write(s, 30, QString::fromLatin1(kDigits[index - 1]));
        } else if (index < 15) {  // 20 .. 60
            labels.Write(s, 30, QString::fromLatin1(kDigits[index - 10]));
        } else if (labels.fitted) {  // 70, 80, 90 each under its own tick
            labels.Write(s, 30, QString::fromLatin1(kDigits[index - 10]));
        } else if (g == 251) {  // the 70 label, left of the tick 80
            labels.Write(s, 15, QStringLiteral("7"));
        } else if (g == 256) {  // 80 and 90, both left of the tick 90
            labels.Write(s, 15, QStringLiteral("8"));
            labels.Write(s, 25, QStringLiteral("9"));
        }
        // In the window's picture the tick 70 (246) has no label of its own.
    }
    // The right end of the third decade: fitted, its label too, right of the end as the other
    // decades' labels stand right of theirs.
    std::optional<std::pair<double, QString>> end;
    if (labels.fitted)
        end.emplace(width * 0.333 + 25 + width * 0.66, platform::FloatToStr(1000 * coefficient));
    if (!digits)
        WriteValueTicks(labels, state, coefficient, thickTicks, end);
    else if (end)
        labels.Write(end->first, 30, end->second);
}

void DrawLinearAxis(Canvas& canvas, const MainState& state, const ControlTexts& texts, QRgb grey,
                    const GradeLabels& labels) {
    const double width = static_cast<double>(static_cast<i64>(state.GraphWidth) - 25);
    const i64 bottom = static_cast<i64>(state.GraphHeight) - 35;
    int c = 0;
    for (int g = 1; g <= 120; ++g) {
        c += 1;
        if (c > 10) c = 1;
        const double s = width / 122 * g + 25;
        DrawGradeLine(canvas, grey, bottom, s);
        canvas.SetPenColor(grey);
        if (c == 10) {
            // Read at every labelled tick as the builder reads it: the list texts in every
            // locale; a text that is no number stops the redraw here.
            const double coefficient = CoefficientValue(texts.linearCoefficient);
            labels.Write(s, 26, platform::FloatToStr(coefficient * (g * 0.5)), true);
        }
        if (c == 5 || c == 10) DrawGradeThickLine(canvas, grey, bottom, s);
    }
}

// ---- segments and markers --------------------------------------------------------------------

// Colour choice of a segment: 1 light red, 2 black, 3 green; 0 leaves the pen as it is.
int SegmentColourChoice(const QString& name, int current) {
    if (name == QStringLiteral("Красный")) return 1;
    if (name == QStringLiteral("Черный")) return 2;
    if (name == QStringLiteral("Зеленый")) return 3;
    return current;
}

void SetPenByChoice(Canvas& canvas, int choice) {
    if (choice == 1) canvas.SetPenColor(kLightRed);
    if (choice == 2) canvas.SetPenColor(kBlack);
    if (choice == 3) canvas.SetPenColor(kGreen);
}

struct Offsets {
    std::array<int, 4> flat;
    std::array<int, 4> steep;
    int count;
};

// The parallel copies of a segment for a width code; "4" is the general population's only.
Offsets SegmentOffsets(const QString& code, bool generalPopulation) {
    if (code == QLatin1String("4") && generalPopulation) return {{0, 1, -1, 2}, {0, 1, 2, -1}, 4};
    if (code == QLatin1String("3")) return {{0, 1, -1, 0}, {0, 1, -1, 0}, 3};
    if (code == QLatin1String("2")) return {{0, 1, 0, 0}, {0, 1, 0, 0}, 2};
    if (code == QLatin1String("1")) return {{0, 0, 0, 0}, {0, 0, 0, 0}, 1};
    return {{}, {}, 0};
}

void DrawSegments(Canvas& canvas, GraphFields& window, const PointsData& points,
                  const ControlTexts& texts) {
    int generalColour = 0;
    for (i64 l = 1; l <= points.SelectionCount; ++l) {
        const int series = At(window.Series, l);
        if (series < 1 || series > 3) continue;
        int& choice = series == 1   ? generalColour
                      : series == 2 ? window.Sample1LineColour
                                    : window.Sample2LineColour;
        choice = SegmentColourChoice(texts.colour[series - 1], choice);
        SetPenByChoice(canvas, choice);

        const double k = At(points.Slope, l);
        const double b = At(points.Intercept, l);
        const i64 x1 = At(window.StartX, l);
        const i64 x2 = At(window.EndX, l);
        const i64 y1 = R(x1 * k + b);
        const i64 y2 = R(x2 * k + b);
        const Offsets offsets = SegmentOffsets(texts.width[series - 1], series == 1);
        if (k > -1) {  // flatter than 45 degrees on screen: copies one above another
            for (int i = 0; i < offsets.count; ++i) {
                const int d = offsets.flat[static_cast<std::size_t>(i)];
                Line(canvas, x1, y1 + d, x2, y2 + d);
            }
        } else if (k < -1) {  // steeper: copies side by side
            for (int i = 0; i < offsets.count; ++i) {
                const int d = offsets.steep[static_cast<std::size_t>(i)];
                Line(canvas, x1 + d, y1, x2 + d, y2);
            }
        }
        // A slope of exactly -1 draws nothing.
    }
}

enum class MarkerShape { None, Square, Triangle, Rhombus };

MarkerShape ShapeByName(const QString& name) {
    if (name == QStringLiteral("Квадрат")) return MarkerShape::Square;
    if (name == QStringLiteral("Треуг.")) return MarkerShape::Triangle;
    if (name == QStringLiteral("Ромб")) return MarkerShape::Rhombus;
    return MarkerShape::None;
}

// Nested outlines of sizes 1 .. largest (the rhombus one more) around (x, y); every vertex is
// rounded on its own after the size is added.
void DrawMarker(Canvas& canvas, MarkerShape shape, double x, double y, int largest) {
    switch (shape) {
        case MarkerShape::Square:
            for (int d = 1; d <= largest; ++d) {
                canvas.MoveTo(R(x - d), R(y - d));
                canvas.LineTo(R(x + d), R(y - d));
                canvas.LineTo(R(x + d), R(y + d));
                canvas.LineTo(R(x - d), R(y + d));
                canvas.LineTo(R(x - d), R(y - d));
            }
            break;
        case MarkerShape::Triangle:
            for (int d = 1; d <= largest; ++d) {
                canvas.MoveTo(R(x), R(y - d));
                canvas.LineTo(R(x + d), R(y + d));
                canvas.LineTo(R(x - d), R(y + d));
                canvas.LineTo(R(x), R(y - d));
            }
            break;
        case MarkerShape::Rhombus:
            for (int d = 1; d <= largest + 1; ++d) {
                canvas.MoveTo(R(x), R(y - d));
                canvas.LineTo(R(x + d), R(y));
                canvas.LineTo(R(x), R(y + d));
                canvas.LineTo(R(x - d), R(y));
                canvas.LineTo(R(x), R(y - d));
            }
            break;
        case MarkerShape::None:
            break;
    }
}

// One point's marker. The pen is set by the colour name; an unknown name keeps the pen. The
// width code is tested three times, independently: "4", "3", and as a number at most 2 (the
// test that can fail).
void DrawOneMarker(Canvas& canvas, const QString& colour, MarkerShape shape, const QString& width,
                   double x, double y) {
    if (colour == QStringLiteral("Зеленый")) {
        canvas.SetPenColor(kGreen);
    } else if (colour == QStringLiteral("Красный")) {
        canvas.SetPenColor(kLightRed);
    } else if (colour == QStringLiteral("Черный")) {
        canvas.SetPenColor(kBlack);
    }
    if (width == QLatin1String("4")) DrawMarker(canvas, shape, x, y, 4);
    if (width == QLatin1String("3")) DrawMarker(canvas, shape, x, y, 3);
    if (platform::StrToFloat(width) <= 2) DrawMarker(canvas, shape, x, y, 2);
}

// The markers of one data set, points 1 .. count as far as both arrays hold them.
void DrawPointMarkers(Canvas& canvas, const QString& colour, const QString& marker,
                      const QString& width, const DoubleArray& xs, const DoubleArray& ys,
                      i64 count) {
    const i64 held = static_cast<i64>(std::min(xs.size(), ys.size())) - 1;
    const i64 last = std::min(count, held);
    const MarkerShape shape = ShapeByName(marker);
    for (i64 l = 1; l <= last; ++l) {
        DrawOneMarker(canvas, colour, shape, width, xs[static_cast<std::size_t>(l)],
                      ys[static_cast<std::size_t>(l)]);
    }
}

}  // namespace

void DrawPointMarker(platform::Canvas& canvas, const QString& colour, const QString& marker,
                     const QString& width, double x, double y) {
    DrawOneMarker(canvas, colour, ShapeByName(marker), width, x, y);
}

std::array<std::vector<int>, 3> DrawnSegments(const MainState& state, const GraphFields& window,
                                              const PointsData& points, const ControlTexts& texts) {
    std::array<std::vector<int>, 3> drawn;
    if (state.DrawMode != 2) return drawn;
    for (i64 l = 1; l <= points.SelectionCount; ++l) {
        const int series = At(window.Series, l);
        if (series < 1 || series > 3) continue;
        if (At(window.StartX, l) == At(window.EndX, l)) continue;
        if (At(points.Slope, l) == -1) continue;
        if (SegmentOffsets(texts.width[series - 1], series == 1).count == 0) continue;
        drawn[static_cast<std::size_t>(series - 1)].push_back(static_cast<int>(l));
    }
    return drawn;
}

void DrawSegmentLegendLine(platform::Canvas& canvas, const ControlTexts& texts,
                           const GraphFields& window, int series, double x0, double x1, double y) {
    if (series < 1 || series > 3) return;
    const int start = series == 1   ? 0
                      : series == 2 ? window.Sample1LineColour
                                    : window.Sample2LineColour;
    SetPenByChoice(canvas, SegmentColourChoice(texts.colour[series - 1], start));
    const Offsets offsets = SegmentOffsets(texts.width[series - 1], series == 1);
    for (int i = 0; i < offsets.count; ++i) {
        const i64 d = offsets.flat[static_cast<std::size_t>(i)];
        Line(canvas, R(x0), R(y) + d, R(x1), R(y) + d);
    }
}

void Redraw(platform::Canvas& canvas, MainState& state, GraphFields& window, PointsData& points,
            const ControlTexts& texts, const DrawOptions& options) {
    // 1, 2: bookkeeping.
    window.MaxBinCount = std::max({state.BinCount1, state.BinCount2, state.BinCount3});
    // Never below the selections stored so far and the one being dragged: their ends stay.
    const i64 columns = std::max<i64>(static_cast<i64>(window.MaxBinCount) + 333,
                                      static_cast<i64>(points.SelectionCount) + 2);
    ResizeExactly(window.StartX, columns);
    ResizeExactly(window.EndX, columns);

    const i64 w = state.GraphWidth;
    const i64 h = state.GraphHeight;

    // 4: clear.
    if (h + 100 > 0) {
        canvas.SetPenColor(kWhite);
        for (i64 y = 0; y <= h + 100; ++y) Line(canvas, 0, y, w + 70, y);
    }

    // Under everything else: the bands of a mixture's thresholds.
    const std::optional<DataSetId> mixtureSet =
        options.mixture != nullptr ? DataSetOfNumber(options.mixture->dataSet) : std::nullopt;
    const QString& coefficientShown =
        state.ScaleMode == 2 ? texts.linearCoefficient : texts.logCoefficient;
    if (mixtureSet) {
        DrawMixtureBands(canvas, state, *options.mixture, coefficientShown,
                         texts.colour[IndexOf(*mixtureSet)]);
    }

    // 5 to 8: the frame and the drag band.
    DrawSigmaLabels(canvas, options.fittedLabels);
    DrawMeanContents(canvas, state, options.frameTexts);
    if (options.frameTexts) DrawTitles(canvas);
    DrawDragBand(canvas, state, window);

    // 9 to 12: probability axis, grade axis, blue lines.
    const QRgb grey = GridGrey(state.GridBrightness);
    DrawProbabilityGrid(canvas, state, grey);
    DrawPercentLabels(canvas, state, options.fittedLabels);
    const GradeLabels gradeLabels{canvas, options.fittedLabels};
    if (state.ScaleMode == 1) {
        DrawLogAxis(canvas, state, texts, grey, gradeLabels);
    } else if (state.ScaleMode == 2) {
        DrawLinearAxis(canvas, state, texts, grey, gradeLabels);
    }
    DrawSigmaLines(canvas, state);

    // 13: segments and the general population's markers.
    if (state.DrawMode == 2) {
        if (points.SelectionCount > 0) DrawSegments(canvas, window, points, texts);
        if (state.SeriesActive1 == 1 && state.BinCount1 > 0) {
            DrawPointMarkers(canvas, texts.colour[0], texts.marker[0], texts.width[0],
                             points.PlotX1, points.PlotY1, state.BinCount1);
        }
    }

    // 14: the samples' markers, whatever the draw mode. Their arrays get fixed lengths first.
    if (state.SeriesActive2 == 2 && state.BinCount2 > 0) {
        ResizeExactly(points.PlotX2, static_cast<i64>(state.BinCount2) + 5);
        ResizeExactly(points.PlotY2, static_cast<i64>(state.BinCount2) + 5);
        DrawPointMarkers(canvas, texts.colour[1], texts.marker[1], texts.width[1], points.PlotX2,
                         points.PlotY2, state.BinCount2);
    }
    if (state.SeriesActive3 == 3 && state.BinCount3 > 0) {
        ResizeExactly(points.PlotX3, static_cast<i64>(window.MaxBinCount) + 2);
        ResizeExactly(points.PlotY3, static_cast<i64>(window.MaxBinCount) + 2);
        DrawPointMarkers(canvas, texts.colour[2], texts.marker[2], texts.width[2], points.PlotX3,
                         points.PlotY3, state.BinCount3);
    }

    // Last, over the points: the split of a data set into two populations.
    const std::optional<DataSetId> splitSet =
        options.split != nullptr ? DataSetOfNumber(options.split->dataSet) : std::nullopt;
    if (splitSet) {
        const QString& coefficient =
            state.ScaleMode == 2 ? texts.linearCoefficient : texts.logCoefficient;
        DrawSplitLayer(canvas, state, *options.split, coefficient, texts.colour[IndexOf(*splitSet)],
                       options.distinctPopulationDashes);
    }
    // Then a mixture's populations, its curve and its thresholds.
    if (mixtureSet) {
        DrawMixtureLayer(canvas, state, *options.mixture, coefficientShown,
                         texts.colour[IndexOf(*mixtureSet)]);
    }
    // Last of all: the line of a cap applied.
    const std::optional<DataSetId> topCutSet =
        options.topCut != nullptr ? DataSetOfNumber(options.topCut->dataSet) : std::nullopt;
    if (topCutSet) {
        DrawTopCutLayer(canvas, state, *options.topCut, coefficientShown,
                        texts.colour[IndexOf(*topCutSet)]);
    }
}

}  // namespace graph
