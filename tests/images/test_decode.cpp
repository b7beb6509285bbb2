// Decoding one image source: pass-through codecs, the sample path with its
// conversions, and every reason an image stays undecoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/images/images.hpp"
#include "tests/images/png_reader.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;

namespace {

// Only the fields given here are set. Bits, filters, has_mask and the palette keep their defaults,
// which decode_image takes as plain unfiltered 8-bit samples: a 2x2 gray image needs exactly 4
// bytes. Tests that want another depth or a filter change the result afterwards.
ImageSource source(ImageColour colour, std::uint32_t w, std::uint32_t h, std::string data) {
    ImageSource s;
    s.name = "Im0";
    s.colour = colour;
    s.width = w;
    s.height = h;
    s.data = std::move(data);
    return s;
}

// The index bytes go into data and the palette is kept apart as raw bytes, read in palette_colour.
// The height defaults to 1 so that a short case is a single row with one pixel per index.
ImageSource indexed(ImageColour palette_colour, std::string palette, std::string indices,
                    std::uint32_t w, std::uint32_t h = 1) {
    ImageSource s = source(ImageColour::Indexed, w, h, std::move(indices));
    s.palette = std::move(palette);
    s.palette_colour = palette_colour;
    return s;
}

// Takes ints so that values above 127 can be written without a narrowing error, and appends them
// one by one so that zero bytes survive. A string literal with a zero in it would be cut off there
// when turned into a std::string.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(char(v));
    return out;
}

// The decoded PNG's pixels, after checking what every PNG outcome shares.
test::DecodedPng png_of(const ImageOutcome& o, int channels) {
    // These are EXPECT checks because the function returns a value, and gtest's ASSERT macros
    // return from a void function only.
    EXPECT_TRUE(o.decoded) << o.reason;
    EXPECT_EQ(o.format, ImageFormat::png);
    auto png = test::read_png(o.data);
    EXPECT_TRUE(png) << "not a PNG a decoder accepts";
    // Without this return the checks below would dereference an empty result. The caller gets an
    // empty image, so its own pixel comparison fails as well.
    if (!png) return {};
    EXPECT_EQ(png->width, o.width);
    EXPECT_EQ(png->height, o.height);
    EXPECT_EQ(png->channels, channels);
    // Indexed and CMYK sources are held to this too: the PNG is plain gray or RGB, never a palette
    // image and never one with alpha.
    EXPECT_EQ(png->colour_type, channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png->bit_depth, 8);
    EXPECT_EQ(png->interlace, PNG_INTERLACE_NONE);
    return *png;
}

// Binary mode keeps the bytes free of newline translation. A file that can't be opened gives an
// empty string, not an error, so the caller has to notice it when loading the document.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The page's image stream named `name`, to compare with what was collected.
pdf::Obj image_stream(const pdf::Document& doc, std::uint32_t page, const std::string& name) {
    auto object = page_object(doc, page);
    // A missing page and an unknown name both end in a default object. Only the page's own XObject
    // dictionary is searched, not those of forms nested in it; the resources may come from a
    // parent node of the page tree, hence inherited().
    if (!object.ok()) return {};
    for (auto& [key, value] : inherited(object.value(), "/Resources").get("/XObject").entries())
        if (key == name) return value;
    return {};
}

}  // namespace

TEST(DecodeImage, PassesJpegAndJpeg2000Through) {
    struct Case {
        std::vector<std::string> filters;
        ImageFormat format;
    };
    // DCT is the short filter name PDF allows beside DCTDecode. In the third case the Flate layer
    // counts as already undone, so the data is expected to come out as it went in.
    const Case cases[] = {
        {{"DCTDecode"}, ImageFormat::jpg},
        {{"DCT"}, ImageFormat::jpg},
        {{"FlateDecode", "DCTDecode"}, ImageFormat::jpg},
        {{"JPXDecode"}, ImageFormat::jp2},
    };
    for (const Case& c : cases) {
        // The data is passed on as it is, with the dictionary's size, even
        // though it is no valid image: it is never decoded here.
        ImageSource s = source(ImageColour::Rgb, 640, 480, bytes({0xff, 0xd8, 0xff, 0x00, 0x42}));
        s.filters = c.filters;
        // PDF has no 3-bit depth, and 640x480 RGB would need 921600 sample bytes where 5 are
        // given. Neither the depth check nor the length check may stop a pass-through image.
        s.bits = 3;
        s.has_mask = true;
        ImageOutcome o = decode_image(s);
        ASSERT_TRUE(o.decoded) << o.reason;
        EXPECT_EQ(o.format, c.format);
        EXPECT_EQ(o.data, s.data);
        EXPECT_EQ(o.name, "Im0");
        EXPECT_EQ(o.width, 640u);
        EXPECT_EQ(o.height, 480u);
        // The mask shows up only as this flag; the data compared above is the same with or without
        // it.
        EXPECT_TRUE(o.dropped_transparency);
    }
}

