// Bytes from libFuzzer as the rows of a fit of populations: contents (small, at or below 0,
// huge, not finite), weights (0, tiny, huge), detection limits and holes, with k, the axis, a
// small bootstrap and a small iteration limit. Besides crashes and sanitizer reports it stops
// on a broken promise: the fit always ends, and a result without a message has only finite
// figures, thresholds and intervals, its populations in rising location.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/mixture.h"

namespace {

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    double Raw() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A number from the bytes: mostly ordinary contents on a few scales, sometimes any double.
double Number(Bytes& bytes) {
    const std::uint8_t kind = bytes.Byte();
    const double mantissa = (bytes.Byte() << 8 | bytes.Byte()) / 65536.0;
    switch (kind % 8) {
        case 0:
            return 0.0;
        case 1:
            return -mantissa;
        case 2:
            return bytes.Raw();
        case 3:
            return mantissa * 1e-6;
        case 4:
            return mantissa * 1e6;
        default:
            return mantissa * 10.0;
    }
}

void Check(bool promise) {
    if (!promise) std::abort();
}

bool Finite(const analysis::Interval& i) {
    return std::isfinite(i.low) && std::isfinite(i.high) && i.low <= i.high;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    analysis::MixtureOptions options;
    options.populations = bytes.Byte() % 5;
    options.axis = bytes.Byte() % 2 ? XScale::Linear : XScale::Logarithmic;
    options.bootstrap = bytes.Byte() % 6;
    options.threads = 1 + bytes.Byte() % 3;
    options.maxIterations = 1 + bytes.Byte() % 64;
    options.seed = bytes.Byte();
    const std::uint8_t flags = bytes.Byte();
    if (flags & 1) {
        std::vector<analysis::MixtureComponent> start;
        const int k = 1 + bytes.Byte() % 4;
        for (int j = 0; j < k; ++j) start.push_back({Number(bytes), Number(bytes), Number(bytes)});
        options.starts.push_back(start);
    }
    analysis::MixtureRows rows;
    while (!bytes.Empty() && rows.contents.size() < 400) {
        rows.contents.push_back(Number(bytes));
        const std::uint8_t weight = bytes.Byte();
        rows.weights.push_back(weight == 255 ? Number(bytes) : weight / 16.0);
        if (flags & 2) rows.limits.push_back(bytes.Byte() % 4 == 0 ? Number(bytes) : 0.0);
        if (flags & 4) rows.holes.push_back(bytes.Byte() % 8);
    }

    const analysis::MixtureResult r = analysis::FitMixture(rows, options);
    Check(!r.cancelled);
    if (!r.problem.empty()) {
        Check(r.k == 0 && r.fit.components.empty() && r.intervals.empty());
        return 0;
    }
    Check(r.k >= 1 && r.k <= analysis::kMaxPopulations);
    Check(static_cast<int>(r.fit.components.size()) == r.k);
    Check(std::isfinite(r.fit.logLikelihood) && std::isfinite(r.fit.bic));
    double previous = -INFINITY;
    for (const auto& c : r.fit.components) {
        Check(std::isfinite(c.location) && std::isfinite(c.sigma) && c.sigma > 0.0);
        Check(c.share >= 0.0 && c.share <= 1.0);
        Check(c.location >= previous);
        previous = c.location;
    }
    for (const auto& f : r.figures) {
        Check(std::isfinite(f.share) && std::isfinite(f.median) && std::isfinite(f.sigmaLn) &&
              std::isfinite(f.sigmaLg) && std::isfinite(f.mean) && std::isfinite(f.sd));
        Check(!f.cv || std::isfinite(*f.cv));
    }
    Check(static_cast<int>(r.thresholds.size()) == r.k - 1);
    for (const auto& t : r.thresholds) {
        Check(!t.value || std::isfinite(*t.value));
        Check(std::isfinite(t.lowerAbove) && std::isfinite(t.upperBelow));
    }
    for (const auto& [k, v] : r.bicOfK)
        Check(std::isfinite(v) && std::isfinite(r.logLikelihoodOfK.at(k)));
    Check(r.bootstrapDone <= r.bootstrapAsked);
    for (const auto& i : r.intervals) {
        Check(Finite(i.share) && Finite(i.median) && Finite(i.sigmaLn) && Finite(i.sigmaLg) &&
              Finite(i.mean) && Finite(i.sd));
        Check(!i.cv || Finite(*i.cv));
    }
    for (const auto& i : r.thresholdIntervals) Check(!i || Finite(*i));
    return 0;
}
