/*
 * Turns the figures of one book into an indented JSON document. The helpers build a tree of Json
 * values: a scalar holds text already formatted by JsonNumber or JsonString, while an object or
 * array holds its children in the order they were added. BookJson gathers the subtrees for
 * classes, split, populations and top cut by moving them into one object, and BookErrorJson gives
 * a short object with a message instead. Layout is decided only when Text walks the finished tree
 * through Write. Where figures are lacking, the output carries a problem or reason text, a null,
 * or no key at all, depending on the part.
 */
#include "batch/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/workspace.h"

namespace batch {

// JSON has no NaN or infinity, so a non-finite value becomes null and the document stays
// parseable. Finite values go through to_chars, which gives the shortest text that reads back as
// the same double and ignores the locale, so the separator is a point even where the user's locale
// has a comma: 0.1 gives "0.1", 100000 gives "1e+05".
std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    // The shortest form of a double takes at most 24 characters, as in "-2.2250738585072014e-308",
    // so 32 are enough and the error code needs no check.
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero; the end of the text is result.ptr, so the string must
    // be built from the range.
    return std::string(buffer, result.ptr);
}

// Returns the text with its quotes, ready to be written as it is. The loop runs over UTF-8 bytes,
// and the bytes of non-ASCII letters pass through unescaped, so Cyrillic names stay readable in
// the output.
std::string JsonString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string out = "\"";
    for (const char c : utf8) {
        // Where char is signed, the bytes of a multi-byte UTF-8 letter are negative and would pass
        // the test for less than 0x20; the unsigned copy keeps them out of the control-character
        // branch.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// Scalars are formatted here, once, and Write only appends them. Text from outside must therefore
// come in through String, which quotes and escapes it.
Json Json::Number(double value) { return Json(Kind::Scalar, JsonNumber(value)); }
Json Json::Integer(long long value) { return Json(Kind::Scalar, std::to_string(value)); }
Json Json::String(const QString& text) { return Json(Kind::Scalar, JsonString(text)); }
Json Json::Null() { return Json(Kind::Scalar, "null"); }
Json Json::True() { return Json(Kind::Scalar, "true"); }
Json Json::False() { return Json(Kind::Scalar, "false"); }
Json Json::Object() { return Json(Kind::Object, {}); }
Json Json::Array() { return Json(Kind::Array, {}); }

// For objects: keys_ and values_ grow together, and Write pairs them by index. A key is not looked
// up first, so adding the same one twice writes it twice. The returned reference lets calls be
// chained.
Json& Json::Add(std::string_view key, Json value) {
    keys_.emplace_back(key);
    values_.push_back(std::move(value));
    return *this;
}

// For arrays only: no key is stored, so using it on an object would leave keys_ shorter than
// values_ and break the pairing by index in Write.
Json& Json::Add(Json value) {
    values_.push_back(std::move(value));
    return *this;
}

// The root starts at level 0, and the final newline is added here and not in Write, which also
// runs for nested values.
std::string Json::Text() const {
    std::string out;
    Write(out, 0);
    out += '\n';
    return out;
}

// Appends this value at the current position: the caller has already written the indent and the
// key, so the opening bracket stays on the same line. Children are indented by 2 * (level + 1)
// blanks and the closing bracket by 2 * level. An object with a = 1 at level 0 gives "{", then two
// blanks and "a": 1, then "}" at the margin.
void Json::Write(std::string& out, int level) const {
    if (kind_ == Kind::Scalar) {
        out += scalar_;
        return;
    }
    const bool object = kind_ == Kind::Object;
    // An empty container is closed on its own line at once; the code below would put a line break
    // between the brackets.
    if (values_.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    out += object ? '{' : '[';
    const std::string indent(static_cast<std::size_t>(2 * (level + 1)), ' ');
    for (std::size_t i = 0; i < values_.size(); ++i) {
        // The comma goes before each element but the first, so none trails after the last, which
        // JSON forbids.
        out += i == 0 ? "\n" : ",\n";
        out += indent;
        if (object) {
            out += JsonString(QString::fromStdString(keys_[i]));
            out += ": ";
        }
        values_[i].Write(out, level + 1);
    }
    out += '\n';
    out += std::string(static_cast<std::size_t>(2 * level), ' ');
    out += object ? '}' : ']';
}

namespace {

Json OffPaperJson(const graph::OffPaper& o) {
    Json clamped = Json::Array();
    for (int bin : o.clampedBins) clamped.Add(Json::Integer(bin));
    Json json = Json::Object();
    json.Add("at_or_below_zero", Json::Integer(o.atOrBelowZeroCount))
        .Add("at_or_below_zero_weight", Json::Number(o.atOrBelowZeroWeight))
        .Add("above_last", Json::Integer(o.aboveLastCount))
        .Add("above_last_weight", Json::Number(o.aboveLastWeight))
        .Add("clamped_bins", std::move(clamped));
    // Boundaries the axis has no place for, drawn on its edges: how many and from where to where.
    for (const auto& [key, side] :
         {std::pair{"left_of_axis", &o.leftOfAxis}, std::pair{"right_of_axis", &o.rightOfAxis}}) {
        Json beyond = Json::Object();
        beyond.Add("count", Json::Integer(side->count));
        // With a count of zero there are no limits to report, so low and high are left out and a
        // reader must look at the count first.
        if (side->count > 0)
            beyond.Add("low", Json::Number(side->low)).Add("high", Json::Number(side->high));
        json.Add(key, std::move(beyond));
    }
    return json;
}

Json ClassesJson(const analysis::Classes& classes) {
    Json json = Json::Array();
    for (const analysis::ClassRow& row : classes.rows) {
        Json c = Json::Object();
        c.Add("bound", Json::Number(row.bound))
            .Add("count", Json::Integer(row.count))
            .Add("weight", Json::Number(row.weight))
            .Add("cumulative_percent", Json::Number(row.cumulativePercent));
        json.Add(std::move(c));
    }
    return json;
}

// Gives either the four figures or a single "reason", never both. The partition is tested for
// presence before it is read, so a split not asked for and one without a result share the first
// message; a partition that does not bend brings its own reason.
Json SplitJson(const SplitOutcome& split) {
    Json json = Json::Object();
    if (!split.asked || !split.partition) {
        json.Add("reason",
                 Json::String(QStringLiteral("разделение не запрошено: добавьте --split")));
    } else if (!split.partition->bends) {
        json.Add("reason", Json::String(QString::fromStdString(split.partition->reason)));
    } else {
        const graph::Partition& p = *split.partition;
        // The share is a fraction in the partition and a percentage in the output: 0.35 is written
        // as 35.
        json.Add("share", Json::Number(p.share * 100))
            .Add("median_a", Json::Number(p.lower.median))
            .Add("median_b", Json::Number(p.upper.median))
            .Add("misfit", Json::Number(p.misfitPercent));
    }
    return json;
}

// An interval is a two-element array, low first; an absent one is null, so the key next to it can
// stay in place.
Json IntervalJson(const std::optional<analysis::Interval>& interval) {
    if (!interval) return Json::Null();
    Json json = Json::Array();
    json.Add(Json::Number(interval->low)).Add(Json::Number(interval->high));
    return json;
}

Json OptionalNumber(const std::optional<double>& value) {
    return value ? Json::Number(*value) : Json::Null();
}

// A figure's interval of component j, none without the bootstrap.
template <typename Pick>
Json ComponentInterval(const analysis::MixtureResult& result, std::size_t j, Pick pick) {
    // Without intervals for component j the figure keeps its key with null. The test must come
    // before the indexing, since the figures may outnumber the intervals.
    if (j >= result.intervals.size()) return Json::Null();
    return IntervalJson(pick(result.intervals[j]));
}

}  // namespace

Json MixtureJson(const analysis::MixtureResult& result) {
    Json json = Json::Object();
    // A data set that could not be fitted still reports its sample counts, but none of the keys of
    // a fit; the presence of "problem" tells the two shapes apart.
    if (!result.problem.empty()) {
        json.Add("problem", Json::String(QString::fromStdString(result.problem)))
            .Add("samples", Json::Integer(result.samples))
            .Add("censored", Json::Integer(result.censored));
        return json;
    }
    const bool linear = result.axis == XScale::Linear;
    Json bic = Json::Object();
    // JSON keys must be strings, so the number of populations is turned into text: the entry for k
    // = 2 has the key "2".
    for (const auto& [k, value] : result.bicOfK) bic.Add(std::to_string(k), Json::Number(value));
    json.Add("k", Json::Integer(result.k))
        .Add("axis", Json::String(linear ? QStringLiteral("linear") : QStringLiteral("log")))
        .Add("samples", Json::Integer(result.samples))
        .Add("censored", Json::Integer(result.censored))
        .Add("log_likelihood", Json::Number(result.fit.logLikelihood))
        .Add("bic", std::move(bic));
    // The key appears only when some k failed, and each failure is listed with its reason under
    // that k.
    if (!result.problemOfK.empty()) {
        Json notFitted = Json::Object();
        for (const auto& [k, problem] : result.problemOfK)
            notFitted.Add(std::to_string(k), Json::String(QString::fromStdString(problem)));
        json.Add("not_fitted", std::move(notFitted));
    }
    json.Add("starts", Json::Integer(result.fit.starts))
        .Add("starts_at_best", Json::Integer(result.fit.startsAtBest))
        .Add("iterations", Json::Integer(result.fit.iterations))
        .Add("iteration_limit", result.fit.iterationLimit ? Json::True() : Json::False());
    Json bootstrap = Json::Object();
    bootstrap.Add("asked", Json::Integer(result.bootstrapAsked))
        .Add("done", Json::Integer(result.bootstrapDone));
    json.Add("bootstrap", std::move(bootstrap));

    Json components = Json::Array();
    for (std::size_t j = 0; j < result.figures.size(); ++j) {
        const analysis::ComponentFigures& f = result.figures[j];
        using I = analysis::FigureIntervals;
        Json c = Json::Object();
        // The share is written as the fit holds it, without the factor of 100 that SplitJson
        // applies.
        c.Add("share", Json::Number(f.share))
            .Add("share_ci", ComponentInterval(result, j, [](const I& i) { return i.share; }));
        // The axis decides which figures describe a component: mean and sd on a linear one, median
        // and the sigmas on a logarithmic one. The logarithmic case also gives the mean, but
        // without an interval.
        if (linear) {
            c.Add("mean", Json::Number(f.mean))
                .Add("mean_ci", ComponentInterval(result, j, [](const I& i) { return i.mean; }))
                .Add("sd", Json::Number(f.sd))
                .Add("sd_ci", ComponentInterval(result, j, [](const I& i) { return i.sd; }));
        } else {
            c.Add("median", Json::Number(f.median))
                .Add("median_ci", ComponentInterval(result, j, [](const I& i) { return i.median; }))
                .Add("sigma_ln", Json::Number(f.sigmaLn))
                .Add("sigma_ln_ci",
                     ComponentInterval(result, j, [](const I& i) { return i.sigmaLn; }))
                .Add("sigma_lg", Json::Number(f.sigmaLg))
                .Add("mean", Json::Number(f.mean));
        }
        c.Add("cv", OptionalNumber(f.cv));
        components.Add(std::move(c));
    }
    json.Add("components", std::move(components));

    Json thresholds = Json::Array();
    for (std::size_t t = 0; t < result.thresholds.size(); ++t) {
        const analysis::Threshold& threshold = result.thresholds[t];
        Json o = Json::Object();
        // A threshold may have no value; it then stays in the list as null, so the positions of
        // the others do not shift.
        o.Add("value", OptionalNumber(threshold.value))
            .Add("ci", t < result.thresholdIntervals.size()
                           ? IntervalJson(result.thresholdIntervals[t])
                           : Json::Null())
            .Add("lower_above", Json::Number(threshold.lowerAbove))
            .Add("upper_below", Json::Number(threshold.upperBelow));
        thresholds.Add(std::move(o));
    }
    json.Add("thresholds", std::move(thresholds));
    return json;
}

namespace {

Json BoolJson(bool value) { return value ? Json::True() : Json::False(); }

// A part of the decile analysis: its share of the metal, its samples and, if asked, their mean.
Json MetalPartJson(const analysis::MetalPart& part, bool withMean) {
    // The mean is optional because the percentiles and halves are written without it; of the parts
    // here, only the deciles ask for it.
    Json json = Json::Object();
    json.Add("metal_pct", Json::Number(part.metalPercent)).Add("count", Json::Integer(part.count));
    if (withMean) json.Add("mean", Json::Number(part.mean));
    return json;
}

}  // namespace

Json TopCutJson(const analysis::TopCutResult& result) {
    Json json = Json::Object();
    if (!result.problem.empty()) {
        json.Add("problem", Json::String(QString::fromStdString(result.problem)))
            .Add("samples", Json::Integer(result.samples));
        return json;
    }
    json.Add("samples", Json::Integer(result.samples))
        .Add("weight", Json::Number(result.weight))
        .Add("mean", Json::Number(result.mean))
        .Add("cv", Json::Number(result.cv))
        .Add("max", Json::Number(result.max));
    const analysis::MeanBootstrap& bootstrap = result.bootstrap;
    // Decides whether the caps get their bootstrap keys at all. The data set's own "mean_ci" at
    // the end is written in either case, as null without resamples.
    const bool resampled = bootstrap.resamples > 0;
    Json caps = Json::Array();
    for (std::size_t i = 0; i < result.caps.size(); ++i) {
        const analysis::CapRow& row = result.caps[i];
        Json cap = Json::Object();
        cap.Add("cap", Json::Number(row.cap))
            .Add("from", Json::String(QString::fromStdString(row.from)));
        // Only a cap taken from a threshold has the key "interval"; for the others it is absent,
        // not null.
        if (row.from == "threshold") cap.Add("interval", IntervalJson(row.interval));
        cap.Add("above_count", Json::Integer(row.aboveCount))
            .Add("above_weight", Json::Number(row.aboveWeight))
            .Add("mean", Json::Number(row.mean))
            .Add("metal_removed_pct", Json::Number(row.metalRemovedPercent))
            .Add("cv_before", Json::Number(row.cvBefore))
            .Add("cv", Json::Number(row.cv));
        if (resampled) {
            // The bootstrap results are matched to the caps by index, and each list is checked on
            // its own, so a cap beyond the end of one gets null for that figure.
            cap.Add("mean_ci",
                    i < bootstrap.capped.size() ? IntervalJson(bootstrap.capped[i]) : Json::Null())
                .Add("moves_mean", i < bootstrap.movesMean.size() ? BoolJson(bootstrap.movesMean[i])
                                                                  : Json::Null());
        }
        caps.Add(std::move(cap));
    }
    json.Add("caps", std::move(caps));

    const analysis::DecileAnalysis& d = result.deciles;
    Json deciles = Json::Array();
    for (const analysis::MetalPart& part : d.deciles) deciles.Add(MetalPartJson(part, true));
    json.Add("deciles", std::move(deciles));
    Json percentiles = Json::Array();
    for (std::size_t i = 0; i < d.percentiles.size(); ++i) {
        Json part = Json::Object();
        // The list starts at the 91st percentile, so index 0 is written as 91 and index 9 as 100.
        part.Add("percentile", Json::Integer(91 + static_cast<long long>(i)))
            .Add("metal_pct", Json::Number(d.percentiles[i].metalPercent))
            .Add("count", Json::Integer(d.percentiles[i].count));
        percentiles.Add(std::move(part));
    }
    json.Add("percentiles", std::move(percentiles));
    // The top percentile's halves, each named by the percentile it ends at.
    Json halves = Json::Array();
    const double ends[] = {99.5, 100.0};
    // The limit of 2 keeps the index within ends, however many halves the analysis holds.
    for (std::size_t i = 0; i < d.halves.size() && i < 2; ++i) {
        Json part = Json::Object();
        part.Add("percentile", Json::Number(ends[i]))
            .Add("metal_pct", Json::Number(d.halves[i].metalPercent))
            .Add("count", Json::Integer(d.halves[i].count));
        halves.Add(std::move(part));
    }
    json.Add("halves", std::move(halves));
    Json rules = Json::Object();
    rules.Add("top_decile_over_40", BoolJson(d.topDecileOver40))
        .Add("top_decile_over_twice_ninth", BoolJson(d.topDecileOverTwiceNinth))
        .Add("percentile_over_10", BoolJson(d.percentileOver10))
        .Add("top_percentile_short", BoolJson(d.topPercentileShort))
        .Add("half_percentile_over_5", BoolJson(d.halfPercentileOver5));
    json.Add("rules", std::move(rules));
    Json cumulative = Json::Array();
    for (const double cv : result.cumulativeCv) cumulative.Add(Json::Number(cv));
    json.Add("cumulative_cv", std::move(cumulative));
    json.Add("bootstrap", Json::Integer(bootstrap.resamples));
    json.Add("mean_ci", resampled ? IntervalJson(bootstrap.mean) : Json::Null());
    return json;
}

// The general population's figures sit at the top level of the object; the samples contribute only
// their populations and top cut, under "sets".
Json BookJson(const QString& book, const core::Workspace& workspace, const SplitOutcome& split,
              const MixtureOutcome& mixture, const TopCutOutcome& topCut) {
    const core::DataSetSlot& general = workspace.Set(DataSetId::General);
    // A copy, since value_or returns by value; s below refers into it, so it must live until the
    // end of the function. Without statistics a default-constructed set takes its place, and the
    // keys are still written.
    const analysis::DataSetStatistics statistics =
        workspace.Statistics()[0].value_or(analysis::DataSetStatistics{});
    const analysis::Statistics& s = statistics.statistics;
    const analysis::AssaySummary& summary = general.importSummary;
    Json json = Json::Object();
    json.Add("book", Json::String(book))
        .Add("rows", Json::Integer(general.Rows()))
        .Add("n", Json::Integer(s.n))
        .Add("weight", Json::Number(s.weight))
        .Add("mean", Json::Number(s.mean))
        .Add("sd", Json::Number(s.sd))
        .Add("cv", Json::Number(s.cv))
        .Add("min", Json::Number(s.min))
        .Add("q1", Json::Number(s.q1))
        .Add("median", Json::Number(s.median))
        .Add("q3", Json::Number(s.q3))
        .Add("max", Json::Number(s.max));
    Json skipped = Json::Object();
    // Rows lost for lack of a weight and for lack of a content are added up as one figure.
    skipped.Add("missing", Json::Integer(summary.skippedByWeight + summary.skippedByContent))
        .Add("trimmed", Json::Integer(summary.skippedByTrim))
        .Add("filtered", Json::Integer(summary.skippedByFilter));
    json.Add("skipped", std::move(skipped));
    // A length of zero means that no composites were made, and the key is then left out.
    if (summary.compositeLength > 0) {
        Json composites = Json::Object();
        composites.Add("length", Json::Number(summary.compositeLength))
            .Add("count", Json::Integer(summary.composites))
            .Add("dropped", Json::Integer(summary.compositesDropped));
        json.Add("composites", std::move(composites));
    }
    json.Add("off_paper",
             workspace.OffPaper()[0] ? OffPaperJson(*workspace.OffPaper()[0]) : Json::Null());
    json.Add("classes", ClassesJson(statistics.classes));
    json.Add("split", SplitJson(split));
    // The results come as a list of pairs of data set and result, so the general population's is
    // found by scanning; with none in the list the key does not appear.
    for (const auto& [dataSet, result] : mixture.fits)
        if (dataSet == DataSetId::General) json.Add("populations", MixtureJson(result));
    for (const auto& [dataSet, result] : topCut.results)
        if (dataSet == DataSetId::General) json.Add("top_cut", TopCutJson(result));
    Json samples = Json::Object();
    bool anySample = false;
    for (const DataSetId d : {DataSetId::Sample1, DataSetId::Sample2}) {
        Json sample = Json::Object();
        // Tells whether the sample received anything, so that one with neither result is skipped
        // instead of leaving an empty object.
        bool any = false;
        for (const auto& [dataSet, result] : mixture.fits) {
            if (dataSet != d) continue;
            sample.Add("populations", MixtureJson(result));
            any = true;
        }
        for (const auto& [dataSet, result] : topCut.results) {
            if (dataSet != d) continue;
            sample.Add("top_cut", TopCutJson(result));
            any = true;
        }
        if (!any) continue;
        samples.Add(std::to_string(NumberOf(d)), std::move(sample));
        anySample = true;
    }
    // Written only when at least one sample has results, so a run on the general population alone
    // has no "sets".
    if (anySample) json.Add("sets", std::move(samples));
    return json;
}

// Keeps the "book" key of BookJson, so that a reader can tell which workbook the message belongs
// to; the key "error" marks the object as having no figures.
Json BookErrorJson(const QString& book, const QString& message) {
    Json json = Json::Object();
    json.Add("book", Json::String(book)).Add("error", Json::String(message));
    return json;
}

}  // namespace batch
