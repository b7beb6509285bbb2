// Collecting a page's image XObjects: which entries count, their filters,
// data, bits, colour, palette and mask, from small hand-built PDFs.
#include <gtest/gtest.h>

#include "core/images/images.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using murvo::test::PdfWriter;

namespace {

// Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a function
// that returns one.
pdf::Document load(const std::string& bytes) {
    auto doc = pdf::Document::load_bytes(bytes);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message());
    return std::move(doc.value());
}

// Writes an indirect reference with generation 0, so 7 becomes "7 0 R".
std::string ref(int n) { return std::to_string(n) + " 0 R"; }

// One page whose /XObject dictionary holds `entries` (key, object number).
std::vector<ImageSource> collect(PdfWriter& w, const std::vector<std::pair<std::string, int>>& entries) {
    // The images must already be in the writer, because the entries refer to them by object
    // number. This adds the page and finishes the file, so a writer is passed here once, after its
    // last object.
    std::string xobjects;
    for (auto& [key, num] : entries) xobjects += "/" + key + " " + ref(num) + " ";
    w.add_page("/Resources << /XObject << " + xobjects + ">> >>");
    auto doc = load(w.finish());
    // Page numbers start at 1.
    auto images = collect_images(doc, 1);
    EXPECT_TRUE(images.ok());
    return images.ok() ? images.value() : std::vector<ImageSource>();
}

// A single image stream with the given dictionary entries and data.
ImageSource collect_one(const std::string& dict_entries, const std::string& data) {
    // Each call builds a new one-page file, so cases do not affect each other. The extra entries
    // are pasted into the dictionary as PDF source, which lets a case pass malformed values.
    PdfWriter w;
    int im = w.add_stream("<< /Type /XObject /Subtype /Image " + dict_entries + " >>", data);
    auto images = collect(w, {{"Im0", im}});
    EXPECT_EQ(images.size(), 1u) << dict_entries;
    // An empty result has already failed the check above; a default ImageSource lets the remaining
    // comparisons run.
    return images.empty() ? ImageSource() : images[0];
}

}  // namespace

TEST(CollectImages, KeepsImageStreamsInKeyOrder) {
    PdfWriter w;
    const std::string dims = "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
    // The image for key Zb is created first and also listed first below, so neither object order
    // nor list order can produce the expected Aa, Zb.
    int b = w.add_stream("<< /Subtype /Image " + dims + " >>", "b");
    int a = w.add_stream("<< /Subtype /Image " + dims + " >>", "a");
    int form = w.add_stream("<< /Subtype /Form /BBox [0 0 1 1] >>", "");
    // From here on each object misses one condition: being a stream, having /Subtype as a name, or
    // having a width and height that are whole numbers of at least 1 and fit in 32 bits.
    // 4294967296 is 2 to the power of 32, one more than fits. Such entries are skipped without an
    // error.
    int not_stream = w.add("<< /Subtype /Image /Width 1 /Height 1 >>");
    int no_subtype = w.add_stream("<< /Width 1 /Height 1 >>", "x");
    int subtype_string = w.add_stream("<< /Subtype (Image) /Width 1 /Height 1 >>", "x");
    int real_width = w.add_stream("<< /Subtype /Image /Width 1.0 /Height 1 >>", "x");
    int zero_height = w.add_stream("<< /Subtype /Image /Width 1 /Height 0 >>", "x");
    int huge_width = w.add_stream("<< /Subtype /Image /Width 4294967296 /Height 1 >>", "x");
    int no_height = w.add_stream("<< /Subtype /Image /Width 1 >>", "x");
    auto images = collect(w, {{"Zb", b},
                              {"Fm0", form},
                              {"Aa", a},
                              {"D", not_stream},
                              {"E", no_subtype},
                              {"F", subtype_string},
                              {"G", real_width},
                              {"H", zero_height},
                              {"I", huge_width},
                              {"J", no_height}});
    // Stops the test on a wrong count, since the lines below index the list.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].name, "Aa");
    EXPECT_EQ(images[0].data, "a");
    EXPECT_EQ(images[1].name, "Zb");
    EXPECT_EQ(images[1].data, "b");
}

