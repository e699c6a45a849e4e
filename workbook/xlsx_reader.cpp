// .xlsx (Office Open XML): the package relationships lead to the workbook part, whose sheet list
// and relationships lead to the sheets and the shared strings.

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "workbook/book_base.h"
#include "workbook/readers.h"
#include "workbook/text_util.h"
#include "workbook/xlsx_sheet.h"
#include "workbook/xml_reader.h"
#include "workbook/zip_archive.h"

namespace workbook::detail {

namespace {

// XlsxBook finds its parts by following relationships: the package's lead to the workbook part,
// and the workbook's lead to sheets and shared strings. That structure is read on construction;
// the shared strings wait for the first sheet, and each sheet's cells for their own request. The
// XML handlers collect what they meet in their members, which the book takes over after the parse.
// ReadSharedStrings must come before any cell, because cells name their texts by index.
constexpr int kMaxRow = kXlsxMaxRow;
constexpr int kMaxCol = kXlsxMaxCol;

// Used on relationship types, whose beginnings differ between the transitional and strict forms of
// the format while their last segment is the same.
bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Decodes only a % with two hex digits after it: "a%20b" becomes "a b", while "100%" stays
        // as it is. The digit test also keeps std::stoi from throwing, and the casts are needed
        // because isxdigit is undefined for negative values.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The part a relationship points to: a target starting with '/' is from the package root,
// any other is relative to the folder of the part holding the relationship.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target) {
    // Decoded before it is split, so an escaped slash separates folders as well.
    std::string t = PercentDecode(target);
    std::string base;
    // From "xl/workbook.xml", the target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml",
    // while "/xl/styles.xml" gets no base.
    if (t.empty() || t[0] != '/') {
        const size_t slash = sourcePart.rfind('/');
        if (slash != std::string_view::npos) base = std::string(sourcePart.substr(0, slash + 1));
    }
    const std::string joined = base + t;
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find_first_of("/\\", start);
        if (end == std::string::npos) end = joined.size();
        const std::string seg = joined.substr(start, end - start);
        // Goes up one folder: "xl/../media/a.xml" becomes "media/a.xml". At the root there is
        // nothing to drop and the step is ignored.
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    // Joined without a leading slash, the form in which the package's parts are looked up.
    std::string out;
    for (const auto& seg : segments) {
        if (!out.empty()) out += '/';
        out += seg;
    }
    return out;
}

// "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels", and a part at the root
// has them in "_rels/".
std::string RelsPartOf(std::string_view part) {
    const size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
    return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) +
           ".rels";
}

struct Relationship {
    std::string type;
    std::string target;  // resolved part name
};

// Gathers one part's relationships by Id. Targets are resolved at once, since only here is the
// part known that they are relative to.
class RelsHandler : public XmlHandler {
  public:
    explicit RelsHandler(std::string sourcePart) : source_(std::move(sourcePart)) {}
    void StartElement(const XmlName& name, const XmlAttrs& attrs) override {
        if (name.local != "Relationship") return;
        const auto mode = attrs.Get("TargetMode");
        // An external target is an address outside the package, so it must not be resolved to a
        // part name.
        if (mode && *mode == "External") return;
        const auto id = attrs.Get("Id");
        const auto type = attrs.Get("Type");
        const auto target = attrs.Get("Target");
        if (!id || !target) return;
        // When an Id occurs twice, the later entry replaces the earlier.
        rels[std::string(*id)] = {std::string(type.value_or("")), ResolveTarget(source_, *target)};
    }
    void EndElement(const XmlName&) override {}
    void Characters(std::string_view) override {}

    std::map<std::string, Relationship> rels;

  private:
    std::string source_;
};

struct SheetListing {
    std::string name;
    std::string relId;
};

