// Reading font dictionaries into records.
#include <gtest/gtest.h>

#include "core/font/font.hpp"
#include "tests/font/font_bytes.hpp"
#include "tests/support/pdf_writer.hpp"

using namespace murvo;
using namespace murvo::test;

namespace {

// Turns font dictionaries into FontRecords and checks widths, embedded programs, maps and the
// built-in encoding. Most tests go through record_of, which writes a one-page PDF around a
// dictionary, loads it and calls read_font_record; helper objects are added first, so their
// numbers start at 3. The last two tests carry records on into build_decoder and compare the
// decoded text. The final one also checks that reading and finishing a font in two steps, directly
// or through a FontCache, agrees with reading it in one.
pdf::Document load(const std::string& bytes) {
    auto doc = pdf::Document::load_bytes(bytes);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message());
    return std::move(doc.value());
}

// The record of `font_dict` placed as /F1 on a page; `setup` may add
// objects first (numbers from 3).
FontRecord record_of(const std::string& font_dict,
                     const std::function<void(PdfWriter&)>& setup = nullptr) {
    PdfWriter w;
    // Runs before the font is added, so the first object it writes is 3, the next 4, and the font
    // takes whatever number follows. Dictionaries in the tests rely on this when they say 3 0 R.
    if (setup) setup(w);
    int font = w.add(font_dict);
    w.add_page("/Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>");
    // The document lives only until this function returns. SimpleTrueTypeProgram, whose records
    // keep an undecoded stream, therefore loads its own document instead of calling this helper.
    pdf::Document doc = load(w.finish());
    return read_font_record("F1", doc.pages()[0].get("/Resources").get("/Font").get("/F1"));
}

// /W belongs to the descendant font and not to the Type0 dictionary, so the text is placed one
// level down. Object numbers in it follow the same rule as in record_of.
std::vector<WidthRange> w_ranges(const std::string& w, const std::function<void(PdfWriter&)>& setup = nullptr) {
    return record_of("<< /Type /Font /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 /W " + w +
                         " >>] >>",
                     setup)
        .width_ranges;
}

// Widths are compared exactly, without a tolerance, so an expected value has to be written as the
// reader stores it: 0.1 in the PDF must be given as double(0.1f).
bool same(const std::vector<WidthRange>& a, const std::vector<WidthRange>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || a[i].last != b[i].last || a[i].width != b[i].width) return false;
    return true;
}

std::string describe(const std::vector<WidthRange>& v) {
    std::string s;
    char buf[80];
    for (auto& r : v) {
        // Two 32-bit numbers take at most 10 digits each and %g at most 13 characters here, so the
        // text stays well below the 80 bytes of the buffer.
        std::snprintf(buf, sizeof buf, "(%u,%u,%g)", unsigned(r.first), unsigned(r.last), r.width);
        s += buf;
    }
    return s;
}

}  // namespace

