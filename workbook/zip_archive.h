#pragma once

// A zip archive opened for reading its parts (the container of .xlsx and .ods).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace workbook::detail {

class ZipArchive {
  public:
    // A part larger than this, or packed tighter than deflate can pack, is refused unread.
    static constexpr uint64_t kMaxPartSize = uint64_t{2} << 30;

    // Throws Error (Damaged) when the archive cannot be read; path is also the error's name.
    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Part names are compared without regard to case, as the package formats ask.
    bool Has(std::string_view name) const;
    // Reads a whole part, refusing one larger than maxSize. Throws Error.
    std::string Read(std::string_view name, uint64_t maxSize = kMaxPartSize) const;
    // Inflates a part piece by piece (at most 256 KiB each) into sink, stopping at its declared
    // size. A large part is inflated on a second thread while sink runs on the calling one.
    // Throws Error, and passes on what sink throws.
    void Stream(std::string_view name, const std::function<void(const char*, size_t)>& sink,
                uint64_t maxSize = kMaxPartSize) const;
    void Close();

  private:
    std::optional<uint64_t> Locate(std::string_view name) const;
    zip* zip_ = nullptr;
    std::string path_;
};

}  // namespace workbook::detail
