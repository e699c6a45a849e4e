#pragma once

// What velmora-batch --json writes: a small JSON writer that keeps its members in the order they
// were added and writes every number as the shortest text that reads back to the same double,
// and the object of one book.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/mixture.h"
#include "analysis/populations.h"
#include "analysis/topcut.h"
#include "state/dataset.h"

namespace core {
class Workspace;
}

namespace batch {

// The shortest decimal text that reads back to the same double (std::to_chars); "null" for NaN
// and the infinities, which JSON has no numbers for.
std::string JsonNumber(double value);
// A JSON string: the UTF-8 of the text in quotes, with quotes, backslashes and control
// characters escaped.
std::string JsonString(const QString& text);

// One JSON value: a number, a string, true, false, null, an object or an array.
class Json {
  public:
    static Json Number(double value);
    static Json Integer(long long value);
    static Json String(const QString& text);
    static Json Null();
    static Json True();
    static Json False();
    static Json Object();
    static Json Array();

    // A member of an object, after those already there; an element of an array.
    Json& Add(std::string_view key, Json value);
    Json& Add(Json value);

    // Two blanks of indent per level, one member or element per line; an empty object or array
    // as {} or [].
    std::string Text() const;

  private:
    enum class Kind { Scalar, Object, Array };
    Json(Kind kind, std::string scalar) : kind_(kind), scalar_(std::move(scalar)) {}
    void Write(std::string& out, int level) const;

    Kind kind_;
    std::string scalar_;  // the text of a number, string or null
    std::vector<std::string> keys_;
    std::vector<Json> values_;
};

// What the split of a book gave: the partition when one was asked for.
struct SplitOutcome {
    bool asked = false;
    std::optional<graph::Partition> partition;
};

// What --populations gave: the fit of each data set it was made for, the general population
// first, then the samples in data set order. Empty when it was not asked for.
struct MixtureOutcome {
    std::vector<std::pair<DataSetId, analysis::MixtureResult>> fits;
};

// What --top-cut gave: the workbench of each data set it was made for, the general population
// first, then the samples in data set order. Empty when it was not asked for.
struct TopCutOutcome {
    std::vector<std::pair<DataSetId, analysis::TopCutResult>> results;
};

// The "top_cut" object of one workbench: "samples", "weight", "mean", "cv", "max", "caps" (each
// with "cap", "from", "interval" for the populations' threshold, "above_count",
// "above_weight", "mean", "metal_removed_pct", "cv_before", "cv", and with the bootstrap
// "mean_ci" and "moves_mean"), "deciles", "percentiles" 91..100, "halves" of the top
// percentile, "rules", "cumulative_cv", "bootstrap" and "mean_ci" (null without the
// bootstrap); or "problem" when there is nothing to show (see the manual page).
Json TopCutJson(const analysis::TopCutResult& result);

// The "populations" object of one fit: "k", "log_likelihood", "bic" by k, "starts_at_best",
// "components" in rising median (or mean) and "thresholds", intervals [low, high] or null
// without the bootstrap; or "problem" when there is no fit (see the manual page).
Json MixtureJson(const analysis::MixtureResult& result);

// The object of one book after its calculation: "book" (as given), "rows", "n", "weight",
// "mean", "sd", "cv", "min", "q1", "median", "q3", "max", "skipped" {"missing", "trimmed",
// "filtered"}, "composites" {"length", "count", "dropped"} when they were made, "off_paper",
// "classes" and "split" (see the manual page), then with --populations "populations", with
// --top-cut "top_cut" and, for samples, "sets" {"2": {"populations": …, "top_cut": …}, "3": …}.
// The figures are the general population's.
Json BookJson(const QString& book, const core::Workspace& workspace, const SplitOutcome& split,
              const MixtureOutcome& mixture = {}, const TopCutOutcome& topCut = {});
// The object of a book that failed: "book" and "error", the message.
Json BookErrorJson(const QString& book, const QString& message);

}  // namespace batch
