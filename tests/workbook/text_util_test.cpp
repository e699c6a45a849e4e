// Encodings, numbers and dates in the forms the files write them.

#include "workbook/text_util.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

using namespace workbook::detail;

// Walks the upper half of the code page byte by byte and takes iconv's answer as the expected
// text, so no second table has to be kept here.
TEST(TextUtil, Cp1251TableMatchesTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int c = 0x80; c <= 0xFF; ++c) {
        if (c == 0x98) continue;  // not defined in the code page
        char in = static_cast<char>(c);
        char out[8] = {};
        // iconv moves both pointers and lowers both counts, so they are set anew for each byte.
        // Afterwards outPtr stands just past the output, which bounds the expected string.
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << c;
        EXPECT_EQ(Cp1251ToUtf8(std::string(1, in)), std::string(out, outPtr)) << "byte " << c;
    }
    iconv_close(cd);
    // The undefined byte must become U+FFFD, the replacement character, rather than vanish.
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
    EXPECT_EQ(CodePageToUtf8("caf\xE9", 1252), "café");
}

TEST(TextUtil, Utf8Validity) {
    EXPECT_TRUE(IsValidUtf8("Глубина, m, \xF0\x9F\x98\x80"));
    // In order: an overlong slash, the surrogate U+D800, a lead byte alone, a three-byte sequence
    // cut after two, a value above U+10FFFF, a stray continuation byte.
    for (const char* bad :
         {"\xC0\xAF", "\xED\xA0\x80", "\xD0", "a\xE2\x82", "\xF5\x80\x80\x80", "\x80"}) {
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    }
    // The length is given because the text holds zero bytes. Units D83D DE00 join into U+1F600;
    // the lone D800 after them becomes U+FFFD.
    EXPECT_EQ(Utf16LeToUtf8(std::string("\x3D\xD8\x00\xDE\x00\xD8", 6)),
              "\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(TextUtil, Decimals) {
    const std::pair<const char*, double> good[] = {
        {"12.5", 12.5}, {"1E-007", 1e-07}, {"1.5E+020", 1.5e20},
        {" -3 ", -3},   {"+5", 5},         {".5", 0.5},
    };
    // Exact equality: an empty result fails too, since an empty optional never equals a number.
    for (const auto& [text, v] : good) EXPECT_EQ(ParseDecimal(text), v) << text;
    for (const char* bad :
         {"", "1,5", "inf", "nan", "-inf", "1e400", "0x10", "1.5.2", "e5", "--1"}) {
        EXPECT_FALSE(ParseDecimal(bad).has_value()) << bad;
    }
}

// Short decimals take a quicker road than from_chars; they must give the very same bits,
// negative zero included, and every other form must still go to from_chars.
TEST(TextUtil, ShortDecimalsGiveFromCharsBits) {
    // Compared as bits because == holds 0.0 and -0.0 equal.
    auto bitsOf = [](double v) { return std::bit_cast<uint64_t>(v); };
    auto check = [&](const std::string& text) {
        double expected = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        const auto got = ParseDecimal(text);
        // When from_chars fails or stops before the end of the text, ParseDecimal must refuse it
        // as well.
        if (ec != std::errc() || end != text.data() + text.size()) {
            EXPECT_FALSE(got.has_value()) << text;
            return;
        }
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(bitsOf(*got), bitsOf(expected)) << text;
    };
    // 9007199254740993 is 2^53 + 1, which no double holds, so it shows whether rounding agrees.
    for (const char* text : {"0",
                             "-0",
                             "0.0",
                             "-0.000",
                             "1.39",
                             "0.1",
                             "0.3",
                             "9007199254740993",
                             "123456789012345",
                             "1234567890123456",
                             "0.1234567890123456789012",
                             "1.00000000000000000000001",
                             "00012.50",
                             "999999999999999.9",
                             "5e-324",
                             "1.",
                             "-1.",
                             "1e5",
                             "4.35",
                             "2.675"}) {
        check(text);
    }
    // A fixed seed repeats the same texts on every run, so a failure can be reproduced.
    std::mt19937_64 random(20261231);
    for (int i = 0; i < 200000; ++i) {
        // Up to 8 digits before the point and 17 after, 25 in all: more than a double can hold
        // exactly. A count of 0 still writes one leading digit.
        const int whole = static_cast<int>(random() % 9);
        const int after = static_cast<int>(random() % 18);
        std::string text = random() % 4 == 0 ? "-" : "";
        for (int d = 0; d < std::max(whole, 1); ++d) text += static_cast<char>('0' + random() % 10);
        if (after > 0) {
            text += '.';
            for (int d = 0; d < after; ++d) text += static_cast<char>('0' + random() % 10);
        }
        check(text);
    }
}

TEST(TextUtil, DatesAreDaysSince18991230) {
    // Day 0 is 1899-12-30, so 1900-01-01 is 2; 10:30 is 10.5 / 24 = 0.4375. A zone suffix leaves
    // the written clock time unchanged, and a time alone gives just the fraction.
    const std::pair<const char*, double> good[] = {
        {"1899-12-30", 0},
        {"1900-01-01", 2},
        {"2024-03-15", 45366},
        {"2024-03-15T10:30:00", 45366.4375},
        {"2024-03-15 10:30", 45366.4375},
        {"2024-03-15T10:30:00Z", 45366.4375},
        {"2024-03-15T10:30:00+03:00", 45366.4375},
        {"2024-03-15T00:00:00.5", 45366 + 0.5 / 86400},
        {"10:30:00", 0.4375},
        {"1800-01-01", -36522},
    };
    for (const auto& [text, v] : good) EXPECT_EQ(ParseIsoDateTime(text), v) << text;
    for (const char* bad : {"2024-13-01", "2024-03-32", "15.03.2024", "2024-3-15",
                            "2024-03-15T25:00", "2024-03-15x"}) {
        EXPECT_FALSE(ParseIsoDateTime(bad).has_value()) << bad;
    }
}

TEST(TextUtil, DurationsAreFractionsOfADay) {
    const std::pair<const char*, double> good[] = {
        {"PT10H30M00S", 0.4375}, {"-PT12H", -0.5},    {"P1DT6H", 1.25},
        {"PT36H", 1.5},          {"PT43.2S", 0.0005},
    };
    for (const auto& [text, v] : good) {
        const auto d = ParseIsoDuration(text);
        ASSERT_TRUE(d.has_value()) << text;
        // 43.2 / 86400 has no exact binary form, hence a tolerance here.
        EXPECT_NEAR(*d, v, 1e-15) << text;
    }
    // Years and months have no fixed length in days, so they are refused, as is a duration without
    // any component.
    for (const char* bad : {"", "P", "PT", "P1Y", "P1M", "T10H", "PT10X"}) {
        EXPECT_FALSE(ParseIsoDuration(bad).has_value()) << bad;
    }
}

TEST(TextUtil, OoxmlEscapes) {
    EXPECT_EQ(DecodeOoxmlEscapes("a_x000D__x000A_b"), "a\r\nb");
    // _x005F_ stands for the underscore itself. Its output must not be decoded again, or the
    // result would be "A".
    EXPECT_EQ(DecodeOoxmlEscapes("_x005F_x0041_"), "_x0041_");
    // Two escapes holding a surrogate pair must merge into one character, U+1F600.
    EXPECT_EQ(DecodeOoxmlEscapes("_xD83D__xDE00_"), "\xF0\x9F\x98\x80");
    // Anything but four hex digits between "_x" and "_" stays as written.
    EXPECT_EQ(DecodeOoxmlEscapes("_x12G4_ _x12_ x_"), "_x12G4_ _x12_ x_");
    EXPECT_EQ(DecodeOoxmlEscapes("_x0416_"), "Ж");
}

}  // namespace
