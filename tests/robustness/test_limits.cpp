// The bounds that keep one hostile page from taking unbounded memory: the
// reader's refusal of oversized and run-length streams, the counts a page
// records, the copies of a drawn image, the kids a structure walk reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/content/content.hpp"
#include "core/content/forms.hpp"
#include "core/extract/document.hpp"
#include "core/extract/reader.hpp"
#include "core/images/images.hpp"
#include "core/structure/structure.hpp"
#include "tests/support/pdf_writer.hpp"

namespace murvo {
namespace {

using test::PdfWriter;

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

// A document holding one stream object (object 3) with `dict` and `data`.
struct OneStream {
    pdf::Document doc;
    pdf::Obj stream;
};

OneStream one_stream(const std::string& dict, const std::string& data) {
    PdfWriter w;
    const int s = w.add_stream(dict, data);
    w.catalog_entries("/Extra " + ref(s));
    auto doc = pdf::Document::load_bytes(w.finish());
    EXPECT_TRUE(doc.ok());
    OneStream out{std::move(doc.value()), {}};
    out.stream = out.doc.catalog().get("/Extra");
    return out;
}

std::string repeat(const std::string& unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

TEST(ReaderLimits, RunLengthDataIsDecodedByOurLayer) {
    struct Case {
        const char* what;
        std::string dict, data;
        std::optional<std::string> want;
    };
    const std::string runs = std::string("\x02" "abc" "\xFE" "x" "\x00" "z", 8) + "\x80" "ignored";
    const Case cases[] = {
        {"copy, repeat and end of data", "<< /Filter /RunLengthDecode >>", runs, "abcxxxz"},
        {"abbreviated name in an array", "<< /Filter [/RL] >>", runs, "abcxxxz"},
        {"cut-off copy keeps what is there", "<< /Filter /RunLengthDecode >>", "\x05" "ab", "ab"},
        {"behind ASCIIHex", "<< /Filter [/ASCIIHexDecode /RunLengthDecode] >>", "FF41 00 42>", "AAB"},
        {"behind Flate", "<< /Filter [/FlateDecode /RunLengthDecode] >>",
         test::deflate(std::string("\xFC" "q", 2)), "qqqqq"},
        // Output of 2^21 + 1 runs of 128 bytes passes the 256 MiB limit.
        {"run-length bomb", "<< /Filter [/FlateDecode /RunLengthDecode] >>",
         test::deflate(repeat("\x81\x81", (std::size_t(1) << 21) + 1)), std::nullopt},
        // A filter this layer does not undo in front of run-length data:
        // refused rather than handed to a decoder without a limit.
        {"behind LZW", "<< /Filter [/LZWDecode /RunLengthDecode] >>", "\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01",
         std::nullopt},
    };
    for (const Case& c : cases) {
        OneStream s = one_stream(c.dict, c.data);
        // Sizes first, so a wrong answer of a bomb's size is not printed.
        const auto got = s.stream.decoded();
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (got) {
            ASSERT_EQ(got->size(), c.want->size()) << c.what;
            EXPECT_EQ(*got, *c.want) << c.what;
        }
        EXPECT_EQ(s.stream.decoded(pdf::Decode::all).has_value(), c.want.has_value()) << c.what;
        EXPECT_EQ(s.stream.decoded_partial().size(), c.want.value_or("").size()) << c.what;
        // Run-length chains are decoded when read, never left for later.
        const pdf::PendingStream later = s.stream.decoded_later();
        EXPECT_TRUE(later.filters.empty()) << c.what;
        EXPECT_EQ(later.bytes.has_value(), c.want.has_value()) << c.what;
    }
}

// ASCII85 text of `data`, ended by "~>".
std::string ascii85(const std::string& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, data.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        if (v == 0 && n == 4) {
            out += 'z';
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k, v /= 85) group[k] = char('!' + v % 85);
        out.append(group, n + 1);
    }
    return out + "~>";
}

TEST(ReaderLimits, FilterChainsOfGeneralFilters) {
    // Chains made only of filters this layer undoes itself, and the ones it
    // leaves to the reader, give the same bytes.
    const std::string text = repeat("BT /F1 12 Tf (chain) Tj ET\n", 300) + std::string(8, '\0');
    std::string hex;
    for (unsigned char c : test::deflate(text)) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    std::string unchecked = test::deflate(text);
    unchecked.resize(unchecked.size() - 4);  // no Adler-32 after the data
    struct Case {
        const char* what;
        std::string dict, data;
        std::optional<std::string> want;
        bool later;    // read to be decoded away from the reader (our filters only)
        bool retried;  // then decoded again through the reader
    };
    const Case cases[] = {
        {"ASCII85 then Flate", "<< /Filter [/ASCII85Decode /FlateDecode] >>", ascii85(test::deflate(text)), text,
         true, false},
        {"abbreviated, with empty parameters", "<< /Filter [/A85 /Fl] /DecodeParms [null null] >>",
         ascii85(test::deflate(text)), text, true, false},
        {"ASCIIHex then Flate", "<< /Filter [/AHx /FlateDecode] >>", hex + ">", text, true, false},
        {"ASCII85 alone", "<< /Filter /ASCII85Decode >>", ascii85(text), text, true, false},
        {"Flate alone", "<< /Filter /FlateDecode >>", test::deflate(text), text, true, false},
        {"no filter", "<< >>", text, text, false, false},
        {"Flate with a predictor", "<< /Filter /FlateDecode /DecodeParms << /Predictor 1 /Columns 4 >> >>",
         test::deflate(text), text, true, false},
        // Our inflating refuses it; the reader reads it.
        {"Flate without its checksum", "<< /Filter /FlateDecode >>", unchecked, text, true, true},
        // Left to the reader, which refuses a chain whose parameters are not a list.
        {"parameters not a list", "<< /Filter [/A85 /Fl] /DecodeParms << >> >>", ascii85(test::deflate(text)),
         std::nullopt, false, false},
        {"damaged ASCII85", "<< /Filter [/ASCII85Decode /FlateDecode] >>", "ab\x7f" + ascii85(test::deflate(text)),
         std::nullopt, true, true},
        {"damaged Flate", "<< /Filter [/ASCIIHexDecode /FlateDecode] >>", "0001020304>", std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        OneStream s = one_stream(c.dict, c.data);
        const auto got = s.stream.decoded();
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(*got, *c.want) << c.what;
        }
        if (c.want) {
            EXPECT_EQ(s.stream.decoded_partial(), *c.want) << c.what;
        }
        // Read now, decoded later: the same bytes, the reader asked again
        // only for data our filters refuse.
        for (const bool partial : {false, true}) {
            const pdf::PendingStream later = partial ? s.stream.decoded_partial_later() : s.stream.decoded_later();
            EXPECT_EQ(!later.filters.empty(), c.later) << c.what;
            int through_reader = 0;
            const auto decoded = pdf::decode_pending(later, [&](const std::function<void()>& f) {
                ++through_reader;
                f();
            });
            if (partial) EXPECT_EQ(decoded.value_or(""), s.stream.decoded_partial()) << c.what;
            else EXPECT_EQ(decoded, got) << c.what;
            EXPECT_EQ(through_reader, c.retried ? 1 : 0) << c.what;
        }
    }
}

TEST(ReaderLimits, AStreamPastTheLimitIsRefusedNotCut) {
    // 300 MiB of shown glyphs: neither decoded nor kept in part, where a
    // 256 MiB prefix would still be tens of millions of glyphs.
    const std::size_t mib = std::size_t(1) << 20;
    OneStream bomb = one_stream("<< /Filter /FlateDecode >>", test::deflate(repeat("(a) Tj ", 300 * mib / 7)));
    EXPECT_FALSE(bomb.stream.decoded().has_value());
    EXPECT_EQ(bomb.stream.decoded_partial().size(), 0u);

    // A damaged tail still keeps what came before it.
    std::string cut = test::deflate(repeat("BT (a) Tj ET\n", 20000));
    cut.resize(cut.size() / 2);
    OneStream damaged = one_stream("<< /Filter /FlateDecode >>", cut);
    const std::string partial = damaged.stream.decoded_partial();
    EXPECT_GT(partial.size(), 1000u);
    EXPECT_EQ(partial.substr(0, 13), "BT (a) Tj ET\n");
}

struct NoFonts {
    std::vector<FontSummary> fonts;
    std::vector<FormXObject> forms;
    FontDecoders decoders;
    PageContent run(const std::string& content) const { return interpret_page(content, fonts, forms, decoders); }
};

TEST(PageLimits, RecordedCountsStopAtTheirLimits) {
    NoFonts page;
    // Glyphs: a few more than the limit; the text position still moves, so
    // a glyph shown after the limit... is not there, but nothing breaks.
    const std::string text(max_page_glyphs + 10, 'a');
    PageContent glyphs = page.run("BT /F1 1 Tf (" + text + ") Tj ET");
    EXPECT_EQ(glyphs.glyphs.size(), max_page_glyphs);

    PageContent drawn = page.run(repeat("/Im0 Do ", max_page_items + 5));
    EXPECT_EQ(drawn.placements.size(), max_page_items);

    PageContent ruled = page.run(repeat("0 0 m 10 0 l S ", max_page_items + 5));
    EXPECT_EQ(ruled.rulings.size(), max_page_items);

    PageContent spans = page.run("BT /F1 1 Tf " + repeat("/P << /MCID 1 >> BDC (a) Tj EMC ", max_page_items + 5) + "ET");
    EXPECT_EQ(spans.mcid_spans.size(), max_page_items);
}

TEST(PageLimits, FormsPastThePlacementLimitStillRun) {
    NoFonts page;
    page.forms.push_back({"Fm0", "BT /F1 1 Tf (f) Tj ET", {1, 0, 0, 1, 0, 0}});
    PageContent c = page.run(repeat("/Im0 Do ", max_page_items) + "/Fm0 Do");
    EXPECT_EQ(c.placements.size(), max_page_items);
    EXPECT_EQ(c.glyphs.size(), 1u);
}

TEST(PageLimits, ActualTextCharactersAreBudgetedPerPage) {
    NoFonts page;
    // Each span's text is a quarter of the budget: four fit, the fifth not.
    const std::size_t quarter = max_actual_text_chars / 4;
    const std::string span = "/Span << /ActualText (" + std::string(quarter, 'x') + ") >> BDC (a) Tj EMC ";
    PageContent c = page.run("BT /F1 1 Tf " + repeat(span, 5) + " /Span << /ActualText (y) >> BDC (b) Tj EMC ET");
    ASSERT_EQ(c.actual_text_spans.size(), 4u);
    EXPECT_EQ(c.actual_text_spans[3].start, 3u);
    EXPECT_EQ(c.glyphs.size(), 6u);
}

TEST(ImageLimits, CopiesOfADrawnImageStopAtTheCopyBudget) {
    ImageSource s;
    s.name = "Im0";
    s.colour = ImageColour::Gray;
    s.width = 2048;
    s.height = 2048;
    // Incompressible samples: the PNG is about as large as the samples.
    s.data.resize(std::size_t(s.width) * s.height);
    std::uint32_t x = 12345;
    for (char& c : s.data) c = char((x = x * 1103515245u + 12345u) >> 24);
    std::vector<ImagePlacement> placements(100, ImagePlacement{"Im0", {10, 0, 0, 10, 0, 0}, 0});
    const std::vector<PlacedImage> records = place_images({s}, placements);
    ASSERT_FALSE(records.empty());
    ASSERT_TRUE(records[0].outcome.decoded);
    const std::size_t size = records[0].outcome.data.size();
    EXPECT_EQ(records.size(), 1 + max_page_image_copy_bytes / size);
    for (const PlacedImage& r : records) EXPECT_EQ(r.outcome.data.size(), size);

    // Small images are drawn as often as the page draws them.
    s.width = s.height = 2;
    s.data = "abcd";
    EXPECT_EQ(place_images({s}, placements).size(), 100u);
}

TEST(ImageLimits, PageImageDataPastTheBudgetKeepsStoredBytes) {
    // Three images of 100 MiB of zeros each, stored deflated: the third
    // would take the page past 256 MiB of decoded data.
    const std::size_t mib = std::size_t(1) << 20;
    const std::string zeros = test::deflate(std::string(100 * mib, '\0'));
    PdfWriter w;
    std::string xobjects;
    for (int i = 0; i < 3; ++i) {
        const int img = w.add_stream("<< /Type /XObject /Subtype /Image /Width 10240 /Height 10240 "
                                     "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode >>",
                                     zeros);
        xobjects += " /Im" + std::to_string(i) + " " + ref(img);
    }
    w.add_page("/Resources << /XObject <<" + xobjects + " >> >>");
    auto doc = pdf::Document::load_bytes(w.finish());
    ASSERT_TRUE(doc.ok());
    auto sources = collect_images(doc.value(), 1);
    ASSERT_TRUE(sources.ok());
    ASSERT_EQ(sources.value().size(), 3u);
    EXPECT_EQ(sources.value()[0].data.size(), 100 * mib);
    EXPECT_EQ(sources.value()[1].data.size(), 100 * mib);
    EXPECT_EQ(sources.value()[2].data, zeros);
}

TEST(StructureLimits, AWideTreeIsReadUpToTheKidBudget) {
    PdfWriter w;
    const int page = w.add_page("");
    const std::size_t n = max_structure_kids + 100;
    std::string kids;
    kids.reserve(n * 24);
    for (std::size_t i = 0; i < n; ++i) kids += "<< /S /Span /K 0 >> ";
    const int root = w.add("<< /Type /StructTreeRoot /K [<< /S /P /Pg " + ref(page) + " /K [" + kids + "] >>] >>");
    w.catalog_entries("/StructTreeRoot " + ref(root));
    auto doc = pdf::Document::load_bytes(w.finish());
    ASSERT_TRUE(doc.ok());
    const auto elements = read_structure_tree(doc.value(), page_list(doc.value()));
    // The P element, then one Span per kid the budget allowed.
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].type, "P");
    EXPECT_LT(elements.size(), max_structure_kids + 2);
    EXPECT_GT(elements.size(), max_structure_kids - 2);
}

}  // namespace
}  // namespace murvo
