// Text files of numbers in columns separated by blanks or tabs, as geostatistics programs write
// them: GeoEAS files (the data files of GSLIB) and plain tables, under a header line or without
// one. One sheet: the variable names or the header in row 1 as texts, the numbers below, each
// read with a decimal point whatever the locale. Blank lines carry nothing and make no row, as
// GSLIB reads these files. Any other text is a .csv.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "workbook/book_base.h"
#include "workbook/readers.h"
#include "workbook/text_util.h"

namespace workbook::detail {

namespace {

constexpr uint32_t kMaxRow = 1048576;
constexpr uint32_t kMaxCol = 16384;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The text of the file without a byte-order mark and a DOS end-of-file mark.
std::string_view TextOf(std::string_view content) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    if (!content.empty() && content.back() == '\x1A') content.remove_suffix(1);
    return content;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The lines of a text one by one, without their line ends ("\n" or "\r\n").
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool AtEnd() const { return pos_ >= text_.size(); }
    // Where the next line starts (the text's size at its end), and its number from 1.
    size_t Offset() const { return std::min(pos_, text_.size()); }
    int NextNumber() const { return read_ + 1; }
    std::string_view Next() {
        const size_t end = std::min(text_.find('\n', pos_), text_.size());
        std::string_view line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++read_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
    int read_ = 0;
};

// Calls f on each token of a line, the fields between blanks, until f returns false.
template <typename F>
void ForEachToken(std::string_view line, F&& f) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start && !f(line.substr(start, i - start))) return;
    }
}

// The first tokens of a line: at most `most` + 1, so that a line of more than `most` shows.
std::vector<std::string_view> Tokens(std::string_view line, size_t most) {
    std::vector<std::string_view> out;
    ForEachToken(line, [&](std::string_view token) {
        out.push_back(token);
        return out.size() <= most;
    });
    return out;
}

