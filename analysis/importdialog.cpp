#include "analysis/importdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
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

#include "analysis/importjob.h"
#include "analysis/importpreview.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/filedialogs.h"
#include "platform/stringgrid.h"
#include "platform/windowtitle.h"
#include "workbook/workbook.h"

namespace analysis {

namespace {

// Closes the workbook when the import leaves, on every path.
// A workbook opened for an import. The workbook layer's failures become the program's messages
// naming their place (a stop asked for by progress ends the import quietly), and the workbook
// is closed on every path.
class ImportBook {
  public:
    ImportBook(int dataSet, const QString& path, int sheet, const ImportProgress& progress,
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

    int dataSet_;
    QString path_;
    int sheet_;
    const FieldNames* names_;
    std::unique_ptr<workbook::Workbook> book_;
};

// The busy cursor for as long as it lives.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The number in a box for a sheet or a row: a whole number from 1.
int WholeNumberFrom1(int dataSet, ImportField field, const QString& text) {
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

// The column of a box's letters; 0 for a text that is no letters (a header name, perhaps).
int ColumnFrom(int dataSet, ImportField field, const QString& text) {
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

ImportRequest ReadImportFields(int dataSet, const QString& sheet, const QString& firstRow,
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

    // The data end at the first empty weight cell (a cell whose text is empty).
    int end = firstRow;
    while (!IsEmptyCell(cell(end, weightColumn))) ++end;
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

// One interval of a hole read for compositing, and its sheet row.
struct Interval {
    double from, to, content;
    int hole;
    int row;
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
void Composite(const std::vector<Interval>& intervals, const std::vector<double>& holeStart,
               double length, ImportedRows& rows, AssaySummary& summary, bool withHoles) {
    ImportedRows out;
    out.holeNames = rows.holeNames;
    if (withHoles) out.holes.push_back(0);
    size_t i = 0;
    while (i < intervals.size()) {
        const int hole = intervals[i].hole;
        const double start = holeStart[static_cast<size_t>(hole)];
        // Composite k of this hole: its assayed length and metal.
        std::map<long long, std::pair<double, double>> parts;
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
                    auto& [assayed, metal] = parts[k];
                    assayed += part;
                    metal += v.content * part;
                }
            }
        }
        for (const auto& [k, p] : parts) {
            if (p.first < length / 2) {
                ++summary.compositesDropped;
                continue;
            }
            out.weights.push_back(p.first);
            out.contents.push_back(p.second / p.first);
            if (withHoles) out.holes.push_back(hole);
        }
    }
    summary.composites = out.Count();
    out.emptyContents = rows.emptyContents;
    rows = std::move(out);
}

}  // namespace

double ReadCompositeLength(int dataSet, const QString& text) {
    if (text.trimmed().isEmpty()) return 0.0;
    const std::optional<double> length = NumberOfText(text.trimmed());
    if (!length || !std::isfinite(*length))
        FailNotNumber(dataSet, ImportField::CompositeLength, text);
    if (!(*length > 0)) FailNotAboveZero(dataSet, ImportField::CompositeLength, text);
    return *length;
}

double ReadTrimLimit(int dataSet, ImportField field, const QString& text) {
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
    const int dataSet = request.dataSet;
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
        while (!IsEmptyCell(cell(end, weightColumn))) ++end;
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
        if (!trimmed && content.kind == CellReading::Kind::BelowLimit) {
            ++summary.belowLimit;
            ++summary.limits[content.limit];
        }
        if (compositing) intervals.push_back({from, to, content.value, hole, row});
        rows.weights.push_back(weight);
        rows.contents.push_back(content.value);  // 0 for a missing content
        if (holeColumn != 0) rows.holes.push_back(hole);
    }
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
            throw AssayCellError(
                TooManyCompositesMessage(placeOf(v.row, toColumn), hole,
                                         holeStart[static_cast<size_t>(v.hole)], v.to,
                                         request.compositeLength,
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
    char digits[16];
    const QChar separator = platform::DecimalSeparator();
    for (int i = 1; i <= count; ++i) {
        // A row number is plain decimal digits, as IntToStr writes it.
        const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
        texts.numbers.Append(std::string_view(digits, static_cast<size_t>(end - digits)));
        texts.weights.Append(platform::FloatToStr(rows.weights[static_cast<size_t>(i)], separator));
        texts.contents.Append(
            platform::FloatToStr(rows.contents[static_cast<size_t>(i)], separator));
    }
    return texts;
}

void ApplyImport(const ImportLinks& links, int dataSet, const ImportedRows& rows) {
    ApplyImport(links, dataSet, rows, FormatImport(rows));
}

void ApplyImport(const ImportLinks& links, int dataSet, const ImportedRows& rows,
                 ImportTexts texts) {
    const int t = dataSet - 1;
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

namespace {

std::chrono::milliseconds g_quietWait{300};

// Holds the ticks of the program's timers (those that belong to its windows) while it lives,
// so that no timer handler runs in the middle of the import's handler. The progress window's own
// timers and Qt's internal ones go on.
class TimerHold : public QObject {
  public:
    explicit TimerHold(QObject* exempt) : exempt_(exempt) { qApp->installEventFilter(this); }
    ~TimerHold() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::Timer) return false;
        auto* timer = qobject_cast<QTimer*>(receiver);
        if (timer == nullptr || !timer->parent() || !timer->parent()->isWidgetType()) return false;
        for (QObject* o = timer; o != nullptr; o = o->parent()) {
            if (o == exempt_) return false;
        }
        return true;  // the timer ticks again after the import
    }

  private:
    QObject* exempt_;
};

// The modal window that shows how many rows of the file have been read. "Отмена", Escape and the
// window's close button ask the import to stop; the window itself closes when the import ends.
class ProgressWindow : public QDialog {
  public:
    ProgressWindow(QWidget* parent, const QString& fileName, ImportJob& job)
        : QDialog(parent), job_(job), fileName_(fileName) {
        setObjectName("ImportProgress");
        setWindowTitle("Загрузка");
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(this);
        label_->setMinimumWidth(280);
        layout->addWidget(label_);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0);  // the number of rows is not known before the end
        bar->setTextVisible(false);
        layout->addWidget(bar);
        cancel_ = new QPushButton("Отмена", this);
        layout->addWidget(cancel_, 0, Qt::AlignRight);
        connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
        Update();
    }

    void Update() {
        QString text = QString("Чтение файла «%1»\nПрочитано строк: %2")
                           .arg(fileName_, QLocale().toString(job_.RowsRead()));
        if (job_.Stopped()) text += "\nОтмена…";
        if (label_->text() != text) label_->setText(text);
    }

    void reject() override {
        job_.Stop();
        cancel_->setEnabled(false);
        Update();
    }

  private:
    ImportJob& job_;
    QString fileName_;
    QLabel* label_;
    QPushButton* cancel_;
};

// Shows the progress window until the job has ended; false when the user stopped the import.
bool ShowProgressUntilDone(QWidget* parent, const QString& path, ImportJob& job) {
    ProgressWindow window(parent, QFileInfo(path).fileName(), job);
    TimerHold hold(&window);
    QEventLoop loop;
    QTimer poll(&window);
    poll.setInterval(40);
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        window.Update();
        if (job.Done()) loop.quit();
    });
    QApplication::changeOverrideCursor(Qt::BusyCursor);  // the window's button still answers
    window.show();
    poll.start();
    loop.exec();  // the first poll ends it when the job is already done
    window.hide();
    return !job.Stopped();
}

}  // namespace

