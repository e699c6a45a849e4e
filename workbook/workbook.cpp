// Opening a workbook: the first bytes of the file choose the reader.

#include "workbook/workbook.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "workbook/book_base.h"
#include "workbook/readers.h"
#include "workbook/zip_archive.h"

namespace workbook {

namespace {

using detail::Throw;

// Closes the file on each way out of Open, exceptions included. A unique_ptr does not call its
// deleter for null, so a failed fopen does not reach fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A text file holds no control characters but tabs and line ends (and a DOS end-of-file
// mark at its very end).
bool LooksLikeText(std::string_view s) {
    if (!s.empty() && s.back() == '\x1A') s.remove_suffix(1);
    return std::none_of(s.begin(), s.end(), [](char ch) {
        // Bytes from 0x80 up pass, so UTF-8 and 8-bit code pages count as text, while ASCII
        // letters in UTF-16 fail on their zero bytes. Without the cast, high bytes would be
        // negative where char is signed, and refused.
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
}

std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The largest text file read as a sheet.
constexpr uintmax_t kMaxTextFile = uintmax_t{1} << 30;

}  // namespace

// The content picks the reader; the extension serves here only to refuse plain text under a binary
// workbook's name. Signatures are tested first and text last, since text has no signature and
// needs the whole file read.
std::unique_ptr<Workbook> Workbook::Open(const std::string& path, ReadProgress progress) {
    std::error_code ec;
    // With ec, a missing path counts as no folder instead of throwing, and fopen below then gives
    // the reason.
    if (std::filesystem::is_directory(path, ec)) {
        Throw(Fault::CannotOpen, path, "cannot open the file: it is a folder");
    }
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        Throw(Fault::CannotOpen, path,
              std::string("cannot open the file: ") + std::strerror(errno));
    unsigned char head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, f.get());
    // Tested before got == 0, or a failed read would pass for an empty file.
    if (std::ferror(f.get())) {
        Throw(Fault::CannotOpen, path,
              std::string("cannot read the file: ") + std::strerror(errno));
    }
    if (got == 0) Throw(Fault::NotAWorkbook, path, "not a workbook: the file is empty");

    static constexpr unsigned char kZip[] = {'P', 'K', 3, 4};
    static constexpr unsigned char kEmptyZip[] = {'P', 'K', 5, 6};
    static constexpr unsigned char kCompound[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (got >= 4 && (std::memcmp(head, kZip, 4) == 0 || std::memcmp(head, kEmptyZip, 4) == 0)) {
        f.reset();
        return detail::OpenZipBook(path, std::move(progress));
    }
    if (got == 8 && std::memcmp(head, kCompound, 8) == 0) {
        f.reset();
        return detail::OpenXlsBook(path, std::move(progress));
    }
    // 0x09 is also a tab, so the second byte decides: 0x00, 0x02 and 0x04 do not pass as text, and
    // a table that starts with a tab goes on.
    if (got >= 4 && head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04)) {
        Throw(Fault::NotAWorkbook, path,
              "not a workbook this program reads: an .xls of Excel 4 or older; "
              "save it in a newer format");
    }

    // Anything else must be text: a GeoEAS file, a table separated by blanks or a .csv.
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) Throw(Fault::CannotOpen, path, "cannot read the file: " + ec.message());
    if (size > kMaxTextFile) {
        Throw(Fault::NotAWorkbook, path, "not a workbook: a text file too large for a sheet");
    }
    std::string content(static_cast<size_t>(size), '\0');
    // The first bytes were read above; without this the content would start after them and the
    // read would come out short.
    std::rewind(f.get());
    if (std::fread(content.data(), 1, content.size(), f.get()) != content.size()) {
        Throw(Fault::CannotOpen, path, "cannot read the whole file");
    }
    f.reset();
    if (!LooksLikeText(content)) {
        Throw(Fault::NotAWorkbook, path,
              "not a workbook: the content is in no format this program reads");
    }
    const std::string ext = LowerExtension(path);
    for (const char* binary :
         {".xlsx", ".xlsm", ".xltx", ".xltm", ".xlsb", ".xls", ".xlt", ".ods", ".ots"}) {
        if (ext == binary) {
            Throw(Fault::NotAWorkbook, path,
                  "not a workbook: the file holds plain text, though its name ends in " + ext);
        }
    }
    return detail::OpenTextBook(path, std::move(content), std::move(progress));
}

namespace detail {

// The mimetype entry is asked first, then typical entry names, the OpenDocument pair before the
// xlsx ones. The open archive is moved into the reader chosen, so zip must not be used after that.
std::unique_ptr<Workbook> OpenZipBook(const std::string& path, ReadProgress progress) {
    auto zip = std::make_unique<ZipArchive>(path);
    if (zip->Has("mimetype")) {
        std::string type = zip->Read("mimetype", 1024);
        while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back())))
            type.pop_back();
        // A prefix match, so a type ending in "spreadsheet-template" passes too. It has to come
        // before the wider prefix below, which would refuse both.
        if (type.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0) {
            return OpenOdsBook(path, std::move(zip), std::move(progress));
        }
        if (type.rfind("application/vnd.oasis.opendocument.", 0) == 0) {
            Throw(Fault::NotAWorkbook, path,
                  "not a workbook: an OpenDocument file of another kind (" + type + ")");
        }
    }
    // Reached when mimetype is absent or names no OpenDocument type; both entries must be there.
    if (zip->Has("content.xml") && zip->Has("META-INF/manifest.xml")) {
        return OpenOdsBook(path, std::move(zip), std::move(progress));
    }
    if (zip->Has("_rels/.rels") || zip->Has("xl/workbook.xml")) {
        return OpenXlsxBook(path, std::move(zip), std::move(progress));
    }
    Throw(Fault::NotAWorkbook, path, "not a workbook: a zip archive that holds no workbook");
}

}  // namespace detail

}  // namespace workbook
