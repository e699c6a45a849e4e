// .ods (OpenDocument spreadsheet): every sheet is a table of content.xml, read in one pass.

#include <optional>
#include <string>
#include <vector>

#include "workbook/book_base.h"
#include "workbook/readers.h"
#include "workbook/text_util.h"
#include "workbook/xml_reader.h"
#include "workbook/zip_archive.h"

namespace workbook::detail {

namespace {

constexpr int kMaxRow = 1048576;
constexpr int kMaxCol = 16384;

constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExtNs =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr std::string_view kManifestNs = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

bool Is(const XmlName& n, std::string_view ns, std::string_view local) {
    return n.ns == ns && n.local == local;
}

// A cell's value as it waits for the end of its row, with any text already in the pool so
// that repeated cells share it.
struct PendingCell {
    uint32_t col;
    uint32_t repeat;
    Value::Kind kind;
    double number = 0;
    uint32_t text = 0;
    uint32_t type = 0;
};

class ContentHandler : public XmlHandler {
  public:
    ContentHandler(StringPool& pool, const std::string& path, const ReadProgress* progress)
        : pool_(pool), path_(path), progress_(progress) {}

    struct Sheet {
        std::string name;
        SheetCells cells;
    };
    std::vector<Sheet> sheets;

    void StartElement(const XmlName& name, const XmlAttrs& attrs) override {
        ++depth_;
        if (skipDepth_ != 0) return;
        if (paraDepth_ != 0) return StartInParagraph(name, attrs);
        if (cellDepth_ != 0) {
            if (needText_ && depth_ == cellDepth_ + 1 &&
                (Is(name, kTextNs, "p") || Is(name, kTextNs, "h"))) {
                paraDepth_ = depth_;
                if (paragraphs_ > 0) Append("\n");
                ++paragraphs_;
                atStart_ = true;
                pendingSpace_ = false;
            } else {
                skipDepth_ = depth_;  // annotations, shapes, nested tables: not the value
            }
            return;
        }
        if (Is(name, kOfficeNs, "spreadsheet")) {
            spreadsheetDepth_ = depth_;
        } else if (Is(name, kTableNs, "table") && spreadsheetDepth_ != 0 &&
                   depth_ == spreadsheetDepth_ + 1) {
            StartSheet(attrs);
        } else if (sheetDepth_ == 0) {
            return;
        } else if (Is(name, kTableNs, "table-row")) {
            StartRow(attrs);
        } else if (rowOpen_ &&
                   (Is(name, kTableNs, "table-cell") || Is(name, kTableNs, "covered-table-cell"))) {
            StartCell(name, attrs);
        } else if (Is(name, kTableNs, "table") || Is(name, kOfficeNs, "annotation")) {
            skipDepth_ = depth_;
        }
    }

    void EndElement(const XmlName&) override {
        const int d = depth_--;
        if (skipDepth_ != 0) {
            if (d == skipDepth_) skipDepth_ = 0;
            return;
        }
        if (paraDepth_ != 0) {
            if (d == paraDepth_) paraDepth_ = 0;  // blanks at the end of a paragraph drop
            return;
        }
        if (cellDepth_ != 0) {
            if (d == cellDepth_) EndCell();
            return;
        }
        if (rowOpen_ && d == rowDepth_) {
            EndRow();
        } else if (sheetDepth_ != 0 && d == sheetDepth_) {
            EndSheet();
        } else if (d == spreadsheetDepth_) {
            spreadsheetDepth_ = 0;
        }
    }

    // Blanks in a paragraph's text collapse to one space; text:s, text:tab and
    // text:line-break give spaces, tabs and line breaks that stay.
    void Characters(std::string_view s) override {
        if (paraDepth_ == 0 || skipDepth_ != 0) return;
        auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
        size_t i = 0;
        while (i < s.size()) {
            if (blank(s[i])) {
                if (!atStart_) pendingSpace_ = true;
                ++i;
                continue;
            }
            size_t j = i;
            while (j < s.size() && !blank(s[j])) ++j;
            Emit(s.substr(i, j - i));
            i = j;
        }
    }

