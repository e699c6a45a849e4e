#include "analysis/import.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSettings>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "workbook/workbook.h"

namespace analysis {

namespace {

// Closes the workbook when the import leaves, on every path.
// A workbook opened for an import. The workbook layer's failures become the program's messages
// naming their place (a stop asked for by progress ends the import quietly), and the workbook
// is closed on every path.
class ImportBook {
  public:
    ImportBook(DataSetId dataSet, const QString& path, int sheet, const ImportProgress& progress,
               const FieldNames& names = DialogFieldNames())
        : dataSet_(dataSet), path_(path), sheet_(sheet), names_(&names) {
        workbook::ReadProgress reached;
        if (progress) reached = [&progress](int row) { return progress(row); };
        try {
            book_ = workbook::Workbook::Open(path.toStdString(), std::move(reached));
        } catch (const workbook::Error& e) {
            Rethrow(e, FilePlace{dataSet, path, 0, 0, 0, names_});
        }
    }
    ~ImportBook() {
        if (book_) book_->Close();
    }
    ImportBook(const ImportBook&) = delete;
    ImportBook& operator=(const ImportBook&) = delete;

    FilePlace Place(int row, int column) const {
        return FilePlace{dataSet_, path_, sheet_, row, column, names_};
    }
    workbook::Value Cell(int row, int column) {
        try {
            return book_->Cell(sheet_, row, column);
        } catch (const workbook::Error& e) {
            Rethrow(e, Place(row, column));
        }
    }
    const workbook::Workbook& Book() const { return *book_; }
    // Every non-empty cell of the sheet, in row order.
    void ForEachCell(const workbook::Workbook::CellVisitor& visit) {
        try {
            book_->ForEachCell(sheet_, visit);
        } catch (const workbook::Error& e) {
            Rethrow(e, Place(0, 0));
        }
    }

  private:
    [[noreturn]] void Rethrow(const workbook::Error& e, const FilePlace& place) const {
        if (e.fault() == workbook::Fault::Stopped) throw ImportStopped();
        throw platform::Error(WorkbookFailureMessage(place, e, book_ ? book_->SheetCount() : 0,
                                                     book_ ? book_->MaxRow() : 0));
    }