TEST(CollectImages, PagesWithoutImagesAndMissingPages) {
    // Absent, empty or wrongly typed resources all mean a page without images and not an error.
    // The reference to object 5 and the bare numbers stand in place of the dictionaries that are
    // expected.
    const char* resources[] = {
        "",
        "/Resources << >>",
        "/Resources << /XObject 5 >>",
        "/Resources << /XObject [1 2] >>",
        "/Resources 7",
    };
    for (const char* r : resources) {
        PdfWriter w;
        w.add_page(r);
        auto doc = load(w.finish());
        auto images = collect_images(doc, 1);
        ASSERT_TRUE(images.ok()) << r;
        EXPECT_TRUE(images.value().empty()) << r;
    }
    PdfWriter w;
    w.add_page("");
    auto doc = load(w.finish());
    // The file has one page, so asking for page 2 gives an error of its own kind, distinct from
    // the empty list of a page without images.
    auto missing = collect_images(doc, 2);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ExtractError::Kind::missing_page);
    EXPECT_EQ(missing.error().message(), "page 2 does not exist in this document");
}

TEST(CollectImages, ResourcesInheritedFromThePageTree) {
    PdfWriter w;
    int im = w.add_stream("<< /Subtype /Image /Width 2 /Height 3 /ColorSpace /DeviceRGB >>", "x");
    // The /XObject dictionary is an object of its own, so the lookup follows a reference on top of
    // the inheritance.
    int xo = w.add("<< /Pic " + ref(im) + " >>");
    w.pages_entries("/Resources << /XObject " + ref(xo) + " >>");
    // The page itself has no /Resources, so the entry set on the page tree is the one found.
    w.add_page("");
    auto doc = load(w.finish());
    auto images = collect_images(doc, 1);
    ASSERT_TRUE(images.ok());
    ASSERT_EQ(images.value().size(), 1u);
    EXPECT_EQ(images.value()[0].name, "Pic");
    EXPECT_EQ(images.value()[0].width, 2u);
    EXPECT_EQ(images.value()[0].height, 3u);
}

TEST(CollectImages, FiltersAndData) {
    const std::string samples = "\x01\x02\x03\x04";
    const std::string deflated = test::deflate(samples);
    std::string hex;
    // The unsigned type matters: a byte from 0x80 up held in a signed char would give a negative
    // index into the digits. Each byte becomes two digits, high half first.
    for (unsigned char ch : deflated) {
        hex += "0123456789abcdef"[ch >> 4];
        hex += "0123456789abcdef"[ch & 15];
    }
    // Here entries is the PDF source for the filter, stored is the stream as written to the file,
    // and filters and data are what collection should return.
    struct Case {
        const char* what;
        std::string entries, stored;
        std::vector<std::string> filters;
        std::string data;
    };
    // Filter names are reported as spelled in the file, so the short forms AHx, Fl and CCF are not
    // expanded. Decoding is all or nothing: if a filter in front cannot be undone, the data is the
    // stream exactly as stored. In the a85 case "!<N?+" is one group of five digits, 0, 27, 45, 30
    // and 10 in base 85, which is 0x01020304 and so the bytes 1 to 4.
    const Case cases[] = {
        {"no filter", "", samples, {}, samples},
        {"flate name", "/Filter /FlateDecode", deflated, {"FlateDecode"}, samples},
        {"flate array", "/Filter [/FlateDecode]", deflated, {"FlateDecode"}, samples},
        {"hex then flate", "/Filter [/AHx /Fl]", hex + ">", {"AHx", "Fl"}, samples},
        // The last filter is an image codec: its own bytes, with the
        // general filters in front undone, so the data is a JPEG file.
        {"flate then dct", "/Filter [/FlateDecode /DCTDecode]", deflated, {"FlateDecode", "DCTDecode"}, samples},
        {"hex, flate, dct", "/Filter [/AHx /Fl /DCT]", hex + ">", {"AHx", "Fl", "DCT"}, samples},
        {"a85 then jpx", "/Filter [/A85 /JPXDecode]", "!<N?+~>", {"A85", "JPXDecode"}, "\x01\x02\x03\x04"},
        // A predictor or an unknown filter in front: the stored bytes.
        {"lzw then dct", "/Filter [/LZWDecode /DCTDecode]", "lzw", {"LZWDecode", "DCTDecode"}, "lzw"},
        {"broken flate then dct", "/Filter [/Fl /DCT]", "not zlib", {"Fl", "DCT"}, "not zlib"},
        {"jpx", "/Filter /JPXDecode", "jp2 bytes", {"JPXDecode"}, "jp2 bytes"},
        {"jbig2", "/Filter /JBIG2Decode", "jb2", {"JBIG2Decode"}, "jb2"},
        {"ccitt", "/Filter /CCF", "fax", {"CCF"}, "fax"},
        // Undecodable: the stored bytes are kept.
        {"broken flate", "/Filter /FlateDecode", "not zlib at all", {"FlateDecode"}, "not zlib at all"},
        {"unknown filter", "/Filter /Nope", "zz", {"Nope"}, "zz"},
        // Only names are listed, but the reader fails on the whole array.
        {"non-names dropped", "/Filter [1 /FlateDecode (x)]", deflated, {"FlateDecode"}, deflated},
        {"filter not a name", "/Filter (FlateDecode)", "raw", {}, "raw"},
    };
    for (const Case& c : cases) {
        // A 2 by 2 gray image at the default 8 bits needs 4 bytes, the length of the samples.
        ImageSource s = collect_one("/Width 2 /Height 2 /ColorSpace /DeviceGray " + c.entries, c.stored);
        EXPECT_EQ(s.filters, c.filters) << c.what;
        EXPECT_EQ(s.data, c.data) << c.what;
    }
}

