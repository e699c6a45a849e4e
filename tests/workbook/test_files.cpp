/*
 * Builds workbook files byte by byte for the tests and reads them back, so that no spreadsheet
 * program is needed. XlsxParts and OdsParts turn sheet markup into named parts that WriteZip
 * packs, while Record and the small number and string helpers build the records that BiffStream
 * frames for WriteCompound. The read functions give the same list of name and content pairs, so a
 * file can be taken apart, changed and written again. Failures to open or create a file are thrown
 * as std::runtime_error. The PrintTo functions make GoogleTest's messages readable.
 */
#include "test_files.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <zip.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "workbook/cells_tool.h"

namespace workbook {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Value.
// Texts are escaped so that tabs and line breaks show up in a failure message.
void PrintTo(const Value& v, std::ostream* os) {
    switch (v.kind) {
        case Value::Kind::Empty:
            *os << "Empty";
            return;
        case Value::Kind::Number:
            *os << "Number(" << FormatNumber(v.number) << ")";
            return;
        case Value::Kind::Text:
            *os << "Text(\"" << EscapeText(v.text) << "\")";
            return;
        case Value::Kind::Bool:
            *os << (v.boolean ? "Bool(TRUE)" : "Bool(FALSE)");
            return;
        case Value::Kind::Other:
            *os << "Other(" << v.otherType << ", \"" << EscapeText(v.text) << "\")";
            return;
    }
}
}  // namespace workbook

namespace testfiles {

// Two random numbers in the name keep tests that run at the same time out of each other's folders.
TempDir::TempDir() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("velmora-workbook-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
}

TempDir::~TempDir() {
    // The overload with an error code does not report a failed removal by throwing, which in a
    // destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// VELMORA_FIXTURES has to be defined as a string when this is compiled.
std::string Fixture(const std::string& name) { return std::string(VELMORA_FIXTURES) + "/" + name; }

std::string ReadFile(const std::string& path) {
    // Binary mode keeps line ends and other bytes as they are, which matters for packed files on
    // Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file sets the fail state of s, but s.str() still gives an empty string, so this is
    // no error.
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Entries are added in the order given, which lets OdsParts put its mimetype first. A name that
// occurs twice is refused by libzip and ends in the exception below.
void WriteZip(const std::string& path, const Entries& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (z == nullptr) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, content] : entries) {
        // libzip reads the buffer when the archive is closed: keep copies alive till then.
        void* copy = nullptr;
        if (!content.empty()) {
            copy = std::malloc(content.size());
            std::memcpy(copy, content.data(), content.size());
        }
        // The last argument tells libzip to release the buffer with free(), which is why the copy
        // comes from malloc. An empty entry passes a null pointer with length 0 and nothing to
        // free.
        zip_source_t* src = zip_source_buffer(z, copy, content.size(), copy != nullptr);
        if (src == nullptr || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds, so on failure it is still
            // ours to free.
            zip_source_free(src);
            zip_discard(z);
            throw std::runtime_error("cannot add " + name);
        }
    }
    if (zip_close(z) != 0) {
        // A failed zip_close leaves the archive handle open, so it has to be discarded separately.
        zip_discard(z);
        throw std::runtime_error("cannot write " + path);
    }
}

// Every entry becomes a stream directly below the root. Each child is closed before the container,
// because closing the container writes the directory that lists them.
void WriteCompound(const std::string& path, const Entries& streams) {
    gsf_init();
    GError* err = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &err);
    if (sink == nullptr) throw std::runtime_error("cannot create " + path);
    GsfOutfile* cfb = gsf_outfile_msole_new(sink);
    for (const auto& [name, content] : streams) {
        GsfOutput* child = gsf_outfile_new_child(cfb, name.c_str(), FALSE);
        gsf_output_write(child, content.size(), reinterpret_cast<const guint8*>(content.data()));
        gsf_output_close(child);
        g_object_unref(child);
    }
    gsf_output_close(GSF_OUTPUT(cfb));  // closes the file as well
    g_object_unref(cfb);
    // The container holds a reference of its own to the sink, so the one from gsf_output_stdio_new
    // is dropped separately.
    g_object_unref(sink);
}