    DataSetId dataSet_;
    QString path_;
    int sheet_;
    const FieldNames* names_;
    std::unique_ptr<workbook::Workbook> book_;
};

// The number in a box for a sheet or a row: a whole number from 1.
int WholeNumberFrom1(DataSetId dataSet, ImportField field, const QString& text) {
    if (text.trimmed().isEmpty()) FailEmptyField(dataSet, field);
    int number = 0;
    try {
        number = platform::StrToInt(text);
    } catch (const platform::Error& e) {
        FailNotWholeNumber(dataSet, field, text, e.Text());
    }
    if (number < 1) FailBelowOne(dataSet, field, number);
    return number;
}

// A cell whose text is empty: the end of the data on the weight column.
bool IsEmptyCell(const workbook::Value& value) {
    using Kind = workbook::Value::Kind;
    return value.kind == Kind::Empty ||
           ((value.kind == Kind::Text || value.kind == Kind::Other) && value.text.empty());
}

// The row after the data that start at firstRow: the first row whose weight cell is empty, or
// the one after the sheet's last row. The first row is always asked for, so that a first row
// past the sheet's end is reported as such.
template <typename IsEmptyAt>
int DataEnd(int firstRow, int lastRow, IsEmptyAt&& isEmptyAt) {
    int end = firstRow;
    while (!isEmptyAt(end)) {
        ++end;
        if (end > lastRow) break;
    }
    return end;
}

// The column of a box's letters; 0 for a text that is no letters (a header name, perhaps).
int ColumnFrom(DataSetId dataSet, ImportField field, const QString& text) {
    if (text.trimmed().isEmpty()) FailEmptyField(dataSet, field);
    return ColumnOfLetters(text);
}

}  // namespace

int ColumnOfLetter(const QString& letter) {
    const QString trimmed = letter.trimmed();
    if (trimmed.size() != 1) return 0;
    const char16_t c = trimmed[0].unicode();
    if (c >= u'A' && c <= u'Z') return c - u'A' + 1;
    if (c >= u'a' && c <= u'z') return c - u'a' + 1;
    return 0;
}

ImportRequest ReadImportFields(DataSetId dataSet, const QString& sheet, const QString& firstRow,
                               const QString& weightLetter, const QString& contentLetter) {
    ImportRequest request;
    request.dataSet = dataSet;
    request.sheet = WholeNumberFrom1(dataSet, ImportField::Sheet, sheet);
    request.firstRow = WholeNumberFrom1(dataSet, ImportField::FirstRow, firstRow);
    request.weightColumn = ColumnFrom(dataSet, ImportField::WeightLetter, weightLetter);
    request.contentColumn = ColumnFrom(dataSet, ImportField::ContentLetter, contentLetter);
    request.weightText = weightLetter;
    request.contentText = contentLetter;
    return request;
}

ImportedRows ReadImport(const ImportRequest& request, const ImportProgress& progress) {
    // The same checks as the dialog's, for a request made elsewhere.
    auto columnText = [](int column) {
        return column >= 1 ? ColumnLetters(column) : QString::number(column);
    };
    ReadImportFields(request.dataSet, QString::number(request.sheet),
                     QString::number(request.firstRow), columnText(request.weightColumn),
                     columnText(request.contentColumn));
    if (request.weightColumn < 1 || request.weightColumn > kLastColumn)
        FailNotColumnLetters(request.dataSet, ImportField::WeightLetter, request.weightText);
    if (request.contentColumn < 1 || request.contentColumn > kLastColumn)
        FailNotColumnLetters(request.dataSet, ImportField::ContentLetter, request.contentText);
    const int sheet = request.sheet;
    const int firstRow = request.firstRow;
    const int weightColumn = request.weightColumn;
    const int contentColumn = request.contentColumn;
    ImportBook book(request.dataSet, request.path, sheet, progress);
    auto placeOf = [&book](int row, int column) { return book.Place(row, column); };
    auto cell = [&book](int row, int column) { return book.Cell(row, column); };
    auto number = [&](const workbook::Value& value, int row, int column) {
        try {
            return platform::VarToFloat(value);
        } catch (const platform::Error& e) {
            throw ImportCellError(
                CellValueMessage(placeOf(row, column), value, row == firstRow, e.Text()), value,
                column);
        }
    };

    // The data end at the first empty weight cell (a cell whose text is empty), or with the
    // sheet's last row.
    const int end = DataEnd(firstRow, book.Book().MaxRow(),
                            [&](int row) { return IsEmptyCell(cell(row, weightColumn)); });
    const int count = end - firstRow;
    // Nothing read would leave the data set empty: a wrong sheet, row or column, not data.
    if (count == 0) {
        throw ImportCellError(NoRowsMessage(placeOf(firstRow, 0), weightColumn, contentColumn),
                              std::nullopt, weightColumn);
    }

    ImportedRows rows;
    rows.weights.reserve(count + 1);
    rows.contents.reserve(count + 1);
    for (int i = 1; i <= count; ++i) {
        const int row = firstRow + i - 1;
        const double weight = number(cell(row, weightColumn), row, weightColumn);
        // A weight below the trimming limits is a missing-value code, which the preview skips.
        if (weight < 0 && !Trimmed(AssayRules{}, weight))
            throw platform::Error(NegativeWeightMessage(placeOf(row, weightColumn), weight));
        rows.weights.push_back(weight);
        const workbook::Value content = cell(row, contentColumn);
        rows.emptyContents += IsEmptyCell(content);
        rows.contents.push_back(number(content, row, contentColumn));
    }
    return rows;
}

namespace {

// A filter's values as they compare: texts trimmed and folded, numbers as numbers.
struct FilterValue {
    QString text;
    std::optional<double> number;
};

std::optional<double> NumberOfText(const QString& text) {
    for (QChar separator : {QLatin1Char('.'), QLatin1Char(',')}) {
        try {
            return platform::StrToFloat(text, separator);
        } catch (const platform::Error&) {
        }
    }
    return std::nullopt;
}

std::vector<FilterValue> FilterValues(const QStringList& values) {
    std::vector<FilterValue> out;
    for (const QString& v : values) {
        const QString t = v.trimmed();
        out.push_back({t.toCaseFolded(), NumberOfText(t)});
    }
    return out;
}

// A cell's number, if it is one or a text that reads as one.
std::optional<double> CellNumber(const workbook::Value& value) {
    if (value.kind == workbook::Value::Kind::Number) return value.number;
    if (value.kind == workbook::Value::Kind::Text)
        return NumberOfText(QString::fromStdString(value.text).trimmed());
    return std::nullopt;
}

bool Matches(const workbook::Value& value, const std::vector<FilterValue>& values) {
    const std::optional<double> number = CellNumber(value);
    const QString text = platform::VarToStr(value).trimmed().toCaseFolded();
    for (const FilterValue& v : values) {
        if (number && v.number) {
            if (*number == *v.number) return true;
        } else if (text == v.text) {
            return true;
        }
    }
    return false;
}

// The key under which a distinct value is counted, and its shown form.
QString ValueKey(const workbook::Value& value) {
    if (const std::optional<double> number = CellNumber(value))
        return platform::FloatToStr(*number, QLatin1Char('.'));
    return platform::VarToStr(value).trimmed().toCaseFolded();
}

// One interval of a hole read for compositing, its sheet row, and the detection limit of a
// content read from "<x" (0 for any other).
struct Interval {
    double from, to, content;
    int hole;
    int row;
    double limit;
};

// The most composites that one reading cuts. A From or To typed wrong (a depth in millimetres,
// 1E9) would otherwise fill the memory before the reading ends, and a hole's boundary numbers
// would leave the range they are counted in.
constexpr double kMostComposites = 1.0e7;

// The first interval at which the composites pass kMostComposites: those from its hole's first
// From to its To, or those that all intervals up to it are cut into. nullopt when none does.
std::optional<size_t> PastMostComposites(const std::vector<Interval>& intervals,
                                         const std::vector<double>& holeStart, double length) {
    double cut = 0.0;
    for (size_t i = 0; i < intervals.size(); ++i) {
        const Interval& v = intervals[i];
        cut += (v.to - v.from) / length + 1.0;
        const double reach = (v.to - holeStart[static_cast<size_t>(v.hole)]) / length;
        if (!(reach <= kMostComposites) || !(cut <= kMostComposites)) return i;
    }
    return std::nullopt;
}

// Cuts the intervals of each hole at From0 + k * length (From0: the hole's first From) and
// gives one row per composite whose assayed length reaches half the length: its weight is that
// length, its content the length-weighted mean of the parts inside it.
//
// A composite is below a detection limit only when every part inside it was "<x": its true
// content, the length-weighted mean of contents each below its own limit, lies below the
// length-weighted mean of those limits, which becomes its limit. One part measured (or missing
// and read as 0) among them leaves the composite between two bounds, which no single limit
// tells: it keeps no mark, and its content is the mean of the parts as the rule gave them.
void Composite(const std::vector<Interval>& intervals, const std::vector<double>& holeStart,
               double length, ImportedRows& rows, AssaySummary& summary, bool withHoles) {
    ImportedRows out;
    out.holeNames = rows.holeNames;
    if (withHoles) out.holes.push_back(0);
    out.limits.push_back(0.0);
    bool anyLimit = false;
    size_t i = 0;
    while (i < intervals.size()) {
        const int hole = intervals[i].hole;
        const double start = holeStart[static_cast<size_t>(hole)];
        // Composite k of this hole: its assayed length and metal, how many parts it has and
        // how many of them were below a detection limit, with their limits weighted by length.
        struct Part {
            double assayed = 0.0, metal = 0.0, limit = 0.0;
            int parts = 0, censored = 0;
        };
        std::map<long long, Part> parts;
        for (; i < intervals.size() && intervals[i].hole == hole; ++i) {
            const Interval& v = intervals[i];
            auto k = static_cast<long long>(std::floor((v.from - start) / length));
            while (k > 0 && start + static_cast<double>(k) * length > v.from) --k;
            while (start + static_cast<double>(k + 1) * length <= v.from) ++k;
            for (;; ++k) {
                const double lo = start + static_cast<double>(k) * length;
                if (lo >= v.to) break;
                const double hi = start + static_cast<double>(k + 1) * length;
                const double part = std::min(v.to, hi) - std::max(v.from, lo);
                if (part > 0) {
                    Part& p = parts[k];
                    p.assayed += part;
                    p.metal += v.content * part;
                    ++p.parts;
                    if (v.limit > 0) {
                        ++p.censored;
                        p.limit += v.limit * part;
                    }
                }
            }
        }
        for (const auto& [k, p] : parts) {
            if (p.assayed < length / 2) {
                ++summary.compositesDropped;
                continue;
            }
            out.weights.push_back(p.assayed);
            out.contents.push_back(p.metal / p.assayed);
            if (withHoles) out.holes.push_back(hole);
            const double limit = p.censored == p.parts ? p.limit / p.assayed : 0.0;
            out.limits.push_back(limit);
            anyLimit = anyLimit || limit > 0;
        }
    }
    if (!anyLimit) out.limits = std::vector<double>();
    summary.composites = out.Count();
    out.emptyContents = rows.emptyContents;
    rows = std::move(out);
}

}  // namespace

double ReadCompositeLength(DataSetId dataSet, const QString& text) {
    if (text.trimmed().isEmpty()) return 0.0;
    const std::optional<double> length = NumberOfText(text.trimmed());
    if (!length || !std::isfinite(*length))
        FailNotNumber(dataSet, ImportField::CompositeLength, text);
    if (!(*length > 0)) FailNotAboveZero(dataSet, ImportField::CompositeLength, text);
    return *length;
}

double ReadTrimLimit(DataSetId dataSet, ImportField field, const QString& text) {
    if (text.trimmed().isEmpty()) return field == ImportField::TrimBelow ? -1.0e21 : 1.0e21;
    QString t = text.trimmed();
    t.replace(QChar(0x2212), QLatin1Char('-'));  // the minus sign as typography writes it
    const std::optional<double> limit = NumberOfText(t);
    if (!limit || std::isnan(*limit)) FailNotNumber(dataSet, field, text);
    return *limit;
}

QString FilterText(const RowFilter& filter) {
    return filter.column.trimmed() + " = " + filter.values.join(", ");
}

QStringList WeightFormTexts() { return {"Вес: столбец", "Вес: До − От", "Без веса"}; }

bool OutsideTrimmingLimits(const ImportedRows& rows, const AssayRules& rules) {
    auto outside = [&](double v) { return Trimmed(rules, v); };
    return std::any_of(rows.weights.begin() + 1, rows.weights.end(), outside) ||
           std::any_of(rows.contents.begin() + 1, rows.contents.end(), outside);
}

bool FilterMatches(const workbook::Value& value, const QStringList& values) {
    return Matches(value, FilterValues(values));
}

AssayRows ReadAssayRows(const AssayRequest& request, const AssayRules& rules,
                        const ImportProgress& progress) {
    const DataSetId dataSet = request.dataSet;
    const int sheet = request.sheet;
    const int firstRow = request.firstRow;
    const WeightForm form = request.weightForm;
    const FieldNames& names = *request.fieldNames;
    if (sheet < 1) FailBelowOne(dataSet, ImportField::Sheet, sheet, names);
    if (firstRow < 1) FailBelowOne(dataSet, ImportField::FirstRow, firstRow, names);
    if (request.compositeLength < 0 || std::isnan(request.compositeLength))
        FailNotAboveZero(dataSet, ImportField::CompositeLength,
                         platform::FloatToStr(request.compositeLength), names);
    if (!(rules.trimBelow < rules.trimAbove))
        FailTrimOrder(dataSet, rules.trimBelow, rules.trimAbove, names);
    const bool compositing = form == WeightForm::FromTo && request.compositeLength > 0;
    ImportBook book(dataSet, request.path, sheet, progress, names);
    auto placeOf = [&book](int row, int column) { return book.Place(row, column); };
    auto cell = [&book](int row, int column) { return book.Cell(row, column); };

    // The header row, up to its last non-empty cell.
    HeaderRow header{placeOf(firstRow, 0), {}};
    if (firstRow > 1 && firstRow - 1 <= book.Book().MaxRow()) {
        for (int c = 1; c <= book.Book().MaxColumn(); ++c)
            header.texts << platform::VarToStr(cell(firstRow - 1, c));
        while (!header.texts.isEmpty() && header.texts.last().isEmpty()) header.texts.removeLast();
    }
    const int maxColumn = book.Book().MaxColumn();
    auto resolve = [&](ImportField field, const QString& text) {
        return ResolveColumn(header, field, text, request.columnsBy, maxColumn);
    };
    AssaySummary summary;
    summary.belowLimitRule = rules.belowLimit;
    summary.weightForm = form;
    // Without a weight, the weight box is not read.
    const int weightColumn = summary.weightColumn =
        form == WeightForm::None ? 0
                                 : resolve(form == WeightForm::FromTo ? ImportField::FromColumn
                                                                      : ImportField::WeightLetter,
                                           request.weightColumn);
    const int contentColumn = summary.contentColumn =
        resolve(ImportField::ContentLetter, request.contentColumn);
    const int toColumn = summary.toColumn =
        form == WeightForm::FromTo ? resolve(ImportField::ToColumn, request.toColumn) : 0;
    const int holeColumn = summary.holeColumn =
        request.holeColumn.trimmed().isEmpty()
            ? 0
            : resolve(ImportField::HoleColumn, request.holeColumn);
    std::vector<std::pair<int, std::vector<FilterValue>>> filters;
    for (const RowFilter& f : request.filters)
        filters.emplace_back(resolve(ImportField::FilterColumn, f.column), FilterValues(f.values));
    const int valuesColumn = request.valuesColumn.trimmed().isEmpty()
                                 ? 0
                                 : resolve(ImportField::FilterColumn, request.valuesColumn);

    // Where the rows end: at the first empty weight (or From) cell, or without a weight after
    // the last row that holds anything in the content column.
    int end = firstRow;
    if (form == WeightForm::None) {
        int last = 0;
        book.ForEachCell([&](int row, int column, const workbook::Value& value) {
            if (column == contentColumn && !IsEmptyCell(value)) last = row;
        });
        end = std::max(firstRow, last + 1);
    } else {
        end = DataEnd(firstRow, book.Book().MaxRow(),
                      [&](int row) { return IsEmptyCell(cell(row, weightColumn)); });
    }
    summary.rowsRead = end - firstRow;
    if (summary.rowsRead == 0) {
        throw platform::Error(NoRowsMessage(
            placeOf(firstRow, 0), weightColumn != 0 ? weightColumn : contentColumn, contentColumn));
    }

    // A text file has one decimal separator: its number texts tell it.
    DecimalChoice decimal = rules.decimal;
    if (book.Book().FileFormat() == workbook::Format::Csv) {
        std::vector<QString> texts;
        for (int row = firstRow; row < end; ++row) {
            for (int column : {weightColumn, toColumn, contentColumn}) {
                if (column == 0) continue;
                const workbook::Value value = cell(row, column);
                if (value.kind == workbook::Value::Kind::Text)
                    texts.push_back(QString::fromStdString(value.text));
            }
        }
        summary.fileDecimal = DecideCsvDecimal(book.Book().FieldDelimiter(), texts);
        if (decimal == DecimalChoice::Undecided) decimal = summary.fileDecimal;
    }

    // The first bad cell, for the message.
    std::optional<std::pair<workbook::Value, FilePlace>> firstBad;
    CellProblem firstProblem = CellProblem::Unreadable;
    std::optional<std::pair<workbook::Value, FilePlace>> firstAmbiguous;
    auto note = [&](const workbook::Value& value, int row, int column, CellProblem problem) {
        AssayCell at{sheet, row, ColumnLetters(column), platform::VarToStr(value)};
        if (problem == CellProblem::Ambiguous) {
            ++summary.ambiguous;
            if (firstAmbiguous) return;
            firstAmbiguous.emplace(value, placeOf(row, column));
            summary.firstAmbiguous = at;
        } else if (!firstBad) {
            firstBad.emplace(value, placeOf(row, column));
            firstProblem = problem;
            summary.firstUnreadable = at;
        }
    };
    // A reading that gives no number: noted, and false.
    auto usable = [&](const CellReading& reading, const workbook::Value& value, int row,
                      int column) {
        if (reading.kind == CellReading::Kind::Unreadable) {
            note(value, row, column, CellProblem::Unreadable);
            return false;
        }
        if (reading.kind == CellReading::Kind::Ambiguous) {
            note(value, row, column, CellProblem::Ambiguous);
            return false;
        }
        return true;
    };
    // A weight, From or To: its number, or nothing when its row is skipped.
    auto lengthValue = [&](int row, int column) -> std::optional<double> {
        const workbook::Value value = cell(row, column);
        const CellReading reading = ReadAssayCell(value, decimal, rules.belowLimit);
        if (!usable(reading, value, row, column)) return std::nullopt;
        if (reading.kind == CellReading::Kind::BelowLimit) {
            note(value, row, column, CellProblem::BelowLimitWeight);
            return std::nullopt;
        }
        if (reading.kind == CellReading::Kind::Code || reading.kind == CellReading::Kind::Empty) {
            ++summary.codes[reading.code];
            ++summary.skippedByWeight;
            return std::nullopt;
        }
        if (Trimmed(rules, reading.value)) {
            ++summary.skippedByTrim;
            return std::nullopt;
        }
        return reading.value;
    };
    auto fail = [&](const QString& message) -> void { throw AssayCellError(message, summary); };

    // Holes: their names, the first From of each (composites start there), and for the order
    // of their rows the last row and From seen.
    QHash<QString, int> holeIndex;
    std::vector<double> holeStart{0.0};
    std::vector<int> holeLastRow{0};
    int currentHole = -1;
    double previousFrom = 0.0;
    std::vector<Interval> intervals;
    QHash<QString, int> valueIndex;

    ImportedRows rows;
    if (holeColumn != 0) rows.holes.push_back(0);
    // The limits of the rows kept, element 0 unused; cleared at the end when no row has one.
    rows.limits.push_back(0.0);
    bool anyLimit = false;
    for (int row = firstRow; row < end; ++row) {
        // The values column lists the values of the rows that the other filters keep, so that
        // its own filter can be chosen from all of them.
        auto passes = [&](bool ofValuesColumn) {
            for (const auto& [column, values] : filters) {
                if ((column == valuesColumn) == ofValuesColumn &&
                    !Matches(cell(row, column), values))
                    return false;
            }
            return true;
        };
        if (!passes(false)) {
            ++summary.skippedByFilter;
            continue;
        }
        if (valuesColumn != 0) {
            const workbook::Value value = cell(row, valuesColumn);
            const QString key = ValueKey(value);
            const auto found = valueIndex.constFind(key);
            if (found != valueIndex.constEnd()) {
                if (*found >= 0) ++summary.values[static_cast<size_t>(*found)].second;
            } else if (summary.values.size() < 200) {
                valueIndex.insert(key, static_cast<int>(summary.values.size()));
                summary.values.emplace_back(platform::VarToStr(value).trimmed(), 1);
            } else {
                valueIndex.insert(key, -1);
                ++summary.moreValues;
            }
            if (!passes(true)) {
                ++summary.skippedByFilter;
                continue;
            }
        }

        double weight = 1.0;
        double from = 0.0, to = 0.0;
        if (form == WeightForm::Column) {
            const std::optional<double> w = lengthValue(row, weightColumn);
            if (!w) continue;
            weight = *w;
            if (weight < 0) fail(NegativeWeightMessage(placeOf(row, weightColumn), weight));
        } else if (form == WeightForm::FromTo) {
            const std::optional<double> f = lengthValue(row, weightColumn);
            if (!f) continue;
            const std::optional<double> t = lengthValue(row, toColumn);
            if (!t) continue;
            from = *f;
            to = *t;
            if (!(to > from)) fail(ToNotAboveFromMessage(placeOf(row, toColumn), from, to));
            weight = to - from;
        }
        int hole = 0;
        if (holeColumn != 0) {
            const QString name = platform::VarToStr(cell(row, holeColumn)).trimmed();
            auto found = holeIndex.find(name);
            if (found == holeIndex.end()) {
                found = holeIndex.insert(name, static_cast<int>(rows.holeNames.size()) + 1);
                rows.holeNames << name;
                holeStart.push_back(from);
                holeLastRow.push_back(row);
            } else if (compositing && *found != currentHole) {
                fail(HoleApartMessage(placeOf(row, holeColumn), name,
                                      holeLastRow[static_cast<size_t>(*found)]));
            } else if (compositing && !(from > previousFrom)) {
                fail(HoleBackwardsMessage(placeOf(row, weightColumn), name, from, previousFrom));
            }
            hole = *found;
            currentHole = hole;
            holeLastRow[static_cast<size_t>(hole)] = row;
        } else if (compositing) {
            if (holeStart.size() == 1) {
                holeStart.push_back(from);
            } else if (!(from > previousFrom)) {
                fail(HoleBackwardsMessage(placeOf(row, weightColumn), QString(), from,
                                          previousFrom));
            }
            hole = 1;
        }
        previousFrom = from;

        const workbook::Value contentValue = cell(row, contentColumn);
        CellReading content = ReadAssayCell(contentValue, decimal, rules.belowLimit);
        if (!usable(content, contentValue, row, contentColumn)) continue;
        bool trimmed = false;
        if ((content.kind == CellReading::Kind::Number ||
             content.kind == CellReading::Kind::BelowLimit) &&
            Trimmed(rules, content.value)) {
            // A value outside the limits is missing: the not-analysed rule decides.
            trimmed = true;
            content.value = 0.0;
            if (rules.missing == MissingRule::SkipRow) {
                ++summary.skippedByTrim;
                continue;
            }
            ++summary.contentsTrimmed;
        } else if (content.kind == CellReading::Kind::Code ||
                   content.kind == CellReading::Kind::Empty) {
            ++summary.codes[content.code];
            ++summary.contentCodes[content.code];
            ++summary.contentsMissing;
            if (rules.missing == MissingRule::SkipRow) {
                ++summary.skippedByContent;
                continue;
            }
        }
        // The detection limit of a content "<x" that the rule replaced: the row is censored at
        // x whatever value the rule wrote. A "<0" limits nothing and keeps no mark.
        double limit = 0.0;
        if (!trimmed && content.kind == CellReading::Kind::BelowLimit) {
            ++summary.belowLimit;
            ++summary.limits[content.limit];
            if (content.limit > 0 && std::isfinite(content.limit)) limit = content.limit;
        }
        if (compositing) intervals.push_back({from, to, content.value, hole, row, limit});
        rows.weights.push_back(weight);
        rows.contents.push_back(content.value);  // 0 for a missing content
        if (holeColumn != 0) rows.holes.push_back(hole);
        rows.limits.push_back(limit);
        anyLimit = anyLimit || limit > 0;
    }
    if (!anyLimit) rows.limits = std::vector<double>();
    summary.rowsKept = rows.Count();

    if (firstBad) {
        throw AssayCellError(AssayCellMessage(firstBad->second, firstBad->first, firstProblem,
                                              firstBad->second.row == firstRow),
                             std::move(summary));
    }
    if (firstAmbiguous) {
        throw AssayCellError(AssayCellMessage(firstAmbiguous->second, firstAmbiguous->first,
                                              CellProblem::Ambiguous, false),
                             std::move(summary));
    }
    if (summary.rowsKept == 0 && !filters.empty() && summary.skippedByFilter == summary.rowsRead) {
        QStringList texts;
        for (const RowFilter& f : request.filters) texts << FilterText(f);
        throw AssayCellError(FilterMatchesNothingMessage(placeOf(firstRow, 0), texts.join("; ")),
                             std::move(summary));
    }
    if (summary.rowsKept == 0) {
        throw AssayCellError(
            AllRowsSkippedMessage(placeOf(firstRow, 0), weightColumn, contentColumn,
                                  summary.skippedByWeight + summary.skippedByTrim,
                                  summary.skippedByContent),
            std::move(summary));
    }
    if (compositing) {
        summary.compositeLength = request.compositeLength;
        if (const std::optional<size_t> past =
                PastMostComposites(intervals, holeStart, request.compositeLength)) {
            const Interval& v = intervals[*past];
            const QString hole = holeColumn != 0 ? rows.holeNames.value(v.hole - 1) : QString();
            throw AssayCellError(TooManyCompositesMessage(placeOf(v.row, toColumn), hole,
                                                          holeStart[static_cast<size_t>(v.hole)],
                                                          v.to, request.compositeLength,
                                                          static_cast<int>(kMostComposites)),
                                 std::move(summary));
        }
        Composite(intervals, holeStart, request.compositeLength, rows, summary, holeColumn != 0);
        if (rows.Count() == 0) {
            throw AssayCellError(
                AllRowsSkippedMessage(placeOf(firstRow, 0), weightColumn, contentColumn,
                                      summary.skippedByWeight + summary.skippedByTrim,
                                      summary.skippedByContent),
                std::move(summary));
        }
    }
    return {std::move(rows), std::move(summary)};
}

ImportTexts FormatImport(const ImportedRows& rows) {
    const int count = rows.Count();
    ImportTexts texts;
    texts.numbers.Reserve(static_cast<size_t>(count), static_cast<size_t>(count) * 7);
    texts.weights.Reserve(static_cast<size_t>(count), static_cast<size_t>(count) * 6);
    texts.contents.Reserve(static_cast<size_t>(count), static_cast<size_t>(count) * 8);
    const QChar separator = platform::DecimalSeparator();
    // The numbers go straight into the characters, and stay beside their texts.
    std::exception_ptr contentsFailure;
    auto writeContents = [&] {
        try {
            for (int i = 1; i <= count; ++i)
                texts.contents.AppendNumber(rows.contents[static_cast<size_t>(i)], separator);
        } catch (...) {
            contentsFailure = std::current_exception();
        }
    };
    // Each column is written alone: a long import writes the contents on a second thread.
    constexpr int kRowsForASecondThread = 100000;
    std::thread second;
    if (count >= kRowsForASecondThread) second = std::thread(writeContents);
    std::exception_ptr failure;
    try {
        char digits[16];
        for (int i = 1; i <= count; ++i) {
            // A row number is plain decimal digits, as IntToStr writes it.
            const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
            texts.numbers.Append(std::string_view(digits, static_cast<size_t>(end - digits)));
            texts.weights.AppendNumber(rows.weights[static_cast<size_t>(i)], separator);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (second.joinable()) {
        second.join();
    } else if (!failure) {
        writeContents();
    }
    if (failure) std::rethrow_exception(failure);
    if (contentsFailure) std::rethrow_exception(contentsFailure);
    return texts;
}

void ApplyImport(const ImportLinks& links, DataSetId dataSet, const ImportedRows& rows) {
    ApplyImport(links, dataSet, rows, FormatImport(rows));
}

void ApplyImport(const ImportLinks& links, DataSetId dataSet, const ImportedRows& rows,
                 ImportTexts texts) {
    const std::size_t t = IndexOf(dataSet);
    const int count = rows.Count();
    *links.rowCounts[t] = count;

    // Every import sizes all six buffers, keeping what they hold.
    links.weights[0]->resize(*links.rowCounts[t] + 2, 0.0);
    links.contents[0]->resize(*links.rowCounts[t] + 2, 0.0);
    for (int d = 1; d < 3; ++d) {
        links.weights[d]->resize(*links.rowCounts[d] + 2, 0.0);
        links.contents[d]->resize(*links.rowCounts[d] + 2, 0.0);
    }

    for (int d = 0; d < 3; ++d) {
        platform::Grid& grid = *links.grids[d];
        grid.SetColCount(3);
        grid.SetRowCount(*links.rowCounts[d] + 1);
        grid.SetCell(1, 0, "Интерв.");
        grid.SetCell(2, 0, "Сод.");
    }

    // The numbers pass through the target's buffers, elements 1 to count; the grid gets their
    // texts, made beforehand from the same numbers.
    std::vector<double>& weights = *links.weights[t];
    std::vector<double>& contents = *links.contents[t];
    std::copy(rows.weights.begin() + 1, rows.weights.end(), weights.begin() + 1);
    std::copy(rows.contents.begin() + 1, rows.contents.end(), contents.begin() + 1);
    const auto n = static_cast<size_t>(count);
    if (texts.numbers.Rows() != n || texts.weights.Rows() != n || texts.contents.Rows() != n)
        texts = FormatImport(rows);
    platform::Grid& grid = *links.grids[t];
    grid.BeginUpdate();
    if (count > 0) grid.SetCell(0, 0, "№");
    grid.SetColumn(0, 1, std::move(texts.numbers));
    grid.SetColumn(1, 1, std::move(texts.weights));
    grid.SetColumn(2, 1, std::move(texts.contents));
    grid.EndUpdate();
    grid.ClearEditedByHand();
}

}  // namespace analysis