TEST(CollectImages, FilterArrayWithReferences) {
    PdfWriter w;
    // Both the array and the name inside it are references, so each level has to be resolved
    // before the filter can be listed and applied.
    int name = w.add("/FlateDecode");
    int arr = w.add(std::string("[").append(ref(name)).append("]"));
    int im = w.add_stream("<< /Subtype /Image /Width 1 /Height 1 /Filter " + ref(arr) + " >>",
                          test::deflate("Z"));
    auto images = collect(w, {{"Im0", im}});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].filters, std::vector<std::string>{"FlateDecode"});
    EXPECT_EQ(images[0].data, "Z");
}

TEST(CollectImages, BitsPerComponent) {
    // Whole numbers are clamped to the range 1 to 16, so 32 gives 16, and 0 and -4 give 1. A
    // missing entry or a name falls back to 8.
    const std::pair<const char*, int> cases[] = {
        {"", 8}, {"/BitsPerComponent 1", 1}, {"/BitsPerComponent 16", 16}, {"/BitsPerComponent 32", 16},
        {"/BitsPerComponent 0", 1}, {"/BitsPerComponent -4", 1}, {"/BitsPerComponent 8.0", 8},
        {"/BitsPerComponent /Eight", 8},
    };
    for (auto& [entry, bits] : cases) EXPECT_EQ(collect_one(std::string("/Width 1 /Height 1 ") + entry, "x").bits, bits) << entry;
}

TEST(CollectImages, SamplesOfAnotherDepthAreNotRead) {
    // Raw samples other than 8 bits are not decoded, so a hostile stream of
    // them is not inflated (up to the reader's limit) for nothing; a codec's
    // bytes are kept whatever the depth says.
    const std::string zeros = test::deflate(std::string(std::size_t(1) << 20, '\0'));
    ImageSource s = collect_one("/Width 1024 /Height 512 /BitsPerComponent 16 /ColorSpace /DeviceGray "
                                "/Filter /FlateDecode", zeros);
    EXPECT_TRUE(s.data.empty());
    // The outcome names the depth, although with no data it could also have been called truncated.
    EXPECT_EQ(decode_image(s).reason, "16-bit samples are not yet unpacked");
    // The same depth of 16 with a codec as the filter keeps the stored bytes, as the codec's own
    // file states its depth.
    EXPECT_EQ(collect_one("/Width 1 /Height 1 /BitsPerComponent 16 /Filter /DCTDecode", "jpeg").data, "jpeg");
    EXPECT_EQ(collect_one("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x").data, "x");
}

