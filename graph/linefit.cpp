/*
 * Fits a line to the rows of the approximation grid by a nested grid search and draws it.
 * ApproximateSelection reads the rows, passes them to FitLineBySearch and stores the result under
 * the new selection's number. The search carries its best pair and score through all stages, while
 * the intercept candidates start wide again for every slope tried.
 */
#include "graph/linefit.h"

#include <cmath>

#include "platform/convert.h"

namespace graph {

namespace {

constexpr int kStages = 40;
constexpr double kStartScore = 1000000000000.0;
constexpr double kSlopeMin = -10;
constexpr double kSlopeMax = 20.1;
constexpr double kInterceptMin = -50.1;
constexpr double kInterceptMax = 10000;

// The width of the candidate set u..v; a span with an end at exactly 0 keeps the old span.
void UpdateSpan(double& span, double u, double v) {
    if (u == 0 || v == 0) return;
    // Ends of -10000 and 10000 give 20000. Two negative ends can give a negative span, which makes
    // CloseIn yield the same four values in reverse order.
    if ((u < 0) != (v < 0))
        span = std::fabs(v) + std::fabs(u);
    else
        span = std::fabs(v) - std::fabs(u);
}

// Candidates at a third and a sixth of the span on either side of the best value.
void CloseIn(double (&c)[5], double best, double span) {
    // For a best value of 0 and a span of 20000 the outer candidates are about -6667 and 6667, the
    // inner ones -3333 and 3333, so the next span is two thirds of this one.
    c[1] = best - span / 3;
    c[4] = best + span / 3;
    c[2] = c[1] + span / 6;
    c[3] = c[4] - span / 6;
}

}  // namespace

FittedLine FitLineBySearch(const std::vector<PixelPoint>& points) {
    double K = 0, B = 0;    // best line so far
    double RK = 0, RB = 0;  // spans of the current candidate sets
    double E = kStartScore;
    double k[5] = {};
    double b[5] = {};
    for (int i = 1; i <= kStages; ++i) {
        if (i == 1) {
            k[1] = -10000;
            k[2] = -20000.0 / 3;
            k[3] = 20000.0 / 3;
            k[4] = 10000;
        } else {
            CloseIn(k, K, RK);
        }
        for (int s = 1; s <= 4; ++s) {
            for (int m = 1; m <= kStages; ++m) {
                if (m == 1) {
                    b[1] = -20000;
                    b[2] = -40000.0 / 3;
                    b[3] = 40000.0 / 3;
                    b[4] = 20000;
                } else {
                    CloseIn(b, B, RB);
                }
                for (int t = 1; t <= 4; ++t) {
                    // The spans are taken from the candidates now in use, before the next CloseIn
                    // overwrites them. Repeating this for each t changes nothing.
                    UpdateSpan(RK, k[1], k[4]);
                    UpdateSpan(RB, b[1], b[4]);
                    // The clamp moves K and B but not E, which keeps the score of the pair as it
                    // was found. With no points the first candidate scores 0, nothing beats it,
                    // and the result is the clamped pair -10, -50.1.
                    if (K > kSlopeMax) K = kSlopeMax;
                    if (K < kSlopeMin) K = kSlopeMin;
                    if (B > kInterceptMax) B = kInterceptMax;
                    if (B < kInterceptMin) B = kInterceptMin;
                    const double kk = k[s];
                    const double bb = b[t];
                    // The horizontal distance divides by kk.
                    if (kk == 0 || bb == 0) continue;
                    double score = 0;
                    for (const PixelPoint& p : points) {
                        // For kk = 2, bb = 1 and the point (3, 9) the vertical distance is 2 and
                        // the horizontal one 1, so the point adds 3.
                        const double vertical = std::fabs(kk * p.x + bb - p.y);
                        const double horizontal = std::fabs((p.y - bb) / kk - p.x);
                        score = score + (vertical + horizontal);
                    }
                    if (score < E) {
                        K = kk;
                        B = bb;
                        E = score;
                    }
                }
            }
        }
    }
    return {K, B};
}

std::vector<PixelPoint> ReadApproximationRows(const platform::Grid& grid, int n) {
    std::vector<PixelPoint> rows;
    // A negative n would turn into a huge size in the cast.
    rows.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int r = 1; r <= n; ++r) {
        const double x = platform::StrToFloat(grid.Cell(1, r));
        const double y = platform::StrToFloat(grid.Cell(2, r));
        rows.push_back({x, y});
    }
    return rows;
}

}  // namespace graph

namespace graph {

void ApproximateSelection(const MainState& state, const GraphFields& window, PointsData& points,
                          const platform::Grid& grid, platform::Canvas& canvas) {
    points.SelectionCount = points.SelectionCount + 1;
    // Selections count from 1, so the lists need one element more than the count.
    SetLength(points.Slope, points.SelectionCount + 1);
    SetLength(points.Intercept, points.SelectionCount + 1);
    // The inner points of the range and its two end points.
    const int n = window.RangeInnerCount + 2;
    // The rows do not change during the search: they are read once, as the texts hold them.
    const FittedLine line = FitLineBySearch(ReadApproximationRows(grid, n));
    const auto selection = static_cast<std::size_t>(points.SelectionCount);
    points.Slope[selection] = line.slope;
    points.Intercept[selection] = line.intercept;
    canvas.MoveTo(0, platform::RoundHalfEven(line.intercept));
    canvas.LineTo(state.GraphWidth,
                  platform::RoundHalfEven(state.GraphWidth * line.slope + line.intercept));
}

}  // namespace graph
