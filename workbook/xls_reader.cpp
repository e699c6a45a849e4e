// .xls: the BIFF8 (Excel 97 and later) or BIFF5 (Excel 5 and 95) records of the workbook stream
// of a compound file. libgsf reads the compound file; the records are read here.

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "workbook/book_base.h"
#include "workbook/readers.h"
#include "workbook/text_util.h"

namespace workbook::detail {

namespace {

// OpenXlsBook opens a compound file, picks its workbook stream and BIFF version, and hands the
// libgsf objects to an XlsBook. The book's constructor walks the global records once for the code
// page, the sheet list and the shared strings. ReadSheet later seeks to one sheet's offset and
// turns its cell records into calls on a SheetBuilder. Records are read by Next at one shared
// stream position, so code that looks ahead must put that position back. Segments joins bodies
// that are split over CONTINUE records.
enum RecordId : uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kRString = 0x00D6,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kBof = 0x0809,
};

// The longest record body BIFF8 allows (BIFF5 allows less).
constexpr size_t kMaxRecordSize = 8224;

// Drops one reference; the object goes away only when its last holder lets go. unique_ptr does not
// call it for a null pointer.
struct GObjectUnref {
    void operator()(void* p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

// Records are little-endian whatever the host, so numbers are put together byte by byte: 09 08
// gives 0x0809. The caller checks that the bytes exist.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }
// Takes the highest byte first, so the result does not depend on the host's byte order or on the
// alignment of p.
double F64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}

// The four encodings of an RK number: a float's upper 30 bits or a 30-bit integer, either
// possibly times 100.
double DecodeRk(uint32_t rk) {
    double v;
    // Bit 1 marks an integer, bit 0 a division by 100. For rk = 49383 both are set: 49383 >> 2 is
    // 12345, and the result is 123.45. The shift is done on a signed value so that negative
    // numbers keep their sign.
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        // The two flag bits are cleared and the rest becomes the upper half of a double whose
        // lower 32 bits are zero: 0x3FF00000 gives 1.0, and 0x3FF00001 gives 0.01.
        v = std::bit_cast<double>(static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32);
    }
    if (rk & 1) v /= 100;
    return v;
}

// Serves both BOOLERR cells and formula results. A code outside the table still gives a visible
// text: 153 becomes "#ERR153!".
std::string ErrorText(uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        case 0x2B:
            return "#GETTING_DATA";
    }
    return "#ERR" + std::to_string(code) + "!";
}

// One record as Next reads it, without its four header bytes. Reusing one Record over a loop also
// reuses its buffer.
struct Record {
    uint16_t id = 0;
    std::vector<uint8_t> data;
};

// The body of a record and of the CONTINUE records after it, read as one sequence. Strings
// split between records go on after a byte that says whether their characters are 8 or 16 bits.
class Segments {
  public:
    explicit Segments(std::vector<std::vector<uint8_t>> parts) : parts_(std::move(parts)) {}