// Each source fails for one expected reason, and some break two rules at once to pin the order of
// the checks. Reasons are compared in full, so their wording and their numbers are part of what
// callers can rely on.
TEST(DecodeImage, UndecodedReasons) {
    struct Case {
        const char* what;
        ImageSource s;
        const char* reason;
    };
    // Takes the source by value and returns the changed copy, so that a table row can adjust a
    // field inside its initialiser.
    auto with = [](ImageSource s, auto change) {
        change(s);
        return s;
    };
    // The largest 32-bit size. Squared it is 18446744065119617025, which still fits in 64 bits, so
    // the gray case is reported as truncated. Three times that does not fit, so the RGB case must
    // report an overflow instead of a wrapped, small byte count.
    const std::uint32_t big = 0xffffffffu;
    // The CCF row has no data and still names the filter, so filters come before length; likewise
    // depth comes before colour. For CMYK, 2^31 x (2^31 - 1) x 4 is 2^64 - 2^33 and fits, while
    // 2^31 x 2^31 x 4 is exactly 2^64 and overflows. Zero width needs no bytes, so it passes the
    // length check and is refused by the PNG encoder, whose message is carried in the reason.
    Case cases[] = {
        {"JBIG2", with(source(ImageColour::Gray, 2, 2, "xxxx"), [](auto& s) { s.filters = {"JBIG2Decode"}; }),
         "JBIG2Decode is not decoded"},
        {"CCITT", with(source(ImageColour::Gray, 2, 2, "xxxx"), [](auto& s) { s.filters = {"CCITTFaxDecode"}; }),
         "CCITTFaxDecode is not decoded"},
        {"CCF after Flate", with(source(ImageColour::Gray, 2, 2, ""), [](auto& s) { s.filters = {"FlateDecode", "CCF"}; }),
         "CCF is not decoded"},
        {"1-bit", with(source(ImageColour::Gray, 8, 1, "x"), [](auto& s) { s.bits = 1; }),
         "1-bit samples are not yet unpacked"},
        {"16-bit", with(source(ImageColour::Rgb, 1, 1, "xxxxxx"), [](auto& s) { s.bits = 16; }),
         "16-bit samples are not yet unpacked"},
        {"bits before colour", with(source(ImageColour::Unresolved, 1, 1, "x"), [](auto& s) { s.bits = 4; }),
         "4-bit samples are not yet unpacked"},
        {"gray short", source(ImageColour::Gray, 2, 2, "abc"),
         "truncated: 3 sample bytes for a 2x2 image needing 4"},
        {"rgb short", source(ImageColour::Rgb, 3, 2, std::string(17, 'x')),
         "truncated: 17 sample bytes for a 3x2 image needing 18"},
        {"gray huge", source(ImageColour::Gray, big, big, "x"),
         "truncated: 1 sample bytes for a 4294967295x4294967295 image needing 18446744065119617025"},
        {"rgb overflow", source(ImageColour::Rgb, big, big, "x"), "image dimensions overflow"},
        {"cmyk short", source(ImageColour::Cmyk, 2, 1, std::string(7, 'x')),
         "truncated: 7 sample bytes for a 2x1 CMYK image needing 8"},
        {"cmyk at the bound", source(ImageColour::Cmyk, 0x80000000u, 0x7fffffffu, ""),
         "truncated: 0 sample bytes for a 2147483648x2147483647 CMYK image needing 18446744065119617024"},
        {"cmyk overflow", source(ImageColour::Cmyk, 0x80000000u, 0x80000000u, ""), "image dimensions overflow"},
        {"indexed without palette", source(ImageColour::Indexed, 1, 1, "x"), "indexed image with no palette"},
        {"palette unresolved", indexed(ImageColour::Unresolved, "abc", "x", 1),
         "palette in an unresolved colour space"},
        {"index bytes short", indexed(ImageColour::Rgb, "abc", "xy", 3),
         "truncated: 2 index bytes for a 3x1 image"},
        {"palette of indices", indexed(ImageColour::Indexed, "abc", "x", 1), "indexed image with no palette"},
        {"unresolved", source(ImageColour::Unresolved, 1, 1, "x"), "unresolved colour space"},
        {"zero width", source(ImageColour::Gray, 0, 1, ""), "PNG encoding failed: Invalid IHDR data"},
    };
    for (const Case& c : cases) {
        ImageOutcome o = decode_image(c.s);
        EXPECT_FALSE(o.decoded) << c.what;
        EXPECT_EQ(o.reason, c.reason) << c.what;
        // An undecoded outcome carries no partial data, even when the failure comes as late as the
        // encoder.
        EXPECT_TRUE(o.data.empty()) << c.what;
        EXPECT_FALSE(o.dropped_transparency) << c.what;
    }
}