std::chrono::milliseconds ImportDialog::QuietWait() { return g_quietWait; }

void ImportDialog::SetQuietWait(std::chrono::milliseconds wait) { g_quietWait = wait; }

ImportDialog::ImportDialog(int dataSet, QSize designSize, int groupTop, QWidget* parent)
    : QWidget(parent, Qt::Dialog), dataSet_(dataSet) {
    setWindowTitle("Загрузка");
    resize(designSize);

    auto edit = [](QWidget* owner, int x, int y, const QString& text) {
        auto* e = new QLineEdit(text, owner);
        e->setGeometry(x, y, 121, 21);
        return e;
    };
    auto label = [](QWidget* owner, int x, int y, const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, owner);
        l->move(x, y + 3);
        l->adjustSize();
        l->setBuddy(buddy);
        return l;
    };

    GroupBox2 = new QGroupBox("Параметры листа", this);
    GroupBox2->setGeometry(8, groupTop, 233, 97);
    Edit3 = edit(GroupBox2, 8, 24, "1");
    Label3 = label(GroupBox2, 136, 24, FieldLabel(ImportField::Sheet), Edit3);
    Edit4 = edit(GroupBox2, 8, 56, "1");
    Label4 = label(GroupBox2, 136, 56, FieldLabel(ImportField::FirstRow), Edit4);

    GroupBox1 = new QGroupBox("Параметры столбцов", this);
    GroupBox1->setGeometry(8, groupTop + 104, 233, 89);
    Edit1 = edit(GroupBox1, 8, 24, "A");
    Label1 = label(GroupBox1, 136, 24, FieldLabel(ImportField::WeightLetter), Edit1);
    Edit2 = edit(GroupBox1, 8, 48, "B");
    Label2 = label(GroupBox1, 136, 48, FieldLabel(ImportField::ContentLetter), Edit2);

    // A focused button takes Enter as its own press; anywhere else Enter presses "Открыть"
    // (keyPressEvent).
    Button1 = new QPushButton("Открыть", this);
    Button1->setGeometry(80, 216, 163, 25);
    Button1->setAutoDefault(true);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { Button1Click(); }); });
    // In the free room left of "Открыть", inside the designed size.
    Button2 = new QPushButton("Отмена", this);
    Button2->setGeometry(8, 216, 65, 25);
    Button2->setAutoDefault(true);
    connect(Button2, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { Button2Click(); }); });
    // Under "Отмена" and "Открыть", inside the designed size.
    Button3 = new QPushButton("Просмотр...", this);
    Button3->setGeometry(80, 248, 163, 25);
    Button3->setAutoDefault(true);
    connect(Button3, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { Button3Click(); }); });

    // Below the designed controls, in room added under them.
    resize(designSize + QSize(0, 64));
    WeightFormBox = new QComboBox(this);
    WeightFormBox->addItems(WeightFormTexts());
    WeightFormBox->setGeometry(8, 282, 235, 22);
    Edit5 = edit(this, 8, 312, "");
    Label5 = label(this, 136, 312, FieldLabel(ImportField::ToColumn), Edit5);
    connect(WeightFormBox, &QComboBox::currentIndexChanged, this, [this] { WeightFormChanged(); });
    WeightFormChanged();
}