    // Steps over used-up parts first, so a position at the very end of the last part counts as the
    // end.
    bool AtEnd() {
        SkipEmpty();
        return seg_ >= parts_.size();
    }
    uint8_t Byte() {
        SkipEmpty();
        if (seg_ >= parts_.size()) throw Truncated{};
        return parts_[seg_][pos_++];
    }
    uint16_t Word() {
        // The low byte is read in a statement of its own: the operands of | have no fixed order of
        // evaluation, and two calls in one expression could swap the bytes. Dword does the same
        // with its words.
        const uint8_t a = Byte();
        return static_cast<uint16_t>(a | (Byte() << 8));
    }
    uint32_t Dword() {
        const uint16_t a = Word();
        return a | (static_cast<uint32_t>(Word()) << 16);
    }
    // Crosses from part to part without expecting a flags byte, since only characters have one
    // after a split. The count is 64-bit because the runs and phonetic data together can pass 32
    // bits.
    void Skip(uint64_t n) {
        while (n > 0) {
            SkipEmpty();
            if (seg_ >= parts_.size()) throw Truncated{};
            const size_t take =
                static_cast<size_t>(std::min<uint64_t>(n, parts_[seg_].size() - pos_));
            pos_ += take;
            n -= take;
        }
    }
    // cch characters, 16-bit when wide, as UTF-8.
    std::string Chars(uint32_t cch, bool wide) {
        // Gathers all characters as 16-bit units, widening 8-bit ones with a zero byte, because
        // the width may change at each record border. With 7 bytes left and wide characters, three
        // are taken, the odd byte is dropped, and the next record's flags byte sets the width of
        // the rest.
        std::string utf16;  // UTF-16LE
        utf16.reserve(size_t{cch} * 2);
        while (cch > 0) {
            // A record may end with one byte too few for a 16-bit character: that byte is filler.
            if (seg_ < parts_.size() &&
                (pos_ >= parts_[seg_].size() || (wide && pos_ + 1 == parts_[seg_].size()))) {
                // The characters go on in the next record, after their own flags byte.
                ++seg_;
                pos_ = 0;
                if (seg_ >= parts_.size() || parts_[seg_].empty()) throw Truncated{};
                wide = (parts_[seg_][pos_++] & 0x01) != 0;
            }
            if (seg_ >= parts_.size()) throw Truncated{};
            const std::vector<uint8_t>& p = parts_[seg_];
            if (wide) {
                if (pos_ + 2 > p.size()) throw Truncated{};
                utf16 += static_cast<char>(p[pos_]);
                utf16 += static_cast<char>(p[pos_ + 1]);
                pos_ += 2;
            } else {
                utf16 += static_cast<char>(p[pos_]);
                utf16 += '\0';
                pos_ += 1;
            }
            --cch;
        }
        // Converting only once the string is whole lets a surrogate pair split between two records
        // come together again.
        return Utf16LeToUtf8(utf16);
    }
    // A BIFF8 string: 8-bit (cch in a byte) or 16-bit count, flags, optional run and
    // phonetic counts, characters, then the runs and phonetic data, which are skipped. The
    // count is of UTF-16 code units; more than a cell holds throws TooLong.
    std::string UnicodeString(bool byteCount) {
        const uint32_t cch = byteCount ? Byte() : Word();
        // Checked before Chars reserves memory for the count, so an absurd count costs nothing.
        if (cch > kMaxCellChars) throw TooLong{};
        const uint8_t flags = Byte();
        // The counts stand before the characters but describe data after them, so both are kept
        // until the characters are read.
        const uint16_t runs = (flags & 0x08) ? Word() : 0;
        const uint32_t ext = (flags & 0x04) ? Dword() : 0;
        std::string s = Chars(cch, (flags & 0x01) != 0);
        // Needed even though the data is unused: the next string starts right behind it. Two runs
        // and 10 bytes of phonetic data make 2 * 4 + 10 = 18 bytes to pass over.
        Skip(uint64_t{runs} * 4 + ext);
        return s;
    }

    // These carry no text because this class knows neither the file nor the sheet; the catching
    // code adds what was being read.
    struct Truncated {};
    struct TooLong {};

  private:
    // Afterwards either pos_ points at a byte that exists or seg_ is past the last part. Chars
    // handles borders itself, because there the next part starts with a flags byte that must not
    // be taken for a character.
    void SkipEmpty() {
        while (seg_ < parts_.size() && pos_ >= parts_[seg_].size()) {
            ++seg_;
            pos_ = 0;
        }
    }
    std::vector<std::vector<uint8_t>> parts_;
    size_t seg_ = 0;
    size_t pos_ = 0;
};

void IgnoreLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// libgsf reports damage it meets on the log as well as in its results: the results are
// enough, and the log would break the one-line error of velmora-cells.
void InitGsf() {
    // Handlers are set for the whole process, so this runs once; a thread that opens a file
    // meanwhile waits until the set-up is complete.
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        const auto levels =
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
        for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:utils"}) {
            g_log_set_handler(domain, levels, IgnoreLog, nullptr);
        }
    });
}

