/*
 * Places a cap as a vertical dash-dot line on the graph picture, and separately paints a small
 * chart of CV against the number of samples removed. The line goes through a canvas in whole
 * pixels: the cap becomes a column on the current axis, or nothing if it cannot be placed. The
 * chart goes through a QPainter in real coordinates, with round ticks chosen from the data.
 * Painting and point lookup derive the scale from the same values, so a point looked up later
 * lands on the painted line, provided the same values and the returned rectangle are passed.
 */
#include "graph/topcutlayer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/populations.h"
#include "graph/layerlines.h"
#include "graph/plotseries.h"
#include "platform/canvas.h"
#include "platform/convert.h"

namespace graph {

namespace {

using linework::kPlotLeft;

// The line's dash and dot from its top, repeated: 10 on, 3 off, 2 on, 3 off.
constexpr int kDashes[][2] = {{10, 3}, {2, 3}};

// The dash-dot column two pixels wide at x and x + 1, from top to bottom (both painted).
void DashDotColumn(platform::Canvas& canvas, int x, int top, int bottom) {
    int y = top;
    // From 0 to 20 this paints 0-9, 13-14 and 18-20, the last dash being cut at the bottom.
    for (int i = 0; y <= bottom; i = (i + 1) % 2) {
        const int end = std::min(y + kDashes[i][0] - 1, bottom);
        for (int dx = 0; dx < 2; ++dx) {
            canvas.MoveTo(x + dx, y);
            // LineTo leaves its end pixel unpainted, hence one past the dash's last row.
            canvas.LineTo(x + dx, end + 1);
        }
        y += kDashes[i][0] + kDashes[i][1];
    }
}

// The chart's round ticks over [low, high]: a step of 1, 2 or 5 times a power of ten giving at
// most `most` steps.
struct Ticks {
    double low = 0.0;
    double high = 1.0;
    double step = 1.0;
};
Ticks RoundTicks(double low, double high, int most) {
    // Equal bounds would make the logarithm below fail, so they are spread by a tenth each way (5
    // becomes 4.5 to 5.5), or by 0.5 around zero.
    if (!(high > low)) {
        const double pad = std::abs(low) > 0 ? std::abs(low) * 0.1 : 0.5;
        low -= pad;
        high += pad;
    }
    const double raw = (high - low) / most;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    // For 0 to 7 in 5 steps, raw is 1.4 and the step becomes 2, so the axis ends at 8. The factor
    // 10 serves a raw step above 5 times the power.
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw) break;
    }
    Ticks t;
    t.step = step;
    // The small tolerance keeps a bound that is already a multiple in place: 0.3 / 0.1 comes out
    // just under 3 and would otherwise floor to 2.
    t.low = std::floor(low / step + 1e-9) * step;
    t.high = std::ceil(high / step - 1e-9) * step;
    // Callers divide by high - low, so the range must not be empty.
    if (!(t.high > t.low)) t.high = t.low + step;
    return t;
}

// Values that are not finite are passed over; if none is finite, the range is 0 to 0, which
// RoundTicks widens.
Ticks CvTicks(const std::vector<double>& cv) {
    double low = 0, high = 0;
    bool any = false;
    for (const double v : cv) {
        if (!std::isfinite(v)) continue;
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    return RoundTicks(low, high, 5);
}

// The x axis's last value: the last k, at least 1 so that a single value has a width.
double LastK(const std::vector<double>& cv) {
    // Converting the size before subtracting keeps an empty list from wrapping round as an
    // unsigned number.
    return std::max(1.0, static_cast<double>(cv.size()) - 1);
}

// Going through six significant digits drops the error that repeated addition leaves in a tick, so
// 0.30000000000000004 is written as 0.3.
QString Number(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*g", 6, value);
    return platform::FloatToStr(std::strtod(buffer, nullptr));
}

}  // namespace

TopCutLayer TopCutLayerOf(int dataSet, double cap, const analysis::TopCutResult& result) {
    TopCutLayer layer;
    layer.dataSet = dataSet;
    layer.cap = cap;
    for (const analysis::CapRow& row : result.caps) {
        // The match is exact, so a cap that differs from the table's in its last digit keeps an
        // empty source and no metal figure. The first matching row wins.
        if (row.cap != cap) continue;
        layer.from = QString::fromStdString(row.from);
        layer.metalRemovedPercent = row.metalRemovedPercent;
        break;
    }
    return layer;
}

std::optional<double> TopCutColumn(double cap, XScale axis, double coefficient, int graphWidth) {
    if (!std::isfinite(cap) || !(coefficient > 0) || graphWidth <= 25) return std::nullopt;
    double x = 0;
    if (axis == XScale::Logarithmic) {
        if (!(cap > 0)) return std::nullopt;
        x = LogGradeToPixelX(cap, coefficient, graphWidth);
    } else {
        x = LinearGradeToPixelX(cap, coefficient, graphWidth);
    }
    // Both edges count as on the plot; written negated so that NaN is refused too.
    if (!(x >= kPlotLeft && x <= static_cast<double>(graphWidth) + 20)) return std::nullopt;
    return x;
}

QRgb TopCutLineColour(const QString& colourName) {
    const QRgb c = linework::NamedColour(colourName).value_or(qRgb(0, 0, 0));
    // Integer halves: 255 becomes 127.
    return qRgb(qRed(c) / 2, qGreen(c) / 2, qBlue(c) / 2);
}

