/*
 * Stores an analysis as an SQLite database and reads it back. Save builds a complete new database
 * under a temporary name in the target's folder, flushes it and renames it over the target, so a
 * failure before the rename leaves the earlier file untouched. Load opens the file read-only,
 * tests its identity, version and structure, decodes the tables and has WhatDoesNotFit compare the
 * result with itself. Failures travel as SqlFailure or Damaged and leave as platform::Error.
 * Writers and readers depend on the same table names, column order and number encoding, partly
 * shared through the ForEach templates.
 */
#include "project/analysisfile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/replacefile.h"
#include "project/analysischeck.h"

namespace project {

namespace {

// One hook for the whole process, made empty on first use. The reference lets the setter below
// replace it and Stage call it through the same object.
std::function<void(const char*)>& StageHook() {
    static std::function<void(const char*)> hook;
    return hook;
}

// Does nothing while no hook is set. A hook may throw: Save removes its temporary file and passes
// the exception on, which lets a test break a save at a named stage.
void Stage(const char* stage) {
    if (StageHook()) StageHook()(stage);
}

// A failed SQLite call, with the library's text.
struct SqlFailure {
    // May be an extended result code, so it is masked with 0xff before it is compared with a basic
    // one such as SQLITE_FULL.
    int code;
    QString text;
};

// A file whose content is not what an analysis file holds.
struct Damaged {
    // A short Russian phrase; Load appends it as the detail line below its general message about a
    // damaged file.
    QString what;
};

// Owns one SQLite connection and closes it at the end of its life. Statements made on it must be
// gone before that, because sqlite3_close refuses to close a connection with unfinished
// statements; the functions here keep theirs in local scopes for this reason.
class Database {
  public:
    Database(const QString& path, int flags) : Database(QFile::encodeName(path), flags) {}
    // `name` as SQLite takes it: a file name, or a URI with SQLITE_OPEN_URI.
    Database(const QByteArray& name, int flags) {
        // With the last argument null SQLite uses its default file system layer.
        const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
        // SQLite usually hands out a connection even when opening fails. It holds the error text
        // and has to be closed here, since the destructor does not run for an object whose
        // constructor throws.
        if (rc != SQLITE_OK) {
            // The text is copied into the failure before the close, because it belongs to the
            // connection.
            SqlFailure failure{rc, db_ ? QString::fromUtf8(sqlite3_errmsg(db_))
                                       : QString::fromUtf8(sqlite3_errstr(rc))};
            sqlite3_close(db_);
            db_ = nullptr;
            throw failure;
        }
        // From here on failures carry the detailed codes; the code of a failed open may still be a
        // basic one.
        sqlite3_extended_result_codes(db_, 1);
    }
    // A failure to close is lost here. Save therefore calls Close itself and looks at the result.
    ~Database() { Close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // May be called more than once: after the first call the pointer is null and the answer is
    // SQLITE_OK.
    int Close() {
        int rc = SQLITE_OK;
        if (db_) rc = sqlite3_close(db_);
        db_ = nullptr;
        return rc;
    }
    sqlite3* Handle() const { return db_; }
    // Must be called right after the failed call, before another one on the connection replaces
    // its message. It never returns, which lets Statement::Next end without a value.
    [[noreturn]] void Fail(int rc) const {
        throw SqlFailure{rc, QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc))};
    }
    // Takes several statements separated by semicolons, as the schema needs. Rows they give are
    // dropped, so it is no use for queries.
    void Exec(const char* sql) {
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) Fail(rc);
    }

  private:
    sqlite3* db_ = nullptr;
};

