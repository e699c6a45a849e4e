#include "analysis/populations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "tables/scaletables.h"

namespace graph {

namespace {

constexpr double kLeftX = 55;       // x of grade c (logarithmic) or 0 (linear): margin 25, ticks 30
constexpr double kDecades = 3;      // the logarithmic axis spans c .. 1000 c
constexpr double kHalfSteps = 122;  // the linear axis: (graphWidth - 25) / 122 per half step of c

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// ---- Axes -----------------------------------------------------------------------------------

double ZToPixelY(double z, int plotHeight) {
    const double half = plotHeight / 2.0;
    return half - half * z / tables::ProbScaleLimit;
}

double PixelYToZ(double y, int plotHeight) {
    const double half = plotHeight / 2.0;
    return (half - y) * tables::ProbScaleLimit / half;
}

double LogGradeToPixelX(double grade, double c, int graphWidth) {
    return kLeftX + (graphWidth - 25) * (std::log10(grade) - std::log10(c)) / kDecades;
}

double LogPixelXToGrade(double x, double c, int graphWidth) {
    return std::pow(10.0, std::log10(c) + (x - kLeftX) * kDecades / (graphWidth - 25));
}

double LinearGradeToPixelX(double grade, double c, int graphWidth) {
    return kLeftX + (graphWidth - 25) / kHalfSteps * (2 * grade / c);
}

double LinearPixelXToGrade(double x, double c, int graphWidth) {
    return (x - kLeftX) * kHalfSteps / (graphWidth - 25) * c / 2;
}

// ---- The standard normal distribution -------------------------------------------------------

double NormalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

namespace {

// c[0] r^(N-1) + ... + c[N-1], by Horner's rule.
template <std::size_t N>
double Polynomial(const double (&c)[N], double r) {
    double value = c[0];
    for (std::size_t i = 1; i < N; ++i) value = value * r + c[i];
    return value;
}

// Wichura's coefficients, highest power first: the centre, in r = 0.180625 - q^2 ...
constexpr double kCentreNum[] = {2.5090809287301226727e+3, 3.3430575583588128105e+4,
                                 6.7265770927008700853e+4, 4.5921953931549871457e+4,
                                 1.3731693765509461125e+4, 1.9715909503065514427e+3,
                                 1.3314166789178437745e+2, 3.3871328727963666080e+0};
constexpr double kCentreDen[] = {5.2264952788528545610e+3, 2.8729085735721942674e+4,
                                 3.9307895800092710610e+4, 2.1213794301586595867e+4,
                                 5.3941960214247511077e+3, 6.8718700749205790830e+2,
                                 4.2313330701600911252e+1, 1.0};
// ... the near tail, in r - 1.6 ...
constexpr double kNearNum[] = {7.74545014278341407640e-4, 2.27238449892691845833e-2,
                               2.41780725177450611770e-1, 1.27045825245236838258e+0,
                               3.64784832476320460504e+0, 5.76949722146069140550e+0,
                               4.63033784615654529590e+0, 1.42343711074968357734e+0};
constexpr double kNearDen[] = {1.05075007164441684324e-9, 5.47593808499534494600e-4,
                               1.51986665636164571966e-2, 1.48103976427480074590e-1,
                               6.89767334985100004550e-1, 1.67638483018380384940e+0,
                               2.05319162663775882187e+0, 1.0};
// ... and the far tail, in r - 5.
constexpr double kFarNum[] = {2.01033439929228813265e-7, 2.71155556874348757815e-5,
                              1.24266094738807843860e-3, 2.65321895265761230930e-2,
                              2.96560571828504891230e-1, 1.78482653991729133580e+0,
                              5.46378491116411436990e+0, 6.65790464350110377720e+0};
constexpr double kFarDen[] = {2.04426310338993978564e-15, 1.42151175831644588870e-7,
                              1.84631831751005468180e-5,  7.86869131145613259100e-4,
                              1.48753612908506148525e-2,  1.36929880922735805310e-1,
                              5.99832206555887937690e-1,  1.0};

}  // namespace

// Wichura's rational approximations (algorithm AS 241, PPND16), good to about 1e-16 relative:
// one in q = p - 0.5 for |q| <= 0.425, and two in r = sqrt(-ln(min(p, 1 - p))) for the tails,
// split at r = 5.
double NormalQuantile(double p) {
    if (!(p >= 0 && p <= 1)) return kNaN;
    if (p == 0) return -kInf;
    if (p == 1) return kInf;
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q * Polynomial(kCentreNum, r) / Polynomial(kCentreDen, r);
    }
    const double r = std::sqrt(-std::log(q < 0 ? p : 1 - p));
    const double value = r <= 5 ? Polynomial(kNearNum, r - 1.6) / Polynomial(kNearDen, r - 1.6)
                                : Polynomial(kFarNum, r - 5) / Polynomial(kFarDen, r - 5);
    return q < 0 ? -value : value;
}

// ---- Populations ----------------------------------------------------------------------------

namespace {

// The population whose cumulative curve on the paper is z = (u - u50) / sigmaU, u being
// log10(grade) on the logarithmic axis and the grade on the linear one.
PopulationParameters PopulationFromLine(double u50, double sigmaU, XScale axis) {
    PopulationParameters p;
    if (!std::isfinite(u50) || !std::isfinite(sigmaU) || !(sigmaU > 0)) return p;
    if (axis == XScale::Logarithmic) {
        p.median = std::pow(10.0, u50);
        p.sigmaLog10 = sigmaU;
        p.sigmaLn = sigmaU * std::log(10.0);
        const double s2 = p.sigmaLn * p.sigmaLn;
        p.mean = p.median * std::exp(s2 / 2);
        p.cv = std::sqrt(std::expm1(s2));
        p.valid =
            p.median > 0 && std::isfinite(p.median) && std::isfinite(p.mean) && std::isfinite(p.cv);
    } else {
        p.median = u50;
        p.mean = u50;
        p.sd = sigmaU;
        if (p.mean > 0) p.cv = p.sd / p.mean;
        p.valid = p.mean > 0 && std::isfinite(p.cv);
    }
    return p.valid ? p : PopulationParameters{};
}

double PixelXToGrade(double x, XScale axis, double c, int graphWidth) {
    return axis == XScale::Logarithmic ? LogPixelXToGrade(x, c, graphWidth)
                                       : LinearPixelXToGrade(x, c, graphWidth);
}

// The axis variable of pixel x, without a detour through the grade on the logarithmic axis.
double PixelXToU(double x, XScale axis, double c, int graphWidth) {
    return axis == XScale::Logarithmic ? std::log10(c) + (x - kLeftX) * kDecades / (graphWidth - 25)
                                       : LinearPixelXToGrade(x, c, graphWidth);
}

}  // namespace

SegmentReading ReadSegment(double slope, double intercept, int startX, int endX, XScale axis,
                           double c, int graphWidth, int graphHeight) {
    SegmentReading r;
    const int plotHeight = graphHeight - 35;
    r.gradeFrom = PixelXToGrade(startX, axis, c, graphWidth);
    r.gradeTo = PixelXToGrade(endX, axis, c, graphWidth);
    if (!std::isfinite(slope) || !std::isfinite(intercept) || plotHeight <= 0) return r;
    r.percentFrom = 100 * NormalCdf(PixelYToZ(slope * startX + intercept, plotHeight));
    r.percentTo = 100 * NormalCdf(PixelYToZ(slope * endX + intercept, plotHeight));
    // z grows with grade only where y falls as x grows.
    if (!(slope < 0) || !(c > 0) || graphWidth <= 25) return r;
    const double x50 = (ZToPixelY(0, plotHeight) - intercept) / slope;
    const double x84 = (ZToPixelY(1, plotHeight) - intercept) / slope;
    const double u50 = PixelXToU(x50, axis, c, graphWidth);
    r.population = PopulationFromLine(u50, PixelXToU(x84, axis, c, graphWidth) - u50, axis);
    return r;
}

// ---- Two populations ------------------------------------------------------------------------

namespace {

constexpr double kInflectionLow = 0.05;   // the inflection is sought between 5 % and 95 %
constexpr double kLimbLow = 0.02;         // limb slopes are read between 2 % and 98 %
constexpr double kTransformedCap = 0.95;  // A keeps F / f <= 0.95, B (F - f) / (1 - f) >= 0.05
constexpr double kFlatRatio = 0.6;        // flattest slope / lower limb slope below this: a bend
constexpr double kBetterRatio = 0.5;      // two populations' miss / one line's miss below this
constexpr int kMinPoints = 3;             // points each population's line needs

constexpr const char* kNoBend = "Кривая не изгибается: одна совокупность";
constexpr const char* kNoMiddle = "Нет точек между 5 % и 95 %: перегиб не найти";
constexpr const char* kNoRise = "Совокупности не выделяются: прямая совокупности не поднимается";
constexpr const char* kBadShare = "Доля нижней совокупности должна быть больше 0 и меньше 1";

// The fewest points on the paper strictly between 0 and 1 that can give each population its
// kMinPoints: below and above the split, each side also loses its point nearest to the split, and
// the estimated share is a point's own fraction, so that point goes to neither.
int PointsNeeded(bool estimatedShare) { return 2 * (kMinPoints + 1) + (estimatedShare ? 1 : 0); }

// Why a population is left with too few points, and what to do about it: with fewer points on the
// paper than the split needs, how many it needs; otherwise which population is short.
std::string TooFewPoints(int needed, int have, int lower, int upper, bool usersShare) {
    const std::string start = "Слишком мало точек: ";
    if (have < needed) {
        return start + "для разделения нужно не меньше " + std::to_string(needed) +
               " карманов на графике с накопленной частотой больше 0 и меньше 100 % (сейчас " +
               std::to_string(have) + "). Добавьте границы карманов.";
    }
    const std::string min = std::to_string(kMinPoints);
    if (lower < kMinPoints && upper < kMinPoints) {
        return start + "для нижней совокупности остаётся точек: " + std::to_string(lower) +
               ", для верхней: " + std::to_string(upper) + ", нужно не меньше " + min +
               " для каждой. Добавьте границы карманов в нижней и верхней частях кривой.";
    }
    const bool lowerShort = lower < kMinPoints;
    const std::string side = lowerShort ? "нижней" : "верхней";
    std::string text = start + "для " + side + " совокупности остаётся точек: " +
                       std::to_string(lowerShort ? lower : upper) + ", нужно не меньше " + min +
                       ". Добавьте границы карманов в " + side + " части кривой";
    // The user's share moves points from one population to the other.
    if (usersShare)
        text += lowerShort ? " или увеличьте долю нижней совокупности"
                           : " или уменьшите долю нижней совокупности";
    return text + ".";
}

struct CurvePoint {
    double u = 0;  // log10(bound) or bound
    double f = 0;  // fraction: the data's, or a population's
    double z = 0;  // normal quantile of f
    double w = 1;  // weight in a fit
};

struct Line {
    bool ok = false;
    double a = 0, b = 0;  // z = a + b u
};

// The inverse of the binomial variance of the observed fraction F carried through to the
// quantile z of the fraction it stands for (F itself, F / f or (F - f) / (1 - f); the constant
// factor of the last two is left out): phi(z)^2 / (F (1 - F)), phi without its constant.
double Weight(double z, double observed) {
    const double density = std::exp(-z * z / 2);
    return density * density / (observed * (1 - observed));
}

// Weighted least-squares line z = a + b u through pts[first..last].
Line FitLine(const std::vector<CurvePoint>& pts, int first, int last) {
    Line line;
    if (last - first + 1 < 2) return line;
    double sw = 0, su = 0, sz = 0;
    for (int i = first; i <= last; ++i) {
        sw += pts[i].w;
        su += pts[i].w * pts[i].u;
        sz += pts[i].w * pts[i].z;
    }
    if (!(sw > 0)) return line;
    const double mu = su / sw;
    const double mz = sz / sw;
    double suu = 0, suz = 0;
    for (int i = first; i <= last; ++i) {
        const double du = pts[i].u - mu;
        suu += pts[i].w * du * du;
        suz += pts[i].w * du * (pts[i].z - mz);
    }
    if (!(suu > 0)) return line;
    line.b = suz / suu;
    line.a = mz - line.b * mu;
    line.ok = std::isfinite(line.a) && std::isfinite(line.b);
    return line;
}

Line FitLine(const std::vector<CurvePoint>& pts) {
    return FitLine(pts, 0, static_cast<int>(pts.size()) - 1);
}

// Largest |model(u) - F| over the points, in percentage points.
template <typename Model>
double LargestMiss(const std::vector<CurvePoint>& points, Model model) {
    double miss = 0;
    for (const CurvePoint& p : points) miss = std::max(miss, std::fabs(model(p.u) - p.f) * 100);
    return miss;
}

}  // namespace

Partition PartitionTwoPopulations(const std::vector<double>& bounds,
                                  const std::vector<double>& fractions, XScale axis,
                                  std::optional<double> share) {
    Partition out;
    const int m = static_cast<int>(std::min(bounds.size(), fractions.size())) - 1;

    // Every boundary with a place on the axis; those strictly inside 0..1 also have a z.
    std::vector<CurvePoint> all, inner;
    std::vector<int> innerBin;
    for (int i = 1; i <= m; ++i) {
        const double b = bounds[i];
        const double f = fractions[i];
        if (!std::isfinite(b) || !std::isfinite(f)) continue;
        if (axis == XScale::Logarithmic && !(b > 0)) continue;
        CurvePoint p;
        p.u = axis == XScale::Logarithmic ? std::log10(b) : b;
        p.f = f;
        all.push_back(p);
        if (f > 0 && f < 1) {
            p.z = NormalQuantile(f);
            p.w = Weight(p.z, f);
            inner.push_back(p);
            innerBin.push_back(i);
        }
    }
    const int n = static_cast<int>(inner.size());

    // Local slope dz/du at each inner point.
    const int k = 1 + n / 40;
    std::vector<double> local(n, kNaN);
    for (int j = 0; j < n; ++j) {
        const Line l = FitLine(inner, std::max(0, j - k), std::min(n - 1, j + k));
        if (l.ok) local[j] = l.b;
    }

    int split = -1;  // index in `inner` of the inflection, when the share is estimated
    double f;
    if (share) {
        f = *share;
        if (!(f > 0 && f < 1)) {
            out.reason = kBadShare;
            return out;
        }
    } else {
        double flattest = kInf;
        for (int j = 0; j < n; ++j) {
            if (inner[j].f < kInflectionLow || inner[j].f > 1 - kInflectionLow) continue;
            if (local[j] < flattest) {  // NaN never
                flattest = local[j];
                split = j;
            }
        }
        if (split < 0) {
            out.reason = kNoMiddle;
            return out;
        }
        f = inner[split].f;
    }

    // A from the points below the split, B from those above, each without the split's nearest.
    int lastBelow = -1, firstAbove = n;
    for (int j = 0; j < n; ++j) {
        if (inner[j].f < f) lastBelow = j;
        if (inner[j].f > f && firstAbove == n) firstAbove = j;
    }
    std::vector<CurvePoint> a, b;
    for (int j = 0; j < lastBelow; ++j) {
        CurvePoint p = inner[j];
        p.f = inner[j].f / f;
        if (!(p.f > 0 && p.f <= kTransformedCap)) continue;
        p.z = NormalQuantile(p.f);
        p.w = Weight(p.z, inner[j].f);
        a.push_back(p);
    }
    for (int j = firstAbove + 1; j < n; ++j) {
        CurvePoint p = inner[j];
        p.f = (inner[j].f - f) / (1 - f);
        if (!(p.f >= 1 - kTransformedCap && p.f < 1)) continue;
        p.z = NormalQuantile(p.f);
        p.w = Weight(p.z, inner[j].f);
        b.push_back(p);
    }
    const int lower = static_cast<int>(a.size());
    const int upper = static_cast<int>(b.size());
    if (lower < kMinPoints || upper < kMinPoints) {
        out.reason = TooFewPoints(PointsNeeded(!share), n, lower, upper, share.has_value());
        return out;
    }
    const Line la = FitLine(a);
    const Line lb = FitLine(b);
    if (!la.ok || !lb.ok || !(la.b > 0) || !(lb.b > 0)) {
        out.reason = kNoRise;
        return out;
    }
    const PopulationParameters pa = PopulationFromLine(-la.a / la.b, 1 / la.b, axis);
    const PopulationParameters pb = PopulationFromLine(-lb.a / lb.b, 1 / lb.b, axis);
    if (!pa.valid || !pb.valid) {
        out.reason = kNoRise;
        return out;
    }
    const double misfit = LargestMiss(all, [&](double u) {
        return f * NormalCdf(la.a + la.b * u) + (1 - f) * NormalCdf(lb.a + lb.b * u);
    });

    if (!share) {
        double lowerLimb = 0, upperLimb = 0;
        for (int j = 0; j < n; ++j) {
            if (inner[j].f < kLimbLow || inner[j].f > 1 - kLimbLow || !(local[j] > 0)) continue;
            if (j < split) lowerLimb = std::max(lowerLimb, local[j]);
            if (j > split) upperLimb = std::max(upperLimb, local[j]);
        }
        const bool flat = local[split] < kFlatRatio * std::min(lowerLimb, upperLimb);

        std::vector<CurvePoint> middle;
        for (const CurvePoint& p : inner)
            if (p.f >= kInflectionLow && p.f <= 1 - kInflectionLow) middle.push_back(p);
        const Line one = FitLine(middle);
        const double oneMiss =
            one.ok ? LargestMiss(all, [&](double u) { return NormalCdf(one.a + one.b * u); })
                   : kInf;
        const bool better = misfit < kBetterRatio * oneMiss;
        if (!flat || !better) {
            out.reason = kNoBend;
            return out;
        }
        out.inflection = innerBin[split];
    }

    out.bends = true;
    out.share = f;
    out.lower = pa;
    out.upper = pb;
    out.lower.points = static_cast<int>(a.size());
    out.upper.points = static_cast<int>(b.size());
    out.misfitPercent = misfit;
    return out;
}

// ---- Off the paper --------------------------------------------------------------------------

OffPaper CountOffPaper(const std::vector<double>& weights, const std::vector<double>& contents,
                       int n, const std::vector<double>& bounds,
                       const std::vector<double>& fractions, int m) {
    OffPaper out;
    for (int i = 1; i <= n; ++i) {
        if (contents[i] <= 0) {
            ++out.atOrBelowZeroCount;
            out.atOrBelowZeroWeight += weights[i];
        } else if (m >= 1 && contents[i] > bounds[m]) {
            ++out.aboveLastCount;
            out.aboveLastWeight += weights[i];
        }
    }
    for (int j = 1; j <= m; ++j)
        if (fractions[j] > 0.9998 || fractions[j] < 0.0002) out.clampedBins.push_back(j);
    return out;
}

void CountBeyondAxis(const std::vector<double>& bounds, int m, double low, double high,
                     OffPaper& out) {
    out.leftOfAxis = {};
    out.rightOfAxis = {};
    const auto add = [](BeyondAxis& beyond, double b) {
        beyond.low = beyond.count == 0 ? b : std::min(beyond.low, b);
        beyond.high = beyond.count == 0 ? b : std::max(beyond.high, b);
        ++beyond.count;
    };
    // The ends come from products such as 0,1 x 0,1 x 10, which miss 0,1 in the last bit: a
    // boundary that differs from an end by no more than such rounding stands on the axis.
    constexpr double kRounding = 1e-12;
    const double left = low - std::fabs(low) * kRounding;
    const double right = high + std::fabs(high) * kRounding;
    for (int j = 1; j <= m; ++j) {
        if (bounds[j] < left) add(out.leftOfAxis, bounds[j]);
        if (bounds[j] > right) add(out.rightOfAxis, bounds[j]);
    }
}

}  // namespace graph