TEST(FontRecord, WArrays) {
    // /W mixes two forms: a code followed by an array gives one range per width, and three numbers
    // give first, last and width. Inside an array /x still uses up its code, so 700 lands on 3. A
    // triple with a bad element is dropped whole: [1 /x 3 5 6 7] loses 1, /x and 3 and goes on
    // with 5 6 7. An incomplete tail is ignored.
    const struct {
        const char* w;
        std::vector<WidthRange> want;
    } cases[] = {
        {"[1 [500 600]]", {{1, 1, 500}, {2, 2, 600}}},
        {"[10 20 300]", {{10, 20, 300}}},
        {"[1 [500 /x 700] 10 20 300]", {{1, 1, 500}, {3, 3, 700}, {10, 20, 300}}},
        {"[1 [500] 5]", {{1, 1, 500}}},
        {"[1 2 /x 5 6 7]", {{5, 6, 7}}},
        {"[1 /x 3 5 6 7]", {{5, 6, 7}}},
        {"[/x 1 2 3]", {}},
        {"[1 2]", {}},
        {"[4294967295 [1 2]]", {{4294967295u, 4294967295u, 1}}},
        {"[-5 [100]]", {{0, 0, 100}}},
        {"[1.7 [100] 2.9 1000.0 50]", {{1, 1, 100}, {2, 1000, 50}}},
        {"[1 [0.1]]", {{1, 1, double(0.1f)}}},
        {"[16777217 [5]]", {{16777216, 16777216, 5}}},  // codes pass through single precision
        {"[1 2 3 4]", {{1, 2, 3}}},
        {"/NotAnArray", {}},
    };
    // Codes are cut to whole numbers and kept within 32 bits: -5 becomes 0 and 2.9 becomes 2.
    // After 4294967295 there is no next code, so the second width is dropped instead of wrapping
    // round to code 0.
    for (const auto& c : cases) {
        auto got = w_ranges(c.w);
        EXPECT_TRUE(same(got, c.want)) << c.w << " gave " << describe(got);
    }
    // Elements that are references are followed.
    auto got = w_ranges("[1 3 0 R 4 0 R 9 9]", [](PdfWriter& w) {
        // Object 3 stands where a width array is expected and object 4 where a number is, so both
        // places must follow references: 7 9 9 then reads as codes 7 to 9 with width 9.
        w.add("[500 600]");
        w.add("7");
    });
    EXPECT_TRUE(same(got, {{1, 1, 500}, {2, 2, 600}, {7, 9, 9}})) << describe(got);
}

TEST(FontRecord, SimpleWidths) {
    // Unlike in /W, an element that is not a number leaves no gap here: 400 moves up into the
    // place of /x, so it belongs to code 34 and not to 35.
    FontRecord r = record_of(
        "<< /Type /Font /Subtype /TrueType /FirstChar 32 /Widths [100 200 /x 400 0.1] "
        "/FontDescriptor 3 0 R >>",
        [](PdfWriter& w) { w.add("<< /Type /FontDescriptor /MissingWidth 250.5 >>"); });
    EXPECT_EQ(r.first_char, 32u);
    EXPECT_EQ(r.widths, (std::vector<double>{100, 200, 400, double(0.1f)}));
    // 250.5 has an exact single-precision form, so it needs no float cast, unlike the 0.1 above.
    EXPECT_EQ(r.missing_width, 250.5);

    // The array and its elements may be references.
    FontRecord referenced = record_of("<< /Subtype /TrueType /FirstChar 65 /Widths 3 0 R >>", [](PdfWriter& w) {
        // Becomes object 3, with 250 and 0.5 following as objects 4 and 5. Dropping /x leaves four
        // widths, for codes 65 to 68.
        w.add("[100 4 0 R /x 5 0 R 7]");
        w.add("250");
        w.add("0.5");
    });
    EXPECT_EQ(referenced.first_char, 65u);
    EXPECT_EQ(referenced.widths, (std::vector<double>{100, 250, 0.5, 7}));

    // /FirstChar must be an integer: 3.5 gives 0, not 3, although codes in /W may be fractional.
    // Whole numbers out of range are held at the nearest limit, 0 or 0xFFFFFFFF. A /MissingWidth
    // that is not a number, or a descriptor that is not a dictionary, leaves the width at 0.
    const struct {
        const char* dict;
        std::uint32_t first_char;
        double missing;
    } cases[] = {
        {"<< /Subtype /Type1 /FirstChar -4 >>", 0, 0},
        {"<< /Subtype /Type1 /FirstChar 3.5 >>", 0, 0},
        {"<< /Subtype /Type1 /FirstChar 9999999999 >>", 0xFFFFFFFFu, 0},
        {"<< /Subtype /Type1 /FontDescriptor << /MissingWidth /x >> >>", 0, 0},
        {"<< /Subtype /Type1 /FontDescriptor [1 2] >>", 0, 0},
    };
    for (const auto& c : cases) {
        FontRecord k = record_of(c.dict);
        EXPECT_EQ(k.first_char, c.first_char) << c.dict;
        EXPECT_EQ(k.missing_width, c.missing) << c.dict;
    }
}

