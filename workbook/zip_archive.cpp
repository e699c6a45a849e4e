#include "workbook/zip_archive.h"

#include <zip.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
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

// Parts at least this large are inflated on a thread of their own while the caller's sink works
// on the pieces already inflated (a sheet of a million rows is some 100 MB of XML).
constexpr uint64_t kAheadFrom = uint64_t{4} << 20;
constexpr size_t kAheadPiece = size_t{256} << 10;
constexpr size_t kAheadPieces = 8;

// Pieces handed from the inflating thread to the reading one, through a few buffers that go
// round: the inflating thread fills a free buffer, the reading one gives it back when done.
class PieceQueue {
  public:
    PieceQueue() {
        for (size_t i = 0; i < kAheadPieces; ++i) free_.push_back(std::vector<char>(kAheadPiece));
    }

    // Inflating side. Take returns an empty buffer once the reading side has stopped.
    std::vector<char> TakeFree() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty() || stopped_; });
        if (stopped_) return {};
        std::vector<char> buffer = std::move(free_.front());
        free_.pop_front();
        return buffer;
    }
    void PutFilled(std::vector<char> buffer, size_t size) {
        std::lock_guard lock(mutex_);
        filled_.push_back({std::move(buffer), size});
        changed_.notify_all();
    }
    void Finish(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        finished_ = true;
        failure_ = failure;
        changed_.notify_all();
    }

    // Reading side. False at the end of the part; rethrows the inflating side's error there.
    bool TakeFilled(std::vector<char>& buffer, size_t& size) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !filled_.empty() || finished_; });
        if (filled_.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            return false;
        }
        buffer = std::move(filled_.front().buffer);
        size = filled_.front().size;
        filled_.pop_front();
        return true;
    }
    void PutFree(std::vector<char> buffer) {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(buffer));
        changed_.notify_all();
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

  private:
    struct Filled {
        std::vector<char> buffer;
        size_t size;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> free_;
    std::deque<Filled> filled_;
    bool finished_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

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
    // Fills buf with the next piece of the part, up to its declared size; 0 at the end.
    uint64_t done = 0;
    auto inflate = [&](char* buf, size_t capacity) -> size_t {
        size_t filled = 0;
        while (filled < capacity && done < st.size) {
            const uint64_t want = std::min<uint64_t>(capacity - filled, st.size - done);
            const zip_int64_t got = zip_fread(file.get(), buf + filled, want);
            if (got < 0) {
                Throw(Fault::Damaged, path_,
                      "damaged: the part " + part + " cannot be unpacked (" +
                          zip_file_strerror(file.get()) + ")");
            }
            if (got == 0) {
                Throw(Fault::Damaged, path_, "damaged: the part " + part + " is cut short");
            }
            done += static_cast<uint64_t>(got);
            filled += static_cast<size_t>(got);
        }
        if (filled == 0) {
            // One more read lets the library compare the checksum at the end of the data.
            char extra;
            if (zip_fread(file.get(), &extra, 1) < 0) {
                Throw(Fault::Damaged, path_,
                      "damaged: the part " + part + " fails its check (" +
                          zip_file_strerror(file.get()) + ")");
            }
        }
        return filled;
    };

    if (st.size < kAheadFrom) {
        std::vector<char> buf(size_t{1} << 16);
        while (const size_t n = inflate(buf.data(), buf.size())) sink(buf.data(), n);
        return;
    }

    // A large part: one thread inflates ahead while this one hands the pieces to sink. Either
    // side's error ends both; the error of the inflating side surfaces after the pieces that
    // came before it, as it would have on one thread.
    PieceQueue queue;
    std::thread ahead([&] {
        try {
            for (;;) {
                std::vector<char> buffer = queue.TakeFree();
                if (buffer.empty()) break;  // the reading side stopped
                const size_t n = inflate(buffer.data(), buffer.size());
                if (n == 0) break;
                queue.PutFilled(std::move(buffer), n);
            }
            queue.Finish(nullptr);
        } catch (...) {
            queue.Finish(std::current_exception());
        }
    });
    try {
        std::vector<char> buffer;
        size_t n = 0;
        while (queue.TakeFilled(buffer, n)) {
            sink(buffer.data(), n);
            queue.PutFree(std::move(buffer));
        }
    } catch (...) {
        queue.Stop();
        ahead.join();
        throw;
    }
    ahead.join();
}

std::string ZipArchive::Read(std::string_view name, uint64_t maxSize) const {
    std::string out;
    Stream(
        name, [&](const char* p, size_t n) { out.append(p, n); }, maxSize);
    return out;
}

}  // namespace workbook::detail