void ImportDialog::WeightFormChanged() {
    const auto form = static_cast<WeightForm>(WeightFormBox->currentIndex());
    Label1->setText(FieldLabel(form == WeightForm::FromTo ? ImportField::FromColumn
                                                          : ImportField::WeightLetter));
    Label1->adjustSize();
    Edit1->setEnabled(form != WeightForm::None);
    Edit5->setEnabled(form == WeightForm::FromTo);
    Label5->setEnabled(form == WeightForm::FromTo);
}

void ImportDialog::FormCreate() {
    // The window system chooses the position; the designed size stays.
}

QLineEdit* ImportDialog::FieldEdit(ImportField field) const {
    switch (field) {
        case ImportField::Sheet:
            return Edit3;
        case ImportField::FirstRow:
            return Edit4;
        case ImportField::WeightLetter:
        case ImportField::FromColumn:
            return Edit1;
        case ImportField::ToColumn:
            return Edit5;
        default:
            break;
    }
    return Edit2;
}

ImportRequest ImportDialog::CheckedFields() {
    try {
        const auto form = static_cast<WeightForm>(WeightFormBox->currentIndex());
        // Without a weight the box is not read; with From and To it reads "От", and its message
        // names it so.
        const bool weightEmpty = Edit1->text().trimmed().isEmpty();
        const QString weight = form != WeightForm::Column && weightEmpty ? "A" : Edit1->text();
        ImportRequest request =
            ReadImportFields(dataSet_, Edit3->text(), Edit4->text(), weight, Edit2->text());
        if (form == WeightForm::FromTo && weightEmpty)
            FailEmptyField(dataSet_, ImportField::FromColumn);
        if (form == WeightForm::FromTo && Edit5->text().trimmed().isEmpty())
            FailEmptyField(dataSet_, ImportField::ToColumn);
        return request;
    } catch (const ImportFieldError& e) {
        // The box to correct waits with its text selected when the message has been read.
        QLineEdit* edit = FieldEdit(e.Field());
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        throw;
    }
}

