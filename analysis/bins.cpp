#include "analysis/bins.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "analysis/calcmessages.h"
#include "platform/convert.h"
#include "platform/grid.h"

namespace analysis {
namespace {

const QString kNumberHeader = QStringLiteral("№");
const QString kBoundsHeader = QStringLiteral("Границы");

bool HoldsBound(const platform::Grid& grid, int row) { return !grid.Store().IsEmpty(1, row); }

void WriteHeaders(platform::Grid& grid) {
    grid.SetCell(0, 0, kNumberHeader);
    grid.SetCell(1, 0, kBoundsHeader);
}

// The double nearest digits x 10^exponent, NaN when no double holds it.
double DecimalValue(long long digits, long long exponent) {
    const std::string text = std::to_string(digits) + 'e' + std::to_string(exponent);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

// Floor division and its remainder, for negative numerators too.
long long FloorDiv(long long a, long long b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The ladder's boundaries are numbered through all decades: g = d * p + i is the i-th value of
// the decade from 10^d on.
struct Ladder {
    const std::vector<int>& mantissas;  // times 10
    long long Size() const { return static_cast<long long>(mantissas.size()); }
    double Value(long long g) const {
        const long long d = FloorDiv(g, Size());
        return DecimalValue(mantissas[static_cast<size_t>(g - d * Size())], d - 1);
    }
};

// The ladder value at or just below `smallest` and the first one at or above `largest`.
std::pair<long long, long long> LadderSpan(const Ladder& ladder, double smallest, double largest) {
    const long long p = ladder.Size();
    // log10 may land one decade off at a power of ten: the guesses are corrected by comparing
    // the exact values. A value that no double holds is NaN and ends a walk.
    long long g = static_cast<long long>(std::floor(std::log10(smallest))) * p + p - 1;
    while (ladder.Value(g) > smallest) --g;
    while (ladder.Value(g + 1) <= smallest) ++g;
    const long long first = g;
    g = std::max(static_cast<long long>(std::floor(std::log10(largest))) * p, first);
    while (g > first && ladder.Value(g - 1) >= largest) --g;
    while (ladder.Value(g) < largest) ++g;
    return {first, g};
}

struct LinearStep {
    int mantissa = 1;  // 1, 2 or 5
    long long exponent = 0;
    long long count = 0;  // boundaries up to the first multiple at or above the largest content
};

// The 1, 2 or 5 x 10^k step whose count is nearest to `classes`; the finer one on a tie.
LinearStep NearestStep(double largest, int classes) {
    const long long k0 =
        static_cast<long long>(std::floor(std::log10(largest) - std::log10(classes)));
    LinearStep best;
    long long bestMiss = std::numeric_limits<long long>::max();
    for (long long k = k0 - 1; k <= k0 + 1; ++k) {
        for (const int m : {1, 2, 5}) {
            const double guess = std::ceil(largest / (m * std::pow(10.0, static_cast<double>(k))));
            if (!(guess >= 1 && guess <= 1e9)) continue;
            auto count = static_cast<long long>(guess);
            while (count > 1 && DecimalValue((count - 1) * m, k) >= largest) --count;
            while (DecimalValue(count * m, k) < largest) ++count;
            const long long miss = std::llabs(count - classes);
            if (miss < bestMiss) {
                bestMiss = miss;
                best = {m, k, count};
            }
        }
    }
    return best;
}

const std::vector<std::vector<int>>& Ladders() {
    // Round values of one decade, times 10, spread about evenly on the logarithmic axis.
    static const std::vector<std::vector<int>> ladders = {
        {10},
        {10, 30},
        {10, 20, 50},
        {10, 20, 30, 50},
        {10, 15, 25, 40, 60},
        {10, 15, 20, 30, 50, 70},
        {10, 12, 15, 20, 25, 30, 40, 50, 60, 80},
        {10, 11, 12, 14, 16, 18, 20, 22, 25, 28, 32, 36, 40, 45, 50, 56, 63, 71, 80, 90},
    };
    return ladders;
}

// The refusal of the text of a data cell that is no number.
[[noreturn]] void ThrowNotNumber(const platform::Grid& data, int col, const QString& name, int row,
                                 const QString& dataSet, QChar separator) {
    const QString text = data.Cell(col, row);
    QString platformText;
    try {
        platform::StrToFloat(text, separator);
    } catch (const platform::Error& e) {
        platformText = e.Text();
    }
    throw platform::Error(
        NotNumberMessage(CellPlace(dataSet, kDataGridName, row, name), text, platformText));
}

// Rows 1..n of one column of a data grid, read in the locale, in elements 1..n; a text that is
// no number is refused with a message naming the data set, the grid, the row and the column.
std::vector<double> ReadDataColumn(const platform::Grid& data, int col, const QString& name, int n,
                                   const QString& dataSet) {
    n = std::max(n, 0);
    std::vector<double> values(static_cast<size_t>(n) + 1, 0.0);
    const QChar separator = platform::DecimalSeparator();
    const int read = data.Store().ReadNumbers(col, 1, n, separator, values.data() + 1);
    if (read < n) ThrowNotNumber(data, col, name, read + 1, dataSet, separator);
    return values;
}

}  // namespace

void RenumberBins(platform::Grid& grid, int row, int& binCount) {
    const platform::CellStore& store = grid.Store();
    grid.BeginUpdate();
    for (int i = 1; i < store.StoredRows(0); ++i) {
        if (!store.IsEmpty(0, i)) grid.SetCell(0, i, QString());
    }

    // The last row holding a boundary with an empty row below it, among all stored rows.
    int last = 0;
    for (int i = store.StoredRows(1) - 1; i >= 1; --i) {
        if (HoldsBound(grid, i) && !HoldsBound(grid, i + 1)) {
            last = i;
            break;
        }
    }
    const int numbered = (last > 0 && HoldsBound(grid, row)) ? last - 1 : last;

    binCount = numbered + 1;
    for (int i = 1; i <= binCount; ++i) grid.SetCell(0, i, platform::IntToStr(i));
    grid.SetRowCount(numbered + 3);
    grid.EndUpdate();
}

void GeneralBinsSelectCell(platform::Grid& grid, int col, int row, int& binCount) {
    WriteHeaders(grid);
    if (col != 1) return;
    if (!HoldsBound(grid, row) && !HoldsBound(grid, row + 1)) {
        if (row == 1) return;
        if (row + 2 == grid.RowCount()) return;
        const bool firstTwoHold = HoldsBound(grid, 1) && HoldsBound(grid, 2);
        const bool firstTwoEmpty = !HoldsBound(grid, 1) && !HoldsBound(grid, 2);
        if (row > 1 && firstTwoHold && row < binCount) {
            // renumber without touching the columns
        } else if (row > 1 && firstTwoEmpty) {
            return;
        } else if (row != binCount) {
            grid.SetColCount(2);
        }
    }
    RenumberBins(grid, row, binCount);
}

void SampleBinsSelectCell(platform::Grid& grid, int col, int row, int& binCount) {
    WriteHeaders(grid);
    if (col != 1) return;
    if (row >= binCount) grid.SetColCount(2);
    RenumberBins(grid, row, binCount);
}

int LastTypedBin(const platform::Grid& grid, int binCount) {
    for (int k = binCount; k >= 1; --k) {
        if (!grid.Cell(1, k).trimmed().isEmpty()) return k;
    }
    return 0;
}

std::vector<double> ReadBinBounds(const platform::Grid& grid, int binCount,
                                  const QString& dataSet) {
    const int m = LastTypedBin(grid, binCount);
    if (m == 0) throw platform::Error(NoBoundsMessage(dataSet));
    std::vector<double> bounds(static_cast<size_t>(m) + 1, 0.0);
    for (int k = 1; k <= m; ++k) {
        const QString text = grid.Cell(1, k);
        try {
            bounds[k] = platform::StrToFloat(text);
        } catch (const platform::Error& e) {
            if (text.trimmed().isEmpty())
                throw platform::Error(MissingBoundMessage(dataSet, k, e.Text()));
            throw platform::Error(NotNumberMessage(
                CellPlace(dataSet, kBinGridName, k, kBoundaryColumn), text, e.Text()));
        }
        if (k > 1 && !(bounds[k] > bounds[k - 1])) {
            throw platform::Error(BoundNotRisingMessage(dataSet, k, text, grid.Cell(1, k - 1)));
        }
    }
    return bounds;
}

void CopyBins(const platform::Grid& source, int sourceCount, platform::Grid& target,
              int& targetCount) {
    // The empty rows at the end of the general population's count are not copied; an empty grid
    // still copies its first row, so that the sample keeps a bin.
    sourceCount = std::max(LastTypedBin(source, sourceCount), 1);
    target.BeginUpdate();
    target.SetColCount(2);
    target.SetRowCount(sourceCount + 1);
    targetCount = sourceCount;
    for (int k = 1; k <= sourceCount; ++k) {
        target.SetCell(0, k, platform::IntToStr(k));
        target.SetCell(1, k, source.Cell(1, k));
    }
    target.EndUpdate();
}

const std::vector<int>& ClassesPerDecadeChoices() {
    static const std::vector<int> choices = [] {
        std::vector<int> counts;
        for (const auto& ladder : Ladders()) counts.push_back(static_cast<int>(ladder.size()));
        return counts;
    }();
    return choices;
}

const std::vector<int>& DecadeLadder(int perDecade) {
    const std::vector<std::vector<int>>& ladders = Ladders();
    size_t best = 0;
    for (size_t i = 1; i < ladders.size(); ++i) {
        const auto miss = [perDecade](const std::vector<int>& l) {
            return std::abs(static_cast<int>(l.size()) - perDecade);
        };
        if (miss(ladders[i]) <= miss(ladders[best])) best = i;
    }
    return ladders[best];
}

ContentSpan ContentsAboveZero(const std::vector<double>& contents, int n, const QString& dataSet) {
    n = std::clamp(n, 0, static_cast<int>(contents.size()) - 1);
    ContentSpan span{std::numeric_limits<double>::infinity(), 0.0};
    for (int i = 1; i <= n; ++i) {
        const double c = contents[static_cast<size_t>(i)];
        if (!(c > 0)) continue;  // at or below 0: in no bin
        span.smallest = std::min(span.smallest, c);
        span.largest = std::max(span.largest, c);
    }
    if (!(span.largest > 0)) throw platform::Error(NoContentAboveZeroMessage(dataSet, n));
    return span;
}

std::vector<double> BinsFromContents(const std::vector<double>& contents, int n, XScale scale,
                                     int classes, const QString& dataSet) {
    classes = std::max(classes, 1);
    const ContentSpan span = ContentsAboveZero(contents, n, dataSet);
    const double smallest = span.smallest;
    const double largest = span.largest;
    const bool logarithmic = scale == XScale::Logarithmic;
    const auto tooMany = [&](long long count) {
        return platform::Error(
            TooManyDataBinsMessage(dataSet, count, kMaxDataBins, smallest, largest, logarithmic));
    };

    std::vector<double> bounds(1, 0.0);
    if (logarithmic) {
        const Ladder ladder{DecadeLadder(classes)};
        const auto [first, last] = LadderSpan(ladder, smallest, largest);
        if (last - first + 1 > kMaxDataBins) throw tooMany(last - first + 1);
        for (long long g = first; g <= last; ++g) bounds.push_back(ladder.Value(g));
    } else {
        const LinearStep step = NearestStep(largest, classes);
        if (step.count > kMaxDataBins) throw tooMany(step.count);
        for (long long i = 1; i <= step.count; ++i)
            bounds.push_back(DecimalValue(i * step.mantissa, step.exponent));
    }

    // Contents near the ends of the doubles give boundaries that no double holds, or only a
    // subnormal one that cannot be written short.
    for (size_t k = 1; k < bounds.size(); ++k) {
        if (!std::isnormal(bounds[k]) || !(bounds[k] > bounds[k - 1]))
            throw platform::Error(DataBinsOutOfRangeMessage(dataSet, smallest, largest));
    }
    if (bounds.size() < 2 || bounds.back() < largest || (logarithmic && bounds[1] > smallest))
        throw platform::Error(DataBinsOutOfRangeMessage(dataSet, smallest, largest));
    return bounds;
}

std::vector<double> ReadContents(const platform::Grid& data, int n, const QString& dataSet) {
    return ReadDataColumn(data, 2, kContentColumn, n, dataSet);
}

std::vector<double> ReadWeights(const platform::Grid& data, int n, const QString& dataSet) {
    return ReadDataColumn(data, 1, kWeightColumn, n, dataSet);
}

void ReadDataRows(const platform::Grid& data, int n, const QString& dataSet, double* weights,
                  double* contents) {
    n = std::max(n, 0);
    const QChar separator = platform::DecimalSeparator();
    const platform::CellStore& cells = data.Store();
    const int weightsRead = cells.ReadNumbers(1, 1, n, separator, weights);
    // Past a bad weight only the contents of the rows before it count.
    const int contentsRead = cells.ReadNumbers(2, 1, weightsRead, separator, contents);
    if (contentsRead < weightsRead)
        ThrowNotNumber(data, 2, kContentColumn, contentsRead + 1, dataSet, separator);
    if (weightsRead < n)
        ThrowNotNumber(data, 1, kWeightColumn, weightsRead + 1, dataSet, separator);
}

int BestLogExponent(const std::vector<double>& weights, const std::vector<double>& contents, int n,
                    std::optional<int> current) {
    n = std::min(std::max(n, 0), static_cast<int>(std::min(weights.size(), contents.size())) - 1);
    // Each content x > 0 falls in the decade d with 10^d <= x < 10^(d+1) and lies in the ranges
    // of k = d - 2 .. d; exactly at 10^d also in that of k = d - 3. The weights are summed by
    // decade, apart for the contents exactly at a power of ten, with decade d in element
    // d - kLowest.
    constexpr int kLowest = -330;  // below the smallest double
    constexpr int kHighest = 310;  // above the largest
    std::vector<double> inDecade(kHighest - kLowest + 1, 0.0);
    std::vector<double> atPower(kHighest - kLowest + 1, 0.0);
    const auto power = [](int d) { return DecimalValue(1, d); };  // NaN beyond the doubles
    int first = kHighest;
    int last = kLowest;
    double smallest = 0.0;
    double largest = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double x = contents[static_cast<size_t>(i)];
        if (!(x > 0) || !std::isfinite(x)) continue;
        // log10 may land one decade off next to a power of ten: the exact values decide.
        int d = static_cast<int>(std::floor(std::log10(x)));
        while (d > kLowest && x < power(d)) --d;
        while (d < kHighest && power(d + 1) <= x) ++d;
        inDecade[static_cast<size_t>(d - kLowest)] += weights[static_cast<size_t>(i)];
        if (x == power(d))
            atPower[static_cast<size_t>(d - kLowest)] += weights[static_cast<size_t>(i)];
        if (first > last) smallest = largest = x;
        smallest = std::min(smallest, x);
        largest = std::max(largest, x);
        first = std::min(first, d);
        last = std::max(last, d);
    }
    if (first > last) return current.value_or(0);

    const auto held = [&](int k) {  // the decades rising, then the power at the top
        double sum = 0.0;
        for (int d = std::max(k, first); d <= std::min(k + 2, last); ++d)
            sum += inDecade[static_cast<size_t>(d - kLowest)];
        if (k + 3 >= first && k + 3 <= last) sum += atPower[static_cast<size_t>(k + 3 - kLowest)];
        return sum;
    };
    const double middle = (std::log10(smallest) + std::log10(largest)) / 2;
    const auto offCentre = [middle](int k) { return std::fabs(k + 1.5 - middle); };
    int best = first - 3;
    double bestHeld = held(best);
    for (int k = first - 2; k <= last; ++k) {
        const double h = held(k);
        if (h > bestHeld || (h == bestHeld && offCentre(k) < offCentre(best))) {
            best = k;
            bestHeld = h;
        }
    }
    if (current && *current >= first - 3 && *current <= last && held(*current) == bestHeld)
        return *current;
    return best;
}

bool HoldsAnyBound(const platform::Grid& grid) {
    const platform::CellStore& store = grid.Store();
    for (int i = 1; i < store.StoredRows(1); ++i) {
        if (!store.IsEmpty(1, i) && !grid.Cell(1, i).trimmed().isEmpty()) return true;
    }
    return false;
}

void FillBins(platform::Grid& grid, const std::vector<double>& bounds, int& binCount) {
    const int m = static_cast<int>(bounds.size()) - 1;
    grid.BeginUpdate();
    WriteHeaders(grid);
    for (int i = m + 1; i < grid.Store().StoredRows(1); ++i) {
        if (!grid.Store().IsEmpty(1, i)) grid.SetCell(1, i, QString());
    }
    for (int k = 1; k <= m; ++k) grid.SetCell(1, k, platform::FloatToStr(bounds[k]));
    grid.SetColCount(2);
    // As when the user selects one of the boundaries: the count is the last boundary's row.
    RenumberBins(grid, 1, binCount);
    grid.EndUpdate();
}

}  // namespace analysis