TEST(FontRecord, CompositeWidthsAndSubtype) {
    // /Widths and /FirstChar are put on the Type0 dictionary on purpose, to show that they are
    // ignored there. The descendant array is itself reached through a reference.
    FontRecord r = record_of(
        "<< /Type /Font /Subtype /Type0 /DescendantFonts 3 0 R /Widths [5] /FirstChar 3 >>",
        [](PdfWriter& w) { w.add("[<< /Subtype /CIDFontType2 /DW 0.3 /W [1 [2]] >>]"); });
    EXPECT_TRUE(r.is_type0);
    EXPECT_EQ(r.summary.subtype, "Type0");
    EXPECT_EQ(r.default_width, double(0.3f));
    EXPECT_EQ(r.width_ranges.size(), 1u);
    EXPECT_TRUE(r.widths.empty());  // simple-font fields are not read
    EXPECT_EQ(r.first_char, 0u);

    // A descendant that is not a dictionary is no error: the record keeps 1000, the default width
    // PDF defines for composite fonts, and has no ranges.
    FontRecord bad = record_of("<< /Subtype /Type0 /DescendantFonts [5] >>");
    EXPECT_EQ(bad.default_width, 1000);
    EXPECT_TRUE(bad.width_ranges.empty());

    // The subtype has to be a PDF name. The string (Type0) is not accepted in its place, so the
    // font is not treated as composite either.
    EXPECT_EQ(record_of("<< /Subtype (Type0) >>").summary.subtype, "");
    EXPECT_FALSE(record_of("<< /Subtype (Type0) >>").is_type0);
    EXPECT_EQ(record_of("<< >>").summary.subtype, "");
}

