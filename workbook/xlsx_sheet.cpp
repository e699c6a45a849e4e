#include "workbook/xlsx_sheet.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "workbook/xml_reader.h"

namespace workbook::detail {

namespace {

// What the elements of <sheetData> mean, whoever reads the part: the start and end of each
// element by its local name (the prefix does not matter), the r and t attributes of rows and
// cells, and the texts.
class SheetReading {
  public:
    SheetReading(SheetBuilder& builder, const XlsxSheetPart& sheet)
        : builder_(builder), sheet_(sheet) {}

    // r and t: the first attributes of the element with these local names, null without one.
    void Start(std::string_view n, const std::string_view* r, const std::string_view* t) {
        if (n == "sheetData") {
            inData_ = true;
        } else if (!inData_) {
            return;
        } else if (n == "row") {
            StartRow(r);
        } else if (n == "c") {
            StartCell(r, t);
        } else if (!inCell_) {
            return;
        } else if (n == "v") {
            inV_ = true;
            hasV_ = true;
        } else if (n == "f") {
            inF_ = true;
            hasF_ = true;
        } else if (n == "is") {
            inIs_ = true;
            hasIs_ = true;
        } else if (n == "rPh") {
            ++phonetic_;
        } else if (n == "t" && inIs_ && phonetic_ == 0) {
            inT_ = true;
        }
    }

    void End(std::string_view n) {
        if (n == "sheetData") {
            inData_ = false;
        } else if (n == "c" && inCell_) {
            EndCell();
        } else if (n == "v") {
            inV_ = false;
        } else if (n == "f") {
            inF_ = false;
        } else if (n == "is") {
            inIs_ = false;
        } else if (n == "rPh") {
            --phonetic_;
        } else if (n == "t") {
            inT_ = false;
        }
    }

    void Characters(std::string_view s) {
        if (!inCell_) return;
        auto tooLong = [this] { TooLong(); };
        if (inV_) AppendWritten(v_, s, tooLong);
        if (inF_) AppendWritten(f_, s, tooLong);
        if (inT_) AppendWritten(is_, s, tooLong);
    }

  private:
    enum class Type { N, S, Str, InlineStr, B, E, D, Unknown };

    Type TypeOf(std::string_view t) {
        if (t == "n") return Type::N;
        if (t == "s") return Type::S;
        if (t == "str") return Type::Str;
        if (t == "inlineStr") return Type::InlineStr;
        if (t == "b") return Type::B;
        if (t == "e") return Type::E;
        if (t == "d") return Type::D;
        unknownType_.assign(t);
        return Type::Unknown;
    }

    [[noreturn]] void Damaged(const std::string& what) const {
        Throw(Fault::Damaged, sheet_.path,
              "damaged: sheet " + std::to_string(sheet_.number) + ", " + what);
    }

    [[noreturn]] void TooLong() const { Damaged(CellName() + ": " + kTextTooLong); }

    std::string CellName() const {
        std::string letters;
        for (uint32_t c = col_; c > 0; c = (c - 1) / 26)
            letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
        return "cell " + letters + std::to_string(cellRow_);
    }

    // A row number as ParseUnsigned reads it, 0 for none (a row number is never 0); plain
    // digits, as nearly every row has them, without its trimming and checks.
    static uint64_t RowNumber(std::string_view s) {
        if (s.empty() || s.size() > 9) return ParseUnsigned(s).value_or(0);
        uint64_t v = 0;
        for (const char c : s) {
            const auto d = static_cast<unsigned>(c - '0');
            if (d > 9) return ParseUnsigned(s).value_or(0);
            v = v * 10 + d;
        }
        return v;
    }

    void StartRow(const std::string_view* r) {
        if (r) {
            const uint64_t v = RowNumber(*r);
            if (v < 1 || v > kXlsxMaxRow) {
                Damaged("row number '" + std::string(*r) + "' is outside the sheet");
            }
            row_ = static_cast<uint32_t>(v);
        } else {
            ++row_;
            if (row_ > kXlsxMaxRow) Damaged("more rows than a sheet holds");
        }
        col_ = 0;
    }