  private:
    [[noreturn]] void Damaged(const std::string& what) const {
        Throw(Fault::Damaged, path_,
              "damaged: sheet " + std::to_string(sheets.size() + 1) + ", " + what);
    }

    [[noreturn]] void TooLong() const { Damaged(CellName() + ": " + kTextTooLong); }

    // Marked-up spaces could make a cell's text far longer than the file: the text is refused
    // as soon as it is longer than a cell holds.
    void Append(std::string_view s) {
        textLength_ += Utf16Length(s);
        if (textLength_ > kMaxCellChars) TooLong();
        text_.append(s);
    }

    void Emit(std::string_view s) {
        if (pendingSpace_) Append(" ");
        pendingSpace_ = false;
        atStart_ = false;
        Append(s);
    }

    void StartInParagraph(const XmlName& name, const XmlAttrs& attrs) {
        if (name.ns != kTextNs) {
            skipDepth_ = depth_;  // frames and shapes inside the text
        } else if (name.local == "s") {
            uint64_t n = 1;
            if (const auto c = attrs.Get("c", kTextNs)) n = ParseUnsigned(*c).value_or(1);
            if (n > 65535) Damaged("a run of " + std::to_string(n) + " spaces");
            Emit(std::string(n, ' '));
        } else if (name.local == "tab") {
            Emit("\t");
        } else if (name.local == "line-break") {
            Emit("\n");
        } else if (name.local == "note" || name.local == "ruby-text") {
            skipDepth_ = depth_;
        }
    }

    void StartSheet(const XmlAttrs& attrs) {
        sheetDepth_ = depth_;
        sheetName_ = std::string(attrs.Get("name", kTableNs).value_or(""));
        builder_.emplace(pool_, kMaxCellsPerSheet, progress_);
        nextRow_ = 1;
    }

    void EndSheet() {
        sheets.push_back({std::move(sheetName_), builder_->Finish()});
        builder_.reset();
        sheetDepth_ = 0;
    }

    static uint64_t Repeat(const XmlAttrs& attrs, std::string_view local) {
        const auto v = attrs.Get(local, kTableNs);
        if (!v) return 1;
        const auto n = ParseUnsigned(*v);
        return n && *n >= 1 ? *n : 1;
    }

    void StartRow(const XmlAttrs& attrs) {
        rowOpen_ = true;
        rowDepth_ = depth_;
        rowRepeat_ = Repeat(attrs, "number-rows-repeated");
        nextCol_ = 1;
        pending_.clear();
    }

    void EndRow() {
        rowOpen_ = false;
        if (!pending_.empty()) {
            if (nextRow_ + rowRepeat_ - 1 > kMaxRow) {
                Damaged("row " + std::to_string(nextRow_ + rowRepeat_ - 1) +
                        " holds values but lies outside the sheet");
            }
            for (uint64_t r = 0; r < rowRepeat_; ++r) {
                const auto row = static_cast<uint32_t>(nextRow_ + r);
                for (const PendingCell& p : pending_) {
                    for (uint32_t k = 0; k < p.repeat; ++k) Put(row, p.col + k, p);
                }
            }
        }
        nextRow_ += rowRepeat_;  // empty rows past the limit (often written to fill it) are skipped
    }

    void Put(uint32_t row, uint32_t col, const PendingCell& p) {
        switch (p.kind) {
            case Value::Kind::Number:
                return builder_->AddNumber(row, col, p.number);
            case Value::Kind::Bool:
                return builder_->AddBool(row, col, p.number != 0);
            case Value::Kind::Text:
                return builder_->AddPooledText(row, col, p.text);
            case Value::Kind::Other:
                return builder_->AddPooledOther(row, col, p.text, p.type);
            case Value::Kind::Empty:
                return;
        }
    }