namespace {

std::optional<QString> AskForFile(QWidget* window, QString& chosenFile) {
    if (!chosenFile.isEmpty()) return std::exchange(chosenFile, QString());
    return platform::CurrentFileDialogs().OpenFileName(
        window,
        "Книги и таблицы (*.xlsx *.ods *.xls *.csv *.txt *.dat *.gslib *.out *.prn);;Все файлы "
        "(*)");
}

// Whether the boxes name their columns by letters alone. A box of two or three letters under a
// header row may be a header name ("Au", "To"): the preview settles it.
bool ByLettersAlone(const ImportRequest& request) {
    if (request.weightColumn == 0 || request.contentColumn == 0) return false;
    return request.firstRow == 1 ||
           (request.weightText.trimmed().size() == 1 && request.contentText.trimmed().size() == 1);
}

// Whether the assay rules may read what the strict reading refused: no row at all, or a cell
// that is a below-limit value, a code or a number with the other separator. A damaged file, a
// missing sheet or a cell that nothing reads keep their message.
bool RulesMayRead(const ImportCellError& e, int weightColumn) {
    if (!e.Cell()) return true;
    using Kind = CellReading::Kind;
    const CellReading reading =
        ReadAssayCell(*e.Cell(), DecimalChoice::Undecided, BelowLimitRule::Half);
    if (reading.kind == Kind::Unreadable) return false;
    return !(reading.kind == Kind::BelowLimit && e.Column() == weightColumn);
}

}  // namespace

void ImportDialog::Button1Click() {
    ImportRequest request = CheckedFields();
    const std::optional<QString> path = AskForFile(window(), ChosenFile);
    if (!path) {
        hide();
        return;
    }
    request.path = *path;
    if (!ByLettersAlone(request) ||
        static_cast<WeightForm>(WeightFormBox->currentIndex()) != WeightForm::Column) {
        OpenPreview(request);
        return;
    }
    QString line;
    {
        // A million rows take a few seconds: show that the program is busy, and after a moment
        // how far the reading has come. The program's state changes only here, on this thread,
        // once the file has been read whole.
        std::optional<WaitCursor> wait(std::in_place);
        ImportJob job(request);
        if (!job.WaitFor(g_quietWait) && !ShowProgressUntilDone(this, *path, job)) return;
        ImportedRows* read = nullptr;
        try {
            read = &job.Rows();
        } catch (const ImportCellError& e) {
            if (!RulesMayRead(e, request.weightColumn)) throw;
            wait.reset();
            OpenPreview(request);
            return;
        }
        ImportedRows& rows = *read;
        // Empty contents read as 0; a user who chose to skip such rows sees them first. So does
        // a file with values outside the trimming limits (missing-value codes such as 1E31),
        // which the preview counts as missing.
        if ((rows.emptyContents > 0 && RememberedRules().missing == MissingRule::SkipRow) ||
            OutsideTrimmingLimits(rows, AssayRules{})) {
            wait.reset();
            OpenPreview(request);
            return;
        }
        // Corrections typed since the last import would be lost: only with the user's yes.
        if (Links.grids[dataSet_ - 1]->EditedByHand()) {
            wait.reset();
            if (!platform::CurrentQuestions().AskYesNo(this, windowTitle(),
                                                       HandEditsQuestion(dataSet_, *path)))
                return;
        }
        line = ImportSummaryLine(*path, request.sheet, rows);
        ApplyImport(Links, dataSet_, rows, std::move(job.Texts()));
        ImportedFrom = *path;
        ImportedRules = RememberedRules();
        ImportedRequest = AssayRequestOf(request);
        ImportedHoles.clear();
        ImportedHoleNames.clear();
    }
    ShowSummaryLine(line);
    hide();
}

void ImportDialog::Button3Click() {
    ImportRequest request = CheckedFields();
    const std::optional<QString> path = AskForFile(window(), ChosenFile);
    if (!path) return;
    request.path = *path;
    OpenPreview(request);
}

