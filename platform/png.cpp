#include "platform/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxColours = 256;
// zlib's level 3 takes little longer than its level 1 on these pictures and leaves a quarter
// less of a graph picture, a tenth less of a report page.
constexpr int kLevel = 3;

void PutBig32(QByteArray& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(bytes, 4);
}

// A chunk: its length, type, data and the CRC of type and data.
void PutChunk(QByteArray& out, const char (&type)[5], const char* data, std::size_t size) {
    PutBig32(out, static_cast<std::uint32_t>(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (size > 0) out.append(data, static_cast<qsizetype>(size));
    const auto* checked = reinterpret_cast<const Bytef*>(out.constData() + start);
    PutBig32(out,
             static_cast<std::uint32_t>(crc32(0, checked, static_cast<uInt>(out.size() - start))));
}

// The colours of a picture, numbered in the order they first appear. An open-addressed table
// of four slots a colour holds each colour with its number: a colour found at the slot its
// hash names costs one comparison, which is nearly every time.
class Palette {
  public:
    // The colour's number; -1 once there would be more than kMaxColours colours.
    int IndexOf(QRgb colour) {
        std::uint32_t slot = Hash(colour);
        if (slots_[slot].colour == colour) return slots_[slot].index;
        while (slots_[slot].index >= 0) {
            if (slots_[slot].colour == colour) return slots_[slot].index;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (colours_.size() == kMaxColours) return -1;
        const int index = static_cast<int>(colours_.size());
        colours_.push_back(colour);
        slots_[slot] = {colour, index};
        return index;
    }

    const std::vector<QRgb>& Colours() const { return colours_; }

  private:
    static constexpr int kBits = 10;
    static constexpr std::uint32_t kSlots = 1u << kBits;
    static std::uint32_t Hash(QRgb colour) { return (colour * 2654435761u) >> (32 - kBits); }
    // An empty slot's colour, 0, is no opaque colour: every colour asked for is.
    struct Slot {
        QRgb colour = 0;
        int index = -1;
    };
    std::array<Slot, kSlots> slots_{};
    std::vector<QRgb> colours_;
};

// A row of colour numbers of `Depth` bits each, packed from the high bits of each byte down.
template <int Depth>
void PackRow(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
    constexpr std::size_t kPerByte = 8 / Depth;
    std::size_t x = 0;
    if constexpr (Depth == 4 && std::endian::native == std::endian::little) {
        // Eight numbers at a time: each pair of bytes becomes the pair's high and low half.
        for (; x + 8 <= width; x += 8, out += 4) {
            std::uint64_t v;
            std::memcpy(&v, in + x, 8);
            constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull;
            v = ((v & kLow) << 4) | ((v >> 8) & kLow);
            v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
            v = (v | (v >> 16)) & 0xFFFFFFFFull;
            const std::uint32_t four = static_cast<std::uint32_t>(v);
            std::memcpy(out, &four, 4);
        }
    }
    for (; x + kPerByte <= width; x += kPerByte) {
        unsigned byte = 0;
        for (std::size_t i = 0; i < kPerByte; ++i) byte = (byte << Depth) | in[x + i];
        *out++ = static_cast<std::uint8_t>(byte);
    }
    if (x < width) {
        unsigned byte = 0;
        std::size_t i = 0;
        for (; x < width; ++x, ++i) byte = (byte << Depth) | in[x];
        *out = static_cast<std::uint8_t>(byte << (Depth * (kPerByte - i)));
    }
}

// The file of an image whose rows, filtered, are `raw`: the header of `depth` and
// `colourType`, the image's resolution when it has one (as Qt's writer gives it), the palette
// when there is one, and the rows deflated at `level`.
std::optional<QByteArray> PngFile(const QImage& image, int depth, int colourType,
                                  const QByteArray& palette, std::vector<std::uint8_t>& raw,
                                  int level) {
    z_stream zs{};
    if (deflateInit(&zs, level) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> packed(deflateBound(&zs, static_cast<uLong>(raw.size())));
    zs.next_in = raw.data();
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = packed.data();
    zs.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&zs, Z_FINISH);
    const std::size_t packedSize = zs.total_out;
    deflateEnd(&zs);
    if (result != Z_STREAM_END) return std::nullopt;

    QByteArray png;
    png.reserve(
        static_cast<qsizetype>(packedSize + static_cast<std::size_t>(palette.size()) + 128));
    png.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    PutBig32(header, static_cast<std::uint32_t>(image.width()));
    PutBig32(header, static_cast<std::uint32_t>(image.height()));
    const char rest[5] = {static_cast<char>(depth), static_cast<char>(colourType), 0, 0, 0};
    header.append(rest, 5);
    PutChunk(png, "IHDR", header.constData(), static_cast<std::size_t>(header.size()));
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        QByteArray phys;
        PutBig32(phys, static_cast<std::uint32_t>(image.dotsPerMeterX()));
        PutBig32(phys, static_cast<std::uint32_t>(image.dotsPerMeterY()));
        phys.append('\x01');  // per metre
        PutChunk(png, "pHYs", phys.constData(), static_cast<std::size_t>(phys.size()));
    }
    if (!palette.isEmpty())
        PutChunk(png, "PLTE", palette.constData(), static_cast<std::size_t>(palette.size()));
    PutChunk(png, "IDAT", reinterpret_cast<const char*>(packed.data()), packedSize);
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace

std::optional<QByteArray> PalettePng(const QImage& image) {
    if (image.format() != QImage::Format_RGB32 || image.isNull()) return std::nullopt;
    const int width = image.width();
    const int height = image.height();
    const auto w = static_cast<std::size_t>(width);

    // Every pixel's colour number, a byte each. Most of a row of a picture of lines on white is
    // as the row above it: a stretch of 16 pixels like the one above takes its numbers.
    Palette palette;
    constexpr std::size_t kStretch = 16;
    std::vector<std::uint8_t> indices(w * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* above =
            y > 0 ? reinterpret_cast<const QRgb*>(image.constScanLine(y - 1)) : nullptr;
        std::uint8_t* out = indices.data() + static_cast<std::size_t>(y) * w;
        std::size_t x = 0;
        while (x < w) {
            if (above != nullptr && x + kStretch <= w &&
                std::memcmp(row + x, above + x, kStretch * sizeof(QRgb)) == 0) {
                std::memcpy(out + x, out + x - w, kStretch);
                x += kStretch;
                continue;
            }
            for (const std::size_t end = std::min(x + kStretch, w); x < end; ++x) {
                // Opaque: RGB32 keeps 0xFF in the alpha byte, which the file does not carry.
                const int index = palette.IndexOf(row[x] | 0xFF000000u);
                if (index < 0) return std::nullopt;
                out[x] = static_cast<std::uint8_t>(index);
            }
        }
    }
    const std::size_t count = palette.Colours().size();
    const int depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
    const std::size_t perByte = static_cast<std::size_t>(8 / depth);
    const std::size_t rowBytes = (w + perByte - 1) / perByte;

    // The rows as PNG filters them: a filter byte (0, none: a palette's numbers are no
    // quantities to predict) and the numbers packed from the high bits down.
    std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = indices.data() + static_cast<std::size_t>(y) * w;
        std::uint8_t* out = raw.data() + static_cast<std::size_t>(y) * (rowBytes + 1) + 1;
        switch (depth) {
            case 1:
                PackRow<1>(in, w, out);
                break;
            case 2:
                PackRow<2>(in, w, out);
                break;
            case 4:
                PackRow<4>(in, w, out);
                break;
            default:
                std::memcpy(out, in, w);
        }
    }

    QByteArray colours;
    for (const QRgb c : palette.Colours()) {
        const char rgb[3] = {static_cast<char>(qRed(c)), static_cast<char>(qGreen(c)),
                             static_cast<char>(qBlue(c))};
        colours.append(rgb, 3);
    }
    return PngFile(image, depth, 3, colours, raw, kLevel);
}

std::optional<QByteArray> TruecolourPng(const QImage& image) {
    if (image.format() != QImage::Format_RGB32 || image.isNull()) return std::nullopt;
    const auto w = static_cast<std::size_t>(image.width());
    const int height = image.height();
    const std::size_t rowBytes = 3 * w;
    // Each row less the row above, byte by byte ("up"): a row like the one above is zeros, and
    // so is most of a page of text on white.
    std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> above(rowBytes, 0);
    std::vector<std::uint8_t> rgb(rowBytes);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (std::size_t x = 0; x < w; ++x) {
            rgb[3 * x] = static_cast<std::uint8_t>(qRed(row[x]));
            rgb[3 * x + 1] = static_cast<std::uint8_t>(qGreen(row[x]));
            rgb[3 * x + 2] = static_cast<std::uint8_t>(qBlue(row[x]));
        }
        std::uint8_t* out = raw.data() + static_cast<std::size_t>(y) * (rowBytes + 1);
        out[0] = 2;  // up
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i + 1] = static_cast<std::uint8_t>(rgb[i] - above[i]);
        std::swap(rgb, above);
    }
    return PngFile(image, 8, 2, QByteArray(), raw, kLevel);
}

}  // namespace platform