TEST(CollectImages, ColourSpaces) {
    // A space may be a bare name or an array whose first element is the name; strings and numbers
    // in either place stay Unresolved. /CS0 would need a lookup in the resources, which this page
    // does not define. ICCBased needs a stream behind it, so a direct dictionary with /N 3 is not
    // enough.
    const std::pair<const char*, ImageColour> cases[] = {
        {"/DeviceGray", ImageColour::Gray},
        {"/CalGray", ImageColour::Gray},
        {"/G", ImageColour::Gray},
        {"/DeviceRGB", ImageColour::Rgb},
        {"/CalRGB", ImageColour::Rgb},
        {"/RGB", ImageColour::Rgb},
        {"/DeviceCMYK", ImageColour::Cmyk},
        {"/CMYK", ImageColour::Cmyk},
        {"/Indexed", ImageColour::Indexed},
        {"/I", ImageColour::Indexed},
        {"/CS0", ImageColour::Unresolved},
        {"/Lab", ImageColour::Unresolved},
        {"/Pattern", ImageColour::Unresolved},
        {"[/CalRGB << /WhitePoint [1 1 1] >>]", ImageColour::Rgb},
        {"[/CalGray << >>]", ImageColour::Gray},
        {"[/Lab << >>]", ImageColour::Unresolved},
        {"[/Separation /Spot /DeviceCMYK 1 0 R]", ImageColour::Unresolved},
        {"[/DeviceN [/A /B] /DeviceCMYK 1 0 R]", ImageColour::Unresolved},
        {"[/Indexed /DeviceRGB 0 <000000>]", ImageColour::Indexed},
        {"[/I /CS0 0 <00>]", ImageColour::Indexed},
        {"[]", ImageColour::Unresolved},
        {"[(DeviceRGB)]", ImageColour::Unresolved},
        {"(DeviceRGB)", ImageColour::Unresolved},
        {"3", ImageColour::Unresolved},
        {"[/ICCBased]", ImageColour::Unresolved},
        {"[/ICCBased << /N 3 >>]", ImageColour::Unresolved},
    };
    for (auto& [space, colour] : cases)
        EXPECT_EQ(collect_one(std::string("/Width 1 /Height 1 /ColorSpace ") + space, "x").colour, colour) << space;
    // An image without the entry is Unresolved too and is not taken for gray.
    EXPECT_EQ(collect_one("/Width 1 /Height 1", "x").colour, ImageColour::Unresolved);
}

TEST(CollectImages, IccBasedByComponentCount) {
    // 1, 3 and 4 components map to gray, RGB and CMYK. Another count, a real number such as 3.0 or
    // a missing /N leaves the space Unresolved.
    const std::pair<const char*, ImageColour> cases[] = {
        {"/N 1", ImageColour::Gray}, {"/N 3", ImageColour::Rgb},      {"/N 4", ImageColour::Cmyk},
        {"/N 2", ImageColour::Unresolved}, {"/N 3.0", ImageColour::Unresolved}, {"", ImageColour::Unresolved},
    };
    for (auto& [n, colour] : cases) {
        PdfWriter w;
        // The stream holds no real profile, so the result can come from /N alone.
        int profile = w.add_stream(std::string("<< ") + n + " >>", "icc");
        int space = w.add("[/ICCBased " + ref(profile) + "]");
        int im = w.add_stream("<< /Subtype /Image /Width 1 /Height 1 /ColorSpace " + ref(space) + " >>", "x");
        auto images = collect(w, {{"Im0", im}});
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].colour, colour) << n;
    }
}