Entries ReadZip(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (z == nullptr) throw std::runtime_error("cannot open " + path);
    Entries e;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        // The unpacked size from the archive's directory sets the length of the buffer, so the
        // entry is read in one call.
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string content(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, content.data(), st.size);
        zip_fclose(f);
        e.emplace_back(st.name, content);
    }
    // Nothing was changed, so the archive is dropped without writing.
    zip_discard(z);
    return e;
}

// Lists the direct children of the root in the container's own order and does not go down into
// nested storages.
Entries ReadCompound(const std::string& path) {
    gsf_init();
    GsfInput* in = gsf_input_stdio_new(path.c_str(), nullptr);
    if (in == nullptr) throw std::runtime_error("cannot open " + path);
    GsfInfile* cfb = gsf_infile_msole_new(in, nullptr);
    if (cfb == nullptr) throw std::runtime_error("not a compound file: " + path);
    Entries e;
    for (int i = 0; i < gsf_infile_num_children(cfb); ++i) {
        GsfInput* child = gsf_infile_child_by_index(cfb, i);
        const auto size = static_cast<size_t>(gsf_input_size(child));
        std::string content(size, '\0');
        if (size > 0) gsf_input_read(child, size, reinterpret_cast<guint8*>(content.data()));
        e.emplace_back(gsf_infile_name_by_index(cfb, i), content);
        g_object_unref(child);
    }
    g_object_unref(cfb);
    g_object_unref(in);
    return e;
}

// Sheet number n ties three places together: the part sheetN.xml, the relationship rIdN and the
// name SheetN. A reader follows them from the package relationships to the workbook and on to each
// sheet, so all three must change together.
Entries XlsxParts(const std::vector<std::string>& sheets, const std::string& sharedStrings) {
    std::string wb =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    Entries e;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        wb += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        e.emplace_back("xl/worksheets/sheet" + n + ".xml", sheets[i]);
    }
    wb += "</sheets></workbook>";
    // The shared strings part is left out when there is none to store. Its id rIdS cannot clash
    // with the numbered ids of the sheets.
    if (!sharedStrings.empty()) {
        rels +=
            "<Relationship Id=\"rIdS\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        e.emplace_back("xl/sharedStrings.xml", sharedStrings);
    }
    rels += "</Relationships>";
    e.emplace_back("_rels/.rels",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                   "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    e.emplace_back("xl/workbook.xml", wb);
    e.emplace_back("xl/_rels/workbook.xml.rels", rels);
    return e;
}

// The rows go in unescaped and need no namespace prefix, as the main namespace is the default one
// here.
std::string Worksheet(const std::string& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>" +
           rows + "</sheetData></worksheet>";
}

// The tables may use the prefixes office, table, text and calcext, which are declared here. Any
// other prefix, such as xlink, must be declared in the table markup itself.
Entries OdsParts(const std::string& tables) {
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.2\"><office:body><office:spreadsheet>" +
        tables + "</office:spreadsheet></office:body></office:document-content>";
    // Tests replace the mimetype and the manifest by their positions 0 and 2, so this order must
    // stay.
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
            {"content.xml", content},
            {"META-INF/manifest.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<manifest:manifest "
             "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
             "<manifest:file-entry manifest:full-path=\"/\" "
             "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
             "<manifest:file-entry manifest:full-path=\"content.xml\" "
             "manifest:media-type=\"text/xml\"/></manifest:manifest>"}};
}

std::string U8(unsigned v) { return std::string(1, static_cast<char>(v & 0xFF)); }
// Low byte first, so 0x0203 becomes the bytes 03 02. Higher bits are dropped without a word.
std::string U16(unsigned v) { return U8(v) + U8(v >> 8); }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
std::string F64(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    // The low half goes first, which makes all 8 bytes little-endian whatever the machine's own
    // order.
    return U32(static_cast<uint32_t>(bits)) + U32(static_cast<uint32_t>(bits >> 32));
}
// The length field has 16 bits, so a body may be at most 65535 bytes. Longer content has to be
// split by the caller.
std::string Record(uint16_t id, const std::string& body) {
    return U16(id) + U16(static_cast<unsigned>(body.size())) + body;
}
// The count is followed by a flag byte of 0 for one byte per character. Str16 sets it to 1 and
// writes two bytes per unit, counting a surrogate pair as two.
std::string Str8(const std::string& latin1) {
    return U16(static_cast<unsigned>(latin1.size())) + U8(0) + latin1;
}
std::string Str16(const std::u16string& text) {
    std::string s = U16(static_cast<unsigned>(text.size())) + U8(1);
    for (const char16_t c : text) s += U16(c);
    return s;
}