    void StartCell(const XmlName& name, const XmlAttrs& attrs) {
        cellDepth_ = depth_;
        cellRepeat_ = Repeat(attrs, "number-columns-repeated");
        covered_ = name.local == "covered-table-cell";
        text_.clear();
        textLength_ = 0;
        paragraphs_ = 0;
        valueType_.clear();
        calcType_.clear();
        value_.reset();
        dateValue_.reset();
        timeValue_.reset();
        boolValue_.reset();
        stringValue_.reset();
        attrs.ForEach([&](const XmlName& n, std::string_view v) {
            if (n.ns == kOfficeNs) {
                if (n.local == "value-type") {
                    valueType_ = v;
                } else if (n.local == "value") {
                    value_ = v;
                } else if (n.local == "date-value") {
                    dateValue_ = v;
                } else if (n.local == "time-value") {
                    timeValue_ = v;
                } else if (n.local == "boolean-value") {
                    boolValue_ = v;
                } else if (n.local == "string-value") {
                    stringValue_ = v;
                }
            } else if (n.ns == kCalcExtNs && n.local == "value-type") {
                calcType_ = v;
            }
        });
        if (stringValue_ && Utf16Length(*stringValue_) > kMaxCellChars) TooLong();
        // Numbers, dates and truth values are in the attributes; the paragraphs only show them.
        needText_ = !covered_ && (calcType_ == "error" || valueType_.empty() ||
                                  (valueType_ == "string" && !stringValue_));
    }

    std::string CellName() const {
        return "row " + std::to_string(nextRow_) + ", column " + std::to_string(nextCol_);
    }

    double Number(const std::optional<std::string>& attr, const char* what) const {
        if (!attr) Damaged(CellName() + ": a " + std::string(what) + " cell without its value");
        const auto v = ParseDecimal(*attr);
        if (!v) Damaged(CellName() + ": '" + *attr + "' is not a number");
        return *v;
    }

    void EndCell() {
        cellDepth_ = 0;
        PendingCell p{static_cast<uint32_t>(nextCol_), static_cast<uint32_t>(cellRepeat_),
                      Value::Kind::Empty};
        if (covered_) {
            // Hidden under a merged cell: empty.
        } else if (calcType_ == "error") {
            p.kind = Value::Kind::Other;
            p.text = pool_.Add(text_);
            p.type = pool_.Add("Error");
        } else if (valueType_ == "float" || valueType_ == "percentage" ||
                   valueType_ == "currency") {
            p.kind = Value::Kind::Number;
            p.number = Number(value_, valueType_.c_str());
        } else if (valueType_ == "date") {
            if (!dateValue_) Damaged(CellName() + ": a date cell without its date");
            const auto v = ParseIsoDateTime(*dateValue_);
            if (!v) Damaged(CellName() + ": '" + *dateValue_ + "' is not a date");
            p.kind = Value::Kind::Number;
            p.number = *v;
        } else if (valueType_ == "time") {
            if (!timeValue_) Damaged(CellName() + ": a time cell without its time");
            const auto v = ParseIsoDuration(*timeValue_);
            if (!v) Damaged(CellName() + ": '" + *timeValue_ + "' is not a time");
            p.kind = Value::Kind::Number;
            p.number = *v;
        } else if (valueType_ == "boolean") {
            const std::string b = boolValue_.value_or("");
            if (b != "true" && b != "false" && b != "1" && b != "0") {
                Damaged(CellName() + ": '" + b + "' is no truth value");
            }
            p.kind = Value::Kind::Bool;
            p.number = (b == "true" || b == "1") ? 1 : 0;
        } else if (valueType_ == "string" || valueType_.empty()) {
            const std::string& t = stringValue_ ? *stringValue_ : text_;
            if (!t.empty()) {
                p.kind = Value::Kind::Text;
                p.text = pool_.Add(t);
            }
        } else if (valueType_ != "void") {
            Damaged(CellName() + ": unknown value type '" + valueType_ + "'");
        }
        if (p.kind != Value::Kind::Empty) {
            if (nextCol_ + cellRepeat_ - 1 > kMaxCol) {
                Damaged("column " + std::to_string(nextCol_ + cellRepeat_ - 1) +
                        " holds a value but lies outside the sheet");
            }
            pending_.push_back(p);
        }
        nextCol_ += cellRepeat_;
    }