TEST(FontRecord, ProgramsAndToUnicode) {
    // A minimal program with a single character mapping: code 0x41 plus the delta -0x40 gives
    // glyph 1.
    const std::string ttf = sfnt({{"cmap", cmap_table({{3, 1, cmap_format4({{0x41, 0x41, -0x40, {}}})}})}});
    // Objects 3, 4 and 5 are the program, the /ToUnicode map and the glyph map. All three are
    // written for each case, even when the dictionary does not refer to one of them, so the
    // numbers stay the same.
    auto type0 = [&](const std::string& encoding, const std::string& map_entry) {
        return record_of("<< /Subtype /Type0 /Encoding " + encoding +
                             " /DescendantFonts [<< /Subtype /CIDFontType2 " + map_entry +
                             " /FontDescriptor << /FontFile2 3 0 R >> >>] /ToUnicode 4 0 R >>",
                         [&](PdfWriter& w) {
                             w.add_stream("<< /Filter /FlateDecode >>", deflate(ttf));
                             w.add_stream("<< >>", "beginbfchar <01> <0041> endbfchar");
                             // The length 4 has to be given, because the data starts with a zero
                             // byte and would otherwise be taken as an empty string.
                             w.add_stream("<< /Filter /FlateDecode >>", deflate(std::string("\0\1\0\2", 4)));
                         });
    };
    // The program is kept only when codes can be led to its glyphs: the encoding is an Identity
    // one and the map is absent, /Identity or a stream. For the first two cid_to_gid stays empty,
    // since CID and glyph number are then the same. An array or a number as the map leaves out the
    // program as well as the map.
    const struct {
        const char* what;
        std::string encoding, map_entry;
        bool font_file2;
        std::optional<std::string> cid_to_gid;
    } cases[] = {
        {"Identity-H, /Identity", "/Identity-H", "/CIDToGIDMap /Identity", true, std::nullopt},
        {"Identity-V, no map", "/Identity-V", "", true, std::nullopt},
        {"map stream", "/Identity-H", "/CIDToGIDMap 5 0 R", true, std::string("\0\1\0\2", 4)},
        {"map array stops the reading", "/Identity-H", "/CIDToGIDMap [0 1]", false, std::nullopt},
        {"map number stops the reading", "/Identity-H", "/CIDToGIDMap 7", false, std::nullopt},
        {"not an Identity encoding", "/UniGB-UCS2-H", "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        FontRecord r = type0(c.encoding, c.map_entry);
        EXPECT_EQ(r.font_file2.has_value(), c.font_file2) << c.what;
        if (r.font_file2) {
            EXPECT_EQ(*r.font_file2, ttf) << c.what;
        }
        EXPECT_EQ(r.cid_to_gid, c.cid_to_gid) << c.what;
        // The Unicode map does not depend on the outcome for the program; it is read even in the
        // cases where font_file2 stays empty.
        EXPECT_EQ(r.to_unicode, "beginbfchar <01> <0041> endbfchar") << c.what;
        EXPECT_FALSE(r.font_file3) << c.what;
    }

    FontRecord simple = record_of(
        "<< /Subtype /Type1 /FontDescriptor << /FontFile3 3 0 R /FontFile2 3 0 R >> /ToUnicode 4 >>",
        [](PdfWriter& w) { w.add_stream("<< /Subtype /Type1C >>", "CFFBYTES"); });
    // Both keys point to the same stream, but for a simple font only /FontFile3 ends up in its
    // field; font_file2 is kept for composite fonts.
    EXPECT_EQ(simple.font_file3, "CFFBYTES");
    EXPECT_FALSE(simple.font_file2);
    EXPECT_FALSE(simple.to_unicode);  // not a stream

    // A stream that cannot be decoded leaves the field absent.
    FontRecord broken = record_of("<< /Subtype /Type1 /ToUnicode 3 0 R >>", [](PdfWriter& w) {
        w.add_stream("<< /Filter /FlateDecode >>", "not zlib at all");
    });
    EXPECT_FALSE(broken.to_unicode);
}

// A simple font's /FontFile2 is kept apart from the composite font's field
// (it only serves the glyphs' ink), with the descriptor's Symbolic flag.
TEST(FontRecord, SimpleTrueTypeProgram) {
    const std::string ttf = sfnt({{"cmap", cmap_table({{1, 0, cmap_format6(0, {0, 1})}})}});
    // Symbolic is the flag of value 4. 262180 is 262144 + 32 + 4, so it is set there, while 32
    // alone leaves it clear. The flag is read whether or not there is a program, and an array
    // around the reference does not count as a stream.
    const struct {
        const char* what;
        std::string descriptor;
        bool program, symbolic;
    } cases[] = {
        {"symbolic", "<< /Flags 4 /FontFile2 3 0 R >>", true, true},
        {"symbolic among other flags", "<< /Flags 262180 /FontFile2 3 0 R >>", true, true},
        {"non-symbolic", "<< /Flags 32 /FontFile2 3 0 R >>", true, false},
        {"flags not an integer", "<< /Flags /Four /FontFile2 3 0 R >>", true, false},
        {"no program", "<< /Flags 4 >>", false, true},
        {"program not a stream", "<< /Flags 4 /FontFile2 [3 0 R] >>", false, true},
    };
    for (const auto& c : cases) {
        // The record keeps the program's stream: the document stays open.
        PdfWriter w;
        // Written first so that it becomes object 3, even in the case whose descriptor does not
        // mention it.
        w.add_stream("<< /Filter /FlateDecode >>", deflate(ttf));
        const int font = w.add("<< /Subtype /TrueType /FontDescriptor " + c.descriptor + " >>");
        w.add_page("/Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>");
        pdf::Document doc = load(w.finish());
        FontRecord r = read_font_record("F1", doc.pages()[0].get("/Resources").get("/Font").get("/F1"));
        // Kept undecoded: build_decoder decodes it only when it needs it.
        EXPECT_FALSE(r.simple_font_file2) << c.what;
        // Whether there is a program shows in the kind of object held, not in whether it decodes,
        // so this check does no inflating.
        EXPECT_EQ(r.simple_font_file2_stream.is_stream(), c.program) << c.what;
        if (r.simple_font_file2_stream.is_stream()) {
            EXPECT_EQ(r.simple_font_file2_stream.decoded(), ttf) << c.what;
        }
        EXPECT_EQ(r.symbolic, c.symbolic) << c.what;
        EXPECT_FALSE(r.font_file2) << c.what;
    }
    // A composite font never fills the simple font's fields.
    FontRecord type0 = record_of(
        "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2"
        " /FontDescriptor << /Flags 4 /FontFile2 3 0 R >> >>] >>",
        [&](PdfWriter& w) { w.add_stream("<< >>", ttf); });
    EXPECT_TRUE(type0.font_file2);
    EXPECT_FALSE(type0.simple_font_file2);
    EXPECT_TRUE(type0.simple_font_file2_stream.is_null());
    // The descendant's descriptor does carry Flags 4, yet the flag is recorded for simple fonts
    // alone and stays false here.
    EXPECT_FALSE(type0.symbolic);
}

// A simple font naming no base encoding falls back on its built-in one: a
// standard font's (by name), or StandardEncoding for a non-symbolic program
// usable without an encoding.
TEST(FontRecord, BuiltinEncoding) {
    // Both fonts map two codes to glyphs 1 and 2. This one has a Unicode (3,1) table starting at
    // 65; the one below has a (3,0) symbol table that starts at 0xF041, which is 0x41 moved up by
    // 0xF000.
    const std::string text_cmap = sfnt({{"cmap", cmap_table({{3, 1, cmap_format6(65, {1, 2})}})}});
    const std::string symbol_cmap = sfnt({{"cmap", cmap_table({{3, 0, cmap_format6(0xF041, {1, 2})}})}});
    const std::string type1_standard = "%!PS-AdobeFont-1.0: X\n/Encoding StandardEncoding def\ncurrentfile eexec\n";
    // The loop first sets all 256 codes to .notdef, then two dup lines name codes 65 and 66. The
    // second /Encoding comes after eexec, where the clear text of a Type 1 program ends, and
    // serves as a decoy for code 67.
    const std::string type1_custom =
        "%!PS-AdobeFont-1.0: X\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
        "dup 65 /uni0628 put\ndup 66 /alefarabic put\nreadonly def\ncurrentfile eexec\n/Encoding [dup 67 /C put]";
    // The expected value is the fallback, not the encoding finally used, so Helvetica with
    // /WinAnsiEncoding expects NoBase. Differences without a base name still leave room for it. In
    // ABCDEF+Arial,Bold the subset prefix is ignored and the rest is recognised as another name
    // for a standard font. For an unknown name the program decides: it must be non-symbolic and
    // either have a (3,1) cmap or declare StandardEncoding.
    const struct {
        const char* what;
        std::string font;
        std::string program;  // object 3 when not empty
        BaseEncoding base;
    } cases[] = {
        {"Helvetica", "<< /Subtype /Type1 /BaseFont /Helvetica >>", "", BaseEncoding::Standard},
        {"subset and alias", "<< /Subtype /TrueType /BaseFont /ABCDEF+Arial,Bold >>", "", BaseEncoding::Standard},
        {"Symbol", "<< /Subtype /Type1 /BaseFont /Symbol >>", "", BaseEncoding::Symbol},
        {"ZapfDingbats", "<< /Subtype /Type1 /BaseFont /ZapfDingbats >>", "", BaseEncoding::ZapfDingbats},
        {"a named base encoding wins", "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", "",
         BaseEncoding::NoBase},
        {"differences without a base", "<< /Subtype /Type1 /BaseFont /Courier /Encoding << /Differences [65 /B] >> >>",
         "", BaseEncoding::Standard},
        {"Type3 fonts have none", "<< /Subtype /Type3 /BaseFont /Helvetica >>", "", BaseEncoding::NoBase},
        {"other names have none", "<< /Subtype /Type1 /BaseFont /Futura >>", "", BaseEncoding::NoBase},
        {"non-symbolic TrueType with a (3,1) cmap",
         "<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 32 /FontFile2 3 0 R >> >>", text_cmap,
         BaseEncoding::Standard},
        {"symbolic TrueType", "<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 4 /FontFile2 3 0 R >> >>",
         text_cmap, BaseEncoding::NoBase},
        {"TrueType with only a (3,0) cmap",
         "<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /Flags 32 /FontFile2 3 0 R >> >>", symbol_cmap,
         BaseEncoding::NoBase},
        {"Type 1 declaring StandardEncoding",
         "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /Flags 32 /FontFile 3 0 R >> >>", type1_standard,
         BaseEncoding::Standard},
        {"Type 1 with its own encoding",
         "<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor << /Flags 32 /FontFile 3 0 R >> >>", type1_custom,
         BaseEncoding::NoBase},
    };
    for (const auto& c : cases) {
        // Cases without a program add nothing, and the font then becomes object 3 itself; their
        // dictionaries contain no reference, so the shift does no harm.
        FontRecord r = record_of(c.font, [&](PdfWriter& w) {
            if (!c.program.empty()) w.add_stream("<< >>", c.program);
        });
        EXPECT_EQ(r.builtin_base, c.base) << c.what;
        // A decoder is expected to have a Unicode source if the record has a built-in base or the
        // dictionary text contains /Encoding. The second half is needed for Helvetica with a named
        // encoding, whose builtin_base is NoBase.
        EXPECT_EQ(has_unicode_source(build_decoder(r)), c.base != BaseEncoding::NoBase || c.font.find("/Encoding") != std::string::npos) << c.what;
    }
    // The Type 1 program's own encoding names its codes (the array after
    // eexec is not read).
    FontRecord r = record_of(cases[12].font, [&](PdfWriter& w) { w.add_stream("<< >>", type1_custom); });
    // The record comes from cases[12], the last entry, picked by position: a case inserted before
    // it would silently select another font. uni0628 carries its code point in its name, while
    // alefarabic has to be looked up as a glyph name.
    const FontDecoder d = build_decoder(r);
    EXPECT_EQ(decode(d, 65), std::u32string(U"\u0628"));
    EXPECT_EQ(decode(d, 66), std::u32string(U"\u0627"));
    EXPECT_FALSE(decode(d, 67));
    // Decoding through the built-in tables.
    const FontDecoder symbol = build_decoder(record_of("<< /Subtype /Type1 /BaseFont /Symbol >>"));
    // The same byte means different things in the three fonts: 'a' is alpha in Symbol, and 0x80 is
    // unassigned there but a bracket ornament in ZapfDingbats.
    EXPECT_EQ(decode(symbol, 'a'), std::u32string(U"\u03B1"));
    EXPECT_EQ(decode(symbol, 0xA5), std::u32string(U"\u221E"));
    EXPECT_FALSE(decode(symbol, 0x80));
    const FontDecoder dingbats = build_decoder(record_of("<< /Subtype /Type1 /BaseFont /ZapfDingbats >>"));
    EXPECT_EQ(decode(dingbats, 0x6C), std::u32string(U"\u25CF"));
    EXPECT_EQ(decode(dingbats, 0x80), std::u32string(U"\u2768"));
    const FontDecoder courier = build_decoder(record_of("<< /Subtype /Type1 /BaseFont /Courier-Bold >>"));
    EXPECT_EQ(decode(courier, 'A'), std::u32string(U"A"));
    // The curly quote proves that StandardEncoding is in use; ASCII or WinAnsi would give the
    // straight one.
    EXPECT_EQ(decode(courier, 0x27), std::u32string(U"\u2019"));
}

// Read under the reader and finished away from it (as the threaded driver
// does), a font gives the record read_font_record() gives; through the
// font cache, the simple TrueType program its decoder reads comes with the
// record (as bytes), and only a font whose program would still have to be
// read from its stream is built at once.
TEST(FontRecord, FinishedAwayFromTheReader) {
    const std::string ttf = sfnt({{"cmap", cmap_table({{3, 1, cmap_format6(65, {1, 2})}})}});
    const std::string type1 = "%!PS-AdobeFont-1.0: X\n/Encoding StandardEncoding def\ncurrentfile eexec\n";
    // Maps one-byte codes, for the simple fonts: 0x41 and 0x42 become Arabic letters, which no
    // base encoding used here would give, so a match shows that the map was read. The map below
    // has two-byte codes, as Identity-H needs.
    const std::string simple_map =
        "/CIDInit /ProcSet findresource begin begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
        "2 beginbfchar <41> <0628> <42> <0627> endbfchar endcmap end";
    const std::string wide_map =
        "/CIDInit /ProcSet findresource begin begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
        "1 beginbfchar <0001> <0628> endbfchar endcmap end";
    std::string unchecked = deflate(simple_map);
    // The last four bytes of zlib data are its checksum, so the compressed text itself is still
    // complete.
    unchecked.resize(unchecked.size() - 4);  // our inflating refuses it, the reader's reads it
    std::string hex;
    // The bytes must be unsigned: with a signed char, values above 0x7F would be negative and c >>
    // 4 would index before the start of the table.
    for (unsigned char c : deflate(simple_map)) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    const std::string flate = "<< /Filter /FlateDecode >>";
    // Normally nothing goes back to the reader, so retried is 0. In the last case both streams do:
    // the map without its checksum, which then succeeds, and the program cut to 30 bytes, which
    // fails again, making 2. The one font not deferred is the symbolic TrueType without a map,
    // whose program would be left as a stream.
    const struct {
        const char* what;
        std::string font;  // objects 3 and 4 are `first` and `second`
        std::pair<std::string, std::string> first, second;
        bool deferred;  // the cache leaves it to be built away from the reader
        int retried;    // streams decoded again through the reader
    } cases[] = {
        {"composite with a glyph map and a program",
         "<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode 4 0 R /DescendantFonts [<< /Subtype /CIDFontType2"
         " /CIDToGIDMap 3 0 R /FontDescriptor << /Flags 4 /FontFile2 3 0 R >> >>] >>",
         {flate, deflate(ttf)}, {flate, deflate(wide_map)}, true, 0},
        {"TrueType whose cmap gives its built-in encoding",
         "<< /Subtype /TrueType /FontDescriptor << /Flags 32 /FontFile2 3 0 R >> >>", {flate, deflate(ttf)}, {},
         true, 0},
        {"symbolic TrueType with a map",
         "<< /Subtype /TrueType /ToUnicode 4 0 R /FontDescriptor << /Flags 4 /FontFile2 3 0 R >> >>",
         {flate, deflate(ttf)}, {flate, deflate(simple_map)}, true, 0},
        {"symbolic TrueType without a map", "<< /Subtype /TrueType /FontDescriptor << /Flags 4 /FontFile2 3 0 R >> >>",
         {flate, deflate(ttf)}, {}, false, 0},
        {"Type 1 declaring StandardEncoding", "<< /Subtype /Type1 /FontDescriptor << /Flags 32 /FontFile 3 0 R >> >>",
         {flate, deflate(type1)}, {}, true, 0},
        {"map in a chain of filters", "<< /Subtype /Type1 /BaseFont /Foo /ToUnicode 3 0 R >>",
         {"<< /Filter [/AHx /Fl] >>", hex + ">"}, {}, true, 0},
        {"map the reader decodes, program nobody decodes",
         "<< /Subtype /TrueType /ToUnicode 3 0 R /FontDescriptor << /Flags 32 /FontFile2 4 0 R >> >>",
         {flate, unchecked}, {flate, deflate(ttf).substr(0, 30)}, true, 2},
    };
    for (const auto& c : cases) {
        PdfWriter w;
        w.add_stream(c.first.first, c.first.second);
        // A case with no second stream still gets an object 4, so the font is object 5 in all of
        // them.
        w.add_stream(c.second.first.empty() ? "<< >>" : c.second.first, c.second.second);
        const int font = w.add(c.font);
        w.add_page("/Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>");
        pdf::Document doc = load(w.finish());
        const pdf::Obj dict = doc.pages()[0].get("/Resources").get("/Font").get("/F1");
        // The reference result, read in one step. The checks below compare the two-step record
        // with it field by field.
        const FontRecord want = read_font_record("F1", dict);
        int retried = 0;
        // Takes the place of the caller's way back to the reader. It counts the requests and must
        // also run f at once, because the retried decoding happens inside that call.
        const pdf::UnderReader counted = [&](const std::function<void()>& f) {
            ++retried;
            f();
        };
        const FontRecord got = finish_font_record(read_font_dictionary("F1", dict), counted);
        EXPECT_EQ(retried, c.retried) << c.what;
        EXPECT_EQ(got.to_unicode, want.to_unicode) << c.what;
        EXPECT_EQ(got.font_file3, want.font_file3) << c.what;
        EXPECT_EQ(got.font_file2, want.font_file2) << c.what;
        EXPECT_EQ(got.cid_to_gid, want.cid_to_gid) << c.what;
        EXPECT_EQ(got.font_file, want.font_file) << c.what;
        EXPECT_EQ(got.builtin_base, want.builtin_base) << c.what;
        EXPECT_EQ(got.symbolic, want.symbolic) << c.what;
        // Finishing without the cache leaves a simple TrueType program as an undecoded stream,
        // just as read_font_record does; through the cache, further down, it becomes bytes.
        EXPECT_FALSE(got.simple_font_file2) << c.what;
        EXPECT_EQ(got.simple_font_file2_stream.is_stream(), want.simple_font_file2_stream.is_stream()) << c.what;

        // Through the cache.
        FontCache cache;
        std::vector<FontCache::Unbuilt> later;
        // Given a list, the cache adds a font to it when building can wait, and otherwise builds
        // the decoder at once. That is why the list may hold one entry or none.
        cache.get("F1", dict, &later);
        ASSERT_EQ(later.size(), c.deferred ? 1u : 0u) << c.what;
        // The decoder was already built under the reader, so there is no reading left to finish or
        // compare.
        if (!c.deferred) continue;
        const FontRecord cached = finish_font_record(std::move(later[0].reading));
        const bool program = want.simple_font_file2_stream.is_stream();
        // A record finished away from the reader must not hold a stream, since decoding one later
        // would need the document again.
        EXPECT_FALSE(cached.simple_font_file2_stream.is_stream()) << c.what;
        // A stream may exist and still fail to decode, as in the last case; the bytes are then
        // absent and the line below compares two empty values.
        EXPECT_EQ(cached.simple_font_file2.has_value(), program && want.simple_font_file2_stream.decoded()) << c.what;
        if (program) {
            EXPECT_EQ(cached.simple_font_file2, want.simple_font_file2_stream.decoded()) << c.what;
        }
        // The first decoder takes its program from the stream and the second from bytes, so equal
        // results show that the form in which it is kept makes no difference.
        const FontDecoder a = build_decoder(want), b = build_decoder(cached);
        // Going to 299 covers all one-byte codes and some beyond them, where both decoders must
        // still agree. Code 1 is the one the two-byte map translates.
        for (std::uint32_t code = 0; code < 300; ++code) {
            EXPECT_EQ(decode(a, code), decode(b, code)) << c.what << " code " << code;
            EXPECT_EQ(width_of(&a, code), width_of(&b, code)) << c.what << " code " << code;
        }
    }
}