TEST(DecodeImage, GrayAndRgbSamples) {
    // Longer data than needed: the tail is ignored.
    ImageOutcome gray = decode_image(source(ImageColour::Gray, 2, 2, bytes({0, 85, 170, 255, 9, 9})));
    // Gray samples are copied byte for byte, row after row, with no scaling; 2x2 takes the first
    // four bytes.
    EXPECT_EQ(png_of(gray, 1).pixels, bytes({0, 85, 170, 255}));
    EXPECT_EQ(gray.name, "Im0");
    EXPECT_EQ(gray.width, 2u);
    EXPECT_EQ(gray.height, 2u);
    EXPECT_FALSE(gray.dropped_transparency);

    ImageSource s = source(ImageColour::Rgb, 2, 1, bytes({255, 0, 0, 0, 0, 255}));
    s.filters = {"FlateDecode"};  // already undone by the reader
    s.has_mask = true;
    ImageOutcome rgb = decode_image(s);
    // RGB samples are already in PNG order, so the source data itself is the expected result. The
    // mask adds no fourth channel: png_of still wants three.
    EXPECT_EQ(png_of(rgb, 3).pixels, s.data);
    EXPECT_TRUE(rgb.dropped_transparency);
}

TEST(DecodeImage, CmykBecomesRgb) {
    struct Case {
        std::string cmyk, rgb;
    };
    // Each channel is (255 - ink) * (255 - black) / 255 in whole numbers. With inks 100, 200, 0
    // and black 50, green is 55 * 205 / 255 = 44.2, cut to 44, and blue is 255 * 205 / 255 = 205.
    const Case cases[] = {
        {bytes({0, 0, 0, 0}), bytes({255, 255, 255})},
        {bytes({255, 0, 0, 0}), bytes({0, 255, 255})},
        {bytes({0, 0, 0, 255}), bytes({0, 0, 0})},
        {bytes({0, 128, 255, 0}), bytes({255, 127, 0})},
        // (255 - 100) * (255 - 50) / 255 = 124.6..., truncated.
        {bytes({100, 200, 0, 50}), bytes({124, 44, 205})},
    };
    for (const Case& c : cases) {
        ImageOutcome o = decode_image(source(ImageColour::Cmyk, 1, 1, c.cmyk));
        EXPECT_EQ(png_of(o, 3).pixels, c.rgb);
    }
    // Several pixels and rows keep their order.
    std::string cmyk = bytes({0, 0, 0, 0, 255, 255, 255, 255, 0, 255, 0, 0, 0, 0, 255, 0});
    // White, black, magenta and yellow, so a swapped pixel, row or channel would show. The second
    // pixel has every ink at 255 and gives 0 * 0 / 255 = 0 in each channel.
    ImageOutcome o = decode_image(source(ImageColour::Cmyk, 2, 2, cmyk));
    EXPECT_EQ(png_of(o, 3).pixels, bytes({255, 255, 255, 0, 0, 0, 255, 0, 255, 255, 255, 0}));
}

