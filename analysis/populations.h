#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/scale.h"

namespace graph {

// ---- The axes in their continuous form, as the picture draws them -----------------------------
// The probability axis is linear in the normal quantile z: y = h - h z / 3.54 with h = plotHeight
// / 2 (plotHeight = GraphHeight - 35). The logarithmic axis is linear in log10(grade) over its
// three decades from the coefficient c: x = 55 + (graphWidth - 25) (log10 g - log10 c) / 3. The
// linear axis is linear in grade: x = 55 + (graphWidth - 25) / 122 * 2 g / c. Grade c sits at
// x = 55 on the logarithmic axis and 1000 c at graphWidth + 30; grade 0 at x = 55 on the linear.
// Each mapping is followed by its inverse.

double ZToPixelY(double z, int plotHeight);
double PixelYToZ(double y, int plotHeight);
double LogGradeToPixelX(double grade, double c, int graphWidth);
double LogPixelXToGrade(double x, double c, int graphWidth);
double LinearGradeToPixelX(double grade, double c, int graphWidth);
double LinearPixelXToGrade(double x, double c, int graphWidth);

// The standard normal distribution: cumulative probability of z, and its inverse for 0 < p < 1
// (-inf at 0, +inf at 1, NaN outside 0..1).
double NormalCdf(double z);
double NormalQuantile(double p);

// The parameters of one normal (linear axis) or lognormal (logarithmic axis) population.
struct PopulationParameters {
    bool valid = false;       // false when the line gives no population: z does not grow with grade
                              // (flat, or y growing with x), a result is not finite, or on the
                              // linear axis the mean is not above 0; then every number is 0
    double median = 0.0;      // grade at 50 %; the mean on the linear axis
    double mean = 0.0;        // lognormal: median x exp(sigmaLn^2 / 2); linear: = median
    double sigmaLog10 = 0.0;  // logarithmic axis only
    double sigmaLn = 0.0;     // logarithmic axis only: sigmaLog10 x ln 10
    double sd = 0.0;          // linear axis only: standard deviation in grade units
    double cv = 0.0;          // lognormal: sqrt(exp(sigmaLn^2) - 1); linear: sd / mean
    int points = 0;           // points a fit used (partition only)
};

// What a fitted segment says, read back through the continuous axes.
struct SegmentReading {
    double gradeFrom = 0.0, gradeTo = 0.0;      // grades at the two drag ends
    double percentFrom = 0.0, percentTo = 0.0;  // cumulative percent of the line there
    PopulationParameters population;
};

// Reads the line y = slope x + intercept (pixels) drawn between the drag ends startX and endX.
// The median is the grade where the line crosses z = 0 (50 %); sigma in axis units is the step
// from there to the grade where it reaches z = 1 (84.13 %): log10 of grades on the logarithmic
// axis, grades on the linear one. graphHeight is GraphHeight (the plot height is 35 less).
SegmentReading ReadSegment(double slope, double intercept, int startX, int endX, XScale axis,
                           double c, int graphWidth, int graphHeight);

// A split of a bent cumulative curve into two populations, from the calculation's numbers.
struct Partition {
    bool bends = false;  // true: the curve was split; false: nothing is set but `reason`
    std::string reason;  // why there is no partition and what to do, in Russian (UTF-8)
    double share = 0.0;  // f: the lower population's share, 0..1
    int inflection = 0;  // the bin (1..m) taken as the inflection; 0 with the user's share
    PopulationParameters lower, upper;  // populations A (below) and B (above), with `points`
    double misfitPercent = 0.0;         // largest |f FA + (1 - f) FB - F| over the boundaries, in %
};

// bounds[1..m] the upper bin boundaries (rising), fractions[1..m] the cumulative fractions
// (element 0 of each unused). share: the user's f, or nullopt for the program's estimate (the
// fraction at the flattest point of the curve between 5 % and 95 %). The axis variable u is
// log10(bound) on the logarithmic axis (boundaries at or below 0 are left out) and the bound on
// the linear one; z is the normal quantile of a fraction.
//
// Points below the split give A at F / f, points above it B at (F - f) / (1 - f); the split's
// nearest point on each side is left out, and so are A's points above 0.95 and B's below 0.05
// (there the other population still weighs), and fractions of 0 and 1. Each population is a
// least-squares line of z on u weighted by the binomial precision of its point, phi(z)^2 /
// (F (1 - F)): the sparse tails and the points next to the split count little.
//
// With the estimated share the curve must bend, or `bends` is false. The local slope dz/du at a
// point is a weighted least-squares line over it and its k = 1 + n / 40 neighbours on each side
// (n the points strictly inside 0..1). The curve bends when both hold:
//  - the flattest local slope is under 0.6 of the lower of the two limbs' slopes, each limb's
//    slope being the steepest local slope on that side among the points from 2 % to 98 %;
//  - the two populations miss the data by less than half of what one line misses (a weighted
//    least-squares line through the points from 5 % to 95 %), both as largest misses in %.
// Each test stops what the other lets through: in a sparse sample of one population some local
// slope looks flat by chance, and one population curving one way (a normal one on the
// logarithmic axis) is fitted better by two lines though it has no flat stretch. A share the
// user gives is the user's decision and is not judged. Without a partition `reason` is one of: the
// curve does not bend; no point between 5 % and 95 %; fewer than 3 points left for A or for B (with
// how many bins the split needs, or which population is short, and what to do); a population
// whose line does not rise; a share of the user's not strictly between 0 and 1.
Partition PartitionTwoPopulations(const std::vector<double>& bounds,
                                  const std::vector<double>& fractions, XScale axis,
                                  std::optional<double> share);

// The boundaries beyond one end of the X axis: how many, and the smallest and the largest of
// them (both 0 when there are none).
struct BeyondAxis {
    int count = 0;
    double low = 0.0;
    double high = 0.0;
};

// What fell off the paper in one calculation.
struct OffPaper {
    int atOrBelowZeroCount = 0;  // contents <= 0: below every bin
    double atOrBelowZeroWeight = 0.0;
    int aboveLastCount = 0;  // contents above the last boundary
    double aboveLastWeight = 0.0;
    std::vector<int> clampedBins;  // bins whose fraction is above 0.9998 or below 0.0002
    // Boundaries the X axis in force has no place for: their points stand on its left or right
    // edge.
    BeyondAxis leftOfAxis;
    BeyondAxis rightOfAxis;
};

// weights and contents in elements 1..n, bounds and fractions in 1..m.
OffPaper CountOffPaper(const std::vector<double>& weights, const std::vector<double>& contents,
                       int n, const std::vector<double>& bounds,
                       const std::vector<double>& fractions, int m);

// Fills leftOfAxis and rightOfAxis of `out` from the boundaries bounds[1..m]: those below `low`
// and those above `high`, the grades the axis places (PlacedGradesOf), by more than the rounding
// of a double (a relative 1e-12): 0,1 stays on the axis that starts at 0,1 x 0,1 x 10.
void CountBeyondAxis(const std::vector<double>& bounds, int m, double low, double high,
                     OffPaper& out);

}  // namespace graph