ImportPreview* ImportDialog::Preview() const {
    for (ImportPreview* preview : findChildren<ImportPreview*>()) {
        if (preview->isVisible()) return preview;
    }
    return nullptr;
}

AssayRequest ImportDialog::AssayRequestOf(const ImportRequest& request) const {
    AssayRequest assay;
    assay.dataSet = dataSet_;
    assay.path = request.path;
    assay.sheet = request.sheet;
    assay.firstRow = request.firstRow;
    assay.weightColumn = request.weightText.trimmed();
    assay.contentColumn = request.contentText.trimmed();
    assay.weightForm = static_cast<WeightForm>(WeightFormBox->currentIndex());
    if (assay.weightForm == WeightForm::FromTo) assay.toColumn = Edit5->text().trimmed();
    return assay;
}

void ImportDialog::OpenPreview(const ImportRequest& request) {
    AssayRequest assay = AssayRequestOf(request);
    AssayRules rules = RememberedRules();
    // The same file and sheet again: the hole, composites, filters and limits chosen for it
    // last time are offered again.
    if (ImportedFrom == assay.path && ImportedRequest.sheet == assay.sheet) {
        if (assay.weightForm == WeightForm::FromTo) {
            assay.holeColumn = ImportedRequest.holeColumn;
            assay.compositeLength = ImportedRequest.compositeLength;
        }
        assay.filters = ImportedRequest.filters;
        rules.trimBelow = ImportedRules.trimBelow;
        rules.trimAbove = ImportedRules.trimAbove;
        rules.nonPositive = ImportedRules.nonPositive;
    }
    auto* preview = new ImportPreview(assay, rules, this);
    connect(preview, &ImportPreview::Loaded, this, [this](const AssayRequest& read) {
        Edit1->setText(read.weightColumn);
        Edit2->setText(read.contentColumn);
        WeightFormBox->setCurrentIndex(static_cast<int>(read.weightForm));
        Edit5->setText(read.toColumn);
        hide();
    });
    connect(preview, &QDialog::finished, preview, &QObject::deleteLater);
    preview->open();
}

bool ImportDialog::ImportPreviewed(const AssayRequest& request, const AssayRules& rules,
                                   AssayRows& result, ImportTexts texts) {
    if (Links.grids[dataSet_ - 1]->EditedByHand() &&
        !platform::CurrentQuestions().AskYesNo(this, windowTitle(),
                                               HandEditsQuestion(dataSet_, request.path)))
        return false;
    ApplyImport(Links, dataSet_, result.rows, std::move(texts));
    ShowSummaryLine(
        ImportSummaryLine(request.path, request.sheet, result.rows.Count(), result.summary));
    ImportedFrom = request.path;
    ImportedRules = rules;
    ImportedRules.belowLimit = result.summary.belowLimitRule;
    ImportedRules.decimal = DecimalChoice::Undecided;
    ImportedRequest = request;
    ImportedRequest.valuesColumn.clear();
    ImportedHoles = result.rows.holes;
    ImportedHoleNames = result.rows.holeNames;
    return true;
}

void ImportDialog::ShowSummaryLine(const QString& line) {
    ShowImportSummary(Links.summaries[dataSet_ - 1], line);
}

void ImportDialog::Button2Click() { hide(); }

void ImportDialog::SelectFirstField() {
    Edit3->setFocus(Qt::OtherFocusReason);
    Edit3->selectAll();
}

void ImportDialog::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange) platform::FitWidthToTitle(this);
}

void ImportDialog::keyPressEvent(QKeyEvent* event) {
    // Keys that the boxes and buttons leave unused arrive here.
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Button1->click();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        Button2->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace analysis

TForm4::TForm4(QWidget* parent) : ImportDialog(1, QSize(266, 280), 16, parent) {
    setObjectName("Form4");
}

TForm7::TForm7(QWidget* parent) : ImportDialog(2, QSize(260, 283), 8, parent) {
    setObjectName("Form7");
}

TForm8::TForm8(QWidget* parent) : ImportDialog(3, QSize(258, 284), 8, parent) {
    setObjectName("Form8");
}