// Owns the file, the compound file and the stream for as long as sheets may be read from them. The
// shared strings and sheet offsets found on construction are what ReadSheet builds on.
class XlsBook : public BookBase {
  public:
    XlsBook(const std::string& path, GPtr<GsfInput> file, GPtr<GsfInfile> cfb,
            GPtr<GsfInput> stream, bool biff8, ReadProgress progress)
        : BookBase(path, Format::Xls, biff8 ? 65536 : 16384, 256,
                   biff8 ? "an .xls (BIFF8) sheet" : "an .xls (BIFF5) sheet", std::move(progress)),
          file_(std::move(file)),
          cfb_(std::move(cfb)),
          stream_(std::move(stream)),
          biff8_(biff8) {
        // Runs last, when stream_ and biff8_ are set, as it needs both. A failure throws out of
        // the constructor, and the members already built release the file.
        ReadGlobals();
    }

  protected:
    void ReadSheet(size_t index, SheetBuilder& builder) override;
    // Lets go of the inner objects before the ones they read from, the same order in which the
    // members are destroyed.
    void ReleaseSource() override {
        stream_.reset();
        cfb_.reset();
        file_.reset();
    }

  private:
    [[noreturn]] void Damaged(const std::string& what) const {
        Fail(Fault::Damaged, "damaged: " + what);
    }

    // The position comes from the file's own sheet list, so it is compared with the stream's size
    // first. gsf_input_seek returns true on failure. A position equal to the size passes here, and
    // the Next that follows then finds no record.
    void Seek(uint64_t pos) {
        if (pos > static_cast<uint64_t>(gsf_input_size(stream_.get())) ||
            gsf_input_seek(stream_.get(), static_cast<gsf_off_t>(pos), G_SEEK_SET) ||
            static_cast<uint64_t>(gsf_input_tell(stream_.get())) != pos) {
            Damaged("a sheet starts outside the workbook stream");
        }
    }

    // The next record; false at the end of the stream.
    bool Next(Record& r) {
        // Without a buffer of ours, libgsf returns a pointer into its own, which is good only
        // until the next read; both header fields are therefore taken before the body is read.
        // Fewer than four bytes left also give null and count as the end of the stream.
        const guint8* h = gsf_input_read(stream_.get(), 4, nullptr);
        if (h == nullptr) return false;
        r.id = U16(h);
        const size_t len = U16(h + 2);
        // The length field could say up to 65535; testing it before the resize stops the reading
        // at the first header that is not one.
        if (len > kMaxRecordSize) {
            Damaged("a record of " + std::to_string(len) + " bytes, longer than any record");
        }
        r.data.resize(len);
        // An empty body is not read at all, because libgsf returns null for a request of zero
        // bytes, which would look like a failure here.
        if (len > 0 && gsf_input_read(stream_.get(), len, r.data.data()) == nullptr) {
            Damaged("the workbook stream ends inside a record");
        }
        return true;
    }

    // The record's body with the CONTINUE records that follow it.
    Segments WithContinues(Record& r) {
        std::vector<std::vector<uint8_t>> parts;
        // Moves the body out of r, so callers take the row, the column and whatever else they need
        // from r.data beforehand.
        parts.push_back(std::move(r.data));
        for (;;) {
            const gsf_off_t at = gsf_input_tell(stream_.get());
            Record next;
            if (!Next(next)) break;
            if (next.id != kContinue) {
                // The record after the chain belongs to the caller's loop, so the stream goes back
                // to its header and the next call of Next returns it again.
                gsf_input_seek(stream_.get(), at, G_SEEK_SET);
                break;
            }
            parts.push_back(std::move(next.data));
        }
        return Segments(std::move(parts));
    }

    // Uses the code page known at the time of the call, so text from the globals must wait until
    // all their records have been read.
    std::string Text8(std::string_view bytes) const { return CodePageToUtf8(bytes, codePage_); }

    void ReadGlobals();
    void ReadSst(Record& r);

