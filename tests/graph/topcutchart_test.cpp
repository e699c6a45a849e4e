// The chart of the cumulative CV, by its pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "graph/topcutlayer.h"
#include "platform/canvas.h"

namespace {

const QRgb kLine = qRgb(0, 0, 160);

struct Chart {
    QImage image;
    QRectF plot;
};

Chart Paint(const std::vector<double>& cv) {
    Chart chart{QImage(420, 240, QImage::Format_RGB32), {}};
    chart.image.fill(Qt::white);
    QPainter painter(&chart.image);
    chart.plot = graph::PaintCumulativeCv(painter, QRectF(0, 0, 420, 240), cv,
                                          platform::BitmapCanvas::TextFont(), QColor(kLine));
    return chart;
}

// The topmost and bottommost rows of the line's colour in column x; none without.
std::optional<std::pair<int, int>> LineRows(const QImage& image, int x) {
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != kLine) continue;
        if (!rows) rows = std::pair<int, int>(y, y);
        rows->second = y;
    }
    return rows;
}

// The line passes through each value's point, k across and the CV up: a CV that falls as the
// highest samples go, then levels off, is drawn high on the left, falling, then flat; the
// opposite values rise. The line's colour is nowhere left of the plot or under it.
TEST(CumulativeCvChart, TheLineRisesAndFallsWhereTheValuesSay) {
    const std::vector<double> falling = {2.4, 1.9, 1.5, 1.3, 1.3, 1.3};
    const std::vector<double> rising = {1.3, 1.3, 1.3, 1.5, 1.9, 2.4};
    for (const auto* values : {&falling, &rising}) {
        const Chart chart = Paint(*values);
        ASSERT_FALSE(chart.plot.isEmpty());
        EXPECT_TRUE(QRectF(0, 0, 420, 240).contains(chart.plot));
        std::vector<double> rowAt;
        for (int k = 0; k < 6; ++k) {
            const QPointF p = graph::CumulativeCvPoint(chart.plot, *values, k);
            // Inside the plot's ends, where the line's caps may stop short of the point.
            const int x = std::clamp(static_cast<int>(std::lround(p.x())),
                                     static_cast<int>(std::ceil(chart.plot.left())) + 1,
                                     static_cast<int>(std::floor(chart.plot.right())) - 1);
            const std::optional<std::pair<int, int>> rows = LineRows(chart.image, x);
            ASSERT_TRUE(rows) << k;
            EXPECT_LE(rows->first, p.y() + 2) << k;
            EXPECT_GE(rows->second, p.y() - 2) << k;
            rowAt.push_back(p.y());
        }
        // The highest CV at the top of the plot's range, the lowest at or over its bottom.
        const bool falls = values == &falling;
        EXPECT_LT(rowAt[falls ? 0 : 5], rowAt[falls ? 5 : 0] - 50);
        // The flat stretch of 1.3 is one row.
        EXPECT_NEAR(rowAt[falls ? 3 : 0], rowAt[falls ? 5 : 2], 1e-9);
        EXPECT_GE(rowAt[falls ? 0 : 5], chart.plot.top() - 1e-9);
        EXPECT_LE(rowAt[falls ? 5 : 0], chart.plot.bottom() + 1e-9);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < static_cast<int>(chart.plot.left()) - 1; ++x)
                ASSERT_NE(chart.image.pixel(x, y), kLine) << x << "," << y;
    }
}

// Without values nothing is painted; one value, or values all equal, still give a plot with the
// value inside it.
TEST(CumulativeCvChart, NoValuesNoChartAndAFlatOneFits) {
    const Chart none = Paint({});
    EXPECT_TRUE(none.plot.isEmpty());
    QImage white(420, 240, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(none.image, white);
    for (const std::vector<double>& flat : {std::vector<double>{0.8}, {0.8, 0.8, 0.8}}) {
        const Chart chart = Paint(flat);
        ASSERT_FALSE(chart.plot.isEmpty());
        const QPointF p = graph::CumulativeCvPoint(chart.plot, flat, 0);
        EXPECT_GT(p.y(), chart.plot.top());
        EXPECT_LT(p.y(), chart.plot.bottom());
        EXPECT_NE(chart.image, white);
    }
}

}  // namespace
