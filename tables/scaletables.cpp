#include "tables/scaletables.h"

#include <array>
#include <cmath>

namespace tables {

namespace {

// Probabilities in units of 0.0001 (so each entry is the double nearest its short decimal),
// in six runs of equal steps; a run's last value is the next run's first.
struct ProbRun {
    int from;  // in 0.0001
    int to;
    int step;
};
constexpr std::array<ProbRun, 6> kProbRuns = {{
    {5000, 9500, 100},
    {9500, 9700, 50},
    {9700, 9900, 20},
    {9900, 9950, 10},
    {9950, 9990, 5},
    {9990, 9998, 1},
}};

// Standard normal quantile of each probability, rounded to 9 decimals.
constexpr std::array<double, kNormEntries> kQuantiles = {
    0.000000000, 0.025068908, 0.050153583, 0.075269862, 0.100433721, 0.125661347, 0.150969215,
    0.176374165, 0.201893479, 0.227544977, 0.253347103, 0.279319034, 0.305480788, 0.331853346,
    0.358458793, 0.385320466, 0.412463129, 0.439913166, 0.467698799, 0.495850347, 0.524400513,
    0.553384720, 0.582841507, 0.612812991, 0.643345405, 0.674489750, 0.706302563, 0.738846849,
    0.772193214, 0.806421247, 0.841621234, 0.877896295, 0.915365088, 0.954165253, 0.994457883,
    1.036433389, 1.080319341, 1.126391129, 1.174986792, 1.226528120, 1.281551566, 1.340755034,
    1.405071560, 1.475791028, 1.554773595, 1.644853627, 1.695397710, 1.750686071, 1.811910673,
    1.880793608, 1.911035648, 1.943133751, 1.977368428, 2.014090812, 2.053748911, 2.096927429,
    2.144410621, 2.197286377, 2.257129244, 2.326347874, 2.365618127, 2.408915546, 2.457263390,
    2.512144328, 2.575829304, 2.612054141, 2.652069808, 2.696844261, 2.747781385, 2.807033768,
    2.878161739, 2.967737925, 3.090232306, 3.121389149, 3.155906758, 3.194651054, 3.238880118,
    3.290526731, 3.352794781, 3.431614404, 3.540083799,
};

// Percent labels of the probability axis, symmetric about 50.
constexpr std::array<double, kProbLabelEntries> kProbLabels = {
    0.02, 0.05, 0.1, 0.2, 0.5, 1,  2,  3,  4,  5,    10,   20,   30,    40,    50,
    60,   70,   80,  90,  95,  96, 97, 98, 99, 99.5, 99.8, 99.9, 99.95, 99.98,
};

}  // namespace

void BuildNormalTables(std::vector<double>& normProb, std::vector<double>& normQuantile,
                       std::vector<double>& probAxisLabels) {
    normProb.assign(kNormTableLength, 0.0);
    normQuantile.assign(kNormTableLength, 0.0);
    probAxisLabels.assign(kNormTableLength, 0.0);

    int k = 1;
    for (const ProbRun& run : kProbRuns) {
        // Each run starts where the one before ended; that value is stored only once.
        for (int units = (k == 1 ? run.from : run.from + run.step); units <= run.to;
             units += run.step) {
            normProb[k++] = units / 10000.0;
        }
    }
    for (int i = 0; i < kNormEntries; ++i) normQuantile[i + 1] = kQuantiles[i];
    for (int i = 0; i < kProbLabelEntries; ++i) probAxisLabels[i + 1] = kProbLabels[i];
}

void BuildTickTables(std::vector<double>& tickValue, std::vector<double>& logTick) {
    tickValue.assign(kTickTableLength, 0.0);
    logTick.assign(kTickTableLength, 0.0);

    // Ticks in units of 0.001, so that each is the double nearest its short decimal.
    double decadeUnits = 1.0;  // 10^n
    for (int n = 0; n < 4; ++n, decadeUnits *= 10.0) {
        const int start = 1 + 65 * n;
        for (int m = 0; m < 40; ++m) tickValue[start + m] = (10 + m) * decadeUnits / 1000.0;
        for (int m = 0; m < 25; ++m)
            tickValue[start + 40 + m] = (50 + 2 * m) * decadeUnits / 1000.0;
    }
    tickValue[kTickEntries] = 100.0;

    for (int i = 1; i <= kTickEntries; ++i) {
        logTick[i] = std::round(std::log10(tickValue[i]) * 1e9) / 1e9;
    }
}

}  // namespace tables
