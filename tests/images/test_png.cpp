// PNG encoding: the file reads back with a real decoder, in the stated
// colour type and size, and encoder errors come back as text.
#include <gtest/gtest.h>

#include "core/images/images.hpp"
#include "tests/images/png_reader.hpp"

using namespace murvo;

TEST(EncodePng, RoundTripsGrayAndRgb) {
    struct Case {
        std::uint32_t width, height;
        int channels;
    };
    // Wider than libpng's default user limit of a million pixels, which
    // only applies to reading.
    const Case cases[] = {{1, 1, 1}, {3, 2, 1}, {1, 1, 3}, {5, 7, 3}, {1000, 1, 3}, {1, 1000, 1}, {1000001, 1, 1}};
    for (const Case& c : cases) {
        std::string samples(std::size_t(c.width) * c.height * std::size_t(c.channels), '\0');
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = char((i * 37 + 11) & 0xff);
        std::string error;
        auto png = encode_png(reinterpret_cast<const unsigned char*>(samples.data()), c.width,
                              c.height, c.channels, error);
        ASSERT_TRUE(png) << error;
        auto back = test::read_png(*png);
        ASSERT_TRUE(back) << c.width << "x" << c.height;
        EXPECT_EQ(back->width, c.width);
        EXPECT_EQ(back->height, c.height);
        EXPECT_EQ(back->bit_depth, 8);
        EXPECT_EQ(back->colour_type, c.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(back->interlace, PNG_INTERLACE_NONE);
        EXPECT_EQ(back->pixels, samples);
        // The checking decoder is not blind: a cut file is refused.
        EXPECT_FALSE(test::read_png(png->substr(0, png->size() - 13)));
    }
}

TEST(EncodePng, EncoderErrorsBecomeText) {
    struct Case {
        std::uint32_t width, height;
        int channels;
        const char* error_part;
    };
    // libpng refuses these in its header checks, before any row is read,
    // so no sample buffer is needed.
    const Case cases[] = {
        {0, 1, 1, "Invalid IHDR data"},
        {1, 0, 3, "Invalid IHDR data"},
        {0x80000000u, 1, 1, "Invalid IHDR data"},
        {1, 0x80000000u, 3, "Invalid IHDR data"},
        {1, 1, 2, "channel"},
        {1, 1, 4, "channel"},
    };
    const unsigned char pixel[4] = {};
    for (const Case& c : cases) {
        std::string error;
        auto png = encode_png(pixel, c.width, c.height, c.channels, error);
        EXPECT_FALSE(png) << c.width << "x" << c.height;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
}

TEST(EncodePng, EncoderStaysUsableAfterAnError) {
    // An error path must release everything: repeat failures and successes.
    const unsigned char pixel[3] = {1, 2, 3};
    for (int i = 0; i < 50; ++i) {
        std::string error;
        EXPECT_FALSE(encode_png(pixel, 0, 1, 3, error));
        auto png = encode_png(pixel, 1, 1, 3, error);
        ASSERT_TRUE(png);
        EXPECT_EQ(test::read_png(*png)->pixels, std::string("\x01\x02\x03", 3));
    }
}