// Lists the sheets in document order, which becomes their numbering. It keeps only each sheet's
// relationship id, as the part name is found in the relationships.
class WorkbookPartHandler : public XmlHandler {
  public:
    void StartElement(const XmlName& name, const XmlAttrs& attrs) override {
        // Only the first element of the part finds root empty.
        if (root.empty()) root = std::string(name.local);
        if (name.local == "sheets") inSheets_ = true;
        if (!inSheets_ || name.local != "sheet") return;
        SheetListing s;
        s.name = std::string(attrs.Get("name").value_or(""));
        // The id is asked for by namespace, since the prefix is the writer's choice; the two names
        // are those of the transitional and strict forms. Without either, relId stays empty.
        for (const char* ns :
             {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
              "http://purl.oclc.org/ooxml/officeDocument/relationships"}) {
            if (const auto id = attrs.Get("id", std::string_view(ns))) s.relId = std::string(*id);
        }
        sheets.push_back(std::move(s));
    }
    void EndElement(const XmlName& name) override {
        if (name.local == "sheets") inSheets_ = false;
    }
    void Characters(std::string_view) override {}

    std::vector<SheetListing> sheets;
    std::string root;  // the local name of the part's root element

  private:
    bool inSheets_ = false;
};

class SharedStringsHandler : public XmlHandler {
  public:
    // Keeps references only, so the pool and the path must outlive the parse.
    SharedStringsHandler(StringPool& pool, const std::string& path) : pool_(pool), path_(path) {}
    void StartElement(const XmlName& name, const XmlAttrs&) override {
        if (name.local == "si") {
            inItem_ = true;
            text_.clear();
        } else if (name.local == "rPh") {
            // Text inside is left out by way of this count, which the matching end element takes
            // back.
            ++phonetic_;  // reading aids of East Asian text are not part of the value
        } else if (name.local == "t" && inItem_ && phonetic_ == 0) {
            inText_ = true;
        }
    }
    void EndElement(const XmlName& name) override {
        if (name.local == "si") {
            // A string may be made of several formatted runs, each with its own text element; they
            // pile up in text_ and make one string here. An item without text is added too,
            // because leaving it out would shift the index of every later string.
            pool_.Add(DecodedText(text_, [this] { TooLong(); }));
            ++count;
            inItem_ = false;
        } else if (name.local == "rPh") {
            --phonetic_;
        } else if (name.local == "t") {
            inText_ = false;
        }
    }
    void Characters(std::string_view s) override {
        // One text may arrive in several calls, so each piece is appended. Text outside a counted
        // element, such as the white space between tags, is dropped.
        if (inText_) AppendWritten(text_, s, [this] { TooLong(); });
    }

    uint32_t count = 0;

  private:
    // count goes up only after an item is added, so it is the index, from 0, of the string being
    // read.
    [[noreturn]] void TooLong() const {
        Throw(Fault::Damaged, path_,
              "damaged: shared string " + std::to_string(count) + " is " + kTextTooLong);
    }

    StringPool& pool_;
    const std::string& path_;
    std::string text_;
    bool inItem_ = false;
    bool inText_ = false;
    int phonetic_ = 0;
};

class XlsxBook : public BookBase {
  public:
    XlsxBook(const std::string& path, std::unique_ptr<ZipArchive> zip, ReadProgress progress)
        : BookBase(path, Format::Xlsx, kMaxRow, kMaxCol, "an .xlsx sheet", std::move(progress)),
          zip_(std::move(zip)) {
        ReadStructure();
    }

  protected:
    void ReadSheet(size_t index, SheetBuilder& builder) override {
        // Must come before the sheet's description below, which passes on sstBase_ and sstCount_.
        if (!sstRead_) ReadSharedStrings();
        const XlsxSheetPart sheet{path(), sheets_[index].part, static_cast<int>(index) + 1,
                                  sstBase_, sstCount_};
        // Hands the part over piece by piece through the sink, so the sheet reader needs to know
        // nothing of the archive.
        const PartSource source = [&](const PartSink& sink) { zip_->Stream(sheet.part, sink); };
        ReadXlsxSheet(source, sheet, builder, pool_, SheetRoad::Scanner);
    }

    void ReleaseSource() override { zip_.reset(); }

  private:
    std::map<std::string, Relationship> ReadRels(const std::string& sourcePart) {
        const std::string relsPart = RelsPartOf(sourcePart);
        RelsHandler handler(sourcePart);
        // A part without relationships need not have this file; the result is then an empty map.
        if (zip_->Has(relsPart)) ParseXmlPart(*zip_, path(), relsPart, handler);
        return std::move(handler.rels);
    }