TEST(DecodeImage, PaletteExpansion) {
    struct Case {
        const char* what;
        ImageColour palette_colour;
        std::string palette, indices;
        // Follows the palette's colour: 1 for a gray palette, 3 for RGB and for CMYK, which is
        // converted.
        int channels;
        std::string pixels;
    };
    // An index with no whole entry behind it is not an error. Five RGB bytes hold one full entry,
    // so index 1 gives black and not 40, 50, 0. An empty RGB palette therefore decodes to black
    // too.
    const Case cases[] = {
        {"rgb, index past the end", ImageColour::Rgb, bytes({0, 0, 0, 255, 255, 255}), bytes({0, 1, 2}), 3,
         bytes({0, 0, 0, 255, 255, 255, 0, 0, 0})},
        {"rgb, partial last entry", ImageColour::Rgb, bytes({10, 20, 30, 40, 50}), bytes({1, 0}), 3,
         bytes({0, 0, 0, 10, 20, 30})},
        {"gray", ImageColour::Gray, bytes({7, 200}), bytes({1, 0, 255}), 1, bytes({200, 7, 0})},
        // A CMYK palette is converted; a missing entry is CMYK zero, white.
        {"cmyk", ImageColour::Cmyk, bytes({0, 0, 0, 0, 255, 0, 0, 0}), bytes({1, 0, 9}), 3,
         bytes({0, 255, 255, 255, 255, 255, 255, 255, 255})},
        {"empty palette", ImageColour::Rgb, "", bytes({0}), 3, bytes({0, 0, 0})},
    };
    for (const Case& c : cases) {
        // The four extra bytes must be ignored, since the width is the count of real indices and
        // the height is 1.
        ImageSource s = indexed(c.palette_colour, c.palette, c.indices + "tail", c.indices.size());
        ImageOutcome o = decode_image(s);
        EXPECT_EQ(png_of(o, c.channels).pixels, c.pixels) << c.what;
    }
    // All 256 indices of a full palette.
    std::string palette, indices, expected;
    // The indices run backwards against the palette, so an index mistaken for a position would
    // show. At i = 10 the index is 245 and the pixel is 245, 10, 122. Indices above 127 also check
    // that bytes are read as unsigned.
    for (int i = 0; i < 256; ++i) {
        palette += bytes({i, 255 - i, i / 2});
        indices.push_back(char(255 - i));
        expected += bytes({255 - i, i, (255 - i) / 2});
    }
    ImageOutcome o = decode_image(indexed(ImageColour::Rgb, palette, indices, 16, 16));
    EXPECT_EQ(png_of(o, 3).pixels, expected);
}

TEST(DecodeImage, RefusesConversionsPastTheMemoryBound) {
    // 90 million index bytes would expand to 270 million RGB bytes.
    ImageSource s = indexed(ImageColour::Rgb, bytes({1, 2, 3}), std::string(90'000'000, '\0'), 10000, 9000);
    // There are exactly as many index bytes as pixels, so the truncation check passes and only the
    // size of the converted result can stop the image.
    ImageOutcome o = decode_image(s);
    EXPECT_FALSE(o.decoded);
    // The limit is read from max_converted_bytes, so the test follows a change to it as long as it
    // stays below 270000000.
    EXPECT_EQ(o.reason, "image too large to convert: 10000x9000 needs 270000000 bytes, more than " +
                            std::to_string(max_converted_bytes));
}