TEST(CollectImages, IndexedPalettes) {
    // The words LUT and PROFILE in space are replaced by references in the loop, because object
    // numbers are not known until a writer exists for the case.
    struct Case {
        const char* what;
        std::string space;  // "LUT" stands for a palette stream object
        ImageColour palette_colour;
        std::optional<std::string> palette;
    };
    const std::string lut = "\x10\x20\x30\x40\x50\x60";
    // The palette is the lookup data as it stands, and the highest index is not used to check or
    // cut it, so even /x in its place is accepted. RGB with two entries takes 6 bytes, which is
    // the length of lut. An unresolved base leaves no palette although the string is there, and so
    // does a lookup that is missing or is a number.
    const Case cases[] = {
        {"hex string", "[/Indexed /DeviceRGB 1 <102030405060>]", ImageColour::Rgb, lut},
        {"literal string", "[/I /G 1 (ab)]", ImageColour::Gray, std::string("ab")},
        {"stream", "[/Indexed /DeviceRGB 1 LUT]", ImageColour::Rgb, lut},
        {"cmyk base", "[/Indexed /DeviceCMYK 0 <00000000>]", ImageColour::Cmyk, std::string(4, '\0')},
        {"array base", "[/Indexed [/CalRGB << >>] 1 <102030405060>]", ImageColour::Rgb, lut},
        {"iccbased base", "[/Indexed [/ICCBased PROFILE] 1 <102030405060>]", ImageColour::Rgb, lut},
        {"named resource base", "[/Indexed /CS0 1 <102030405060>]", ImageColour::Unresolved, std::nullopt},
        {"indexed base", "[/Indexed /Indexed 1 <00>]", ImageColour::Indexed, std::string(1, '\0')},
        {"too short", "[/Indexed /DeviceRGB 1]", ImageColour::Rgb, std::nullopt},
        {"lookup a number", "[/Indexed /DeviceRGB 1 5]", ImageColour::Rgb, std::nullopt},
        {"hival ignored", "[/Indexed /DeviceRGB /x <102030405060>]", ImageColour::Rgb, lut},
    };
    for (const Case& c : cases) {
        PdfWriter w;
        std::string space = c.space;
        // The palette stream is deflated, so a match with lut also shows that its filter was
        // undone.
        if (auto at = space.find("LUT"); at != std::string::npos)
            space.replace(at, 3, ref(w.add_stream("<< /Filter /FlateDecode >>", test::deflate(lut))));
        if (auto at = space.find("PROFILE"); at != std::string::npos)
            space.replace(at, 7, ref(w.add_stream("<< /N 3 >>", "icc")));
        int im = w.add_stream("<< /Subtype /Image /Width 1 /Height 1 /ColorSpace " + space + " >>", "x");
        auto images = collect(w, {{"Im0", im}});
        ASSERT_EQ(images.size(), 1u) << c.what;
        EXPECT_EQ(images[0].colour, ImageColour::Indexed) << c.what;
        EXPECT_EQ(images[0].palette_colour, c.palette_colour) << c.what;
        EXPECT_EQ(images[0].palette, c.palette) << c.what;
    }
    // The name form has no palette.
    EXPECT_FALSE(collect_one("/Width 1 /Height 1 /ColorSpace /Indexed", "x").palette);
}

TEST(CollectImages, MaskEntries) {
    // The presence of either key is enough. The value is not judged, so a number or the name /None
    // counts as a mask as well.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"/SMask 1 0 R", true}, {"/Mask [0 0]", true}, {"/Mask 7", true}, {"/SMask /None", true},
    };
    for (auto& [entry, mask] : cases)
        EXPECT_EQ(collect_one(std::string("/Width 1 /Height 1 ") + entry, "x").has_mask, mask) << entry;
}

TEST(CollectImages, NamesAsUtf8) {
    PdfWriter w;
    int im = w.add_stream("<< /Subtype /Image /Width 1 /Height 1 >>", "x");
    // In a PDF name #C3 stands for one byte. C3 A9 is valid UTF-8 and is kept, while FF cannot
    // occur in UTF-8 and becomes the replacement character, bytes EF BF BD. "Bad" sorts before
    // "Im", so the order is the reverse of this list.
    auto images = collect(w, {{"Im#C3#A9", im}, {"Bad#FF", im}});
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].name, "Bad\xEF\xBF\xBD");
    EXPECT_EQ(images[1].name, "Im\xC3\xA9");
}

TEST(CollectImages, DecompressionBombKeepsStoredBytes) {
    // 300 MiB of zeros deflate to a few hundred kilobytes; the reader
    // refuses to inflate them, so the image keeps its stored bytes and is
    // reported truncated instead of taking the memory.
    const std::string bomb = test::deflate(std::string(std::size_t(300) << 20, '\0'));
    // 20480 times 15360 is 314572800, exactly 300 MiB at one byte per sample, so the stream would
    // be complete if it were inflated.
    ImageSource s = collect_one("/Width 20480 /Height 15360 /ColorSpace /DeviceGray /Filter /FlateDecode", bomb);
    EXPECT_EQ(s.data, bomb);
    ImageOutcome o = decode_image(s);
    EXPECT_FALSE(o.decoded);
    // The byte count in the message is that of the stored stream, since those are the bytes the
    // image was left with.
    EXPECT_EQ(o.reason, "truncated: " + std::to_string(bomb.size()) +
                            " sample bytes for a 20480x15360 image needing 314572800");
}
