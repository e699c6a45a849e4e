// Text files of numbers in columns separated by blanks or tabs, as geostatistics programs write
// them: GeoEAS files (the data files of GSLIB) and plain tables under a header line. One sheet:
// the variable names or the header in row 1 as texts, the numbers below, each a number read with
// a decimal point whatever the locale. Any other text is a .csv.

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
    // Where the next line starts (the text's size at its end).
    size_t Offset() const { return std::min(pos_, text_.size()); }
    std::string_view Next() {
        const size_t end = std::min(text_.find('\n', pos_), text_.size());
        std::string_view line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A number as these files write it: optional sign, digits with an optional decimal point, an
// optional exponent ("-999", "1E31", "1.5e-3", "+2", ".5"); no "inf" or "nan", nothing after it.
bool ReadNumber(const char* begin, const char* end, double& v) {
    if (begin != end && *begin == '+') ++begin;
    const char* first = begin != end && *begin == '-' ? begin + 1 : begin;
    if (first == end || !((*first >= '0' && *first <= '9') || *first == '.')) return false;
    const auto [stop, ec] = std::from_chars(begin, end, v);
    return ec == std::errc() && stop == end && std::isfinite(v);
}

bool IsNumber(std::string_view token) {
    double v = 0;
    return ReadNumber(token.data(), token.data() + token.size(), v);
}

bool AllNumbers(const std::vector<std::string_view>& tokens) {
    for (std::string_view t : tokens)
        if (!IsNumber(t)) return false;
    return true;
}

// How the file's first lines lay out its columns.
struct Layout {
    Format format = Format::GeoEas;
    std::string title;               // the GeoEAS title line; the sheet's name when not empty
    std::vector<std::string> names;  // row 1: variable names or header texts, UTF-8
    bool headerIsData = false;       // a table whose first line is numbers: they are row 1
    uint32_t columns = 0;
    size_t dataOffset = 0;  // in the text (TextOf): where the line of row firstDataRow starts
    uint32_t firstDataRow = 2;
};

// Texts of the first lines in UTF-8: as they are when they are UTF-8, else Windows-1251.
std::string Utf8(std::string_view s, bool utf8) { return utf8 ? std::string(s) : Cp1251ToUtf8(s); }

// A GeoEAS file: a title line of any text; a line whose first token is the number n of
// variables, a whole number from 1 to 16384 (grid sizes or other text may follow it); n lines of
// variable names, none empty and not all of them numbers only; then rows of n numbers. The first
// non-empty line after the names, when there is one, must be n numbers. The names must not be
// numbers only, so that a table of numbers whose second line starts with a small whole number,
// or a one-column list with a count on its second line, is not taken for one.
std::optional<Layout> FindGeoEas(std::string_view text) {
    Lines lines(text);
    const std::string_view title = Trim(lines.Next());
    if (lines.AtEnd()) return std::nullopt;
    const std::vector<std::string_view> count = Tokens(lines.Next());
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
        if (name.empty()) return std::nullopt;
        anyText = anyText || !AllNumbers(Tokens(name));
        names.push_back(name);
    }
    if (!anyText) return std::nullopt;
    Layout layout;
    layout.format = Format::GeoEas;
    layout.columns = n;
    layout.dataOffset = lines.Offset();
    while (!lines.AtEnd()) {
        const std::vector<std::string_view> first = Tokens(lines.Next());
        if (first.empty()) continue;
        if (first.size() != n || !AllNumbers(first)) return std::nullopt;
        break;
    }
    const bool utf8 = IsValidUtf8(text.substr(0, layout.dataOffset));
    layout.title = Utf8(title, utf8);
    for (std::string_view name : names) layout.names.push_back(Utf8(name, utf8));
    return layout;
}