TEST(DecodeImage, FilesFromRealProducers) {
    // tests/images/data/README.md says how each file was made.
    auto rgb = [](std::uint32_t x, std::uint32_t y) { return bytes({int(x * 20), int(y * 30), int(x * y * 7 % 256)}); };
    // Recomputes a 40-entry palette image. At x = 11, y = 7 the entry is 95 % 40 = 15, giving 90,
    // 165 and 555 % 256 = 43.
    auto palette = [](std::uint32_t x, std::uint32_t y) {
        int i = int((x + 12 * y) % 40);
        return bytes({6 * i, 255 - 6 * i, 37 * i % 256});
    };
    // The expected colour comes from cmyk_to_rgb itself, so this case checks how samples are read
    // and ordered. The arithmetic is pinned by the CmykBecomesRgb test.
    auto cmyk = [](std::uint32_t x, std::uint32_t y) {
        const unsigned char c[4] = {static_cast<unsigned char>(x * 20), static_cast<unsigned char>(y * 30),
                                    static_cast<unsigned char>(x * y * 3 % 256),
                                    static_cast<unsigned char>((x + y) * 10)};
        unsigned char out[3];
        cmyk_to_rgb(c, 1, out);
        return std::string(reinterpret_cast<char*>(out), 3);
    };
    using Pixel = std::function<std::string(std::uint32_t, std::uint32_t)>;
    // The two nullable fields choose the path: a pixel function means a PNG to compare, a reason
    // means an undecoded image, and neither means a JPEG passed through.
    struct Case {
        const char* file;
        Pixel pixel;            // empty: passed through or undecoded
        bool mask;
        const char* reason;     // undecoded
    };
    const Case cases[] = {
        {"img2pdf_rgb_predictor.pdf", rgb, false, nullptr},
        {"img2pdf_indexed.pdf", palette, false, nullptr},
        {"imagemagick_smask.pdf", rgb, true, nullptr},
        {"tiff2pdf_cmyk.pdf", cmyk, false, nullptr},
        {"img2pdf_cmyk_jpeg.pdf", nullptr, false, nullptr},
        {"img2pdf_1bit.pdf", nullptr, false, "1-bit samples are not yet unpacked"},
    };
    const auto dir = std::filesystem::path(MURVO_SOURCE_DIR) / "tests" / "images" / "data";
    for (const Case& c : cases) {
        auto doc = pdf::Document::load_bytes(read_file(dir / c.file));
        ASSERT_TRUE(doc.ok()) << c.file;
        auto sources = collect_images(doc.value(), 1);
        ASSERT_TRUE(sources.ok()) << c.file;
        // Must stop the test, because the next line takes element 0 and keeps a reference into
        // this vector.
        ASSERT_EQ(sources.value().size(), 1u) << c.file;
        const ImageSource& s = sources.value()[0];
        ImageOutcome o = decode_image(s);
        if (c.reason) {
            EXPECT_FALSE(o.decoded) << c.file;
            EXPECT_EQ(o.reason, c.reason) << c.file;
            continue;
        }
        ASSERT_TRUE(o.decoded) << c.file << ": " << o.reason;
        EXPECT_EQ(o.width, 12u) << c.file;
        EXPECT_EQ(o.height, 8u) << c.file;
        EXPECT_EQ(o.dropped_transparency, c.mask) << c.file;
        if (!c.pixel) {
            EXPECT_EQ(o.format, ImageFormat::jpg) << c.file;
            // Comparing with the raw stream works only while the JPEG filter is the stream's sole
            // filter. The corpus test below handles filters in front of it.
            EXPECT_EQ(o.data, image_stream(doc.value(), 1, s.name).raw()) << c.file;
            continue;
        }
        std::string expected;
        // Rows outside and columns inside, the order in which the PNG reader returns pixels.
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 12; ++x) expected += c.pixel(x, y);
        EXPECT_EQ(png_of(o, 3).pixels, expected) << c.file;
    }
}

TEST(DecodeImage, CorpusImagesDecodeOrKeepAReason) {
    const std::string corpus = test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not found (set MURVO_CORPUS or put it at ../shared/corpus)";
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (auto& entry : fs::recursive_directory_iterator(corpus))
        if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes runs and their failure output
    // repeatable.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        auto doc = open_document(file.string());
        if (!doc.ok()) continue;  // a clean error is all a broken file owes us
        for (const PageEntry& page : page_list(doc.value())) {
            auto sources = collect_images(doc.value(), page.number);
            ASSERT_TRUE(sources.ok()) << file;
            for (const ImageSource& s : sources.value()) {
                const std::string where = file.filename().string() + " page " + std::to_string(page.number) + " " + s.name;
                ImageOutcome o = decode_image(s);
                if (!o.decoded) {
                    // The corpus has no table of expected failures, so any reason will do as long
                    // as there is one.
                    EXPECT_FALSE(o.reason.empty()) << where;
                    continue;
                }
                EXPECT_EQ(o.width, s.width) << where;
                EXPECT_EQ(o.height, s.height) << where;
                if (o.format == ImageFormat::png) {
                    auto png = test::read_png(o.data);
                    ASSERT_TRUE(png) << where;
                    EXPECT_EQ(png->width, s.width) << where;
                    EXPECT_EQ(png->height, s.height) << where;
                } else {
                    // Passed through: the codec's bytes exactly as the file
                    // holds them once general filters in front are undone.
                    const pdf::Obj stream = image_stream(doc.value(), page.number, s.name);
                    const auto codec = stream.decoded_before_last_filter();
                    // For FlateDecode followed by DCTDecode this expects the bytes after Flate and
                    // before DCT. If that step gives nothing, the raw stream is expected instead.
                    EXPECT_EQ(o.data, codec ? codec : stream.raw()) << where;
                    // Files in the "broken" directory still have to pass the byte comparison
                    // above. They are excused only from starting with the JPEG marker, as their
                    // damage may have hit it.
                    const bool damaged_on_purpose = file.parent_path().filename() == "broken";
                    if (o.format == ImageFormat::jpg && !damaged_on_purpose) {
                        ASSERT_GE(o.data.size(), 2u) << where;
                        EXPECT_EQ(o.data.substr(0, 2), "\xFF\xD8") << where << ": not a JPEG file";
                    }
                }
            }
        }
    }
}