    StringPool& pool_;
    const std::string& path_;
    const ReadProgress* progress_;
    int depth_ = 0;
    int skipDepth_ = 0;
    int spreadsheetDepth_ = 0;
    int sheetDepth_ = 0;
    std::string sheetName_;
    std::optional<SheetBuilder> builder_;
    uint64_t nextRow_ = 1;

    bool rowOpen_ = false;
    int rowDepth_ = 0;
    uint64_t rowRepeat_ = 1;
    uint64_t nextCol_ = 1;
    std::vector<PendingCell> pending_;

    int cellDepth_ = 0;
    uint64_t cellRepeat_ = 1;
    bool covered_ = false;
    bool needText_ = false;
    std::string valueType_, calcType_;
    std::optional<std::string> value_, dateValue_, timeValue_, boolValue_, stringValue_;

    int paraDepth_ = 0;
    int paragraphs_ = 0;
    std::string text_;
    size_t textLength_ = 0;  // in UTF-16 code units
    bool atStart_ = true;
    bool pendingSpace_ = false;
};

class ManifestHandler : public XmlHandler {
  public:
    void StartElement(const XmlName& name, const XmlAttrs&) override {
        if (Is(name, kManifestNs, "encryption-data")) encrypted = true;
    }
    void EndElement(const XmlName&) override {}
    void Characters(std::string_view) override {}
    bool encrypted = false;
};

class OdsBook : public BookBase {
  public:
    OdsBook(const std::string& path, std::unique_ptr<ZipArchive> zip, ReadProgress progress)
        : BookBase(path, Format::Ods, kMaxRow, kMaxCol, "an .ods sheet", std::move(progress)),
          zip_(std::move(zip)) {
        if (zip_->Has("META-INF/manifest.xml")) {
            ManifestHandler manifest;
            ParseXmlPart(*zip_, path, "META-INF/manifest.xml", manifest);
            if (manifest.encrypted) {
                Fail(Fault::Encrypted,
                     "encrypted: the workbook is protected by a password; save it without one");
            }
        }
        if (!zip_->Has("content.xml")) Fail(Fault::Damaged, "damaged: content.xml is missing");
        ContentHandler content(pool_, path, Progress());
        try {
            ParseXmlPart(*zip_, path, "content.xml", content);
        } catch (const SheetBuilder::Stopped&) {
            FailStopped();
        } catch (const SheetBuilder::TooManyCells&) {
            Fail(Fault::Damaged, "damaged: sheet " + std::to_string(content.sheets.size() + 1) +
                                     " holds more than " + std::to_string(kMaxCellsPerSheet) +
                                     " cells");
        }
        if (content.sheets.empty()) Fail(Fault::Damaged, "damaged: the workbook holds no sheets");
        for (size_t i = 0; i < content.sheets.size(); ++i) {
            SheetEntry e;
            e.name = std::move(content.sheets[i].name);
            sheets_.push_back(std::move(e));
            Store(i, std::move(content.sheets[i].cells));
        }
        zip_.reset();  // everything is read
    }

  protected:
    void ReadSheet(size_t, SheetBuilder&) override {}  // every sheet was read on opening
    void ReleaseSource() override { zip_.reset(); }

  private:
    std::unique_ptr<ZipArchive> zip_;
};

}  // namespace

std::unique_ptr<Workbook> OpenOdsBook(const std::string& path, std::unique_ptr<ZipArchive> zip,
                                      ReadProgress progress) {
    return std::make_unique<OdsBook>(path, std::move(zip), std::move(progress));
}

}  // namespace workbook::detail