// A table of numbers under a header line: no ';', ',', tab or quote in its first 20 non-empty
// lines (so the .csv reader would find no delimiter there: a tab-separated file stays a .csv); a
// first line of at least 2 tokens separated by blanks; then at least one non-empty line, and
// each of the first 19 has as many tokens, all numbers. A first line of numbers only is no
// header but the first row of data.
std::optional<Layout> FindSpaceTable(std::string_view text) {
    constexpr size_t kSampleLines = 20;
    auto plain = [](std::string_view line) {
        return line.find_first_of(";,\t\"") == std::string_view::npos;
    };
    Lines lines(text);
    const std::string_view header = lines.Next();
    if (!plain(header)) return std::nullopt;
    const std::vector<std::string_view> heads = Tokens(header);
    if (heads.size() < 2 || heads.size() > kMaxCol) return std::nullopt;
    Layout layout;
    layout.format = Format::SpaceTable;
    layout.columns = static_cast<uint32_t>(heads.size());
    layout.dataOffset = lines.Offset();
    size_t sampled = 1;
    while (!lines.AtEnd() && sampled < kSampleLines) {
        const std::string_view line = lines.Next();
        if (Trim(line).empty()) continue;
        const std::vector<std::string_view> tokens = Tokens(line);
        if (!plain(line) || tokens.size() != heads.size() || !AllNumbers(tokens))
            return std::nullopt;
        ++sampled;
    }
    if (sampled == 1) return std::nullopt;
    if (AllNumbers(heads)) {
        layout.headerIsData = true;
        layout.dataOffset = 0;
        layout.firstDataRow = 1;
        return layout;
    }
    const bool utf8 = IsValidUtf8(header);
    for (std::string_view h : heads) layout.names.push_back(Utf8(h, utf8));
    return layout;
}

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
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

// "1 поле", "3 поля", "5 полей", "11 полей", "21 поле".
std::string Fields(size_t n) {
    const size_t last = n % 10;
    const size_t lastTwo = n % 100;
    const char* word = "полей";
    if (last == 1 && lastTwo != 11) {
        word = "поле";
    } else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        word = "поля";
    }
    return std::to_string(n) + " " + word;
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
          kind_(layout.format == Format::GeoEas ? "файл GeoEAS" : "таблица через пробелы") {
        const std::string_view text = TextOf(content);
        SheetEntry e;
        e.name = Trim(layout.title).empty() ? BaseName(path) : std::string(Trim(layout.title));
        sheets_.push_back(std::move(e));
        SheetBuilder builder(pool_, kMaxCellsPerSheet, Progress());
        try {
            for (size_t c = 0; c < layout.names.size(); ++c)
                builder.AddText(1, static_cast<uint32_t>(c + 1), layout.names[c]);
            ParseRows(text.substr(layout.dataOffset), layout.firstDataRow, layout.columns, builder);
        } catch (const SheetBuilder::TooManyCells&) {
            FailAt(0, "в файле больше " + std::to_string(kMaxCellsPerSheet) + " чисел");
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
    // "«drill.dat», лист 1, строка 7: 3 поля вместо 4 (файл GeoEAS)"; row 0 names no row.
    // "…, строка 7, столбец C: …" for a field.
    [[noreturn]] void FailAt(uint64_t row, const std::string& what, uint32_t col = 0) const {
        std::string text = "«" + FileName(path()) + "», лист 1";
        if (row != 0) text += ", строка " + std::to_string(row);
        if (col != 0) text += ", столбец " + ColumnLetters(col);
        throw Error(Fault::Damaged, text + ": " + what + " (" + kind_ + ")");
    }

    // The rows of numbers, the line at s's start being the sheet's row `row`. An empty line is
    // an empty row, as in a .csv.
    void ParseRows(std::string_view s, uint32_t row, uint32_t columns, SheetBuilder& builder) {
        const char* p = s.data();
        const char* const end = s.data() + s.size();
        while (p < end) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (eol == nullptr) eol = end;
            uint32_t col = 0;
            const char* q = p;
            while (true) {
                while (q < eol && IsBlank(*q)) ++q;
                if (q == eol) break;
                const char* token = q;
                while (q < eol && !IsBlank(*q)) ++q;
                if (col == 0 && row > kMaxRow) {
                    FailAt(0, "строк больше, чем вмещает лист (" + std::to_string(kMaxRow) + ")");
                }
                ++col;
                if (col > columns) FailFields(row, std::string_view(p, size_t(eol - p)), columns);
                double v = 0;
                if (!ReadNumber(token, q, v)) {
                    const std::string_view line(p, size_t(eol - p));
                    if (Tokens(line).size() != columns) FailFields(row, line, columns);
                    FailAt(row,
                           "«" + Shown(std::string_view(token, size_t(q - token))) + "» — не число",
                           col);
                }
                builder.AddNumber(row, col, v);
            }
            if (col != 0 && col < columns)
                FailFields(row, std::string_view(p, size_t(eol - p)), columns);
            ++row;
            p = eol + 1;
        }
    }

    [[noreturn]] void FailFields(uint32_t row, std::string_view line, uint32_t columns) const {
        FailAt(row, Fields(Tokens(line).size()) + " вместо " + std::to_string(columns));
    }

    std::string kind_;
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