    void StartCell(const std::string_view* ref, const std::string_view* type) {
        inCell_ = true;
        hasV_ = hasF_ = hasIs_ = false;
        inV_ = inF_ = inIs_ = inT_ = false;
        phonetic_ = 0;
        v_.clear();
        f_.clear();
        is_.clear();
        type_ = type ? TypeOf(*type) : Type::N;
        cellRow_ = row_ == 0 ? 1 : row_;
        if (ref) {
            ParseRef(*ref);
        } else {
            ++col_;
            if (col_ > kXlsxMaxCol)
                Damaged("more columns in row " + std::to_string(row_) + " than a sheet holds");
        }
    }

    // "B12": column letters, then the row number.
    void ParseRef(std::string_view ref) {
        size_t i = 0;
        uint32_t col = 0;
        while (i < ref.size() && i < 4) {
            const char c = ref[i];
            if (c >= 'A' && c <= 'Z') {
                col = col * 26 + static_cast<uint32_t>(c - 'A' + 1);
            } else if (c >= 'a' && c <= 'z') {
                col = col * 26 + static_cast<uint32_t>(c - 'a' + 1);
            } else {
                break;
            }
            ++i;
        }
        const uint64_t row = RowNumber(ref.substr(i));
        if (i == 0 || col > kXlsxMaxCol || row < 1 || row > kXlsxMaxRow || ref[i] == ' ') {
            Damaged("the cell reference '" + std::string(ref) + "' is outside the sheet");
        }
        col_ = col;
        cellRow_ = static_cast<uint32_t>(row);
    }

    void EndCell() {
        inCell_ = false;
        const uint32_t r = cellRow_;
        const uint32_t c = col_;
        const bool noResult = !hasV_ || v_.empty();
        if (hasF_ && noResult && type_ != Type::Str && type_ != Type::InlineStr) {
            // A formula saved without its result (as some libraries write them): nothing to
            // show but the formula itself, which is no value.
            if (Utf16Length(f_) > kMaxCellChars) TooLong();
            builder_.AddOther(r, c, "=" + f_, "Formula");
            return;
        }
        if (type_ == Type::N) {
            if (noResult) return;
            const auto v = ParseDecimal(v_);
            if (!v) Damaged(CellName() + ": '" + v_ + "' is not a number");
            builder_.AddNumber(r, c, *v);
        } else if (type_ == Type::S) {
            if (noResult) return;
            const auto i = ParseUnsigned(v_);
            if (!i || *i >= sheet_.sstCount) {
                Damaged(CellName() + ": shared string " + v_ + " does not exist");
            }
            builder_.AddPooledText(r, c, sheet_.sstBase + static_cast<uint32_t>(*i));
        } else if (type_ == Type::Str) {
            builder_.AddText(r, c, DecodedText(v_, [this] { TooLong(); }));
        } else if (type_ == Type::InlineStr) {
            builder_.AddText(r, c, DecodedText(hasIs_ ? is_ : v_, [this] { TooLong(); }));
        } else if (type_ == Type::B) {
            if (noResult) return;
            if (v_ == "1" || v_ == "true") {
                builder_.AddBool(r, c, true);
            } else if (v_ == "0" || v_ == "false") {
                builder_.AddBool(r, c, false);
            } else {
                Damaged(CellName() + ": '" + v_ + "' is no truth value");
            }
        } else if (type_ == Type::E) {
            if (noResult) return;
            builder_.AddOther(r, c, v_, "Error");
        } else if (type_ == Type::D) {
            if (noResult) return;
            const auto v = ParseIsoDateTime(v_);
            if (!v) Damaged(CellName() + ": '" + v_ + "' is not a date");
            builder_.AddNumber(r, c, *v);
        } else {
            Damaged(CellName() + ": unknown cell type '" + unknownType_ + "'");
        }
    }

    SheetBuilder& builder_;
    const XlsxSheetPart& sheet_;

