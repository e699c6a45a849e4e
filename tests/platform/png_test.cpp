// PNG files with a palette: the bit depth the colours need, every pixel back as it was, and
// the pictures they are not for; truecolour files of any colours.
#include "platform/png.h"

#include <gtest/gtest.h>

#include <optional>

using platform::PalettePng;

namespace {

// A picture of `colours` colours, `width` wide (not a whole number of bytes at 1, 2 or 4 bits
// a pixel), with each colour in runs of every length and rows repeating the one above.
QImage Picture(int colours, int width = 29, int height = 11) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const int from = y % 4 == 3 ? y - 1 : y;  // every fourth row repeats the one above
        for (int x = 0; x < width; ++x) {
            const int c = (x / (1 + from % 3) + 7 * from) % colours;
            image.setPixel(x, y, qRgb(c * 37 % 256, c, 255 - c / 2));
        }
    }
    return image;
}

// The bit depth and colour type in the header, which comes first.
std::pair<int, int> DepthAndType(const QByteArray& png) {
    return {static_cast<unsigned char>(png.at(24)), static_cast<unsigned char>(png.at(25))};
}

// The number of colours in the palette chunk.
int PaletteSize(const QByteArray& png) {
    const qsizetype at = png.indexOf("PLTE");
    if (at < 4) return 0;
    const auto* length = reinterpret_cast<const uchar*>(png.constData() + at - 4);
    return static_cast<int>((length[0] << 24 | length[1] << 16 | length[2] << 8 | length[3]) / 3);
}

QImage Decoded(const QByteArray& png) { return QImage::fromData(png, "png"); }

TEST(PalettePng, TakesTheSmallestDepthAndGivesBackEveryPixel) {
    struct Case {
        int colours;
        int depth;
    };
    const Case cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {16, 4}, {17, 8}, {256, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        // 256 colours need rows long enough to show them all.
        const QImage picture = Picture(c.colours, c.colours > 100 ? 301 : 29);
        const std::optional<QByteArray> png = PalettePng(picture);
        ASSERT_TRUE(png.has_value());
        EXPECT_EQ(DepthAndType(*png), std::make_pair(c.depth, 3));
        const QImage back = Decoded(*png);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(PaletteSize(*png), c.colours);
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
    }
}

TEST(PalettePng, LeavesOtherPicturesToTheTruecolourWriter) {
    QImage many(17, 17, QImage::Format_RGB32);  // 289 colours
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) many.setPixel(x, y, qRgb(x, y, 0));
    QImage seeThrough(4, 4, QImage::Format_ARGB32);
    seeThrough.fill(qRgba(10, 20, 30, 128));
    EXPECT_FALSE(PalettePng(many));
    EXPECT_FALSE(PalettePng(seeThrough));
    EXPECT_FALSE(PalettePng(QImage()));
    // 256 colours still go, whatever comes after the 256th in the same run.
    many.fill(Qt::white);
    for (int i = 0; i < 255; ++i) many.setPixel(i % 17, i / 17, qRgb(i, 1, 2));
    EXPECT_TRUE(PalettePng(many));
    many.setPixel(16, 16, qRgb(3, 4, 5));
    EXPECT_FALSE(PalettePng(many));
}

TEST(TruecolourPng, GivesBackEveryPixelOfAnyColours) {
    QImage picture(301, 23, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, y % 5 == 4 ? picture.pixel(x, y - 1) : qRgb(x, y * 11, x ^ y));
    picture.setDotsPerMeterX(11811);
    picture.setDotsPerMeterY(11811);
    const std::optional<QByteArray> png = platform::TruecolourPng(picture);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(DepthAndType(*png), std::make_pair(8, 2));
    const QImage back = Decoded(*png);
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(back.dotsPerMeterX(), 11811);
    EXPECT_FALSE(platform::TruecolourPng(QImage(4, 4, QImage::Format_ARGB32)));
}

TEST(PalettePng, KeepsTheResolution) {
    QImage picture = Picture(3);
    picture.setDotsPerMeterX(11811);  // 300 dpi
    picture.setDotsPerMeterY(3780);
    const QImage back = Decoded(*PalettePng(picture));
    EXPECT_EQ(back.dotsPerMeterX(), 11811);
    EXPECT_EQ(back.dotsPerMeterY(), 3780);
    EXPECT_EQ(back.size(), picture.size());
}

}  // namespace
