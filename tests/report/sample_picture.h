/*
 * Builds fixed input for the report tests: one function returns a filled picture, the other the
 * title, legend and table text to go with it. The picture is computed in steps: bin bounds, then
 * cumulative fractions at those bounds, then pixel points, then segments drawn through those
 * points, so the order matters. Nothing is random or read from disk, so repeated calls start from
 * the same numbers. The two functions share no data; figures that appear in both are typed twice
 * and have to be changed together.
 */
#pragma once

#include <QString>
#include <cmath>
#include <optional>
#include <vector>

#include "analysis/populations.h"
#include "report/report.h"
#include "tables/scaletables.h"

// A picture as a user has it after calculating all three data sets on the logarithmic axis with
// the coefficient "0,1": the general population a mixture of two lognormal populations (60 % of
// median 0,8, 40 % of median 8), the samples one lognormal population each, 30 bins each, ten
// segments, and the split of the general population.
inline report::PictureInputs SamplePicture(bool withSplit = true) {
    constexpr int kBins = 30;
    // Has to agree with the text "0,1" set in logCoefficient below: this number places the points,
    // while the string is only carried along as text.
    constexpr double kC = 0.1;
    report::PictureInputs in;
    MainState& s = in.state;
    tables::BuildNormalTables(s.NormProbTable, s.NormQuantileTable, s.ProbAxisLabels);
    tables::BuildTickTables(s.TickValueTable, s.LogTickTable);
    s.GraphWidth = 800;
    s.GraphHeight = 700;
    s.ScaleMode = 1;
    s.DrawMode = 2;
    s.GridBrightness = 70;
    s.SeriesActive1 = 1;
    s.SeriesActive2 = 2;
    s.SeriesActive3 = 3;
    s.BinCount1 = s.BinCount2 = s.BinCount3 = kBins;
    // Typed in, not derived from the curves below; SampleContent repeats the same three means in
    // its legend.
    s.MeanContent1 = 3.62;
    s.MeanContent2 = 1.35;
    s.MeanContent3 = 6.1;

    // Bins count from 1, so element 0 is a filler. The bounds rise geometrically from 0.15 at k =
    // 1 to 80 at k = 30, each about 1.24 times the one before.
    std::vector<double> bounds(kBins + 1, 0.0);
    for (int k = 1; k <= kBins; ++k)
        bounds[k] = 0.15 * std::pow(80 / 0.15, (k - 1.0) / (kBins - 1));
    // At g equal to the median the logarithm is 0 and the result 0.5. g must be above zero, which
    // holds because the loops skip bounds[0].
    auto lognormal = [](double g, double median, double sigmaLn) {
        return graph::NormalCdf(std::log(g / median) / sigmaLn);
    };
    auto fractionsOf = [&](auto cdf) {
        std::vector<double> f(kBins + 1, 0.0);
        for (int k = 1; k <= kBins; ++k) f[k] = cdf(bounds[k]);
        return f;
    };
    const std::vector<double> f1 = fractionsOf(
        [&](double g) { return 0.6 * lognormal(g, 0.8, 0.5) + 0.4 * lognormal(g, 8, 0.6); });
    const std::vector<double> f2 = fractionsOf([&](double g) { return lognormal(g, 1.2, 0.7); });
    const std::vector<double> f3 = fractionsOf([&](double g) { return lognormal(g, 5, 0.9); });
    auto plot = [&](const std::vector<double>& f, DoubleArray& xs, DoubleArray& ys) {
        xs.assign(kBins + 1, 0.0);
        ys.assign(kBins + 1, 0.0);
        for (int k = 1; k <= kBins; ++k) {
            // Keeps the quantile finite and the tails within bounds: the third curve is about
            // 0.00005 at 0.15 and is raised to 0.0002. Only the plotted points are clamped; the
            // split below receives f1 as it is.
            const double p = std::clamp(f[k], 0.0002, 0.9998);
            xs[k] = graph::LogGradeToPixelX(bounds[k], kC, s.GraphWidth);
            ys[k] = graph::ZToPixelY(graph::NormalQuantile(p), s.GraphHeight - 35);
        }
    };
    plot(f1, in.points.PlotX1, in.points.PlotY1);
    plot(f2, in.points.PlotX2, in.points.PlotY2);
    plot(f3, in.points.PlotX3, in.points.PlotY3);

    // Ten segments, each through two points of its data set's curve.
    const DoubleArray* xs[] = {&in.points.PlotX1, &in.points.PlotX2, &in.points.PlotX3};
    const DoubleArray* ys[] = {&in.points.PlotY1, &in.points.PlotY2, &in.points.PlotY3};
    constexpr int kSegments = 10;
    in.points.SelectionCount = kSegments;
    in.window.Series.assign(kSegments + 333, 0);
    in.window.StartX.assign(kSegments + 333, 0);
    in.window.EndX.assign(kSegments + 333, 0);
    in.points.Slope.assign(kSegments + 1, 0.0);
    in.points.Intercept.assign(kSegments + 1, 0.0);
    for (int l = 1; l <= kSegments; ++l) {
        const int set = (l - 1) % 3;
        // The start bin stays within 2 to 19, so the end, six bins on, is at most 25 of 30. For l
        // = 1 the segment runs from 9 to 15, for l = 2 from 16 to 22.
        const int from = 2 + (l * 7) % 18;
        const int to = from + 6;
        const double x1 = (*xs[set])[from], y1 = (*ys[set])[from];
        const double x2 = (*xs[set])[to], y2 = (*ys[set])[to];
        in.window.Series[l] = set + 1;
        in.window.StartX[l] = static_cast<int>(std::lround(x1));
        in.window.EndX[l] = static_cast<int>(std::lround(x2));
        // The line is fitted in pixels from the unrounded points, so it can miss the rounded
        // StartX and EndX by a fraction of a pixel. Six bins apart the bounds differ about 3.7
        // times, which keeps the divisor away from zero.
        in.points.Slope[l] = (y2 - y1) / (x2 - x1);
        in.points.Intercept[l] = y1 - in.points.Slope[l] * x1;
    }

    in.texts.logCoefficient = QStringLiteral("0,1");
    in.texts.linearCoefficient = QStringLiteral("1");
    in.texts.colour[0] = QStringLiteral("Красный");
    in.texts.colour[1] = QStringLiteral("Черный");
    in.texts.colour[2] = QStringLiteral("Зеленый");
    in.texts.marker[0] = QStringLiteral("Квадрат");
    in.texts.marker[1] = QStringLiteral("Треуг.");
    in.texts.marker[2] = QStringLiteral("Ромб");
    in.texts.width[0] = QStringLiteral("4");
    in.texts.width[1] = QStringLiteral("2");
    in.texts.width[2] = QStringLiteral("2");

    // Without the split, in.split keeps its default value and the rest of the picture is the same.
    if (withSplit) {
        graph::SplitLayer split;
        split.dataSet = 1;
        split.axis = XScale::Logarithmic;
        split.partition =
            graph::PartitionTwoPopulations(bounds, f1, XScale::Logarithmic, std::nullopt);
        in.split = split;
    }
    return in;
}