    bool inData_ = false;
    uint32_t row_ = 0;
    uint32_t col_ = 0;
    bool inCell_ = false;
    uint32_t cellRow_ = 0;
    Type type_ = Type::N;
    std::string unknownType_;  // as written, when type_ is Unknown
    bool hasV_ = false, hasF_ = false, hasIs_ = false;
    bool inV_ = false, inF_ = false, inIs_ = false, inT_ = false;
    int phonetic_ = 0;
    std::string v_, f_, is_;
};

// The reading as expat's handler; names as written, so that the local name is what follows the
// prefix.
class SheetHandler : public XmlHandler {
  public:
    explicit SheetHandler(SheetReading& reading) : reading_(reading) {}

    void StartElement(const XmlName& name, const XmlAttrs& attrs) override {
        std::optional<std::string_view> ref, type;
        if (name.local == "row" || name.local == "c") {
            // One pass over the attributes: a sheet has millions of cells.
            attrs.ForEach([&](const XmlName& a, std::string_view value) {
                if (a.local == "r" && !ref) {
                    ref = value;
                } else if (a.local == "t" && !type) {
                    type = value;
                }
            });
        }
        reading_.Start(name.local, ref ? &*ref : nullptr, type ? &*type : nullptr);
    }
    void EndElement(const XmlName& name) override { reading_.End(name.local); }
    void Characters(std::string_view s) override { reading_.Characters(s); }

  private:
    SheetReading& reading_;
};

// The scanner's answer to what it does not know or cannot be sure of: the sheet is read again
// by expat.
struct Unsure {};

// An error of the reading of the cells met while scanning <sheetData>. The scanner has checked
// every byte before it at least as strictly as expat, and the same reading gives the same words
// on either road: it stands as it is.
struct CellsFault {
    Error error;
};

// The local name of a name as written: what follows its first colon.
std::string_view LocalName(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Finds the end of the <sheetData> start tag for the scanner to start there, and whether the
// part before it is one the scanner can read on from: UTF-8, no document type.
struct Locator {
    XML_Parser parser = nullptr;
    bool found = false;
    bool unsure = false;  // another encoding, or a document type declaration
    int64_t begin = 0;    // of the start tag, in bytes from the start of the part
    int64_t size = 0;

    static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
        auto* l = static_cast<Locator*>(data);
        if (LocalName(name) != "sheetData") return;
        l->found = true;
        l->begin = XML_GetCurrentByteIndex(l->parser);
        l->size = XML_GetCurrentByteCount(l->parser);
        XML_StopParser(l->parser, XML_FALSE);
    }
    static void XMLCALL OnDeclaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
        auto* l = static_cast<Locator*>(data);
        if (encoding == nullptr) return;
        const std::string_view e(encoding);
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (e.size() != 5 || upper(e[0]) != 'U' || upper(e[1]) != 'T' || upper(e[2]) != 'F' ||
            e[3] != '-' || e[4] != '8') {
            l->unsure = true;
        }
    }
    static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int) {
        auto* l = static_cast<Locator*>(data);
        l->unsure = true;
        XML_StopParser(l->parser, XML_FALSE);
    }
};

struct ParserFree {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// Byte classes of the text between tags. Plain: printable ASCII but the markup characters, tab
// and line feed. A carriage return is a line end, which XML turns into a line feed. '>' (which
// may end "]]>"), control characters and bytes that start no UTF-8 sequence are left to expat.
enum : uint8_t { kPlain, kLess, kAmp, kLead, kReturn, kBracket, kOdd };

constexpr std::array<uint8_t, 256> TextClasses() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t k = kOdd;
        if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n') k = kPlain;
        if (c == '<') k = kLess;
        if (c == '&') k = kAmp;
        if (c == '\r') k = kReturn;
        if (c == ']') k = kBracket;
        if (c == '>') k = kOdd;
        if (c >= 0xC2 && c <= 0xF4) k = kLead;
        t[static_cast<size_t>(c)] = k;
    }
    return t;
}
constexpr std::array<uint8_t, 256> kTextClass = TextClasses();

// Name characters of ASCII: 1 may start a name, 2 only follow.
constexpr std::array<uint8_t, 256> NameClasses() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t k = 0;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') k = 1;
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') k = 2;
        t[static_cast<size_t>(c)] = k;
    }
    return t;
}
constexpr std::array<uint8_t, 256> kNameClass = NameClasses();

