#pragma once

#include <optional>
#include <vector>

namespace graph {

// ---- The axes in their continuous form, as the picture draws them -----------------------------
// The probability axis is linear in the normal quantile z: y = h - h z / 3.54 with h = plotHeight
// / 2 (plotHeight = GraphHeight - 35). The logarithmic axis is linear in log10(grade) over its
// three decades from the coefficient c: x = 55 + (graphWidth - 25) (log10 g - log10 c) / 3. The
// linear axis is linear in grade: x = 55 + (graphWidth - 25) / 122 * 2 g / c.

double ZToPixelY(double z, int plotHeight);
double PixelYToZ(double y, int plotHeight);
double LogGradeToPixelX(double grade, double c, int graphWidth);
double LogPixelXToGrade(double x, double c, int graphWidth);
double LinearGradeToPixelX(double grade, double c, int graphWidth);
double LinearPixelXToGrade(double x, double c, int graphWidth);

// The standard normal distribution: cumulative probability of z, and its inverse for 0 < p < 1.
double NormalCdf(double z);
double NormalQuantile(double p);

enum class Axis { Logarithmic, Linear };

// The parameters of one normal (linear axis) or lognormal (logarithmic axis) population.
struct PopulationParameters {
    bool valid = false;       // false when the line gives no population (flat or rising wrong)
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
SegmentReading ReadSegment(double slope, double intercept, int startX, int endX, Axis axis,
                           double c, int graphWidth, int graphHeight);

// A split of a bent cumulative curve into two populations, from the calculation's numbers.
struct Partition {
    bool bends = false;      // false: the curve does not bend; nothing else is set but `reason`
    const char* reason = ""; // why there is no partition, in Russian, for the user
    double share = 0.0;      // f: the lower population's share, 0..1
    int inflection = 0;      // the bin (1..m) taken as the inflection when the share is estimated
    PopulationParameters lower, upper;  // populations A (below) and B (above)
    double misfitPercent = 0.0;  // largest |f FA + (1 - f) FB - F| over the boundaries, in %
};

// bounds[1..m] the upper bin boundaries, fractions[1..m] the cumulative fractions (element 0 of
// each unused). share: the user's f, or nullopt for the program's estimate (the fraction at the
// flattest point of the curve between 5 % and 95 %).
Partition PartitionTwoPopulations(const std::vector<double>& bounds,
                                  const std::vector<double>& fractions, Axis axis,
                                  std::optional<double> share);

// What fell off the paper in one calculation.
struct OffPaper {
    int atOrBelowZeroCount = 0;   // contents <= 0: below every bin
    double atOrBelowZeroWeight = 0.0;
    int aboveLastCount = 0;       // contents above the last boundary
    double aboveLastWeight = 0.0;
    std::vector<int> clampedBins;  // bins whose fraction is above 0.9998 or below 0.0002
};

// weights and contents in elements 1..n, bounds and fractions in 1..m.
OffPaper CountOffPaper(const std::vector<double>& weights, const std::vector<double>& contents,
                       int n, const std::vector<double>& bounds,
                       const std::vector<double>& fractions, int m);

}  // namespace graph