    GPtr<GsfInput> file_;
    GPtr<GsfInfile> cfb_;
    GPtr<GsfInput> stream_;
    bool biff8_;
    // Holds when the globals have no CODEPAGE record.
    int codePage_ = 1252;
    // Shared string i of the file sits at sstBase_ + i in the pool, for i below sstCount_. Both
    // stay 0 for BIFF5, where no shared strings are read.
    uint32_t sstBase_ = 0;
    uint32_t sstCount_ = 0;
};

void XlsBook::ReadGlobals() {
    Record r;
    // The word at byte 2 of a BOF body tells what kind of part begins; 0x0005 is the workbook's
    // globals. The size test stands before it so that the word exists.
    if (!Next(r) || r.id != kBof || r.data.size() < 4 || U16(r.data.data() + 2) != 0x0005) {
        Damaged("the workbook stream does not start with the workbook's globals");
    }
    // Keeps the name of a BIFF5 sheet as raw bytes, since the CODEPAGE record may come after the
    // sheet entry.
    struct Listed {
        std::string rawName;
        uint32_t offset;
        uint8_t type;
    };
    std::vector<Listed> listed;
    bool ended = false;
    while (!ended && Next(r)) {
        const uint8_t* d = r.data.data();
        const size_t n = r.data.size();
        switch (r.id) {
            case kEof:
                ended = true;
                break;
            // Record bodies after this one are encrypted, so the reading ends here, before they
            // could be reported as damage.
            case kFilePass:
                Fail(Fault::Encrypted,
                     "encrypted: the workbook is protected by a password; save it without one");
            case kCodePage:
                if (n >= 2) codePage_ = U16(d);
                break;
            case kBoundSheet: {
                // Seven bytes cover the offset (0 to 3), the type (5) and the length of the name
                // (6), so the reads below need no further test until the name itself.
                if (n < 7) Damaged("a sheet entry is too short");
                Listed l{{}, U32(d), d[5]};
                if (biff8_) {
                    // The name starts at byte 6 with its one-byte count, followed in BIFF8 by
                    // flags and characters, which is the layout UnicodeString(true) expects.
                    Segments s({std::vector<uint8_t>(r.data.begin() + 6, r.data.end())});
                    try {
                        l.rawName = s.UnicodeString(true);
                    } catch (const Segments::Truncated&) {
                        Damaged("a sheet name is cut short");
                    }
                } else {
                    const size_t len = d[6];
                    // A name of 6 bytes needs a record of at least 13.
                    if (7 + len > n) Damaged("a sheet name is cut short");
                    l.rawName.assign(reinterpret_cast<const char*>(d + 7), len);
                }
                listed.push_back(std::move(l));
                break;
            }
            // ReadSst also takes the CONTINUE records that follow and leaves the stream at the
            // record after them, so this loop goes on as usual.
            case kSst:
                if (biff8_) ReadSst(r);
                break;
            case kBof:
                Damaged("the workbook's globals do not end");
            default:
                break;
        }
    }
    // A stream that stops before the EOF record may lack sheets or strings, so it is refused even
    // when the list so far looks complete.
    if (!ended) Damaged("the workbook stream ends inside the workbook's globals");
    for (const Listed& l : listed) {
        // Left out before numbering, so sheet numbers count only the entries kept: with a module
        // listed second, the third entry becomes sheet 2.
        if (l.type == 6) continue;  // a Visual Basic module is no sheet
        SheetEntry e;
        // BIFF8 names are UTF-8 already; BIFF5 names are converted now that the code page is
        // settled.
        e.name = biff8_ ? l.rawName : Text8(l.rawName);
        e.offset = l.offset;
        e.hasCells = l.type != 2;  // 2: a chart sheet
        sheets_.push_back(std::move(e));
    }
    if (sheets_.empty()) Damaged("the workbook lists no sheets");
}