// The bytes an attribute's value may hold for the scanner: printable ASCII but '<' and '&'; no
// references, and nothing that XML would normalize.
constexpr std::array<bool, 256> ValueBytes() {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c) t[static_cast<size_t>(c)] = c != '<' && c != '&';
    return t;
}
constexpr std::array<bool, 256> kValueByte = ValueBytes();

uint8_t Byte(char c) { return static_cast<uint8_t>(c); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The length of the UTF-8 sequence of one XML character at s, 0 when it goes past end; Unsure
// when it is no such sequence (U+FFFE and U+FFFF included).
size_t Utf8Length(const char* s, const char* end) {
    const uint8_t c = Byte(s[0]);
    const size_t n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (end - s < static_cast<ptrdiff_t>(n)) {
        // Not all there yet; what is there must still be able to start the sequence.
        for (const char* p = s + 1; p < end; ++p)
            if ((Byte(*p) & 0xC0) != 0x80) throw Unsure{};
        return 0;
    }
    const uint8_t d = Byte(s[1]);
    uint8_t lo = 0x80, hi = 0xBF;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    if (d < lo || d > hi) throw Unsure{};
    for (size_t k = 2; k < n; ++k)
        if ((Byte(s[k]) & 0xC0) != 0x80) throw Unsure{};
    if (c == 0xEF && d == 0xBF && Byte(s[2]) >= 0xBE) throw Unsure{};
    return n;
}

bool IsXmlChar(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

class SheetScanner {
  public:
    SheetScanner(SheetReading& reading, SheetHandler& handler, const XlsxSheetPart& sheet)
        : reading_(reading),
          expat_(std::make_unique<XmlPartParser>(sheet.path, sheet.part, handler,
                                                 XmlNames::AsWritten)),
          locatorParser_(XML_ParserCreate(nullptr)) {
        if (!locatorParser_) throw std::bad_alloc();
        const XML_Parser p = locatorParser_.get();
        locator_.parser = p;
        XML_SetUserData(p, &locator_);
        XML_SetStartElementHandler(p, Locator::OnStart);
        XML_SetXmlDeclHandler(p, Locator::OnDeclaration);
        XML_SetStartDoctypeDeclHandler(p, Locator::OnDoctype);
    }

    void Feed(const char* data, size_t n) {
        switch (stage_) {
            case Stage::Head:
                return FeedHead(data, n);
            case Stage::Data:
                return FeedData(data, n);
            case Stage::Tail:
                return expat_->Feed(data, n);
        }
    }

    void Finish() {
        if (stage_ != Stage::Tail) throw Unsure{};  // the part ends before </sheetData>
        expat_->Finish();
    }

  private:
    enum class Stage { Head, Data, Tail };

    // Whatever comes before <sheetData> in a sheet stays well under this; a part where it does
    // not is read by expat alone.
    static constexpr size_t kMaxHead = size_t{4} << 20;
    // The longest tag or reference the scanner holds while it crosses from one piece to the
    // next; no tag of <sheetData> comes near it.
    static constexpr size_t kMaxToken = size_t{64} << 10;
    static constexpr size_t kMaxDepth = 64;
    static constexpr size_t kMaxAttrs = 16;

    void FeedHead(const char* data, size_t n) {
        head_.append(data, n);
        if (head_.size() > kMaxHead) throw Unsure{};
        const bool ok =
            XML_Parse(locatorParser_.get(), data, static_cast<int>(n), XML_FALSE) == XML_STATUS_OK;
        if (!locator_.found) {
            if (!ok || locator_.unsure) throw Unsure{};
            return;
        }
        if (locator_.unsure) throw Unsure{};
        // The part starts as UTF-8 does: with its byte order mark, the XML declaration or the
        // root element, or blanks before it; no zero byte among the first, as UTF-16 without its
        // mark has.
        const uint8_t first = Byte(head_[0]);
        if (!(first == '<' || IsSpace(head_[0]) ||
              (first == 0xEF && head_.size() > 3 && Byte(head_[1]) == 0xBB &&
               Byte(head_[2]) == 0xBF)) ||
            head_.find('\0') < 4) {
            throw Unsure{};
        }
        const auto begin = static_cast<size_t>(locator_.begin);
        const size_t end = begin + static_cast<size_t>(locator_.size);
        if (locator_.begin < 0 || locator_.size < 2 || end > head_.size() || head_[begin] != '<' ||
            head_[end - 1] != '>' || head_[end - 2] == '/') {
            throw Unsure{};  // an empty <sheetData/> among them: no cells to scan
        }
        locatorParser_.reset();
        expat_->Feed(head_.data(), end);
        stage_ = Stage::Data;
        const std::string head = std::move(head_);
        FeedData(head.data() + end, head.size() - end);
    }

    void FeedData(const char* data, size_t n) {
        const char* p = data;
        const char* const end = data + n;
        if (!carry_.empty()) {
            // A tag cut by the end of the last piece: scanned again with the start of this one.
            const size_t old = carry_.size();
            const size_t more = std::min(n, kMaxToken);
            carry_.append(data, more);
            const size_t used = ScanSure(carry_.data(), carry_.data() + carry_.size());
            if (stage_ == Stage::Tail) {
                expat_->Feed(carry_.data() + used, carry_.size() - used);
                expat_->Feed(data + more, n - more);
                carry_.clear();
                return;
            }
            if (used < old) {
                if (more < n || carry_.size() - used > kMaxToken) throw Unsure{};
                carry_.erase(0, used);
                return;
            }
            p = data + (used - old);
            carry_.clear();
        }
        const size_t used = ScanSure(p, end);
        if (stage_ == Stage::Tail)
            return expat_->Feed(p + used, static_cast<size_t>(end - p) - used);
        if (static_cast<size_t>(end - p) - used > kMaxToken) throw Unsure{};
        carry_.assign(p + used, end);
    }

    size_t ScanSure(const char* p, const char* end) {
        try {
            return Scan(p, end);
        } catch (const Error& e) {
            throw CellsFault{e};
        }
    }

    // Reads the complete tags, references and texts from p on; returns how many bytes it read.
    // It stops at a tag, reference or character that goes past end, and at the end tag of
    // <sheetData> (then the stage is Tail).
    size_t Scan(const char* const p, const char* const end) {
        const char* s = p;
        while (s < end) {
            const uint8_t k = kTextClass[Byte(*s)];
            if (k == kLess) {
                if (end - s < 2) break;
                const char* next;
                if (s[1] == '/') {
                    if (depth_ == 0) {
                        stage_ = Stage::Tail;
                        break;
                    }
                    next = OpenEndTag(s, end);
                    if (next == nullptr) next = EndTag(s, end);
                } else if (s[1] == 'v' && end - s >= 3 && s[2] == '>') {
                    next = PlainV(s);
                } else if (s[1] == '!' || s[1] == '?') {
                    throw Unsure{};  // a comment, CDATA or processing instruction
                } else {
                    next = StartTag(s, end);
                }
                if (next == nullptr) break;
                s = next;
            } else if (k == kReturn) {
                if (end - s < 2) break;  // a line feed may follow in the next piece
                reading_.Characters("\n");
                s += s[1] == '\n' ? 2 : 1;
            } else if (k == kAmp) {
                const char* next = Reference(s, end);
                if (next == nullptr) break;
                s = next;
            } else {
                const char* t = s;
                bool cut = false;
                for (;;) {
                    while (t < end && kTextClass[Byte(*t)] == kPlain) ++t;
                    if (t == end) break;
                    const uint8_t c = kTextClass[Byte(*t)];
                    if (c == kBracket) {
                        // "]]>" may not stand in a text. Expat refuses it before it gives the
                        // text before it: the scanner must not give that text either (it might
                        // be too long, an error of another kind).
                        if (end - t < 3) {
                            cut = true;
                            break;
                        }
                        if (t[1] == ']' && t[2] == '>') throw Unsure{};
                        ++t;
                        continue;
                    }
                    if (c != kLead) break;
                    const size_t len = Utf8Length(t, end);
                    if (len == 0) {
                        cut = true;
                        break;
                    }
                    t += len;
                }
                if (t > s) reading_.Characters(std::string_view(s, static_cast<size_t>(t - s)));
                if (cut) {
                    s = t;
                    break;
                }
                if (t == s) throw Unsure{};  // a byte of none of the classes the scanner reads
                s = t;
            }
        }
        return static_cast<size_t>(s - p);
    }

    // The end of the name at s; null when it goes past end. Unsure unless it is a name of ASCII
    // letters, digits, '_', '.' and '-', with at most one colon before a local name; local is
    // where that starts.
    static const char* Name(const char* s, const char* end, const char*& local) {
        local = s;
        bool colon = false;
        for (;;) {
            if (s == end) return nullptr;
            if (kNameClass[Byte(*s)] != 1) throw Unsure{};
            ++s;
            while (s < end && kNameClass[Byte(*s)] != 0) ++s;
            if (s == end) return nullptr;
            if (*s != ':') break;
            if (colon) throw Unsure{};
            colon = true;
            local = ++s;
        }
        const char c = *s;
        if (!(IsSpace(c) || c == '>' || c == '/' || c == '=')) throw Unsure{};
        return s;
    }

    static const char* SkipSpace(const char* s, const char* end) {
        while (s < end && IsSpace(*s)) ++s;
        return s;
    }

    const char* StartTag(const char* s, const char* end) {
        const char* const nameBegin = s + 1;
        const char* localBegin;
        s = Name(nameBegin, end, localBegin);
        if (s == nullptr) return nullptr;
        const std::string_view name(nameBegin, static_cast<size_t>(s - nameBegin));
        const std::string_view local(localBegin, static_cast<size_t>(s - localBegin));
        size_t count = 0;
        bool empty = false;
        for (;;) {
            const char* const blank = s;
            s = SkipSpace(s, end);
            if (s == end) return nullptr;
            if (*s == '>') {
                ++s;
                break;
            }
            if (*s == '/') {
                if (end - s < 2) return nullptr;
                if (s[1] != '>') throw Unsure{};
                s += 2;
                empty = true;
                break;
            }
            if (s == blank) throw Unsure{};  // attributes are set apart by blanks
            const char* const attrBegin = s;
            const char* attrLocal;
            s = Name(s, end, attrLocal);
            if (s == nullptr) return nullptr;
            const std::string_view attr(attrBegin, static_cast<size_t>(s - attrBegin));
            s = SkipSpace(s, end);
            if (s == end) return nullptr;
            if (*s != '=') throw Unsure{};
            s = SkipSpace(s + 1, end);
            if (s == end) return nullptr;
            const char quote = *s;
            if (quote != '"' && quote != '\'') throw Unsure{};
            const char* const valueBegin = ++s;
            while (s < end && kValueByte[Byte(*s)] && *s != quote) ++s;
            if (s == end) return nullptr;
            if (*s != quote) throw Unsure{};
            if (count == kMaxAttrs) throw Unsure{};
            attrs_[count++] = {
                attr, std::string_view(attrLocal, static_cast<size_t>(attr.end() - attrLocal)),
                std::string_view(valueBegin, static_cast<size_t>(s - valueBegin))};
            ++s;
        }
        const std::string_view* ref = nullptr;
        const std::string_view* type = nullptr;
        for (size_t i = 0; i < count; ++i) {
            const std::string_view a = attrs_[i].name;
            for (size_t j = 0; j < i; ++j)
                if (attrs_[j].name == a) throw Unsure{};  // not well-formed: expat says so
            if (a == "xmlns" || a.starts_with("xmlns:")) continue;
            const std::string_view attrLocal = attrs_[i].local;
            if (attrLocal == "r" && !ref) {
                ref = &attrs_[i].value;
            } else if (attrLocal == "t" && !type) {
                type = &attrs_[i].value;
            }
        }
        reading_.Start(local, ref, type);
        if (empty) {
            reading_.End(local);
        } else {
            if (depth_ == kMaxDepth) throw Unsure{};
            openNames_.append(name);
            openEnds_[++depth_] = openNames_.size();
        }
        return s;
    }

    // "<v>", the start tag of nearly every cell, without the tokenizer: the same as StartTag
    // gives for it.
    const char* PlainV(const char* s) {
        reading_.Start(std::string_view(s + 1, 1), nullptr, nullptr);
        if (depth_ == kMaxDepth) throw Unsure{};
        openNames_.push_back('v');
        openEnds_[++depth_] = openNames_.size();
        return s + 3;
    }

    // The end tag of the open element written as its start tag named it, with '>' straight
    // after the name, as nearly every end tag is: read without the tokenizer, the name being
    // known good. Null for any other form (EndTag reads it, or says what is wrong).
    const char* OpenEndTag(const char* s, const char* end) {
        const size_t from = openEnds_[depth_ - 1];
        const size_t length = openNames_.size() - from;
        if (static_cast<size_t>(end - s) < length + 3 || s[2 + length] != '>' ||
            std::memcmp(s + 2, openNames_.data() + from, length) != 0) {
            return nullptr;
        }
        const std::string_view name(s + 2, length);
        const size_t colon = name.find(':');
        const std::string_view local =
            colon == std::string_view::npos ? name : name.substr(colon + 1);
        openNames_.resize(from);
        --depth_;
        reading_.End(local);
        return s + 3 + length;
    }

    const char* EndTag(const char* s, const char* end) {
        const char* const nameBegin = s + 2;
        const char* localBegin;
        s = Name(nameBegin, end, localBegin);
        if (s == nullptr) return nullptr;
        const std::string_view name(nameBegin, static_cast<size_t>(s - nameBegin));
        const std::string_view local(localBegin, static_cast<size_t>(s - localBegin));
        s = SkipSpace(s, end);
        if (s == end) return nullptr;
        const size_t from = openEnds_[depth_ - 1];
        if (*s != '>' || std::string_view(openNames_).substr(from) != name) throw Unsure{};
        openNames_.resize(from);
        --depth_;
        reading_.End(local);
        return s + 1;
    }

    // A predefined entity or a character reference; null when it goes past end.
    const char* Reference(const char* s, const char* end) {
        constexpr ptrdiff_t kLongest = 12;  // "&#x0010FFFF;"
        const char* const limit = end - s > kLongest ? s + kLongest : end;
        const char* semi = std::find(s + 1, limit, ';');
        if (semi == limit) {
            if (limit == end) return nullptr;
            throw Unsure{};
        }
        const std::string_view body(s + 1, static_cast<size_t>(semi - s - 1));
        char one = 0;
        if (body == "lt") {
            one = '<';
        } else if (body == "gt") {
            one = '>';
        } else if (body == "amp") {
            one = '&';
        } else if (body == "quot") {
            one = '"';
        } else if (body == "apos") {
            one = '\'';
        }
        if (one != 0) {
            reading_.Characters(std::string_view(&one, 1));
            return semi + 1;
        }
        if (body.size() < 2 || body[0] != '#') throw Unsure{};
        uint32_t cp = 0;
        const bool hex = body[1] == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) throw Unsure{};
        for (const char c : digits) {
            uint32_t d;
            if (c >= '0' && c <= '9') {
                d = static_cast<uint32_t>(c - '0');
            } else if (hex && c >= 'a' && c <= 'f') {
                d = static_cast<uint32_t>(c - 'a' + 10);
            } else if (hex && c >= 'A' && c <= 'F') {
                d = static_cast<uint32_t>(c - 'A' + 10);
            } else {
                throw Unsure{};
            }
            cp = cp * (hex ? 16 : 10) + d;  // at most 8 digits: no overflow
        }
        if (!IsXmlChar(cp)) throw Unsure{};
        std::string utf8;
        AppendUtf8(utf8, cp);
        reading_.Characters(utf8);
        return semi + 1;
    }

    struct Attr {
        std::string_view name;  // as written
        std::string_view local;
        std::string_view value;
    };

    SheetReading& reading_;
    std::unique_ptr<XmlPartParser> expat_;  // the part before and after <sheetData>'s content
    std::unique_ptr<XML_ParserStruct, ParserFree> locatorParser_;
    Locator locator_;
    Stage stage_ = Stage::Head;
    std::string head_;   // the part up to where the locator found <sheetData>
    std::string carry_;  // the start of a tag cut by the end of a piece
    // The names of the open elements inside <sheetData>, back to back, and where each ends.
    std::string openNames_;
    size_t openEnds_[kMaxDepth + 1] = {};
    size_t depth_ = 0;
    Attr attrs_[kMaxAttrs];
};

void ReadByExpat(const PartSource& source, const XlsxSheetPart& sheet, SheetBuilder& builder) {
    SheetReading reading(builder, sheet);
    SheetHandler handler(reading);
    // The sheet's handler goes by local names alone.
    XmlPartParser parser(sheet.path, sheet.part, handler, XmlNames::AsWritten);
    source([&](const char* data, size_t n) { parser.Feed(data, n); });
    parser.Finish();
}

}  // namespace