// Returns literals only, so changing the populations in SamplePicture leaves this text as it was.
// Table rows differ in length on purpose of the data: one cell for a heading, three or four for
// columns, and an empty row between the two blocks.
inline report::ReportContent SampleContent() {
    report::ReportContent content;
    content.title = QStringLiteral("Месторождение Северное, рудное тело 3");
    content.unit = QStringLiteral("г/т");
    content.legend = {{DataSetId::General, QStringLiteral("assay.xlsx"), 1312, 2345.6, 3.62},
                      {DataSetId::Sample1, QStringLiteral("керн-2024.xls"), 420, 611.25, 1.35},
                      {DataSetId::Sample2, QStringLiteral("holes.csv"), 96, 140.5, 6.1}};
    content.tables = {
        {QStringLiteral("Отрезки")},
        {QStringLiteral("Данные"), QStringLiteral("№"), QStringLiteral("Медиана"),
         QStringLiteral("σ lg")},
        {QStringLiteral("Ген. совокупн."), QStringLiteral("1"), QStringLiteral("0,81"),
         QStringLiteral("0,218")},
        {},
        {QStringLiteral("Две совокупности. Ген. совокупн.: доля нижней совокупности 60 %")},
        {QStringLiteral("Совокупность"), QStringLiteral("Доля, %"), QStringLiteral("Медиана")},
        {QStringLiteral("A (нижняя)"), QStringLiteral("60"), QStringLiteral("0,8")},
        {QStringLiteral("B (верхняя)"), QStringLiteral("40"), QStringLiteral("8")},
    };
    return content;
}