// One prepared statement; values are always bound, never written into the SQL.
class Statement {
  public:
    // Keeps a reference to the database, which must outlive the statement. SQLite compiles one
    // statement from the text, up to its first semicolon or end.
    Statement(Database& db, const char* sql) : db_(db) {
        const int rc = sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr);
        // A statement that failed to compile leaves a null pointer, so nothing has to be freed
        // when this throws.
        if (rc != SQLITE_OK) db.Fail(rc);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are counted from 1, columns of a result from 0. Callers write std::int64_t{...}
    // around smaller integers, since a plain int would fit the integer and the floating overload
    // equally well and not compile. The returned reference allows chained calls.
    Statement& Bind(int i, std::int64_t value) {
        Check(sqlite3_bind_int64(stmt_, i, value));
        return *this;
    }
    Statement& Bind(int i, double value) {
        Check(sqlite3_bind_double(stmt_, i, value));
        return *this;
    }
    // The length is passed along, so the text does not depend on a terminating zero.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the UTF-8 form ends with this call.
    Statement& Bind(int i, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        Check(sqlite3_bind_text64(stmt_, i, utf8.constData(),
                                  static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
        return *this;
    }
    Statement& Bind(int i, const char* text) { return Bind(i, QString::fromUtf8(text)); }
    // SQLITE_STATIC means that SQLite does not copy: the caller's bytes must stay alive and
    // unchanged until Run has finished. An empty blob is bound from a non-null pointer, since a
    // null one would store NULL instead of zero bytes.
    Statement& BindBlob(int i, const void* data, std::size_t size) {
        Check(sqlite3_bind_blob64(stmt_, i, size ? data : "", static_cast<sqlite3_uint64>(size),
                                  SQLITE_STATIC));
        return *this;
    }
    Statement& BindNull(int i) {
        Check(sqlite3_bind_null(stmt_, i));
        return *this;
    }
    // Runs a statement that returns no rows, then makes it ready for the next values.
    void Run() {
        // Clearing the bindings afterwards matters as much as the reset: a parameter that the next
        // row does not bind is then NULL and not the value of the row before. The writers of
        // optional columns count on this.
        const int rc = sqlite3_step(stmt_);
        // A statement that gives a row counts as a failure here too, so queries must go through
        // Next.
        if (rc != SQLITE_DONE) db_.Fail(rc);
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    // Makes the statement ready for the next values.
    void Reset() {
        // A query that has given a row must be reset before it can be bound again; SQLite refuses
        // the binding otherwise.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    // The next row; false at the end.
    bool Next() {
        // The values of a row can be read until the next call of Next or Reset.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        db_.Fail(rc);
    }
    // Ask for the type before reading the value, since SQLite may convert a value in place when it
    // is read as another type.
    int Type(int col) const { return sqlite3_column_type(stmt_, col); }
    std::int64_t Int(int col) const {
        // SQLite would quietly turn a text into 0; the test of the stored type makes it a damaged
        // file instead.
        if (Type(col) != SQLITE_INTEGER) throw Damaged{QStringLiteral("ожидалось целое число")};
        return sqlite3_column_int64(stmt_, col);
    }
    std::int32_t Int32(int col) const {
        // Reads 64 bits first so that 2147483648 is seen as too large and not cut to a negative
        // number.
        const std::int64_t value = Int(col);
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max())
            throw Damaged{QStringLiteral("число вне допустимых пределов")};
        return static_cast<std::int32_t>(value);
    }
    double Real(int col) const {
        // An integer is refused as well. The REAL columns of the schema give stored numbers back
        // as floating ones, and the columns without a type keep what was bound. SQLite stores a
        // NaN as NULL, which is refused here.
        if (Type(col) != SQLITE_FLOAT) throw Damaged{QStringLiteral("ожидалось число")};
        return sqlite3_column_double(stmt_, col);
    }
    QString Text(int col) const {
        // NULL reads as an empty text, so a column that a writer left unbound needs no special
        // case.
        if (Type(col) == SQLITE_NULL) return {};
        if (Type(col) != SQLITE_TEXT) throw Damaged{QStringLiteral("ожидался текст")};
        // The pointer is fetched before the length, the order in which SQLite gives the length of
        // the UTF-8 form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, col));
    }
    // The view points into memory of SQLite and ends with the next Next, Reset or the statement
    // itself. Callers unpack or copy it before that.
    std::string_view Blob(int col) const {
        if (Type(col) == SQLITE_NULL) return {};
        if (Type(col) != SQLITE_BLOB) throw Damaged{QStringLiteral("ожидались двоичные данные")};
        // SQLite returns a null pointer for a blob of zero bytes, so both that case and NULL come
        // out as an empty view.
        const void* data = sqlite3_column_blob(stmt_, col);
        const int size = sqlite3_column_bytes(stmt_, col);
        return data ? std::string_view(static_cast<const char*>(data),
                                       static_cast<std::size_t>(size))
                    : std::string_view();
    }

  private:
    void Check(int rc) {
        if (rc != SQLITE_OK) db_.Fail(rc);
    }
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Run as a whole by WriteAll inside its transaction. The "value" columns have no type on purpose
// of their use: they keep integer, real and text as bound, which the strict readers of Statement
// need. Tables and columns that arrived later are looked up with HasTable or HasColumn, or by the
// version, before they are read.
const char* const kSchema = R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE datasets(
  id INTEGER PRIMARY KEY, data_rows INTEGER, bin_count INTEGER, source_path TEXT, sheet TEXT,
  first_row TEXT, weight_column TEXT, content_column TEXT, below_limit_rule INTEGER,
  missing_rule INTEGER, summary_line TEXT, edited_by_hand INTEGER);
CREATE TABLE off_paper(
  dataset INTEGER PRIMARY KEY, at_or_below_zero_count INTEGER, at_or_below_zero_weight REAL,
  above_last_count INTEGER, above_last_weight REAL, clamped_bins BLOB,
  left_of_axis_count INTEGER, left_of_axis_low REAL, left_of_axis_high REAL,
  right_of_axis_count INTEGER, right_of_axis_low REAL, right_of_axis_high REAL);
CREATE TABLE grids(
  dataset INTEGER, grid TEXT, col_count INTEGER, row_count INTEGER, fixed_cols INTEGER,
  fixed_rows INTEGER, PRIMARY KEY(dataset, grid)) WITHOUT ROWID;
CREATE TABLE grid_columns(
  dataset INTEGER, grid TEXT, col INTEGER, texts BLOB, ends BLOB,
  PRIMARY KEY(dataset, grid, col));
CREATE TABLE dataset_settings(
  dataset INTEGER, key TEXT, value, PRIMARY KEY(dataset, key)) WITHOUT ROWID;
CREATE TABLE holes(dataset INTEGER PRIMARY KEY, names TEXT, ids BLOB);
CREATE TABLE limits(dataset INTEGER PRIMARY KEY, row_limits BLOB);
CREATE TABLE controls(name TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE fields(name TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE arrays(name TEXT PRIMARY KEY, count INTEGER, value BLOB);
CREATE TABLE selections(
  n INTEGER PRIMARY KEY, series INTEGER, start_x INTEGER, end_x INTEGER, slope REAL,
  intercept REAL);
CREATE TABLE partition(
  dataset INTEGER, text TEXT, show_on_graph INTEGER, axis INTEGER, share REAL,
  inflection INTEGER, misfit_percent REAL, reason TEXT);
CREATE TABLE partition_populations(
  population INTEGER PRIMARY KEY, valid INTEGER, median REAL, mean REAL, sigma_log10 REAL,
  sigma_ln REAL, sd REAL, cv REAL, points INTEGER);
CREATE TABLE report(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE mixture(
  dataset INTEGER, populations INTEGER, bootstrap INTEGER, seed INTEGER, show_on_graph INTEGER,
  fitted INTEGER, problem TEXT, cancelled INTEGER, axis INTEGER, samples INTEGER,
  censored INTEGER, k INTEGER, log_likelihood REAL, bic REAL, iterations INTEGER,
  iteration_limit INTEGER, starts INTEGER, starts_at_best INTEGER, bootstrap_asked INTEGER,
  bootstrap_done INTEGER);
CREATE TABLE mixture_components(
  n INTEGER PRIMARY KEY, share REAL, location REAL, sigma REAL, figure_share REAL, median REAL,
  sigma_ln REAL, sigma_lg REAL, mean REAL, sd REAL, cv REAL, share_low REAL, share_high REAL,
  median_low REAL, median_high REAL, sigma_ln_low REAL, sigma_ln_high REAL, sigma_lg_low REAL,
  sigma_lg_high REAL, mean_low REAL, mean_high REAL, sd_low REAL, sd_high REAL, cv_low REAL,
  cv_high REAL);
CREATE TABLE mixture_thresholds(
  n INTEGER PRIMARY KEY, kept INTEGER, value REAL, lower_above REAL, upper_below REAL,
  ci_kept INTEGER, ci_low REAL, ci_high REAL);
CREATE TABLE mixture_k(k INTEGER PRIMARY KEY, log_likelihood REAL, bic REAL, problem TEXT);
CREATE TABLE topcut(
  dataset INTEGER, typed TEXT, bootstrap INTEGER, seed INTEGER, applied REAL, computed INTEGER,
  problem TEXT, cancelled INTEGER, samples INTEGER, weight REAL, mean REAL, cv REAL, max REAL,
  top_decile_over_40 INTEGER, top_decile_over_twice_ninth INTEGER, percentile_over_10 INTEGER,
  top_percentile_short INTEGER, half_percentile_over_5 INTEGER, resamples INTEGER,
  mean_low REAL, mean_high REAL, bootstrap_cancelled INTEGER);
CREATE TABLE topcut_caps(
  n INTEGER PRIMARY KEY, cap REAL, source TEXT, ci_low REAL, ci_high REAL, above_count INTEGER,
  above_weight REAL, mean REAL, metal_removed_pct REAL, cv_before REAL, cv REAL,
  capped_low REAL, capped_high REAL, moves_mean INTEGER);
CREATE TABLE topcut_parts(
  part INTEGER, n INTEGER, metal_pct REAL, count INTEGER, mean REAL, PRIMARY KEY(part, n));
CREATE TABLE topcut_cv(k INTEGER PRIMARY KEY, cv REAL);
)";

// Part of the file format: they are the keys of the tables grids and grid_columns. The order is
// that of the calls in WriteAll and ReadAll, and a changed name would make saved files unreadable.
const char* const kGridNames[] = {"data", "bins", "cumulative"};

// Little-endian bytes of numbers, the same on every machine.
template <typename T>
std::string PackNumbers(const std::vector<T>& values) {
    // Room for 4 bytes for each 32-bit number or 8 for each double, with no header; the length of
    // the blob alone tells how many there are.
    std::string bytes(values.size() * sizeof(T), '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits = 0;
        if constexpr (std::is_same_v<T, double>) {
            // Takes the bit pattern of the double, so the value comes back exactly, not through a
            // decimal text.
            std::memcpy(&bits, &values[i], sizeof bits);
        } else {
            // A negative number keeps its 32-bit pattern: -1 becomes four bytes of FF.
            bits = static_cast<std::uint32_t>(values[i]);
        }
        // The shift picks the lowest byte first whatever the order in the machine's memory: 258 as
        // a 32-bit number gives 02 01 00 00.
        for (std::size_t b = 0; b < sizeof(T); ++b)
            bytes[i * sizeof(T) + b] = static_cast<char>((bits >> (8 * b)) & 0xFF);
    }
    return bytes;
}

// The inverse of PackNumbers. The element type is not stored, so the caller must ask for the one
// that was written. An empty blob gives an empty list.
template <typename T>
std::vector<T> UnpackNumbers(std::string_view bytes) {
    // 12 bytes hold three 32-bit numbers but no whole number of doubles, so as doubles they are
    // refused.
    if (bytes.size() % sizeof(T) != 0) throw Damaged{QStringLiteral("неполный массив чисел")};
    std::vector<T> values(bytes.size() / sizeof(T));
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits = 0;
        // The byte goes through unsigned char first; a negative char would otherwise fill all
        // higher bits with ones.
        for (std::size_t b = 0; b < sizeof(T); ++b)
            bits |= std::uint64_t{static_cast<unsigned char>(bytes[i * sizeof(T) + b])} << (8 * b);
        if constexpr (std::is_same_v<T, double>) {
            std::memcpy(&values[i], &bits, sizeof bits);
        } else {
            values[i] = static_cast<T>(static_cast<std::uint32_t>(bits));
        }
    }
    return values;
}

// The named number arrays of the main state, the graph window and the points window.
template <typename F>
void ForEachDoubleArray(MainState& s, graph::GraphFields& g, graph::PointsData& p, F f) {
    // The text is the key of a row in the table arrays, and ReadAll asks for each name listed
    // here. A name that is changed or added therefore makes files without it fail to open.
    f("WorkWeights", s.WorkWeights);
    f("WorkContents", s.WorkContents);
    f("Weights2", s.Weights2);
    f("Contents2", s.Contents2);
    f("Weights3", s.Weights3);
    f("Contents3", s.Contents3);
    f("BinBounds", s.BinBounds);
    f("RangeFirstX", g.RangeFirstX);
    f("RangeLastX", g.RangeLastX);
    f("PlotX1", p.PlotX1);
    f("PlotY1", p.PlotY1);
    f("PlotX2", p.PlotX2);
    f("PlotY2", p.PlotY2);
    f("PlotX3", p.PlotX3);
    f("PlotY3", p.PlotY3);
}

// One list for both directions: the writer gets the values and the reader gets references to fill.
// The names are keys of the table fields and must stay as they are for saved files. SelectionCount
// comes from the points window, the others from the state and the graph.
template <typename F>
void ForEachIntField(MainState& s, graph::GraphFields& g, graph::PointsData& p, F f) {
    f("DrawMode", s.DrawMode);
    f("SeriesActive1", s.SeriesActive1);
    f("SeriesActive2", s.SeriesActive2);
    f("SeriesActive3", s.SeriesActive3);
    f("ApproxOnGeneral", s.ApproxOnGeneral);
    f("ApproxOnSample", s.ApproxOnSample);
    f("GraphWidth", s.GraphWidth);
    f("GraphHeight", s.GraphHeight);
    f("ScaleMode", s.ScaleMode);
    f("BinCount1", s.BinCount1);
    f("BinCount2", s.BinCount2);
    f("BinCount3", s.BinCount3);
    f("ImportTarget", s.ImportTarget);
    f("GridBrightness", s.GridBrightness);
    f("CursorX", g.CursorX);
    f("DragPhase", g.DragPhase);
    f("DragStartX", g.DragStartX);
    f("DragCurrentX", g.DragCurrentX);
    f("MaxBinCount", g.MaxBinCount);
    f("ReleaseCount", g.ReleaseCount);
    f("RangeSeries", g.RangeSeries);
    f("RangeInnerCount", g.RangeInnerCount);
    f("ButtonHeld", g.ButtonHeld);
    f("Sample1LineColour", g.Sample1LineColour);
    f("Sample2LineColour", g.Sample2LineColour);
    f("SelectionCount", p.SelectionCount);
}

// Stored in the same table as the integers, so the names of both lists must differ from each
// other.
template <typename F>
void ForEachRealField(MainState& s, F f) {
    f("MeanContent1", s.MeanContent1);
    f("MeanContent2", s.MeanContent2);
    f("MeanContent3", s.MeanContent3);
}

// The controls by name: texts, then numbers.
template <typename Texts, typename Ints>
void ForEachControl(Controls& c, Texts texts, Ints ints) {
    // The first callback gets texts. The second is generic at both callers, so that fields of
    // different types can pass through it and be converted on the way.
    texts("coefficient_log", c.coefficient[0]);
    texts("coefficient_linear", c.coefficient[1]);
    texts("accepted_coefficient_log", c.acceptedCoefficient[0]);
    texts("accepted_coefficient_linear", c.acceptedCoefficient[1]);
    // The names end in 1 to 3, while the arrays are indexed from 0.
    const char* const colour[] = {"colour1", "colour2", "colour3"};
    const char* const marker[] = {"marker1", "marker2", "marker3"};
    const char* const width[] = {"width1", "width2", "width3"};
    const char* const accepted[] = {"accepted_width1", "accepted_width2", "accepted_width3"};
    const char* const shown[] = {"shown1", "shown2", "shown3"};
    for (int i = 0; i < 3; ++i) {
        texts(colour[i], c.colour[i]);
        texts(marker[i], c.marker[i]);
        texts(width[i], c.width[i]);
        texts(accepted[i], c.acceptedWidth[i]);
    }
    ints("scale", c.scale);
    ints("brightness", c.brightness);
    for (int i = 0; i < 3; ++i) ints(shown[i], c.shown[i]);
}

// Writes one row for the shape and one for each column, with the two statements the caller has
// prepared once for all grids. dataSet is 1 to 3, or 0 for the approximation grid.
void WriteGrid(Database& db, Statement& grid, Statement& column, int dataSet, const char* name,
               const GridTexts& texts) {
    grid.Bind(1, std::int64_t{dataSet}).Bind(2, name).Bind(3, std::int64_t{texts.colCount});
    grid.Bind(4, std::int64_t{texts.rowCount}).Bind(5, std::int64_t{texts.fixedCols});
    grid.Bind(6, std::int64_t{texts.fixedRows}).Run();
    (void)db;
    // The rows are numbered by the index of the column; ReadGrid demands that sequence without
    // gaps.
    for (std::size_t c = 0; c < texts.columns.size(); ++c) {
        // A column is one run of characters plus the end offset of each text in it. The texts
        // "12", "" and "7" are stored as "127" with the ends 2, 2 and 3.
        const TextColumn& col = texts.columns[c];
        const std::string ends =
            PackNumbers(std::vector<std::int32_t>(col.ends.begin(), col.ends.end()));
        column.Bind(1, std::int64_t{dataSet}).Bind(2, name).Bind(3, static_cast<std::int64_t>(c));
        // Both blobs are bound without a copy; the column and the packed ends live until Run in
        // this same pass.
        column.BindBlob(4, col.chars.data(), col.chars.size());
        column.BindBlob(5, ends.data(), ends.size()).Run();
    }
}

// An array of objects with "column" and "values", which keeps the order of the filters and of
// their values. No filters give "[]", which reads back as an empty list.
QString FiltersJson(const std::vector<std::pair<QString, QStringList>>& filters) {
    QJsonArray array;
    for (const auto& [column, values] : filters)
        array.append(
            QJsonObject{{"column", column}, {"values", QJsonArray::fromStringList(values)}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::vector<std::pair<QString, QStringList>> FiltersOfJson(const QString& text) {
    std::vector<std::pair<QString, QStringList>> filters;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Only the outer shape is demanded. An object without one of its keys gives an empty name or
    // no values.
    if (!doc.isArray()) throw Damaged{QStringLiteral("фильтры строк не читаются")};
    for (const QJsonValue& v : doc.array()) {
        QStringList values;
        for (const QJsonValue& value : v["values"].toArray()) values << value.toString();
        filters.emplace_back(v["column"].toString(), values);
    }
    return filters;
}

// The reading choices beyond the dialog's boxes, one row per choice, the holes of the rows and
// their detection limits.
void WriteImportSettings(Database& db, int dataSet, const ImportSource& source) {
    // One prepared statement serves all settings of the data set, each as a row of its own.
    Statement setting(db, "INSERT INTO dataset_settings(dataset, key, value) VALUES(?, ?, ?)");
    // The type of the argument selects the Bind overload and with it the stored type: a text, a
    // real or, through the explicit std::int64_t, an integer. ReadImportSettings reads each key
    // strictly as that type.
    auto put = [&](const char* key, auto value) {
        setting.Bind(1, std::int64_t{dataSet}).Bind(2, key).Bind(3, value).Run();
    };
    put("weight_form", std::int64_t{source.weightForm});
    put("to_column", source.toColumn);
    put("hole_column", source.holeColumn);
    put("composite_length", source.compositeLength);
    put("filters", FiltersJson(source.filters));
    put("trim_below", source.trimBelow);
    put("trim_above", source.trimAbove);
    put("non_positive_rule", std::int64_t{source.nonPositiveRule});
    // Without limits no row is written, and the reader then leaves the list empty. This part has
    // to stand before the return for missing holes below, which would skip it.
    if (!source.limits.empty()) {
        Statement limits(db, "INSERT INTO limits(dataset, row_limits) VALUES(?, ?)");
        const std::string values = PackNumbers(source.limits);
        limits.Bind(1, std::int64_t{dataSet}).BindBlob(2, values.data(), values.size()).Run();
    }
    // As with the limits, a missing row stands for "no holes".
    if (source.holes.empty()) return;
    Statement holes(db, "INSERT INTO holes(dataset, names, ids) VALUES(?, ?, ?)");
    const std::string ids = PackNumbers(source.holes);
    holes.Bind(1, std::int64_t{dataSet})
        .Bind(2, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(source.holeNames))
                                       .toJson(QJsonDocument::Compact)));
    // The packed ids are bound without a copy and stay alive until this Run.
    holes.BindBlob(3, ids.data(), ids.size()).Run();
}

// Asks the catalogue of the database, so that a reader can pass over a table the file does not
// have instead of failing on it.
bool HasTable(Database& db, const char* name) {
    Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    table.Bind(1, name);
    return table.Next();
}

// Files written before these tables existed keep the defaults.
void ReadImportSettings(Database& db, int dataSet, ImportSource& source) {
    if (HasTable(db, "dataset_settings")) {
        Statement setting(db, "SELECT key, value FROM dataset_settings WHERE dataset = ?");
        setting.Bind(1, std::int64_t{dataSet});
        while (setting.Next()) {
            // A key that is not in this list is passed over, and a key that is missing leaves the
            // default. A setting can thus come or go without a new format version.
            const QString key = setting.Text(0);
            if (key == "weight_form") source.weightForm = setting.Int32(1);
            if (key == "to_column") source.toColumn = setting.Text(1);
            if (key == "hole_column") source.holeColumn = setting.Text(1);
            if (key == "composite_length") source.compositeLength = setting.Real(1);
            if (key == "filters") source.filters = FiltersOfJson(setting.Text(1));
            if (key == "trim_below") source.trimBelow = setting.Real(1);
            if (key == "trim_above") source.trimAbove = setting.Real(1);
            if (key == "non_positive_rule") source.nonPositiveRule = setting.Int32(1);
        }
        // Tested after the loop, when all rows are in: the stored numbers stand for choices, and
        // the form has the values 0 to 2, the rule 0 and 1.
        if (source.weightForm < 0 || source.weightForm > 2 || source.nonPositiveRule < 0 ||
            source.nonPositiveRule > 1)
            throw Damaged{QStringLiteral("неизвестный способ чтения набора %1").arg(dataSet)};
    }
    if (HasTable(db, "holes")) {
        Statement holes(db, "SELECT names, ids FROM holes WHERE dataset = ?");
        holes.Bind(1, std::int64_t{dataSet});
        // No row for the data set means that it has no holes.
        if (holes.Next()) {
            // A text that is not a JSON array gives no names; an id above 0 is then refused below.
            const QJsonDocument names = QJsonDocument::fromJson(holes.Text(0).toUtf8());
            for (const QJsonValue& v : names.array()) source.holeNames << v.toString();
            source.holes = UnpackNumbers<std::int32_t>(holes.Blob(1));
            // The number of names itself is allowed: with 3 names the ids 0 to 3 pass and 4 does
            // not.
            for (std::int32_t id : source.holes) {
                if (id < 0 || id > source.holeNames.size())
                    throw Damaged{QStringLiteral("скважины набора %1 не читаются").arg(dataSet)};
            }
        }
    }
    // Files written before the table keep no marks: every row reads as measured.
    if (HasTable(db, "limits")) {
        Statement limits(db, "SELECT row_limits FROM limits WHERE dataset = ?");
        limits.Bind(1, std::int64_t{dataSet});
        // Neither the length nor the values are tested here; LimitsDoNotFit does that once the
        // number of data rows is known.
        if (limits.Next()) source.limits = UnpackNumbers<double>(limits.Blob(0));
    }
}

// The box "Две совокупности": one row, and with a split a row for each population (1 A, 2 B).
void WritePartition(Database& db, const PartitionBox& box) {
    // The table gets exactly one row, which ReadPartition insists on.
    Statement row(db,
                  "INSERT INTO partition(dataset, text, show_on_graph, axis, share, inflection, "
                  "misfit_percent, reason) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    row.Bind(1, std::int64_t{box.dataSet}).Bind(2, box.text);
    row.Bind(3, std::int64_t{box.showOnGraph});
    // The columns from axis on stay NULL. An empty axis is the mark by which the reader knows that
    // there is no split.
    if (!box.split) {
        row.Run();
        return;
    }
    const graph::SplitLayer& split = *box.split;
    const graph::Partition& p = split.partition;
    // The axis is stored as 1 for linear and 0 for logarithmic; the reader refuses other numbers.
    row.Bind(4, std::int64_t{split.axis == XScale::Linear}).Bind(5, p.share);
    row.Bind(6, std::int64_t{p.inflection}).Bind(7, p.misfitPercent);
    row.Bind(8, QString::fromStdString(p.reason)).Run();
    Statement population(
        db,
        "INSERT INTO partition_populations(population, valid, median, mean, "
        "sigma_log10, sigma_ln, sd, cv, points) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The position in this list gives the number in the file: 1 for lower, 2 for upper.
    // ReadPartition has the same order.
    const graph::PopulationParameters* populations[] = {&p.lower, &p.upper};
    for (std::int64_t n = 1; n <= 2; ++n) {
        const graph::PopulationParameters& q = *populations[n - 1];
        population.Bind(1, n).Bind(2, std::int64_t{q.valid}).Bind(3, q.median).Bind(4, q.mean);
        population.Bind(5, q.sigmaLog10).Bind(6, q.sigmaLn).Bind(7, q.sd).Bind(8, q.cv);
        population.Bind(9, std::int64_t{q.points}).Run();
    }
}

// Reads the box, then the split if the axis column is filled, then looks for a second row. Ranges
// of the numbers are left to PartitionDoesNotFit.
void ReadPartition(Database& db, PartitionBox& box) {
    Statement row(db,
                  "SELECT dataset, text, show_on_graph, axis, share, inflection, misfit_percent, "
                  "reason FROM partition");
    if (!row.Next()) throw Damaged{QStringLiteral("нет записи разделения")};
    box.dataSet = row.Int32(0);
    box.text = row.Text(1);
    box.showOnGraph = row.Int(2) != 0;
    if (row.Type(3) != SQLITE_NULL) {
        graph::SplitLayer split;
        // The data set is stored once, for the box, and the split takes it over.
        split.dataSet = box.dataSet;
        const std::int64_t axis = row.Int(3);
        if (axis != 0 && axis != 1) throw Damaged{QStringLiteral("неизвестная ось разделения")};
        split.axis = axis == 1 ? XScale::Linear : XScale::Logarithmic;
        graph::Partition& p = split.partition;
        // The flag has no column: a split that is stored is read as one with a bend.
        p.bends = true;
        p.share = row.Real(4);
        p.inflection = row.Int32(5);
        p.misfitPercent = row.Real(6);
        p.reason = row.Text(7).toStdString();
        Statement population(db,
                             "SELECT valid, median, mean, sigma_log10, sigma_ln, sd, cv, points "
                             "FROM partition_populations WHERE population = ?");
        graph::PopulationParameters* populations[] = {&p.lower, &p.upper};
        for (std::int64_t n = 1; n <= 2; ++n) {
            population.Bind(1, n);
            // Both populations must be there; a split with one of them is a damaged file.
            if (!population.Next())
                throw Damaged{QStringLiteral("нет совокупности %1 разделения").arg(n)};
            graph::PopulationParameters& q = *populations[n - 1];
            q.valid = population.Int(0) != 0;
            q.median = population.Real(1);
            q.mean = population.Real(2);
            q.sigmaLog10 = population.Real(3);
            q.sigmaLn = population.Real(4);
            q.sd = population.Real(5);
            q.cv = population.Real(6);
            q.points = population.Int32(7);
            // Needed before the next pass binds its number, because SQLite refuses to bind a
            // statement that still stands on a row.
            population.Reset();
        }
        // The split reaches the box only when all of it has been read.
        box.split = std::move(split);
    }
    // With two rows it would be open which one holds, so a second is refused.
    if (row.Next()) throw Damaged{QStringLiteral("лишняя запись разделения")};
}

// The values go into a column without a type, so the flag and the resolution stay integers and the
// others texts, as ReadReportSettings expects them.
void WriteReportSettings(Database& db, const ReportSettings& r) {
    Statement setting(db, "INSERT INTO report(key, value) VALUES(?, ?)");
    setting.Bind(1, "title").Bind(2, r.title).Run();
    setting.Bind(1, "unit").Bind(2, r.unit).Run();
    setting.Bind(1, "tables").Bind(2, std::int64_t{r.tables}).Run();
    setting.Bind(1, "format").Bind(2, r.format).Run();
    setting.Bind(1, "page").Bind(2, r.page).Run();
    setting.Bind(1, "dpi").Bind(2, std::int64_t{r.dotsPerInch}).Run();
}

// None when the report's table is empty; otherwise every key must be there.
std::optional<ReportSettings> ReadReportSettings(Database& db) {
    // One row is enough to tell that settings were stored; after that a missing key is damage, not
    // a default.
    Statement any(db, "SELECT 1 FROM report");
    if (!any.Next()) return std::nullopt;
    ReportSettings r;
    Statement setting(db, "SELECT value FROM report WHERE key = ?");
    // The reference is to the one shared statement, so each value must be read before the next
    // call moves it on. The reset at the start ends the lookup before.
    auto find = [&](const char* key) -> Statement& {
        setting.Reset();
        setting.Bind(1, key);
        if (!setting.Next())
            throw Damaged{QStringLiteral("нет настройки отчёта «%1»").arg(QString::fromUtf8(key))};
        return setting;
    };
    r.title = find("title").Text(0);
    r.unit = find("unit").Text(0);
    r.tables = find("tables").Int(0) != 0;
    r.format = find("format").Text(0);
    r.page = find("page").Text(0);
    r.dotsPerInch = find("dpi").Int32(0);
    return r;
}

// The tab "Смесь": one row of its choices and the fit's own figures, a row per population and
// per threshold, and a row per k tried. A list shorter than another (a fit without intervals)
// leaves its columns empty in the rows beyond it.
using analysis::FigureIntervals;
using analysis::Interval;
// These names and the members in the next list belong together by position. Both the INSERT and
// the SELECT of the populations are built from them, so a change of order here changes writer and
// reader alike, but the two lists have to change together.
const char* const kIntervalColumns[] = {"share", "median", "sigma_ln", "sigma_lg", "mean", "sd"};
Interval FigureIntervals::*const kIntervalFields[] = {
    &FigureIntervals::share,   &FigureIntervals::median, &FigureIntervals::sigmaLn,
    &FigureIntervals::sigmaLg, &FigureIntervals::mean,   &FigureIntervals::sd};

// An empty value becomes NULL, and OptionalReal turns NULL back into an empty value.
void BindOptional(Statement& st, int i, const std::optional<double>& value) {
    if (value)
        st.Bind(i, *value);
    else
        st.BindNull(i);
}

// Only NULL counts as absent; a value of another type than real still raises Damaged through Real.
std::optional<double> OptionalReal(const Statement& st, int col) {
    if (st.Type(col) == SQLITE_NULL) return std::nullopt;
    return st.Real(col);
}

void WriteMixture(Database& db, const MixtureBox& box) {
    // One row with 20 parameters. The first six are always bound, the rest only when there is a
    // result.
    Statement row(db,
                  "INSERT INTO mixture(dataset, populations, bootstrap, seed, show_on_graph, "
                  "fitted, problem, cancelled, axis, samples, censored, k, log_likelihood, bic, "
                  "iterations, iteration_limit, starts, starts_at_best, bootstrap_asked, "
                  "bootstrap_done) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                  "?, ?)");
    row.Bind(1, std::int64_t{box.dataSet}).Bind(2, std::int64_t{box.populations});
    // The seed is an unsigned 64-bit number and SQLite has only signed ones. The cast keeps the
    // bits, so a seed in the upper half is stored as a negative number and ReadMixture casts it
    // back to the same seed.
    row.Bind(3, std::int64_t{box.bootstrap}).Bind(4, static_cast<std::int64_t>(box.seed));
    row.Bind(5, std::int64_t{box.showOnGraph}).Bind(6, std::int64_t{box.result.has_value()});
    // The flag "fitted" just bound is 0, and the columns after it stay NULL.
    if (!box.result) {
        row.Run();
        return;
    }
    const analysis::MixtureResult& r = *box.result;
    const analysis::MixtureFit& f = r.fit;
    row.Bind(7, QString::fromStdString(r.problem)).Bind(8, std::int64_t{r.cancelled});
    row.Bind(9, std::int64_t{r.axis == XScale::Linear}).Bind(10, std::int64_t{r.samples});
    row.Bind(11, std::int64_t{r.censored}).Bind(12, std::int64_t{r.k});
    row.Bind(13, f.logLikelihood).Bind(14, f.bic).Bind(15, std::int64_t{f.iterations});
    row.Bind(16, std::int64_t{f.iterationLimit}).Bind(17, std::int64_t{f.starts});
    row.Bind(18, std::int64_t{f.startsAtBest}).Bind(19, std::int64_t{r.bootstrapAsked});
    row.Bind(20, std::int64_t{r.bootstrapDone}).Run();

    // n, the component (3), the figures (7), the intervals (6 pairs and cv's pair).
    QString sql = QStringLiteral(
        "INSERT INTO mixture_components(n, share, location, sigma, figure_share, median, "
        "sigma_ln, sigma_lg, mean, sd, cv");
    for (const char* name : kIntervalColumns)
        sql += QStringLiteral(", %1_low, %1_high").arg(QString::fromLatin1(name));
    // 25 parameters: 11 named above, 12 for the six pairs and 2 for the pair of cv. The text has
    // one marker and repeats 24 more.
    sql += QStringLiteral(", cv_low, cv_high) VALUES(?") + QStringLiteral(", ?").repeated(24) +
           QStringLiteral(")");
    Statement population(db, sql.toUtf8().constData());
    // The longest of the three lists sets the number of rows; shorter ones leave NULL in the rows
    // past their end.
    const std::size_t populations =
        std::max({f.components.size(), r.figures.size(), r.intervals.size()});
    for (std::size_t n = 0; n < populations; ++n) {
        population.Bind(1, static_cast<std::int64_t>(n));
        // What is not bound in this pass is NULL, because Run cleared the bindings of the pass
        // before.
        if (n < f.components.size()) {
            const analysis::MixtureComponent& c = f.components[n];
            population.Bind(2, c.share).Bind(3, c.location).Bind(4, c.sigma);
        }
        if (n < r.figures.size()) {
            const analysis::ComponentFigures& g = r.figures[n];
            population.Bind(5, g.share).Bind(6, g.median).Bind(7, g.sigmaLn).Bind(8, g.sigmaLg);
            population.Bind(9, g.mean).Bind(10, g.sd);
            BindOptional(population, 11, g.cv);
        }
        if (n < r.intervals.size()) {
            const FigureIntervals& in = r.intervals[n];
            // Pair i takes the parameters 12 + 2i and 13 + 2i: share 12 and 13, and sd, the last
            // one, 22 and 23. That leaves 24 and 25 for cv.
            for (int i = 0; i < 6; ++i) {
                population.Bind(12 + 2 * i, (in.*kIntervalFields[i]).low);
                population.Bind(13 + 2 * i, (in.*kIntervalFields[i]).high);
            }
            if (in.cv) population.Bind(24, in.cv->low).Bind(25, in.cv->high);
        }
        population.Run();
    }

    Statement threshold(db,
                        "INSERT INTO mixture_thresholds(n, kept, value, lower_above, upper_below, "
                        "ci_kept, ci_low, ci_high) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    // The two lists can differ in length, since the intervals may be missing altogether.
    const std::size_t thresholds = std::max(r.thresholds.size(), r.thresholdIntervals.size());
    for (std::size_t n = 0; n < thresholds; ++n) {
        threshold.Bind(1, static_cast<std::int64_t>(n));
        // Tells a threshold that exists without a value from a row that is there only because the
        // other list is longer; in both cases the value column is NULL.
        threshold.Bind(2, std::int64_t{n < r.thresholds.size()});
        if (n < r.thresholds.size()) {
            const analysis::Threshold& t = r.thresholds[n];
            BindOptional(threshold, 3, t.value);
            threshold.Bind(4, t.lowerAbove).Bind(5, t.upperBelow);
        }
        // The same for the interval: 1 with empty limits means that the list has an entry here,
        // but an empty one.
        threshold.Bind(6, std::int64_t{n < r.thresholdIntervals.size()});
        if (n < r.thresholdIntervals.size() && r.thresholdIntervals[n])
            threshold.Bind(7, r.thresholdIntervals[n]->low).Bind(8, r.thresholdIntervals[n]->high);
        threshold.Run();
    }

    Statement tried(db,
                    "INSERT INTO mixture_k(k, log_likelihood, bic, problem) VALUES(?, ?, ?, ?)");
    // Collects the keys of the three maps, each once and in rising order; the zeros have no use.
    // Likelihoods for 1, 2 and 3 and a problem for 4 give four rows.
    std::map<int, int> ks;
    for (const auto& [k, value] : r.logLikelihoodOfK) ks[k] = 0;
    for (const auto& [k, value] : r.bicOfK) ks[k] = 0;
    for (const auto& [k, text] : r.problemOfK) ks[k] = 0;
    for (const auto& [k, unused] : ks) {
        tried.Bind(1, std::int64_t{k});
        // A map without this k leaves its column NULL, and the reader then makes no entry for it.
        if (const auto it = r.logLikelihoodOfK.find(k); it != r.logLikelihoodOfK.end())
            tried.Bind(2, it->second);
        if (const auto it = r.bicOfK.find(k); it != r.bicOfK.end()) tried.Bind(3, it->second);
        if (const auto it = r.problemOfK.find(k); it != r.problemOfK.end())
            tried.Bind(4, QString::fromStdString(it->second));
        tried.Run();
    }
}

// Files written before the tab was kept have none of its tables: its start choices, no fit.
void ReadMixture(Database& db, MixtureBox& box) {
    if (!HasTable(db, "mixture")) return;
    // The readers below address the columns by position, counted from 0, so this list and the
    // indexes must change together.
    Statement row(db,
                  "SELECT dataset, populations, bootstrap, seed, show_on_graph, fitted, problem, "
                  "cancelled, axis, samples, censored, k, log_likelihood, bic, iterations, "
                  "iteration_limit, starts, starts_at_best, bootstrap_asked, bootstrap_done "
                  "FROM mixture");
    if (!row.Next()) throw Damaged{QStringLiteral("нет записи вкладки «Смесь»")};
    box.dataSet = row.Int32(0);
    box.populations = row.Int32(1);
    box.bootstrap = row.Int32(2);
    // Undoes the cast of the writer and gives the same 64 bits.
    box.seed = static_cast<std::uint64_t>(row.Int(3));
    box.showOnGraph = row.Int(4) != 0;
    // Says that a result was stored, which may also be one with a problem or a cancelled run.
    const bool fitted = row.Int(5) != 0;
    // Everything is read into a local result first and moved into the box at the end.
    if (fitted) {
        analysis::MixtureResult r;
        analysis::MixtureFit& f = r.fit;
        r.problem = row.Text(6).toStdString();
        r.cancelled = row.Int(7) != 0;
        const std::int64_t axis = row.Int(8);
        if (axis != 0 && axis != 1) throw Damaged{QStringLiteral("неизвестная ось смеси")};
        r.axis = axis == 1 ? XScale::Linear : XScale::Logarithmic;
        r.samples = row.Int32(9);
        r.censored = row.Int32(10);
        r.k = row.Int32(11);
        f.logLikelihood = row.Real(12);
        f.bic = row.Real(13);
        f.iterations = row.Int32(14);
        f.iterationLimit = row.Int(15) != 0;
        f.starts = row.Int32(16);
        f.startsAtBest = row.Int32(17);
        r.bootstrapAsked = row.Int32(18);
        r.bootstrapDone = row.Int32(19);

        // Built from the same list of names as the INSERT, with n first, so column c here is
        // parameter c + 1 there.
        QString sql = QStringLiteral(
            "SELECT n, share, location, sigma, figure_share, median, sigma_ln, sigma_lg, mean, "
            "sd, cv");
        for (const char* name : kIntervalColumns)
            sql += QStringLiteral(", %1_low, %1_high").arg(QString::fromLatin1(name));
        sql += QStringLiteral(", cv_low, cv_high FROM mixture_components ORDER BY n");
        Statement population(db, sql.toUtf8().constData());
        // Each list runs on while its columns have values, and ends at its first empty row.
        auto next = [](auto& list, std::int64_t n) {
            if (list.size() != static_cast<std::size_t>(n))
                throw Damaged{QStringLiteral("пропуск в совокупностях смеси")};
            return &list.emplace_back();
        };
        for (std::int64_t n = 0; population.Next(); ++n) {
            // The rows must be numbered 0, 1, 2 without gaps, since n is also the index in the
            // lists.
            if (population.Int(0) != n)
                throw Damaged{QStringLiteral("совокупности смеси не по порядку")};
            // The first column of each group tells whether the group is there; once it is, its
            // other columns must be filled too, except cv.
            if (population.Type(1) != SQLITE_NULL) {
                analysis::MixtureComponent* c = next(f.components, n);
                c->share = population.Real(1);
                c->location = population.Real(2);
                c->sigma = population.Real(3);
            }
            if (population.Type(4) != SQLITE_NULL) {
                analysis::ComponentFigures* g = next(r.figures, n);
                g->share = population.Real(4);
                g->median = population.Real(5);
                g->sigmaLn = population.Real(6);
                g->sigmaLg = population.Real(7);
                g->mean = population.Real(8);
                g->sd = population.Real(9);
                g->cv = OptionalReal(population, 10);
            }
            if (population.Type(11) != SQLITE_NULL) {
                FigureIntervals* in = next(r.intervals, n);
                // Pair i stands in the columns 11 + 2i and 12 + 2i, one less than the parameters
                // of the writer: sd in 21 and 22, cv after it in 23 and 24.
                for (int i = 0; i < 6; ++i)
                    in->*kIntervalFields[i] =
                        Interval{population.Real(11 + 2 * i), population.Real(12 + 2 * i)};
                if (population.Type(23) != SQLITE_NULL)
                    in->cv = Interval{population.Real(23), population.Real(24)};
            }
        }

        Statement threshold(db,
                            "SELECT n, kept, value, lower_above, upper_below, ci_kept, ci_low, "
                            "ci_high FROM mixture_thresholds ORDER BY n");
        for (std::int64_t n = 0; threshold.Next(); ++n) {
            if (threshold.Int(0) != n) throw Damaged{QStringLiteral("пороги смеси не по порядку")};
            // The flag and not the value decides, so a threshold without a value comes back as
            // one.
            if (threshold.Int(1) != 0) {
                analysis::Threshold* t = next(r.thresholds, n);
                t->value = OptionalReal(threshold, 2);
                t->lowerAbove = threshold.Real(3);
                t->upperBelow = threshold.Real(4);
            }
            if (threshold.Int(5) != 0) {
                // The new entry is empty and stays so when the limits are NULL, which keeps its
                // place in the list.
                std::optional<Interval>* in = next(r.thresholdIntervals, n);
                if (threshold.Type(6) != SQLITE_NULL)
                    *in = Interval{threshold.Real(6), threshold.Real(7)};
            }
        }

        Statement tried(db, "SELECT k, log_likelihood, bic, problem FROM mixture_k ORDER BY k");
        // Each filled column makes an entry in its own map. The range of k is tested later, in
        // MixtureDoesNotFit.
        while (tried.Next()) {
            const std::int32_t k = tried.Int32(0);
            if (const std::optional<double> value = OptionalReal(tried, 1))
                r.logLikelihoodOfK[k] = *value;
            if (const std::optional<double> value = OptionalReal(tried, 2)) r.bicOfK[k] = *value;
            if (tried.Type(3) != SQLITE_NULL) r.problemOfK[k] = tried.Text(3).toStdString();
        }
        box.result = std::move(r);
    }
    // Tested for a box without a result as well: the table holds exactly one row.
    if (row.Next()) throw Damaged{QStringLiteral("лишняя запись вкладки «Смесь»")};
}

// The tab "Ураганные пробы": one row of its choices, the applied cap and the workbench's own
// figures, a row per cap, per part of the decile analysis and per k of the cumulative CV.
void WriteTopCut(Database& db, const TopCutBox& box) {
    // One row with 22 parameters, of which the first six are always bound. The seed is stored by
    // its bits, as for the mixture.
    Statement row(db,
                  "INSERT INTO topcut(dataset, typed, bootstrap, seed, applied, computed, problem, "
                  "cancelled, samples, weight, mean, cv, max, top_decile_over_40, "
                  "top_decile_over_twice_ninth, percentile_over_10, top_percentile_short, "
                  "half_percentile_over_5, resamples, mean_low, mean_high, bootstrap_cancelled) "
                  "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    row.Bind(1, std::int64_t{box.dataSet}).Bind(2, box.typed);
    row.Bind(3, std::int64_t{box.bootstrap}).Bind(4, static_cast<std::int64_t>(box.seed));
    // The applied cap belongs to the choices, so it is written before the return for a missing
    // result.
    BindOptional(row, 5, box.applied);
    row.Bind(6, std::int64_t{box.result.has_value()});
    if (!box.result) {
        row.Run();
        return;
    }
    const analysis::TopCutResult& r = *box.result;
    const analysis::DecileAnalysis& d = r.deciles;
    const analysis::MeanBootstrap& b = r.bootstrap;
    row.Bind(7, QString::fromStdString(r.problem)).Bind(8, std::int64_t{r.cancelled});
    row.Bind(9, std::int64_t{r.samples}).Bind(10, r.weight).Bind(11, r.mean).Bind(12, r.cv);
    row.Bind(13, r.max).Bind(14, std::int64_t{d.topDecileOver40});
    row.Bind(15, std::int64_t{d.topDecileOverTwiceNinth})
        .Bind(16, std::int64_t{d.percentileOver10});
    row.Bind(17, std::int64_t{d.topPercentileShort}).Bind(18, std::int64_t{d.halfPercentileOver5});
    row.Bind(19, std::int64_t{b.resamples}).Bind(20, b.mean.low).Bind(21, b.mean.high);
    row.Bind(22, std::int64_t{b.cancelled}).Run();

    Statement cap(db,
                  "INSERT INTO topcut_caps(n, cap, source, ci_low, ci_high, above_count, "
                  "above_weight, mean, metal_removed_pct, cv_before, cv, capped_low, capped_high, "
                  "moves_mean) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Caps, their bootstrap intervals and the marks of a moved mean are lists that run side by
    // side; they share one row per cap.
    for (std::size_t n = 0; n < r.caps.size(); ++n) {
        const analysis::CapRow& c = r.caps[n];
        cap.Bind(1, static_cast<std::int64_t>(n)).Bind(2, c.cap);
        cap.Bind(3, QString::fromStdString(c.from));
        if (c.interval) cap.Bind(4, c.interval->low).Bind(5, c.interval->high);
        cap.Bind(6, std::int64_t{c.aboveCount}).Bind(7, c.aboveWeight).Bind(8, c.mean);
        cap.Bind(9, c.metalRemovedPercent).Bind(10, c.cvBefore).Bind(11, c.cv);
        // Without a bootstrap these two lists are empty, and the last three columns stay NULL.
        if (n < b.capped.size()) cap.Bind(12, b.capped[n].low).Bind(13, b.capped[n].high);
        if (n < b.movesMean.size()) cap.Bind(14, std::int64_t{b.movesMean[n]});
        cap.Run();
    }

    Statement part(db,
                   "INSERT INTO topcut_parts(part, n, metal_pct, count, mean) "
                   "VALUES(?, ?, ?, ?, ?)");
    // The position is the number of the part in the file: 0 deciles, 1 percentiles, 2 halves.
    // ReadTopCut uses the same order.
    const std::vector<analysis::MetalPart>* parts[] = {&d.deciles, &d.percentiles, &d.halves};
    for (std::int64_t p = 0; p < 3; ++p)
        for (std::size_t n = 0; n < parts[p]->size(); ++n) {
            const analysis::MetalPart& m = (*parts[p])[n];
            part.Bind(1, p).Bind(2, static_cast<std::int64_t>(n)).Bind(3, m.metalPercent);
            part.Bind(4, std::int64_t{m.count}).Bind(5, m.mean).Run();
        }

    Statement cv(db, "INSERT INTO topcut_cv(k, cv) VALUES(?, ?)");
    // Stored by the index in the list, counted from 0; the reader demands that sequence.
    for (std::size_t k = 0; k < r.cumulativeCv.size(); ++k)
        cv.Bind(1, static_cast<std::int64_t>(k)).Bind(2, r.cumulativeCv[k]).Run();
}

// Files written before the tab was kept have none of its tables: its start choices, no result.
void ReadTopCut(Database& db, TopCutBox& box) {
    if (!HasTable(db, "topcut")) return;
    Statement row(db,
                  "SELECT dataset, typed, bootstrap, seed, applied, computed, problem, cancelled, "
                  "samples, weight, mean, cv, max, top_decile_over_40, "
                  "top_decile_over_twice_ninth, percentile_over_10, top_percentile_short, "
                  "half_percentile_over_5, resamples, mean_low, mean_high, bootstrap_cancelled "
                  "FROM topcut");
    if (!row.Next()) throw Damaged{QStringLiteral("нет записи вкладки «Ураганные пробы»")};
    box.dataSet = row.Int32(0);
    box.typed = row.Text(1);
    box.bootstrap = row.Int32(2);
    box.seed = static_cast<std::uint64_t>(row.Int(3));
    box.applied = OptionalReal(row, 4);
    // The flag "computed" decides; without it the columns after it are not looked at, as the
    // writer leaves them NULL.
    if (row.Int(5) != 0) {
        analysis::TopCutResult r;
        analysis::DecileAnalysis& d = r.deciles;
        analysis::MeanBootstrap& b = r.bootstrap;
        r.problem = row.Text(6).toStdString();
        r.cancelled = row.Int(7) != 0;
        r.samples = row.Int32(8);
        r.weight = row.Real(9);
        r.mean = row.Real(10);
        r.cv = row.Real(11);
        r.max = row.Real(12);
        d.topDecileOver40 = row.Int(13) != 0;
        d.topDecileOverTwiceNinth = row.Int(14) != 0;
        d.percentileOver10 = row.Int(15) != 0;
        d.topPercentileShort = row.Int(16) != 0;
        d.halfPercentileOver5 = row.Int(17) != 0;
        b.resamples = row.Int32(18);
        b.mean = Interval{row.Real(19), row.Real(20)};
        b.cancelled = row.Int(21) != 0;

        Statement cap(db,
                      "SELECT n, cap, source, ci_low, ci_high, above_count, above_weight, mean, "
                      "metal_removed_pct, cv_before, cv, capped_low, capped_high, moves_mean "
                      "FROM topcut_caps ORDER BY n");
        for (std::int64_t n = 0; cap.Next(); ++n) {
            // The bootstrap lists are joined to the caps by position, so a gap in the numbers
            // would attach them to the wrong cap.
            if (cap.Int(0) != n)
                throw Damaged{QStringLiteral("пороги ураганных проб не по порядку")};
            analysis::CapRow& c = r.caps.emplace_back();
            c.cap = cap.Real(1);
            c.from = cap.Text(2).toStdString();
            // The lower limit tells whether there is an interval; the upper one must then be
            // filled as well.
            if (cap.Type(3) != SQLITE_NULL) c.interval = Interval{cap.Real(3), cap.Real(4)};
            c.aboveCount = cap.Int32(5);
            c.aboveWeight = cap.Real(6);
            c.mean = cap.Real(7);
            c.metalRemovedPercent = cap.Real(8);
            c.cvBefore = cap.Real(9);
            c.cv = cap.Real(10);
            // Appended without a test for gaps. TopCutDoesNotFit compares the lengths afterwards:
            // 4 caps with only 3 intervals are refused.
            if (cap.Type(11) != SQLITE_NULL)
                b.capped.push_back(Interval{cap.Real(11), cap.Real(12)});
            if (cap.Type(13) != SQLITE_NULL) b.movesMean.push_back(cap.Int(13) != 0);
        }

        Statement part(db,
                       "SELECT part, n, metal_pct, count, mean FROM topcut_parts ORDER BY part, n");
        std::vector<analysis::MetalPart>* parts[] = {&d.deciles, &d.percentiles, &d.halves};
        while (part.Next()) {
            const std::int64_t p = part.Int(0);
            // Must come before the part is used as an index into the list of three.
            if (p < 0 || p > 2)
                throw Damaged{QStringLiteral("неизвестная часть децильного анализа")};
            // Rows arrive sorted by part and number, so each number must equal the size its list
            // has reached: 0, 1, 2 and so on, starting again for the next part.
            if (part.Int(1) != static_cast<std::int64_t>(parts[p]->size()))
                throw Damaged{QStringLiteral("части децильного анализа не по порядку")};
            analysis::MetalPart& m = parts[p]->emplace_back();
            m.metalPercent = part.Real(2);
            m.count = part.Int32(3);
            m.mean = part.Real(4);
        }

        Statement cv(db, "SELECT k, cv FROM topcut_cv ORDER BY k");
        for (std::int64_t k = 0; cv.Next(); ++k) {
            if (cv.Int(0) != k) throw Damaged{QStringLiteral("накопленный CV не по порядку")};
            r.cumulativeCv.push_back(cv.Real(1));
        }
        box.result = std::move(r);
    }
    if (row.Next()) throw Damaged{QStringLiteral("лишняя запись вкладки «Ураганные пробы»")};
}

// Writes the whole analysis in one transaction, with Stage called at three points on the way. All
// statements are local to blocks or helpers, so none is left when Save closes the database. The
// order of the parts is free for the reader, which finds them by table and key.
void WriteAll(Database& db, const Analysis& a) {
    char pragma[96];
    std::snprintf(pragma, sizeof pragma, "PRAGMA application_id = %d; PRAGMA user_version = %d;",
                  kApplicationId, kFormatVersion);
    // The file is a new temporary that Save throws away on failure and flushes itself on success,
    // so a journal and SQLite's own flushes would add nothing. The journal mode has to be set
    // before the transaction begins.
    db.Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
    db.Exec(pragma);
    db.Exec("BEGIN");
    db.Exec(kSchema);
    Stage("tables");

    {
        Statement meta(db, "INSERT INTO meta(key, value) VALUES(?, ?)");
        // The mark that ReadAll looks for before anything else.
        meta.Bind(1, "format").Bind(2, "Velmora analysis").Run();
        meta.Bind(1, "share").Bind(2, a.share).Run();
        meta.Bind(1, "partition_data_set").Bind(2, std::int64_t{a.partitionDataSet}).Run();
        meta.Bind(1, "graph_shown").Bind(2, std::int64_t{a.graphShown}).Run();
        // Texts of the grids and number boxes are stored as shown, so an opener needs to know
        // which character is their decimal separator.
        meta.Bind(1, "decimal_separator").Bind(2, QString(platform::DecimalSeparator())).Run();
    }
    {
        Statement sets(db,
                       "INSERT INTO datasets(id, data_rows, bin_count, source_path, sheet, "
                       "first_row, weight_column, content_column, below_limit_rule, missing_rule, "
                       "summary_line, edited_by_hand) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Statement grid(db,
                       "INSERT INTO grids(dataset, grid, col_count, row_count, fixed_cols, "
                       "fixed_rows) VALUES(?, ?, ?, ?, ?, ?)");
        Statement offPaper(db,
                           "INSERT INTO off_paper(dataset, at_or_below_zero_count, "
                           "at_or_below_zero_weight, above_last_count, above_last_weight, "
                           "clamped_bins, left_of_axis_count, left_of_axis_low, "
                           "left_of_axis_high, right_of_axis_count, right_of_axis_low, "
                           "right_of_axis_high) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Statement column(db,
                         "INSERT INTO grid_columns(dataset, grid, col, texts, ends) "
                         "VALUES(?, ?, ?, ?, ?)");
        // The statements above are compiled once and run for each of the three data sets. Sets are
        // numbered from 1 in the file, because 0 is the key of the approximation grid.
        for (int i = 0; i < 3; ++i) {
            const DataSet& d = a.dataSets[i];
            sets.Bind(1, std::int64_t{i + 1}).Bind(2, std::int64_t{d.dataRows});
            sets.Bind(3, std::int64_t{d.binCount}).Bind(4, d.source.path).Bind(5, d.source.sheet);
            sets.Bind(6, d.source.firstRow).Bind(7, d.source.weightColumn);
            sets.Bind(8, d.source.contentColumn).Bind(9, std::int64_t{d.source.belowLimitRule});
            sets.Bind(10, std::int64_t{d.source.missingRule}).Bind(11, d.summaryLine);
            sets.Bind(12, std::int64_t{d.editedByHand}).Run();
            // No row stands for no such record; ReadAll then leaves the optional empty.
            if (d.offPaper) {
                const graph::OffPaper& o = *d.offPaper;
                // Bound without a copy, so it has to live until the Run at the end of this block.
                const std::string clamped = PackNumbers(o.clampedBins);
                offPaper.Bind(1, std::int64_t{i + 1}).Bind(2, std::int64_t{o.atOrBelowZeroCount});
                offPaper.Bind(3, o.atOrBelowZeroWeight).Bind(4, std::int64_t{o.aboveLastCount});
                offPaper.Bind(5, o.aboveLastWeight).BindBlob(6, clamped.data(), clamped.size());
                offPaper.Bind(7, std::int64_t{o.leftOfAxis.count}).Bind(8, o.leftOfAxis.low);
                offPaper.Bind(9, o.leftOfAxis.high).Bind(10, std::int64_t{o.rightOfAxis.count});
                offPaper.Bind(11, o.rightOfAxis.low).Bind(12, o.rightOfAxis.high);
                offPaper.Run();
            }
            WriteImportSettings(db, i + 1, d.source);
            WriteGrid(db, grid, column, i + 1, kGridNames[0], d.data);
            WriteGrid(db, grid, column, i + 1, kGridNames[1], d.bins);
            WriteGrid(db, grid, column, i + 1, kGridNames[2], d.cumulative);
        }
        WriteGrid(db, grid, column, 0, "approximation", a.approximation);
    }
    Stage("grids");
    {
        Statement control(db, "INSERT INTO controls(name, value) VALUES(?, ?)");
        // A copy, because the shared list takes its object by non-const reference for the sake of
        // the reader. The state, the graph and the points are copied below for the same reason.
        Controls c = a.controls;
        ForEachControl(
            c,
            [&](const char* name, const QString& text) {
                control.Bind(1, name).Bind(2, text).Run();
            },
            [&](const char* name, auto value) {
                control.Bind(1, name).Bind(2, static_cast<std::int64_t>(value)).Run();
            });
    }
    MainState s = a.state;
    graph::GraphFields g = a.graph;
    graph::PointsData p = a.points;
    {
        Statement field(db, "INSERT INTO fields(name, value) VALUES(?, ?)");
        ForEachIntField(s, g, p, [&](const char* name, std::int32_t value) {
            field.Bind(1, name).Bind(2, std::int64_t{value}).Run();
        });
        ForEachRealField(
            s, [&](const char* name, double value) { field.Bind(1, name).Bind(2, value).Run(); });
        Statement array(db, "INSERT INTO arrays(name, count, value) VALUES(?, ?, ?)");
        // The number of elements is stored beside the bytes, so the reader can notice a blob that
        // lost its end.
        ForEachDoubleArray(s, g, p, [&](const char* name, const DoubleArray& values) {
            const std::string bytes = PackNumbers(values);
            array.Bind(1, name).Bind(2, static_cast<std::int64_t>(values.size()));
            array.BindBlob(3, bytes.data(), bytes.size()).Run();
        });
    }
    {
        // One row per stored selection; a column stays empty past the end of its array.
        Statement selection(db,
                            "INSERT INTO selections(n, series, start_x, end_x, slope, intercept) "
                            "VALUES(?, ?, ?, ?, ?, ?)");
        // Five arrays from two windows share the table; the longest sets the number of rows. With
        // lengths 4, 4, 4, 3 and 3 there are 4 rows, and the last has no slope and intercept.
        const std::size_t rows = std::max(
            {g.Series.size(), g.StartX.size(), g.EndX.size(), p.Slope.size(), p.Intercept.size()});
        for (std::size_t n = 0; n < rows; ++n) {
            selection.Bind(1, static_cast<std::int64_t>(n));
            const graph::IntArray* ints[] = {&g.Series, &g.StartX, &g.EndX};
            // Parameter 1 is the row number, so the integer arrays take 2 to 4 and the real ones
            // below 5 and 6.
            for (int k = 0; k < 3; ++k) {
                if (n < ints[k]->size())
                    selection.Bind(2 + k, std::int64_t{(*ints[k])[n]});
                else
                    selection.BindNull(2 + k);
            }
            const DoubleArray* reals[] = {&p.Slope, &p.Intercept};
            for (int k = 0; k < 2; ++k) {
                if (n < reals[k]->size())
                    selection.Bind(5 + k, (*reals[k])[n]);
                else
                    selection.BindNull(5 + k);
            }
            selection.Run();
        }
    }
    WritePartition(db, a.partition);
    // Without settings the table stays empty, which ReadReportSettings takes as "none".
    if (a.report) WriteReportSettings(db, *a.report);
    WriteMixture(db, a.mixture);
    WriteTopCut(db, a.topCut);
    Stage("arrays");
    // Everything becomes part of the file here; an exception before this line leads to the
    // ROLLBACK in Save.
    db.Exec("COMMIT");
}

// Flushes a file (or folder) to the disk.
bool Sync(const QString& path, bool folder) {
    // A folder can be opened for reading only, and flushing it writes the names in it to the disk.
    // O_DIRECTORY makes the call fail on anything that is not a folder.
    const int fd =
        ::open(QFile::encodeName(path).constData(), folder ? O_RDONLY | O_DIRECTORY : O_RDWR);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Describes errno as it is at the moment of the call, so it must come before other calls that
// could change it.
QString SystemText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The temporary a save writes: `.NAME.velmora.<12 hex digits>.tmp` beside the target. Its
// writer holds a lock (flock) on it from its creation until it is renamed or removed; the
// system frees the lock when the writer ends, killed or not. A temporary of the same target that
// no one holds is what a killed save left behind.
class Temporary {
  public:
    // Creates and locks a new temporary for `target`; throws platform::Error naming the target.
    explicit Temporary(const QFileInfo& target) {
        // Each attempt draws a new random name, so a clash or a lost race is simply tried again,
        // up to 8 times.
        for (int attempt = 0; attempt < 8; ++attempt) {
            path_ = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                    QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128).left(12) +
                    QStringLiteral(".tmp");
            const QByteArray name = QFile::encodeName(path_);
            // O_EXCL makes the call fail when the name exists, so a file of someone else is never
            // written over. O_CLOEXEC keeps the descriptor, and the lock with it, from passing to
            // a started program.
            fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd_ < 0) {
                // A taken name is worth another attempt; any other error would come again and is
                // reported at once.
                if (errno == EEXIST) continue;
                // Kept before other calls can change errno.
                const int code = errno;
                throw platform::Error(platform::CannotWriteFileMessage(
                    target.filePath(), platform::WriteFailureCause(code), SystemText()));
            }
            // Another save may have found it before the lock and removed it: then a new one.
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && SameFile(fd_, name)) return;
            ::close(fd_);
            fd_ = -1;
        }
        // Reached when all attempts met a taken name or lost their new file to another save.
        throw platform::Error(platform::CannotWriteFileMessage(
            target.filePath(), QStringLiteral("не создать временный файл")));
    }
    ~Temporary() {
        // Closing frees the lock but does not delete the file: by now Save has renamed or removed
        // it.
        if (fd_ >= 0) ::close(fd_);
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    const QString& Path() const { return path_; }

    // True when the open file `fd` is the one named `name` now.
    static bool SameFile(int fd, const QByteArray& name) {
        struct stat open {};
        struct stat named {};
        // Device and inode together identify a file, so the test notices a name that was removed
        // or given to another file since the open. lstat looks at the name itself and not through
        // a link.
        return ::fstat(fd, &open) == 0 && ::lstat(name.constData(), &named) == 0 &&
               open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    }

    // True when `name` is a temporary's name of the target named `targetName`.
    static bool IsNameOf(const QString& name, const QString& targetName) {
        // For the target "a.velmora" the start is ".a.velmora." with 11 characters, so a full name
        // has 11 + 12 + 4 = 27.
        const QString start = QStringLiteral(".") + targetName + QStringLiteral(".");
        const QString end = QStringLiteral(".tmp");
        // The length is tested first, which also guarantees that the 12 characters cut out below
        // exist.
        if (name.size() != start.size() + 12 + end.size() || !name.startsWith(start) ||
            !name.endsWith(end))
            return false;
        // Small hexadecimal digits only, as the constructor takes them from a QUuid.
        for (const QChar c : QStringView(name).sliced(start.size(), 12))
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
        return true;
    }

    // Removes the temporaries of the target that no running save holds. Housekeeping: one that
    // cannot be removed stays, and the save goes on.
    static void RemoveLeftBehind(const QFileInfo& target) {
        const QDir folder(target.absolutePath());
        // The pattern only narrows the listing; Hidden is needed because the names begin with a
        // dot.
        const QStringList names =
            folder.entryList({QStringLiteral(".*.tmp")},
                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& name : names) {
            // Temporaries of other targets and of other programs match the pattern too and must be
            // left alone.
            if (!IsNameOf(name, target.fileName())) continue;
            const QByteArray file = QFile::encodeName(folder.filePath(name));
            // O_NOFOLLOW makes the open fail on a symbolic link that has taken the name since the
            // listing.
            const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) continue;
            // LOCK_NB fails at once when a running save holds the file, which is then kept. With
            // the lock in hand the name is compared once more, since a save may have renamed its
            // file between the listing and the lock.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, file))
                ::unlink(file.constData());
            ::close(fd);
        }
    }

  private:
    QString path_;
    // -1 while no file is open. The descriptor is what carries the lock, so it stays open for the
    // life of the object.
    int fd_ = -1;
};

}  // namespace

// The hook stays in place for all later saves; an empty function switches it off.
void SetSaveStageHookForTests(std::function<void(const char* stage)> hook) {
    StageHook() = std::move(hook);
}

QString CannotOpenMessage(const QString& path, const QString& what, const QString& detail) {
    // Both texts go in with one arg call, so a file name that contains something like "%2" is not
    // taken for a place marker. Only the file name is shown, not its folder.
    QString text = QStringLiteral(
                       "Файл «%1» не открыт: %2.\nАнализ остался прежним; выберите "
                       "файл анализа (.velmora), сохранённый этой программой.")
                       .arg(QFileInfo(path).fileName(), what);
    // The technical text goes on a line of its own after the advice, and is left out when empty.
    if (!detail.isEmpty()) text += QStringLiteral("\n") + detail;
    return text;
}

// Runs in the order write, close, flush, rename, flush the folder. Until the rename the target is
// not touched, and each failure on the way removes the temporary before it leaves as an exception.
// Database failures and system errors become platform::Error; exceptions of another kind pass
// through unchanged.
void Save(const Analysis& analysis, const QString& path) {
    // A symbolic link stays one: the new file goes where it points, link by link.
    QFileInfo target(path);
    // Follows a chain of links one at a time. The limit of 40 ends the loop for links that point
    // at each other.
    for (int hop = 0; hop < 40 && target.isSymLink(); ++hop) target.setFile(target.symLinkTarget());
    // The folder of the final target, where the temporary is made too: a rename replaces a file in
    // one step only within one file system.
    const QString folder = target.absolutePath();
    Temporary::RemoveLeftBehind(target);
    // Has to live until the end of the function, because its lock tells other saves that the
    // temporary is in use.
    const Temporary temporary(target);
    const QString& temp = temporary.Path();
    // Removes the temporary and throws. The message names the path the caller gave, not the place
    // a link led to.
    auto fail = [&](const QString& reason, const QString& systemText) {
        QFile::remove(temp);
        throw platform::Error(platform::CannotWriteFileMessage(path, reason, systemText));
    };
    // errno is read before anything else, since removing the file could change it. Both arguments
    // are ready before fail starts its work.
    auto failSystem = [&] {
        const int code = errno;
        fail(platform::WriteFailureCause(code), SystemText());
    };
    try {
        // The constructor of Temporary has already created the file with no content, which SQLite
        // accepts as a new database.
        Database db(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        try {
            WriteAll(db, analysis);
        } catch (...) {
            // The result is ignored: what counts is the exception under way, and the file will be
            // removed.
            sqlite3_exec(db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // Closed by hand so that a failure at this point stops the save; the destructor would drop
        // it. The text comes from the code, because the connection is gone.
        const int rc = db.Close();
        if (rc != SQLITE_OK) throw SqlFailure{rc, QString::fromUtf8(sqlite3_errstr(rc))};
    } catch (const SqlFailure& failure) {
        // SQLite's "database or disk is full": the file is a new one, so it is the disk.
        fail((failure.code & 0xff) == SQLITE_FULL ? platform::WriteFailureCause(ENOSPC)
                                                  : failure.text,
             failure.text);
    } catch (...) {
        // For exceptions that are no SQL failure, such as one from the stage hook. The error that
        // fail throws in the handler above does not arrive here, as handlers of one try block do
        // not catch from each other.
        QFile::remove(temp);
        throw;
    }
    try {
        Stage("written");
        // The content must be on the disk before the new name points at it; after a power cut the
        // target could otherwise be a name with incomplete content.
        if (!Sync(temp, false)) failSystem();
        Stage("synced");
    } catch (const platform::Error&) {
        // failSystem has removed the temporary already, so its error goes on as it is.
        throw;
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    // Replaces an existing target in one step, so others see either the old file or the complete
    // new one.
    if (::rename(QFile::encodeName(temp).constData(),
                 QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        failSystem();
    Sync(folder, true);  // the new name on the disk too; a folder that cannot say so still has it
}

namespace {

// A file of version 1 does not keep the fixed counts: its grids get a new grid's one fixed row
// and column, as few as their counts allow.
GridTexts ReadGrid(Database& db, std::int64_t version, int dataSet, const char* name) {
    GridTexts grid;
    // A version 1 file has no columns for the fixed counts, and a statement that names a missing
    // column does not compile, hence two texts.
    Statement shape(db, version >= 2 ? "SELECT col_count, row_count, fixed_cols, fixed_rows "
                                       "FROM grids WHERE dataset = ? AND grid = ?"
                                     : "SELECT col_count, row_count FROM grids "
                                       "WHERE dataset = ? AND grid = ?");
    shape.Bind(1, std::int64_t{dataSet}).Bind(2, name);
    if (!shape.Next())
        throw Damaged{QStringLiteral("нет таблицы «%1»").arg(QString::fromUtf8(name))};
    grid.colCount = shape.Int32(0);
    grid.rowCount = shape.Int32(1);
    // Stops absurd sizes before any column is read. The row count needs no limit of its own, since
    // each column must bring one end offset per row.
    if (grid.colCount < 0 || grid.rowCount < 0 || grid.colCount > 1000)
        throw Damaged{QStringLiteral("размер таблицы вне пределов")};
    if (version >= 2) {
        // Only read here; GridDoesNotFit compares them with the counts afterwards.
        grid.fixedCols = shape.Int32(2);
        grid.fixedRows = shape.Int32(3);
    } else {
        // 1 for a grid of two or more columns, 0 for one column or none; rows follow the same
        // rule.
        grid.fixedCols = std::min(1, std::max(grid.colCount - 1, 0));
        grid.fixedRows = std::min(1, std::max(grid.rowCount - 1, 0));
    }
    Statement columns(db,
                      "SELECT col, texts, ends FROM grid_columns WHERE dataset = ? AND grid = ? "
                      "ORDER BY col");
    columns.Bind(1, std::int64_t{dataSet}).Bind(2, name);
    while (columns.Next()) {
        // The number of a column must equal the count read so far, which refuses gaps and numbers
        // that do not start at 0. The second test refuses a column beyond the stored count.
        if (columns.Int(0) != static_cast<std::int64_t>(grid.columns.size()) ||
            grid.columns.size() >= static_cast<std::size_t>(grid.colCount))
            throw Damaged{QStringLiteral("лишний или пропущенный столбец таблицы")};
        TextColumn column;
        const std::string_view chars = columns.Blob(1);
        const std::vector<std::int32_t> ends = UnpackNumbers<std::int32_t>(columns.Blob(2));
        // Refuses a column shorter or longer than the grid, so that each row has a text in each
        // column.
        if (ends.size() != static_cast<std::size_t>(grid.rowCount))
            throw Damaged{QStringLiteral("число строк столбца не то")};
        std::uint32_t previous = 0;
        for (std::int32_t end : ends) {
            // As an unsigned number a negative end becomes very large and fails the comparison
            // with the length of the characters.
            const auto e = static_cast<std::uint32_t>(end);
            // The ends may repeat, for an empty text, but not go back: 2, 2, 3 passes for three
            // characters and 2, 1, 3 does not. Every text then lies within the characters.
            if (e < previous || e > chars.size())
                throw Damaged{QStringLiteral("тексты таблицы повреждены")};
            previous = e;
        }
        // The last text must end where the characters end. In a grid without rows this means that
        // there are no characters at all.
        if (previous != chars.size()) throw Damaged{QStringLiteral("тексты таблицы повреждены")};
        // Copies the bytes, because the view ends when the loop asks for the next row.
        column.chars.assign(chars);
        column.ends.assign(ends.begin(), ends.end());
        grid.columns.push_back(std::move(column));
    }
    // Too many columns were refused in the loop; this finds too few.
    if (grid.columns.size() != static_cast<std::size_t>(grid.colCount))
        throw Damaged{QStringLiteral("не хватает столбцов таблицы")};
    return grid;
}

// True when the table has the column; a file written before the column came has not.
bool HasColumn(Database& db, const char* table, const char* column) {
    Statement info(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    info.Bind(1, table).Bind(2, column);
    return info.Next();
}

// The grids and the number boxes keep their texts as they were shown, numbers in the writer's
// decimal separator, which the file names ("decimal_separator"). An opener of another separator
// shows each text that is a number in the writer's form with its own separator, so that its next
// calculation reads it as the writer's did; a text that is no number there stays as typed.

bool IsNumberIn(QStringView text, QChar separator) {
    // The conversion is tried for its exception alone, and the number is dropped. This way "is a
    // number" means exactly what the program's own conversion accepts.
    try {
        (void)platform::StrToFloat(text, separator);
        return true;
    } catch (const platform::Error&) {
        return false;
    }
}

// The one place that lists all grids of an analysis: three for each data set and the
// approximation. A new grid with number texts belongs here, or its separators stay those of the
// writer.
template <typename F>
void ForEachGrid(Analysis& a, F f) {
    for (DataSet& d : a.dataSets) {
        f(d.data);
        f(d.bins);
        f(d.cumulative);
    }
    f(a.approximation);
}

// The boxes of "Параметры" and "Популяции" that hold a number as typed.
template <typename F>
void ForEachNumberBox(Analysis& a, F f) {
    // The accepted coefficients are changed together with the shown ones, so that both stay in the
    // same form.
    for (QString& text : a.controls.coefficient) f(text);
    for (QString& text : a.controls.acceptedCoefficient) f(text);
    f(a.share);
}

// Calls f with each text of the grids that holds one of `marks`, as a QString; a text without
// any is a number without a separator or no number, the same in every locale.
template <typename F>
void ForEachGridTextWith(Analysis& a, std::string_view marks, F f) {
    // The search works on the stored bytes, and a QString is made only for a text that holds one
    // of the marks.
    ForEachGrid(a, [&](GridTexts& grid) {
        for (const TextColumn& column : grid.columns)
            for (std::size_t r = 0; r < column.Rows(); ++r) {
                const std::string_view text = column.Text(r);
                if (text.find_first_of(marks) != std::string_view::npos)
                    f(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            }
    });
}

// The separator of a file written before the file named it: the one its number texts use, of
// the two that locales use; the opener's own when the texts do not tell.
QChar SeparatorOfTexts(Analysis& a, QChar opener) {
    std::int64_t points = 0;
    std::int64_t commas = 0;
    // A text counts for the separator with which it reads as a number: "1.5" for the point, "1,5"
    // for the comma, a word with a point in it for neither. The point is tried first, and a text
    // counts once at most.
    auto count = [&](const QString& text) {
        if (text.contains(u'.') && IsNumberIn(text, u'.'))
            ++points;
        else if (text.contains(u',') && IsNumberIn(text, u','))
            ++commas;
    };
    ForEachGridTextWith(a, ".,", count);
    ForEachNumberBox(a, count);
    // 12 points against 3 commas give the point. A tie, also 0 to 0, gives the opener's separator,
    // so that nothing is changed without evidence.
    return points > commas ? QChar(u'.') : commas > points ? QChar(u',') : opener;
}

// The column with each number text of the writer's form in the opener's separator; a column
// without one stays as it is, not copied.
void ChangeSeparator(TextColumn& column, QChar writer, QChar opener) {
    // The separator as UTF-8, which may be more than one byte, since the column holds UTF-8.
    const QByteArray mark = QString(writer).toUtf8();
    const std::string_view needle(mark.constData(), static_cast<std::size_t>(mark.size()));
    TextColumn changed;
    // Set at the first text that changes. Until then nothing is copied, and a column without
    // numbers of this form costs only the search.
    bool copying = false;
    for (std::size_t r = 0; r < column.Rows(); ++r) {
        const std::string_view text = column.Text(r);
        // A quick search in the bytes saves the conversion and the trial reading for texts without
        // the separator.
        if (text.find(needle) != std::string_view::npos) {
            QString number = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            if (IsNumberIn(number, writer)) {
                // The ends are offsets into the joined characters, and the new separator may
                // differ in length, so the column is built again instead of patched. The texts
                // before row r are taken over first, and the space reserved allows one more byte
                // per row.
                if (!copying) {
                    copying = true;
                    changed.chars.reserve(column.chars.size() + column.Rows());
                    changed.ends.reserve(column.Rows());
                    for (std::size_t k = 0; k < r; ++k) changed.Append(column.Text(k));
                }
                changed.Append(number.replace(writer, opener));
                continue;
            }
        }
        // A text that stays as it is must still be appended once the copy has begun, or the rows
        // after it would move up.
        if (copying) changed.Append(text);
    }
    if (copying) column = std::move(changed);
}

void ShowNumbersInOwnSeparator(Database& db, Analysis& a) {
    // Changes the analysis only in memory; the file keeps the form of its writer.
    const QChar opener = platform::DecimalSeparator();
    QChar writer;
    Statement meta(db, "SELECT value FROM meta WHERE key = 'decimal_separator'");
    // A file that names its separator is taken at its word; for one that does not, the texts are
    // counted.
    if (meta.Next()) {
        const QString text = meta.Text(0);
        // One character that is no letter, digit, space or sign. With a digit as the separator the
        // replacement would rewrite the numbers themselves.
        if (text.size() != 1 || text[0].isLetterOrNumber() || text[0].isSpace() ||
            text[0] == u'+' || text[0] == u'-')
            throw Damaged{QStringLiteral("неизвестный десятичный разделитель")};
        writer = text[0];
    } else {
        writer = SeparatorOfTexts(a, opener);
    }
    // The usual case, with the same separator on both sides: no text is touched.
    if (writer == opener) return;
    ForEachGrid(a, [&](GridTexts& grid) {
        for (TextColumn& column : grid.columns) ChangeSeparator(column, writer, opener);
    });
    ForEachNumberBox(a, [&](QString& text) {
        // The test for the character is cheap and comes first. A text that does not read as a
        // number with the writer's separator stays as typed.
        if (text.contains(writer) && IsNumberIn(text, writer)) text.replace(writer, opener);
    });
}

// Fills the analysis from all tables; a missing record or a wrong type throws Damaged. It tests
// what it needs to decode, such as sequences and lengths, and leaves the comparison between parts
// to WhatDoesNotFit. The version chooses between older and newer layouts.
void ReadAll(Database& db, std::int64_t version, Analysis& a) {
    {
        Statement meta(db, "SELECT value FROM meta WHERE key = ?");
        meta.Bind(1, "format");
        if (!meta.Next() || meta.Text(0) != QStringLiteral("Velmora analysis"))
            throw Damaged{QStringLiteral("нет отметки формата")};
    }
    // Finds the row, then hands the statement to the callback, which reads column 0 as the type it
    // expects. The statement must not be kept, as it ends with the call.
    auto metaValue = [&](const char* key, auto read) {
        Statement meta(db, "SELECT value FROM meta WHERE key = ?");
        meta.Bind(1, key);
        if (!meta.Next())
            throw Damaged{QStringLiteral("нет записи «%1»").arg(QString::fromUtf8(key))};
        read(meta);
    };
    metaValue("share", [&](Statement& st) { a.share = st.Text(0); });
    metaValue("partition_data_set", [&](Statement& st) { a.partitionDataSet = st.Int32(0); });
    metaValue("graph_shown", [&](Statement& st) { a.graphShown = st.Int(0) != 0; });

    Statement sets(db,
                   "SELECT data_rows, bin_count, source_path, sheet, first_row, weight_column, "
                   "content_column, below_limit_rule, missing_rule, summary_line, edited_by_hand "
                   "FROM datasets WHERE id = ?");
    // The boundaries beyond the X axis came later: a file without their columns has none.
    const bool beyondAxis = HasColumn(db, "off_paper", "left_of_axis_count");
    // The first five columns are the same in both texts, so only the reading of the last six
    // depends on the flag.
    Statement offPaper(db, beyondAxis
                               ? "SELECT at_or_below_zero_count, at_or_below_zero_weight, "
                                 "above_last_count, above_last_weight, clamped_bins, "
                                 "left_of_axis_count, left_of_axis_low, left_of_axis_high, "
                                 "right_of_axis_count, right_of_axis_low, right_of_axis_high "
                                 "FROM off_paper WHERE dataset = ?"
                               : "SELECT at_or_below_zero_count, at_or_below_zero_weight, "
                                 "above_last_count, above_last_weight, clamped_bins "
                                 "FROM off_paper WHERE dataset = ?");
    for (int i = 0; i < 3; ++i) {
        DataSet& d = a.dataSets[i];
        sets.Bind(1, std::int64_t{i + 1});
        if (!sets.Next()) throw Damaged{QStringLiteral("нет набора данных %1").arg(i + 1)};
        d.dataRows = sets.Int32(0);
        d.binCount = sets.Int32(1);
        d.source.path = sets.Text(2);
        d.source.sheet = sets.Text(3);
        d.source.firstRow = sets.Text(4);
        d.source.weightColumn = sets.Text(5);
        d.source.contentColumn = sets.Text(6);
        d.source.belowLimitRule = sets.Int32(7);
        d.source.missingRule = sets.Int32(8);
        d.summaryLine = sets.Text(9);
        d.editedByHand = sets.Int(10) != 0;
        // Makes the statement free for the number of the next data set.
        sets.Reset();
        offPaper.Bind(1, std::int64_t{i + 1});
        // A missing row is no damage: the writer leaves it out when there is no such record.
        if (offPaper.Next()) {
            graph::OffPaper o;
            o.atOrBelowZeroCount = offPaper.Int32(0);
            o.atOrBelowZeroWeight = offPaper.Real(1);
            o.aboveLastCount = offPaper.Int32(2);
            o.aboveLastWeight = offPaper.Real(3);
            o.clampedBins = UnpackNumbers<int>(offPaper.Blob(4));
            if (beyondAxis) {
                o.leftOfAxis = {offPaper.Int32(5), offPaper.Real(6), offPaper.Real(7)};
                o.rightOfAxis = {offPaper.Int32(8), offPaper.Real(9), offPaper.Real(10)};
            }
            d.offPaper = std::move(o);
        }
        // Also needed when no row was found, since the statement has been run either way.
        offPaper.Reset();
        ReadImportSettings(db, i + 1, d.source);
        d.data = ReadGrid(db, version, i + 1, kGridNames[0]);
        d.bins = ReadGrid(db, version, i + 1, kGridNames[1]);
        d.cumulative = ReadGrid(db, version, i + 1, kGridNames[2]);
    }
    // Stored under data set 0, as WriteAll puts it.
    a.approximation = ReadGrid(db, version, 0, "approximation");

    {
        Statement control(db, "SELECT value FROM controls WHERE name = ?");
        // Leaves the statement on the row it found; the callbacks below read the value and then
        // reset it for the next name.
        auto find = [&](const char* name) {
            control.Bind(1, name);
            if (!control.Next())
                throw Damaged{QStringLiteral("нет элемента «%1»").arg(QString::fromUtf8(name))};
        };
        ForEachControl(
            a.controls,
            [&](const char* name, QString& text) {
                find(name);
                text = control.Text(0);
                control.Reset();
            },
            [&](const char* name, auto& value) {
                find(name);
                // Read as a 32-bit integer first, with its tests, then converted to the type of
                // the field. decltype gives a reference here, which has to be taken off for the
                // cast.
                value = static_cast<std::remove_reference_t<decltype(value)>>(control.Int32(0));
                control.Reset();
            });
    }
    {
        Statement field(db, "SELECT value FROM fields WHERE name = ?");
        auto find = [&](const char* name) {
            field.Bind(1, name);
            if (!field.Next())
                throw Damaged{QStringLiteral("нет поля «%1»").arg(QString::fromUtf8(name))};
        };
        // The same list of names as in WriteAll, now with references that are filled.
        ForEachIntField(a.state, a.graph, a.points, [&](const char* name, std::int32_t& value) {
            find(name);
            value = field.Int32(0);
            field.Reset();
        });
        ForEachRealField(a.state, [&](const char* name, double& value) {
            find(name);
            value = field.Real(0);
            field.Reset();
        });
        Statement array(db, "SELECT count, value FROM arrays WHERE name = ?");
        ForEachDoubleArray(a.state, a.graph, a.points, [&](const char* name, DoubleArray& values) {
            array.Bind(1, name);
            if (!array.Next())
                throw Damaged{QStringLiteral("нет массива «%1»").arg(QString::fromUtf8(name))};
            values = UnpackNumbers<double>(array.Blob(1));
            // The stored count must agree with the number of doubles in the blob.
            if (static_cast<std::int64_t>(values.size()) != array.Int(0))
                throw Damaged{QStringLiteral("массив «%1» неполон").arg(QString::fromUtf8(name))};
            array.Reset();
        });
    }
    {
        Statement selection(db,
                            "SELECT n, series, start_x, end_x, slope, intercept FROM selections "
                            "ORDER BY n");
        graph::IntArray* ints[] = {&a.graph.Series, &a.graph.StartX, &a.graph.EndX};
        DoubleArray* reals[] = {&a.points.Slope, &a.points.Intercept};
        std::int64_t n = 0;
        while (selection.Next()) {
            // The rows must be numbered from 0 without gaps. n is already one further after this
            // line, so the current row is n - 1 below.
            if (selection.Int(0) != n++) throw Damaged{QStringLiteral("выборки не по порядку")};
            // Each array runs on while its column has values, and ends at its first empty cell.
            for (int k = 0; k < 3; ++k) {
                if (selection.Type(1 + k) == SQLITE_NULL) continue;
                // An array must have had a value in each row before this one: a value in row 3
                // after an empty cell in row 2 finds 2 elements and is refused.
                if (ints[k]->size() != static_cast<std::size_t>(n - 1))
                    throw Damaged{QStringLiteral("пропуск в выборках")};
                ints[k]->push_back(selection.Int32(1 + k));
            }
            for (int k = 0; k < 2; ++k) {
                if (selection.Type(4 + k) == SQLITE_NULL) continue;
                if (reals[k]->size() != static_cast<std::size_t>(n - 1))
                    throw Damaged{QStringLiteral("пропуск в выборках")};
                reals[k]->push_back(selection.Real(4 + k));
            }
        }
    }
    // Version 1 kept neither the split nor the report's choices.
    if (version >= 2) {
        // For files from version 2 on the record of the split is mandatory, while the report's
        // table may be empty.
        ReadPartition(db, a.partition);
        a.report = ReadReportSettings(db);
    }
    // These two look for their tables themselves and do not go by the version.
    ReadMixture(db, a.mixture);
    ReadTopCut(db, a.topCut);
    // Comes last because it works on the texts of all grids and number boxes, which must have been
    // read by then.
    ShowNumbersInOwnSeparator(db, a);
}

// An analysis is opened as the committed content of its file alone, read-only and immutable
// (SQLite's "immutable=1"): no lock, no journal read or rolled back, no -shm or -wal made beside
// it, so that a file on read-only media opens too. A save never changes a file in place; it
// writes a new one under another name with no journal and renames it over the old. A -journal
// beside an analysis is therefore none of its changes, and is left as it is.
//
// The one exception is a WAL-mode file (made so by another SQLite tool) with a WAL beside it:
// its last commits may be in the WAL only. It is opened as a copy of both in a folder of its
// own, where SQLite reads the WAL; the copy goes when the file is read.
QByteArray ImmutableUri(const QString& path) {
    // The absolute path keeps the address independent of the current folder.
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    QByteArray uri("file:");
    for (const char c : name) {
        // Unsigned, so that a byte above 127 prints as two digits and not as a long negative
        // number.
        const auto u = static_cast<unsigned char>(c);
        // Letters, digits and a few marks stay; each other byte becomes % and two digits, a space
        // for instance %20. A "?" in a file name would otherwise end the path and begin the
        // options.
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            // Three characters and the terminating zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", u);
            uri += escaped;
        }
    }
    return uri + "?immutable=1";
}

// True when the file is a WAL-mode database (file format 2 in bytes 18 and 19 of its header)
// with a WAL beside it that holds something.
bool HasWal(const QString& path) {
    QFile file(path);
    // A file that cannot be opened counts as one without a WAL; the direct opening that follows
    // then reports the error.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header[18] == 2 && header[19] == 2 &&
           QFileInfo(path + QStringLiteral("-wal")).size() > 0;
}

// The database of the analysis file at `path`, opened read-only; `copy` holds the copy of a
// WAL-mode file and its WAL while it is read.
std::unique_ptr<Database> OpenCommitted(const QString& path, std::optional<QTemporaryDir>& copy) {
    // The usual way: the file itself, with no second copy.
    if (!HasWal(path))
        return std::make_unique<Database>(ImmutableUri(path),
                                          SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    // The folder lives in the caller's variable, because the database returned here reads from it
    // after this function has ended.
    copy.emplace();
    const QString name = copy->filePath(QStringLiteral("analysis.velmora"));
    QFile main(path);
    QFile wal(path + QStringLiteral("-wal"));
    // The WAL copy must have the name of the database copy plus "-wal", since that is where SQLite
    // looks for it. The steps stop at the first failure, and the message takes the error of the
    // file that has one.
    if (!copy->isValid() || !main.copy(name) || !wal.copy(name + QStringLiteral("-wal")))
        throw SqlFailure{SQLITE_CANTOPEN,
                         QStringLiteral("файл в режиме WAL не скопировать для чтения: %1")
                             .arg(main.error() != QFileDevice::NoError ? main.errorString()
                                                                       : wal.errorString())};
    // Opened without the immutable option, which would make SQLite pass over the WAL.
    return std::make_unique<Database>(name, SQLITE_OPEN_READONLY);
}

std::int64_t PragmaValue(Database& db, const char* sql) {
    Statement pragma(db, sql);
    if (!pragma.Next()) return 0;
    return pragma.Int(0);
}

}  // namespace

// Tests go from the outside in: the file, its application id, its version, the structure of the
// database, the decoding, and last the comparison of the parts. Each one may rely on those before
// it. The analysis is returned only after all of them, so a caller never gets half of one.
Analysis Load(const QString& path) {
    const QFileInfo info(path);
    // This and the next test give a plain reason before SQLite is asked, whose own text would be
    // less clear.
    if (!info.exists())
        throw platform::Error(CannotOpenMessage(path, QStringLiteral("такого файла нет")));
    if (!info.isFile() || !info.isReadable())
        throw platform::Error(CannotOpenMessage(path, QStringLiteral("файл не читается")));
    try {
        // Declared before the database, so it is destroyed after it: the connection is closed
        // before the folder with the copy is deleted.
        std::optional<QTemporaryDir> copy;
        const std::unique_ptr<Database> opened = OpenCommitted(path, copy);
        Database& db = *opened;
        // The first real reading of the file, as SQLite opens lazily. A file that is no database
        // fails here with SQLITE_NOTADB, which is handled below.
        const std::int64_t id = PragmaValue(db, "PRAGMA application_id");
        // 0 is what SQLite gives when no program set an id; another number belongs to some other
        // program. The error thrown here passes the handlers below, which catch only SqlFailure
        // and Damaged.
        if (id != kApplicationId) {
            throw platform::Error(CannotOpenMessage(
                path, id == 0
                          ? QStringLiteral("это не файл анализа")
                          : QStringLiteral("это база данных другой программы, не файл анализа")));
        }
        const std::int64_t version = PragmaValue(db, "PRAGMA user_version");
        // Tested before any table is read, so that a newer layout is not reported as damage.
        if (version > kFormatVersion) {
            throw platform::Error(CannotOpenMessage(
                path, QStringLiteral("он записан более новой версией программы (формат %1, эта "
                                     "версия читает формат %2); откройте его новой версией")
                          .arg(version)
                          .arg(kFormatVersion)));
        }
        // Versions are counted from 1; 0 means that the number was never written.
        if (version < 1) throw Damaged{QStringLiteral("нет версии формата")};
        {
            // SQLite answers with the single row "ok" or with one row per problem. The first
            // problem ends the loading and becomes the detail of the message.
            Statement check(db, "PRAGMA quick_check");
            while (check.Next()) {
                const QString line = check.Text(0);
                if (line != QStringLiteral("ok")) throw Damaged{line};
            }
        }
        Analysis analysis;
        // One transaction around all the queries, so they see the same state of the database.
        db.Exec("BEGIN");
        ReadAll(db, version, analysis);
        db.Exec("COMMIT");
        // Runs on the complete analysis, as its bounds come from several parts. A mismatch is
        // treated like any other damage.
        if (const QString wrong = WhatDoesNotFit(analysis); !wrong.isEmpty()) throw Damaged{wrong};
        return analysis;
    } catch (const SqlFailure& failure) {
        // The lowest 8 bits hold the basic code; the rest tells its variant.
        const int primary = failure.code & 0xFF;
        // SQLITE_ERROR stands for damage here because it is what a missing table or column gives
        // when a statement is compiled. Other codes, such as a failed read, say nothing about the
        // content.
        const QString what = primary == SQLITE_NOTADB ? QStringLiteral("это не файл анализа")
                             : primary == SQLITE_CORRUPT || primary == SQLITE_ERROR
                                 ? QStringLiteral("файл повреждён или записан не до конца")
                                 : QStringLiteral("файл не читается");
        throw platform::Error(CannotOpenMessage(path, what, failure.text));
    } catch (const Damaged& damaged) {
        throw platform::Error(CannotOpenMessage(
            path, QStringLiteral("файл повреждён или записан не до конца"), damaged.what));
    }
}

}  // namespace project