void ReadXlsxSheet(const PartSource& source, const XlsxSheetPart& sheet, SheetBuilder& builder,
                   StringPool& pool, SheetRoad road, SheetRoad* gave) {
    if (gave) *gave = road;
    if (road == SheetRoad::Scanner) {
        const size_t poolSize = pool.Size();
        try {
            SheetReading reading(builder, sheet);
            SheetHandler handler(reading);
            SheetScanner scanner(reading, handler, sheet);
            source([&](const char* data, size_t n) { scanner.Feed(data, n); });
            scanner.Finish();
            return;
        } catch (const CellsFault& f) {
            throw f.error;
        } catch (const Unsure&) {
        } catch (const Error&) {
            // Of the part before or after the cells, or of the archive: expat tells the error as
            // the part's lines and bytes have it.
        } catch (const SheetBuilder::TooManyCells&) {
        }
        builder.Discard();
        pool.Truncate(poolSize);
        if (gave) *gave = SheetRoad::Expat;
    }
    ReadByExpat(source, sheet, builder);
}

std::string DescribeSheet(std::string_view xml, size_t piece, uint32_t lastRow, SheetRoad road,
                          SheetRoad* taken) {
    StringPool pool;
    for (const char* s : {"a", "", "b"}) pool.Add(s);
    const XlsxSheetPart sheet{"book.xlsx", "xl/worksheets/sheet1.xml", 1, 0, 3};
    SheetBuilder builder(pool, kMaxCellsPerSheet);
    builder.SetRowLimit(lastRow);
    piece = std::max<size_t>(piece, 1);
    const PartSource source = [&](const PartSink& sink) {
        for (size_t at = 0; at < xml.size(); at += piece)
            sink(xml.data() + at, std::min(piece, xml.size() - at));
    };
    std::string out;
    try {
        try {
            ReadXlsxSheet(source, sheet, builder, pool, road, taken);
        } catch (const SheetBuilder::LimitReached&) {
            // the rows down to the limit are read
        }
        const SheetCells cells = builder.Finish();
        cells.ForEach(pool, [&](uint32_t row, uint32_t col, const Value& v) {
            out += std::to_string(row) + ' ' + std::to_string(col) + ' ';
            switch (v.kind) {
                case Value::Kind::Empty:
                    out += "empty";
                    break;
                case Value::Kind::Number: {
                    char bits[32];
                    std::snprintf(
                        bits, sizeof bits, "number %016llx",
                        static_cast<unsigned long long>(std::bit_cast<uint64_t>(v.number)));
                    out += bits;
                    break;
                }
                case Value::Kind::Text:
                    out += "text " + v.text;
                    break;
                case Value::Kind::Bool:
                    out += v.boolean ? "bool true" : "bool false";
                    break;
                case Value::Kind::Other:
                    out += "other " + v.otherType + ' ' + v.text;
                    break;
            }
            out += '\n';
        });
    } catch (const Error& e) {
        return std::string("error: ") + e.what();
    } catch (const SheetBuilder::TooManyCells&) {
        return "error: too many cells";
    }
    return out;
}

}  // namespace workbook::detail