void DrawTopCutLayer(platform::Canvas& canvas, const MainState& state, const TopCutLayer& layer,
                     const QString& coefficientText, const QString& colourName) {
    const std::int32_t shown[] = {state.SeriesActive1 == 1, state.SeriesActive2 == 2,
                                  state.SeriesActive3 == 3};
    const std::optional<DataSetId> set = DataSetOfNumber(layer.dataSet);
    if (!set || !shown[IndexOf(*set)]) return;
    const std::optional<XScale> axis = ScaleOfMode(state.ScaleMode);
    if (!axis || state.GraphHeight <= 35) return;
    const std::optional<double> c = UsableCoefficient(coefficientText);
    if (!c) return;
    const std::optional<double> x = TopCutColumn(layer.cap, *axis, *c, state.GraphWidth);
    if (!x) return;
    // The pen's colour is put back after the line, so later drawing is not left in the dark shade.
    // DrawTopCutLegendLine does not do this.
    const QRgb before = canvas.PenColor();
    canvas.SetPenColor(TopCutLineColour(colourName));
    DashDotColumn(canvas, platform::RoundHalfEven(*x), 0, state.GraphHeight - 35);
    canvas.SetPenColor(before);
}

void DrawTopCutLegendLine(platform::Canvas& canvas, const QString& colourName, int x, int top,
                          int bottom) {
    canvas.SetPenColor(TopCutLineColour(colourName));
    DashDotColumn(canvas, x, top, bottom);
}

QPointF CumulativeCvPoint(const QRectF& plot, const std::vector<double>& cv, int k) {
    const Ticks t = CvTicks(cv);
    // An index outside the list is put on the plot's bottom edge. With five values, k = 1 lies a
    // quarter of the way across.
    const double v = k >= 0 && static_cast<std::size_t>(k) < cv.size() ? cv[k] : t.low;
    return {plot.left() + plot.width() * k / LastK(cv),
            plot.bottom() - plot.height() * (v - t.low) / (t.high - t.low)};
}

QRectF PaintCumulativeCv(QPainter& painter, const QRectF& area, const std::vector<double>& cv,
                         const QFont& font, const QColor& lineColour) {
    if (cv.empty()) return {};
    const QFontMetricsF metrics(font, painter.device());
    const Ticks t = CvTicks(cv);
    const double last = LastK(cv);
    const Ticks kTicks = RoundTicks(0, last, 5);
    // Room for the y numbers left, the x numbers and title under, the y title over the plot.
    double numberWidth = 0;
    // The half step of slack keeps the top tick when the running sum drifts slightly past t.high.
    for (double v = t.low; v <= t.high + t.step / 2; v += t.step)
        numberWidth = std::max(numberWidth, metrics.horizontalAdvance(Number(v)));
    const double tick = metrics.height() / 3;
    const double right = metrics.horizontalAdvance(Number(kTicks.high)) / 2;
    // The height gives up 1.5 text lines above the plot, and a tick plus two lines below it for
    // the numbers and the title.
    const QRectF plot(area.left() + numberWidth + 2 * tick, area.top() + metrics.height() * 1.5,
                      area.width() - numberWidth - 2 * tick - right,
                      area.height() - metrics.height() * 3.5 - tick);
    // Leaves before the painter's state is saved or anything is painted.
    if (!(plot.width() > 0) || !(plot.height() > 0)) return {};

    painter.save();
    painter.setFont(font);
    QPen axisPen(Qt::black);
    axisPen.setWidthF(metrics.height() / 14);
    painter.setPen(axisPen);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    auto yOf = [&](double v) {
        return plot.bottom() - plot.height() * (v - t.low) / (t.high - t.low);
    };
    for (double v = t.low; v <= t.high + t.step / 2; v += t.step) {
        const double y = yOf(v);
        painter.drawLine(QPointF(plot.left() - tick, y), QPointF(plot.left(), y));
        // A running sum across zero can end at a tiny remainder, which would be printed as such
        // instead of 0.
        const QString text = Number(std::abs(v) < t.step * 1e-9 ? 0.0 : v);
        // drawText takes the baseline, so adding the ascent to the top of the centred text lines
        // its middle up with the tick.
        painter.drawText(QPointF(plot.left() - tick * 1.5 - metrics.horizontalAdvance(text),
                                 y - metrics.height() / 2 + metrics.ascent()),
                         text);
    }
    for (double k = 0; k <= last + kTicks.step / 2; k += kTicks.step) {
        // Two values give a step of 0.2, of which only 0 and 1 are marked.
        if (kTicks.step < 1 && k != std::floor(k)) continue;  // whole samples only
        const double x = plot.left() + plot.width() * k / last;
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick));
        const QString text = Number(k);
        painter.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2,
                                 plot.bottom() + tick + metrics.ascent()),
                         text);
    }
    const QString xTitle = QStringLiteral("Удалено проб");
    painter.drawText(QPointF(plot.center().x() - metrics.horizontalAdvance(xTitle) / 2,
                             plot.bottom() + tick + metrics.height() + metrics.ascent()),
                     xTitle);
    painter.drawText(QPointF(area.left(), area.top() + metrics.ascent()), QStringLiteral("CV"));

    QPen linePen(lineColour);
    linePen.setWidthF(2 * metrics.height() / 14);
    painter.setPen(linePen);
    QPolygonF line;
    // A value that is not finite is left out, and its neighbours are joined straight across the
    // gap.
    for (std::size_t k = 0; k < cv.size(); ++k)
        if (std::isfinite(cv[k])) line << CumulativeCvPoint(plot, cv, static_cast<int>(k));
    // A polyline of one point paints nothing, so a lone value is drawn as a dot.
    if (line.size() == 1) painter.drawPoint(line.front());
    painter.drawPolyline(line);
    painter.restore();
    return plot;
}

}  // namespace graph