namespace {

// The body is 16 bytes long with biff8 and 8 bytes without, so the size of everything built on it
// differs between the two.
std::string Bof(bool biff8, unsigned type) {
    if (biff8)
        return Record(0x0809, U16(0x0600) + U16(type) + U16(0) + U16(1997) + U32(0) + U32(6));
    return Record(0x0809, U16(0x0500) + U16(type) + U16(0) + U16(1993));
}

// The result's length depends on the names and the count of sheets but not on the values in
// offsets. BiffStream relies on this when it calls the function twice.
std::string Globals(bool biff8, const std::string& extra, const std::vector<BiffSheet>& sheets,
                    const std::vector<uint32_t>& offsets) {
    std::string g = Bof(biff8, 0x0005) + extra;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // The name's length is a single byte, so a name may have at most 255 bytes. With biff8 a
        // flag byte of 0 follows, which marks one byte per character.
        std::string body = U32(offsets[i]) + U8(0) + U8(sheets[i].type) +
                           U8(static_cast<unsigned>(sheets[i].name.size()));
        if (biff8) body += U8(0);
        body += sheets[i].name;
        g += Record(0x0085, body);
    }
    return g + Record(0x000A, "");
}

}  // namespace

std::string BiffStream(bool biff8, const std::string& globals,
                       const std::vector<BiffSheet>& sheets) {
    std::vector<uint32_t> offsets(sheets.size(), 0);
    // The offsets are still zero in this first pass, which only measures the globals. With biff8,
    // no extra records and one sheet named S that is 20 + 13 + 4 = 37 bytes, so the sheet starts
    // at 37.
    uint32_t at = static_cast<uint32_t>(Globals(biff8, globals, sheets, offsets).size());
    std::string body;
    for (size_t i = 0; i < sheets.size(); ++i) {
        offsets[i] = at;
        // The type in the sheet list and the one in the sheet's own opening record use different
        // codes: 2 becomes 0x0020, 6 becomes 0x0006, and anything else is written as 0x0010.
        const unsigned type = sheets[i].type == 2 ? 0x0020 : sheets[i].type == 6 ? 0x0006 : 0x0010;
        const std::string sub = Bof(biff8, type) + sheets[i].records + Record(0x000A, "");
        body += sub;
        at += static_cast<uint32_t>(sub.size());
    }
    // The second pass writes the real offsets. They stay right because the globals come out
    // exactly as long as when they were measured.
    return Globals(biff8, globals, sheets, offsets) + body;
}

// Keeps the order in which ForEachCell reports the cells, so comparing with a list checks the
// order as well.
std::vector<CellAt> AllCells(workbook::Workbook& book, int sheet) {
    std::vector<CellAt> cells;
    book.ForEachCell(sheet, [&](int row, int col, const workbook::Value& v) {
        cells.push_back({row, col, v});
    });
    return cells;
}

void PrintTo(const CellAt& c, std::ostream* os) {
    *os << "(" << c.row << ", " << c.col << ") ";
    workbook::PrintTo(c.value, os);
}

// Changes the size only in the archive's central directory, so the directory no longer agrees with
// the data. Four bytes replace four, which leaves every offset in the file valid. Returns false
// when no entry has the name.
bool PatchInflatedSize(std::string& zip, const std::string& name, uint32_t size) {
    const std::string sig("PK\x01\x02", 4);
    for (size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 4)) {
        const auto u16 = [&](size_t i) {
            return static_cast<size_t>(static_cast<unsigned char>(zip[i]) |
                                       (static_cast<unsigned char>(zip[i + 1]) << 8));
        };
        const size_t nameLen = u16(at + 28);
        // The full stored name is compared, so a name that merely begins the same does not match.
        // The fixed part of a directory entry is 46 bytes long and the name follows it.
        if (zip.compare(at + 46, nameLen, name) != 0) continue;
        zip.replace(at + 24, 4, U32(size));  // uncompressed size
        return true;
    }
    return false;
}

}  // namespace testfiles
