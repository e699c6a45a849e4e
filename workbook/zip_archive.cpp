#include "workbook/zip_archive.h"

#include <zip.h>

#include <memory>
#include <vector>

#include "workbook/book_base.h"

namespace workbook::detail {

namespace {

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string ZipErrorText(int code) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return text;
}

// Deflate packs at most about 1032 to 1; anything tighter is a forged size.
constexpr uint64_t kMaxRatio = 1100;

}  // namespace

ZipArchive::ZipArchive(const std::string& path) : path_(path) {
    int code = 0;
    zip_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (zip_ == nullptr) {
        Throw(Fault::Damaged, path_,
              "damaged: the zip archive cannot be read (" + ZipErrorText(code) + ")");
    }
}

ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::Close() {
    if (zip_ != nullptr) zip_discard(zip_);
    zip_ = nullptr;
}

std::optional<uint64_t> ZipArchive::Locate(std::string_view name) const {
    if (zip_ == nullptr) return std::nullopt;
    const std::string n(name);
    const zip_int64_t i = zip_name_locate(zip_, n.c_str(), ZIP_FL_NOCASE);
    if (i < 0) return std::nullopt;
    return static_cast<uint64_t>(i);
}

bool ZipArchive::Has(std::string_view name) const { return Locate(name).has_value(); }

void ZipArchive::Stream(std::string_view name, const std::function<void(const char*, size_t)>& sink,
                        uint64_t maxSize) const {
    const std::string part(name);
    const auto index = Locate(name);
    if (!index) Throw(Fault::Damaged, path_, "damaged: the part " + part + " is missing");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, *index, 0, &st) != 0) {
        Throw(Fault::Damaged, path_, "damaged: the entry of " + part + " cannot be read");
    }
    const uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    if ((st.valid & need) != need) {
        Throw(Fault::Damaged, path_, "damaged: the entry of " + part + " has no sizes");
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        Throw(Fault::Encrypted, path_,
              "encrypted: the workbook is protected by a password; save it without one");
    }
    const bool stored = st.comp_method == ZIP_CM_STORE;
    if (st.size > maxSize || (stored && st.size != st.comp_size) ||
        (!stored && st.size > st.comp_size * kMaxRatio + 65536)) {
        Throw(Fault::Damaged, path_,
              "damaged: the part " + part + " declares an impossible size (" +
                  std::to_string(st.size) + " bytes from " + std::to_string(st.comp_size) + ")");
    }
    if (!zip_compression_method_supported(st.comp_method, 0)) {
        Throw(Fault::Damaged, path_,
              "damaged: the part " + part + " is packed by an unknown method");
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip_, *index, 0));
    if (!file) {
        Throw(Fault::Damaged, path_,
              "damaged: the part " + part + " cannot be opened (" + zip_strerror(zip_) + ")");
    }
    std::vector<char> buf(size_t{1} << 16);
    uint64_t done = 0;
    while (done < st.size) {
        const uint64_t want = std::min<uint64_t>(buf.size(), st.size - done);
        const zip_int64_t got = zip_fread(file.get(), buf.data(), want);
        if (got < 0) {
            Throw(Fault::Damaged, path_,
                  "damaged: the part " + part + " cannot be unpacked (" +
                      zip_file_strerror(file.get()) + ")");
        }
        if (got == 0) {
            Throw(Fault::Damaged, path_, "damaged: the part " + part + " is cut short");
        }
        done += static_cast<uint64_t>(got);
        sink(buf.data(), static_cast<size_t>(got));
    }
    // One more read lets the library compare the checksum at the end of the data.
    char extra;
    if (zip_fread(file.get(), &extra, 1) < 0) {
        Throw(Fault::Damaged, path_,
              "damaged: the part " + part + " fails its check (" + zip_file_strerror(file.get()) +
                  ")");
    }
}

std::string ZipArchive::Read(std::string_view name, uint64_t maxSize) const {
    std::string out;
    Stream(
        name, [&](const char* p, size_t n) { out.append(p, n); }, maxSize);
    return out;
}

}  // namespace workbook::detail