    void ReadStructure() {
        std::string workbookPart;
        if (zip_->Has("_rels/.rels")) {
            RelsHandler root("");
            ParseXmlPart(*zip_, path(), "_rels/.rels", root);
            for (const auto& [id, rel] : root.rels) {
                // The type is matched by its ending, and the target may have any name.
                if (EndsWith(rel.type, "/officeDocument")) workbookPart = rel.target;
            }
        }
        // The usual name serves when the package relationships are missing or name no main part.
        if (workbookPart.empty()) workbookPart = "xl/workbook.xml";
        if (!zip_->Has(workbookPart)) {
            // An .xlsb keeps its workbook in a binary part; checking for it gives advice the user
            // can follow in place of a message about damage.
            if (zip_->Has("xl/workbook.bin")) {
                Fail(Fault::NotAWorkbook,
                     "not a workbook this program reads: an .xlsb (binary) workbook; "
                     "save it as .xlsx");
            }
            Fail(Fault::Damaged, "damaged: the workbook part " + workbookPart + " is missing");
        }

        WorkbookPartHandler wb;
        ParseXmlPart(*zip_, path(), workbookPart, wb);
        // Word and PowerPoint files name their main part by the same type of relationship, so only
        // the root element tells them apart.
        if (wb.root != "workbook") {
            Fail(Fault::NotAWorkbook,
                 "not a workbook: an Office Open XML document of another "
                 "kind (its main part is " +
                     workbookPart + ")");
        }
        const auto rels = ReadRels(workbookPart);
        for (const auto& [id, rel] : rels) {
            if (EndsWith(rel.type, "/sharedStrings")) sharedStringsPart_ = rel.target;
        }
        // Finds strings that are in the package but not named in the relationships.
        if (sharedStringsPart_.empty() && zip_->Has("xl/sharedStrings.xml")) {
            sharedStringsPart_ = "xl/sharedStrings.xml";
        }
        for (const auto& listed : wb.sheets) {
            const auto rel = rels.find(listed.relId);
            // One sheet that cannot be found fails the whole opening; leaving it out would change
            // the numbers of the sheets after it.
            if (rel == rels.end()) {
                Fail(Fault::Damaged, "damaged: the part of sheet \"" + listed.name +
                                         "\" is not named in the workbook's relationships");
            }
            SheetEntry e;
            e.name = listed.name;
            e.part = rel->second.target;
            const std::string& type = rel->second.type;
            // Chart and dialog sheets stay in the list, so that numbering follows the workbook,
            // but are marked as having no cells.
            e.hasCells = !EndsWith(type, "/chartsheet") && !EndsWith(type, "/dialogsheet");
            sheets_.push_back(std::move(e));
        }
        if (sheets_.empty()) Fail(Fault::Damaged, "damaged: the workbook lists no sheets");
    }

    void ReadSharedStrings() {
        // Taken before the parse adds anything, so that string i of the file is sstBase_ + i in
        // the pool.
        sstBase_ = static_cast<uint32_t>(pool_.Size());
        sstCount_ = 0;
        // A workbook without shared strings is valid; the count stays 0.
        if (!sharedStringsPart_.empty()) {
            SharedStringsHandler handler(pool_, path());
            ParseXmlPart(*zip_, path(), sharedStringsPart_, handler);
            sstCount_ = handler.count;
        }
        // Set last, so a parse that throws does not count as done. Another attempt would take a
        // new base behind the strings already added.
        sstRead_ = true;
    }

    std::unique_ptr<ZipArchive> zip_;
    std::string sharedStringsPart_;
    bool sstRead_ = false;
    uint32_t sstBase_ = 0;
    uint32_t sstCount_ = 0;
};

}  // namespace

// Takes over the archive. The structure is read before this returns, so a missing workbook part or
// sheet relationship shows on opening; damage inside a sheet shows when that sheet is asked for.
std::unique_ptr<Workbook> OpenXlsxBook(const std::string& path, std::unique_ptr<ZipArchive> zip,
                                       ReadProgress progress) {
    return std::make_unique<XlsxBook>(path, std::move(zip), std::move(progress));
}

}  // namespace workbook::detail