void XlsBook::ReadSst(Record& r) {
    Segments s = WithContinues(r);
    // Taken before the first Add, so that it is the pool index of string 0 whatever the pool holds
    // already.
    sstBase_ = static_cast<uint32_t>(pool_.Size());
    try {
        s.Dword();  // references to strings in the workbook
        const uint32_t unique = s.Dword();
        // The count in the file is only an upper limit: when the data ends between two strings,
        // those read are kept, and a cell that refers to a later one fails in ReadSheet. An end
        // inside a string is damage.
        for (uint32_t i = 0; i < unique && !s.AtEnd(); ++i) {
            pool_.Add(s.UnicodeString(false));
            ++sstCount_;
        }
    } catch (const Segments::Truncated&) {
        Damaged("the shared strings are cut short");
    } catch (const Segments::TooLong&) {
        // sstCount_ has not been raised for the failing string, so it is that string's index,
        // counted from 0 as LABELSST records do.
        Damaged("shared string " + std::to_string(sstCount_) + " is " + kTextTooLong);
    }
}

// Works from the sheet's BOF record to the EOF that matches it. Cell records carry their own
// position, except STRING, which belongs to a formula read before it.
void XlsBook::ReadSheet(size_t index, SheetBuilder& builder) {
    const std::string sheet = "sheet " + std::to_string(index + 1);
    Seek(sheets_[index].offset);
    Record r;
    // A worksheet (0x10) or macro sheet (0x40); anything else means the offset is wrong.
    if (!Next(r) || r.id != kBof || r.data.size() < 4 ||
        (U16(r.data.data() + 2) != 0x0010 && U16(r.data.data() + 2) != 0x0040)) {
        Damaged(sheet + " does not start where the workbook says");
    }

    const uint32_t maxRow = static_cast<uint32_t>(MaxRow());
    // Turns positions counted from 0 into positions counted from 1 and checks them: row word 9 and
    // column 2 become row 10, column 3. It reads the first two bytes of d, so need must come
    // before it.
    auto at = [&](const uint8_t* d, size_t col) -> std::array<uint32_t, 2> {
        const uint32_t row = U16(d) + 1u;
        if (row > maxRow || col + 1 > 256) {
            Damaged(sheet + ": a cell at row " + std::to_string(row) + ", column " +
                    std::to_string(col + 1) + " lies outside the sheet");
        }
        return {row, static_cast<uint32_t>(col + 1)};
    };
    // Each case calls this before it touches d, as d points to no more bytes than the record
    // holds.
    auto need = [&](size_t n, const char* what) {
        if (r.data.size() < n) Damaged(sheet + ": a " + std::string(what) + " record is too short");
    };

    // A sheet with one chart goes 1, 2 at the chart's BOF, 1 at its EOF and 0 at its own EOF,
    // which ends the loop.
    int depth = 1;  // charts inside the sheet bring BOF and EOF records of their own
    // Set while a formula waits for its text. The flag survives other records in between, so the
    // STRING need not come directly after the FORMULA.
    bool haveStringCell = false;
    std::array<uint32_t, 2> stringCell{};
    while (depth > 0) {
        if (!Next(r)) Damaged(sheet + " is cut short");
        if (r.id == kBof) {
            ++depth;
            continue;
        }
        if (r.id == kEof) {
            --depth;
            continue;
        }
        // A chart holds cell-like records of its own data; taken as cells, they would overwrite
        // those of the sheet.
        if (depth > 1) continue;
        const uint8_t* d = r.data.data();
        switch (r.id) {
            case kNumber: {
                need(14, "NUMBER");
                const auto [row, col] = at(d, U16(d + 2));
                builder.AddNumber(row, col, F64(d + 6));
                break;
            }
            case kRk: {
                need(10, "RK");
                const auto [row, col] = at(d, U16(d + 2));
                builder.AddNumber(row, col, DecodeRk(U32(d + 6)));
                break;
            }
            case kMulRk: {
                need(12, "MULRK");
                // Row and first column take 4 bytes, each cell 6 (2 of format, 4 of RK) and the
                // last column 2. A body of 24 bytes thus holds (24 - 6) / 6 = 3 cells; with first
                // = 4 they fill columns 5 to 7.
                const size_t count = (r.data.size() - 6) / 6;
                const size_t first = U16(d + 2);
                for (size_t k = 0; k < count; ++k) {
                    const auto [row, col] = at(d, first + k);
                    // The 2 skips the cell's format: the RK of cell k = 1 starts at byte 12.
                    builder.AddNumber(row, col, DecodeRk(U32(d + 4 + 6 * k + 2)));
                }
                break;
            }
            case kLabelSst: {
                need(10, "LABELSST");
                const auto [row, col] = at(d, U16(d + 2));
                const uint32_t i = U32(d + 6);
                // Indexes count from 0, so the last good one is sstCount_ - 1. An unchecked index
                // could land on some other text of the pool.
                if (i >= sstCount_) {
                    Damaged(sheet + ": shared string " + std::to_string(i) + " does not exist");
                }
                builder.AddPooledText(row, col, sstBase_ + i);
                break;
            }
            case kLabel:
            case kRString: {
                need(8, "LABEL");
                const auto [row, col] = at(d, U16(d + 2));
                if (biff8_) {
                    // Row and column are taken by now, as this empties r.data. The text may go on
                    // in CONTINUE records.
                    Segments s = WithContinues(r);
                    try {
                        // Passes over row, column and format to reach the string.
                        s.Skip(6);
                        builder.AddText(row, col, s.UnicodeString(false));
                    } catch (const Segments::Truncated&) {
                        Damaged(sheet + ": a text is cut short");
                    } catch (const Segments::TooLong&) {
                        Damaged(sheet + ": " + kTextTooLong);
                    }
                } else {
                    // A BIFF5 text is plain bytes in the workbook's code page after a two-byte
                    // count. Bytes beyond it, such as the formatting runs of an RSTRING, are
                    // ignored.
                    const size_t len = U16(d + 6);
                    if (8 + len > r.data.size()) Damaged(sheet + ": a text is cut short");
                    builder.AddText(
                        row, col,
                        Text8(std::string_view(reinterpret_cast<const char*>(d + 8), len)));
                }
                break;
            }
            case kBoolErr: {
                need(8, "BOOLERR");
                const auto [row, col] = at(d, U16(d + 2));
                // Byte 7 tells how to read byte 6: as an error code when it is not zero, otherwise
                // as true or false.
                if (d[7] != 0) {
                    builder.AddOther(row, col, ErrorText(d[6]), "Error");
                } else {
                    builder.AddBool(row, col, d[6] != 0);
                }
                break;
            }
            case kFormula: {
                need(20, "FORMULA");
                const auto [row, col] = at(d, U16(d + 2));
                // A new formula cancels a text still awaited, so a later STRING cannot land in the
                // cell of an earlier one.
                haveStringCell = false;
                // The result fills bytes 6 to 13. With 0xFF in its two top bytes it is no ordinary
                // number, and byte 6 gives the kind: 01 00 01 00 00 00 FF FF is kind 1 with byte 8
                // set, which is TRUE.
                if (d[12] == 0xFF && d[13] == 0xFF) {
                    switch (d[6]) {
                        case 0:  // a text, in the STRING record that follows
                            haveStringCell = true;
                            stringCell = {row, col};
                            break;
                        case 1:
                            builder.AddBool(row, col, d[8] != 0);
                            break;
                        case 2:
                            builder.AddOther(row, col, ErrorText(d[8]), "Error");
                            break;
                        default:  // an empty text
                            break;
                    }
                } else {
                    builder.AddNumber(row, col, F64(d + 6));
                }
                break;
            }
            case kString: {
                // Without a waiting formula there is no cell to put the text in, so the record is
                // passed over.
                if (!haveStringCell) break;
                haveStringCell = false;
                std::string text;
                if (biff8_) {
                    Segments s = WithContinues(r);
                    try {
                        text = s.UnicodeString(false);
                    } catch (const Segments::Truncated&) {
                        Damaged(sheet + ": a formula's text is cut short");
                    } catch (const Segments::TooLong&) {
                        Damaged(sheet + ": " + kTextTooLong);
                    }
                } else {
                    need(2, "STRING");
                    const size_t len = U16(d);
                    if (2 + len > r.data.size()) Damaged(sheet + ": a formula's text is cut short");
                    text = Text8(std::string_view(reinterpret_cast<const char*>(d + 2), len));
                }
                // The record has no row or column of its own; they were kept from the FORMULA
                // record.
                builder.AddText(stringCell[0], stringCell[1], text);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

// Each step throws an Error of its own kind, so callers can tell a missing file from a damaged
// one, an encrypted one or another type of document. The GPtr locals release what was opened when
// a later step throws.
std::unique_ptr<Workbook> OpenXlsBook(const std::string& path, ReadProgress progress) {
    InitGsf();
    GError* rawErr = nullptr;
    GPtr<GsfInput> file(gsf_input_stdio_new(path.c_str(), &rawErr));
    std::unique_ptr<GError, GErrorFree> err(rawErr);
    if (!file) {
        Throw(Fault::CannotOpen, path,
              "cannot open the file: " + std::string(err ? err->message : "unknown error"));
    }
    // The first error, if any, belongs to err by now, and GLib wants a null error pointer at the
    // start of each call.
    rawErr = nullptr;
    GPtr<GsfInfile> cfb(gsf_infile_msole_new(file.get(), &rawErr));
    err.reset(rawErr);
    if (!cfb) {
        Throw(Fault::Damaged, path,
              "damaged: the compound file cannot be read (" +
                  std::string(err ? err->message : "unknown error") + ")");
    }
    // Excel 97 and later name the stream "Workbook", Excel 5 and 95 "Book". Both are looked for
    // because a file may hold both for the sake of older programs.
    int workbook = -1;
    int book = -1;
    bool encryptedPackage = false;
    bool wordDocument = false;
    const int n = gsf_infile_num_children(cfb.get());
    for (int i = 0; i < n; ++i) {
        const char* raw = gsf_infile_name_by_index(cfb.get(), i);
        if (raw == nullptr) continue;
        const std::string name = raw;
        if (g_ascii_strcasecmp(raw, "Workbook") == 0) workbook = i;
        if (g_ascii_strcasecmp(raw, "Book") == 0) book = i;
        if (name == "EncryptedPackage") encryptedPackage = true;
        if (name == "WordDocument") wordDocument = true;
    }
    // A password-protected .xlsx is a compound file too, with its package encrypted inside. Tested
    // before the workbook stream is looked for, since the lack of one would otherwise be reported
    // as no workbook.
    if (encryptedPackage) {
        Throw(Fault::Encrypted, path,
              "encrypted: the workbook is protected by a password; save it without one");
    }
    // The newer stream wins when both are there.
    const int index = workbook >= 0 ? workbook : book;
    if (index < 0) {
        Throw(Fault::NotAWorkbook, path,
              wordDocument ? "not a workbook: a Word document"
                           : "not a workbook: a compound file without a workbook in it");
    }
    GPtr<GsfInput> stream(gsf_infile_child_by_index(cfb.get(), index));
    if (!stream) Throw(Fault::Damaged, path, "damaged: the workbook stream cannot be read");

    // The version in the first record decides between BIFF8 and BIFF5.
    const guint8* h = gsf_input_read(stream.get(), 8, nullptr);
    if (h == nullptr || U16(h) != kBof) {
        Throw(Fault::Damaged, path,
              "damaged: the workbook stream does not start with a BOF record");
    }
    // Bytes 0 to 3 are the record header, so this is the first word of the BOF body. It is copied
    // out before the seek below, as h points into libgsf's buffer.
    const uint16_t version = U16(h + 4);
    if (version != 0x0600 && version != 0x0500) {
        Throw(Fault::NotAWorkbook, path,
              "not a workbook this program reads: an .xls of an unknown version (" +
                  std::to_string(version) + ")");
    }
    // ReadGlobals expects to read the BOF record itself, so the eight bytes looked at here are
    // given back.
    gsf_input_seek(stream.get(), 0, G_SEEK_SET);
    return std::make_unique<XlsBook>(path, std::move(file), std::move(cfb), std::move(stream),
                                     version == 0x0600, std::move(progress));
}

}  // namespace workbook::detail
