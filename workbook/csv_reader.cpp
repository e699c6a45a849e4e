// .csv: one sheet of texts. The delimiter is found from the first lines; fields may be quoted;
// UTF-8 (with or without a byte-order mark) or else Windows-1251.

#include <array>
#include <string>
#include <vector>

#include "workbook/book_base.h"
#include "workbook/readers.h"
#include "workbook/text_util.h"

namespace workbook::detail {

namespace {

constexpr int kMaxRow = 1048576;
constexpr int kMaxCol = 16384;

// Counts of each candidate delimiter outside quotes, line by line, over the first lines.
char FindDelimiter(std::string_view text) {
    constexpr std::array<char, 3> kCandidates = {';', '\t', ','};
    constexpr size_t kSampleLines = 20;
    std::vector<std::array<size_t, 3>> lines;
    std::array<size_t, 3> count{};
    bool quoted = false;
    bool any = false;
    for (size_t i = 0; i < text.size() && lines.size() < kSampleLines; ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any) lines.push_back(count);
            count = {};
            any = false;
            continue;
        }
        any = true;
        for (size_t k = 0; k < kCandidates.size(); ++k) count[k] += c == kCandidates[k];
    }
    if (any && lines.size() < kSampleLines) lines.push_back(count);
    if (lines.empty()) return ';';

    // A delimiter found the same number of times on every line wins, in the order above;
    // else the most frequent one.
    for (size_t k = 0; k < kCandidates.size(); ++k) {
        bool same = lines[0][k] > 0;
        for (const auto& l : lines) same = same && l[k] == lines[0][k];
        if (same) return kCandidates[k];
    }
    size_t best = 0;
    size_t bestTotal = 0;
    for (size_t k = 0; k < kCandidates.size(); ++k) {
        size_t total = 0;
        for (const auto& l : lines) total += l[k];
        if (total > bestTotal) {
            best = k;
            bestTotal = total;
        }
    }
    return kCandidates[best];
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

class CsvBook : public BookBase {
  public:
    CsvBook(const std::string& path, std::string content, ReadProgress progress)
        : BookBase(path, Format::Csv, kMaxRow, kMaxCol, "a .csv sheet", std::move(progress)) {
        std::string_view raw(content);
        std::string text;
        if (raw.substr(0, 3) == "\xEF\xBB\xBF") {
            text = std::string(raw.substr(3));
        } else if (IsValidUtf8(raw)) {
            text = std::move(content);
        } else {
            text = Cp1251ToUtf8(raw);
        }
        SheetEntry e;
        e.name = BaseName(path);
        sheets_.push_back(std::move(e));
        SheetBuilder builder(pool_, kMaxCellsPerSheet, Progress());
        try {
            Parse(text, builder);
        } catch (const SheetBuilder::TooManyCells&) {
            Fail(Fault::Damaged, "damaged: the file holds more than " +
                                     std::to_string(kMaxCellsPerSheet) + " fields");
        } catch (const SheetBuilder::Stopped&) {
            FailStopped();
        }
        std::string().swap(text);  // the cells hold it all now
        std::string().swap(content);
        Store(0, builder.Finish());
    }

    char FieldDelimiter() const override { return delim_; }

  protected:
    void ReadSheet(size_t, SheetBuilder&) override {}  // read on opening
    void ReleaseSource() override {}

  private:
    void Parse(std::string_view s, SheetBuilder& builder) {
        const char delim = FindDelimiter(s);
        delim_ = delim;
        uint64_t row = 1;
        uint64_t col = 1;
        std::string field;
        bool lineHasContent = false;
        auto put = [&]() {
            if (!field.empty()) {
                if (row > kMaxRow) {
                    Fail(Fault::Damaged, "damaged: more than " + std::to_string(kMaxRow) +
                                             " lines, more than a sheet holds");
                }
                if (col > kMaxCol) {
                    Fail(Fault::Damaged, "damaged: line " + std::to_string(row) +
                                             " has more than " + std::to_string(kMaxCol) +
                                             " fields, more than a sheet holds");
                }
                builder.AddText(static_cast<uint32_t>(row), static_cast<uint32_t>(col), field);
            }
            field.clear();
        };
        size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '"' && field.empty()) {
                // A quoted field: doubled quotes stand for one; anything after the closing
                // quote up to the delimiter is kept as it stands.
                lineHasContent = true;
                ++i;
                while (i < s.size()) {
                    if (s[i] == '"') {
                        if (i + 1 < s.size() && s[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += s[i++];
                }
                continue;
            }
            if (c == delim) {
                put();
                ++col;
                lineHasContent = true;
                ++i;
                continue;
            }
            if (c == '\r' || c == '\n') {
                put();
                ++row;
                col = 1;
                lineHasContent = false;
                i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
                continue;
            }
            field += c;
            lineHasContent = true;
            ++i;
        }
        if (lineHasContent) put();
    }

    char delim_ = ';';
};

}  // namespace

std::unique_ptr<Workbook> OpenCsvBook(const std::string& path, std::string content,
                                      ReadProgress progress) {
    return std::make_unique<CsvBook>(path, std::move(content), std::move(progress));
}

}  // namespace workbook::detail