size_t CountTokens(std::string_view line) {
    size_t n = 0;
    ForEachToken(line, [&](std::string_view) {
        ++n;
        return true;
    });
    return n;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A number as these files write it: optional sign, digits with an optional decimal point, an
// optional exponent ("-999", "1E31", "1.5e-3", "+2", ".5"); no "inf" or "nan", nothing after it.
// The short forms most files hold ("1.39", "-999", "0.0025") go straight from their digits: up
// to 15 digits make a whole number below 2^53, and one division of two exact doubles rounds
// the same as std::from_chars does. Anything longer, or with an exponent, goes to it.
bool ReadNumber(const char* begin, const char* end, double& v) {
    const char* p = begin != end && (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    if (p == end || !((*p >= '0' && *p <= '9') || *p == '.')) return false;
    uint64_t whole = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; p != end; ++p) {
        if (*p >= '0' && *p <= '9') {
            whole = whole * 10 + uint64_t(*p - '0');
            ++digits;
            decimals += point;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (p == end && digits > 0 && digits <= 15) {
        const double r = static_cast<double>(whole) / kExactPowersOfTen[decimals];
        v = *begin == '-' ? -r : r;
        return true;
    }
    const auto [stop, ec] = std::from_chars(*begin == '+' ? begin + 1 : begin, end, v);
    return ec == std::errc() && stop == end && std::isfinite(v);
}

bool IsNumber(std::string_view token) {
    double v = 0;
    return ReadNumber(token.data(), token.data() + token.size(), v);
}

bool AllNumbers(std::string_view line) {
    bool all = true;
    ForEachToken(line, [&](std::string_view token) {
        all = IsNumber(token);
        return all;
    });
    return all;
}

// How the file's first lines lay out its columns.
struct Layout {
    Format format = Format::GeoEas;
    std::string title;               // the GeoEAS title line; the sheet's name when not empty
    std::vector<std::string> names;  // row 1: variable names or header texts, UTF-8
    uint32_t columns = 0;
    size_t dataOffset = 0;  // in the text (TextOf): where the first line of numbers starts
    int dataLine = 0;       // its number in the file, from 1
    uint32_t firstDataRow = 2;
};

// Texts of the first lines in UTF-8: as they are when they are UTF-8, else Windows-1251.
std::string Utf8(std::string_view s, bool utf8) { return utf8 ? std::string(s) : Cp1251ToUtf8(s); }

// A GeoEAS file: a title line of any text; a line whose first token is the number n of
// variables, a whole number from 1 to 16384 (grid sizes or other text may follow it); n lines of
// variable names, none empty or with a tab inside, and not all of them numbers only; then rows of
// n numbers, the first of them right after the names (blank lines aside). These rules on the
// names keep a table of numbers whose second line starts with a small whole number, a one-column
// list with a count on its second line and a tab-separated table from being taken for one.
std::optional<Layout> FindGeoEas(std::string_view text) {
    Lines lines(text);
    const std::string_view title = Trim(lines.Next());
    if (lines.AtEnd()) return std::nullopt;
    const std::vector<std::string_view> count = Tokens(lines.Next(), 1);
    if (count.empty() || count[0].size() > 5 ||
        count[0].find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const uint32_t n = static_cast<uint32_t>(std::stoul(std::string(count[0])));
    if (n < 1 || n > kMaxCol) return std::nullopt;
    std::vector<std::string_view> names;
    bool anyText = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (lines.AtEnd()) return std::nullopt;
        const std::string_view name = Trim(lines.Next());
        if (name.empty() || name.find('\t') != std::string_view::npos) return std::nullopt;
        anyText = anyText || !AllNumbers(name);
        names.push_back(name);
    }
    if (!anyText) return std::nullopt;
    Layout layout;
    layout.format = Format::GeoEas;
    layout.columns = n;
    layout.dataOffset = lines.Offset();
    layout.dataLine = lines.NextNumber();
    std::string_view first;
    while (first.empty() && !lines.AtEnd()) first = Trim(lines.Next());
    if (CountTokens(first) != n || !AllNumbers(first)) return std::nullopt;
    const bool utf8 = IsValidUtf8(text.substr(0, layout.dataOffset));
    layout.title = Utf8(title, utf8);
    for (std::string_view name : names) layout.names.push_back(Utf8(name, utf8));
    return layout;
}

// A table of numbers in columns separated by blanks: no ';', ',' or quote in its first 20
// non-empty lines (so that a .csv stays one); a first line of at least 2 tokens; then at least
// one non-empty line, and each of the first 19 has as many tokens, all numbers. A first line of
// numbers only is no header but the first row of data. A table whose fields are all separated by
// single tabs is a tab-separated .csv.
std::optional<Layout> FindSpaceTable(std::string_view text) {
    constexpr size_t kSampleLines = 20;
    auto plain = [](std::string_view line) {
        return line.find_first_of(";,\"") == std::string_view::npos;
    };
    Lines lines(text);
    const std::string_view header = lines.Next();
    if (!plain(header)) return std::nullopt;
    const std::vector<std::string_view> heads = Tokens(header, kMaxCol);
    if (heads.size() < 2 || heads.size() > kMaxCol) return std::nullopt;
    Layout layout;
    layout.format = Format::SpaceTable;
    layout.columns = static_cast<uint32_t>(heads.size());
    layout.dataOffset = lines.Offset();
    layout.dataLine = 2;
    auto tabsOnly = [](std::string_view line) {
        return Trim(line).find(' ') == std::string_view::npos;
    };
    bool tabSeparated = header.find('\t') != std::string_view::npos && tabsOnly(header);
    size_t sampled = 1;
    while (!lines.AtEnd() && sampled < kSampleLines) {
        const std::string_view line = lines.Next();
        if (Trim(line).empty()) continue;
        if (!plain(line) || CountTokens(line) != heads.size() || !AllNumbers(line))
            return std::nullopt;
        tabSeparated = tabSeparated && tabsOnly(line);
        ++sampled;
    }
    if (sampled == 1 || tabSeparated) return std::nullopt;
    if (AllNumbers(header)) {
        layout.dataOffset = 0;
        layout.dataLine = 1;
        layout.firstDataRow = 1;
        return layout;
    }
    const bool utf8 = IsValidUtf8(header);
    for (std::string_view h : heads) layout.names.push_back(Utf8(h, utf8));
    return layout;
}

std::string BaseName(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// "A", "Z", "AA", "XFD".
std::string ColumnLetters(uint32_t col) {
    std::string out;
    for (; col > 0; col = (col - 1) / 26) out.insert(out.begin(), char('A' + (col - 1) % 26));
    return out;
}

// A field's text for a message: at most 40 characters, in UTF-8.
std::string Shown(std::string_view field) {
    std::string text = IsValidUtf8(field) ? std::string(field) : Cp1251ToUtf8(field);
    constexpr size_t kMost = 40;
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++chars > kMost) return text.substr(0, i) + "…";
    }
    return text;
}

class ColumnsBook : public BookBase {
  public:
    ColumnsBook(const std::string& path, std::string content, Layout layout, ReadProgress progress)
        : BookBase(path, layout.format, static_cast<int>(kMaxRow), static_cast<int>(kMaxCol),
                   layout.format == Format::GeoEas ? "a GeoEAS sheet" : "a sheet of a text table",
                   std::move(progress)),
          format_(layout.format),
          columns_(layout.columns) {
        const std::string_view text = TextOf(content);
        SheetEntry e;
        e.name = layout.title.empty() ? BaseName(path) : layout.title;
        sheets_.push_back(std::move(e));
        SheetBuilder builder(pool_, kMaxCellsPerSheet, Progress());
        try {
            for (size_t c = 0; c < layout.names.size(); ++c)
                builder.AddText(1, static_cast<uint32_t>(c + 1), layout.names[c]);
            ParseRows(text.substr(layout.dataOffset), layout.firstDataRow, layout.dataLine,
                      builder);
        } catch (const SheetBuilder::TooManyCells&) {
            Fail(Fault::Damaged, "damaged: the file holds more than " +
                                     std::to_string(kMaxCellsPerSheet) + " numbers");
        } catch (const SheetBuilder::Stopped&) {
            FailStopped();
        }
        std::string().swap(content);  // the cells hold it all now
        Store(0, builder.Finish());
    }

    char FieldDelimiter() const override { return ' '; }

  protected:
    void ReadSheet(size_t, SheetBuilder&) override {}  // read on opening
    void ReleaseSource() override {}

  private:
    // The lines of numbers from s's start, the first being the file's line `line` and the
    // sheet's row `row`. Each number goes straight into the sheet: no text is kept.
    void ParseRows(std::string_view s, uint32_t row, int line, SheetBuilder& builder) {
        const char* p = s.data();
        const char* const end = s.data() + s.size();
        for (; p < end; ++line) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (eol == nullptr) eol = end;
            const std::string_view text(p, size_t(eol - p));
            uint32_t col = 0;
            const char* q = p;
            while (true) {
                while (q < eol && IsBlank(*q)) ++q;
                if (q == eol) break;
                const char* token = q;
                while (q < eol && !IsBlank(*q)) ++q;
                if (col == 0 && row > kMaxRow) {
                    Fail(Fault::Damaged, "damaged: more than " + std::to_string(kMaxRow) +
                                             " rows, more than a sheet holds");
                }
                if (++col > columns_) FailCount(row, line, text);
                double v = 0;
                if (!ReadNumber(token, q, v)) {
                    if (CountTokens(text) != columns_) FailCount(row, line, text);
                    FailNumber(row, line, col, std::string_view(token, size_t(q - token)));
                }
                builder.AddNumber(row, col, v);
            }
            if (col != 0 && col < columns_) FailCount(row, line, text);
            if (col != 0) ++row;
            p = eol + 1;
        }
    }

    RowFault FaultAt(uint32_t row, int line) const {
        RowFault fault;
        fault.format = format_;
        fault.row = static_cast<int>(row);
        fault.line = line;
        fault.columns = static_cast<int>(columns_);
        return fault;
    }

    std::string Where(const RowFault& fault) const {
        return "\"" + path() + "\": damaged: line " + std::to_string(fault.line) + " (row " +
               std::to_string(fault.row) + ", column " +
               ColumnLetters(static_cast<uint32_t>(fault.column)) + ")";
    }

    // A line of more or fewer fields than the table has: the first field missing or too many
    // is its place.
    [[noreturn]] void FailCount(uint32_t row, int line, std::string_view text) const {
        RowFault fault = FaultAt(row, line);
        fault.fields = static_cast<int>(CountTokens(text));
        fault.column = std::min(fault.fields, fault.columns) + 1;
        const char* of = format_ == Format::GeoEas ? " variable(s) in the GeoEAS header"
                                                   : " column(s) in the table";
        throw Error(Where(fault) + ": " + std::to_string(fault.fields) + " field(s), but " +
                        std::to_string(fault.columns) + of,
                    std::move(fault));
    }

    [[noreturn]] void FailNumber(uint32_t row, int line, uint32_t col,
                                 std::string_view field) const {
        RowFault fault = FaultAt(row, line);
        fault.fields = fault.columns;
        fault.column = static_cast<int>(col);
        fault.field = Shown(field);
        throw Error(Where(fault) + ": \"" + fault.field + "\" is not a number", std::move(fault));
    }

    Format format_;
    uint32_t columns_;
};

}  // namespace

std::unique_ptr<Workbook> OpenTextBook(const std::string& path, std::string content,
                                       ReadProgress progress) {
    const std::string_view text = TextOf(content);
    std::optional<Layout> layout = FindGeoEas(text);
    if (!layout) layout = FindSpaceTable(text);
    if (!layout) return OpenCsvBook(path, std::move(content), std::move(progress));
    return std::make_unique<ColumnsBook>(path, std::move(content), std::move(*layout),
                                         std::move(progress));
}

}  // namespace workbook::detail
