#pragma once

// The floor of reading the numbers of an .xlsx sheet: no XML parser, no cells, no rows. The
// sheet's XML is fed in the pieces an inflate hands over; each "<v>" is found and the text up to
// the "<" of its "</v>" read with std::from_chars. The count and sum of the numbers are kept so
// that nothing can be optimised away. A "<v>" or its number may be split over two pieces: the
// unfinished tail of a piece waits for the next one.

#include <zip.h>

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class PlainScan {
  public:
    void Feed(const char* data, size_t size) {
        if (!carry_.empty()) {
            // Complete the tail of the last piece with the start of this one, scan that, and go
            // on in this piece from where the joined scan stopped.
            const size_t had = carry_.size();
            const size_t take = size < kJoin ? size : kJoin;
            carry_.append(data, take);
            const size_t rest = Tail(carry_);
            if (rest >= had) {
                carry_.clear();
                data += rest - had;
                size -= rest - had;
            } else if (take == size) {
                carry_.erase(0, rest);  // the whole piece is in the tail, still unfinished
                return;
            } else {
                // A number longer than the join: give it the whole piece.
                carry_.erase(0, rest);
                carry_.resize(carry_.size() - take);
                carry_.append(data, size);
                carry_.erase(0, Tail(carry_));
                return;
            }
        }
        const char* tail = Scan(data, data + size);
        carry_.assign(tail, size_t(data + size - tail));
    }

    // True when the XML ended with no "<v>" left open.
    bool Finish() const { return carry_.empty(); }

    size_t count = 0;  // numbers read
    size_t bad = 0;    // "<v>" whose text is not a number
    double sum = 0.0;

  private:
    static constexpr size_t kJoin = 256;

    // Where the scan of text stops, as an offset into it.
    size_t Tail(const std::string& text) {
        return size_t(Scan(text.data(), text.data() + text.size()) - text.data());
    }

    // Reads every complete "<v>number<" in [p, end). Returns where an unfinished "<v>" (or what
    // may be the start of one) begins, or end.
    const char* Scan(const char* p, const char* end) {
        while (p < end) {
            const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
            if (lt == nullptr) return end;
            const size_t left = size_t(end - lt);
            if (left < 3)
                return std::string_view(lt, left) == std::string_view("<v>", left) ? lt : end;
            if (lt[1] != 'v' || lt[2] != '>') {
                p = lt + 1;
                continue;
            }
            const char* value = lt + 3;
            const char* close =
                static_cast<const char*>(std::memchr(value, '<', size_t(end - value)));
            if (close == nullptr) return lt;
            double v = 0.0;
            const auto [stop, error] = std::from_chars(value, close, v);
            if (error == std::errc() && stop == close) {
                ++count;
                sum += v;
            } else {
                ++bad;
            }
            p = close;
        }
        return end;
    }

    std::string carry_;
};

// Inflates the sheet part of an .xlsx in 64 KiB pieces, calling sink on each.
template <typename Sink>
bool InflateSheet(const std::string& path, Sink&& sink) {
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (z == nullptr) return false;
    zip_file_t* f = zip_fopen(z, "xl/worksheets/sheet1.xml", 0);
    if (f == nullptr) {
        zip_discard(z);
        return false;
    }
    std::vector<char> buf(size_t{1} << 16);
    zip_int64_t got = 0;
    while ((got = zip_fread(f, buf.data(), buf.size())) > 0) sink(buf.data(), size_t(got));
    zip_fclose(f);
    zip_discard(z);
    return got == 0;
}

}  // namespace bench
